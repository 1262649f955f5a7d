/*
 * Turns program message text into commands and typed argument values, without consulting the
 * command table. splitMessage cuts the message at semicolons, parseCommand breaks one piece into
 * header nodes, query mark and argument text, and the other functions read that text as a list, a
 * block, a number, a boolean or a mnemonic. isBlockData decides in splitMessage and parseCommand
 * alike which bytes are left alone, so both stay in step with parseBlock. No state is kept, and
 * returned string views point into the caller's text, which has to outlive them.
 */
#include "sensor/ScpiParser.h"

#include <cctype>
#include <charconv>
#include <algorithm>
#include <cmath>

#include "sensor/ErrorTexts.h"
#include "sensor/TextUtil.h"

namespace orvvrx
{

namespace
{

// Counted without the numeric suffix, so "SENS1" uses four of the twelve characters.
constexpr std::size_t kMaxMnemonic = 12;

bool isAlpha(char c)
{
    // The cast keeps bytes above 127 from reaching isalpha as negative values, which is undefined
    // behaviour.
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool isAlnum(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// "#H1F", "#Q17", "#B101": non-negative integers in another base.
std::optional<double> parseNonDecimal(std::string_view text)
{
    if (text.size() < 3 || text[0] != '#')
    {
        return std::nullopt;
    }
    int base = 0;
    switch (std::toupper(static_cast<unsigned char>(text[1])))
    {
    case 'H':
        base = 16;
        break;
    case 'Q':
        base = 8;
        break;
    case 'B':
        base = 2;
        break;
    default:
        return std::nullopt;
    }
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data() + 2, end, value, base);
    // from_chars stops at the first character outside the base, so "#B102" leaves the 2 unread and
    // is refused; a value beyond 64 bits comes back as an error. "#H1F" yields 1 * 16 + 15 = 31.
    if (parsed.ec != std::errc() || parsed.ptr != end)
    {
        return std::nullopt;
    }
    return static_cast<double>(value);
}

// The factor converts to the family's base unit: 2 with "US" becomes 2e-6 s. The same letter
// differs by family, as M is mega in "MHZ" but milli in "MS" and "MW".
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

// Moves pos through the nodes, the optional '?' and the arguments. For "SENS1:FREQ? MAX" the nodes
// are "SENS1" and "FREQ", query is set and arguments is "MAX". On an error the command may be
// partly filled, so callers have to test error first.
ParseResult parseCommand(std::string_view text)
{
    ParseResult result;
    while (!text.empty() && isSpace(text.front()))
    {
        text.remove_prefix(1);
    }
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
        result.command.absolute = true;
        pos = end;
    }
    else
    {
        if (text[0] == ':')
        {
            result.command.absolute = true;
            pos = 1;
        }
        while (true)
        {
            const std::size_t start = pos;
            // Checked again after each colon, so "SENS::FREQ", a trailing colon and a node that
            // starts with a digit are all syntax errors.
            if (pos >= text.size() || !isAlpha(text[pos]))
            {
                result.error = code::kSyntaxError;
                return result;
            }
            while (pos < text.size() && isAlnum(text[pos]))
            {
                ++pos;
            }
            int64_t suffix = 0;
            const std::string_view node = text.substr(start, pos - start);
            if (splitSuffix(node, suffix).size() > kMaxMnemonic)
            {
                result.error = code::kHeaderTooLong;
                return result;
            }
            result.command.nodes.emplace_back(node);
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
    // Data starting with '#' may follow the header without a blank, so that
    // it survives front ends that cut lines at " #" as comments.
    if (pos < text.size() && !isSpace(text[pos]) && text[pos] != '#')
    {
        result.error = code::kSyntaxError;
        return result;
    }
    std::string_view arguments = text.substr(pos);
    while (!arguments.empty() && isSpace(arguments.front()))
    {
        arguments.remove_prefix(1);
    }
    result.command.arguments = std::string(isBlockData(arguments) ? arguments : trim(arguments));
    return result;
}

// Scans once and steps over quoted text and blocks as units. In "A #15b;c;d;E?" the block
// announces the 5 bytes "b;c;d", so only the semicolon before "E?" separates. An empty piece
// between two semicolons is kept, and parseCommand turns it into a syntax error.
std::vector<std::string_view> splitMessage(std::string_view message)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    char quote = '\0';
    std::size_t i = 0;
    while (i < message.size())
    {
        const char c = message[i];
        if (quote != '\0')
        {
            quote = c == quote ? '\0' : quote;
            ++i;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
            ++i;
        }
        else if (isBlockData(message.substr(i)))
        {
            const std::size_t digits = static_cast<std::size_t>(message[i + 1] - '0');
            if (digits == 0)
            {
                i = message.size(); // indefinite: the rest of the message
                break;
            }
            std::size_t length = 0;
            std::size_t pos = i + 2;
            for (; pos < i + 2 + digits && pos < message.size() && isDigit(message[pos]); ++pos)
            {
                // The cap bounds a large announced length, and the min below then stops at the
                // message end when a block is cut short.
                length = std::min<std::size_t>(length * 10 + (message[pos] - '0'), message.size());
            }
            i = std::min(message.size(), pos + length);
        }
        else if (c == ';')
        {
            parts.push_back(message.substr(start, i - start));
            start = ++i;
        }
        else
        {
            ++i;
        }
    }
    const std::string_view last = message.substr(start);
    // A message may end in ';'; the empty message is a command of its own.
    if (!trim(last).empty() || parts.empty())
    {
        parts.push_back(last);
    }
    return parts;
}

bool isBlockData(std::string_view argument)
{
    return argument.size() >= 2 && argument[0] == '#' && isDigit(argument[1]);
}

// out is written only on success. In "#15hello" the 1 announces one length digit, that digit says
// 5, and the five bytes "hello" are copied.
int64_t parseBlock(std::string_view argument, std::vector<uint8_t>& out)
{
    if (!isBlockData(argument))
    {
        return code::kBlockDataError;
    }
    const std::size_t digits = static_cast<std::size_t>(argument[1] - '0');
    if (digits == 0)
    {
        out.assign(argument.begin() + 2, argument.end());
        return 0;
    }
    if (argument.size() < 2 + digits)
    {
        return code::kBlockDataError;
    }
    // At most nine digits are read, so length stays below 1e9 and cannot overflow.
    std::size_t length = 0;
    for (std::size_t i = 0; i < digits; ++i)
    {
        const char c = argument[2 + i];
        if (!isDigit(c))
        {
            return code::kBlockDataError;
        }
        length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    const std::string_view data = argument.substr(2 + digits);
    // Only blanks may follow the announced bytes.
    if (data.size() < length || !trim(data.substr(length)).empty())
    {
        return code::kBlockDataError;
    }
    out.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
    return 0;
}

// The returned view shares node's storage. A written zero, as in "SENS0", looks the same to the
// caller as no suffix.
std::string_view splitSuffix(std::string_view node, int64_t& suffix)
{
    std::size_t end = node.size();
    while (end > 0 && isDigit(node[end - 1]))
    {
        --end;
    }
    suffix = 0;
    for (std::size_t i = end; i < node.size(); ++i)
    {
        // The cap keeps a long run of digits from overflowing; a larger suffix becomes 1000000.
        suffix = std::min<int64_t>(suffix * 10 + (node[i] - '0'), 1000000);
    }
    return node.substr(0, end);
}

// Empty text gives no arguments, while "1,,2" gives three with an empty one in the middle. The
// pieces keep their quotes for unquote to remove. After an unclosed quote out still holds the
// pieces found before it.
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

// "1.5 GHz" read as Hertz gives 1.5, leaves "GHz" as suffix and returns 1.5e9. A number without a
// suffix is taken to be in the base unit.
std::optional<double> parseNumber(std::string_view text, UnitFamily unit)
{
    text = trim(text);
    if (!text.empty() && text.front() == '#')
    {
        return parseNonDecimal(text);
    }
    // from_chars does not accept a leading plus sign.
    if (!text.empty() && text.front() == '+')
    {
        text.remove_prefix(1);
    }
    double value = 0.0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const auto parsed = std::from_chars(begin, end, value);
    // from_chars also reads "inf" and "nan", which the isfinite test keeps out.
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
        // Rounded before the test, so 0.4 counts as off and 0.5 as on.
        return std::lround(*number) != 0;
    }
    return std::nullopt;
}

bool matchesMnemonic(std::string_view text, std::string_view mnemonic)
{
    std::size_t shortLength = 0;
    // The short form runs up to the first lower-case letter, three characters for "MAXimum".
    // Nothing between the two forms matches, so "MAXI" is refused.
    while (shortLength < mnemonic.size() &&
           !std::islower(static_cast<unsigned char>(mnemonic[shortLength])))
    {
        ++shortLength;
    }
    return equalsNoCase(text, mnemonic) || equalsNoCase(text, mnemonic.substr(0, shortLength));
}

} // namespace orvvrx
