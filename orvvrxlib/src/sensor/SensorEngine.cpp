/*
 * Takes a program message from text to answers and setting changes. prepare resolves its commands
 * up front into a Message, and run executes them in order, stopping and resuming at message.next
 * when a command has to wait for a measurement. execute checks direction and arguments and passes
 * the command on to queryValue, setValue or storeBlock, which report through the Reply as data or
 * error outputs. Changed settings stay in settings_, marked by settingsChanged_, until
 * keepSettings writes them to memory_ once the message is finished.
 */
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

// Measured after the quotes are removed; 64 characters pass and 65 are refused.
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
        return entry.range.minimum;
    case Pick::Maximum:
        return entry.range.maximum;
    case Pick::Default:
        return entry.range.fallback;
    default:
        return current;
    }
}

} // namespace

// settings_ is read through memory_ because the memory parameter has been moved from by then.
// memory_ therefore has to be declared before settings_ in the class, as members are initialised
// in declaration order.
SensorEngine::SensorEngine(SensorIdentity identity, std::shared_ptr<DeviceMemory> memory,
                           uint64_t seed)
    : identity_(std::move(identity)), memory_(std::move(memory)), settings_(memory_->settings()),
      model_(seed)
{
    // Measuring ends with the session that started it.
    if (settings_.flag(cmd::kInitContinuous))
    {
        settings_.setValue(cmd::kInitContinuous, 0.0);
        keepSettings();
    }
}

// Parses one command, looks it up and leaves in path the nodes that the next command may build on.
// Once "SENS1:FREQ 1e9" has been found, path holds "SENS1", so a following "AVER 4" is tried as
// "SENS1:AVER" before "AVER" alone. A failed parse or lookup leaves path unchanged.
ResolvedCommand SensorEngine::resolve(std::string_view part, std::vector<std::string>& path) const
{
    ResolvedCommand resolved;
    ParseResult parsed = parseCommand(part);
    if (parsed.error != 0)
    {
        resolved.error = parsed.error;
        return resolved;
    }
    resolved.command = std::move(parsed.command);
    const auto& nodes = resolved.command.nodes;
    CommandMatch match;
    std::vector<std::string> full = nodes;
    // After ';' a header is looked up under the previous one's path first.
    if (!resolved.command.absolute && !path.empty())
    {
        std::vector<std::string> relative = path;
        relative.insert(relative.end(), nodes.begin(), nodes.end());
        match = findCommand(relative);
        if (match.entry != nullptr)
        {
            full = std::move(relative);
        }
    }
    if (match.entry == nullptr)
    {
        match = findCommand(nodes);
    }
    resolved.entry = match.entry;
    resolved.error = match.entry == nullptr ? code::kUndefinedHeader : match.error;
    // Common commands leave the path alone.
    if (match.entry != nullptr && match.entry->pattern[0] != '*')
    {
        // full has at least one node after a successful parse, so end() - 1 is valid; a one-node
        // header empties the path.
        path.assign(full.begin(), full.end() - 1);
    }
    return resolved;
}

// Headers are looked up once, when the message is taken up: the path rule
// depends on the message alone, not on the sensor's state.
Message SensorEngine::prepare(const std::string& text, Block block) const
{
    Message message;
    message.block = std::move(block);
    message.cost = 0;
    std::vector<std::string> path;
    for (const std::string_view part : splitMessage(text))
    {
        ResolvedCommand resolved = resolve(part, path);
        // Overwritten on each pass, so the last command of the message decides it, with 0 for an
        // unknown header.
        message.ackValue = resolved.entry != nullptr ? resolved.entry->id() : 0;
        message.cost += resolved.entry != nullptr ? resolved.entry->cost : 1;
        message.commands.push_back(std::move(resolved));
    }
    return message;
}

// Tells whether a command is held back while single_ is set. The error test comes before entry is
// touched, because entry is null for an unknown header.
bool SensorEngine::mustWait(const ResolvedCommand& resolved) const
{
    if (!single_ || resolved.error != 0)
    {
        return false;
    }
    const int64_t id = resolved.entry->id();
    return id == cmd::kWait || (id == cmd::kOperationComplete && resolved.command.query) ||
           (id == cmd::kRead && reading_);
}

// Runs from message.next and can be called again with the same Message until finished is set. Both
// early returns leave next where it is, so the following call begins with the same command. The
// Reply is new each time and holds just the outputs of that call.
Reply SensorEngine::run(Message& message)
{
    Reply reply;
    for (; message.next < message.commands.size(); ++message.next)
    {
        const ResolvedCommand& resolved = message.commands[message.next];
        if (mustWait(resolved))
        {
            return reply;
        }
        // The attached block belongs to the last command; the others are given an empty one.
        const bool last = message.next + 1 == message.commands.size();
        // Marks where this command's outputs begin, so the loop below looks at those alone.
        // rejected stays set once an error was seen.
        const std::size_t before = reply.outputs.size();
        execute(resolved, last ? message.block : Block(), reply);
        for (std::size_t i = before; i < reply.outputs.size(); ++i)
        {
            message.rejected = message.rejected || reply.outputs[i].kind == Notify::ErrorOccurred;
        }
        if (reading_)
        {
            return reply; // READ? answers once its measurement has ended
        }
    }
    message.finished = true;
    // Storing here means that several settings in one message cause at most one storeSettings
    // call.
    keepSettings();
    return reply;
}

