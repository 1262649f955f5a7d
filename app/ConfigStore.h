// The settings store the program reads and writes through wxConfigBase.
#pragma once

#include <wx/string.h>

class wxFileConfig;

// A file store for the application "VrxTerm" with default recording on and
// texts read back exactly as written. An empty local file name lets the
// toolkit choose the per-user and system-wide files.
wxFileConfig* CreateConfigStore(const wxString& localFile = wxEmptyString);
