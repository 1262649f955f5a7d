// The timing controls: refused and clamped values.
#include <cmath>
#include <limits>

#include "SimTestSupport.h"

namespace vrxtest
{
namespace
{

constexpr int64_t kHuge = std::numeric_limits<int64_t>::max();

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
                         [](const auto& info) { return std::string(info.param.name); });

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
    const std::string path = ::testing::TempDir() + "vrx_options_huge_update.bin";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    std::fputs("VRXFW 9.0\n", file);
    std::fclose(file);
    int64_t handle = 0;
    ASSERT_EQ(VRX_SUCCESS, VrxUpdateOpen(kDefaultResource, path.c_str(), &handle));
    std::remove(path.c_str());
    int32_t state = -1;
    ASSERT_EQ(0, VrxUpdateGetState(handle, &state));
    EXPECT_EQ(1, state);
    EXPECT_EQ(0, VrxUpdateGetProgress(handle));
    EXPECT_EQ(0, VrxUpdateGetError(handle));
    int64_t session = 0;
    EXPECT_EQ(VRX_ERR_IN_USE, VrxOpenSensor(kDefaultResource, &session));
    EXPECT_EQ(VRX_SUCCESS, VrxUpdateClose(&handle));
}

} // namespace
} // namespace vrxtest
