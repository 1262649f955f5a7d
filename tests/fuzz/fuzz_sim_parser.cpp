// The simulated sensor's command parser (orvvrxlib/src/sensor/ScpiParser) and
// the sensor engine that carries out what it parsed (SensorEngine), without
// the session's threads: the library's internals are compiled into this
// target. Each line of the input is a program message sent to one fresh
// sensor; a part after a byte 0x01 goes with it as a binary block, as
// VrxSendBinaryBlock sends one. Measurements the messages start are stepped
// through at once, a bounded number of steps each.
//
// What must hold, besides no crash, leak or undefined behaviour:
// - a message splits at ';' into pieces of itself, in order, of which only a
//   blank rest after a last ';' is left out;
// - a parsed header has nodes; its arguments are trimmed unless block data;
// - a definite block gives exactly the bytes it announced;
// - numbers read are finite;
// - the engine looks up one command per piece and acknowledges with the
//   value of the last one's header; every error it raises has a text;
// - answers carry their datum.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devices/DeviceMemory.h"
#include "sensor/ErrorTexts.h"
#include "sensor/ScpiParser.h"
#include "sensor/SensorEngine.h"
#include "sensor/TextUtil.h"

using namespace orvvrx;

namespace
{

constexpr std::size_t kMaxMessages = 24;
constexpr int kMaxSteps = 1100;

void Check(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

void CheckParser(std::string_view message)
{
    const std::vector<std::string_view> parts = splitMessage(message);
    Check(!parts.empty(), "a message has a command");
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        Check(parts[i].data() >= message.data() &&
                  parts[i].data() + parts[i].size() <= message.data() + message.size(),
              "pieces lie inside the message");
        joined += i > 0 ? ";" : "";
        joined += parts[i];
    }
    Check(message.substr(0, joined.size()) == joined, "pieces are the message in order");
    const std::string_view rest = message.substr(joined.size());
    Check(rest.empty() || (rest[0] == ';' && trim(rest.substr(1)).empty()),
          "only a blank rest after a last ';' is left out");

    for (const std::string_view part : parts)
    {
        const ParseResult parsed = parseCommand(part);
        if (parsed.error != 0)
        {
            Check(!errorText(parsed.error).empty(), "a parse error has a text");
            continue;
        }
        const ParsedCommand& command = parsed.command;
        Check(!command.nodes.empty(), "a parsed header has nodes");
        for (const std::string& node : command.nodes)
        {
            int64_t suffix = -1;
            const std::string_view mnemonic = splitSuffix(node, suffix);
            Check(suffix >= 0 && suffix <= 1000000, "a suffix is bounded");
            Check(mnemonic.size() <= node.size(), "a mnemonic is part of its node");
        }
        const std::string& arguments = command.arguments;
        if (isBlockData(arguments))
        {
            std::vector<uint8_t> bytes;
            if (parseBlock(arguments, bytes) == 0 && arguments[1] != '0')
            {
                const std::size_t digits = static_cast<std::size_t>(arguments[1] - '0');
                Check(std::stoull(arguments.substr(2, digits)) == bytes.size(),
                      "a definite block gives the bytes it announced");
            }
            continue;
        }
        Check(trim(arguments) == arguments, "arguments are trimmed");
        std::vector<std::string> values;
        if (!splitArguments(arguments, values))
        {
            continue;
        }
        for (const std::string& value : values)
        {
            for (UnitFamily unit : {UnitFamily::None, UnitFamily::Hertz, UnitFamily::Seconds,
                                    UnitFamily::Decibel, UnitFamily::Watt})
            {
                if (const auto number = parseNumber(value, unit))
                {
                    Check(std::isfinite(*number), "numbers read are finite");
                }
            }
            parseBoolean(value);
            const std::string unquoted = unquote(value);
            Check(unquoted.size() == value.size() || unquoted.size() + 2 == value.size(),
                  "unquoting takes one pair of quotes at most");
            matchesMnemonic(value, "MAXimum");
        }
    }
}

void CheckReply(const Reply& reply)
{
    for (const std::vector<Output>* outputs : {&reply.outputs, &reply.after})
    {
        for (const Output& output : *outputs)
        {
            if (output.kind == Notify::ErrorOccurred)
            {
                Check(!errorText(output.value).empty(), "an error raised has a text");
            }
            if (output.kind == Notify::DataAvailable)
            {
                Check(output.datum != nullptr, "an answer carries its datum");
            }
        }
    }
}

// Carries out the measurement steps and stream ticks pending, a bounded
// number of them, until the message no longer waits.
void Drive(SensorEngine& engine, std::deque<Followup>& pending, Message& message, int& steps)
{
    while (steps < kMaxSteps)
    {
        if (!message.finished && !engine.operationPending())
        {
            const Reply reply = engine.run(message);
            CheckReply(reply);
            pending.insert(pending.end(), reply.followups.begin(), reply.followups.end());
        }
        if (message.finished || pending.empty())
        {
            return;
        }
        const Followup next = pending.front();
        pending.pop_front();
        ++steps;
        const Reply reply = next.kind == Followup::Kind::MeasureStep ? engine.measureStep(next)
                                                                     : engine.streamTick(next);
        CheckReply(reply);
        for (const Output& output : reply.outputs)
        {
            if (output.kind == Notify::ErrorOccurred)
            {
                engine.noteError(output.value);
            }
        }
        pending.insert(pending.end(), reply.followups.begin(), reply.followups.end());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    auto memory = std::make_shared<DeviceMemory>(std::vector<uint8_t>{1, 2, 3, 4}, "2.23.3.0",
                                                 "VRX-100 100417");
    SensorEngine engine({"USB0::0x5652::0x0142::100417::INSTR", "VRX-100", "100417"}, memory,
                        size);
    std::deque<Followup> pending;
    int steps = 0;
    std::size_t start = 0;
    for (std::size_t messages = 0; start <= input.size() && messages < kMaxMessages; ++messages)
    {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos)
        {
            end = input.size();
        }
        std::string_view line = input.substr(start, end - start);
        start = end + 1;

        Block block;
        const std::size_t split = line.find('\x01');
        if (split != std::string_view::npos)
        {
            const std::string_view bytes = line.substr(split + 1);
            block = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
            line = line.substr(0, split);
        }
        const std::string text(line);
        CheckParser(text);

        Message message = engine.prepare(text, block);
        Check(message.commands.size() == splitMessage(text).size(),
              "one command per piece of the message");
        const ResolvedCommand& last = message.commands.back();
        Check(message.ackValue == (last.entry != nullptr ? last.entry->id() : 0),
              "the acknowledgement is the last header's value");
        Drive(engine, pending, message, steps);
        const int64_t state = engine.state();
        Check(state == 0 || state == 2 || state == 3, "the sensor is in a known state");
    }
    return 0;
}
