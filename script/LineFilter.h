// The script engine's line filter on its own, free of sessions and windows:
// what a typed or loaded line becomes before the engine queues it.
// CScriptEngine::CheckLine is this filter.
#pragma once

#include <wx/string.h>

// Whether a line begins with one of the six directive names, compared as
// given (directives are queued lower-case).
bool IsScriptDirective(const wxString& line);

// Filters a line in place: cuts a comment, drops notes and empty lines,
// trims, lower-cases directives. False when the line is dropped.
bool FilterScriptLine(wxString& line);
