// The simulation's tunable options, set through the control interface or,
// for the timing, from the environment.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace orvvrx
{

// What firmware updates opened from now on do instead of their normal
// course; -1 turns each plan off.
struct UpdatePlan
{
    int32_t stallState = -1;
    int32_t stallProgress = 0;
    int32_t failPhase = -1; // 0 at once, 1 erasing, 2 writing, 3 verifying
    int32_t failError = 0;
};

struct Options
{
    int64_t ackMinMs = 5;
    int64_t ackMaxMs = 20;
    int64_t ackMode = 0; // VRX_SIM_ACK_...
    int64_t ackLateMs = 500;
    int64_t openDelayMs = 20;
    int64_t keepAlivePeriodMs = 1500;
    double streamRate = 0.0;                 // results per second; 0 follows the model
    double transferRate = 4.0 * 1024 * 1024; // bytes per second of binary blocks
    int64_t updateDurationMs = 4000;
    double inputLevelDbm = -20.0;
    uint64_t seed = 0;
    UpdatePlan updatePlan;
};

// What 0 means for a bounded value.
enum class Zero
{
    Raised,  // too small like any other value
    Off,     // kept: the feature is off
    Refused, // meaningless
};

template <typename T> struct Bounds
{
    T low;
    T high;
    Zero zero;
};

// Bounds of the timing options, for the control calls and the environment
// alike. They keep every deadline far from the clock's range and stop a
// program from being flooded with callbacks.
inline constexpr Bounds<int64_t> kAckLatencyBounds{0, 60'000, Zero::Raised};
inline constexpr Bounds<int64_t> kOpenDelayBounds{0, 60'000, Zero::Raised};
inline constexpr Bounds<int64_t> kAckLateBounds{0, 3'600'000, Zero::Raised};
inline constexpr Bounds<int64_t> kUpdateDurationBounds{1, 3'600'000, Zero::Raised};
inline constexpr Bounds<int64_t> kKeepAliveBounds{10, 3'600'000, Zero::Off};
inline constexpr Bounds<double> kStreamRateBounds{0.01, 5000.0, Zero::Off};
inline constexpr Bounds<double> kTransferRateBounds{1024.0, 1024.0 * 1024 * 1024, Zero::Refused};

// The value as kept, or nothing when it is refused: negative, not finite,
// or 0 where that means nothing.
template <typename T> std::optional<T> bounded(T value, const Bounds<T>& bounds)
{
    if constexpr (std::is_floating_point_v<T>)
    {
        if (!std::isfinite(value))
        {
            return std::nullopt;
        }
    }
    if (value < T(0) || (value == T(0) && bounds.zero == Zero::Refused))
    {
        return std::nullopt;
    }
    if (value == T(0) && bounds.zero == Zero::Off)
    {
        return value;
    }
    return std::clamp(value, bounds.low, bounds.high);
}

// A latency range as kept: both ends bounded, refused when max < min.
std::optional<std::pair<int64_t, int64_t>> boundedAckLatency(int64_t minMs, int64_t maxMs);

// A copy of the current options (the lock is a leaf: nothing else is taken
// while it is held).
Options options();
void changeOptions(const std::function<void(Options&)>& change);
// Defaults, with the timing taken from the ORVVRX_SIM_... variables and the
// seed from ORVVRX_SIM_SEED or a fresh random one.
void resetOptions();

} // namespace orvvrx
