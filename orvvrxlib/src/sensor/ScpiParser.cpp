#include "sensor/ScpiParser.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "sensor/ErrorTexts.h"
#include "sensor/TextUtil.h"

namespace orvvrx
{

namespace
{

constexpr std::size_t kMaxMnemonic = 12;

bool isAlpha(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool isAlnum(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

struct Suffix
{
    UnitFamily unit;
    const char* text;
    double factor;
};

// clang-format off
const Suffix kSuffixes[] = {
    {UnitFamily::Hertz, "GHZ", 1e9}, {UnitFamily::Hertz, "MHZ", 1e6},
    {UnitFamily::Hertz, "KHZ", 1e3}, {UnitFamily::Hertz, "HZ", 1.0},
    {UnitFamily::Seconds, "NS", 1e-9}, {UnitFamily::Seconds, "US", 1e-6},
    {UnitFamily::Seconds, "MS", 1e-3}, {UnitFamily::Seconds, "S", 1.0},
    {UnitFamily::Decibel, "DB", 1.0},
    {UnitFamily::Watt, "NW", 1e-9}, {UnitFamily::Watt, "UW", 1e-6},
    {UnitFamily::Watt, "MW", 1e-3}, {UnitFamily::Watt, "W", 1.0},
};
// clang-format on

// Numbers of UnitFamily::None take no suffix at all.
std::optional<double> suffixFactor(std::string_view suffix, UnitFamily unit)
{
    for (const auto& entry : kSuffixes)
    {
        if (entry.unit == unit && equalsNoCase(suffix, entry.text))
        {
            return entry.factor;
        }
    }
    return std::nullopt;
}

} // namespace

ParseResult parseCommand(std::string_view text)
{
    ParseResult result;
    text = trim(text);
    std::size_t pos = 0;
    if (text.empty())
    {
        result.error = code::kSyntaxError;
        return result;
    }
    if (text[0] == '*')
    {
        std::size_t end = 1;
        while (end < text.size() && isAlpha(text[end]))
        {
            ++end;
        }
        if (end == 1)
        {
            result.error = code::kSyntaxError;
            return result;
        }
        result.command.nodes.emplace_back(text.substr(0, end));
        pos = end;
    }
    else
    {
        if (text[0] == ':')
        {
            pos = 1;
        }
        while (true)
        {
            const std::size_t start = pos;
            if (pos >= text.size() || !isAlpha(text[pos]))
            {
                result.error = code::kSyntaxError;
                return result;
            }
            while (pos < text.size() && isAlnum(text[pos]))
            {
                ++pos;
            }
            if (pos - start > kMaxMnemonic)
            {
                result.error = code::kHeaderTooLong;
                return result;
            }
            result.command.nodes.emplace_back(text.substr(start, pos - start));
            if (pos < text.size() && text[pos] == ':')
            {
                ++pos;
                continue;
            }
            break;
        }
    }
    if (pos < text.size() && text[pos] == '?')
    {
        result.command.query = true;
        ++pos;
    }
    if (pos < text.size() && !isBlank(text[pos]))
    {
        result.error = code::kSyntaxError;
        return result;
    }
    result.command.arguments = std::string(trim(text.substr(pos)));
    return result;
}

bool splitArguments(std::string_view arguments, std::vector<std::string>& out)
{
    out.clear();
    arguments = trim(arguments);
    if (arguments.empty())
    {
        return true;
    }
    char quote = '\0';
    std::size_t start = 0;
    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        const char c = arguments[i];
        if (quote != '\0')
        {
            if (c == quote)
            {
                quote = '\0';
            }
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == ',')
        {
            out.emplace_back(trim(arguments.substr(start, i - start)));
            start = i + 1;
        }
    }
    if (quote != '\0')
    {
        return false;
    }
    out.emplace_back(trim(arguments.substr(start)));
    return true;
}

std::string unquote(std::string_view text)
{
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
        text.back() == text.front())
    {
        return std::string(text.substr(1, text.size() - 2));
    }
    return std::string(text);
}

std::optional<double> parseNumber(std::string_view text, UnitFamily unit)
{
    text = trim(text);
    if (!text.empty() && text.front() == '+')
    {
        text.remove_prefix(1);
    }
    double value = 0.0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const auto parsed = std::from_chars(begin, end, value);
    if (parsed.ec != std::errc() || !std::isfinite(value))
    {
        return std::nullopt;
    }
    const std::string_view suffix = trim(std::string_view(parsed.ptr, end - parsed.ptr));
    if (suffix.empty())
    {
        return value;
    }
    const std::optional<double> factor = suffixFactor(suffix, unit);
    if (!factor)
    {
        return std::nullopt;
    }
    return value * *factor;
}

std::optional<bool> parseBoolean(std::string_view text)
{
    text = trim(text);
    if (equalsNoCase(text, "ON"))
    {
        return true;
    }
    if (equalsNoCase(text, "OFF"))
    {
        return false;
    }
    if (const auto number = parseNumber(text, UnitFamily::None))
    {
        return std::lround(*number) != 0;
    }
    return std::nullopt;
}

bool matchesMnemonic(std::string_view text, std::string_view mnemonic)
{
    std::size_t shortLength = 0;
    while (shortLength < mnemonic.size() &&
           !std::islower(static_cast<unsigned char>(mnemonic[shortLength])))
    {
        ++shortLength;
    }
    return equalsNoCase(text, mnemonic) || equalsNoCase(text, mnemonic.substr(0, shortLength));
}

} // namespace orvvrx
