// C entry points of the delivery counters.
#include <algorithm>

#include "OrvVrxSim.h"
#include "api/Guard.h"
#include "runtime/DeliveryCounters.h"

using namespace orvvrx;

// The session number goes to the counters unchecked, so no invalid-handle status comes from here.
// VRX_SIM_ALL_SESSIONS is also usable and gives the totals.
int64_t VrxSimGetCount(int64_t session, int64_t counter, int64_t* count)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            if (count == nullptr)
            {
                return VRX_ERR_NULL_POINTER;
            }
            // Must come before the cast to size_t below, which would turn -1 into a huge index.
            if (counter < 0 || counter >= kCounterKinds)
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            *count = DeliveryCounters::instance().counts(session)[static_cast<size_t>(counter)];
            return VRX_SUCCESS;
        });
}

int64_t VrxSimGetCountedSessions(int64_t* sessions, int64_t size, int64_t* count)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            if (count == nullptr || (sessions == nullptr && size > 0))
            {
                return VRX_ERR_NULL_POINTER;
            }
            if (size < 0)
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            // Kept in one local value so that the copied handles and the reported count agree.
            const auto handles = DeliveryCounters::instance().sessions();
            // With 5 sessions and a size of 3, the first 3 handles are copied, count becomes 5 and
            // the call still succeeds, so callers compare count with their size.
            std::copy_n(handles.begin(), std::min<int64_t>(size, int64_t(handles.size())),
                        sessions);
            *count = static_cast<int64_t>(handles.size());
            return VRX_SUCCESS;
        });
}
