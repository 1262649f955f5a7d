// Measuring: single and continuous results with their states, readings that
// behave like a power sensor's, traces and repeatable noise.
#include <cmath>
#include <numeric>

#include "SimTestSupport.h"

namespace vrxtest
{
namespace
{

// Measures with the simulated sensor and checks the results, the states around them and the
// statistics of the readings. Single readings are taken one by one with INIT:IMM, gathered into a
// vector and reduced to mean and deviation, and the expected levels are converted from dBm to
// watts for the comparison. Continuous tests wait until the recorder has seen enough results and
// then stop the stream or look at its pace. Level, seed and stream rate are set on the simulator
// before the session that uses them is opened.
double dbmToWatt(double dbm)
{
    return std::pow(10.0, dbm / 10.0) / 1000.0;
}

struct Stats
{
    double mean = 0.0;
    double deviation = 0.0;
};

// The values must not be empty, as the mean divides by their number. The deviation divides by n
// and not n - 1, so a single value gives 0.
Stats statsOf(const std::vector<double>& values)
{
    Stats s;
    s.mean =
        std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
    double sum = 0.0;
    for (double v : values)
    {
        sum += (v - s.mean) * (v - s.mean);
    }
    s.deviation = std::sqrt(sum / static_cast<double>(values.size()));
    return s;
}

class MeasurementTest : public SimTest
{
protected:
    // Power values of n single measurements with the current settings.
    std::vector<double> measure(int64_t session, int n)
    {
        std::vector<double> values;
        for (int i = 0; i < n; ++i)
        {
            // Each round waits for its result before the next begins. The sensor must not be
            // streaming, since INIT:IMM is then refused.
            const Captured result = query(session, "INIT:IMM");
            EXPECT_EQ(VRX_DATA_RESULT, result.type);
            values.push_back(result.floats[0]);
        }
        return values;
    }

