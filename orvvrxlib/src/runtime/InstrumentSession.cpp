/*
 * Carries out a session's commands one at a time on a thread of its own. submit() only queues;
 * run() takes each command, writes it through exchange_, reads an answer if the text holds a
 * query, and turns the outcome into data and notifications, CommandAccepted last. A lost device
 * enters the same queue as a marker at its head, so its error is reported from the session's
 * thread as well. mutex_ guards the queue, while link_->interrupt() breaks off a read that the
 * thread is blocked in.
 */
#include "runtime/InstrumentSession.h"

#include <algorithm>
#include <cstdlib>

#include "runtime/IdleTracker.h"
#include "runtime/LibraryThread.h"
#include "sensor/CommandTable.h"
#include "sensor/ErrorTexts.h"
#include "sensor/ScpiParser.h"

namespace orvvrx
{

namespace
{
constexpr std::size_t kMaxPendingCommands = 256;
constexpr int64_t kDefaultTimeoutMs = 2000;
constexpr int64_t kMaxTimeoutMs = 24LL * 3600 * 1000;
// An instrument whose queue never empties must not keep the session busy.
constexpr int kMaxErrorReads = 32;
// A script's next command comes right after the acknowledgement of the one
// before it: the thread looks out for it a moment before it sleeps, since
// waking a sleeping thread costs more than the round trip on a fast link.
constexpr auto kLookOut = std::chrono::microseconds(300);

// The command table's entry of the last unit of a message (of its last
// query, when asked), as the simulated sensor names its acknowledgements.
const CommandEntry* lastEntry(const std::string& message, bool queryOnly)
{
    const CommandEntry* found = nullptr;
    for (const std::string_view unit : splitMessage(message))
    {
        const ParseResult parsed = parseCommand(unit);
        if (parsed.error != 0 || (queryOnly && !parsed.command.query))
        {
            continue;
        }
        // Each unit that parses replaces the one before, so the last one decides; units with a
        // parse error are passed over.
        found = findCommand(parsed.command.nodes).entry;
    }
    return found;
}

// "-113,\"Undefined header\"" -> -113 and its text; nullopt when the answer
// does not start with a number.
bool readErrorAnswer(const std::string& answer, int64_t& errorCode, std::string& text)
{
    const char* begin = answer.c_str();
    char* end = nullptr;
    errorCode = std::strtoll(begin, &end, 10);
    if (end == begin)
    {
        return false;
    }
    // The search starts behind the number: for -113 that is index 4. Without a comma the text
    // stays empty, but the code still counts.
    const std::size_t comma = answer.find(',', static_cast<std::size_t>(end - begin));
    text = comma == std::string::npos ? std::string() : unquote(answer.substr(comma + 1));
    return true;
}
} // namespace

InstrumentSession::InstrumentSession(Setup setup)
    : OpenSession(setup.handle), resource_(std::move(setup.resource)),
      link_(std::move(setup.link)), options_(setup.options), exchange_(*link_, options_)
{
    // Started in the body, when the members that run() uses have been constructed.
    startThread([this] { run(); });
}

InstrumentSession::~InstrumentSession()
{
    stopThread();
}

int64_t InstrumentSession::submit(std::string command, Block block, int64_t timeoutMs)
{
    if (lost_)
    {
        return VRX_ERR_NOT_FOUND;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_)
    {
        return VRX_ERR_INVALID_HANDLE;
    }
    if (unfinished_ >= kMaxPendingCommands)
    {
        // The session's own thread must not wait here, since only that thread makes room: a
        // callback that submits to a full queue gets VRX_ERR_TIMEOUT at once.
        const bool room =
            !runsOnCurrentThread() && timeoutMs > 0 &&
            room_.wait_for(lock, std::chrono::milliseconds(std::min(timeoutMs, kMaxTimeoutMs)),
                           [this] { return stopping_ || unfinished_ < kMaxPendingCommands; });
        if (!room)
        {
            return VRX_ERR_TIMEOUT;
        }
        if (stopping_)
        {
            return VRX_ERR_INVALID_HANDLE;
        }
    }
    Command queued;
    queued.text = std::move(command);
    queued.block = std::move(block);
    // Zero or less means the default of 2000 ms, and longer times are cut to 24 hours. Time spent
    // waiting for room is not taken off.
    queued.timeoutMs = timeoutMs > 0 ? std::min(timeoutMs, kMaxTimeoutMs) : kDefaultTimeoutMs;
    commands_.push_back(std::move(queued));
    ++queued_;
    // Unlike queued_, this includes the command being carried out, so the limit of 256 covers that
    // one too.
    ++unfinished_;
    IdleTracker::instance().add();
    lock.unlock();
    wake_.notify_one();
    return VRX_SUCCESS;
}

void InstrumentSession::deviceLost(std::function<void()> told)
{
    // Set before the interrupt below, because report() looks at it to tell a lost device from a
    // stop.
    lost_ = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stopping_)
        {
            Command marker;
            marker.told = std::move(told);
            // Before what waits: nothing more reaches the instrument.
            commands_.push_front(std::move(marker));
            ++queued_;
            ++unfinished_;
            IdleTracker::instance().add();
            // A moved-from function is in an unspecified state; emptied, it cannot be called a
            // second time below.
            told = nullptr;
        }
    }
    wake_.notify_one();
    link_->interrupt(); // a read that waits for the unplugged device ends now
    if (told)
    {
        told(); // stopping: no callback of the session will come
    }
}

