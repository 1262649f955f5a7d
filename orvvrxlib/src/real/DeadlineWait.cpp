/*
 * Turns a steady-clock deadline into timeouts for poll().
 */
#include "real/DeadlineWait.h"

#include <algorithm>
#include <cerrno>
#include <climits>

namespace orvvrx::real
{

int millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A negative timeout would make poll() wait without limit.
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

int pollUntil(pollfd* fds, nfds_t count, Clock::time_point deadline)
{
    while (true)
    {
        // Worked out anew on each pass, so signals do not lengthen the wait.
        const int ready = poll(fds, count, millisecondsLeft(deadline));
        if (ready >= 0 || errno != EINTR)
        {
            return ready;
        }
    }
}

} // namespace orvvrx::real
