// One open sensor. Its own thread carries out the commands one after another,
// as an instrument's parser does, and delivers every callback of the
// session, one at a time and in order; keep-alives and results are timed on
// the same thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "OrvVrxLib.h"
#include "runtime/OpenSession.h"
#include "runtime/SessionLog.h"
#include "sensor/Datum.h"
#include "sensor/SensorEngine.h"

namespace orvvrx
{

class Session : public OpenSession
{
public:
    using Clock = std::chrono::steady_clock;

    struct Setup
    {
        int64_t handle = 0;
        SensorIdentity identity;
        std::shared_ptr<DeviceMemory> memory;
        uint64_t seed = 0;
        std::shared_ptr<SessionLog> log;
    };

    explicit Session(Setup setup);
    ~Session() override;

    int64_t submit(std::string command, Block block, int64_t timeoutMs) override;
    // Delivers a callback as soon as possible, in order with the others.
    int64_t inject(Output output);
    void deviceLost(std::function<void()> told) override;
    void restartKeepAlive();

    // Control of the simulation.
    void planAcks(int64_t count, int64_t action, int64_t value);
    void failNextSend(int64_t which, int64_t status);
    int64_t injectFault();

    // After this no callback starts; join() waits for one that is running.
    void requestStop() override;

private:
    struct AckPlan
    {
        int64_t action = 0; // VRX_SIM_PLAN_..., 0 for none
        int64_t value = 0;
    };

    struct Command
    {
        std::string text;
        Block block;
        AckPlan plan;
        Clock::time_point submitted;
        Message message;
        bool started = false;
        bool waiting = false; // *WAI or *OPC? until the measurement ends
    };

    struct Event
    {
        enum class Kind
        {
            Deliver,
            Measure,
            KeepAlive,
            KeepAliveRestart,
            DeviceLost,
            Fault,
        };
        Kind kind = Kind::Deliver;
        bool counted = true; // waited for by VrxSimWaitIdle
        std::vector<Output> outputs;
        Followup followup;
        uint64_t epoch = 0;
        std::function<void()> after; // run once the event was handled or dropped
    };

    void run();
    void startNextCommandLocked();
    bool runCommand(Command& command);
    void acknowledge(const Command& command);
    void process(Event& event);
    void reportInternalError();
    void deliver(const Reply& reply);
    void deliverAll(const std::vector<Output>& outputs);
    void deliverOutput(const Output& output);
    void scheduleFollowups(const std::vector<Followup>& followups);
    bool schedule(Event event, Clock::time_point due);
    void scheduleKeepAlive();

    const std::shared_ptr<SessionLog> log_;
    SensorEngine engine_;         // touched by the session's thread only
    uint64_t keepAliveEpoch_ = 0; // likewise

    std::mutex queueMutex_; // guards everything down to timing_
    std::condition_variable wake_;
    std::condition_variable room_;
    std::map<std::pair<Clock::time_point, uint64_t>, Event> queue_;
    uint64_t nextSequence_ = 0;
    std::deque<Command> commands_;  // not started yet
    std::size_t unfinished_ = 0;    // sent and not carried out yet
    std::optional<Command> active_; // started, or next to be carried out
    Clock::time_point activeDue_{};
    Clock::time_point lastFinish_{};
    std::deque<std::pair<AckPlan, int64_t>> plans_; // with how many commands each
    int64_t failWhich_ = 0;
    int64_t failStatus_ = 0;
    std::mt19937_64 timing_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> lost_{false};

};

} // namespace orvvrx
