// The timing controls: refused and clamped values, and the ORVVRX_SIM_...
// variables that set them without code.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <unistd.h>
#include <utility>

#include "SimTestSupport.h"

namespace vrxtest
{
namespace
{

constexpr int64_t kHuge = std::numeric_limits<int64_t>::max();

// Starts an update of the default sensor with a valid image (0 on failure).
int64_t openUpdate()
{
    const std::string path =
        ::testing::TempDir() + "vrx_options_" + std::to_string(getpid()) + ".bin";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        ADD_FAILURE() << "cannot write " << path;
        return 0;
    }
    std::fputs("VRXFW 9.0\n", file);
    std::fclose(file);
    int64_t handle = 0;
    EXPECT_EQ(VRX_SUCCESS, VrxUpdateOpen(kDefaultResource, path.c_str(), &handle));
    std::remove(path.c_str());
    return handle;
}

class SimOptionsTest : public SimTest
{
};

TEST_F(SimOptionsTest, NegativeAndNonFiniteValuesAreRefused)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char* name;
        int64_t status;
    } calls[] = {
        {"latency", VrxSimSetAckLatency(-1, 5)},
        {"late ack", VrxSimSetAckMode(VRX_SIM_ACK_LATE, -1)},
        {"open delay", VrxSimSetOpenDelay(-1)},
        {"keep-alive", VrxSimSetKeepAlivePeriod(-1)},
        {"update duration", VrxSimSetUpdateDuration(-1)},
        {"stream rate nan", VrxSimSetStreamRate(nan)},
        {"stream rate inf", VrxSimSetStreamRate(inf)},
        {"transfer rate negative", VrxSimSetTransferRate(-1.0)},
        {"transfer rate zero", VrxSimSetTransferRate(0.0)},
        {"transfer rate inf", VrxSimSetTransferRate(inf)},
    };
    for (const auto& call : calls)
    {
        EXPECT_EQ(VRX_ERR_INVALID_ARGUMENT, call.status) << call.name;
    }
}

// Each huge value is accepted. Unclamped, it would overflow the clock and
// make its callback due at once; clamped, it stays far in the future, so an
// injected state (due now) arrives before any callback of that kind.
struct HugeCase
{
    const char* name;
    int64_t (*set)();
    Kind watched;
    // The late ack is scheduled after the answer went out: the answer to a
    // second query proves the first ack is in the queue.
    bool answersFirst;
};

const HugeCase kHugeCases[] = {
    {"latency", [] { return VrxSimSetAckLatency(kHuge, kHuge); }, Kind::Accepted, false},
    {"late_ack", [] { return VrxSimSetAckMode(VRX_SIM_ACK_LATE, kHuge); }, Kind::Accepted, true},
    {"keep_alive", [] { return VrxSimSetKeepAlivePeriod(kHuge); }, Kind::Alive, false},
};

void PrintTo(const HugeCase& c, std::ostream* os)
{
    *os << c.name;
}

class HugeTimingTest : public SimTest, public ::testing::WithParamInterface<HugeCase>
{
};

TEST_P(HugeTimingTest, IsClampedAndTheSessionStillCloses)
{
    const HugeCase& c = GetParam();
    ASSERT_EQ(VRX_SUCCESS, c.set());
    const int64_t session = openDefault();
    ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, "*IDN?", 1000));
    if (c.answersFirst)
    {
        ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, "*IDN?", 1000));
        ASSERT_TRUE(recorder.waitFor([&](const std::vector<Event>& e)
                                     { return countKind(e, Kind::Data, session) == 2; }));
    }
    ASSERT_EQ(VRX_SUCCESS, VrxSimInjectState(session, 42));
    ASSERT_TRUE(recorder.waitFor([&](const std::vector<Event>& e)
                                 { return countKind(e, Kind::State, session) == 1; }));
    EXPECT_EQ(0, countKind(recorder.events(), c.watched, session));
    EXPECT_EQ(VRX_SUCCESS, VrxCloseSensor(session));
}

INSTANTIATE_TEST_SUITE_P(Cases, HugeTimingTest, ::testing::ValuesIn(kHugeCases),
                         caseName<HugeCase>);

