// Every test starts from an empty settings store of its own, in a file that
// is removed when the test ends, so no test sees what another one saved.
#pragma once

#include <gtest/gtest.h>
#include <wx/string.h>

class wxConfigBase;

namespace vrxtest
{

// The file behind the current test's store.
wxString SettingsFile();

// Deletes the installed store (which writes its file) and installs a new one
// over the same file, as a restart of the program would.
wxConfigBase* ReopenSettingsStore();

// Deletes the installed store and its file and installs an empty one, as on
// a machine where the program never ran.
wxConfigBase* ResetSettingsStore();

// Installs a fresh store before each test and removes it after.
class SettingsStoreListener : public testing::EmptyTestEventListener
{
public:
    void OnTestStart(const testing::TestInfo& test) override;
    void OnTestEnd(const testing::TestInfo& test) override;
};

} // namespace vrxtest
