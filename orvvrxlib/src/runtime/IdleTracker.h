// Counts callbacks that are due or being delivered, so that tests can wait
// for a quiet library instead of sleeping.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace orvvrx
{

class IdleTracker
{
public:
    static IdleTracker& instance();

    void add(int64_t count = 1);
    void done(int64_t count = 1);
    bool waitIdle(int64_t timeoutMs);

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    int64_t pending_ = 0;
};

} // namespace orvvrx
