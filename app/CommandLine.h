// The program's command line, read before the toolkit opens the display, so
// that asking for the usage text or the version works without one.
#pragma once

#include <optional>
#include <vector>

#include <wx/string.h>

#include "gui/StartOptions.h"

// Exit statuses of a command line that ends the program before it starts.
constexpr int COMMAND_LINE_DONE = 0;
constexpr int COMMAND_LINE_BAD = 2;

struct CommandLine
{
    StartOptions options;
    // Set when the program ends here, with this status, after printing out
    // on stdout and errors on stderr.
    std::optional<int> exitStatus;
    wxString out;
    wxString errors;
};

// Reads the arguments after the program name.
CommandLine ParseCommandLine(const std::vector<wxString>& arguments);

// The arguments after the program name that are not the toolkit's own
// display options (such as --display NAME), which it takes itself later.
std::vector<wxString> WithoutToolkitOptions(const std::vector<wxString>& arguments);
