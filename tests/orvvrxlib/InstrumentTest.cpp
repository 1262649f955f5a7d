// The sensor behaves like an instrument: one command after another, costs
// and transfer times, results paced by the measurement, program messages of
// several commands, header suffixes, non-decimal numbers, block forms and
// settings that stay with the sensor.
#include <chrono>
#include <string>
#include <vector>

#include "SimTestSupport.h"

namespace vrxtest
{
namespace
{

using std::chrono::milliseconds;

// Checks the timing and the message handling of the simulated sensor through the events it sends
// back. A test sets the simulated latency or rate, opens the default sensor, sends messages and
// lets them settle before it reads the recorder. The timing tests compare the time stamps of
// neighbouring events against lower bounds, so that a slow machine doesn't fail them. The message
// tests compare errors, answers and acknowledgements in their order, often from tables of cases.
// Where earlier events would disturb a check, the recorder is cleared first.
class InstrumentTest : public SimTest
{
};

// The cast cuts off fractions: 29.9 ms counts as 29 and fails a bound of 30, so the lower bounds
// stay strict.
template <typename Duration> int64_t ms(Duration duration)
{
    return std::chrono::duration_cast<milliseconds>(duration).count();
}

TEST_F(InstrumentTest, EachCommandsLatencyStartsWhenThePreviousFinished)
{
    constexpr int64_t kLatency = 30;
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetAckLatency(kLatency, kLatency));
    const int64_t session = openDefault();
    const auto sent = std::chrono::steady_clock::now();
    // The commands are sent without waiting in between. Latencies counted from the sending would
    // bring all three acknowledgements at about 30 ms; one after another they come no earlier than
    // 30, 60 and 90 ms.
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, "*TRG", 1000));
    }
    settle();
    const auto acks = recorder.events(Kind::Accepted, session);
    ASSERT_EQ(3u, acks.size());
    EXPECT_GE(ms(acks[0].time - sent), kLatency);
    EXPECT_GE(ms(acks[1].time - acks[0].time), kLatency);
    EXPECT_GE(ms(acks[2].time - acks[1].time), kLatency);
    EXPECT_GE(ms(acks[2].time - sent), 3 * kLatency);
}

TEST_F(InstrumentTest, ResetTakesEightLatenciesAndBlocksTheirTransferTime)
{
    constexpr int64_t kLatency = 10;
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetAckLatency(kLatency, kLatency));
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetTransferRate(1024.0 * 1024.0));
    const int64_t session = openDefault();
    // This command is there for its acknowledgement, which marks the moment from which the time of
    // the reset is counted.
    ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, "*TRG", 1000));
    ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, "*RST", 1000));
    const std::vector<uint8_t> block(100 * 1024, 0x5A);
    ASSERT_EQ(VRX_SUCCESS, VrxSendBinaryBlock(session, "CAL:DATA", block.data(),
                                              static_cast<int64_t>(block.size()), 1000));
    settle();
    const auto acks = recorder.events(Kind::Accepted, session);
    ASSERT_EQ(3u, acks.size());
    // 8 x 10 ms, so at least 80 ms.
    EXPECT_GE(ms(acks[1].time - acks[0].time), 8 * kLatency);
    // 100 KiB at 1 MiB/s: about 98 ms besides the latency.
    EXPECT_GE(ms(acks[2].time - acks[1].time), 95 + kLatency);
}

struct Pacing
{
    const char* name;
    double streamRate; // 0: the measurement model
    const char* setup;
    int64_t minimumGapMs;
};

// *CLS changes no measurement setting, so the first row shows the defaults. In the third the count
// of 8 must not matter while averaging is off, or the gap would be 400 ms. In the last 1 / 5 per
// second gives 200 ms, where the model would give 1 ms.
const Pacing kPacings[] = {
    {"fresh sensor", 0.0, "*CLS", 100},                               // 25 ms aperture x 4
    {"model", 0.0, "SENS:APER 0.03;AVER:COUN 2", 60},                 // 30 ms x 2
    {"no averaging", 0.0, "SENS:APER 0.05;AVER OFF;AVER:COUN 8", 50}, // 50 ms x 1
    {"override", 5.0, "SENS:APER 0.001;AVER:COUN 1", 200},            // the set rate wins
};

class PacingTest : public InstrumentTest, public ::testing::WithParamInterface<Pacing>
{
};

TEST_P(PacingTest, ResultsAreSpacedByTheMeasurement)
{
    const Pacing& pacing = GetParam();
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetStreamRate(pacing.streamRate));
    const int64_t session = openDefault();
    sendAndSettle(session, pacing.setup);
    // One INIT gives three results and so two gaps to measure. The leading colon starts the second
    // header from the root.
    sendAndSettle(session, "TRIG:COUN 3;:INIT:IMM");
    std::vector<Event> results;
    for (const auto& event : recorder.events(Kind::Data, session))
    {
        if (event.data.type == VRX_DATA_RESULT)
        {
            results.push_back(event);
        }
    }
    ASSERT_EQ(3u, results.size());
    // The 2 ms allow for jitter: a result delivered late shortens the gap to the next one.
    EXPECT_GE(ms(results[1].time - results[0].time), pacing.minimumGapMs - 2);
    EXPECT_GE(ms(results[2].time - results[1].time), pacing.minimumGapMs - 2);
    // A refused setup would leave other settings in force, and the gaps would prove nothing.
    EXPECT_TRUE(recorder.events(Kind::Error, session).empty());
}

