// The line protocol of the control socket: one request line in, an answer
// out. Each answer is zero or more data lines followed by "ok" or by
// "error: " and the reason, every line ending in a newline.
#pragma once

#include <string>
#include <string_view>

namespace orvvrx
{

// Longest request line accepted, without its newline.
constexpr size_t kMaxControlLine = 4096;

std::string runControlLine(std::string_view line);

} // namespace orvvrx
