// The "Timeout" field's text as a number of milliseconds.
#pragma once

#include <cstdint>

#include <wx/string.h>

// Blanks at either end are dropped; the rest must be a whole base-10 number
// that fits, anything else reads as 0.
int64_t ParseCommandTimeout(const wxString& text);
