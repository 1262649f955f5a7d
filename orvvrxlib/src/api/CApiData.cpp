// C entry points: VrxGetData and the getters of the current datum.
#include <algorithm>
#include <cstring>

#include "api/Guard.h"
#include "runtime/Library.h"
#include "OrvVrxLib.h"

using namespace orvvrx;

namespace
{

// Runs read on the session's current datum if accepts(its type) holds;
// VRX_ERR_NO_DATA for a datum of any other type.
template <typename Accepts, typename Read>
int64_t withDatum(int64_t session, Accepts accepts, Read&& read)
{
    // The handle is looked up afresh on each call, and target stays in scope until the read has
    // returned.
    const auto target = Library::instance().openSession(session);
    if (!target)
    {
        return VRX_ERR_INVALID_HANDLE;
    }
    // read runs inside withCurrent and sees the datum by const reference, so a getter has to copy
    // out what it needs there and keep no pointer into the datum. The result of read becomes the
    // status of the C call. For a datum of another type read does not run, which leaves the
    // caller's output variables as they were.
    return target->withCurrent([&](const Datum& datum) -> int64_t
                               { return accepts(datum.type) ? read(datum) : VRX_ERR_NO_DATA; });
}

// Builds the accepts test for getters that serve a single type. wanted is captured by value, so
// the returned lambda outlives this call.
auto typeIs(int64_t wanted)
{
    return [wanted](int64_t type) { return type == wanted; };
}

// The two ENUM types also pass isBitfieldType, so VrxGetLongResult and VrxGetBitfieldResult both
// answer for them, from the same Datum::longs. The two LONG types pass only here.
bool isLongType(int64_t type)
{
    return type == VRX_DATA_ENUM_LIMIT || type == VRX_DATA_ENUM_PARAM ||
           type == VRX_DATA_LONG_LIMIT || type == VRX_DATA_LONG_PARAM;
}

// Enumerated answers are bit fields too: the program reads them either way.
bool isBitfieldType(int64_t type)
{
    // VRX_DATA_FEATURE passes here but not in isLongType, so VrxGetLongResult answers
    // VRX_ERR_NO_DATA for it.
    return type == VRX_DATA_ENUM_LIMIT || type == VRX_DATA_ENUM_PARAM || type == VRX_DATA_FEATURE;
}

// A type accepted here has to fill all three elements of Datum::floats, since getThree copies the
// three of them whatever the type.
bool isFloatType(int64_t type)
{
    return type == VRX_DATA_FLOAT_LIMIT || type == VRX_DATA_FLOAT_PARAM || type == VRX_DATA_RESULT;
}

// A binary answer may carry a status that its getters fail with.
template <typename Read> int64_t withBinary(int64_t session, Read&& read)
{
    // The type is tested first, then lengthStatus. A nonzero lengthStatus is returned as it is,
    // before read runs, so the binary getters leave their outputs alone in that case.
    return withDatum(session, typeIs(VRX_DATA_BINARY),
                     [&](const Datum& datum) -> int64_t
                     { return datum.lengthStatus != 0 ? datum.lengthStatus : read(datum); });
}

// The getters of three values: the long, bitfield and float results.
template <typename T, typename Accepts>
int64_t getThree(int64_t session, Accepts accepts, T (Datum::*values)[3], T* value1, T* value2,
                 T* value3)
{
    // values points to a member array of Datum, so one body serves both Datum::longs and
    // Datum::floats, and T ties the output pointers to the element type.
    return guardedStatus(
        [&]() -> int64_t
        {
            // Checked before the handle, so a null pointer together with a bad handle gives
            // VRX_ERR_NULL_POINTER. All three pointers are required, even from a caller who wants
            // one value.
            if (value1 == nullptr || value2 == nullptr || value3 == nullptr)
            {
                return VRX_ERR_NULL_POINTER;
            }
            return withDatum(session, accepts,
                             [&](const Datum& datum) -> int64_t
                             {
                                 *value1 = (datum.*values)[0];
                                 *value2 = (datum.*values)[1];
                                 *value3 = (datum.*values)[2];
                                 return VRX_SUCCESS;
                             });
        });
}

// The array length getters: the length of array1 in a datum of that type.
int64_t getArrayLength(int64_t session, int64_t type, int64_t* count)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            if (count == nullptr)
            {
                return VRX_ERR_NULL_POINTER;
            }
            // The length counts floats, not bytes: an array1 of 5 values gives 5, which is the
            // count to pass to the matching array getter.
            return withDatum(session, typeIs(type),
                             [&](const Datum& datum) -> int64_t
                             {
                                 *count = static_cast<int64_t>(datum.array1.size());
                                 return VRX_SUCCESS;
                             });
        });
}