// The checks run from the header to the arguments, and the first that fails raises its error and
// ends the command. A query to a set-only entry, or the reverse, gets the same error as an unknown
// header.
void SensorEngine::execute(const ResolvedCommand& resolved, const Block& block, Reply& reply)
{
    if (resolved.error != 0)
    {
        raise(resolved.error, reply);
        return;
    }
    const CommandEntry& entry = *resolved.entry;
    const ParsedCommand& command = resolved.command;
    const bool query = command.query;
    std::vector<std::string> args;
    if (query ? !entry.queryable : !entry.settable)
    {
        raise(code::kUndefinedHeader, reply);
    }
    else if (block != nullptr && (query || entry.kind != CommandKind::Block))
    {
        raise(code::kBlockNotAllowed, reply);
    }
    else if (entry.kind == CommandKind::Block && !query)
    {
        // Block arguments may hold commas and quotes of their own.
        storeBlock(block, command.arguments, reply);
    }
    else if (!splitArguments(command.arguments, args))
    {
        raise(code::kInvalidCharacterData, reply);
    }
    else if (query)
    {
        queryValue(entry, args, reply);
    }
    else
    {
        setValue(entry, args, reply);
    }
}

void SensorEngine::keepSettings()
{
    if (settingsChanged_)
    {
        memory_->storeSettings(settings_);
        settingsChanged_ = false;
    }
}

// Deals first with the queries that read no numeric setting and accept no arguments. The rest take
// at most one word: "MAX" answers the maximum, "LIM" the limits, and no argument the current
// value.
void SensorEngine::queryValue(const CommandEntry& entry, const std::vector<std::string>& args,
                              Reply& reply)
{
    if (answersStatus(entry))
    {
        if (!args.empty())
        {
            raise(code::kParameterNotAllowed, reply);
            return;
        }
        answerStatus(entry, reply);
        return;
    }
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
            answerDatum->floats[0] = static_cast<float>(entry.range.minimum);
            answerDatum->floats[1] = static_cast<float>(entry.range.maximum);
            answerDatum->floats[2] = static_cast<float>(entry.range.fallback);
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
            // Choices are numbered from 0, so three choices give the limits 0 and 2. Unlike the
            // other kinds, Enum limits carry no default.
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
            answerDatum->longs[0] = std::llround(entry.range.minimum);
            answerDatum->longs[1] = std::llround(entry.range.maximum);
            answerDatum->longs[2] = std::llround(entry.range.fallback);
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

// Turns the argument into a number first and returns on an error, so a refused value changes no
// setting. The side effects follow the switch: dropping the last result, zeroing, storing, and
// starting or stopping the measurement. Text is stored in its own case and skips them.
void SensorEngine::setValue(const CommandEntry& entry, const std::vector<std::string>& args,
                            Reply& reply)
{
    if (entry.kind == CommandKind::Action || entry.kind == CommandKind::Query)
    {
        if (!args.empty())
        {
            raise(code::kParameterNotAllowed, reply);
            return;
        }
        act(entry, reply);
        return;
    }
    // The first argument is empty in ",5" too. Two quotes with nothing between them are not empty
    // here, so they set an empty name.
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
        settingsChanged_ = true;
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
        // LIMits is no value to set, so it goes on to parseNumber and ends as a numeric data
        // error.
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
            // Rounding comes before the range check, so 10.4 passes for a Long with maximum 10.
            value = entry.kind == CommandKind::Long ? std::round(*number) : *number;
        }
        // Both ends are allowed. The number is already in the base unit, so "1.5 GHz" is compared
        // as 1.5e9.
        if (value < entry.range.minimum || value > entry.range.maximum)
        {
            raise(code::kDataOutOfRange, reply);
            return;
        }
        break;
    }
    }

    if (affectsReadings(entry))
    {
        lastResult_.reset();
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
    settingsChanged_ = true;
    if (entry.id() == cmd::kInitContinuous)
    {
        if (value != 0.0)
        {
            startContinuous(reply);
        }
        else
        {
            stopMeasuring(reply.after);
        }
    }
}

// Records the error through noteError and adds it to the reply. It does not throw, so the caller
// has to return by itself.
void SensorEngine::raise(int64_t errorCode, Reply& reply)
{
    noteError(errorCode);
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

// Adding at the end keeps the outputs in the order in which the commands ran.
void SensorEngine::answer(Reply& reply, std::shared_ptr<Datum> answerDatum) const
{
    Output output;
    output.kind = Notify::DataAvailable;
    output.datum = std::move(answerDatum);
    reply.outputs.push_back(std::move(output));
}

} // namespace orvvrx
