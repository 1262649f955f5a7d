#include "runtime/Callbacks.h"

#include "runtime/CallbackHolds.h"
#include "runtime/DeliveryCounters.h"

namespace orvvrx
{

Callbacks& Callbacks::instance()
{
    // Never destroyed: library threads may still be winding down at exit.
    static Callbacks* callbacks = new Callbacks;
    return *callbacks;
}

void Callbacks::setDeviceChanged(VrxDeviceChangedCallback callback, void* user)
{
    deviceChanged_.set(callback, user);
}

void Callbacks::set(Notify kind, VrxNotifyCallback callback, void* user)
{
    slot(kind).set(callback, user);
}

void Callbacks::clearAll()
{
    deviceChanged_.set(nullptr, nullptr);
    for (auto kind : {Notify::CommandAccepted, Notify::DataAvailable, Notify::ErrorOccurred,
                      Notify::StateChanged, Notify::StillAlive})
    {
        slot(kind).set(nullptr, nullptr);
    }
}

void Callbacks::deviceChanged()
{
    deviceChanged_.invoke(
        []
        {
            CallbackHolds::instance().pass(0);
            DeliveryCounters::instance().add(0, kDeviceChangedCounter);
        });
}

void Callbacks::notify(Notify kind, int64_t session, int64_t value)
{
    // Counted as the callback is entered, not once it returned: whatever the
    // program has seen of a delivery is then always in the count already.
    slot(kind).invoke(
        [session, kind]
        {
            CallbackHolds::instance().pass(session);
            DeliveryCounters::instance().add(session, static_cast<int64_t>(kind));
        },
        session, value);
}

CallbackSlot<VrxNotifyCallback>& Callbacks::slot(Notify kind)
{
    switch (kind)
    {
    case Notify::CommandAccepted:
        return accepted_;
    case Notify::DataAvailable:
        return data_;
    case Notify::ErrorOccurred:
        return error_;
    case Notify::StateChanged:
        return state_;
    case Notify::StillAlive:
        break;
    }
    return alive_;
}

} // namespace orvvrx
