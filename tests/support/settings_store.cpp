/*
 * Keeps one wxConfigBase installed as wx's global store and rebuilds it around each test.
 * g_installedStore remembers the store made here, so that DeleteInstalledStores can free it even
 * when a test has put another in its place.
 */
#include "support/settings_store.h"

#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>

#include "app/ConfigStore.h"
#include "support/gui_test.h"

namespace vrxtest
{

namespace
{

wxConfigBase* g_installedStore = nullptr;

void DeleteInstalledStores()
{
    wxConfigBase* current = wxConfigBase::Set(nullptr);
    // A test that installed a store of its own replaced ours without deleting it.
    if (g_installedStore != current)
    {
        delete g_installedStore;
    }
    delete current;
    g_installedStore = nullptr;
}

void RemoveSettingsFile()
{
    if (wxFileExists(SettingsFile()))
    {
        wxRemoveFile(SettingsFile());
    }
}

} // namespace

wxString SettingsFile()
{
    return TestHomeDir() + "/vrxterm-test-settings.ini";
}

wxConfigBase* ReopenSettingsStore()
{
    DeleteInstalledStores();
    g_installedStore = CreateConfigStore(SettingsFile());
    wxConfigBase::Set(g_installedStore);
    return g_installedStore;
}

wxConfigBase* ResetSettingsStore()
{
    // The store goes before its file: deleting it writes the file, which would otherwise bring
    // back the settings just removed.
    DeleteInstalledStores();
    RemoveSettingsFile();
    return ReopenSettingsStore();
}

void SettingsStoreListener::OnTestStart(const testing::TestInfo&)
{
    ResetSettingsStore();
}

void SettingsStoreListener::OnTestEnd(const testing::TestInfo&)
{
    DeleteInstalledStores();
    RemoveSettingsFile();
}

} // namespace vrxtest
