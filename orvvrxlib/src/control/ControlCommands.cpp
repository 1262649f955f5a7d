/*
 * Turns one request line into calls of the VrxSim interface and returns the text of the answer.
 * runControlLine takes the first word, finds its handler in a table and passes it the Words
 * reader, which has moved past that word. A handler reads the whole line before it acts, so a line
 * with missing or surplus words changes nothing. Data lines are appended to a string, while bad
 * words and refused calls are thrown as ControlError and become the error answer.
 */
#include "control/ControlCommands.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

#include "OrvVrxSim.h"
#include "api/Guard.h"
#include "devices/ResourceName.h"
#include "runtime/DeliveryCounters.h"
#include "runtime/Library.h"

namespace orvvrx
{

namespace
{

// A request that cannot be carried out; its text becomes the error answer.
struct ControlError
{
    std::string reason;
};

// A cursor that moves over the line from left to right. It holds only a view, so the text must
// outlive it, and a copy of it is a separate cursor on the same text, which updateControl uses to
// look ahead.
class Words
{
public:
    explicit Words(std::string_view line) : line_(line) {}

    bool atEnd()
    {
        // Moves the cursor over blanks, so a line that ends in blanks counts as finished.
        skipBlanks();
        return position_ >= line_.size();
    }

    std::string next(const char* what)
    {
        skipBlanks();
        const size_t start = position_;
        while (position_ < line_.size() && !isBlank(line_[position_]))
        {
            ++position_;
        }
        // The blanks are already skipped, so an empty word can only mean the end of the line. The
        // argument names what was expected, as in "missing resource".
        if (start == position_)
        {
            throw ControlError{std::string("missing ") + what};
        }
        // An owned copy rather than a view, because the number readers need text that ends in a
        // NUL.
        return std::string(line_.substr(start, position_ - start));
    }

    // Everything left, blanks inside kept; may be empty.
    std::string rest()
    {
        skipBlanks();
        std::string_view text = line_.substr(position_);
        while (!text.empty() && isBlank(text.back()))
        {
            text.remove_suffix(1);
        }
        // Marks the line as used up, so handlers that end with rest need no call of finish.
        position_ = line_.size();
        return std::string(text);
    }

    int64_t integer(const char* what)
    {
        const std::string word = next(what);
        // strtoll sets errno on failure but does not clear it on success, so a leftover value
        // would make a good number look bad.
        errno = 0;
        char* end = nullptr;
        // Base 0 takes the base from the prefix: "0x10" is 16, "10" is 10 and "010" is 8.
        const long long value = std::strtoll(word.c_str(), &end, 0);
        // Refuses numbers out of range, words without a digit, and words with something after the
        // number, such as "12x".
        if (errno != 0 || end == word.c_str() || *end != '\0')
        {
            throw ControlError{std::string("not a whole number for ") + what + ": " + word};
        }
        return value;
    }

    double real(const char* what)
    {
        const std::string word = next(what);
        errno = 0;
        char* end = nullptr;
        const double value = std::strtod(word.c_str(), &end);
        // strtod also accepts "inf" and "nan"; the isfinite test keeps these out of the calls.
        if (errno != 0 || end == word.c_str() || *end != '\0' || !std::isfinite(value))
        {
            throw ControlError{std::string("not a number for ") + what + ": " + word};
        }
        return value;
    }

    // Takes exactly "on" or "off" in lower case; "1" or "ON" is refused.
    bool onOff(const char* what)
    {
        const std::string word = next(what);
        if (word == "on")
        {
            return true;
        }
        if (word == "off")
        {
            return false;
        }
        throw ControlError{std::string("expected on or off for ") + what + ": " + word};
    }

    // The open session of a resource named next.
    int64_t session()
    {
        const std::string resource = next("resource");
        int64_t handle = 0;
        // Clients name a resource, not a handle. Any failure of the lookup is reported as no open
        // session.
        if (VrxSimGetSession(resource.c_str(), &handle) != VRX_SUCCESS)
        {
            throw ControlError{"no open session on " + resource};
        }
        return handle;
    }

