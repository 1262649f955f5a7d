// The six notification callbacks of the driver, shared by all sessions.
#pragma once

#include <cstdint>

#include "runtime/CallbackSlot.h"
#include "OrvVrxLib.h"

namespace orvvrx
{

// In the order of the VRX_SIM_COUNT_... numbers of OrvVrxSim.h.
enum class Notify
{
    CommandAccepted,
    DataAvailable,
    ErrorOccurred,
    StateChanged,
    StillAlive,
};

constexpr int64_t kDeviceChangedCounter = 5;
constexpr int64_t kDataDiscardedCounter = 6;

class Callbacks
{
public:
    static Callbacks& instance();

    void setDeviceChanged(VrxDeviceChangedCallback callback, void* user);
    void set(Notify kind, VrxNotifyCallback callback, void* user);
    void clearAll();

    void deviceChanged();
    void notify(Notify kind, int64_t session, int64_t value);

private:
    CallbackSlot<VrxNotifyCallback>& slot(Notify kind);

    CallbackSlot<VrxDeviceChangedCallback> deviceChanged_;
    CallbackSlot<VrxNotifyCallback> accepted_;
    CallbackSlot<VrxNotifyCallback> data_;
    CallbackSlot<VrxNotifyCallback> error_;
    CallbackSlot<VrxNotifyCallback> state_;
    CallbackSlot<VrxNotifyCallback> alive_;
};

} // namespace orvvrx
