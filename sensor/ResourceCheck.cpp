/*
 * Judges resource names and option strings by their form alone, without contacting a device, and
 * returns a verdict with a text that names either the kind of instrument or the fault. A name is
 * split at "::" and its first field chooses the LAN, USB or serial check, which looks at the
 * remaining fields. Options are split into pairs, each tested against a table of known keys.
 * Either way the first fault found ends the check.
 */
#include "sensor/ResourceCheck.h"

#include <vector>

#include <wx/arrstr.h>
#include <wx/tokenzr.h>

namespace
{

const char* const kSocketKind = "raw SCPI socket";
const char* const kVxi11Kind = "VXI-11 instrument";
const char* const kSerialKind = "serial line";
const char* const kUsbKind = "USB instrument";
const char* const kEndFault = "expected ::INSTR or ::SOCKET at the end";

ResourceCheck Valid(const wxString& text)
{
    return {true, text};
}

ResourceCheck Fault(const wxString& text)
{
    return {false, text};
}

std::vector<wxString> SplitFields(const wxString& name)
{
    // "USB::1::2" gives three fields. Two separators in a row, or one at the end, give an empty
    // field, which is kept so that the checks can report a missing part. There is at least one
    // field even without a separator, so callers may read the first and last unchecked.
    std::vector<wxString> fields;
    size_t start = 0;
    for (size_t found = name.find("::"); found != wxString::npos; found = name.find("::", start))
    {
        fields.push_back(name.substr(start, found - start));
        start = found + 2;
    }
    fields.push_back(name.substr(start));
    return fields;
}

bool IsKeyword(const wxString& field, const char* keyword)
{
    return field.IsSameAs(keyword, false);
}

// "TCPIP", "TCPIP0", "USB1": the interface, a board number optional.
bool HasBoard(const wxString& field, const wxString& interface)
{
    // Only the field is put in capitals, so the interface must be passed in capitals.
    if (!field.Upper().StartsWith(interface))
    {
        return false;
    }
    const wxString board = field.substr(interface.size());
    // An empty rest passes as well, which makes the board number optional; "TCPIPX" fails.
    return board.find_first_not_of("0123456789") == wxString::npos;
}

// Decimal digits only, of a value within [low, high].
bool IsNumber(const wxString& text, unsigned long low, unsigned long high)
{
    unsigned long value = 0;
    // The digit test keeps out signs and blanks that the conversion would accept; a number too
    // large for the type makes ToULong fail.
    return !text.empty() && text.find_first_not_of("0123456789") == wxString::npos &&
           text.ToULong(&value) && value >= low && value <= high;
}

// 0x-hexadecimal or decimal, 16 bits.
bool IsId(const wxString& text)
{
    unsigned long value = 0;
    if (text.Lower().StartsWith("0x"))
    {
        const wxString digits = text.substr(2);
        // "0x" alone is refused, and so is "0x10000", which is one above the 16-bit limit.
        return !digits.empty() &&
               digits.find_first_not_of("0123456789abcdefABCDEF") == wxString::npos &&
               digits.ToULong(&value, 16) && value <= 0xFFFF;
    }
    return IsNumber(text, 0, 0xFFFF);
}

bool HasBlank(const wxString& text)
{
    return text.find_first_of(" \t\r\n") != wxString::npos;
}

ResourceCheck CheckLan(const std::vector<wxString>& fields)
{
    if (fields.size() < 2 || fields[1].empty())
    {
        return Fault("host missing");
    }
    if (HasBlank(fields[1]))
    {
        return Fault("blank in the host name");
    }
    const wxString& last = fields.back();
    if (IsKeyword(last, "SOCKET"))
    {
        if (fields.size() == 3)
        {
            return Fault("port missing");
        }
        if (fields.size() != 4)
        {
            return Fault("too many parts; expected TCPIP::host::port::SOCKET");
        }
        return IsNumber(fields[2], 1, 65535) ? Valid(kSocketKind)
                   : Fault("port must be a number from 1 to 65535");
    }
    // host, host::INSTR, host::device, host::device::INSTR. A bare number
    // after the host is a port whose ::SOCKET was forgotten.
    const bool instr = IsKeyword(last, "INSTR");
    // Counts interface, host and device, leaving out a closing INSTR. "TCPIP::h::inst0::INSTR"
    // gives 3 and passes; "TCPIP::h::5025" also gives 3 but ends in a bare number, so it is
    // refused.
    const size_t count = fields.size() - (instr ? 1 : 0);
    if (count > 3 || (count == 3 && !instr && IsNumber(fields[2], 0, 65535)))
    {
        return Fault(kEndFault);
    }
    if (count == 3 && fields[2].empty())
    {
        return Fault("device name missing");
    }
    return Valid(kVxi11Kind);
}

ResourceCheck CheckUsb(const std::vector<wxString>& fields)
{
    // Comes first because the later tests read fields 1 to 3 by index.
    if (fields.size() < 5)
    {
        return Fault("expected USB::0xVVVV::0xPPPP::serial::INSTR");
    }
    if (!IsKeyword(fields.back(), "INSTR"))
    {
        return Fault("expected ::INSTR at the end");
    }
    if (fields.size() > 6)
    {
        return Fault("too many parts; expected USB::0xVVVV::0xPPPP::serial::INSTR");
    }
    if (!IsId(fields[1]))
    {
        return Fault("vendor id must be a 16-bit number such as 0x0957");
    }
    if (!IsId(fields[2]))
    {
        return Fault("product id must be a 16-bit number such as 0x1796");
    }
    if (fields[3].empty())
    {
        return Fault("serial number missing");
    }
    // Six fields mean an interface number between serial number and INSTR, as in
    // "USB::0x0957::0x1796::SN::0::INSTR".
    if (fields.size() == 6 && !IsNumber(fields[4], 0, 255))
    {
        return Fault("interface must be a number");
    }
    return Valid(kUsbKind);
}

ResourceCheck CheckSerial(const std::vector<wxString>& fields)
{
    // Skips the four letters of "ASRL", which the caller has already matched: "ASRL/dev/ttyS0"
    // leaves "/dev/ttyS0" and "ASRL1" leaves "1".
    const wxString path = fields[0].substr(4);
    if (path.empty())
    {
        return Fault("device path missing");
    }
    if (fields.size() != 2 || !IsKeyword(fields[1], "INSTR"))
    {
        return Fault("expected ::INSTR at the end");
    }
    // A bare number names the usual line of that number.
    if (path[0] != '/' && !IsNumber(path, 0, 65535))
    {
        return Fault("device path must start with /");
    }
    return Valid(kSerialKind);
}

// The values a key takes; an empty list takes a number within [low, high].
struct OptionKey
{
    const char* name;
    std::vector<const char*> values;
    unsigned long low;
    unsigned long high;
};

// Names are in lower case because PairFault lowers the typed key before comparing. The limits
// count only in rows without values. A key added here must also be added to the unknown-key
// message in PairFault, which lists them by hand.
const OptionKey kOptionKeys[] = {
    {"baud", {}, 1, 4294967295UL},
    {"data", {}, 5, 8},
    {"parity", {"none", "odd", "even", "mark", "space"}, 0, 0},
    {"stop", {"1", "2"}, 0, 0},
    {"flow", {"none", "xonxoff", "rtscts"}, 0, 0},
    {"term", {"lf", "cr", "crlf"}, 0, 0},
    {"errors", {"on", "off"}, 0, 0},
};

wxString Choices(const OptionKey& key)
{
    if (key.values.empty())
    {
        // For "data" this reads "a number from 5 to 8"; keys with fixed values list them separated
        // by commas instead.
        return wxString::Format("a number from %lu to %lu", key.low, key.high);
    }
    wxString text;
    for (const char* value : key.values)
    {
        text += (text.empty() ? "" : ", ") + wxString(value);
    }
    return text;
}

bool Accepts(const OptionKey& key, const wxString& value)
{
    if (key.values.empty())
    {
        return IsNumber(value, key.low, key.high);
    }
    for (const char* allowed : key.values)
    {
        if (value.IsSameAs(allowed, false))
        {
            return true;
        }
    }
    return false;
}

// Empty when the pair is understood.
wxString PairFault(const wxString& pair)
{
    // Without "=" BeforeFirst returns the whole text, so the test below is what detects a missing
    // one.
    const wxString key = pair.BeforeFirst('=').Lower();
    if (pair.Find('=') == wxNOT_FOUND)
    {
        return wxString::Format("\"%s\" is not key=value", pair);
    }
    for (const OptionKey& known : kOptionKeys)
    {
        if (key == known.name)
        {
            // Everything after the first "=" is the value, so "baud=9600=1" is refused because
            // "9600=1" is not a number. An empty value is refused too.
            const wxString value = pair.AfterFirst('=');
            return Accepts(known, value) ? wxString()
                                         : wxString::Format("bad value \"%s\" for %s; use %s",
                                                            value, key, Choices(known));
        }
    }
    return wxString::Format("unknown key \"%s\"; use baud, data, parity, stop, flow, term or errors",
                            key);
}

} // namespace

