// The simulation's tunable options, set through the control interface.
#pragma once

#include <cstdint>
#include <functional>

namespace orvvrx
{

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
};

// A copy of the current options (the lock is a leaf: nothing else is taken
// while it is held).
Options options();
void changeOptions(const std::function<void(Options&)>& change);
// Defaults, with the seed from ORVVRX_SIM_SEED or a fresh random one.
void resetOptions();

} // namespace orvvrx