// Copies min(count, values) floats; VRX_ERR_BUFFER_TOO_SMALL when cut.
int64_t copyFloats(const std::vector<float>& values, float* buffer, int64_t count)
{
    // count must not be negative here: the cast would turn -1 into the largest size_t, and min
    // would then pick the whole array whatever room the buffer has. Both callers refuse such a
    // count first.
    const std::size_t n = std::min(values.size(), static_cast<std::size_t>(count));
    // The callers let a null buffer through when count is 0, and memcpy must not be given a null
    // pointer even for zero bytes.
    if (n > 0)
    {
        std::memcpy(buffer, values.data(), n * sizeof(float));
    }
    // With 5 values and a count of 3, three floats are copied and the result is
    // VRX_ERR_BUFFER_TOO_SMALL. A count of 0 gives the same status for those 5 values, but
    // VRX_SUCCESS for an empty array.
    return n < values.size() ? VRX_ERR_BUFFER_TOO_SMALL : VRX_SUCCESS;
}

} // namespace

// Steps through the session's data with takeNext, while the getters below read the current datum
// through withCurrent. The type reported here tells the caller which getter will accept the datum;
// the others answer VRX_ERR_NO_DATA.
int64_t VrxGetData(int64_t session, int64_t* type, int64_t* group, int64_t* param)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            if (type == nullptr || group == nullptr || param == nullptr)
            {
                return VRX_ERR_NULL_POINTER;
            }
            const auto target = Library::instance().openSession(session);
            if (!target)
            {
                return VRX_ERR_INVALID_HANDLE;
            }
            return target->takeNext(type, group, param);
        });
}

// Goes through withBinary like VrxGetBinaryResult, so a datum with a nonzero lengthStatus fails
// here with the same status as there.
int64_t VrxGetBinaryResultLength(int64_t session, int64_t* length)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            if (length == nullptr)
            {
                return VRX_ERR_NULL_POINTER;
            }
            return withBinary(session,
                              [&](const Datum& datum) -> int64_t
                              {
                                  *length = static_cast<int64_t>(datum.bytes.size());
                                  return VRX_SUCCESS;
                              });
        });
}

int64_t VrxGetBinaryResult(int64_t session, void* buffer, int64_t length, int64_t* written)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            // A null buffer is accepted with a length of 0, but written is required in every call.
            if (written == nullptr || (buffer == nullptr && length > 0))
            {
                return VRX_ERR_NULL_POINTER;
            }
            // Has to come before the cast to size_t below, which would make a huge length out of a
            // negative one.
            if (length < 0)
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            return withBinary(session,
                              [&](const Datum& datum) -> int64_t
                              {
                                  // The smaller of the two sizes bounds the copy: 10 bytes of data
                                  // and a length of 4 copy 4 bytes and set *written to 4.
                                  const std::size_t n = std::min(datum.bytes.size(),
                                                                 static_cast<std::size_t>(length));
                                  if (n > 0)
                                  {
                                      std::memcpy(buffer, datum.bytes.data(), n);
                                  }
                                  *written = static_cast<int64_t>(n);
                                  // A cut copy is reported as a failure although the buffer and
                                  // *written are filled, so the caller may use that first part.
                                  return n < datum.bytes.size() ? VRX_ERR_BUFFER_TOO_SMALL
                                                                : VRX_SUCCESS;
                              });
        });
}

int64_t VrxGetBitfieldResult(int64_t session, int64_t* value1, int64_t* value2, int64_t* value3)
{
    return getThree(session, isBitfieldType, &Datum::longs, value1, value2, value3);
}

int64_t VrxGetLongResult(int64_t session, int64_t* value1, int64_t* value2, int64_t* value3)
{
    return getThree(session, isLongType, &Datum::longs, value1, value2, value3);
}

int64_t VrxGetFloatResult(int64_t session, float* value1, float* value2, float* value3)
{
    return getThree(session, isFloatType, &Datum::floats, value1, value2, value3);
}

int64_t VrxGetFloatArrayLength(int64_t session, int64_t* count)
{
    return getArrayLength(session, VRX_DATA_FLOAT_ARRAY, count);
}

