// Waiting on a descriptor until it is ready, the deadline passes or another
// thread asks the wait to end: an eventfd that stays readable once raised,
// so that every later wait ends at once too.
#pragma once

#include "real/Transport.h"

namespace orvvrx::real
{

class Wakeup
{
public:
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    // From any thread.
    void raise();
    bool raised() const;

    enum class Result
    {
        Ready, // events holds what poll reported for fd
        TimedOut,
        Raised,
        Failed,
    };
    // Waits for want (POLLIN, POLLOUT) on fd.
    Result wait(int fd, short want, Clock::time_point deadline, short& events) const;

private:
    int event_ = -1;
};


} // namespace orvvrx::real
