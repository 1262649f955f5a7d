// The instrument server's input side (orvvrxlib/instrument/ProgramMessage)
// on arbitrary bytes: the first byte picks a chunk size, the rest is a
// client's byte stream, cut into messages with a small size limit and each
// message split into the library's sends.
//
// What must hold, besides no crash, leak or undefined behaviour:
// - the messages do not depend on how the stream was cut into chunks;
// - no message kept is longer than the limit, and one dropped for its size
//   is handed on empty;
// - every block's data and every text of a split lies inside its message.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ProgramMessage.h"

namespace
{

constexpr size_t kLimit = 64;

void Check(bool holds, const char* what)
{
    if (!holds)
    {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

std::vector<std::pair<std::string, bool>> Frame(const std::string& stream, size_t chunk)
{
    orvvrx::instrument::MessageFramer framer(kLimit);
    std::vector<std::pair<std::string, bool>> messages;
    for (size_t at = 0; at < stream.size(); at += chunk)
    {
        framer.feed(stream.data() + at, std::min(chunk, stream.size() - at),
                    [&](std::string&& message, bool tooLong) {
                        messages.emplace_back(std::move(message), tooLong);
                    });
    }
    return messages;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    const size_t chunk = 1 + data[0] % 16;
    const std::string stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto whole = Frame(stream, stream.size() + 1);
    Check(Frame(stream, chunk) == whole, "framing depends on the chunks");
    for (const auto& [message, tooLong] : whole)
    {
        Check(message.size() <= kLimit, "a message over the limit was kept");
        Check(!tooLong || message.empty(), "a dropped message was handed on");
        const auto split = orvvrx::instrument::splitMessage(message);
        for (const auto& send : split.sends)
        {
            Check(message.find(send.command) != std::string::npos, "a text not from its message");
            Check(!send.block || message.find(send.data) != std::string::npos,
                  "a block not from its message");
        }
    }
    return 0;
}
