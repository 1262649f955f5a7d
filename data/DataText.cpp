#include "data/DataText.h"

#include <charconv>
#include <cstdio>

namespace DataText
{

namespace
{

// The formats are C printf formats for 64-bit values; long long keeps them
// right where long is 32 bits.
template <class... Values>
void AppendFormatted(std::string& out, const char* format, Values... values)
{
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof(buffer), format, values...);
    if (length > 0)
    {
        out.append(buffer,
                   static_cast<size_t>(length) < sizeof(buffer) ? length : sizeof(buffer) - 1);
    }
}

// "%e" of the float as a double: to_chars gives the same correctly rounded
// text several times faster than printf, which matters for a million rows.
void AppendScientific(std::string& out, float value)
{
    char buffer[32];
    const std::to_chars_result written = std::to_chars(
        buffer, buffer + sizeof(buffer), static_cast<double>(value), std::chars_format::scientific, 6);
    out.append(buffer, written.ptr);
}

} // namespace

void AppendHex(std::string& out, uint64_t value)
{
    char digits[16];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof(digits), value, 16);
    const size_t length = static_cast<size_t>(written.ptr - digits);
    out += "0x";
    out.append(length < 8 ? 8 - length : 0, '0');
    out.append(digits, length);
}

void AppendDecimal(std::string& out, int64_t value)
{
    char buffer[24];
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof(buffer), value);
    out.append(buffer, written.ptr);
}

void AppendFloat(std::string& out, float value)
{
    AppendScientific(out, value);
}

void AppendThreeFloats(std::string& out, float value1, float value2, float value3)
{
    AppendScientific(out, value1);
    out += "; ";
    AppendScientific(out, value2);
    out += "; ";
    AppendScientific(out, value3);
}

void AppendCount(std::string& out, const char* name, int64_t count)
{
    out += name;
    AppendFormatted(out, "[%lld]", static_cast<long long>(count));
}

const char* TypeTag(uint32_t type)
{
    // Index is the type code; an array record with auxiliary values has no tag.
    static const char* const s_typeTags[] = {
        "???", "Err",   "State", "SA",   "Send", "Ack",  "Txt",  "Res", "ResArr",
        "",    "ParEn", "ParL",  "ParF", "LimE", "LimL", "LimF", "Bin", "Feat",
    };
    return type < sizeof(s_typeTags) / sizeof(s_typeTags[0]) ? s_typeTags[type] : "";
}

const char* StateText(int64_t state)
{
    switch (state)
    {
    case 0:
        return "State: Idle";
    case 2:
        return "State: Wait for Trigger";
    case 3:
        return "State: Measuring";
    default:
        return "unknown State";
    }
}

} // namespace DataText
