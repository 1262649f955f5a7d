// C entry points of the control interface: acknowledgement plans, failing
// sends, held callbacks and injected faults.
#include <algorithm>

#include "OrvVrxSim.h"
#include "api/Guard.h"
#include "runtime/CallbackHolds.h"
#include "runtime/Library.h"
#include "runtime/LibraryThread.h"

using namespace orvvrx;

namespace
{

// Longest planned delay, 3600000 ms or one hour.
constexpr int64_t kMaxPlanDelayMs = 3600LL * 1000;

// Resolves the handle and runs apply on the session, whose result becomes the status. It uses
// Library::session, where the data getters and the send calls use openSession.
template <typename Apply> int64_t withSession(int64_t session, Apply&& apply)
{
    const auto target = Library::instance().session(session);
    if (!target)
    {
        return VRX_ERR_INVALID_HANDLE;
    }
    return apply(*target);
}

} // namespace

int64_t VrxSimPlanAcks(int64_t session, int64_t count, int64_t action, int64_t value)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            // The sign of value matters only for VRX_SIM_PLAN_DELAY; the other actions pass it on
            // as given. The action test relies on the plan constants being consecutive from DROP
            // to VALUE.
            if (count < 1 || action < VRX_SIM_PLAN_DROP || action > VRX_SIM_PLAN_VALUE ||
                (action == VRX_SIM_PLAN_DELAY && value < 0))
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            // An overlong delay is shortened rather than refused: 5000000 ms becomes 3600000 ms.
            // This must stay limited to delays, since value is not a time for VRX_SIM_PLAN_VALUE.
            if (action == VRX_SIM_PLAN_DELAY)
            {
                value = std::min(value, kMaxPlanDelayMs);
            }
            return withSession(session,
                               [&](Session& target)
                               {
                                   target.planAcks(count, action, value);
                                   return VRX_SUCCESS;
                               });
        });
}

int64_t VrxSimFailNextSend(int64_t session, int64_t which, int64_t status)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            // A status of 0 is refused, so a planned failure carries a nonzero code.
            if (which < VRX_SIM_SEND_COMMAND || which > VRX_SIM_SEND_ANY || status == 0)
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            return withSession(session,
                               [&](Session& target)
                               {
                                   target.failNextSend(which, status);
                                   return VRX_SUCCESS;
                               });
        });
}

int64_t VrxSimHoldCallbacks(int64_t session)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            // Session 0 is accepted without a lookup, while other handles must be known to the
            // library before a hold is placed.
            if (session != 0 && !Library::instance().session(session))
            {
                return VRX_ERR_INVALID_HANDLE;
            }
            CallbackHolds::instance().hold(session);
            return VRX_SUCCESS;
        });
}

int64_t VrxSimWaitHeld(int64_t session, int64_t timeoutMs)
{
    // Gives 1 if waitHeld succeeds and 0 if it does not or if it throws. The handle is not checked
    // against the library here.
    return guarded<int64_t>(0,
                            [&]() -> int64_t {
                                return CallbackHolds::instance().waitHeld(session, timeoutMs) ? 1
                                                                                              : 0;
                            });
}

int64_t VrxSimReleaseCallbacks(int64_t session)
{
    return guardedStatus(
        [&]() -> int64_t {
            // Whether the handle is valid is decided by CallbackHolds and not by the library's
            // sessions: a release it turns down is reported as VRX_ERR_INVALID_HANDLE.
            return CallbackHolds::instance().release(session) ? VRX_SUCCESS
                                                              : VRX_ERR_INVALID_HANDLE;
        });
}

int64_t VrxSimInjectFault(int64_t fault, int64_t session)
{
    // Neither argument is checked here; injectFault decides on both, and its status is returned
    // unchanged.
    return guardedStatus([&]() -> int64_t
                         { return Library::instance().injectFault(fault, session); });
}
