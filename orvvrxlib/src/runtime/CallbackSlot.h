// One user callback with its user pointer. Replacing or removing it waits
// until no other thread is inside the old one, so that once set() returns
// the old callback is not running and never runs again. The slot's lock is
// never held during the call itself: callbacks may call back into the
// library, including set() of their own slot.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace orvvrx
{

template <typename Fn> class CallbackSlot
{
public:
    void set(Fn callback, void* user)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        callback_ = callback;
        user_ = user;
        // A callback that replaces itself is allowed to finish its own run.
        const auto self = std::this_thread::get_id();
        finished_.wait(lock,
                       [&]
                       {
                           return std::all_of(running_.begin(), running_.end(),
                                              [&](std::thread::id id) { return id == self; });
                       });
    }

    // Calls the callback, if one is set. gate() runs once the call counts
    // as running, just before the callback is entered.
    template <typename Gate, typename... Args> void invoke(Gate&& gate, Args... args)
    {
        Fn callback = nullptr;
        void* user = nullptr;
        const auto self = std::this_thread::get_id();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (callback_ == nullptr)
            {
                return;
            }
            callback = callback_;
            user = user_;
            running_.push_back(self);
        }
        try
        {
            gate();
            callback(args..., user);
        }
        catch (...)
        {
            // A callback written in C++ may throw; it must not end the thread.
            // Nor may the gate's lock fail there.
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            running_.erase(std::find(running_.begin(), running_.end(), self));
        }
        finished_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable finished_;
    Fn callback_ = nullptr;
    void* user_ = nullptr;
    std::vector<std::thread::id> running_;
};

} // namespace orvvrx
