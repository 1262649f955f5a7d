// Waiting on descriptors until a deadline of the steady clock.
#pragma once

#include <poll.h>

#include "real/Transport.h"

namespace orvvrx::real
{

// Whole milliseconds left until the deadline, rounded up so that a wait
// never ends just before it; 0 once it passed.
int millisecondsLeft(Clock::time_point deadline);

// poll() until one of the descriptors is ready or the deadline passes,
// retrying when a signal cuts the wait short. Returns poll's result: 0 when
// the deadline passed, -1 with errno on failure.
int pollUntil(pollfd* fds, nfds_t count, Clock::time_point deadline);

} // namespace orvvrx::real
