// Answering the toolkit's file dialog in tests, where it is never shown.
#pragma once

#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/testing.h>
#include <gtest/gtest.h>
#include <wx/string.h>

namespace vrxtest
{

// Puts the path into the GTK file chooser behind the dialog, the way a user
// would leave it before pressing the dialog's OK, and lets the chooser settle
// until it reports the path (it loads folders in the background). The
// dialog's own SetPath, which wxExpectModal<wxFileDialog> uses, does not reach
// an unshown chooser here: GetPath would stay empty.
bool ChooseInFileChooser(wxFileDialog* dialog, const wxString& path);

// Expects a file dialog and answers it OK with the path chosen in it.
class ChooseFile : public wxExpectModal<wxFileDialog>
{
public:
    explicit ChooseFile(const wxString& path) : wxExpectModal<wxFileDialog>(path) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override
    {
        EXPECT_TRUE(ChooseInFileChooser(dialog, m_path));
        return wxID_OK;
    }
};

} // namespace vrxtest
