// FETCh? and READ?: results answered as queries, under their own group and
// param, with the session's other callbacks in a fixed order.
#include <iterator>
#include <string>
#include <vector>

#include "SimTestSupport.h"

namespace vrxtest
{
namespace
{

constexpr int64_t kFetchParam = 4;
constexpr int64_t kReadParam = 5;

class FetchReadTest : public SimTest
{
protected:
    // Power, noise and peak of a result.
    static std::vector<float> values(const Captured& result)
    {
        return std::vector<float>(std::begin(result.floats), std::end(result.floats));
    }

    // The session's callbacks as words: "state 3", "data 9/5", "ack 1289", ...
    std::vector<std::string> order(int64_t session) const
    {
        std::vector<std::string> words;
        for (const auto& event : recorder.eventsOf(session))
        {
            switch (event.kind)
            {
            case Kind::Data:
                words.push_back("data " + std::to_string(event.data.group) + "/" +
                                std::to_string(event.data.param));
                break;
            case Kind::State:
                words.push_back("state " + std::to_string(event.value));
                break;
            case Kind::Accepted:
                words.push_back("ack " + std::to_string(event.value));
                break;
            case Kind::Error:
                words.push_back("error " + std::to_string(event.value));
                break;
            default:
                break;
            }
        }
        return words;
    }
};

struct StaleCase
{
    const char* name;
    std::vector<const char*> before; // messages sent before FETCh?
};

const StaleCase kStaleCases[] = {
    {"nothing measured", {}},
    {"reset after a result", {"INIT:IMM", "*RST"}},
    {"frequency changed after a result", {"INIT:IMM", "SENS:FREQ 2e9"}},
    {"zeroed after a result", {"INIT:IMM", "CAL:ZERO:AUTO ONCE"}},
};

class FetchStaleTest : public FetchReadTest, public ::testing::WithParamInterface<StaleCase>
{
};

TEST_P(FetchStaleTest, FetchRaisesDataStaleAndAnswersNothing)
{
    const int64_t session = openDefault();
    for (const char* message : GetParam().before)
    {
        sendAndSettle(session, message);
    }
    recorder.clear();
    sendAndSettle(session, "FETC?");
    EXPECT_EQ(
        (std::vector<std::string>{"error -230", "ack " + std::to_string(ack(9, kFetchParam))}),
        order(session));
}

INSTANTIATE_TEST_SUITE_P(Cases, FetchStaleTest, ::testing::ValuesIn(kStaleCases),
                         caseName<StaleCase>);

TEST_F(FetchReadTest, FetchAnswersTheLatestResultUnderItsOwnHeader)
{
    const int64_t session = openDefault();
    sendAndSettle(session, "INIT:IMM");
    const Captured last = query(session, "INIT:IMM");
    // Trigger settings do not change what the sensor reads.
    sendAndSettle(session, "TRIG:COUN 2");
    for (const char* header : {"FETC?", "FETCh1?", "fetch:scalar:power:avg?"})
    {
        const Captured fetched = query(session, header);
        EXPECT_EQ(VRX_DATA_RESULT, fetched.type) << header;
        EXPECT_EQ(9, fetched.group) << header;
        EXPECT_EQ(kFetchParam, fetched.param) << header;
        EXPECT_EQ(values(last), values(fetched)) << header;
    }
}

TEST_F(FetchReadTest, FetchInTraceModeAnswersTheLatestTrace)
{
    const int64_t session = openDefault();
    sendAndSettle(session, "SENS:FUNC TRAC;SWE:POIN 50");
    const Captured trace = query(session, "INIT:IMM");
    ASSERT_EQ(VRX_DATA_FLOAT_ARRAY, trace.type);
    const Captured fetched = query(session, "FETCh?");
    EXPECT_EQ(VRX_DATA_FLOAT_ARRAY, fetched.type);
    EXPECT_EQ(9, fetched.group);
    EXPECT_EQ(kFetchParam, fetched.param);
    EXPECT_EQ(trace.array1, fetched.array1);
}

// One result, whatever the trigger count, as the answer of READ? itself: the
// acknowledgement follows it, and idle follows the acknowledgement.
TEST_F(FetchReadTest, ReadMeasuresOnceAndAnswersBeforeItsAcknowledgement)
{
    const int64_t session = openDefault();
    sendAndSettle(session, "TRIG:COUN 3");
    recorder.clear();
    sendAndSettle(session, "READ?");
    EXPECT_EQ((std::vector<std::string>{"state 3", "data 9/" + std::to_string(kReadParam),
                                        "ack " + std::to_string(ack(9, kReadParam)), "state 0"}),
              order(session));
    const auto data = recorder.events(Kind::Data, session);
    ASSERT_EQ(1u, data.size());
    const Captured& answer = data[0].data;
    EXPECT_EQ(VRX_DATA_RESULT, answer.type);
    EXPECT_GT(answer.floats[0], 0.0f);

    EXPECT_EQ(values(answer), values(query(session, "FETC?")));
}

// The rest of the message waits for READ?'s answer, as after *OPC?.
TEST_F(FetchReadTest, CommandsAfterReadFollowItsAnswer)
{
    const int64_t session = openDefault();
    recorder.clear();
    sendAndSettle(session, "READ?;*OPC?");
    EXPECT_EQ(
        (std::vector<std::string>{"state 3", "data 9/" + std::to_string(kReadParam), "data 11/8",
                                  "ack " + std::to_string(ack(11, 8)), "state 0"}),
        order(session));
}

struct BusyCase
{
    const char* name;
    const char* start; // leaves a measurement running
};

const BusyCase kBusyCases[] = {
    {"streaming", "INIT:CONT ON"},
    {"single measurement", "INIT:IMM"},
};

class ReadBusyTest : public FetchReadTest, public ::testing::WithParamInterface<BusyCase>
{
};

TEST_P(ReadBusyTest, ReadIsRefusedWhileMeasuring)
{
    // One result per 100 s: the measurement surely still runs at READ?.
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetStreamRate(0.01));
    const int64_t session = openDefault();
    ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, GetParam().start, 1000));
    ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, "READ?", 1000));
    // An aborted measurement's due result still counts for VrxSimWaitIdle:
    // wait for the acknowledgements instead.
    ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, "ABORt", 1000));
    ASSERT_TRUE(recorder.waitFor([&](const std::vector<Event>& events)
                                 { return countKind(events, Kind::Accepted, session) == 3; }));
    EXPECT_EQ(std::vector<int64_t>{-213}, recorder.values(Kind::Error, session));
    EXPECT_TRUE(recorder.events(Kind::Data, session).empty());
    EXPECT_EQ(ack(9, kReadParam), recorder.values(Kind::Accepted, session).at(1));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadBusyTest, ::testing::ValuesIn(kBusyCases), caseName<BusyCase>);

} // namespace
} // namespace vrxtest
