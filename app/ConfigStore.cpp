#include "app/ConfigStore.h"

#include <wx/app.h>
#include <wx/fileconf.h>

wxFileConfig* CreateConfigStore(const wxString& localFile)
{
    const long style = localFile.empty() ? wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE
                                         : wxCONFIG_USE_LOCAL_FILE;
    auto* config =
        new wxFileConfig(wxTheApp->GetAppName(), wxEmptyString, localFile, wxEmptyString, style);
    // Every read of a missing key that supplies a default also stores it.
    config->SetRecordDefaults(true);
    // Stored script lines and commands may hold "$HOME" or "${X}": they must
    // come back as typed, not expanded.
    config->SetExpandEnvVars(false);
    return config;
}
