// One open sensor. Its own thread carries out the commands after their
// latency and delivers every callback of the session, one at a time and in
// order; keep-alives and continuous results are timed on the same thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sensor/Datum.h"
#include "OrvVrxLib.h"
#include "sensor/SensorEngine.h"
#include "runtime/SessionLog.h"
#include "runtime/Worker.h"

namespace orvvrx
{

class Session : public Worker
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

    int64_t handle() const { return handle_; }

    // Queues a command (or a binary block when block is set) for the sensor.
    int64_t submit(std::string command, const std::vector<uint8_t>* block, int64_t timeoutMs);
    // Delivers a callback as soon as possible, in order with the others.
    int64_t inject(Output output);
    void deviceLost();
    void restartKeepAlive();

    // After this no callback starts; join() waits for one that is running.
    void requestStop() override;
    void join() override;
    bool runsOnCurrentThread() const override;

    // VrxGetData: makes the oldest undelivered datum the current one.
    int64_t takeNext(int64_t* type, int64_t* group, int64_t* param);

    template <typename Read> int64_t withCurrent(Read&& read)
    {
        std::lock_guard<std::mutex> lock(dataMutex_);
        if (!current_)
        {
            return VRX_ERR_NO_DATA;
        }
        return read(*current_);
    }

private:
    struct Event
    {
        enum class Kind
        {
            Command,
            Deliver,
            Measure,
            KeepAlive,
            KeepAliveRestart,
            DeviceLost,
        };
        Kind kind = Kind::Deliver;
        bool counted = true; // waited for by VrxSimWaitIdle
        std::string text;
        bool hasBlock = false;
        std::vector<uint8_t> block;
        std::vector<Output> outputs;
        Followup followup;
        uint64_t epoch = 0;
    };

    void run();
    void handle(Event& event);
    void deliver(Reply reply);
    void deliverOutput(Output& output);
    bool pushDatum(std::shared_ptr<Datum> datum);
    bool schedule(Event event, Clock::time_point due);
    void enqueueLocked(Event event, Clock::time_point due);
    void scheduleKeepAlive();

    const int64_t handle_;
    const std::shared_ptr<SessionLog> log_;
    SensorEngine engine_;         // touched by the session's thread only
    uint64_t keepAliveEpoch_ = 0; // likewise

    std::mutex queueMutex_;
    std::condition_variable wake_;
    std::condition_variable room_;
    std::map<std::pair<Clock::time_point, uint64_t>, Event> queue_;
    uint64_t nextSequence_ = 0;
    int64_t pendingCommands_ = 0;
    Clock::time_point lastCommandDue_{};
    std::mt19937_64 timing_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> lost_{false};

    std::mutex dataMutex_;
    std::deque<std::shared_ptr<Datum>> data_;
    std::shared_ptr<Datum> current_;

    std::mutex joinMutex_;
    std::thread thread_;
    std::atomic<std::thread::id> threadId_;
};

} // namespace orvvrx
