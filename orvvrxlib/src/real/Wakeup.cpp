/*
 * Lets a thread wait on a descriptor while another thread can end the wait: poll() watches the
 * descriptor and an eventfd together, and raising writes to the eventfd. Its counter is not read
 * back, so one raise lasts for the object's life.
 */
#include "real/Wakeup.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include "real/DeadlineWait.h"

namespace orvvrx::real
{

Wakeup::Wakeup() : event_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (event_ < 0)
    {
        throw std::runtime_error("eventfd");
    }
}

Wakeup::~Wakeup()
{
    close(event_);
}

void Wakeup::raise()
{
    const uint64_t one = 1;
    // A full counter is raised already.
    (void)!::write(event_, &one, sizeof one);
}

bool Wakeup::raised() const
{
    pollfd raisedFd{event_, POLLIN, 0};
    return poll(&raisedFd, 1, 0) > 0;
}

Wakeup::Result Wakeup::wait(int fd, short want, Clock::time_point deadline, short& events) const
{
    while (true)
    {
        pollfd fds[2] = {{event_, POLLIN, 0}, {fd, want, 0}};
        const int ready = poll(fds, 2, millisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR)
        {
            continue;
        }
        if (ready < 0)
        {
            return Result::Failed;
        }
        // Tested before fd, so a raise wins when both are ready at once.
        if (fds[0].revents != 0)
        {
            return Result::Raised;
        }
        if (fds[1].revents != 0)
        {
            // May hold POLLERR or POLLHUP, which poll() reports unasked.
            events = fds[1].revents;
            return Result::Ready;
        }
        if (Clock::now() >= deadline)
        {
            return Result::TimedOut;
        }
    }
}

} // namespace orvvrx::real
