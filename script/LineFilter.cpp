/*
 * Decides whether a script line is kept and rewrites it in place, cutting comments before looking
 * at the first character.
 */
#include "script/LineFilter.h"

bool IsScriptDirective(const wxString& line)
{
    static const char* const kDirectives[] = {".loop", ".endloop", ".hex",
                                              ".dec",  ".clear",   ".sleep"};
    for (const char* prefix : kDirectives)
    {
        // Only the prefix counts, so ".loop 5" and ".loop5" both match.
        if (line.StartsWith(prefix))
        {
            return true;
        }
    }
    return false;
}

bool FilterScriptLine(wxString& line)
{
    int cut = line.Find("//");
    if (cut == wxNOT_FOUND)
    {
        // The blank is required: "a#1" stays whole, while "a #1" becomes "a".
        cut = line.Find(" #");
    }
    if (cut != wxNOT_FOUND)
    {
        line.Truncate(static_cast<size_t>(cut));
        line.Trim(true);
    }
    // A line that starts with a blank is a note, not a command; a tab is not.
    if (line.empty() || line[0] == ' ')
    {
        return false;
    }
    line.Trim(false).Trim(true);
    const wxString lower = line.Lower();
    // Tested on the lower-case copy, so ordinary commands keep their case.
    if (IsScriptDirective(lower))
    {
        line = lower;
        return true;
    }
    if (line.empty() || line[0] == ';' || line[0] == '\'' || line[0] == '/')
    {
        return false;
    }
    return true;
}
