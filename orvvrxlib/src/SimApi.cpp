// C entry points of the simulation control interface (OrvVrxSim.h).
#include <cmath>
#include <cstring>

#include "ErrorTexts.h"
#include "Guard.h"
#include "IdleTracker.h"
#include "Library.h"
#include "LibraryThread.h"
#include "Options.h"
#include "OrvVrxSim.h"
#include "TextUtil.h"

using namespace orvvrx;

namespace
{

// 16777216 elements: bytes for a binary answer, floats for each array of an array answer.
constexpr int64_t kMaxInjectedCount = 1 << 24;

// Every injected notification and answer ends here. An unknown session is refused; otherwise the
// status is the one inject returns.
int64_t injectInto(int64_t session, Output output)
{
    const auto target = Library::instance().session(session);
    if (!target)
    {
        return VRX_ERR_INVALID_HANDLE;
    }
    return target->inject(std::move(output));
}

// For notifications that carry just a number, such as an error code or a state. No datum is
// attached.
int64_t injectNotify(int64_t session, Notify kind, int64_t value)
{
    Output output;
    output.kind = kind;
    output.value = value;
    return injectInto(session, std::move(output));
}

// The datum travels with the DataAvailable output that announces it, and the output's value is
// left at its default.
int64_t injectAnswer(int64_t session, std::shared_ptr<Datum> datum)
{
    Output output;
    output.kind = Notify::DataAvailable;
    output.datum = std::move(datum);
    return injectInto(session, std::move(output));
}

// Fills only the three fields that identify an answer. The caller then sets the value fields that
// belong to the type; the others keep the defaults of Datum.
std::shared_ptr<Datum> makeDatum(int64_t type, int64_t group, int64_t param)
{
    auto datum = std::make_shared<Datum>();
    datum->type = type;
    datum->group = group;
    datum->param = param;
    return datum;
}

// The member pointer selects which option to write, so the range check is shared. Zero is
// accepted; a negative time is refused and leaves the option as it was.
int64_t setMilliseconds(int64_t ms, int64_t Options::*field)
{
    if (ms < 0)
    {
        return VRX_ERR_INVALID_ARGUMENT;
    }
    changeOptions([&](Options& o) { o.*field = ms; });
    return VRX_SUCCESS;
}

// A session's log stays readable after the session closed.
int64_t getLogCount(int64_t session, int64_t* count, int64_t (SessionLog::*entries)() const)
{
    // Tested before the session is looked up, so a null pointer is reported even with a bad
    // handle. On either error nothing is written.
    if (count == nullptr)
    {
        return VRX_ERR_NULL_POINTER;
    }
    const auto log = Library::instance().log(session);
    if (!log)
    {
        return VRX_ERR_INVALID_HANDLE;
    }
    *count = ((*log).*entries)();
    return VRX_SUCCESS;
}

// Zero is valid, which allows empty answers. Callers check this before computing an end pointer
// from the count, so a negative or huge count never gets that far.
bool validCount(int64_t count)
{
    return count >= 0 && count <= kMaxInjectedCount;
}

} // namespace

// As in the other entry points, the work is done in a lambda, so that all of it runs inside the
// guard and not in the C function itself.
int64_t VrxSimReset(void)
{
    return guardedStatus([]() -> int64_t { return Library::instance().reset(); });
}

// Only the null pointer is handled here; the flag is passed on unchecked, and any other refusal is
// the status of addDevice.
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

int64_t VrxSimSetDeviceBusy(const char* resource, int64_t busy)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            if (resource == nullptr)
            {
                return VRX_ERR_NULL_POINTER;
            }
            // Any nonzero value counts as busy, so 2 and -1 mean the same as 1.
            return Library::instance().setDeviceBusy(resource, busy != 0);
        });
}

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

