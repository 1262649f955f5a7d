// A read on a thread of its own that waits for an answer that is not
// coming, so that a test can end it from outside: interrupt(), or the
// instrument going away.
#pragma once

#include <sys/types.h>

#include <atomic>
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

    // Waits for the read to end.
    orvvrx::real::IoStatus result();

private:
    std::atomic<pid_t> thread_id_{0};
    std::atomic<bool> finished_{false};
    orvvrx::real::IoStatus status_ = orvvrx::real::IoStatus::Ok;
    std::thread thread_;
};

} // namespace realtest