    std::vector<int64_t> states(int64_t session) const
    {
        std::vector<int64_t> values;
        for (const auto& event : recorder.events(Kind::State, session))
        {
            values.push_back(event.value);
        }
        return values;
    }
};

TEST_F(MeasurementTest, SingleMeasurementIsFramedByStates)
{
    const int64_t session = openDefault();
    sendAndSettle(session, "INIT:IMM");
    std::vector<Kind> kinds;
    // The events aren't filtered by session, so the comparison also shows that opening the sensor
    // has recorded none.
    for (const auto& event : recorder.events())
    {
        kinds.push_back(event.kind);
    }
    // The acknowledgement comes before the measuring state: it confirms the command, not the end
    // of the measurement.
    EXPECT_EQ((std::vector<Kind>{Kind::Accepted, Kind::State, Kind::Data, Kind::State}), kinds);
    EXPECT_EQ((std::vector<int64_t>{VRX_STATE_MEASURING, VRX_STATE_IDLE}), states(session));
}

TEST_F(MeasurementTest, TriggerCountGivesThatManyResults)
{
    const int64_t session = openDefault();
    sendAndSettle(session, "TRIG:COUN 3");
    sendAndSettle(session, "INIT:IMM");
    const auto data = recorder.events(Kind::Data, session);
    ASSERT_EQ(3u, data.size());
    for (const auto& d : data)
    {
        // Results of INIT:IMM carry the pair 9 and 3, those of a continuous run 9 and 2.
        EXPECT_EQ(9, d.data.group);
        EXPECT_EQ(3, d.data.param);
    }
    // The three results share one measuring state; the sensor doesn't go idle between them.
    EXPECT_EQ((std::vector<int64_t>{VRX_STATE_MEASURING, VRX_STATE_IDLE}), states(session));
}

TEST_F(MeasurementTest, ContinuousStreamsUntilStopped)
{
    for (const char* stop : {"INIT:CONT OFF", "ABORt", "*RST"})
    {
        // Each round must start without the states and results of the round before.
        recorder.clear();
        const int64_t session = openDefault();
        sendAndSettle(session, "INIT:CONT ON");
        // Five results show that the stream really repeats before it is stopped.
        ASSERT_TRUE(recorder.waitFor([&](const std::vector<Event>& e)
                                     { return countKind(e, Kind::Data, session) >= 5; }));
        sendAndSettle(session, stop);
        const auto results = recorder.events(Kind::Data, session);
        for (const auto& r : results)
        {
            EXPECT_EQ(VRX_DATA_RESULT, r.data.type);
            EXPECT_EQ(9, r.data.group);
            EXPECT_EQ(2, r.data.param);
        }
        const auto seen = states(session);
        // The least course is waiting, measuring, some further state and idle at the end. The
        // check also guards the access to seen[1].
        ASSERT_GE(seen.size(), 4u);
        EXPECT_EQ(VRX_STATE_WAIT_FOR_TRIGGER, seen.front());
        EXPECT_EQ(VRX_STATE_MEASURING, seen[1]);
        EXPECT_EQ(VRX_STATE_IDLE, seen.back()) << stop;
        EXPECT_EQ(0, query(session, "INIT:CONT?").longs[0]);
        // The next round opens the same sensor again, so it has to be free.
        ASSERT_EQ(VRX_SUCCESS, VrxCloseSensor(session));
    }
}

TEST_F(MeasurementTest, SingleMeasurementIsRefusedWhileStreaming)
{
    const int64_t session = openDefault();
    sendAndSettle(session, "INIT:CONT ON");
    sendAndSettle(session, "INIT:IMM");
    const auto errors = recorder.events(Kind::Error, session);
    ASSERT_EQ(1u, errors.size());
    // The running stream wins: the single measurement is turned down with -213 and raises no other
    // error.
    EXPECT_EQ(-213, errors[0].value);
}

TEST_F(MeasurementTest, ReadingsAreNoisyAroundTheInputLevel)
{
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetInputLevel(-10.0));
    const int64_t session = openDefault();
    sendAndSettle(session, "CAL:ZERO:AUTO ONCE");
    const Stats stats = statsOf(measure(session, 30));
    // -10 dBm is 0.1 mW or 1e-4 W, so the mean may be off by 1e-6 W.
    EXPECT_NEAR(dbmToWatt(-10.0), stats.mean, dbmToWatt(-10.0) * 0.01);
    // Readings that were all the same would pass the check of the mean, but not this one.
    EXPECT_GT(stats.deviation, 0.0);
}

TEST_F(MeasurementTest, OffsetRaisesTheReadingLevel)
{
    const int64_t session = openDefault();
    const double plain = statsOf(measure(session, 10)).mean;
    sendAndSettle(session, "SENSe:CORRection:OFFSet 3");
    const double raised = statsOf(measure(session, 10)).mean;
    // 3 dB is a factor of 10^0.3, about 1.995. Taking the ratio of two means makes the check
    // independent of the input level.
    EXPECT_NEAR(std::pow(10.0, 0.3), raised / plain, 0.05);
}

TEST_F(MeasurementTest, AveragingLowersTheNoise)
{
    const int64_t session = openDefault();
    sendAndSettle(session, "SENS:AVER:COUN 1");
    const double noisy = statsOf(measure(session, 40)).deviation;
    sendAndSettle(session, "SENS:AVER:COUN 256");
    const double calm = statsOf(measure(session, 40)).deviation;
    // For independent noise 256 averages lower the deviation by the square root, a factor of 16.
    // Asking for more than 4 leaves room for the spread of an estimate from 40 readings.
    EXPECT_LT(calm * 4.0, noisy);
}

TEST_F(MeasurementTest, SeedMakesReadingsRepeatable)
{
    auto run = [&]
    {
        int64_t session = openDefault();
        auto values = measure(session, 5);
        EXPECT_EQ(VRX_SUCCESS, VrxCloseSensor(session));
        return values;
    };
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetSeed(99));
    const auto first = run();
    // The seed isn't set again between the two runs, so equal values mean that the noise starts
    // over with each session.
    const auto second = run();
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetSeed(100));
    const auto third = run();
    // Compared exactly, without tolerance: the same seed must give the same numbers.
    EXPECT_EQ(first, second);
    EXPECT_NE(first, third);
}

TEST_F(MeasurementTest, TraceFunctionGivesAFloatArrayOfTheSweepPoints)
{
    const int64_t session = openDefault();
    sendAndSettle(session, "SENS:FUNC TRAC");
    sendAndSettle(session, "SENS:SWE:POIN 50");
    const Captured trace = query(session, "INIT:IMM");
    EXPECT_EQ(VRX_DATA_FLOAT_ARRAY, trace.type);
    // Stops here on a short trace, as the indexes below would then be out of range.
    ASSERT_EQ(50u, trace.array1.size());
    // A pulse: the middle is far above the start.
    EXPECT_GT(trace.array1[25], 100.0f * std::abs(trace.array1[2]));
}

TEST_F(MeasurementTest, OverloadIsQuestionable)
{
    // 30 dBm is 1 W.
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetInputLevel(30.0));
    const int64_t session = openDefault();
    sendAndSettle(session, "INIT:IMM");
    const auto errors = recorder.events(Kind::Error, session);
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(-231, errors[0].value);
    // The overload adds an error but doesn't suppress the result.
    EXPECT_EQ(1, countKind(recorder.events(), Kind::Data, session));
}

TEST_F(MeasurementTest, StreamRateIsRoughlyKept)
{
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetStreamRate(50.0));
    const int64_t session = openDefault();
    // Taken before the command is sent, so the measured time includes the wait for the first
    // result.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, "INIT:CONT ON", 100));
    ASSERT_TRUE(recorder.waitFor([&](const std::vector<Event>& e)
                                 { return countKind(e, Kind::Data, session) >= 10; }));
    // Ten results at 50 per second cannot come in less than 200 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
}

} // namespace
} // namespace vrxtest
