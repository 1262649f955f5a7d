// The simulated sensor itself: carries out program messages against its
// settings, status registers and measurement model and says which callbacks
// follow. No threads and no timing of its own; the session delivers and
// schedules what it returns.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devices/DeviceMemory.h"
#include "runtime/Callbacks.h"
#include "runtime/Options.h"
#include "sensor/CommandTable.h"
#include "sensor/Datum.h"
#include "sensor/MeasurementModel.h"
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
    std::vector<Output> outputs; // errors and answers, in order
    std::vector<Output> after;   // state changes they cause, after the acknowledgement
    std::vector<Followup> followups;
};

using Block = std::shared_ptr<const std::vector<uint8_t>>;

// One command of a program message, its header looked up.
struct ResolvedCommand
{
    int64_t error = 0; // of parsing or looking up the header
    ParsedCommand command;
    const CommandEntry* entry = nullptr;
};

// A program message on its way through the sensor: its commands, how far it
// got and what its one acknowledgement will say.
struct Message
{
    std::vector<ResolvedCommand> commands;
    Block block; // from VrxSendBinaryBlock: belongs to the last command
    std::size_t next = 0;
    int64_t ackValue = 0;  // of its last command, 0 if that is unknown
    int64_t cost = 1;      // how long it takes, in command latencies
    bool rejected = false; // a command of it raised an error
    bool finished = false;
};

class SensorEngine
{
public:
    SensorEngine(SensorIdentity identity, std::shared_ptr<DeviceMemory> memory, uint64_t seed);

    Message prepare(const std::string& text, Block block) const;
    // Carries out the message's commands from where it stopped, each with its
    // errors and answer, until its end or until *WAI or *OPC? has to wait for
    // a measurement (message.finished tells which).
    Reply run(Message& message);
    Reply measureStep(const Followup& step);
    Reply streamTick(const Followup& tick);
    Reply deviceLost();
    // Every error the program hears of goes into the queue and the event
    // status register, also those that came without a command.
    void noteError(int64_t code);

    int64_t state() const { return state_; }
    // A single measurement runs: *WAI and *OPC? wait for it.
    bool operationPending() const { return single_; }

private:
    // path: where a relative header is looked up first; updated for the next.
    ResolvedCommand resolve(std::string_view part, std::vector<std::string>& path) const;
    bool mustWait(const ResolvedCommand& resolved) const;
    void execute(const ResolvedCommand& resolved, const Block& block, Reply& reply);

    // SensorEngine.cpp: settings and their queries.
    void queryValue(const CommandEntry& entry, const std::vector<std::string>& args, Reply& reply);
    void setValue(const CommandEntry& entry, const std::vector<std::string>& args, Reply& reply);
    void raise(int64_t code, Reply& reply);
    std::shared_ptr<Datum> datum(int64_t type, const CommandEntry& entry) const;
    void answer(Reply& reply, std::shared_ptr<Datum> datum) const;
    void keepSettings();

    // SensorAnswers.cpp: query-only commands and the calibration block.
    void answerQuery(const CommandEntry& entry, Reply& reply);
    std::string systemInfo() const;
    std::string limitsText() const;
    void storeBlock(const Block& block, const std::string& argument, Reply& reply);

    // SensorStatus.cpp: the status registers and the error queue.
    static bool answersStatus(const CommandEntry& entry);
    void answerStatus(const CommandEntry& entry, Reply& reply);
    bool actOnStatus(const CommandEntry& entry);
    int64_t statusByte() const;
    void completeOperation(); // a single measurement ended: a pending *OPC is met
    std::string nextErrorText();

    // SensorFetch.cpp: FETCh? and READ?, results answered as queries.
    void answerFetch(const CommandEntry& entry, Reply& reply);
    void answerRead(Reply& reply);
    void finishRead(Reply& reply);
    static bool affectsReadings(const CommandEntry& entry);

    // SensorMeasurement.cpp: measuring and its states.
    void act(const CommandEntry& entry, Reply& reply);
    void startSingle(int64_t count, Reply& reply);
    void startContinuous(Reply& reply);
    Followup firstFollowup(Followup::Kind kind) const;
    void stopMeasuring(std::vector<Output>& into);
    void addResult(int64_t id, Reply& reply);
    std::shared_ptr<Datum> measure(int64_t id, Reply& reply);
    void setState(int64_t state, std::vector<Output>& into);
    MeasurementSetup measurementSetup() const;
    std::chrono::microseconds resultInterval() const;

    SensorIdentity identity_;
    std::shared_ptr<DeviceMemory> memory_;
    SensorSettings settings_; // a copy of the sensor's, written back when changed
    bool settingsChanged_ = false;
    MeasurementModel model_;
    std::deque<int64_t> errors_;
    int64_t eventStatus_ = 0;        // *ESR
    bool completionPending_ = false; // *OPC seen while measuring
    int64_t state_ = 0;
    bool single_ = false;
    uint64_t epoch_ = 0;
    bool reading_ = false;                    // READ? waits for its measurement
    std::shared_ptr<Datum> readResult_;       // READ?'s result, not answered yet
    std::shared_ptr<const Datum> lastResult_; // what FETCh? answers
};

} // namespace orvvrx