TEST_F(SimOptionsTest, ShortKeepAlivePeriodIsRaisedToTenMilliseconds)
{
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetKeepAlivePeriod(1));
    const int64_t session = openDefault();
    ASSERT_TRUE(recorder.waitFor([&](const std::vector<Event>& e)
                                 { return countKind(e, Kind::Alive, session) >= 6; }));
    const auto alives = recorder.events(Kind::Alive, session);
    // Each keep-alive is scheduled after the previous one was delivered.
    for (std::size_t i = 1; i < alives.size(); ++i)
    {
        EXPECT_GE(alives[i].time - alives[i - 1].time, std::chrono::milliseconds(9)) << i;
    }
}

TEST_F(SimOptionsTest, HugeUpdateDurationKeepsTheUpdateRunning)
{
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetUpdateDuration(kHuge));
    int64_t handle = openUpdate();
    ASSERT_NE(0, handle);
    int32_t state = -1;
    ASSERT_EQ(0, VrxUpdateGetState(handle, &state));
    EXPECT_EQ(1, state);
    EXPECT_EQ(0, VrxUpdateGetProgress(handle));
    EXPECT_EQ(0, VrxUpdateGetError(handle));
    int64_t session = 0;
    EXPECT_EQ(VRX_ERR_IN_USE, VrxOpenSensor(kDefaultResource, &session));
    EXPECT_EQ(VRX_SUCCESS, VrxUpdateClose(&handle));
}

// Timing from the environment, seen through behaviour only: every bound on
// a time is a lower one; counts of keep-alives before an acknowledgement
// compare two schedules of the same session thread.
struct EnvCase
{
    const char* name;
    std::vector<std::pair<const char*, const char*>> variables;
    int64_t minOpenMs = 0; // VrxOpenSensor takes at least this long
    int64_t minAckMs = 0;  // a command is acknowledged at least this late
    int minAlivesBeforeAck = 0;
    int maxAlivesBeforeAck = INT_MAX;
    int64_t minAliveGapMs = 0;  // between keep-alives
    int64_t minResultGapMs = 0; // between streamed results
    int64_t updateAtZeroMs = 0; // an update still shows progress 0 after this long
};

void PrintTo(const EnvCase& c, std::ostream* os)
{
    *os << c.name;
}

// name, variables, minOpenMs, minAckMs, min and max keep-alives before the
// ack, minAliveGapMs, minResultGapMs, updateAtZeroMs.
const EnvCase kEnvCases[] = {
    {"latency", {{"ORVVRX_SIM_ACK_LATENCY", "300"}}, 0, 300},
    {"latency_range", {{"ORVVRX_SIM_ACK_LATENCY", " 250 .. 260 "}}, 0, 250},
    // Default keep-alives (1500 ms) would not come before a 600 ms ack.
    {"keep_alive",
     {{"ORVVRX_SIM_KEEPALIVE_PERIOD", "20"}, {"ORVVRX_SIM_ACK_LATENCY", "600"}},
     0,
     600,
     5,
     INT_MAX,
     18},
    // Default keep-alives would come before an 1800 ms ack.
    {"keep_alive_off",
     {{"ORVVRX_SIM_KEEPALIVE_PERIOD", "0"}, {"ORVVRX_SIM_ACK_LATENCY", "1800"}},
     0,
     1800,
     0,
     0},
    {"keep_alive_raised", {{"ORVVRX_SIM_KEEPALIVE_PERIOD", "1"}}, 0, 0, 0, INT_MAX, 9},
    // The model's default pace is 10 results per second.
    {"stream_rate", {{"ORVVRX_SIM_STREAM_RATE", "4"}}, 0, 0, 0, INT_MAX, 0, 200},
    {"open_delay", {{"ORVVRX_SIM_OPEN_DELAY", "250"}}, 250},
    // At the default 4 s an update is 10 % through after 400 ms.
    {"update_duration", {{"ORVVRX_SIM_UPDATE_DURATION", "600000"}}, 0, 0, 0, INT_MAX, 0, 0, 400},
    // Read leniently, these would give keep-alives every 20 ms and no open delay.
    {"unparsable_ignored",
     {{"ORVVRX_SIM_KEEPALIVE_PERIOD", "20ms"},
      {"ORVVRX_SIM_OPEN_DELAY", "0x"},
      {"ORVVRX_SIM_ACK_LATENCY", "300"}},
     20,
     300,
     0,
     0},
    // Clamped instead of ignored, these would give keep-alives every 10 ms
    // and no open delay.
    {"negative_ignored",
     {{"ORVVRX_SIM_KEEPALIVE_PERIOD", "-20"},
      {"ORVVRX_SIM_OPEN_DELAY", "-5"},
      {"ORVVRX_SIM_ACK_LATENCY", "300"}},
     20,
     300,
     0,
     0},
};

