// The thread that tells the program about attached and removed sensors.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "runtime/Worker.h"

namespace orvvrx
{

class DeviceWatch : public Worker
{
public:
    DeviceWatch();
    ~DeviceWatch() override;

    // One device-changed callback per call, in order.
    void notifyChange();
    // The thread meets an exception of its own, in order with the changes.
    void injectFault();
    // Drops undelivered notices; join() afterwards unless on this thread.
    void requestStop() override;
    void join() override;
    bool runsOnCurrentThread() const override;

private:
    void enqueue(bool fault);
    void run();
    void handle(bool fault);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<bool> pending_; // true: a fault, false: a device change
    bool stopping_ = false;
    std::mutex joinMutex_;
    std::thread thread_;
    std::atomic<std::thread::id> threadId_;
};

} // namespace orvvrx
