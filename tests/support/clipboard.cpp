/*
 * Opens the clipboard, fetches its text and closes it again before converting; a failed fetch
 * gives an empty string.
 */
#include "support/clipboard.h"

#include <wx/clipbrd.h>

namespace vrxtest
{

std::string ReadClipboardText()
{
    wxTextDataObject data;
    if (!wxTheClipboard->Open())
    {
        return "<clipboard closed>";
    }
    const bool read = wxTheClipboard->GetData(data);
    wxTheClipboard->Close();
    return read ? data.GetText().utf8_string() : std::string();
}

} // namespace vrxtest
