// C entry points of the control interface: injected callbacks and answers.
#include "api/Guard.h"
#include "runtime/Library.h"
#include "sensor/ErrorTexts.h"
#include "OrvVrxSim.h"

using namespace orvvrx;

namespace
{

// Inclusive upper bound, 16777216, on bytes of a binary answer and on floats per array. An
// auxiliary answer at the bound holds three such arrays, about 192 MiB.
constexpr int64_t kMaxInjectedCount = 1 << 24;

// Every injection ends here, so this is where a closed or unknown session turns into
// VRX_ERR_INVALID_HANDLE for them. Otherwise the status of the session's own inject is passed
// through unchanged.
int64_t injectInto(int64_t session, Output output)
{
    const auto target = Library::instance().session(session);
    if (!target)
    {
        return VRX_ERR_INVALID_HANDLE;
    }
    return target->inject(std::move(output));
}

// Builds an output that carries only a kind and a number. What the number means depends on the
// kind: an error code, a state, or the value of an alive or accepted callback.
int64_t injectNotify(int64_t session, Notify kind, int64_t value)
{
    Output output;
    output.kind = kind;
    output.value = value;
    return injectInto(session, std::move(output));
}

// Wraps a finished datum as a DataAvailable output. The datum must be filled in before this call,
// because it is moved on to the session.
int64_t injectAnswer(int64_t session, std::shared_ptr<Datum> datum)
{
    Output output;
    output.kind = Notify::DataAvailable;
    output.datum = std::move(datum);
    return injectInto(session, std::move(output));
}

// Sets only the identifying members. The payload members keep the defaults of Datum until the
// caller fills the ones that fit the type.
std::shared_ptr<Datum> makeDatum(int64_t type, int64_t group, int64_t param)
{
    auto datum = std::make_shared<Datum>();
    datum->type = type;
    datum->group = group;
    datum->param = param;
    return datum;
}

// The lower bound matters as much as the upper one: the count is added to a pointer to form the
// end of the copied range, so a negative count would put the end before the start.
bool validCount(int64_t count)
{
    return count >= 0 && count <= kMaxInjectedCount;
}

} // namespace

int64_t VrxSimInjectError(int64_t session, int64_t code, const char* text)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            // Checked before the text is stored, so that a wrong handle does not change the text
            // kept for the code. injectInto looks the session up again, which covers a session
            // that closes in between.
            if (!Library::instance().session(session))
            {
                return VRX_ERR_INVALID_HANDLE;
            }
            // A null text leaves whatever text is already set for this code, and only the callback
            // is injected. The text is stored first so that it is in place when the callback is
            // delivered.
            if (text != nullptr)
            {
                setInjectedErrorText(code, text);
            }
            return injectNotify(session, Notify::ErrorOccurred, code);
        });
}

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
            // Limits this call to types whose payload is the three whole numbers. Other types have
            // calls of their own, and VrxSimInjectRawAnswer takes a type without checking it.
            if (type != VRX_DATA_ENUM_LIMIT && type != VRX_DATA_ENUM_PARAM &&
                type != VRX_DATA_FEATURE && type != VRX_DATA_LONG_LIMIT &&
                type != VRX_DATA_LONG_PARAM)
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            // All three values are stored whatever the type is, so a caller passes a filler for
            // the ones the type does not use.
            auto datum = makeDatum(type, group, param);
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
            // The float counterpart of the check in VrxSimInjectLongAnswer. The two lists do not
            // overlap, so a type accepted here is refused there.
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
            // Only null is refused. An empty string is a valid answer text.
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
            // Null data is allowed with length 0, which injects an empty block. Null with a
            // negative length passes this test and is refused by validCount below.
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
            // Stored as given, without a check against length, so a test can inject a status that
            // disagrees with the data.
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
            // Same order as for binary data: a null pointer with a positive count is reported as
            // such even when the count is also too large.
            if (values == nullptr && count > 0)
            {
                return VRX_ERR_NULL_POINTER;
            }
            if (!validCount(count))
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            auto datum = makeDatum(VRX_DATA_FLOAT_ARRAY, group, param);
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
            // With a positive count all three arrays are required; one null pointer is enough to
            // refuse the call.
            if ((values1 == nullptr || values2 == nullptr || values3 == nullptr) && count > 0)
            {
                return VRX_ERR_NULL_POINTER;
            }
            if (!validCount(count))
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            auto datum = makeDatum(VRX_DATA_AUX_FLOAT_ARRAY, group, param);
            // The one count applies to each array, so every pointer must lead to at least that
            // many floats.
            datum->array1.assign(values1, values1 + count);
            datum->array2.assign(values2, values2 + count);
            datum->array3.assign(values3, values3 + count);
            return injectAnswer(session, std::move(datum));
        });
}

int64_t VrxSimInjectRawAnswer(int64_t session, int64_t type, int64_t group, int64_t param)
{
    // No check of the type and no payload: the answer goes out with the payload members as
    // makeDatum left them.
    return guardedStatus([&]() -> int64_t
                         { return injectAnswer(session, makeDatum(type, group, param)); });
}
