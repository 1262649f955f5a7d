#include "data/DataText.h"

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

} // namespace

void AppendHex(std::string& out, uint64_t value)
{
    AppendFormatted(out, "0x%08llx", static_cast<unsigned long long>(value));
}

void AppendDecimal(std::string& out, int64_t value)
{
    AppendFormatted(out, "%lld", static_cast<long long>(value));
}

void AppendFloat(std::string& out, float value)
{
    AppendFormatted(out, "%e", static_cast<double>(value));
}

void AppendThreeFloats(std::string& out, float value1, float value2, float value3)
{
    AppendFormatted(out, "%e; %e; %e", static_cast<double>(value1), static_cast<double>(value2),
                    static_cast<double>(value3));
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
