// The texts that records show in the result list, written as UTF-8. Records
// and the result list's row store both format through these, so a row reads
// the same whether it is made from a record or from the values kept of it.
#pragma once

#include <cstdint>
#include <string>

namespace DataText
{

// "0x%08llx": enumerations, features and the long limits.
void AppendHex(std::string& out, uint64_t value);
// "%lld"
void AppendDecimal(std::string& out, int64_t value);
// "%e"
void AppendFloat(std::string& out, float value);
// "%e; %e; %e"
void AppendThreeFloats(std::string& out, float value1, float value2, float value3);
// "<name>[<count>]", as in "Array[3]" and "Binblock[4]".
void AppendCount(std::string& out, const char* name, int64_t count);
// The Type column's tag of a type code; empty for codes without one.
const char* TypeTag(uint32_t type);
// The text of a state or keep-alive record.
const char* StateText(int64_t state);
// Whether a code point names a character: at most U+10FFFF and no surrogate.
// Nothing writes the others as UTF-8, so a text that holds one cannot be shown.
constexpr bool NamesACharacter(uint32_t code)
{
    return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

} // namespace DataText
