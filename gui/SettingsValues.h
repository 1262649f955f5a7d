// What the main window remembers between runs, as plain values: read from
// and written to a settings store without any window, so that the window
// (VrxTermDlgSettings.cpp), the tests and the fuzz target all read a store the
// same way.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

class wxConfigBase;

struct SettingsValues
{
    // "/MainFrame": always positive; a stored value that is not is replaced
    // by its default.
    int x = 50;
    int y = 50;
    int width = 950;
    int height = 513;
    // "/Notebook/sel" as stored; the window selects it only when it names a page.
    long page = 0;

    // "/Script": the file list up to a gap or the end marker, files that no
    // longer exist left out; the last selected file; the script text.
    wxString lastSelectedScript;
    wxArrayString scriptFiles;
    wxString scriptText;
    // "/Comm/CmdList" up to a gap, trimmed, empty items left out.
    wxArrayString commands;
    // "/BinData", unchanged.
    wxString sendHeader;
    wxString readHeader;
    wxString sendFile;
    wxString readFile;
    // "/FWU/FileList" up to a gap, unchanged.
    wxArrayString firmwareFiles;
};

bool operator==(const SettingsValues& a, const SettingsValues& b);
inline bool operator!=(const SettingsValues& a, const SettingsValues& b)
{
    return !(a == b);
}

// The window reads in two parts, the selected sensor in between, so that a
// new store records its defaults in the order the window always read them.
void ReadPlacement(wxConfigBase* config, SettingsValues& values);
void ReadTexts(wxConfigBase* config, SettingsValues& values);
// Both parts.
SettingsValues ReadSettingsValues(wxConfigBase* config);

// The same two parts written; each list's group is deleted first, so a list
// that became shorter leaves nothing stale behind.
void WritePlacement(wxConfigBase* config, const SettingsValues& values);
void WriteTexts(wxConfigBase* config, const SettingsValues& values);
void WriteSettingsValues(wxConfigBase* config, const SettingsValues& values);

// Whether the program writes this key into this group ("MainFrame", "w";
// "Comm/CmdList", "0"), or, for an empty key, whether it writes into the
// group or a group below it. A settings file's other lines are none of ours.
// Letter case aside: the toolkit's store finds "[comm/cmdlist]" under
// "Comm/CmdList", so that group is ours too; spelling then takes the program's
// spelling of it ("Comm/CmdList/0", or "Comm/CmdList" for an empty key).
bool IsSettingsKey(const wxString& group, const wxString& key, wxString* spelling = nullptr);

// Writes the store to its file. A write that fails leaves the previous file
// as it was (the store writes a temporary file and renames it) and says so
// on the standard error stream; false then.
bool FlushSettings(wxConfigBase* config);