INSTANTIATE_TEST_SUITE_P(Setups, PacingTest, ::testing::ValuesIn(kPacings), caseName<Pacing>);

TEST_F(InstrumentTest, MessageCarriesOutItsCommandsInOrderWithOneAcknowledgement)
{
    const int64_t session = openDefault();
    // 5 is out of range and BOGUS is unknown, which gives the two errors. The three queries give
    // the three data events, and the messages goes on after each error.
    sendAndSettle(session, "SENS:FREQ 5;BOGUS;SENS:AVER:COUN 8;COUN?;*IDN?;COUN?");
    const auto events = recorder.eventsOf(session);
    std::vector<Kind> kinds;
    for (const auto& event : events)
    {
        kinds.push_back(event.kind);
    }
    // Each command raises its own errors; answers come in order; one ack last.
    const std::vector<Kind> expected = {Kind::Error, Kind::Error, Kind::Data,
                                        Kind::Data,  Kind::Data,  Kind::Accepted};
    ASSERT_EQ(expected, kinds);
    EXPECT_EQ(-222, events[0].value);
    EXPECT_EQ(-113, events[1].value);
    // "COUN?" is looked up under SENS:AVER, also after the common command.
    EXPECT_EQ(8, events[2].data.longs[0]);
    EXPECT_EQ(VRX_DATA_STRING, events[3].data.type);
    EXPECT_EQ(8, events[4].data.longs[0]);
    // Group and parameter are packed with the parameter in the second byte, as ack() gives them.
    // The answer to COUN? and the acknowledgement of the whole message thus carry the same value.
    EXPECT_EQ(ack(3, 1), events[4].data.group | (events[4].data.param << 8));
    EXPECT_EQ(ack(3, 1), events[5].value);
    // The refused 5 has left the frequency at its default of 1 GHz.
    EXPECT_FLOAT_EQ(1e9f, query(session, "SENS:FREQ?").floats[0]);
}

// One message with the acknowledgement and the list of errors it must give. The value is 0 when
// the last header isn't known, as after BOGUS.
struct MessageCase
{
    const char* message;
    int64_t ackValue;
    std::vector<int64_t> errors;
};

// A closing ';' is harmless, but an empty command between two gives -102 and the next one is still
// carried out. A wrong suffix on a known header gives -114 and keeps its acknowledgement value,
// while a suffix where none belongs makes the header unknown: -113 and 0.
const MessageCase kMessages[] = {
    {"*TRG;", ack(11, 2), {}},
    {"*TRG;;*TRG", ack(11, 2), {-102}},
    {"SENS:FREQ 2e9;BOGUS", 0, {-113}},
    {"SENS:FREQ 2e9 ; :SENS:AVER:COUN 4", ack(3, 1), {}},
    {"SENS:AVER:COUN 4;SENS:FREQ 2e9", ack(3, 9), {}}, // from the root when not under the path
    {"SYST:NAME 'a;b';NAME?", ack(20, 27), {}},        // quotes keep their ';'
    {"SENS1:FREQ?", ack(3, 9), {}},
    {"sense1:average:count 4", ack(3, 1), {}},
    {"INIT1:CONT?;:TRIG1:COUN?;:ABOR1", ack(9, 1), {}},
    {"SENS2:FREQ?", ack(3, 9), {-114}},
    {"SENS:FREQ1?", 0, {-113}},
};

class MessageTest : public InstrumentTest, public ::testing::WithParamInterface<MessageCase>
{
};

TEST_P(MessageTest, AcknowledgedWithItsLastCommandAfterItsErrors)
{
    const MessageCase& message = GetParam();
    const int64_t session = openDefault();
    sendAndSettle(session, message.message);
    EXPECT_EQ(message.errors, recorder.values(Kind::Error, session));
    // Comparing whole lists also proves that there is exactly one acknowledgement, however many
    // commands the message has.
    EXPECT_EQ(std::vector<int64_t>{message.ackValue}, recorder.values(Kind::Accepted, session));
}

// These cases have no name field, so googletest numbers them.
INSTANTIATE_TEST_SUITE_P(Messages, MessageTest, ::testing::ValuesIn(kMessages));

