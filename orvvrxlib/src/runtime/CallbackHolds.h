// Callbacks held on purpose by the control interface, so that a close or a
// callback removal racing a running callback can be made to happen.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

namespace orvvrx
{

class CallbackHolds
{
public:
    static CallbackHolds& instance();

    // Key: a session handle, or 0 for the device-changed callback.
    void hold(int64_t key);
    bool waitHeld(int64_t key, int64_t timeoutMs);
    bool release(int64_t key);
    void releaseAll();

    // Called inside every callback invocation, after it counts as running:
    // blocks there while a hold of its key is armed.
    void pass(int64_t key);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<int64_t, bool> holds_; // armed holds: whether a callback is held
};

} // namespace orvvrx