ResourceCheck CheckResourceName(const wxString& name)
{
    if (name.empty())
    {
        return Fault("type a resource name");
    }
    // The instrument list stores name and options as one text split at the first space or tab, so
    // a name holding one would be cut there when read back.
    if (HasBlank(name))
    {
        return Fault("no blanks in a resource name");
    }
    const std::vector<wxString> fields = SplitFields(name);
    if (HasBoard(fields[0], "TCPIP"))
    {
        return CheckLan(fields);
    }
    if (HasBoard(fields[0], "USB"))
    {
        return CheckUsb(fields);
    }
    // HasBoard does not fit here, as a device path may follow the letters directly.
    if (fields[0].Upper().StartsWith("ASRL"))
    {
        return CheckSerial(fields);
    }
    return Fault("unknown interface; use TCPIP, ASRL or USB");
}

ResourceCheck CheckResourceOptions(const wxString& options)
{
    // This mode skips empty tokens, so "baud=9600, data=8" gives two pairs, and a text of nothing
    // but separators counts as default settings.
    wxStringTokenizer pairs(options, " \t,", wxTOKEN_STRTOK);
    if (!pairs.HasMoreTokens())
    {
        return Valid("default settings");
    }
    while (pairs.HasMoreTokens())
    {
        const wxString fault = PairFault(pairs.GetNextToken());
        if (!fault.empty())
        {
            return Fault(fault);
        }
    }
    return Valid("settings understood");
}
