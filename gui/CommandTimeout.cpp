#include "gui/CommandTimeout.h"

int64_t ParseCommandTimeout(const wxString& text)
{
    wxString trimmed = text;
    trimmed.Trim(true).Trim(false);
    wxLongLong_t value = 0;
    // ToLongLong fails on an empty text, on anything after the digits and on
    // overflow.
    if (!trimmed.ToLongLong(&value, 10))
    {
        return 0;
    }
    return static_cast<int64_t>(value);
}
