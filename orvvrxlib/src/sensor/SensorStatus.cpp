// The status model of a programmable instrument: the event status register
// with its enable, the status byte with its service request enable, and the
// error queue that every raised error goes into.
#include <string>

#include "OrvVrxLib.h"
#include "sensor/ErrorTexts.h"
#include "sensor/SensorEngine.h"

namespace orvvrx
{

namespace
{

constexpr std::size_t kErrorQueueSize = 20;

// Event status register bits.
constexpr int64_t kOperationCompleteBit = 1 << 0;
constexpr int64_t kQueryErrorBit = 1 << 2;
constexpr int64_t kDeviceErrorBit = 1 << 3;
constexpr int64_t kExecutionErrorBit = 1 << 4;
constexpr int64_t kCommandErrorBit = 1 << 5;

// Status byte bits.
constexpr int64_t kErrorAvailableBit = 1 << 2;
constexpr int64_t kEventSummaryBit = 1 << 5;
constexpr int64_t kServiceRequestBit = 1 << 6;

int64_t eventBitOf(int64_t errorCode)
{
    if (errorCode <= -100 && errorCode > -200)
    {
        return kCommandErrorBit;
    }
    if (errorCode <= -200 && errorCode > -300)
    {
        return kExecutionErrorBit;
    }
    if (errorCode <= -400 && errorCode > -500)
    {
        return kQueryErrorBit;
    }
    return kDeviceErrorBit; // -3xx and the library's own failures
}

} // namespace

void SensorEngine::noteError(int64_t errorCode)
{
    if (errorCode == 0)
    {
        return;
    }
    eventStatus_ |= eventBitOf(errorCode);
    if (errors_.size() < kErrorQueueSize)
    {
        errors_.push_back(errorCode);
    }
    else
    {
        errors_.back() = code::kQueueOverflow;
    }
}

int64_t SensorEngine::statusByte() const
{
    int64_t status = 0;
    if (!errors_.empty())
    {
        status |= kErrorAvailableBit;
    }
    if ((eventStatus_ & settings_.integer(cmd::kEventEnable)) != 0)
    {
        status |= kEventSummaryBit;
    }
    if ((status & settings_.integer(cmd::kServiceEnable) & ~kServiceRequestBit) != 0)
    {
        status |= kServiceRequestBit;
    }
    return status;
}

// "<code>,\"<text>\"", oldest first; 0,"No error" once the queue is empty.
std::string SensorEngine::nextErrorText()
{
    int64_t errorCode = 0;
    if (!errors_.empty())
    {
        errorCode = errors_.front();
        errors_.pop_front();
    }
    return std::to_string(errorCode) + ",\"" + errorText(errorCode) + "\"";
}

bool SensorEngine::answersStatus(const CommandEntry& entry)
{
    switch (entry.id())
    {
    case cmd::kEventStatus:
    case cmd::kOperationComplete:
    case cmd::kStatusByte:
    case cmd::kErrorCode:
    case cmd::kErrorNext:
    case cmd::kErrorCount:
        return true;
    default:
        return false;
    }
}

void SensorEngine::answerStatus(const CommandEntry& entry, Reply& reply)
{
    if (entry.id() == cmd::kErrorNext)
    {
        auto result = datum(VRX_DATA_STRING, entry);
        result->text = nextErrorText();
        answer(reply, std::move(result));
        return;
    }
    auto result = datum(VRX_DATA_LONG_PARAM, entry);
    int64_t& value = result->longs[0];
    switch (entry.id())
    {
    case cmd::kEventStatus:
        value = eventStatus_; // reading clears it
        eventStatus_ = 0;
        break;
    case cmd::kOperationComplete:
        value = 1; // measurements are over by now: the query waited for them
        break;
    case cmd::kStatusByte:
        value = statusByte();
        break;
    case cmd::kErrorCode:
        if (!errors_.empty())
        {
            value = errors_.front();
            errors_.pop_front();
        }
        break;
    default: // kErrorCount
        value = static_cast<int64_t>(errors_.size());
        break;
    }
    answer(reply, std::move(result));
}

bool SensorEngine::actOnStatus(const CommandEntry& entry)
{
    switch (entry.id())
    {
    case cmd::kClearStatus:
        eventStatus_ = 0;
        errors_.clear();
        completionPending_ = false;
        return true;
    case cmd::kOperationComplete:
        if (single_)
        {
            completionPending_ = true;
        }
        else
        {
            eventStatus_ |= kOperationCompleteBit;
        }
        return true;
    case cmd::kWait:
        return true; // the session held it back until nothing was pending
    default:
        return false;
    }
}

void SensorEngine::completeOperation()
{
    if (completionPending_)
    {
        completionPending_ = false;
        eventStatus_ |= kOperationCompleteBit;
    }
}

} // namespace orvvrx
