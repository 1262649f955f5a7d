/*
 * Compares, trims and converts text for the code around the sensor. Case is folded byte by byte,
 * so multibyte characters are not treated as units. Only copyTextTerminated reports failures, as
 * VRX codes.
 */
#include "sensor/TextUtil.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include "OrvVrxLib.h"

namespace orvvrx
{

namespace
{

char upper(char c)
{
    // toupper is undefined for negative values other than EOF, hence the cast through unsigned
    // char.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (upper(a[i]) != upper(b[i]))
        {
            return false;
        }
    }
    return true;
}

std::string toUpper(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), upper);
    return result;
}

// The result points into the caller's text and must not outlive it.
std::string_view trim(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
    {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back()))
    {
        text.remove_suffix(1);
    }
    return text;
}

int64_t copyTextTerminated(const std::string& text, char* buffer, int64_t size)
{
    if (buffer == nullptr)
    {
        return VRX_ERR_NULL_POINTER;
    }
    if (size < 0)
    {
        return VRX_ERR_INVALID_ARGUMENT;
    }
    if (size == 0)
    {
        return VRX_ERR_BUFFER_TOO_SMALL;
    }
    // One byte is reserved for the NUL: with size 4, "hello" becomes "hel" and the call reports
    // the buffer as too small.
    const auto room = static_cast<std::size_t>(size - 1);
    const std::size_t count = std::min(room, text.size());
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return count < text.size() ? VRX_ERR_BUFFER_TOO_SMALL : VRX_SUCCESS;
}

std::string formatNumber(double value)
{
    char buffer[64];
    // Writes the shortest text that reads back as the same double, which fits easily in 64 bytes.
    // It adds no NUL, so the length comes from result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

} // namespace orvvrx
