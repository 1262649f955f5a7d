// C entry points of the control interface: reset, devices, timing, signal,
// firmware update plans.
#include <cmath>
#include <cstdint>
#include "api/Guard.h"
#include "runtime/IdleTracker.h"
#include "runtime/Library.h"
#include "runtime/LibraryThread.h"
#include "runtime/Options.h"
#include "OrvVrxSim.h"

using namespace orvvrx;

namespace
{

// Common path of the setters with one limited option: field names the member of Options to write,
// and T makes value, bounds and member agree in type.
template <typename T> int64_t setBounded(T value, const Bounds<T>& bounds, T Options::*field)
{
    // kept holds the value to store, which is what bounded hands back and not the raw argument.
    // When it is empty the option is left unchanged.
    const auto kept = bounded(value, bounds);
    if (!kept)
    {
        return VRX_ERR_INVALID_ARGUMENT;
    }
    changeOptions([&](Options& o) { o.*field = *kept; });
    return VRX_SUCCESS;
}

} // namespace

int64_t VrxSimReset(void)
{
    return guardedStatus([]() -> int64_t { return Library::instance().reset(); });
}

int64_t VrxSimAddDevice(const char* resource, int64_t flag)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            if (resource == nullptr)
            {
                return VRX_ERR_NULL_POINTER;
            }
            return Library::instance().addDevice(resource, flag);
        });
}

int64_t VrxSimRemoveDevice(const char* resource)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            if (resource == nullptr)
            {
                return VRX_ERR_NULL_POINTER;
            }
            return Library::instance().removeDevice(resource);
        });
}

// busy is a C truth value: 0 clears the state, and other values such as 1 or -1 set it.
int64_t VrxSimSetDeviceBusy(const char* resource, int64_t busy)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            if (resource == nullptr)
            {
                return VRX_ERR_NULL_POINTER;
            }
            return Library::instance().setDeviceBusy(resource, busy != 0);
        });
}

// failing is read like busy above, with 0 for off and the rest for on.
int64_t VrxSimSetDeviceFailing(const char* resource, int64_t failing)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            if (resource == nullptr)
            {
                return VRX_ERR_NULL_POINTER;
            }
            return Library::instance().setDeviceFailing(resource, failing != 0);
        });
}

// The handle is returned through session, as in VrxOpenSensor, but it is looked up by resource
// with sessionOf.
int64_t VrxSimGetSession(const char* resource, int64_t* session)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            if (resource == nullptr || session == nullptr)
            {
                return VRX_ERR_NULL_POINTER;
            }
            return Library::instance().sessionOf(resource, *session);
        });
}

int64_t VrxSimSetAckLatency(int64_t minMs, int64_t maxMs)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            // The two ends are checked together and come back as a pair, minimum first. If the
            // pair is refused, neither option changes.
            const auto kept = boundedAckLatency(minMs, maxMs);
            if (!kept)
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            // Both ends go in through one changeOptions call, so the new minimum is not applied in
            // a separate step from its maximum.
            changeOptions(
                [&](Options& o)
                {
                    o.ackMinMs = kept->first;
                    o.ackMaxMs = kept->second;
                });
            return VRX_SUCCESS;
        });
}

int64_t VrxSimSetAckMode(int64_t mode, int64_t lateMs)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            const auto late = bounded(lateMs, kAckLateBounds);
            // The range test relies on the acknowledgement modes being consecutive numbers from
            // VRX_SIM_ACK_NORMAL to VRX_SIM_ACK_UNLESS_REJECTED; a new mode has to extend that
            // range. lateMs must be within its bounds in every mode.
            if (mode < VRX_SIM_ACK_NORMAL || mode > VRX_SIM_ACK_UNLESS_REJECTED || !late)
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            changeOptions(
                [&](Options& o)
                {
                    o.ackMode = mode;
                    o.ackLateMs = *late;
                });
            return VRX_SUCCESS;
        });
}

int64_t VrxSimSetOpenDelay(int64_t ms)
{
    return guardedStatus([&]() -> int64_t
                         { return setBounded(ms, kOpenDelayBounds, &Options::openDelayMs); });
}

