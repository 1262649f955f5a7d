// The settings store the program reads and writes through wxConfigBase.
#pragma once

#include <wx/string.h>

class wxConfigBase;
class wxFileConfig;

// A file store for the application "VrxTerm" with default recording on and
// texts read back exactly as written. An empty local file name lets the
// toolkit choose the per-user and system-wide files.
//
// The file is read in the encoding its byte order mark names, else as UTF-8,
// else as Latin-1, and always written as UTF-8. Flush writes a temporary file
// and renames it over the old one, so a failed write leaves the old file as
// it was; Flush then returns false. A file that exists but cannot be read is
// never written over: Flush returns false for it.
//
// A file with lines that are not the program's (junk of a damaged file, or
// groups and keys it never writes) is copied to "<file>.damaged" and read
// without them, quietly: the rest keeps its values, and what was lost its
// defaults. Flush writes the program's lines only; without the copy it
// never writes.
wxFileConfig* CreateConfigStore(const wxString& localFile = wxEmptyString);

// For a store made from a damaged file, the one sentence that tells the user
// where the file is and where its copy was kept; empty otherwise.
wxString DamagedStoreNotice(const wxConfigBase* config);