TEST_F(InstrumentTest, NonDecimalNumbers)
{
    const int64_t session = openDefault();
    // Four spellings of 16: hexadecimal 10 in either case, octal 20 and binary 10000.
    for (const char* number : {"#H10", "#h10", "#Q20", "#B10000"})
    {
        // Back to 1 before each number, or a refused one would still read 16 from the round
        // before.
        sendAndSettle(session, "SENS:AVER:COUN 1");
        sendAndSettle(session, std::string("SENS:AVER:COUN ") + number);
        EXPECT_EQ(16, query(session, "SENS:AVER:COUN?").longs[0]) << number;
    }
    sendAndSettle(session, "*ESE #HFF");
    EXPECT_EQ(255, query(session, "*ESE?").longs[0]);
    sendAndSettle(session, "*ESE#H3C"); // no blank, as a script line keeps it
    EXPECT_EQ(60, query(session, "*ESE?").longs[0]);
    // The next check expects the whole error list, so earlier events have to go.
    recorder.clear();
    // G isn't a hexadecimal digit, and X in the next line names no number base. Both give -120.
    sendAndSettle(session, "SENS:AVER:COUN #H1G");
    sendAndSettle(session, "SENS:AVER:COUN #X10");
    EXPECT_EQ((std::vector<int64_t>{-120, -120}), recorder.values(Kind::Error, session));
}

struct BlockCase
{
    const char* name;
    std::string message;
    std::string stored; // empty: refused with -160
};

// In "#16" the 1 says that one digit follows and the 6 that six bytes do: 'a', ';', 'b', blank, CR
// and LF. The ';' after them separates commands again. "#0" gives no length and takes everything
// to the end. After a counted block just blanks or a separator may follow, so "#12abc" fails on
// its 'c'.
const BlockCase kBlocks[] = {
    {"indefinite keeps everything to the end", "CAL:DATA #0ab; \"x\"\r\n", "ab; \"x\"\r\n"},
    {"definite keeps blanks and separators", "CAL:DATA #16a;b \r\n;*TRG", "a;b \r\n"},
    {"definite then blanks", "CAL:DATA #13abc  \r\n", "abc"},
    {"definite too short", "CAL:DATA #15abc", ""},
    {"definite then more bytes", "CAL:DATA #12abc", ""},
    {"right after the header", "CAL:DATA#15hello", "hello"},
};

class TextBlockTest : public InstrumentTest, public ::testing::WithParamInterface<BlockCase>
{
};

TEST_P(TextBlockTest, StoredByteForByte)
{
    const BlockCase& block = GetParam();
    const int64_t session = openDefault();
    // Kept to show later that a refused block leaves the stored data as it was.
    const auto before = query(session, "CAL:DATA?").bytes;
    recorder.clear();
    sendAndSettle(session, block.message);
    // Read before the next query, so the list holds what the block itself raised.
    const auto errors = recorder.events(Kind::Error, session);
    const auto stored = query(session, "CAL:DATA?").bytes;
    if (block.stored.empty())
    {
        ASSERT_EQ(1u, errors.size());
        EXPECT_EQ(-160, errors[0].value);
        EXPECT_EQ(before, stored);
    }
    else
    {
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(block.stored, std::string(stored.begin(), stored.end()));
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, TextBlockTest, ::testing::ValuesIn(kBlocks), caseName<BlockCase>);

TEST_F(InstrumentTest, SettingsStayWithThePluggedSensorUntilResetOrUnplug)
{
    int64_t session = openDefault();
    sendAndSettle(session, "SENS:FREQ 2e9;:SYST:NAME 'bench 4';*ESE 8");
    ASSERT_EQ(VRX_SUCCESS, VrxCloseSensor(session));

    session = openDefault();
    // The settings belong to the sensor and not to the session, so a new session finds them.
    EXPECT_FLOAT_EQ(2e9f, query(session, "SENS:FREQ?").floats[0]);
    EXPECT_EQ("bench 4", query(session, "SYST:NAME?").text);
    sendAndSettle(session, "*RST");
    EXPECT_FLOAT_EQ(1e9f, query(session, "SENS:FREQ?").floats[0]);
    EXPECT_EQ("VRX-100 100417", query(session, "SYST:NAME?").text);
    EXPECT_EQ(8, query(session, "*ESE?").longs[0]); // the status enables outlive *RST

    // Moved away from the default first, so that the 1 GHz read after plugging in again must come
    // from the unplugging.
    sendAndSettle(session, "SENS:FREQ 3e9");
    ASSERT_EQ(VRX_SUCCESS, VrxCloseSensor(session));
    ASSERT_EQ(VRX_SUCCESS, VrxSimRemoveDevice(kDefaultResource));
    ASSERT_EQ(VRX_SUCCESS, VrxSimAddDevice(kDefaultResource, 1));
    session = openDefault();
    EXPECT_FLOAT_EQ(1e9f, query(session, "SENS:FREQ?").floats[0]);
}

TEST_F(InstrumentTest, StreamingEndsWithItsSession)
{
    int64_t session = openDefault();
    sendAndSettle(session, "INIT:CONT ON");
    // Closed without INIT:CONT OFF, since the closing itself has to end the stream.
    ASSERT_EQ(VRX_SUCCESS, VrxCloseSensor(session));
    session = openDefault();
    EXPECT_EQ(0, query(session, "INIT:CONT?").longs[0]);
}

} // namespace
} // namespace vrxtest
