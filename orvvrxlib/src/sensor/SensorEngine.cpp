#include "sensor/SensorEngine.h"

#include <cmath>

#include "sensor/ErrorTexts.h"
#include "OrvVrxLib.h"
#include "sensor/ScpiParser.h"
#include "sensor/TextUtil.h"

namespace orvvrx
{

namespace
{

constexpr std::size_t kErrorQueueSize = 20;
constexpr std::size_t kMaxNameLength = 64;

enum class Pick
{
    Current,
    Limits,
    Minimum,
    Maximum,
    Default,
};

bool pickFrom(const std::string& text, Pick& pick)
{
    struct Word
    {
        const char* mnemonic;
        Pick pick;
    };
    static const Word kWords[] = {{"LIMits", Pick::Limits},
                                  {"MINimum", Pick::Minimum},
                                  {"MAXimum", Pick::Maximum},
                                  {"DEFault", Pick::Default}};
    for (const auto& word : kWords)
    {
        if (matchesMnemonic(text, word.mnemonic))
        {
            pick = word.pick;
            return true;
        }
    }
    return false;
}

double picked(const CommandEntry& entry, Pick pick, double current)
{
    switch (pick)
    {
    case Pick::Minimum:
        return entry.minimum;
    case Pick::Maximum:
        return entry.maximum;
    case Pick::Default:
        return entry.fallback;
    default:
        return current;
    }
}

} // namespace

SensorEngine::SensorEngine(SensorIdentity identity, std::shared_ptr<DeviceMemory> memory,
                           uint64_t seed)
    : identity_(std::move(identity)), memory_(std::move(memory)),
      settings_(identity_.model + " " + identity_.serial), model_(seed)
{
}

Reply SensorEngine::execute(const std::string& text, const std::vector<uint8_t>* block)
{
    Reply reply;
    Reply after;
    Output ack;
    ack.kind = Notify::CommandAccepted;
    ack.commandAck = true;

    const ParseResult parsed = parseCommand(text);
    const CommandEntry* entry = parsed.error == 0 ? findCommand(parsed.command.nodes) : nullptr;
    std::vector<std::string> args;
    if (parsed.error != 0)
    {
        raise(parsed.error, reply);
    }
    else if (entry == nullptr)
    {
        raise(code::kUndefinedHeader, reply);
    }
    else
    {
        ack.value = entry->id();
        const bool query = parsed.command.query;
        if (query ? !entry->queryable : !entry->settable)
        {
            raise(code::kUndefinedHeader, reply);
        }
        else if (block != nullptr && (query || entry->kind != CommandKind::Block))
        {
            raise(code::kBlockNotAllowed, reply);
        }
        else if (entry->kind == CommandKind::Block && !query)
        {
            // Block arguments may hold commas and quotes of their own.
            if (!parsed.command.arguments.empty())
            {
                args.push_back(parsed.command.arguments);
            }
            storeBlock(block, args, reply);
        }
        else if (!splitArguments(parsed.command.arguments, args))
        {
            raise(code::kInvalidCharacterData, reply);
        }
        else if (query)
        {
            queryValue(*entry, args, reply);
        }
        else
        {
            setValue(*entry, args, reply, after);
        }
    }

    reply.outputs.push_back(std::move(ack));
    for (auto& output : after.outputs)
    {
        reply.outputs.push_back(std::move(output));
    }
    reply.followups = std::move(after.followups);
    return reply;
}

void SensorEngine::queryValue(const CommandEntry& entry, const std::vector<std::string>& args,
                              Reply& reply)
{
    if (entry.kind == CommandKind::Query || entry.kind == CommandKind::Block)
    {
        if (!args.empty())
        {
            raise(code::kParameterNotAllowed, reply);
            return;
        }
        answerQuery(entry, reply);
        return;
    }
    if (entry.kind == CommandKind::Text)
    {
        if (!args.empty())
        {
            raise(code::kParameterNotAllowed, reply);
            return;
        }
        auto answerDatum = datum(VRX_DATA_STRING, entry);
        answerDatum->text = settings_.name();
        answer(reply, std::move(answerDatum));
        return;
    }
    if (args.size() > 1)
    {
        raise(code::kParameterNotAllowed, reply);
        return;
    }
    Pick pick = Pick::Current;
    if (args.size() == 1 && !pickFrom(args[0], pick))
    {
        raise(code::kIllegalParameterValue, reply);
        return;
    }
    const double value = picked(entry, pick, settings_.value(entry.id()));
    std::shared_ptr<Datum> answerDatum;
    switch (entry.kind)
    {
    case CommandKind::Float:
        if (pick == Pick::Limits)
        {
            answerDatum = datum(VRX_DATA_FLOAT_LIMIT, entry);
            answerDatum->floats[0] = static_cast<float>(entry.minimum);
            answerDatum->floats[1] = static_cast<float>(entry.maximum);
            answerDatum->floats[2] = static_cast<float>(entry.fallback);
        }
        else
        {
            answerDatum = datum(VRX_DATA_FLOAT_PARAM, entry);
            answerDatum->floats[0] = static_cast<float>(value);
        }
        break;
    case CommandKind::Enum:
        if (pick == Pick::Limits)
        {
            answerDatum = datum(VRX_DATA_ENUM_LIMIT, entry);
            answerDatum->longs[0] = 0;
            answerDatum->longs[1] = static_cast<int64_t>(entry.choices.size()) - 1;
        }
        else
        {
            answerDatum = datum(VRX_DATA_ENUM_PARAM, entry);
            answerDatum->longs[0] = std::llround(value);
        }
        break;
    default: // Long and Bool
        if (pick == Pick::Limits)
        {
            answerDatum = datum(VRX_DATA_LONG_LIMIT, entry);
            answerDatum->longs[0] = std::llround(entry.minimum);
            answerDatum->longs[1] = std::llround(entry.maximum);
            answerDatum->longs[2] = std::llround(entry.fallback);
        }
        else
        {
            answerDatum = datum(VRX_DATA_LONG_PARAM, entry);
            answerDatum->longs[0] = std::llround(value);
        }
        break;
    }
    answer(reply, std::move(answerDatum));
}

void SensorEngine::setValue(const CommandEntry& entry, const std::vector<std::string>& args,
                            Reply& reply, Reply& after)
{
    if (entry.kind == CommandKind::Action)
    {
        if (!args.empty())
        {
            raise(code::kParameterNotAllowed, reply);
            return;
        }
        act(entry, reply, after);
        return;
    }
    if (args.empty() || args[0].empty())
    {
        raise(code::kMissingParameter, reply);
        return;
    }
    if (args.size() > 1)
    {
        raise(code::kParameterNotAllowed, reply);
        return;
    }
    const std::string& arg = args[0];
    double value = 0.0;
    switch (entry.kind)
    {
    case CommandKind::Text:
    {
        std::string name = unquote(arg);
        if (name.size() > kMaxNameLength)
        {
            raise(code::kTooMuchData, reply);
            return;
        }
        settings_.setName(std::move(name));
        return;
    }
    case CommandKind::Bool:
    {
        const auto on = parseBoolean(arg);
        if (!on)
        {
            raise(code::kIllegalParameterValue, reply);
            return;
        }
        value = *on ? 1.0 : 0.0;
        break;
    }
    case CommandKind::Enum:
    {
        const std::string choice = unquote(arg);
        std::size_t index = 0;
        while (index < entry.choices.size() && !matchesMnemonic(choice, entry.choices[index]))
        {
            ++index;
        }
        if (index == entry.choices.size())
        {
            raise(code::kIllegalParameterValue, reply);
            return;
        }
        value = static_cast<double>(index);
        break;
    }
    default: // Float and Long
    {
        Pick pick = Pick::Current;
        if (pickFrom(arg, pick) && pick != Pick::Limits)
        {
            value = picked(entry, pick, 0.0);
        }
        else
        {
            const auto number = parseNumber(arg, entry.unit);
            if (!number)
            {
                raise(code::kNumericDataError, reply);
                return;
            }
            value = entry.kind == CommandKind::Long ? std::round(*number) : *number;
        }
        if (value < entry.minimum || value > entry.maximum)
        {
            raise(code::kDataOutOfRange, reply);
            return;
        }
        break;
    }
    }

    if (entry.id() == cmd::kZeroAuto)
    {
        model_.zero();
        if (value == 2.0)
        {
            return; // ONCE zeroes now and leaves the automatic setting alone
        }
    }
    settings_.setValue(entry.id(), value);
    if (entry.id() == cmd::kInitContinuous)
    {
        if (value != 0.0)
        {
            startContinuous(after);
        }
        else
        {
            stopMeasuring(after);
        }
    }
}

void SensorEngine::raise(int64_t errorCode, Reply& reply)
{
    if (errors_.size() < kErrorQueueSize)
    {
        errors_.push_back(errorCode);
    }
    else
    {
        errors_.back() = code::kQueueOverflow;
    }
    Output output;
    output.kind = Notify::ErrorOccurred;
    output.value = errorCode;
    reply.outputs.push_back(std::move(output));
}

std::shared_ptr<Datum> SensorEngine::datum(int64_t type, const CommandEntry& entry) const
{
    auto result = std::make_shared<Datum>();
    result->type = type;
    result->group = entry.group;
    result->param = entry.param;
    return result;
}

void SensorEngine::answer(Reply& reply, std::shared_ptr<Datum> answerDatum) const
{
    Output output;
    output.kind = Notify::DataAvailable;
    output.datum = std::move(answerDatum);
    reply.outputs.push_back(std::move(output));
}

} // namespace orvvrx
