// The simulated sensor's commands: header pattern, group/parameter number,
// kind of value and its limits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sensor/ScpiParser.h"

namespace orvvrx
{

constexpr int64_t commandId(int64_t group, int64_t param)
{
    return group | (param << 8);
}

// Ids (group | param << 8) of the commands the sensor code refers to.
namespace cmd
{
constexpr int64_t kReset = commandId(11, 1);
constexpr int64_t kClearStatus = commandId(11, 5);
constexpr int64_t kEventEnable = commandId(11, 6);
constexpr int64_t kEventStatus = commandId(11, 7);
constexpr int64_t kOperationComplete = commandId(11, 8);
constexpr int64_t kServiceEnable = commandId(11, 9);
constexpr int64_t kStatusByte = commandId(11, 10);
constexpr int64_t kWait = commandId(11, 11);
constexpr int64_t kTrigger = commandId(11, 2);
constexpr int64_t kIdentify = commandId(11, 3);
constexpr int64_t kSelfTest = commandId(11, 4);
constexpr int64_t kAbort = commandId(9, 1);
constexpr int64_t kInitContinuous = commandId(9, 2);
constexpr int64_t kInitImmediate = commandId(9, 3);
constexpr int64_t kFetch = commandId(9, 4);
constexpr int64_t kRead = commandId(9, 5);
constexpr int64_t kTriggerCount = commandId(9, 7);
constexpr int64_t kTriggerDelay = commandId(9, 8);
constexpr int64_t kTriggerImmediate = commandId(9, 11);
constexpr int64_t kTriggerLevel = commandId(9, 12);
constexpr int64_t kCalibrationData = commandId(1, 1);
constexpr int64_t kZeroAuto = commandId(1, 2);
constexpr int64_t kCalibrationLength = commandId(1, 3);
constexpr int64_t kVideoBandwidths = commandId(2, 2);
constexpr int64_t kBufferInfo = commandId(2, 12);
constexpr int64_t kAverageCount = commandId(3, 1);
constexpr int64_t kAverageAuto = commandId(3, 2);
constexpr int64_t kAverageState = commandId(3, 4);
constexpr int64_t kOffset = commandId(3, 6);
constexpr int64_t kFrequency = commandId(3, 9);
constexpr int64_t kFunction = commandId(3, 10);
constexpr int64_t kRange = commandId(3, 12);
constexpr int64_t kAperture = commandId(4, 1);
constexpr int64_t kBufferSize = commandId(4, 2);
constexpr int64_t kSweepPoints = commandId(7, 3);
constexpr int64_t kSweepTime = commandId(7, 5);
constexpr int64_t kSystemInfo = commandId(8, 1);
constexpr int64_t kMinPower = commandId(8, 5);
constexpr int64_t kFeatures = commandId(8, 10);
constexpr int64_t kLimits = commandId(8, 11);
constexpr int64_t kTraceMeasurement = commandId(16, 1);
constexpr int64_t kTraceAlgorithm = commandId(16, 2);
constexpr int64_t kErrorCode = commandId(20, 21);
constexpr int64_t kErrorNext = commandId(20, 30);
constexpr int64_t kErrorCount = commandId(20, 31);
constexpr int64_t kSensorName = commandId(20, 27);
} // namespace cmd

enum class CommandKind
{
    Float,  // numeric setting, answered as float param / float limit
    Long,   // integer setting, answered as long param / long limit
    Bool,   // ON/OFF setting, answered as long param 0/1 / long limit
    Enum,   // one of named choices, answered as enum param / enum limit
    Text,   // quoted text setting, answered as string
    Action, // no value; does something
    Query,  // query only, custom answer
    Block,  // takes a binary block, answered as binary
};

// Values of SENSe:FUNCtion.
enum class Function
{
    Average = 0,
    Burst = 1,
    Timeslot = 2,
    Trace = 3,
};

// A setting's range and its *RST value.
struct Range
{
    double minimum = 0.0;
    double maximum = 0.0;
    double fallback = 0.0;
};

struct CommandEntry
{
    // Header with its short forms in capitals, optional nodes in brackets and
    // '#' after a node that takes a numeric suffix: "SENSe#[:POWer]:APERture".
    const char* pattern = "";
    int64_t group = 0;
    int64_t param = 0;
    CommandKind kind = CommandKind::Action;
    bool settable = false;
    bool queryable = false;
    Range range;
    UnitFamily unit = UnitFamily::None;
    std::vector<const char*> choices;
    bool keptByReset = false; // status enable registers survive *RST
    int64_t cost = 1;         // how long it takes, in command latencies

    int64_t id() const { return commandId(group, param); }
};

// What a header names: the entry, or the error that rules it out.
struct CommandMatch
{
    const CommandEntry* entry = nullptr;
    int64_t error = 0; // e.g. a numeric suffix out of range
};

const std::vector<CommandEntry>& commandTable();
CommandMatch findCommand(const std::vector<std::string>& nodes);
const CommandEntry& commandById(int64_t id);

} // namespace orvvrx
