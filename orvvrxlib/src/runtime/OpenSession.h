// What the C API needs of an open session, simulated sensor or real
// instrument alike: commands in, data out through VrxGetData and the getters.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OrvVrxLib.h"
#include "runtime/Worker.h"
#include "sensor/Datum.h"

namespace orvvrx
{

using Block = std::shared_ptr<const std::vector<uint8_t>>;

class OpenSession : public Worker
{
public:
    explicit OpenSession(int64_t handle) : handle_(handle) {}

    int64_t handle() const { return handle_; }

    // Queues a program message, with a binary block if given.
    virtual int64_t submit(std::string command, Block block, int64_t timeoutMs) = 0;
    // The device is gone: the session tells why, and then (or when it stops
    // before) runs told, so that whoever learns of the removal learns it
    // after the session's last callbacks.
    virtual void deviceLost(std::function<void()> told) = 0;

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

protected:
    // False when the oldest unread datum had to make room.
    bool pushDatum(std::shared_ptr<Datum> datum);
    // The session's own thread, which delivers all its callbacks.
    void startThread(std::function<void()> run);
    // For the destructor: stops, and joins unless on the thread itself
    // (a session closed from inside its own callback).
    void stopThread();

    const int64_t handle_;

private:
    std::mutex dataMutex_;
    std::deque<std::shared_ptr<Datum>> data_;
    std::shared_ptr<Datum> current_;

    std::mutex joinMutex_;
    std::thread thread_;
    std::atomic<std::thread::id> threadId_;
};

} // namespace orvvrx
