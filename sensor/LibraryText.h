// Text handed to the driver library, which takes 8-bit text.
#pragma once

#include <wx/buffer.h>
#include <wx/string.h>

// What 8-bit text cannot carry becomes "_".
inline wxCharBuffer ToLibraryText(const wxString& text)
{
    return text.ToAscii('_');
}

// Whether ToLibraryText replaces characters of the text.
inline bool LosesCharacters(const wxString& text)
{
    return !text.IsAscii();
}
