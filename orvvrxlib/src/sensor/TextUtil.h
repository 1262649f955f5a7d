// Small text helpers shared by the parser, the device list and the C glue.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvvrx
{

bool equalsNoCase(std::string_view a, std::string_view b);
std::string toUpper(std::string_view text);
std::string_view trim(std::string_view text);

// Copies text into a C buffer of size bytes: at most size - 1 bytes and a
// NUL. Returns VRX_ERR_BUFFER_TOO_SMALL when the text had to be cut.
int64_t copyTextTerminated(const std::string& text, char* buffer, int64_t size);

// Locale-independent number formatting: the program may switch the C locale.
std::string formatNumber(double value);

} // namespace orvvrx