int64_t VrxSimGetSession(const char* resource, int64_t* session)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            // Both are tested before the call, which dereferences session to pass the caller's
            // variable.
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
            // A negative maximum needs no test of its own, as it is below any minimum that passes
            // the first one. Equal bounds are accepted: (0, 0) and (20, 20) pass, (20, 5) does
            // not.
            if (minMs < 0 || maxMs < minMs)
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            // Both bounds go into one change. With two, a new minimum of 50 could for a moment
            // stand beside an old maximum of 20.
            changeOptions(
                [&](Options& o)
                {
                    o.ackMinMs = minMs;
                    o.ackMaxMs = maxMs;
                });
            return VRX_SUCCESS;
        });
}

int64_t VrxSimSetAckMode(int64_t mode, int64_t lateMs)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            // The range test relies on the mode constants being consecutive, with NORMAL lowest
            // and NEVER highest; a mode added outside that range would be refused. lateMs is
            // checked and stored whatever the mode.
            if (mode < VRX_SIM_ACK_NORMAL || mode > VRX_SIM_ACK_NEVER || lateMs < 0)
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            changeOptions(
                [&](Options& o)
                {
                    o.ackMode = mode;
                    o.ackLateMs = lateMs;
                });
            return VRX_SUCCESS;
        });
}

int64_t VrxSimSetOpenDelay(int64_t ms)
{
    return guardedStatus([&]() -> int64_t { return setMilliseconds(ms, &Options::openDelayMs); });
}

int64_t VrxSimSetKeepAlivePeriod(int64_t ms)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            const int64_t status = setMilliseconds(ms, &Options::keepAlivePeriodMs);
            // The restart comes after the new period is stored, so that it can take effect on
            // keep-alives already running. A refused period leaves them undisturbed.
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
        {
            // NaN compares false with everything and would slip past the second test alone, hence
            // the finite test. Zero is refused too, so this call cannot be used to pause a stream.
            if (!std::isfinite(resultsPerSecond) || resultsPerSecond <= 0.0)
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            changeOptions([&](Options& o) { o.streamRate = resultsPerSecond; });
            return VRX_SUCCESS;
        });
}

int64_t VrxSimSetUpdateDuration(int64_t ms)
{
    return guardedStatus([&]() -> int64_t
                         { return setMilliseconds(ms, &Options::updateDurationMs); });
}

int64_t VrxSimSetInputLevel(double dbm)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            // Negative levels are ordinary in dBm (-30 dBm is one microwatt), so only NaN and the
            // infinities are refused.
            if (!std::isfinite(dbm))
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            changeOptions([&](Options& o) { o.inputLevelDbm = dbm; });
            return VRX_SUCCESS;
        });
}

// Every 64-bit value is a valid seed, so there is no argument to refuse.
int64_t VrxSimSetSeed(uint64_t seed)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            changeOptions([&](Options& o) { o.seed = seed; });
            return VRX_SUCCESS;
        });
}

int64_t VrxSimInjectError(int64_t session, int64_t code, const char* text)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            // Checked ahead of the text, so that a bad handle does not change the stored error
            // texts. injectNotify looks the session up again, because it may have closed in
            // between; the call then still returns VRX_ERR_INVALID_HANDLE.
            if (!Library::instance().session(session))
            {
                return VRX_ERR_INVALID_HANDLE;
            }
            // The text is stored under the code alone, without the session. A null text leaves
            // whatever text the code already has.
            if (text != nullptr)
            {
                setInjectedErrorText(code, text);
            }
            return injectNotify(session, Notify::ErrorOccurred, code);
        });
}

// The state is not compared with the known ones, so a client can also be shown a value it does not
// expect.
int64_t VrxSimInjectState(int64_t session, int64_t state)
{
    return guardedStatus([&]() -> int64_t
                         { return injectNotify(session, Notify::StateChanged, state); });
}

int64_t VrxSimInjectStillAlive(int64_t session, int64_t value)
{
    return guardedStatus([&]() -> int64_t
                         { return injectNotify(session, Notify::StillAlive, value); });
}

// Nothing here ties the value to a command that was sent; it is passed on as given.
int64_t VrxSimInjectAck(int64_t session, int64_t value)
{
    return guardedStatus([&]() -> int64_t
                         { return injectNotify(session, Notify::CommandAccepted, value); });
}