class EnvTest : public SimTest, public ::testing::WithParamInterface<EnvCase>
{
protected:
    void TearDown() override
    {
        // Unset before the fixture's reset so the next test starts on defaults.
        for (const auto& variable : GetParam().variables)
        {
            unsetenv(variable.first);
        }
        SimTest::TearDown();
    }
};

TEST_P(EnvTest, ResetReadsTheTimingFromTheEnvironment)
{
    using std::chrono::milliseconds;
    const EnvCase& c = GetParam();
    for (const auto& variable : c.variables)
    {
        ASSERT_EQ(0, setenv(variable.first, variable.second, 1));
    }
    ASSERT_EQ(VRX_SUCCESS, VrxSimReset());
    ASSERT_NO_FATAL_FAILURE(recorder.install());
    ASSERT_EQ(VRX_SUCCESS, VrxOpenDriver());

    if (c.updateAtZeroMs > 0)
    {
        const auto started = std::chrono::steady_clock::now();
        int64_t handle = openUpdate();
        ASSERT_NE(0, handle);
        int32_t progress = 0;
        while (progress == 0 &&
               std::chrono::steady_clock::now() - started < milliseconds(c.updateAtZeroMs))
        {
            progress = VrxUpdateGetProgress(handle);
            std::this_thread::sleep_for(milliseconds(5));
        }
        EXPECT_EQ(0, VrxUpdateGetProgress(handle));
        ASSERT_EQ(VRX_SUCCESS, VrxUpdateClose(&handle));
    }

    const auto opening = std::chrono::steady_clock::now();
    int64_t session = 0;
    ASSERT_EQ(VRX_SUCCESS, VrxOpenSensor(kDefaultResource, &session));
    EXPECT_GE(std::chrono::steady_clock::now() - opening, milliseconds(c.minOpenMs));

    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, "*TRG", 1000));
    ASSERT_TRUE(recorder.waitFor([&](const std::vector<Event>& e)
                                 { return countKind(e, Kind::Accepted, session) == 1; }));
    const auto events = recorder.events();
    int alivesBeforeAck = 0;
    for (const Event& event : events)
    {
        if (event.kind == Kind::Accepted)
        {
            EXPECT_GE(event.time - sent, milliseconds(c.minAckMs));
            break;
        }
        alivesBeforeAck += event.kind == Kind::Alive ? 1 : 0;
    }
    EXPECT_GE(alivesBeforeAck, c.minAlivesBeforeAck);
    EXPECT_LE(alivesBeforeAck, c.maxAlivesBeforeAck);

    if (c.minAliveGapMs > 0)
    {
        ASSERT_TRUE(recorder.waitFor([&](const std::vector<Event>& e)
                                     { return countKind(e, Kind::Alive, session) >= 4; }));
        // Each keep-alive is scheduled once the previous one was delivered.
        const auto alives = recorder.events(Kind::Alive, session);
        for (std::size_t i = 1; i < alives.size(); ++i)
        {
            EXPECT_GE(alives[i].time - alives[i - 1].time, milliseconds(c.minAliveGapMs)) << i;
        }
    }
    if (c.minResultGapMs > 0)
    {
        ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, "INIT:CONT ON", 1000));
        ASSERT_TRUE(recorder.waitFor([&](const std::vector<Event>& e)
                                     { return countKind(e, Kind::Data, session) >= 3; }));
        const auto results = recorder.events(Kind::Data, session);
        for (std::size_t i = 1; i < results.size(); ++i)
        {
            EXPECT_GE(results[i].time - results[i - 1].time, milliseconds(c.minResultGapMs)) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EnvTest, ::testing::ValuesIn(kEnvCases), caseName<EnvCase>);

} // namespace
} // namespace vrxtest