void InstrumentSession::requestStop()
{
    std::deque<Command> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_)
        {
            return;
        }
        stopping_ = true;
        // Taken out under the lock but told after it, so that told() runs without mutex_ held.
        dropped.swap(commands_);
        queued_ = 0;
    }
    link_->interrupt();
    wake_.notify_all();
    room_.notify_all();
    for (const auto& command : dropped)
    {
        // A loss marker that run() never reached must still be answered.
        if (command.told)
        {
            command.told();
        }
    }
    // Settles the dropped commands only; run() settles the one it is working on.
    IdleTracker::instance().done(static_cast<int64_t>(dropped.size()));
}

void InstrumentSession::run()
{
    markLibraryThread();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_)
    {
        if (commands_.empty())
        {
            lock.unlock();
            const auto until = std::chrono::steady_clock::now() + kLookOut;
            // Reads queued_ without the lock, so submit() is not held up during the look-out.
            while (queued_.load() == 0 && !stopping_ && std::chrono::steady_clock::now() < until)
            {
                std::this_thread::yield();
            }
            lock.lock();
            // Tested again under the lock: a command or stop that came since the look-out has
            // already sent its wake-up, and sleeping now would miss it. A spurious wake-up only
            // leads round the loop again.
            if (commands_.empty() && !stopping_)
            {
                wake_.wait(lock);
            }
            continue;
        }
        Command command = std::move(commands_.front());
        commands_.pop_front();
        --queued_;
        lock.unlock();
        try
        {
            carryOut(command);
        }
        catch (...)
        {
            notify(Notify::ErrorOccurred, VRX_ERR_INTERNAL); // the command is lost, not the thread
        }
        lock.lock();
        // Lowered only after the command is done, so its place in the limit stays taken while its
        // callbacks run.
        --unfinished_;
        room_.notify_all();
        IdleTracker::instance().done();
    }
}

void InstrumentSession::carryOut(const Command& command)
{
    if (command.told)
    {
        // The loss is reported before told() is called, so the program's error callback comes
        // first.
        lose();
        command.told();
        return;
    }
    // Commands still queued after a loss skip the link but are acknowledged below all the same, as
    // are commands whose exchange failed.
    if (!lost_)
    {
        exchange(command);
    }
    const CommandEntry* entry = lastEntry(command.text, false);
    notify(Notify::CommandAccepted, entry != nullptr ? entry->id() : 0);
}

