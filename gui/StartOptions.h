// What the command line asks of the main window as it starts.
#pragma once

#include <optional>

#include <wx/string.h>

struct StartOptions
{
    // A command list file loaded into the script text in place of the
    // text restored from the settings.
    std::optional<wxString> scriptFile;
    // The sensor selected for the start-up connect, ahead of the saved one.
    std::optional<wxString> sensor;
    // Sends the script text once the start-up connect has settled.
    bool runScript = false;
    // Records every row to this file from the start: CSV for a name ending
    // in ".csv", else text as "Copy" makes it.
    std::optional<wxString> recordFile;
};
