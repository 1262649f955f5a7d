// The control socket's request lines (orvvrxlib/src/control/ControlCommands)
// on arbitrary bytes: each input line is one request carried out against a
// simulation whose driver is closed, so that plugs, marks and rates take
// effect but no thread runs. The whole library is compiled into the target.
//
// What must hold, besides no crash, leak or undefined behaviour:
// - every answer ends in exactly one final line, "ok" or "error: ...", and
//   that final line is its last;
// - an answer has no line but its last that reads "ok" or starts "error: ".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "OrvVrxSim.h"
#include "control/ControlCommands.h"

namespace
{

bool IsFinal(std::string_view line)
{
    return line == "ok" || line.substr(0, 7) == "error: ";
}

void Check(bool holds, const char* what, std::string_view request)
{
    if (!holds)
    {
        std::fprintf(stderr, "invariant broken: %s for request '%.*s'\n", what,
                     static_cast<int>(request.size()), request.data());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The devices and options each input changed go back to the defaults.
    VrxSimReset();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty())
    {
        const size_t end = input.find('\n');
        const std::string_view request = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        if (request.size() > orvvrx::kMaxControlLine)
        {
            continue;
        }
        const std::string answer = orvvrx::runControlLine(request);
        Check(!answer.empty() && answer.back() == '\n', "an answer ends in a newline", request);
        std::string_view rest(answer);
        rest.remove_suffix(1);
        const size_t lastBreak = rest.rfind('\n');
        const std::string_view last =
            lastBreak == std::string_view::npos ? rest : rest.substr(lastBreak + 1);
        Check(IsFinal(last), "the last line is ok or an error", request);
        std::string_view body =
            lastBreak == std::string_view::npos ? std::string_view() : rest.substr(0, lastBreak);
        while (!body.empty())
        {
            const size_t lineEnd = body.find('\n');
            Check(!IsFinal(body.substr(0, lineEnd)), "no final line before the last", request);
            body.remove_prefix(lineEnd == std::string_view::npos ? body.size() : lineEnd + 1);
        }
    }
    return 0;
}