int64_t VrxSimSetKeepAlivePeriod(int64_t ms)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            // The option is stored before the keep-alives are restarted, so that the restart finds
            // the new period. A refused value skips the restart and leaves the running ones alone.
            const int64_t status = setBounded(ms, kKeepAliveBounds, &Options::keepAlivePeriodMs);
            if (status == VRX_SUCCESS)
            {
                Library::instance().restartKeepAlives();
            }
            return status;
        });
}

int64_t VrxSimSetStreamRate(double resultsPerSecond)
{
    return guardedStatus(
        [&]() -> int64_t
        { return setBounded(resultsPerSecond, kStreamRateBounds, &Options::streamRate); });
}

int64_t VrxSimSetUpdateDuration(int64_t ms)
{
    return guardedStatus(
        [&]() -> int64_t
        { return setBounded(ms, kUpdateDurationBounds, &Options::updateDurationMs); });
}

// The level has no bounds, only the demand that it is finite: NaN and both infinities are refused,
// since they would spread through later arithmetic on the level.
int64_t VrxSimSetInputLevel(double dbm)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            if (!std::isfinite(dbm))
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            changeOptions([&](Options& o) { o.inputLevelDbm = dbm; });
            return VRX_SUCCESS;
        });
}

// Every 64-bit value is a valid seed, zero included, so there is nothing to check.
int64_t VrxSimSetSeed(uint64_t seed)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            changeOptions([&](Options& o) { o.seed = seed; });
            return VRX_SUCCESS;
        });
}

// Returns 1 once idle and 0 otherwise. These are not status codes, so a failure inside gives 0 too
// instead of VRX_ERR_INTERNAL.
int64_t VrxSimWaitIdle(int64_t timeoutMs)
{
    return guarded<int64_t>(0,
                            [&]() -> int64_t
                            {
                                // A call from one of the library's own threads, for example out of
                                // a callback run there, gets 0 at once, because waiting would
                                // block the thread itself.
                                if (onLibraryThread())
                                {
                                    return 0;
                                }
                                return IdleTracker::instance().waitIdle(timeoutMs) ? 1 : 0;
                            });
}

int64_t VrxSimSetTransferRate(double bytesPerSecond)
{
    return guardedStatus(
        [&]() -> int64_t
        { return setBounded(bytesPerSecond, kTransferRateBounds, &Options::transferRate); });
}

int64_t VrxSimStallUpdates(int64_t state, int64_t progress)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            // -1 switches the stall off, and progress is not looked at. Only stallState is reset;
            // the stored stallProgress stays until the next plan overwrites it.
            if (state == -1)
            {
                changeOptions([](Options& o) { o.updatePlan.stallState = -1; });
                return VRX_SUCCESS;
            }
            // Both limits are inclusive: state 3 with progress 100 is accepted, state 4 or
            // progress 101 is not. The check also makes the casts to int32_t below lossless.
            if (state < 0 || state > 3 || progress < 0 || progress > 100)
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            changeOptions(
                [&](Options& o)
                {
                    o.updatePlan.stallState = static_cast<int32_t>(state);
                    o.updatePlan.stallProgress = static_cast<int32_t>(progress);
                });
            return VRX_SUCCESS;
        });
}

// Plans a failure with the given error in one of the phases 0 to 3, or withdraws the plan with
// phase -1.
int64_t VrxSimFailUpdates(int64_t phase, int64_t error)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            // Handled ahead of the range check, which would refuse -1. error is ignored here, so a
            // caller may pass 0 with it.
            if (phase == -1)
            {
                changeOptions([](Options& o) { o.updatePlan.failPhase = -1; });
                return VRX_SUCCESS;
            }
            // VrxUpdateGetError reports the error as an int32_t.
            if (phase < 0 || phase > 3 || error == 0 || error < INT32_MIN || error > INT32_MAX)
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            // Phase and error are stored in the same change, so the new phase is not paired with
            // the error of an earlier plan.
            changeOptions(
                [&](Options& o)
                {
                    o.updatePlan.failPhase = static_cast<int32_t>(phase);
                    o.updatePlan.failError = static_cast<int32_t>(error);
                });
            return VRX_SUCCESS;
        });
}