    // Handlers call this after their last word and before the call that changes something, so
    // "unplug" with a second resource is refused as a whole.
    void finish()
    {
        if (!atEnd())
        {
            throw ControlError{"unexpected words: " + std::string(line_.substr(position_))};
        }
    }

private:
    // The carriage return counts as blank so that lines ending in CR LF work: the server cuts at
    // the newline and leaves the CR on the line.
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

    void skipBlanks()
    {
        while (position_ < line_.size() && isBlank(line_[position_]))
        {
            ++position_;
        }
    }

    std::string_view line_;
    size_t position_ = 0;
};

std::string hex(int64_t value)
{
    char text[32];
    // Pads to at least eight digits, so 1 becomes 0x00000001. The cast makes a negative status
    // print as its 64-bit pattern: -1 gives sixteen f digits.
    std::snprintf(text, sizeof text, "0x%08" PRIx64, static_cast<uint64_t>(value));
    return text;
}

// Turns a failed call into the error answer, so that handlers can end with the call itself.
void check(int64_t status)
{
    if (status != VRX_SUCCESS)
    {
        throw ControlError{"refused with status " + hex(status)};
    }
}

using Handler = std::function<void(Words&, std::string&)>;

std::string countsLine(const std::string& who, const DeliveryCounters::Counts& counts)
{
    // Indexed by counter kind. The names must follow the order of the kinds and cover each of
    // them, because the loop below runs over the size of counts, not of this array.
    static const char* const names[] = {"accepted", "data",           "error",         "state",
                                        "alive",    "device-changed", "data-discarded"};
    std::string line = who;
    for (size_t kind = 0; kind < counts.size(); ++kind)
    {
        line += " " + std::string(names[kind]) + "=" + std::to_string(counts[kind]);
    }
    return line + "\n";
}

void listDevices(Words& words, std::string& out)
{
    words.finish();
    for (const Device& device : Library::instance().attachedDevices())
    {
        // The resource and flag are always printed; the other words appear only when they apply,
        // so readers must not rely on their position.
        out += device.info.resource + " flag=" + std::to_string(device.info.flag) +
               (device.busy ? " busy" : "") + (device.failing ? " failing" : "") +
               (device.holder > 0 ? " session=" + hex(device.holder) : "") + "\n";
    }
}

void counters(Words& words, std::string& out)
{
    words.finish();
    auto& counters = DeliveryCounters::instance();
    for (int64_t session : counters.sessions())
    {
        // Session 0 is shown as "library", other entries by their handle in hex.
        out += countsLine(session == 0 ? "library" : "session " + hex(session),
                          counters.counts(session));
    }
    out += countsLine("total", counters.counts(VRX_SIM_ALL_SESSIONS));
}

void ackMode(Words& words, std::string&)
{
    static const std::map<std::string, int64_t> modes = {
        {"normal", VRX_SIM_ACK_NORMAL},
        {"late", VRX_SIM_ACK_LATE},
        {"never", VRX_SIM_ACK_NEVER},
        {"unless-rejected", VRX_SIM_ACK_UNLESS_REJECTED}};
    const std::string name = words.next("mode");
    const auto mode = modes.find(name);
    if (mode == modes.end())
    {
        throw ControlError{"unknown acknowledgement mode: " + name};
    }
    // The delay is read for "late" alone. In the other modes a number after the name is left over
    // and refused by finish.
    const int64_t lateMs = mode->second == VRX_SIM_ACK_LATE ? words.integer("delay") : 0;
    words.finish();
    check(VrxSimSetAckMode(mode->second, lateMs));
}

void ackPlan(Words& words, std::string&)
{
    static const std::map<std::string, int64_t> actions = {{"drop", VRX_SIM_PLAN_DROP},
                                                           {"delay", VRX_SIM_PLAN_DELAY},
                                                           {"early", VRX_SIM_PLAN_EARLY},
                                                           {"value", VRX_SIM_PLAN_VALUE}};
    const int64_t session = words.session();
    const int64_t count = words.integer("count");
    const std::string name = words.next("action");
    const auto action = actions.find(name);
    if (action == actions.end())
    {
        throw ControlError{"unknown plan action: " + name};
    }
    // Only delay and value take a last number: "drop" ends the line after the action, while
    // "delay" needs one more word, and 0 is passed where none is used.
    const bool hasValue =
        action->second == VRX_SIM_PLAN_DELAY || action->second == VRX_SIM_PLAN_VALUE;
    const int64_t value = hasValue ? words.integer("value") : 0;
    words.finish();
    check(VrxSimPlanAcks(session, count, action->second, value));
}

// The reader behind inject-long and inject-float. Three values are required in either case;
// whether the type fits is decided by the call at the end, whose refusal comes back through check.
void injectNumbers(Words& words, bool floats)
{
    const int64_t session = words.session();
    const int64_t type = words.integer("type");
    const int64_t group = words.integer("group");
    const int64_t param = words.integer("param");
    if (floats)
    {
        float values[3];
        for (float& value : values)
        {
            value = static_cast<float>(words.real("value"));
        }
        words.finish();
        check(
            VrxSimInjectFloatAnswer(session, type, group, param, values[0], values[1], values[2]));
        return;
    }
    int64_t values[3];
    for (int64_t& value : values)
    {
        value = words.integer("value");
    }
    words.finish();
    check(VrxSimInjectLongAnswer(session, type, group, param, values[0], values[1], values[2]));
}

// "off" turns a firmware update control off; otherwise two whole numbers.
void updateControl(Words& words, int64_t (*apply)(int64_t, int64_t), const char* first,
                   const char* second)
{
    // A copy looks at the first word, so that words still stands before it. If it is not "off",
    // the same word is read again below as a number.
    Words probe = words;
    if (probe.next(first) == "off")
    {
        probe.finish();
        // The pair -1 and 0 is how "off" is passed to either update control.
        check(apply(-1, 0));
        return;
    }
    const int64_t a = words.integer(first);
    const int64_t b = words.integer(second);
    words.finish();
    check(apply(a, b));
}

// Declared ahead because help lists the table and the table itself contains help.
const std::map<std::string, Handler>& handlers();

void help(Words& words, std::string& out)
{
    words.finish();
    // The map is ordered by name, so the commands are listed alphabetically.
    for (const auto& item : handlers())
    {
        out += item.first + "\n";
    }
}

// The table is built on the first call and then kept. Its keys are the command words exactly as a
// client must write them, and a new command needs only an entry here to appear in help.
const std::map<std::string, Handler>& handlers()
{
    static const std::map<std::string, Handler> table = {
        {"help", help},
        {"list", listDevices},
        {"counters", counters},
        {"plug",
         [](Words& w, std::string&)
         {
             const std::string resource = w.next("resource");
             // The flag may be left out and is then 1.
             const int64_t flag = w.atEnd() ? 1 : w.integer("flag");
             w.finish();
             // Checked here as well as by status so that the client gets the reason in words. A
             // null result means the name has no fault.
             if (const char* fault = resourceNameFault(resource))
             {
                 throw ControlError{fault};
             }
             check(VrxSimAddDevice(resource.c_str(), flag));
         }},
        {"unplug",
         [](Words& w, std::string&)
         {
             const std::string resource = w.next("resource");
             w.finish();
             check(VrxSimRemoveDevice(resource.c_str()));
         }},
        {"busy",
         [](Words& w, std::string&)
         {
             const std::string resource = w.next("resource");
             const bool on = w.onOff("busy");
             w.finish();
             check(VrxSimSetDeviceBusy(resource.c_str(), on));
         }},
        {"failing",
         [](Words& w, std::string&)
         {
             const std::string resource = w.next("resource");
             const bool on = w.onOff("failing");
             w.finish();
             check(VrxSimSetDeviceFailing(resource.c_str(), on));
         }},
        {"session",
         [](Words& w, std::string& out)
         {
             const int64_t session = w.session();
             w.finish();
             out += hex(session) + "\n";
         }},
        {"stream-rate",
         [](Words& w, std::string&)
         {
             const double rate = w.real("rate");
             w.finish();
             check(VrxSimSetStreamRate(rate));
         }},
        {"ack-latency",
         [](Words& w, std::string&)
         {
             const int64_t minMs = w.integer("least latency");
             // One number gives a fixed latency: "ack-latency 20" sets both the least and the
             // greatest to 20.
             const int64_t maxMs = w.atEnd() ? minMs : w.integer("greatest latency");
             w.finish();
             check(VrxSimSetAckLatency(minMs, maxMs));
         }},
        {"ack-mode", ackMode},
        {"ack-plan", ackPlan},
        {"keepalive",
         [](Words& w, std::string&)
         {
             const int64_t period = w.integer("period");
             w.finish();
             check(VrxSimSetKeepAlivePeriod(period));
         }},
        {"inject-error",
         [](Words& w, std::string&)
         {
             const int64_t session = w.session();
             const int64_t code = w.integer("code");
             const std::string text = w.rest();
             // Without a text, null is passed, which keeps the text already set for the code; an
             // empty string would replace it.
             check(VrxSimInjectError(session, code, text.empty() ? nullptr : text.c_str()));
         }},
        {"inject-text",
         [](Words& w, std::string&)
         {
             const int64_t session = w.session();
             const int64_t group = w.integer("group");
             const int64_t param = w.integer("param");
             const std::string text = w.rest();
             // Here an empty text is passed on as it is and injects an empty string answer, unlike
             // in inject-error.
             check(VrxSimInjectStringAnswer(session, group, param, text.c_str()));
         }},
        {"inject-long", [](Words& w, std::string&) { injectNumbers(w, false); }},
        {"inject-float", [](Words& w, std::string&) { injectNumbers(w, true); }},
        {"stall-updates",
         [](Words& w, std::string&) { updateControl(w, VrxSimStallUpdates, "state", "progress"); }},
        {"fail-updates",
         [](Words& w, std::string&) { updateControl(w, VrxSimFailUpdates, "phase", "error"); }},
        {"wait-idle",
         [](Words& w, std::string&)
         {
             // Waits up to 10 seconds unless told otherwise. The control server runs commands on
             // its only thread, so other clients, and a stop of the server, wait as long; hence
             // the upper bound below.
             const int64_t timeoutMs = w.atEnd() ? 10000 : w.integer("timeout");
             w.finish();
             if (timeoutMs < 0 || timeoutMs > 60000)
             {
                 throw ControlError{"timeout must be 0 to 60000 ms"};
             }
             // Only 1 means idle. Any other result, an error status included, is answered as not
             // idle.
             if (VrxSimWaitIdle(timeoutMs) != 1)
             {
                 throw ControlError{"not idle within " + std::to_string(timeoutMs) + " ms"};
             }
         }},
    };
    return table;
}

} // namespace

std::string runControlLine(std::string_view line)
{
    std::string out;
    try
    {
        // The words are later read as C strings, which end at a NUL: "12", a NUL and "x" would
        // otherwise pass as 12.
        if (line.find('\0') != std::string_view::npos)
        {
            return "error: the line holds a NUL byte\n";
        }
        Words words(line);
        if (words.atEnd())
        {
            return "error: empty line\n";
        }
        const std::string name = words.next("command");
        const auto handler = handlers().find(name);
        if (handler == handlers().end())
        {
            return "error: unknown command: " + name + " (try help)\n";
        }
        handler->second(words, out);
        // Data lines are returned only on success. If the handler throws, what it had gathered in
        // out is dropped and the answer is the error line alone.
        return out + "ok\n";
    }
    catch (const ControlError& error)
    {
        return "error: " + error.reason + "\n";
    }
    catch (...)
    {
        // Catches what is not a ControlError, such as a failed allocation. The server thread calls
        // this function without a try block, so an exception getting out would end the process.
        return "error: internal failure\n";
    }
}

} // namespace orvvrx
