/*
 * Runs device-changed callbacks on a thread of its own, so notifyChange() returns without waiting
 * for the program. Notices and injected faults go through one queue under mutex_; run() takes them
 * out one by one and calls handle() with the lock released. Each queued entry is also counted in
 * IdleTracker, and is settled either by run() after handling or by requestStop() when it is
 * dropped.
 */
#include "runtime/DeviceWatch.h"

#include <stdexcept>

#include "runtime/Callbacks.h"
#include "runtime/IdleTracker.h"
#include "runtime/LibraryThread.h"

namespace orvvrx
{

DeviceWatch::DeviceWatch()
{
    thread_ = std::thread([this] { run(); });
    threadId_ = thread_.get_id();
}

DeviceWatch::~DeviceWatch()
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

void DeviceWatch::notifyChange()
{
    enqueue(false);
}

void DeviceWatch::injectFault()
{
    enqueue(true);
}

void DeviceWatch::enqueue(bool fault)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_)
        {
            return;
        }
        pending_.push_back(fault);
        // Counted under the same lock as the push, so run() cannot settle an entry before it is
        // counted.
        IdleTracker::instance().add();
    }
    wake_.notify_one();
}

void DeviceWatch::requestStop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_)
        {
            return;
        }
        stopping_ = true;
        // An entry that run() has already taken is not in pending_; run() settles that one itself.
        IdleTracker::instance().done(static_cast<int64_t>(pending_.size()));
        pending_.clear();
    }
    wake_.notify_one();
}

void DeviceWatch::join()
{
    // Two threads may join at once: the second waits here and then finds the thread no longer
    // joinable.
    std::lock_guard<std::mutex> lock(joinMutex_);
    if (thread_.joinable())
    {
        thread_.join();
    }
}

bool DeviceWatch::runsOnCurrentThread() const
{
    return threadId_.load() == std::this_thread::get_id();
}

void DeviceWatch::run()
{
    markLibraryThread();
    std::unique_lock<std::mutex> lock(mutex_);
    while (true)
    {
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (stopping_)
        {
            return;
        }
        const bool fault = pending_.front();
        pending_.pop_front();
        // The callback may call back into this object, which would deadlock on a held mutex_.
        lock.unlock();
        handle(fault);
        // Counted until delivered; a stop settles only the undelivered ones.
        IdleTracker::instance().done();
        lock.lock();
    }
}

// An exception here must not end the program that loaded the library: it
// is reported as the library's own error (session 0) and the watch goes on.
void DeviceWatch::handle(bool fault)
{
    try
    {
        if (fault)
        {
            throw std::runtime_error("injected fault on the device-watch thread");
        }
        Callbacks::instance().deviceChanged();
    }
    catch (...)
    {
        Callbacks::instance().notify(Notify::ErrorOccurred, 0, VRX_ERR_INTERNAL);
    }
}

} // namespace orvvrx
