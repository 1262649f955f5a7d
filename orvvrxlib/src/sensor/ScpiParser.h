// Splits a command text into header nodes, query mark and arguments, and
// reads argument values. Knows nothing about which commands exist.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvvrx
{

struct ParsedCommand
{
    std::vector<std::string> nodes; // "*IDN" or "SENS1", "FREQ", ...
    bool absolute = false;          // began with ":" or "*": not under the previous path
    bool query = false;
    // Everything after the header, trimmed; block data ("#<digit>...") is
    // kept as it came, trailing blanks, CR and LF included.
    std::string arguments;
};

struct ParseResult
{
    int64_t error = 0; // 0 or a sensor error code
    ParsedCommand command;
};

ParseResult parseCommand(std::string_view text);

// Splits a program message into its commands at ';' outside quotes and
// block data. An indefinite block ("#0") runs to the end of the message.
std::vector<std::string_view> splitMessage(std::string_view message);

// Whether an argument is block data: '#' and a digit.
bool isBlockData(std::string_view argument);

// The bytes of a block argument: "#0<bytes to the end>" or
// "#<n><n digits of length><bytes>" followed by blanks at most. Returns 0
// or a sensor error code.
int64_t parseBlock(std::string_view argument, std::vector<uint8_t>& out);

// A header node's mnemonic and numeric suffix: "SENS2" -> "SENS", 2; no
// suffix gives 0.
std::string_view splitSuffix(std::string_view node, int64_t& suffix);

// Splits arguments at commas outside quotes. Returns false on an unclosed quote.
bool splitArguments(std::string_view arguments, std::vector<std::string>& out);

// Removes one level of matching single or double quotes.
std::string unquote(std::string_view text);

enum class UnitFamily
{
    None,
    Hertz,
    Seconds,
    Decibel,
    Watt,
};

// A number with an optional unit suffix of its family (e.g. "1.5 GHz"), or
// a non-decimal integer: #H1F, #Q17, #B101.
std::optional<double> parseNumber(std::string_view text, UnitFamily unit);

// SCPI boolean: ON, OFF or a number (non-zero is on).
std::optional<bool> parseBoolean(std::string_view text);

// Whether text names a mnemonic written with its short form in capitals,
// e.g. "MAXimum" matches "max", "MAX" and "maximum".
bool matchesMnemonic(std::string_view text, std::string_view mnemonic);

} // namespace orvvrx
