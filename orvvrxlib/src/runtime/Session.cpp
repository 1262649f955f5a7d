#include "runtime/Session.h"

#include <algorithm>

#include "sensor/ErrorTexts.h"
#include "runtime/IdleTracker.h"
#include "runtime/LibraryThread.h"
#include "OrvVrxSim.h"
#include "runtime/Options.h"

namespace orvvrx
{

namespace
{
constexpr int64_t kMaxPendingCommands = 256;
constexpr std::size_t kMaxUnreadData = 4096;
constexpr int64_t kMaxTimeoutMs = 24LL * 3600 * 1000;
} // namespace

Session::Session(Setup setup)
    : handle_(setup.handle), log_(std::move(setup.log)),
      engine_(std::move(setup.identity), std::move(setup.memory), setup.seed),
      timing_(setup.seed ^ 0x9E3779B97F4A7C15ULL)
{
    scheduleKeepAlive();
    thread_ = std::thread([this] { run(); });
    threadId_ = thread_.get_id();
}

Session::~Session()
{
    requestStop();
    if (runsOnCurrentThread())
    {
        thread_.detach();
    }
    else
    {
        join();
    }
}

int64_t Session::submit(std::string command, const std::vector<uint8_t>* block, int64_t timeoutMs)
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
    if (pendingCommands_ >= kMaxPendingCommands)
    {
        // The session's own thread would wait for itself.
        const bool room =
            !runsOnCurrentThread() && timeoutMs > 0 &&
            room_.wait_for(lock, std::chrono::milliseconds(std::min(timeoutMs, kMaxTimeoutMs)),
                           [this] { return stopping_ || pendingCommands_ < kMaxPendingCommands; });
        if (!room)
        {
            return VRX_ERR_TIMEOUT;
        }
        if (stopping_)
        {
            return VRX_ERR_INVALID_HANDLE;
        }
    }

    Event event;
    event.kind = Event::Kind::Command;
    event.text = command;
    if (block != nullptr)
    {
        event.hasBlock = true;
        event.block = *block;
        log_->addBlock(command, std::make_shared<const std::vector<uint8_t>>(*block));
    }
    else
    {
        log_->addCommand(std::move(command));
    }

    const Options current = options();
    const int64_t low = std::max<int64_t>(0, current.ackMinMs);
    const int64_t high = std::max(low, current.ackMaxMs);
    const auto latency =
        std::chrono::milliseconds(std::uniform_int_distribution<int64_t>(low, high)(timing_));
    // Commands never overtake each other, whatever their latency.
    const auto due = std::max(Clock::now() + latency, lastCommandDue_);
    lastCommandDue_ = due;
    ++pendingCommands_;
    IdleTracker::instance().add();
    enqueueLocked(std::move(event), due);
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

void Session::deviceLost()
{
    lost_ = true;
    Event event;
    event.kind = Event::Kind::DeviceLost;
    schedule(std::move(event), Clock::now());
}

void Session::restartKeepAlive()
{
    Event event;
    event.kind = Event::Kind::KeepAliveRestart;
    schedule(std::move(event), Clock::now());
}

void Session::requestStop()
{
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (stopping_)
        {
            return;
        }
        stopping_ = true;
        const auto counted = std::count_if(queue_.begin(), queue_.end(),
                                           [](const auto& item) { return item.second.counted; });
        queue_.clear();
        pendingCommands_ = 0;
        IdleTracker::instance().done(counted);
    }
    wake_.notify_all();
    room_.notify_all();
}

void Session::join()
{
    std::lock_guard<std::mutex> lock(joinMutex_);
    if (thread_.joinable())
    {
        thread_.join();
    }
}

bool Session::runsOnCurrentThread() const
{
    return threadId_.load() == std::this_thread::get_id();
}

int64_t Session::takeNext(int64_t* type, int64_t* group, int64_t* param)
{
    std::lock_guard<std::mutex> lock(dataMutex_);
    if (data_.empty())
    {
        return VRX_ERR_NO_DATA;
    }
    current_ = std::move(data_.front());
    data_.pop_front();
    *type = current_->type;
    *group = current_->group;
    *param = current_->param;
    return VRX_SUCCESS;
}