int64_t VrxSimInjectLongAnswer(int64_t session, int64_t type, int64_t group, int64_t param,
                               int64_t value1, int64_t value2, int64_t value3)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            // Accepts just the types whose values are carried in longs, so the type announced and
            // the fields filled agree. A float type has to go through VrxSimInjectFloatAnswer.
            if (type != VRX_DATA_ENUM_LIMIT && type != VRX_DATA_ENUM_PARAM &&
                type != VRX_DATA_FEATURE && type != VRX_DATA_LONG_LIMIT &&
                type != VRX_DATA_LONG_PARAM)
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            auto datum = makeDatum(type, group, param);
            // All three are stored for each type, even where a reader of that type may need fewer.
            datum->longs[0] = value1;
            datum->longs[1] = value2;
            datum->longs[2] = value3;
            return injectAnswer(session, std::move(datum));
        });
}

int64_t VrxSimInjectFloatAnswer(int64_t session, int64_t type, int64_t group, int64_t param,
                                float value1, float value2, float value3)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            // The counterpart of the check for long answers: these types carry their values in
            // floats.
            if (type != VRX_DATA_FLOAT_LIMIT && type != VRX_DATA_FLOAT_PARAM &&
                type != VRX_DATA_RESULT)
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            auto datum = makeDatum(type, group, param);
            datum->floats[0] = value1;
            datum->floats[1] = value2;
            datum->floats[2] = value3;
            return injectAnswer(session, std::move(datum));
        });
}

int64_t VrxSimInjectStringAnswer(int64_t session, int64_t group, int64_t param, const char* text)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            // Only null is refused; an empty string makes a valid, empty answer.
            if (text == nullptr)
            {
                return VRX_ERR_NULL_POINTER;
            }
            auto datum = makeDatum(VRX_DATA_STRING, group, param);
            datum->text = text;
            return injectAnswer(session, std::move(datum));
        });
}

int64_t VrxSimInjectBinaryAnswer(int64_t session, int64_t group, int64_t param, const void* data,
                                 int64_t length, int64_t lengthStatus)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            // A null pointer is fine with length 0, which makes an empty block. Null with length
            // -1 passes this test and is refused by the next one as an invalid argument.
            if (data == nullptr && length > 0)
            {
                return VRX_ERR_NULL_POINTER;
            }
            if (!validCount(length))
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            auto datum = makeDatum(VRX_DATA_BINARY, group, param);
            const auto* bytes = static_cast<const uint8_t*>(data);
            // The bytes are copied, so the caller may reuse its buffer as soon as the call
            // returns.
            datum->bytes.assign(bytes, bytes + length);
            // Stored unchecked and independent of the real length, so an answer can carry bytes
            // and still report a problem with its length.
            datum->lengthStatus = lengthStatus;
            return injectAnswer(session, std::move(datum));
        });
}

int64_t VrxSimInjectArrayAnswer(int64_t session, int64_t group, int64_t param, const float* values,
                                int64_t count)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            if (values == nullptr && count > 0)
            {
                return VRX_ERR_NULL_POINTER;
            }
            if (!validCount(count))
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            auto datum = makeDatum(VRX_DATA_FLOAT_ARRAY, group, param);
            // The count is in floats, not bytes, and the values are copied.
            datum->array1.assign(values, values + count);
            return injectAnswer(session, std::move(datum));
        });
}

int64_t VrxSimInjectAuxArrayAnswer(int64_t session, int64_t group, int64_t param,
                                   const float* values1, const float* values2, const float* values3,
                                   int64_t count)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            // One count serves all three arrays, so with a positive count a single null pointer
            // refuses the whole answer. With count 0 all three may be null.
            if ((values1 == nullptr || values2 == nullptr || values3 == nullptr) && count > 0)
            {
                return VRX_ERR_NULL_POINTER;
            }
            if (!validCount(count))
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            auto datum = makeDatum(VRX_DATA_AUX_FLOAT_ARRAY, group, param);
            datum->array1.assign(values1, values1 + count);
            datum->array2.assign(values2, values2 + count);
            datum->array3.assign(values3, values3 + count);
            return injectAnswer(session, std::move(datum));
        });
}

