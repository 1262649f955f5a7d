// One open real instrument. Its own thread writes each program message,
// reads the response of a query, reads the instrument's error queue, and
// delivers the callbacks of the session in order: the answer, the errors,
// then exactly one acknowledgement, also after a time-out or a lost link.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "real/MessageExchange.h"
#include "real/RealResource.h"
#include "real/Transport.h"
#include "runtime/Callbacks.h"
#include "runtime/OpenSession.h"

namespace orvvrx
{

class InstrumentSession : public OpenSession
{
public:
    struct Setup
    {
        int64_t handle = 0;
        std::string resource;
        std::unique_ptr<real::Transport> link;
        real::ResourceOptions options;
    };

    explicit InstrumentSession(Setup setup);
    ~InstrumentSession() override;

    const std::string& resource() const { return resource_; }

    int64_t submit(std::string command, Block block, int64_t timeoutMs) override;
    void deviceLost(std::function<void()> told) override;

    void requestStop() override;

private:
    struct Command
    {
        std::string text;
        Block block;
        int64_t timeoutMs = 0;
        std::function<void()> told; // a lost device, told after the last callbacks
    };

    void run();
    void carryOut(const Command& command);
    void exchange(const Command& command);
    void deliverResponse(const std::string& text, real::Response response);
    void readErrorQueue();
    // What a failed step means; false when the session is to stop.
    bool report(real::IoStatus status);
    void lose();
    void notify(Notify kind, int64_t value);

    const std::string resource_;
    const std::unique_ptr<real::Transport> link_;
    const real::ResourceOptions options_;
    real::MessageExchange exchange_; // the session's thread only
    bool lostReported_ = false;     // likewise

    std::mutex mutex_; // guards commands_ and unfinished_
    std::condition_variable wake_;
    std::condition_variable room_;
    std::deque<Command> commands_;
    std::size_t unfinished_ = 0;
    std::atomic<std::size_t> queued_{0}; // commands_.size(), read without the lock
    std::atomic<bool> stopping_{false};
    std::atomic<bool> lost_{false};

};

} // namespace orvvrx
