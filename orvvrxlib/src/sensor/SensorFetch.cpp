// FETCh? and READ?: results answered as queries, so that a script reads them
// the way it reads any other answer.
#include "sensor/SensorEngine.h"

#include "OrvVrxLib.h"
#include "sensor/ErrorTexts.h"

namespace orvvrx
{

// The latest result of the session, under FETCh?'s own group and param.
void SensorEngine::answerFetch(const CommandEntry& entry, Reply& reply)
{
    if (!lastResult_)
    {
        raise(code::kDataStale, reply);
        return;
    }
    auto copy = std::make_shared<Datum>(*lastResult_);
    copy->group = entry.group;
    copy->param = entry.param;
    answer(reply, std::move(copy));
}

// First call: starts one measurement and leaves the message waiting for it.
// Called again once finishRead kept the result: answers it, and only then
// does the sensor go idle, after the message's acknowledgement.
void SensorEngine::answerRead(Reply& reply)
{
    if (readResult_)
    {
        answer(reply, std::move(readResult_));
        setState(VRX_STATE_IDLE, reply.after);
        return;
    }
    if (single_ || settings_.flag(cmd::kInitContinuous))
    {
        raise(code::kInitIgnored, reply);
        return;
    }
    reading_ = true;
    startSingle(1, reply);
}

void SensorEngine::finishRead(Reply& reply)
{
    readResult_ = measure(cmd::kRead, reply);
    reading_ = false;
    single_ = false;
    completeOperation();
}

// A result measured with other sensing or calibration settings no longer
// stands for what the sensor reads: FETCh? refuses it.
bool SensorEngine::affectsReadings(const CommandEntry& entry)
{
    return entry.group != 9 && entry.group != 11 && entry.group != 20;
}

} // namespace orvvrx
