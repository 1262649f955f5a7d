/*
 * Waits in poll() for descriptors, timers and work posted from other threads, and runs what is due
 * on the thread that called run(). An eventfd stands first in the poll set, so that post() and
 * stop() can end a wait. The maps of descriptors and timers have no lock and belong to the loop
 * thread; the posted work alone is shared, under its mutex.
 */
#include "EventLoop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace orvvrx::instrument
{

EventLoop::EventLoop() : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (wakeFd_ < 0)
    {
        throw std::runtime_error("eventfd failed");
    }
}

EventLoop::~EventLoop()
{
    // The watched descriptors are left to their owners.
    close(wakeFd_);
}

void EventLoop::watch(int fd, short events, FdHandler handler)
{
    watched_[fd] = {events, std::move(handler)};
}

void EventLoop::setEvents(int fd, short events)
{
    const auto found = watched_.find(fd);
    if (found != watched_.end())
    {
        found->second.first = events;
    }
}

void EventLoop::unwatch(int fd)
{
    watched_.erase(fd);
}

EventLoop::TimerId EventLoop::after(std::chrono::milliseconds delay, std::function<void()> action)
{
    const TimerId id = nextTimer_++;
    timers_[id] = {Clock::now() + delay, std::move(action)};
    return id;
}

void EventLoop::cancel(TimerId id)
{
    timers_.erase(id);
}

void EventLoop::post(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> lock(postedMutex_);
        posted_.push_back(std::move(work));
    }
    // The write may fail when the counter is at its limit, but then the eventfd is readable
    // already and the loop wakes all the same.
    const uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
}

void EventLoop::stop()
{
    // Async-signal-safe: a flag and a write.
    stopping_ = true;
    const uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
}

int EventLoop::timeoutMs() const
{
    if (timers_.empty())
    {
        return -1;
    }
    Clock::time_point first = Clock::time_point::max();
    for (const auto& [id, timer] : timers_)
    {
        first = std::min(first, timer.due);
    }
    // Rounded up: with 0.3 ms to go, rounding down would give 0 and poll() would spin until the
    // timer is due. An overdue timer gives 0, and a long one is waited for in turns of at most a
    // minute.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(first - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(wait, 0, 60000));
}

void EventLoop::runDueTimers()
{
    const auto now = Clock::now();
    // The ids are collected first because an action may add or cancel timers. One added here with
    // no delay waits for the next pass.
    std::vector<TimerId> due;
    for (const auto& [id, timer] : timers_)
    {
        if (timer.due <= now)
        {
            due.push_back(id);
        }
    }
    for (const TimerId id : due)
    {
        // An earlier action may have cancelled this one.
        const auto found = timers_.find(id);
        if (found != timers_.end())
        {
            auto action = std::move(found->second.action);
            timers_.erase(found);
            action();
        }
    }
}

void EventLoop::runPosted()
{
    // Swapped out so that the work runs without the mutex and may itself call post(); what it adds
    // runs on the next pass.
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(postedMutex_);
        work.swap(posted_);
    }
    for (auto& item : work)
    {
        item();
    }
}

void EventLoop::run()
{
    while (!stopping_)
    {
        std::vector<pollfd> polled = {{wakeFd_, POLLIN, 0}};
        for (const auto& [fd, entry] : watched_)
        {
            polled.push_back({fd, entry.first, 0});
        }
        if (poll(polled.data(), polled.size(), timeoutMs()) < 0 && errno != EINTR)
        {
            throw std::runtime_error("poll failed");
        }
        if (polled[0].revents != 0)
        {
            // Emptied before the work is taken: a post() that comes later writes again and wakes
            // the next poll().
            uint64_t count = 0;
            (void)!read(wakeFd_, &count, sizeof count);
            runPosted();
        }
        for (size_t i = 1; i < polled.size() && !stopping_; ++i)
        {
            // A handler may have closed or replaced another descriptor.
            const auto found = watched_.find(polled[i].fd);
            if (polled[i].revents != 0 && found != watched_.end())
            {
                // A copy, since the handler may unwatch its own descriptor and so destroy the
                // stored one.
                auto handler = found->second.second;
                handler(polled[i].revents);
            }
        }
        runDueTimers();
    }
}

} // namespace orvvrx::instrument
