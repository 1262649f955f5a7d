// The script engine's line filter (CScriptEngine::CheckLine, script/LineFilter)
// on arbitrary text. The first byte picks how the rest becomes text: UTF-8
// (invalid input gives the empty text, as the toolkit does), Latin-1 (every
// byte a character) or 32-bit code points (any valid character, including
// those whose lower case differs in length or script).
//
// What must hold, read off the filter:
// - an accepted line is not empty, has no white space at either end and
//   holds no "//";
// - a line that starts with a blank is never accepted;
// - a directive comes back lower-cased and begins with a directive name; any
//   other accepted line is a piece of the input, as typed;
// - filtering an accepted line again accepts it unchanged, unless it holds
//   " #": "//" is looked for first, so "a # b // c" gives "a # b", which a
//   second pass cuts at " #". That case is by design and left out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <wx/init.h>
#include <wx/string.h>

#include "script/LineFilter.h"

namespace
{

wxString MakeText(const uint8_t* data, size_t size)
{
    if (size == 0)
    {
        return wxString();
    }
    const uint8_t mode = data[0] % 3;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    if (mode == 0)
    {
        return wxString::FromUTF8(bytes, length);
    }
    if (mode == 1)
    {
        return wxString(bytes, wxConvISO8859_1, length);
    }
    wxString text;
    for (size_t i = 0; i + 4 <= length; i += 4)
    {
        uint32_t code = 0;
        std::memcpy(&code, bytes + i, 4);
        code %= 0x110000;
        if (code == 0 || (code >= 0xd800 && code < 0xe000))
        {
            continue;
        }
        text += wxUniChar(code);
    }
    return text;
}

bool IsAsciiSpace(wxUniChar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void Check(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static wxInitializer initializer;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const wxString input = MakeText(data, size);
    wxString line = input;
    if (!FilterScriptLine(line))
    {
        return 0;
    }
    Check(!line.empty(), "an accepted line is not empty");
    Check(!IsAsciiSpace(line[0]) && !IsAsciiSpace(line.Last()),
          "an accepted line has no white space at its ends");
    Check(line.Find("//") == wxNOT_FOUND, "an accepted line holds no comment");
    Check(input.empty() || input[0] != ' ', "a line that starts with a blank is dropped");
    if (IsScriptDirective(line))
    {
        Check(line == line.Lower(), "a directive is lower-case");
        Check(input.Lower().Find(line) != wxNOT_FOUND, "a directive comes from the input");
    }
    else
    {
        Check(input.Find(line) != wxNOT_FOUND, "a command is a piece of the input as typed");
        Check(line[0] != ';' && line[0] != '\'' && line[0] != '/', "notes are dropped");
    }
    if (line.Find(" #") == wxNOT_FOUND)
    {
        wxString again = line;
        Check(FilterScriptLine(again), "an accepted line is accepted again");
        Check(again == line, "filtering an accepted line again changes nothing");
    }
    return 0;
}
