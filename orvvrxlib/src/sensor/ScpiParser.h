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
    std::vector<std::string> nodes; // "*IDN" or "SENS", "FREQ", ...
    bool query = false;
    std::string arguments; // everything after the header, trimmed
};

struct ParseResult
{
    int64_t error = 0; // 0 or a sensor error code
    ParsedCommand command;
};

ParseResult parseCommand(std::string_view text);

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

// A number with an optional unit suffix of its family (e.g. "1.5 GHz").
std::optional<double> parseNumber(std::string_view text, UnitFamily unit);

// SCPI boolean: ON, OFF or a number (non-zero is on).
std::optional<bool> parseBoolean(std::string_view text);

// Whether text names a mnemonic written with its short form in capitals,
// e.g. "MAXimum" matches "max", "MAX" and "maximum".
bool matchesMnemonic(std::string_view text, std::string_view mnemonic);

} // namespace orvvrx
