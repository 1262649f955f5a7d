// A read on a thread of its own that waits for an answer that is not
// coming, so that a test can end it from outside: interrupt(), or the
// instrument going away.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <future>
#include <optional>
#include <thread>

#include "real/Transport.h"

namespace realtest
{

class BlockedRead
{
public:
    // Returns once the reading thread sleeps inside the read.
    explicit BlockedRead(orvvrx::real::Transport& link);
    ~BlockedRead();
    BlockedRead(const BlockedRead&) = delete;
    BlockedRead& operator=(const BlockedRead&) = delete;

    // How the read ended; nullopt when it went on waiting although it was
    // meant to end at once.
    std::optional<orvvrx::real::IoStatus> result();

private:
    std::atomic<pid_t> thread_id_{0};
    std::promise<orvvrx::real::IoStatus> status_;
    std::future<orvvrx::real::IoStatus> ended_ = status_.get_future();
    std::thread thread_;
};

} // namespace realtest
