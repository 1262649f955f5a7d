// The server's one I/O thread: every socket, the pseudo-terminal and the
// library's events are handled here, so the transports need no locks.
#ifndef ORVVRX_INSTRUMENT_EVENT_LOOP_H
#define ORVVRX_INSTRUMENT_EVENT_LOOP_H

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace orvvrx::instrument
{

class EventLoop
{
public:
    using Clock = std::chrono::steady_clock;
    using FdHandler = std::function<void(short revents)>;
    using TimerId = uint64_t;

    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Loop thread only (or before run()).
    void watch(int fd, short events, FdHandler handler);
    void setEvents(int fd, short events);
    void unwatch(int fd);
    TimerId after(std::chrono::milliseconds delay, std::function<void()> action);
    void cancel(TimerId id);

    // Any thread, signal handlers included for stop(): the loop wakes and
    // runs the posted work (or ends) on its own thread.
    void post(std::function<void()> work);
    void stop();

    // Runs until stop(); the descriptors stay watched.
    void run();

private:
    struct Timer
    {
        Clock::time_point due;
        std::function<void()> action;
    };
    int timeoutMs() const;
    void runDueTimers();
    void runPosted();

    int wakeFd_ = -1; // eventfd
    std::atomic<bool> stopping_{false}; // lock-free: safe in a signal handler
    std::map<int, std::pair<short, FdHandler>> watched_;
    std::map<TimerId, Timer> timers_;
    TimerId nextTimer_ = 1;
    std::mutex postedMutex_; // guards posted_ only
    std::vector<std::function<void()>> posted_;
};

} // namespace orvvrx::instrument

#endif
