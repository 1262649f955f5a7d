/*
 * Stops chosen callbacks midway until they are let go. hold() arms a key, the next callback to
 * reach pass() with that key marks the hold as taken and blocks, and waitHeld() returns once that
 * mark is set. Releasing erases the entry, which is what the blocked thread waits for.
 */
#include "runtime/CallbackHolds.h"

#include <chrono>

namespace orvvrx
{

CallbackHolds& CallbackHolds::instance()
{
    // Never destroyed: library threads may still pass through at exit.
    static CallbackHolds* holds = new CallbackHolds;
    return *holds;
}

void CallbackHolds::hold(int64_t key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    holds_.emplace(key, false);
}

bool CallbackHolds::waitHeld(int64_t key, int64_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                             [&]
                             {
                                 const auto found = holds_.find(key);
                                 return found != holds_.end() && found->second;
                             });
}

bool CallbackHolds::release(int64_t key)
{
    bool released = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released = holds_.erase(key) > 0;
    }
    // notify_all, as waitHeld() and pass() sleep on the same variable with different conditions.
    changed_.notify_all();
    return released;
}

void CallbackHolds::releaseAll()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        holds_.clear();
    }
    changed_.notify_all();
}

void CallbackHolds::pass(int64_t key)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const auto found = holds_.find(key);
    // A second callback with the same key goes straight through while the first is held.
    if (found == holds_.end() || found->second)
    {
        return;
    }
    found->second = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return holds_.count(key) == 0; });
}

} // namespace orvvrx