// The type is not checked and the value fields keep their defaults. This is the way to inject a
// type that the other calls refuse or do not offer.
int64_t VrxSimInjectRawAnswer(int64_t session, int64_t type, int64_t group, int64_t param)
{
    return guardedStatus([&]() -> int64_t
                         { return injectAnswer(session, makeDatum(type, group, param)); });
}

int64_t VrxSimGetCommandCount(int64_t session, int64_t* count)
{
    return guardedStatus([&]() -> int64_t
                         { return getLogCount(session, count, &SessionLog::commandCount); });
}

int64_t VrxSimGetCommand(int64_t session, int64_t index, char* buffer, int64_t size)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            if (buffer == nullptr)
            {
                return VRX_ERR_NULL_POINTER;
            }
            // Looks up the log and not the session, so commands can still be read after the
            // session closed.
            const auto log = Library::instance().log(session);
            if (!log)
            {
                return VRX_ERR_INVALID_HANDLE;
            }
            std::string command;
            // The log itself judges the index and fills the local string only used on success.
            if (!log->command(index, command))
            {
                return VRX_ERR_INVALID_INDEX;
            }
            return copyTextTerminated(command, buffer, size);
        });
}

int64_t VrxSimGetBinaryBlockCount(int64_t session, int64_t* count)
{
    return guardedStatus([&]() -> int64_t
                         { return getLogCount(session, count, &SessionLog::blockCount); });
}

int64_t VrxSimGetBinaryBlock(int64_t session, int64_t index, char* command, int64_t commandSize,
                             void* data, int64_t dataSize, int64_t* length)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            // data may be null when dataSize is 0, which lets a caller ask for the length alone.
            // For a block that is not empty, that call returns VRX_ERR_BUFFER_TOO_SMALL with
            // length set.
            if (command == nullptr || length == nullptr || (data == nullptr && dataSize > 0))
            {
                return VRX_ERR_NULL_POINTER;
            }
            // Must come before the cast to size_t below, where -1 would become a huge size and the
            // whole block would be copied.
            if (dataSize < 0)
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            const auto log = Library::instance().log(session);
            if (!log)
            {
                return VRX_ERR_INVALID_HANDLE;
            }
            SessionLog::Block block;
            if (!log->block(index, block))
            {
                return VRX_ERR_INVALID_INDEX;
            }
            *length = static_cast<int64_t>(block.data.size());
            // Copies what fits: with a block of 10 bytes and dataSize 4, length becomes 10, four
            // bytes are written and the result is VRX_ERR_BUFFER_TOO_SMALL.
            const std::size_t n = std::min(block.data.size(), static_cast<std::size_t>(dataSize));
            // memcpy must not be given a null pointer even for zero bytes, and data may be null
            // here.
            if (n > 0)
            {
                std::memcpy(data, block.data.data(), n);
            }
            // The command text is copied even when the data was cut short, so the caller gets as
            // much as its buffers allow.
            const int64_t status = copyTextTerminated(block.command, command, commandSize);
            // The conditional applies to the whole "or" expression. Any failure to copy the text
            // is therefore also reported as VRX_ERR_BUFFER_TOO_SMALL, whatever status the copy
            // gave.
            return status != VRX_SUCCESS || n < block.data.size() ? VRX_ERR_BUFFER_TOO_SMALL
                                                                  : VRX_SUCCESS;
        });
}

// Returns 1 when the library became idle and 0 when it did not, not a VRX status. That is why it
// uses guarded with 0 as its fallback instead of guardedStatus.
int64_t VrxSimWaitIdle(int64_t timeoutMs)
{
    return guarded<int64_t>(0,
                            [&]() -> int64_t
                            {
                                // A wait on the library's own thread would hold up the very work
                                // it waits for, so the answer there is 0 at once.
                                if (onLibraryThread())
                                {
                                    return 0;
                                }
                                return IdleTracker::instance().waitIdle(timeoutMs) ? 1 : 0;
                            });
}
