// The simulated sensor itself: carries out commands against its settings and
// measurement model and says which callbacks follow. No threads and no
// timing of its own; the session delivers and schedules what it returns.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "runtime/Callbacks.h"
#include "sensor/CommandTable.h"
#include "sensor/Datum.h"
#include "devices/DeviceMemory.h"
#include "sensor/MeasurementModel.h"
#include "runtime/Options.h"
#include "sensor/SensorSettings.h"

namespace orvvrx
{

struct SensorIdentity
{
    std::string resource;
    std::string model;
    std::string serial;
};

struct Output
{
    Notify kind = Notify::CommandAccepted;
    int64_t value = 0;
    std::shared_ptr<Datum> datum; // with DataAvailable
    bool commandAck = false;      // subject to the acknowledgement mode
};

struct Followup
{
    enum class Kind
    {
        MeasureStep, // next result of INITiate:IMMediate
        StreamTick,  // next result of INITiate:CONTinuous
    };
    Kind kind = Kind::MeasureStep;
    std::chrono::microseconds delay{0};
    uint64_t epoch = 0;
    int64_t remaining = 0;
};

struct Reply
{
    std::vector<Output> outputs;
    std::vector<Followup> followups;
};

class SensorEngine
{
public:
    SensorEngine(SensorIdentity identity, std::shared_ptr<DeviceMemory> memory, uint64_t seed);

    // One command: its errors, its answer, its acknowledgement, then any
    // state changes it causes, in that order.
    Reply execute(const std::string& text, const std::vector<uint8_t>* block);
    Reply measureStep(const Followup& step);
    Reply streamTick(const Followup& tick);
    Reply deviceLost();

    int64_t state() const { return state_; }

private:
    // SensorEngine.cpp: settings and their queries.
    void queryValue(const CommandEntry& entry, const std::vector<std::string>& args, Reply& reply);
    void setValue(const CommandEntry& entry, const std::vector<std::string>& args, Reply& reply,
                  Reply& after);
    void raise(int64_t code, Reply& reply);
    std::shared_ptr<Datum> datum(int64_t type, const CommandEntry& entry) const;
    void answer(Reply& reply, std::shared_ptr<Datum> datum) const;

    // SensorAnswers.cpp: query-only commands and the calibration block.
    void answerQuery(const CommandEntry& entry, Reply& reply);
    std::string systemInfo() const;
    std::string limitsText() const;
    void storeBlock(const std::vector<uint8_t>* block, const std::vector<std::string>& args,
                    Reply& reply);

    // SensorMeasurement.cpp: measuring and its states.
    void act(const CommandEntry& entry, Reply& reply, Reply& after);
    void startSingle(Reply& after);
    void startContinuous(Reply& after);
    Followup firstFollowup(Followup::Kind kind) const;
    void stopMeasuring(Reply& after);
    void addResult(int64_t id, Reply& reply);
    void setState(int64_t state, Reply& reply);
    MeasurementSetup measurementSetup() const;
    std::chrono::microseconds resultInterval() const;

    SensorIdentity identity_;
    std::shared_ptr<DeviceMemory> memory_;
    SensorSettings settings_;
    MeasurementModel model_;
    std::deque<int64_t> errors_;
    int64_t state_ = 0;
    bool single_ = false;
    uint64_t epoch_ = 0;
};

} // namespace orvvrx
