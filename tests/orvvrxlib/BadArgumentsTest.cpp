// Unknown handles, null pointers and impossible sizes get an error status
// from every call, never a crash.
#include <functional>

#include "SimTestSupport.h"

namespace vrxtest
{
namespace
{

// Passed as a handle that no open sensor has. The entries using it expect the invalid handle
// status even though their other arguments are good.
constexpr int64_t kBogus = 0x7A7A7A7A;

// One row of the table: a label for the failure message, the exact status expected and the call
// itself. The call is handed a valid open session, which rows about unknown handles or about no
// session at all leave unnamed and unused.
struct BadCall
{
    const char* name;
    int64_t expected;
    std::function<int64_t(int64_t session)> call;
};

std::vector<BadCall> badCalls()
{
    // These output buffers are static because the lambdas capture nothing and run after this
    // function has returned. Ordinary locals could not be named in them without a capture, and a
    // reference to one would dangle by then.
    static char text[64];
    static uint8_t bytes[8];
    static float floats[8];
    static int64_t a, b, c;
    static float fa, fb, fc;
    // Rows with two things wrong also fix which check comes first: "get data null" runs on a
    // session without data, yet expects the null pointer status and not the no data one. Sizes are
    // told apart too, as -5 is an invalid argument while 0 is a buffer that is too small.
    // VrxGetStringResult reports its errors negated, hence the minus signs on its three rows, and
    // with a null buffer of size 0 it gets as far as finding that there is no data.
    return {
        {"open null resource", VRX_ERR_NULL_POINTER,
         [](int64_t) { return VrxOpenSensor(nullptr, &a); }},
        {"open null session", VRX_ERR_NULL_POINTER,
         [](int64_t) { return VrxOpenSensor(kDefaultResource, nullptr); }},
        {"close unknown", VRX_ERR_INVALID_HANDLE, [](int64_t) { return VrxCloseSensor(kBogus); }},
        {"close zero", VRX_ERR_INVALID_HANDLE, [](int64_t) { return VrxCloseSensor(0); }},
        {"send unknown", VRX_ERR_INVALID_HANDLE,
         [](int64_t) { return VrxSendCommand(kBogus, "*IDN?", 100); }},
        {"send null", VRX_ERR_NULL_POINTER,
         [](int64_t s) { return VrxSendCommand(s, nullptr, 100); }},
        {"list length null", VRX_ERR_NULL_POINTER,
         [](int64_t) { return VrxGetDeviceListLength(nullptr); }},
        {"info null", VRX_ERR_NULL_POINTER,
         [](int64_t) { return VrxGetDeviceInfo(0, nullptr, text, text, &a); }},
        {"resource null", VRX_ERR_NULL_POINTER,
         [](int64_t) { return VrxGetResourceName(0, nullptr, 10); }},
        {"resource negative size", VRX_ERR_INVALID_ARGUMENT,
         [](int64_t) { return VrxGetResourceName(0, text, -5); }},
        {"resource zero size", VRX_ERR_BUFFER_TOO_SMALL,
         [](int64_t) { return VrxGetResourceName(0, text, 0); }},
        {"get data unknown", VRX_ERR_INVALID_HANDLE,
         [](int64_t) { return VrxGetData(kBogus, &a, &b, &c); }},
        {"get data null", VRX_ERR_NULL_POINTER,
         [](int64_t s) { return VrxGetData(s, &a, nullptr, &c); }},
        {"get data none", VRX_ERR_NO_DATA, [](int64_t s) { return VrxGetData(s, &a, &b, &c); }},
        {"long before data", VRX_ERR_NO_DATA,
         [](int64_t s) { return VrxGetLongResult(s, &a, &b, &c); }},
        {"long null", VRX_ERR_NULL_POINTER,
         [](int64_t s) { return VrxGetLongResult(s, &a, &b, nullptr); }},
        {"float unknown", VRX_ERR_INVALID_HANDLE,
         [](int64_t) { return VrxGetFloatResult(kBogus, &fa, &fb, &fc); }},
        {"bitfield null", VRX_ERR_NULL_POINTER,
         [](int64_t s) { return VrxGetBitfieldResult(s, nullptr, &b, &c); }},
        {"binary length null", VRX_ERR_NULL_POINTER,
         [](int64_t s) { return VrxGetBinaryResultLength(s, nullptr); }},
        {"binary negative", VRX_ERR_INVALID_ARGUMENT,
         [](int64_t s) { return VrxGetBinaryResult(s, bytes, -1, &a); }},
        {"binary null buffer", VRX_ERR_NULL_POINTER,
         [](int64_t s) { return VrxGetBinaryResult(s, nullptr, 8, &a); }},
        {"array negative", VRX_ERR_INVALID_ARGUMENT,
         [](int64_t s) { return VrxGetFloatArray(s, floats, -3, &a); }},
        {"array null written", VRX_ERR_NULL_POINTER,
         [](int64_t s) { return VrxGetFloatArray(s, floats, 8, nullptr); }},
        {"aux null", VRX_ERR_NULL_POINTER,
         [](int64_t s) { return VrxGetAuxFloatArray(s, floats, nullptr, floats, 8, &a); }},
        {"aux length unknown", VRX_ERR_INVALID_HANDLE,
         [](int64_t) { return VrxGetAuxFloatArrayLength(kBogus, &a); }},
        {"string unknown", -VRX_ERR_INVALID_HANDLE,
         [](int64_t) { return VrxGetStringResult(kBogus, text, sizeof(text)); }},
        {"string negative", -VRX_ERR_INVALID_ARGUMENT,
         [](int64_t s) { return VrxGetStringResult(s, text, -1); }},
        {"string before data", -VRX_ERR_NO_DATA,
         [](int64_t s) { return VrxGetStringResult(s, nullptr, 0); }},
        {"error text null", VRX_ERR_NULL_POINTER,
         [](int64_t) { return VrxGetErrorText(-113, nullptr, 10); }},
        {"error text negative", VRX_ERR_INVALID_ARGUMENT,
         [](int64_t) { return VrxGetErrorText(-113, text, -1); }},
        {"sim log unknown", VRX_ERR_INVALID_HANDLE,
         [](int64_t) { return VrxSimGetCommandCount(kBogus, &a); }},
        {"sim inject unknown", VRX_ERR_INVALID_HANDLE,
         [](int64_t) { return VrxSimInjectError(kBogus, -100, nullptr); }},
        {"sim latency reversed", VRX_ERR_INVALID_ARGUMENT,
         [](int64_t) { return VrxSimSetAckLatency(5, 1); }},
        {"sim ack mode", VRX_ERR_INVALID_ARGUMENT, [](int64_t) { return VrxSimSetAckMode(9, 0); }},
        {"sim rate", VRX_ERR_INVALID_ARGUMENT, [](int64_t) { return VrxSimSetStreamRate(-1.0); }},
        {"sim session unknown resource", VRX_ERR_NOT_FOUND,
         [](int64_t) { return VrxSimGetSession("nothing", &a); }},
    };
}

class BadArgumentsTest : public SimTest
{
};

// Runs the whole table on one session. No row sends a valid command to it, so it holds no answer
// and the rows expecting the no data status stay true wherever they stand in the table. A new row
// that makes the sensor answer would break them.
TEST_F(BadArgumentsTest, EveryCallAnswersWithAnErrorStatus)
{
    const int64_t session = openDefault();
    // The device information and resource name rows ask for index 0, so the list is locked first
    // and their result turns on the bad argument.
    ASSERT_EQ(VRX_SUCCESS, VrxLockDeviceList());
    for (const auto& bad : badCalls())
    {
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the name
        // tells which row it was.
        EXPECT_EQ(bad.expected, bad.call(session)) << bad.name;
    }
}

// Closing the driver ends the sessions that are still open. Their handles are refused afterwards,
// and a sensor can be opened again once the driver is.
TEST_F(BadArgumentsTest, CallsWorkAgainAfterReopeningTheDriver)
{
    ASSERT_EQ(VRX_SUCCESS, VrxOpenDriver()); // already open: nothing changes
    const int64_t session = openDefault();
    // The session is deliberately left open here, so that the next check sees a handle made
    // invalid by the driver closing and not by VrxCloseSensor.
    ASSERT_EQ(VRX_SUCCESS, VrxCloseDriver());
    EXPECT_EQ(VRX_ERR_INVALID_HANDLE, VrxSendCommand(session, "*IDN?", 100));
    ASSERT_EQ(VRX_SUCCESS, VrxOpenDriver());
    const int64_t again = openDefault();
    // A full query through the new session proves that sending, answering and the recorder's
    // callbacks work again, not just that opening returned a handle.
    EXPECT_EQ("Orvelan,VRX-100,100417,2.23.3.0", query(again, "*IDN?").text);
}

} // namespace
} // namespace vrxtest