void Session::run()
{
    markLibraryThread();
    setCurrentSession(this);
    std::unique_lock<std::mutex> lock(queueMutex_);
    while (!stopping_)
    {
        if (queue_.empty())
        {
            wake_.wait(lock);
            continue;
        }
        const auto first = queue_.begin();
        const Clock::time_point due = first->first.first;
        if (due > Clock::now())
        {
            wake_.wait_until(lock, due);
            continue;
        }
        Event event = std::move(first->second);
        queue_.erase(first);
        if (!event.counted)
        {
            IdleTracker::instance().add(); // busy while delivering all the same
        }
        if (event.kind == Event::Kind::Command)
        {
            --pendingCommands_;
            room_.notify_all();
        }
        lock.unlock();
        handle(event);
        IdleTracker::instance().done();
        lock.lock();
    }
}

void Session::handle(Event& event)
{
    switch (event.kind)
    {
    case Event::Kind::Command:
        if (!lost_)
        {
            deliver(engine_.execute(event.text, event.hasBlock ? &event.block : nullptr));
        }
        break;
    case Event::Kind::Deliver:
    {
        Reply reply;
        reply.outputs = std::move(event.outputs);
        deliver(std::move(reply));
        break;
    }
    case Event::Kind::Measure:
        if (!lost_)
        {
            deliver(event.followup.kind == Followup::Kind::MeasureStep
                        ? engine_.measureStep(event.followup)
                        : engine_.streamTick(event.followup));
        }
        break;
    case Event::Kind::KeepAlive:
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
    }
}

void Session::deliver(Reply reply)
{
    for (auto& output : reply.outputs)
    {
        if (stopping_)
        {
            return;
        }
        deliverOutput(output);
    }
    for (const auto& followup : reply.followups)
    {
        Event event;
        event.kind = Event::Kind::Measure;
        event.followup = followup;
        // A stream never ends by itself: only single measurements are waited for.
        event.counted = followup.kind == Followup::Kind::MeasureStep;
        schedule(std::move(event), Clock::now() + followup.delay);
    }
}

void Session::deliverOutput(Output& output)
{
    if (output.commandAck)
    {
        const Options current = options();
        if (current.ackMode == VRX_SIM_ACK_NEVER)
        {
            return;
        }
        if (current.ackMode == VRX_SIM_ACK_LATE)
        {
            Event event;
            event.kind = Event::Kind::Deliver;
            output.commandAck = false;
            event.outputs.push_back(output);
            schedule(std::move(event), Clock::now() + std::chrono::milliseconds(
                                                          std::max<int64_t>(0, current.ackLateMs)));
            return;
        }
    }
    if (output.kind == Notify::DataAvailable && output.datum)
    {
        if (!pushDatum(output.datum))
        {
            Callbacks::instance().notify(Notify::ErrorOccurred, handle_, code::kQueueOverflow);
            if (stopping_)
            {
                return;
            }
        }
    }
    Callbacks::instance().notify(output.kind, handle_, output.value);
}

bool Session::pushDatum(std::shared_ptr<Datum> datum)
{
    std::lock_guard<std::mutex> lock(dataMutex_);
    const bool room = data_.size() < kMaxUnreadData;
    if (!room)
    {
        data_.pop_front();
    }
    data_.push_back(std::move(datum));
    return room;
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
        enqueueLocked(std::move(event), due);
    }
    wake_.notify_one();
    return true;
}

void Session::enqueueLocked(Event event, Clock::time_point due)
{
    queue_.emplace(std::make_pair(due, nextSequence_++), std::move(event));
}

void Session::scheduleKeepAlive()
{
    const int64_t period = options().keepAlivePeriodMs;
    if (period <= 0)
    {
        return;
    }
    Event event;
    event.kind = Event::Kind::KeepAlive;
    event.counted = false;
    event.epoch = keepAliveEpoch_;
    schedule(std::move(event), Clock::now() + std::chrono::milliseconds(period));
}

} // namespace orvvrx
