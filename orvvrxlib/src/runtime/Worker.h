// A library thread that someone has to join. When a thread is stopped from
// inside its own callback it cannot join itself; it is parked and joined
// later by another thread.
#pragma once

namespace orvvrx
{

class Worker
{
public:
    virtual ~Worker() = default;
    // No callback starts after this returns; join() waits for a running one.
    virtual void requestStop() = 0;
    virtual void join() = 0;
    virtual bool runsOnCurrentThread() const = 0;
};

} // namespace orvvrx
