/*
 * Runs one simulated sensor on a thread of its own. Callers queue work under queueMutex_: submit()
 * appends commands, while inject(), deviceLost() and similar calls go through schedule() as timed
 * events. run() picks whichever is due first, releases the lock and lets the engine produce
 * outputs, which deliverAll() passes to the callbacks; follow-up measurements return to the event
 * queue. The engine and keepAliveEpoch_ belong to that thread and need no lock. Work added to
 * IdleTracker must be settled exactly once, either by run() or by requestStop().
 */
#include "runtime/Session.h"

#include <algorithm>
#include <stdexcept>

#include "OrvVrxSim.h"
#include "runtime/DeliveryCounters.h"
#include "runtime/IdleTracker.h"
#include "runtime/LibraryThread.h"
#include "runtime/Options.h"
#include "sensor/ErrorTexts.h"

namespace orvvrx
{

namespace
{
constexpr std::size_t kMaxPendingCommands = 256;
constexpr int64_t kMaxTimeoutMs = 24LL * 3600 * 1000;

// Negative times become 0 and long ones stop at 24 hours, so adding the result to a clock reading
// stays far from overflow.
std::chrono::milliseconds milliseconds(int64_t ms)
{
    return std::chrono::milliseconds(std::clamp<int64_t>(ms, 0, kMaxTimeoutMs));
}
} // namespace

// The first keep-alive is scheduled before the thread starts, because keepAliveEpoch_ belongs to
// the thread from then on. Starting the thread comes last, when all members it uses exist. Engine
// and timing seeds both derive from setup.seed.
Session::Session(Setup setup)
    : OpenSession(setup.handle), log_(std::move(setup.log)),
      engine_(std::move(setup.identity), std::move(setup.memory), setup.seed),
      timing_(setup.seed ^ 0x9E3779B97F4A7C15ULL)
{
    scheduleKeepAlive();
    startThread([this] { run(); });
}

Session::~Session()
{
    // Has to happen in this destructor: the thread uses members of this class, and by the base
    // destructor they would be gone.
    stopThread();
}

// Returns once the command is queued; its effects arrive later through callbacks. Loss, stopping,
// a planned failure and a full backlog are checked in that order, and a refused command is neither
// logged nor uses up an acknowledgement plan.
int64_t Session::submit(std::string command, Block block, int64_t timeoutMs)
{
    if (lost_)
    {
        return VRX_ERR_NOT_FOUND;
    }
    std::unique_lock<std::mutex> lock(queueMutex_);
    if (stopping_)
    {
        return VRX_ERR_INVALID_HANDLE;
    }
    const int64_t kind = block ? VRX_SIM_SEND_BLOCK : VRX_SIM_SEND_COMMAND;
    // failWhich_ is a bit mask: with both bits set, whichever kind is sent first fails, and
    // clearing it lets the next send through. A planned failure does not wait for room.
    if ((failWhich_ & kind) != 0)
    {
        failWhich_ = 0;
        return failStatus_;
    }
    // The backlog includes the command being carried out or waiting. At 256, a timeout of 0 or
    // less fails at once; otherwise the caller sleeps until a command finishes or the session
    // stops.
    if (unfinished_ >= kMaxPendingCommands)
    {
        // The session's own thread would wait for itself.
        const bool room =
            !runsOnCurrentThread() && timeoutMs > 0 &&
            room_.wait_for(lock, milliseconds(timeoutMs),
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

    // Logged under the queue lock, so the log has the same order as the queue, and before the text
    // and block are moved away below.
    if (block)
    {
        log_->addBlock(command, block);
    }
    else
    {
        log_->addCommand(command);
    }
    Command queued;
    queued.text = std::move(command);
    queued.block = std::move(block);
    queued.submitted = Clock::now();
    // A plan belongs to the command sent, whenever it is carried out.
    if (!plans_.empty())
    {
        queued.plan = plans_.front().first;
        // A plan with count 2 drops to 1 on the first command and to 0 on the second, which
        // removes it; the third takes the next plan, if there is one.
        if (--plans_.front().second == 0)
        {
            plans_.pop_front();
        }
    }
    commands_.push_back(std::move(queued));
    ++unfinished_;
    // Added before the lock is released, so the thread cannot settle the command before it was
    // counted.
    IdleTracker::instance().add();
    lock.unlock();
    wake_.notify_one();
    return VRX_SUCCESS;
}

int64_t Session::inject(Output output)
{
    Event event;
    event.kind = Event::Kind::Deliver;
    event.outputs.push_back(std::move(output));
    return schedule(std::move(event), Clock::now()) ? VRX_SUCCESS : VRX_ERR_INVALID_HANDLE;
}

void Session::deviceLost(std::function<void()> told)
{
    // Set ahead of the event, so new submits are refused at once and commands already queued
    // finish without reaching the engine.
    lost_ = true;
    Event event;
    event.kind = Event::Kind::DeviceLost;
    // A copy, because schedule() discards the event when the session is stopping and told must
    // still be callable then.
    event.after = told;
    if (!schedule(std::move(event), Clock::now()))
    {
        told(); // stopping: no callback of the session will come
    }
}

void Session::restartKeepAlive()
{
    Event event;
    // Sent through the queue because only the session's thread may touch the epoch.
    event.kind = Event::Kind::KeepAliveRestart;
    schedule(std::move(event), Clock::now());
}

void Session::planAcks(int64_t count, int64_t action, int64_t value)
{
    std::lock_guard<std::mutex> lock(queueMutex_);
    plans_.emplace_back(AckPlan{action, value}, count);
}

// Holds a single planned failure: a second call replaces one that has not struck yet.
void Session::failNextSend(int64_t which, int64_t status)
{
    std::lock_guard<std::mutex> lock(queueMutex_);
    failWhich_ = which;
    failStatus_ = status;
}

int64_t Session::injectFault()
{
    Event event;
    event.kind = Event::Kind::Fault;
    return schedule(std::move(event), Clock::now()) ? VRX_SUCCESS : VRX_ERR_INVALID_HANDLE;
}

void Session::requestStop()
{
    // Collected under the lock but run after it is released, so that a function that calls back
    // into the session does not block on queueMutex_.
    std::vector<std::function<void()>> dropped;
    int64_t settled = 0;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (stopping_)
        {
            return;
        }
        stopping_ = true;
        // What is still queued will never be delivered; the thread settles
        // for what it is carrying out itself.
        for (auto& item : queue_)
        {
            settled += item.second.counted ? 1 : 0;
            if (item.second.after)
            {
                dropped.push_back(std::move(item.second.after));
            }
        }
        // run() empties active_ before it carries a command out, so one found here is still due or
        // waiting, and the running one is not settled twice.
        settled += static_cast<int64_t>(commands_.size()) + (active_ ? 1 : 0);
        queue_.clear();
        commands_.clear();
        active_.reset();
        unfinished_ = 0;
    }
    wake_.notify_all();
    room_.notify_all();
    // Before the settling, so that the library is not idle in between.
    for (const auto& after : dropped)
    {
        after();
    }
    IdleTracker::instance().done(settled);
}

void Session::run()
{
    markLibraryThread();
    setCurrentSession(this);
    std::unique_lock<std::mutex> lock(queueMutex_);
    while (!stopping_)
    {
        if (!active_ && !commands_.empty())
        {
            startNextCommandLocked();
        }
        // A waiting command keeps active_ occupied, so later commands stay behind it while timed
        // events, including the measurement it waits for, go on.
        const bool commandReady = active_ && !active_->waiting;
        if (queue_.empty() && !commandReady)
        {
            wake_.wait(lock);
            continue;
        }
        Clock::time_point due = Clock::time_point::max();
        if (!queue_.empty())
        {
            due = queue_.begin()->first.first;
        }
        // On equal times the command goes before the event.
        const bool commandFirst = commandReady && activeDue_ <= due;
        if (commandFirst)
        {
            due = activeDue_;
        }
        if (due > Clock::now())
        {
            // New work can end this wait early, so the loop starts over and works out the earliest
            // due time again.
            wake_.wait_until(lock, due);
            continue;
        }

        if (commandFirst)
        {
            Command command = std::move(*active_);
            active_.reset();
            lock.unlock();
            bool finished = true;
            try
            {
                finished = runCommand(command);
            }
            catch (...)
            {
                reportInternalError(); // the command is lost, not the thread
            }
            lock.lock();
            lastFinish_ = Clock::now();
            // An unfinished command goes back to active_ and stays counted. If the session stopped
            // meanwhile, requestStop() could not see it, so it is settled here instead.
            if (!finished && !stopping_)
            {
                command.waiting = true;
                active_ = std::move(command);
            }
            else
            {
                --unfinished_;
                room_.notify_all();
                IdleTracker::instance().done();
            }
            continue;
        }

        Event event = std::move(queue_.begin()->second);
        queue_.erase(queue_.begin());
        // Counted events were added in schedule(). Adding the others here lets the one done()
        // below balance both kinds.
        if (!event.counted)
        {
            IdleTracker::instance().add(); // busy while delivering all the same
        }
        lock.unlock();
        try
        {
            process(event);
        }
        catch (...)
        {
            reportInternalError();
        }
        // Reached even when process() threw, and before done(), so the library does not count as
        // idle while the function has yet to run.
        if (event.after)
        {
            event.after();
        }
        const bool operationPending = engine_.operationPending();
        IdleTracker::instance().done();
        lock.lock();
        // Once the engine has no operation pending, the waiting command is due at once and goes
        // through runCommand() a second time to finish.
        if (active_ && active_->waiting && !operationPending)
        {
            active_->waiting = false;
            activeDue_ = Clock::now();
        }
    }
}

// Each command's time starts when the one before it finished: its latency,
// times its cost, plus the transfer of its bytes.
void Session::startNextCommandLocked()
{
    active_ = std::move(commands_.front());
    commands_.pop_front();
    active_->message = engine_.prepare(active_->text, active_->block);

    const Options current = options();
    const int64_t low = std::max<int64_t>(0, current.ackMinMs);
    const int64_t high = std::max(low, current.ackMaxMs);
    const int64_t latencyMs = std::uniform_int_distribution<int64_t>(low, high)(timing_);
    const double bytes = static_cast<double>(active_->text.size()) +
                         (active_->block ? static_cast<double>(active_->block->size()) : 0.0);
    const auto transfer = std::chrono::microseconds(
        static_cast<int64_t>(bytes / std::max(current.transferRate, 1.0) * 1e6));
    // With the default 4 MiB per second, a command of 1 MiB adds 250 ms; at a latency of 10 ms and
    // cost 1 it is due 260 ms after its submission or the previous finish, whichever is later.
    activeDue_ = std::max(active_->submitted, lastFinish_) +
                 milliseconds(latencyMs * active_->message.cost) + transfer;
}

// Returns false while the message has to wait, and is then called again with the same command. The
// started flag keeps an early acknowledgement from being sent twice.
bool Session::runCommand(Command& command)
{
    if (lost_)
    {
        return true; // the sensor is gone: nothing is carried out
    }
    if (!command.started)
    {
        command.started = true;
        if (command.plan.action == VRX_SIM_PLAN_EARLY)
        {
            acknowledge(command);
        }
    }
    const Reply reply = engine_.run(command.message);
    // The order is what the program observes: outputs first, then the acknowledgement if the
    // message finished, then the outputs meant to follow it.
    deliverAll(reply.outputs);
    if (command.message.finished && command.plan.action != VRX_SIM_PLAN_EARLY)
    {
        acknowledge(command);
    }
    deliverAll(reply.after);
    scheduleFollowups(reply.followups);
    return command.message.finished;
}

// One acknowledgement per message, as the mode and the command's plan say.
void Session::acknowledge(const Command& command)
{
    const Options current = options();
    const AckPlan& plan = command.plan;
    if (current.ackMode == VRX_SIM_ACK_NEVER || plan.action == VRX_SIM_PLAN_DROP ||
        (current.ackMode == VRX_SIM_ACK_UNLESS_REJECTED && command.message.rejected))
    {
        return;
    }
    Output ack;
    ack.kind = Notify::CommandAccepted;
    ack.value = plan.action == VRX_SIM_PLAN_VALUE ? plan.value : command.message.ackValue;
    // -1 means deliver right now. A planned delay wins over the late mode, and a delay of 0 still
    // goes through the queue, behind events already due.
    int64_t delayMs = -1;
    if (plan.action == VRX_SIM_PLAN_DELAY)
    {
        delayMs = plan.value;
    }
    else if (current.ackMode == VRX_SIM_ACK_LATE)
    {
        delayMs = current.ackLateMs;
    }
    if (delayMs < 0)
    {
        deliverOutput(ack);
        return;
    }
    Event event;
    event.kind = Event::Kind::Deliver;
    event.outputs.push_back(std::move(ack));
    schedule(std::move(event), Clock::now() + milliseconds(delayMs));
}

void Session::process(Event& event)
{
    switch (event.kind)
    {
    case Event::Kind::Deliver:
        for (const auto& output : event.outputs)
        {
            if (output.kind == Notify::ErrorOccurred)
            {
                // Errors are noted in the engine before the first callback, so a program reacting
                // to the callback finds them already recorded.
                engine_.noteError(output.value);
            }
        }
        deliverAll(event.outputs);
        break;
    case Event::Kind::Measure:
        if (!lost_)
        {
            deliver(event.followup.kind == Followup::Kind::MeasureStep
                        ? engine_.measureStep(event.followup)
                        : engine_.streamTick(event.followup));
        }
        break;
    case Event::Kind::KeepAlive:
        // A restart raises the epoch, say from 3 to 4, so the pending event carrying 3 is ignored
        // and only the new chain continues. The next one is scheduled after the callback returns,
        // so its period counts from there.
        if (event.epoch == keepAliveEpoch_ && !lost_ && !stopping_)
        {
            Callbacks::instance().notify(Notify::StillAlive, handle_, engine_.state());
            scheduleKeepAlive();
        }
        break;
    case Event::Kind::KeepAliveRestart:
        ++keepAliveEpoch_;
        scheduleKeepAlive();
        break;
    case Event::Kind::DeviceLost:
        ++keepAliveEpoch_;
        deliver(engine_.deviceLost());
        break;
    case Event::Kind::Fault:
        // Caught in run(), which reports it through reportInternalError() and carries on.
        throw std::runtime_error("injected fault on a session thread");
    }
}

// An exception on the session's thread is the library's own failure: the
// program hears of it as an error, and the thread goes on.
void Session::reportInternalError()
{
    try
    {
        engine_.noteError(VRX_ERR_INTERNAL);
    }
    catch (...)
    {
        // The error queue could not take it; the callback still tells.
    }
    if (!stopping_)
    {
        Callbacks::instance().notify(Notify::ErrorOccurred, handle_, VRX_ERR_INTERNAL);
    }
}

void Session::deliver(const Reply& reply)
{
    deliverAll(reply.outputs);
    deliverAll(reply.after);
    scheduleFollowups(reply.followups);
}

void Session::deliverAll(const std::vector<Output>& outputs)
{
    for (const auto& output : outputs)
    {
        // Checked before each output, since a callback may itself stop the session; the remaining
        // outputs are then dropped.
        if (stopping_)
        {
            return;
        }
        deliverOutput(output);
    }
}

void Session::deliverOutput(const Output& output)
{
    if (output.kind == Notify::DataAvailable && output.datum)
    {
        // Stored before the notification, so the callback can already fetch the datum. When the
        // oldest had to go, the overflow error is reported first and the new datum is announced
        // afterwards.
        if (!pushDatum(output.datum))
        {
            DeliveryCounters::instance().add(handle_, kDataDiscardedCounter);
            engine_.noteError(code::kQueueOverflow);
            Callbacks::instance().notify(Notify::ErrorOccurred, handle_, code::kQueueOverflow);
            if (stopping_)
            {
                return;
            }
        }
    }
    Callbacks::instance().notify(output.kind, handle_, output.value);
}

void Session::scheduleFollowups(const std::vector<Followup>& followups)
{
    for (const auto& followup : followups)
    {
        Event event;
        event.kind = Event::Kind::Measure;
        event.followup = followup;
        // A stream never ends by itself: only single measurements are waited for.
        event.counted = followup.kind == Followup::Kind::MeasureStep;
        schedule(std::move(event), Clock::now() + followup.delay);
    }
}

bool Session::schedule(Event event, Clock::time_point due)
{
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (stopping_)
        {
            return false;
        }
        if (event.counted)
        {
            IdleTracker::instance().add();
        }
        // The sequence number makes each key unique and keeps events with the same due time in the
        // order they were scheduled.
        queue_.emplace(std::make_pair(due, nextSequence_++), std::move(event));
    }
    wake_.notify_one();
    return true;
}

void Session::scheduleKeepAlive()
{
    const int64_t period = options().keepAlivePeriodMs;
    // With a period of 0 the chain ends here; restartKeepAlive() begins a new one after the option
    // is changed.
    if (period <= 0)
    {
        return;
    }
    Event event;
    event.kind = Event::Kind::KeepAlive;
    event.counted = false;
    event.epoch = keepAliveEpoch_;
    schedule(std::move(event), Clock::now() + milliseconds(period));
}

} // namespace orvvrx
