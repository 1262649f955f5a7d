// Measuring: single and continuous measurements and the states around them.
#include "sensor/SensorEngine.h"

#include <algorithm>
#include <cmath>

#include "sensor/ErrorTexts.h"
#include "OrvVrxLib.h"

namespace orvvrx
{

namespace
{
// Only levels strictly above this count as an overload: an input of exactly 23.0 passes without an
// error.
constexpr double kOverloadDbm = 23.0;
} // namespace

// Status commands are tried first, so the switch sees only what actOnStatus declined. State
// changes go to reply.after, which places them behind the message's acknowledgement.
void SensorEngine::act(const CommandEntry& entry, Reply& reply)
{
    if (actOnStatus(entry))
    {
        return;
    }
    switch (entry.id())
    {
    case cmd::kReset:
        settings_.reset();
        settingsChanged_ = true;
        // With the last result gone, FETCh? raises kDataStale until something has been measured
        // again.
        lastResult_.reset();
        stopMeasuring(reply.after);
        break;
    case cmd::kAbort:
        // The flag must go as well as the run: while it is set, INITiate:IMMediate and READ? are
        // refused with kInitIgnored.
        settings_.setValue(cmd::kInitContinuous, 0.0);
        settingsChanged_ = true;
        stopMeasuring(reply.after);
        break;
    case cmd::kInitImmediate:
        // Starting here anyway would raise the epoch and so orphan the followup of the run in
        // progress.
        if (single_ || settings_.flag(cmd::kInitContinuous))
        {
            raise(code::kInitIgnored, reply);
            return;
        }
        startSingle(settings_.integer(cmd::kTriggerCount), reply);
        break;
    case cmd::kTrigger:
    case cmd::kTriggerImmediate:
        // The trigger source is immediate: a waiting measurement starts anyway.
        break;
    default:
        raise(code::kUndefinedHeader, reply);
        break;
    }
}

void SensorEngine::startSingle(int64_t count, Reply& reply)
{
    single_ = true;
    // Every followup carries the epoch it was scheduled under. Raising it turns those still
    // outstanding from an earlier run into no-ops in measureStep and streamTick.
    ++epoch_;
    setState(VRX_STATE_MEASURING, reply.after);
    Followup step = firstFollowup(Followup::Kind::MeasureStep);
    // A count below 1 still gives one result. A count of 3 leads to steps with remaining 3, 2 and
    // 1, the last of which ends the run.
    step.remaining = std::max<int64_t>(1, count);
    reply.followups.push_back(step);
}

void SensorEngine::startContinuous(Reply& reply)
{
    if (state_ != VRX_STATE_IDLE && !single_)
    {
        return; // already streaming
    }
    single_ = false;
    ++epoch_;
    setState(VRX_STATE_WAIT_FOR_TRIGGER, reply.after);
    reply.followups.push_back(firstFollowup(Followup::Kind::StreamTick));
}

// The trigger delay holds back only the first result of a run.
Followup SensorEngine::firstFollowup(Followup::Kind kind) const
{
    Followup first;
    first.kind = kind;
    first.epoch = epoch_;
    // The setting is in seconds: a trigger delay of 0.5 adds 500000 microseconds to the normal
    // interval.
    first.delay = resultInterval() + std::chrono::microseconds(
                                         std::llround(settings_.value(cmd::kTriggerDelay) * 1e6));
    return first;
}

void SensorEngine::stopMeasuring(std::vector<Output>& into)
{
    ++epoch_;
    if (single_)
    {
        // An aborted run also counts as ended, so a pending *OPC sets its event status bit here
        // instead of waiting forever.
        single_ = false;
        completeOperation();
    }
    setState(VRX_STATE_IDLE, into);
}

Reply SensorEngine::measureStep(const Followup& step)
{
    Reply reply;
    if (step.epoch != epoch_ || !single_)
    {
        return reply;
    }
    // READ? keeps its result for answerRead, which delivers it when the message is run again. The
    // state therefore stays at measuring here, and answerRead sets it to idle.
    if (reading_)
    {
        finishRead(reply);
        return reply;
    }
    addResult(cmd::kInitImmediate, reply);
    if (step.remaining > 1)
    {
        Followup next = step;
        next.remaining = step.remaining - 1;
        next.delay = resultInterval();
        reply.followups.push_back(next);
    }
    else
    {
        single_ = false;
        completeOperation();
        // Appended to outputs behind the result, so the change to idle is reported after the last
        // value.
        setState(VRX_STATE_IDLE, reply.outputs);
    }
    return reply;
}

Reply SensorEngine::streamTick(const Followup& tick)
{
    Reply reply;
    // A tick schedules its own successor, so returning without one is what ends a stream.
    if (tick.epoch != epoch_ || !settings_.flag(cmd::kInitContinuous))
    {
        return reply;
    }
    setState(VRX_STATE_MEASURING, reply.outputs);
    addResult(cmd::kInitContinuous, reply);
    setState(VRX_STATE_WAIT_FOR_TRIGGER, reply.outputs);
    Followup next = tick;
    // Worked out anew on each tick, so a changed aperture, averaging or stream rate takes effect
    // from the next result on.
    next.delay = resultInterval();
    reply.followups.push_back(next);
    return reply;
}

Reply SensorEngine::deviceLost()
{
    Reply reply;
    ++epoch_;
    single_ = false;
    reading_ = false;
    // A result kept for READ? must not survive the loss, or the next READ? would answer with it
    // instead of measuring.
    readResult_.reset();
    settings_.setValue(cmd::kInitContinuous, 0.0);
    raise(code::kHardwareMissing, reply);
    setState(VRX_STATE_IDLE, reply.outputs);
    return reply;
}

void SensorEngine::addResult(int64_t id, Reply& reply)
{
    answer(reply, measure(id, reply));
}

// One result, reported as id; an overload raises its error into reply first.
std::shared_ptr<Datum> SensorEngine::measure(int64_t id, Reply& reply)
{
    const MeasurementSetup setup = measurementSetup();
    // The overload only adds an error; the measurement goes on and still yields a result.
    if (setup.inputDbm > kOverloadDbm)
    {
        raise(code::kDataQuestionable, reply);
    }
    if (settings_.value(cmd::kZeroAuto) == 1.0)
    {
        model_.zero();
    }
    const CommandEntry& entry = commandById(id);
    std::shared_ptr<Datum> result;
    if (settings_.integer(cmd::kFunction) == static_cast<int64_t>(Function::Trace))
    {
        result = datum(VRX_DATA_FLOAT_ARRAY, entry);
        result->array1 = model_.trace(setup, settings_.integer(cmd::kSweepPoints));
    }
    else
    {
        const Reading reading = model_.read(setup);
        result = datum(VRX_DATA_RESULT, entry);
        result->floats[0] = static_cast<float>(reading.power);
        result->floats[1] = static_cast<float>(reading.deviation);
        result->floats[2] = static_cast<float>(reading.peak);
    }
    // The stored result and the returned one are the same object, which is why answerFetch copies
    // it before changing group and param.
    lastResult_ = result;
    return result;
}

void SensorEngine::setState(int64_t state, std::vector<Output>& into)
{
    // Setting the current state again reports nothing, so stopping an idle sensor causes no
    // notification.
    if (state == state_)
    {
        return;
    }
    state_ = state;
    Output output;
    output.kind = Notify::StateChanged;
    output.value = state;
    into.push_back(std::move(output));
}

// One result takes the aperture times the averaging count (the sweep time
// times the count for a trace); a stream rate set from outside overrides it.
std::chrono::microseconds SensorEngine::resultInterval() const
{
    const double override = options().streamRate;
    double seconds = 0.0;
    if (override > 0.0)
    {
        seconds = 1.0 / override;
    }
    else
    {
        const MeasurementSetup setup = measurementSetup();
        const bool trace =
            settings_.integer(cmd::kFunction) == static_cast<int64_t>(Function::Trace);
        // An aperture of 0.02 s with 4 averages takes 0.08 s, returned as 80000 microseconds.
        seconds = (trace ? settings_.value(cmd::kSweepTime) : setup.aperture) * setup.averages;
    }
    // The model's own pace stays within the rates a caller may set.
    seconds = std::clamp(seconds, 1.0 / kStreamRateBounds.high, 1.0 / kStreamRateBounds.low);
    return std::chrono::microseconds(std::llround(seconds * 1e6));
}

MeasurementSetup SensorEngine::measurementSetup() const
{
    MeasurementSetup setup;
    setup.inputDbm = options().inputLevelDbm;
    setup.offsetDb = settings_.value(cmd::kOffset);
    setup.aperture = settings_.value(cmd::kAperture);
    // With averaging off the count is 1, so resultInterval comes down to the bare aperture or
    // sweep time. In automatic mode both limits are inclusive: -30 dBm gives 4, -40 and -50 dBm
    // give 64, anything lower 1024.
    if (!settings_.flag(cmd::kAverageState))
    {
        setup.averages = 1.0;
    }
    else if (settings_.flag(cmd::kAverageAuto))
    {
        // Weaker signals get more averaging, as the sensor's own choice.
        setup.averages = setup.inputDbm >= -30.0 ? 4.0 : setup.inputDbm >= -50.0 ? 64.0 : 1024.0;
    }
    else
    {
        setup.averages = settings_.value(cmd::kAverageCount);
    }
    return setup;
}

} // namespace orvvrx