// Works like VrxGetBinaryResult, but count and *written are in floats, and no lengthStatus is
// consulted.
int64_t VrxGetFloatArray(int64_t session, float* buffer, int64_t count, int64_t* written)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            if (written == nullptr || (buffer == nullptr && count > 0))
            {
                return VRX_ERR_NULL_POINTER;
            }
            if (count < 0)
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            return withDatum(session, typeIs(VRX_DATA_FLOAT_ARRAY),
                             [&](const Datum& datum) -> int64_t
                             {
                                 // The status is kept until *written is set, so that a cut copy
                                 // reports its count too: 5 values with a count of 3 give *written
                                 // 3 and VRX_ERR_BUFFER_TOO_SMALL.
                                 const int64_t status = copyFloats(datum.array1, buffer, count);
                                 *written =
                                     std::min(count, static_cast<int64_t>(datum.array1.size()));
                                 return status;
                             });
        });
}

int64_t VrxGetAuxFloatArrayLength(int64_t session, int64_t* count)
{
    return getArrayLength(session, VRX_DATA_AUX_FLOAT_ARRAY, count);
}

// Fills three parallel buffers, each with room for count floats, from the three arrays of one
// datum.
int64_t VrxGetAuxFloatArray(int64_t session, float* values1, float* values2, float* values3,
                            int64_t count, int64_t* written)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            // One null buffer among the three is enough to fail the call, unless count is 0 and
            // nothing is copied.
            const bool missing = values1 == nullptr || values2 == nullptr || values3 == nullptr;
            if (written == nullptr || (missing && count > 0))
            {
                return VRX_ERR_NULL_POINTER;
            }
            if (count < 0)
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            return withDatum(session, typeIs(VRX_DATA_AUX_FLOAT_ARRAY),
                             [&](const Datum& datum) -> int64_t
                             {
                                 // Each copy is bounded by the size of its own array, while the
                                 // returned status and *written follow array1, the array that
                                 // VrxGetAuxFloatArrayLength measures.
                                 int64_t status = copyFloats(datum.array1, values1, count);
                                 copyFloats(datum.array2, values2, count);
                                 copyFloats(datum.array3, values3, count);
                                 *written =
                                     std::min(count, static_cast<int64_t>(datum.array1.size()));
                                 return status;
                             });
        });
}

// Serves two uses: a null buffer with size 0 asks for the text length, and a buffer with a size of
// at least 1 receives the text.
int64_t VrxGetStringResult(int64_t session, char* buffer, int64_t size)
{
    // Lengths share the result with failures, so failures are negated.
    return guarded<int64_t>(-VRX_ERR_INTERNAL,
                            [&]() -> int64_t
                            {
                                if (size < 0)
                                {
                                    return -VRX_ERR_INVALID_ARGUMENT;
                                }
                                if (buffer == nullptr && size > 0)
                                {
                                    return -VRX_ERR_NULL_POINTER;
                                }
                                // Holds the length apart from the status, because withDatum's own
                                // return value carries failures. It stays VRX_SUCCESS when text is
                                // copied.
                                int64_t result = VRX_SUCCESS;
                                const int64_t status = withDatum(
                                    session, typeIs(VRX_DATA_STRING),
                                    [&](const Datum& datum) -> int64_t
                                    {
                                        if (buffer == nullptr)
                                        {
                                            // The terminator is not counted, so a caller needs a
                                            // buffer of this length plus 1 for the whole text.
                                            result = static_cast<int64_t>(datum.text.size());
                                            return VRX_SUCCESS;
                                        }
                                        // Without this case size - 1 would be -1 and its cast a
                                        // huge room for the copy.
                                        if (size == 0)
                                        {
                                            return VRX_ERR_BUFFER_TOO_SMALL;
                                        }
                                        // One byte is set aside for the terminator: a text of 10
                                        // characters and a size of 4 give 3 characters and the
                                        // zero. A cut text still returns VRX_SUCCESS, unlike in
                                        // the array getters.
                                        const std::size_t n = std::min(
                                            datum.text.size(), static_cast<std::size_t>(size - 1));
                                        std::memcpy(buffer, datum.text.data(), n);
                                        buffer[n] = '\0';
                                        return VRX_SUCCESS;
                                    });
                                // The lambda and withDatum use plain status values, and they are
                                // negated once, here. The early returns above negate their own.
                                return status != VRX_SUCCESS ? -status : result;
                            });
}