void InstrumentSession::exchange(const Command& command)
{
    // Set anew for each command; the error queue reads that follow it run under the same patience.
    exchange_.setPatience(std::chrono::milliseconds(command.timeoutMs));
    const real::IoStatus written = command.block ? exchange_.writeBlock(command.text, *command.block)
                                                 : exchange_.write(command.text);
    if (!report(written))
    {
        return;
    }
    if (real::holdsQuery(command.text))
    {
        real::Response response;
        if (!report(exchange_.read(response)))
        {
            return;
        }
        // Copied now, because the response is moved away in the next call. An overlong answer is
        // still delivered, then reported as VRX_ERR_IO, and the exchange is cleared.
        const bool overlong = response.overlong;
        deliverResponse(command.text, std::move(response));
        if (overlong)
        {
            notify(Notify::ErrorOccurred, VRX_ERR_IO);
            report(exchange_.clear());
        }
    }
    if (options_.errorQueue)
    {
        readErrorQueue();
    }
}

void InstrumentSession::deliverResponse(const std::string& text, real::Response response)
{
    auto datum = std::make_shared<Datum>();
    if (const CommandEntry* entry = lastEntry(text, true))
    {
        datum->group = entry->group;
        datum->param = entry->param;
    }
    if (response.block)
    {
        datum->type = VRX_DATA_BINARY;
        datum->bytes = std::move(response.bytes);
    }
    else
    {
        datum->type = VRX_DATA_STRING;
        datum->text.assign(response.bytes.begin(), response.bytes.end());
    }
    // DataAvailable follows even when pushDatum() returns false; the overflow error merely comes
    // first.
    if (!pushDatum(std::move(datum)))
    {
        notify(Notify::ErrorOccurred, code::kQueueOverflow);
    }
    notify(Notify::DataAvailable, 0);
}

void InstrumentSession::readErrorQueue()
{
    // Answers of -113 and then 0 make two queries and one notification. A block, an answer without
    // a number, a failed exchange or a stop ends the loop too.
    for (int read = 0; read < kMaxErrorReads && !stopping_; ++read)
    {
        real::Response response;
        if (!report(exchange_.write("SYST:ERR?")) || !report(exchange_.read(response)))
        {
            return;
        }
        int64_t errorCode = 0;
        std::string text;
        if (response.block || !readErrorAnswer(std::string(response.bytes.begin(), response.bytes.end()),
                                                errorCode, text) ||
            errorCode == 0)
        {
            return;
        }
        if (!text.empty())
        {
            // Learnt before the notification, since the program's callback runs inside notify().
            learnErrorText(errorCode, text);
        }
        notify(Notify::ErrorOccurred, errorCode);
    }
}

bool InstrumentSession::report(real::IoStatus status)
{
    switch (status)
    {
    case real::IoStatus::Ok:
        return true;
    case real::IoStatus::TimedOut:
        notify(Notify::ErrorOccurred, VRX_ERR_IO_TIMEOUT);
        exchange_.clear(); // whatever comes late belongs to no command
        return false;
    case real::IoStatus::Failed:
        notify(Notify::ErrorOccurred, VRX_ERR_IO);
        exchange_.clear();
        return false;
    case real::IoStatus::Lost:
        lose();
        return false;
    case real::IoStatus::Interrupted:
        // An interrupt comes from deviceLost() or from requestStop(); after a mere stop there is
        // nothing to report.
        if (lost_)
        {
            lose();
        }
        return false;
    }
    return false;
}

void InstrumentSession::lose()
{
    lost_ = true;
    // A loss can show up through the link's status, an interrupted read and the queued marker; the
    // flag keeps it to one notification.
    if (!lostReported_)
    {
        lostReported_ = true;
        notify(Notify::ErrorOccurred, code::kHardwareMissing);
    }
}

void InstrumentSession::notify(Notify kind, int64_t value)
{
    // A stop silences the rest of a command that is already under way.
    if (!stopping_)
    {
        Callbacks::instance().notify(kind, handle_, value);
    }
}

} // namespace orvvrx
