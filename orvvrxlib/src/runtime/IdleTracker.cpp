/*
 * Keeps one count of outstanding callbacks: add() raises it, done() lowers it, and waitIdle()
 * sleeps until it is zero or less or the time is up.
 */
#include "runtime/IdleTracker.h"

#include <chrono>

namespace orvvrx
{

IdleTracker& IdleTracker::instance()
{
    static IdleTracker* tracker = new IdleTracker;
    return *tracker;
}

void IdleTracker::add(int64_t count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ += count;
}

void IdleTracker::done(int64_t count)
{
    bool idle = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_ -= count;
        idle = pending_ <= 0;
    }
    if (idle)
    {
        idle_.notify_all();
    }
}

bool IdleTracker::waitIdle(int64_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // A negative timeout counts as 0: the state is tested and returned at once.
    return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                          [this] { return pending_ <= 0; });
}

} // namespace orvvrx
