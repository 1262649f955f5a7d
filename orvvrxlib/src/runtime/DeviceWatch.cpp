#include "runtime/DeviceWatch.h"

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
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_)
        {
            return;
        }
        ++pending_;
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
        IdleTracker::instance().done(pending_);
        pending_ = 0;
    }
    wake_.notify_one();
}

void DeviceWatch::join()
{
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
        wake_.wait(lock, [this] { return stopping_ || pending_ > 0; });
        if (stopping_)
        {
            return;
        }
        --pending_;
        lock.unlock();
        Callbacks::instance().deviceChanged();
        // Counted until delivered; a stop settles only the undelivered ones.
        IdleTracker::instance().done();
        lock.lock();
    }
}

} // namespace orvvrx
