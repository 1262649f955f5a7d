// C entry points of the control interface: acknowledgement plans, failing
// sends, held callbacks and injected faults.
#include "OrvVrxSim.h"
#include "api/Guard.h"

using namespace orvvrx;

int64_t VrxSimPlanAcks(int64_t, int64_t, int64_t, int64_t)
{
    return VRX_ERR_INTERNAL;
}

int64_t VrxSimFailNextSend(int64_t, int64_t, int64_t)
{
    return VRX_ERR_INTERNAL;
}

int64_t VrxSimHoldCallbacks(int64_t)
{
    return VRX_ERR_INTERNAL;
}

int64_t VrxSimWaitHeld(int64_t, int64_t)
{
    return 0;
}

int64_t VrxSimReleaseCallbacks(int64_t)
{
    return VRX_ERR_INTERNAL;
}

int64_t VrxSimInjectFault(int64_t, int64_t)
{
    return VRX_ERR_INTERNAL;
}
