/*
 * Splits the text of one SCPI command into header nodes, a query flag and an argument string, and
 * turns arguments into values. parseCommand checks syntax only and does not know which commands
 * exist; matchesMnemonic compares a node with a known name, and splitArguments cuts the argument
 * string into pieces for unquote, parseNumber and parseBoolean. No function keeps state between
 * calls, and bad input is reported through the return value.
 */
#include "ScpiParser.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "ErrorTexts.h"
#include "TextUtil.h"

namespace orvvrx
{

namespace
{

// Limits one node, not the whole header: 12 characters pass, 13 give kHeaderTooLong.
constexpr std::size_t kMaxMnemonic = 12;

bool isAlpha(char c)
{
    // The cast matters: std::isalpha is undefined for a negative char, which a byte above 127 can
    // be.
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
    const char* text;
    double factor;
};

// Matching ignores case and compares the whole suffix, so "mhz" is mega here while "ms" and "mw"
// below are milli.
const Suffix kHertz[] = {{"GHZ", 1e9}, {"MHZ", 1e6}, {"KHZ", 1e3}, {"HZ", 1.0}};
const Suffix kSeconds[] = {{"NS", 1e-9}, {"US", 1e-6}, {"MS", 1e-3}, {"S", 1.0}};
const Suffix kDecibel[] = {{"DB", 1.0}};
const Suffix kWatt[] = {{"NW", 1e-9}, {"UW", 1e-6}, {"MW", 1e-3}, {"W", 1.0}};

template <std::size_t N>
std::optional<double> suffixFactor(std::string_view suffix, const Suffix (&table)[N])
{
    for (const auto& entry : table)
    {
        if (equalsNoCase(suffix, entry.text))
        {
            return entry.factor;
        }
    }
    return std::nullopt;
}

} // namespace

// For example ":SENS:FREQ? MAX" gives the nodes SENS and FREQ, query true and the arguments "MAX".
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
        // The asterisk stays in the node, so "*IDN?" yields the single node "*IDN".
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
            // Tested again after each colon, so "SENS:" and "SENS::FREQ" both fail here.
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
    // The question mark must follow the header directly; in "FREQ ?" it becomes the argument.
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

// Quotes stay on the pieces: 1,"b,c" gives 1 and "b,c". Empty input succeeds with no pieces, yet
// "1," gives two, the second empty. After a false return, out may hold the pieces found so far.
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
            // Only the same kind of quote closes the string, so an apostrophe inside double quotes
            // is plain text.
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
    // std::from_chars does not accept a leading plus sign.
    if (!text.empty() && text.front() == '+')
    {
        text.remove_prefix(1);
    }
    double value = 0.0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const auto parsed = std::from_chars(begin, end, value);
    // from_chars also reads "inf" and "nan", which the finite test turns away.
    if (parsed.ec != std::errc() || !std::isfinite(value))
    {
        return std::nullopt;
    }
    // Blanks may stand between number and unit: "2.5 GHz" leaves "GHz" and returns 2.5 * 1e9.
    const std::string_view suffix = trim(std::string_view(parsed.ptr, end - parsed.ptr));
    if (suffix.empty())
    {
        return value;
    }
    std::optional<double> factor;
    switch (unit)
    {
    case UnitFamily::Hertz:
        factor = suffixFactor(suffix, kHertz);
        break;
    case UnitFamily::Seconds:
        factor = suffixFactor(suffix, kSeconds);
        break;
    case UnitFamily::Decibel:
        factor = suffixFactor(suffix, kDecibel);
        break;
    case UnitFamily::Watt:
        factor = suffixFactor(suffix, kWatt);
        break;
    case UnitFamily::None:
        break;
    }
    // Reached with no factor for an unknown suffix, and for any suffix at all when the family is
    // None.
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
        // Rounds first, so 0.4 is false while 0.5 and -1 are true.
        return std::lround(*number) != 0;
    }
    return std::nullopt;
}

// The short form is everything before the first lowercase letter. "FREQuency" thus matches "freq"
// and "frequency" but not "frequ".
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
