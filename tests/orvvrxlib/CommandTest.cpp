// Commands: parsing, acknowledgement values, errors and their texts, the
// order of a command's callbacks and the acknowledgement modes.
#include <chrono>
#include <cstring>

#include "SimTestSupport.h"

namespace vrxtest
{
namespace
{

struct Acknowledged
{
    const char* command;
    // Group and parameter packed into one number, the group in the low byte: ack(3, 9) for
    // SENS:FREQ is 3 + 9 * 256 = 2307. Different spellings of a command must give the same value.
    int64_t value;
};

// Short, long and mixed-case forms, optional nodes, queries and settings.
const Acknowledged kAcknowledged[] = {
    {"*RST", ack(11, 1)},
    {"*TRG", ack(11, 2)},
    {"*IDN?", ack(11, 3)},
    {"*tst?", ack(11, 4)},
    {"ABORt", ack(9, 1)},
    {"INIT:CONT OFF", ack(9, 2)},
    {"initiate:continuous?", ack(9, 2)},
    {"TRIGger:COUNt 2", ack(9, 7)},
    {"TRIG:DEL 10 ms", ack(9, 8)},
    {"TRIG:IMM", ack(9, 11)},
    {"TRIG:LEV 1e-5", ack(9, 12)},
    {"CAL:DATA?", ack(1, 1)},
    {"CAL:ZERO:AUTO ONCE", ack(1, 2)},
    {"CALibration:DATA:LENGth?", ack(1, 3)},
    {"SENS:BWID:VID:LIST?", ack(2, 2)},
    {"SENSe:POWer:AVG:BUFFer:INFO?", ack(2, 12)},
    {"sense:avg:buffer:info?", ack(2, 12)},
    {"SENS:AVER:COUN 8", ack(3, 1)},
    {"SENS:AVER:COUN:AUTO ON", ack(3, 2)},
    {"SENS:AVER ON", ack(3, 4)},
    {"SENSe:AVERage:STATe?", ack(3, 4)},
    {"SENSe:CORRection:OFFSet 3", ack(3, 6)},
    {"SENS:FREQ 1e9", ack(3, 9)},
    {"SENSe:FREQuency 1e9", ack(3, 9)},
    {"sense:frequency 1e9", ack(3, 9)},
    {":SENS:FREQ?", ack(3, 9)},
    {"SENS:FUNC \"BURSt\"", ack(3, 10)},
    {"SENS:RANG 1", ack(3, 12)},
    {"SENS:APER 0.01", ack(4, 1)},
    {"SENS:POW:APER?", ack(4, 1)},
    {"SENS:BUFF:SIZE 4", ack(4, 2)},
    {"SENS:SWE:POIN 100", ack(7, 3)},
    {"SENS:SWE:TIME 5 ms", ack(7, 5)},
    {"SYST:INFO?", ack(8, 1)},
    {"SYST:MINP?", ack(8, 5)},
    {"SYST:FEAT?", ack(8, 10)},
    {"SYST:LIM?", ack(8, 11)},
    {"SENS:TRAC:MEAS:STAT ON", ack(16, 1)},
    {"SENS:TRAC:MEAS:ALG PEAK", ack(16, 2)},
    {"SYST:ERR:CODE?", ack(20, 21)},
    {"SYSTem:ERRor:CODE:NEXT?", ack(20, 21)},
    {"SYST:NAME 'x'", ack(20, 27)},
    {"SYST:SENS:NAME?", ack(20, 27)},
};

class AcknowledgementTest : public SimTest, public ::testing::WithParamInterface<Acknowledged>
{
};

// Runs once for each row of the table on a newly opened session. Exactly one acknowledgement and
// no error are allowed, so a row must hold a command that is valid with the sensor's default
// settings.
TEST_P(AcknowledgementTest, AcknowledgedWithGroupAndParam)
{
    const int64_t session = openDefault();
    sendAndSettle(session, GetParam().command);
    const auto acks = recorder.events(Kind::Accepted, session);
    ASSERT_EQ(1u, acks.size());
    EXPECT_EQ(GetParam().value, acks[0].value);
    EXPECT_EQ(0, countKind(recorder.events(), Kind::Error));
}

INSTANTIATE_TEST_SUITE_P(CommandTable, AcknowledgementTest, ::testing::ValuesIn(kAcknowledged));

// A command that fails, the error it raises and the value it is still acknowledged with. ackValue
// is 0 when the header could not be matched to a command, and the command's usual value when only
// its form or its arguments were wrong.
struct Refused
{
    const char* command;
    int64_t error;
    int64_t ackValue;
};

// The same code can go with either kind of acknowledgement: FOO and *RST? both raise -113, but
// *RST is a known command without a query form and keeps ack(11, 1). SENS:FREQuencies? fails
// because a node must be the short or the long form and nothing beyond it. In the last row #15
// promises five bytes and only three follow.
const Refused kRefused[] = {
    {"SENS:FRQ 1e9", -113, 0},
    {"FOO", -113, 0},
    {"SENS:FREQuencies?", -113, 0},
    {"", -102, 0},
    {"SENS::FREQ", -102, 0},
    {"SENS:FREQ?? ", -102, 0},
    {"SENS:ABCDEFGHIJKLMN", -112, 0},
    {"*RST?", -113, ack(11, 1)},
    {"*IDN", -113, ack(11, 3)},
    {"SENS:FREQ", -109, ack(3, 9)},
    {"SENS:FREQ 1e9,2e9", -108, ack(3, 9)},
    {"SENS:FREQ abc", -120, ack(3, 9)},
    {"SENS:FREQ 1 ms", -120, ack(3, 9)},
    {"SENS:FREQ 1e12", -222, ack(3, 9)},
    {"SENS:AVER:COUN 0", -222, ack(3, 1)},
    {"SENS:FUNC CIRCLE", -224, ack(3, 10)},
    {"SENS:AVER MAYBE", -224, ack(3, 4)},
    {"SENS:FREQ? SIDEWAYS", -224, ack(3, 9)},
    {"*IDN? 1", -108, ack(11, 3)},
    {"ABOR now", -108, ack(9, 1)},
    {"SYST:NAME \"unterminated", -141, ack(20, 27)},
    {"CAL:DATA", -109, ack(1, 1)},
    {"CAL:DATA #15abc", -160, ack(1, 1)},
};

class RefusedCommandTest : public SimTest, public ::testing::WithParamInterface<Refused>
{
};

// The acknowledgement means that the command was dealt with, not that it worked. A client must
// therefore look at the errors that came before it.
TEST_P(RefusedCommandTest, RaisesTheErrorThenIsStillAcknowledged)
{
    const Refused& r = GetParam();
    const int64_t session = openDefault();
    sendAndSettle(session, r.command);
    // Events are taken unfiltered, so a refused query that also sent an answer would break the
    // count of two.
    const auto events = recorder.events();
    ASSERT_EQ(2u, events.size()) << r.command;
    EXPECT_EQ(Kind::Error, events[0].kind);
    EXPECT_EQ(r.error, events[0].value);
    EXPECT_EQ(Kind::Accepted, events[1].kind);
    EXPECT_EQ(r.ackValue, events[1].value);
}

INSTANTIATE_TEST_SUITE_P(Errors, RefusedCommandTest, ::testing::ValuesIn(kRefused));

class CommandTest : public SimTest
{
};

// The range check must come before the value is stored: 1e12 is refused and the query still gives
// 2e9.
TEST_F(CommandTest, RefusedSettingKeepsTheOldValue)
{
    const int64_t session = openDefault();
    sendAndSettle(session, "SENS:FREQ 2e9");
    sendAndSettle(session, "SENS:FREQ 1e12");
    EXPECT_FLOAT_EQ(2e9f, query(session, "SENS:FREQ?").floats[0]);
}

TEST_F(CommandTest, ErrorTextsOfRaisedCodes)
{
    struct Text
    {
        int64_t code;
        const char* text;
    };
    const Text texts[] = {{-113, "Undefined header"},
                          {-224, "Illegal parameter value"},
                          {-109, "Missing parameter"},
                          {-222, "Data out of range"},
                          {VRX_ERR_IN_USE, "Sensor in use by another session or program"}};
    for (const auto& t : texts)
    {
        char buffer[128] = {};
        // Passing one byte less than the zeroed buffer holds leaves a terminator in place whatever
        // the library writes.
        EXPECT_EQ(VRX_SUCCESS, VrxGetErrorText(t.code, buffer, sizeof(buffer) - 1));
        EXPECT_STREQ(t.text, buffer);
    }
    char unknown[128] = {};
    EXPECT_EQ(VRX_SUCCESS, VrxGetErrorText(-12345, unknown, sizeof(unknown) - 1));
    // Only some text is required for a code the library does not know; its wording is left open.
    EXPECT_STRNE("", unknown);
}

// The text has 16 characters. Size 5 gives "Undef" and leaves byte 5 alone, size 16 gives the
// whole text without a terminator, size 17 adds the terminator and size 0 writes nothing. Callers
// that need a terminated string must provide for it themselves.
TEST_F(CommandTest, ErrorTextWritesAtMostSizeBytesAndTerminatesOnlyWithRoom)
{
    const std::string full = "Undefined header";
    char buffer[32];
    // Filling with '#' makes a byte the call did not write visible, which a zeroed buffer would
    // hide.
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(VRX_SUCCESS, VrxGetErrorText(-113, buffer, 5));
    EXPECT_EQ("Undef", std::string(buffer, 5));
    EXPECT_EQ('#', buffer[5]);

    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(VRX_SUCCESS, VrxGetErrorText(-113, buffer, static_cast<int64_t>(full.size())));
    EXPECT_EQ('#', buffer[full.size()]);

    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(VRX_SUCCESS, VrxGetErrorText(-113, buffer, static_cast<int64_t>(full.size()) + 1));
    EXPECT_EQ(full, std::string(buffer));

    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(VRX_SUCCESS, VrxGetErrorText(-113, buffer, 0));
    EXPECT_EQ('#', buffer[0]);
}

// The library keeps at most 127 bytes of an injected text and returns them for the injected code.
// The buffer offers 299 bytes, so the cut from 300 to 127 cannot come from the size passed in.
TEST_F(CommandTest, InjectedErrorTextIsBoundedTo127Bytes)
{
    const int64_t session = openDefault();
    const std::string longText(300, 'e');
    ASSERT_EQ(VRX_SUCCESS, VrxSimInjectError(session, 4711, longText.c_str()));
    settle();
    const auto errors = recorder.events(Kind::Error, session);
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(4711, errors[0].value);

    char buffer[300];
    std::memset(buffer, 0, sizeof(buffer));
    ASSERT_EQ(VRX_SUCCESS, VrxGetErrorText(4711, buffer, sizeof(buffer) - 1));
    EXPECT_EQ(std::string(127, 'e'), std::string(buffer));
}

// The first query succeeds and gives data, then its acknowledgement. The second has a bad argument
// and gives an error, then its acknowledgement, with no data. Since the acknowledgement comes
// last, a client can take it as the end of a command.
TEST_F(CommandTest, OneCommandsCallbacksComeAsErrorsThenAnswerThenAck)
{
    const int64_t session = openDefault();
    sendAndSettle(session, "SENS:FREQ? MAX");
    sendAndSettle(session, "SENS:FREQ? NOPE");
    const auto events = recorder.events();
    ASSERT_EQ(4u, events.size());
    EXPECT_EQ(Kind::Data, events[0].kind);
    EXPECT_EQ(Kind::Accepted, events[1].kind);
    EXPECT_EQ(Kind::Error, events[2].kind);
    EXPECT_EQ(Kind::Accepted, events[3].kind);
}

TEST_F(CommandTest, CommandsAreAcknowledgedInOrderOnALibraryThreadAfterALatency)
{
    // With a range of 5 to 20 ms a later command could draw a shorter delay than an earlier one;
    // the order must hold all the same.
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetAckLatency(5, 20));
    const int64_t session = openDefault();
    const char* commands[] = {"SENS:FREQ 1e9", "SENS:AVER:COUN 2", "*TRG", "SENS:RANG 0"};
    std::vector<std::chrono::steady_clock::time_point> sent;
    for (const char* command : commands)
    {
        // Taken before the send, so the time measured below includes the whole latency and cannot
        // come out too short.
        sent.push_back(std::chrono::steady_clock::now());
        ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, command, 1000));
    }
    settle();

    const auto acks = recorder.events(Kind::Accepted, session);
    ASSERT_EQ(4u, acks.size());
    const int64_t expected[] = {ack(3, 9), ack(3, 1), ack(11, 2), ack(3, 12)};
    for (std::size_t i = 0; i < acks.size(); ++i)
    {
        EXPECT_EQ(expected[i], acks[i].value);
        // Callbacks must not run inside VrxSendCommand on the caller's thread.
        EXPECT_NE(std::this_thread::get_id(), acks[i].thread);
        EXPECT_GE(acks[i].time - sent[i], std::chrono::milliseconds(5));
    }
}

// An answer comes before its acknowledgement in the usual mode as well, so the order alone would
// prove little. What shows the late mode is the gap of at least 50 ms between the two.
TEST_F(CommandTest, LateAcknowledgementFollowsTheAnswer)
{
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetAckMode(VRX_SIM_ACK_LATE, 50));
    const int64_t session = openDefault();
    sendAndSettle(session, "*IDN?");
    const auto events = recorder.events();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(Kind::Data, events[0].kind);
    EXPECT_EQ(Kind::Accepted, events[1].kind);
    EXPECT_EQ(ack(11, 3), events[1].value);
    EXPECT_GE(events[1].time - events[0].time, std::chrono::milliseconds(50));
}

// Without acknowledgements a client cannot tell from callbacks that a setting was taken, so the
// value is read back. The query still gets its answer, as only the acknowledgement is held back.
TEST_F(CommandTest, NeverAcknowledgedCommandsStillTakeEffect)
{
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetAckMode(VRX_SIM_ACK_NEVER, 0));
    const int64_t session = openDefault();
    sendAndSettle(session, "SENS:FREQ 3e9");
    const Captured answer = query(session, "SENS:FREQ?");
    EXPECT_FLOAT_EQ(3e9f, answer.floats[0]);
    EXPECT_EQ(0, countKind(recorder.events(), Kind::Accepted));
}

// Injected events need no command behind them. Their values arrive unchanged and in the order of
// injection, even an acknowledgement value the test made up.
TEST_F(CommandTest, InjectedAckAndKeepAliveReachTheCallbacks)
{
    const int64_t session = openDefault();
    ASSERT_EQ(VRX_SUCCESS, VrxSimInjectAck(session, 0x1234));
    ASSERT_EQ(VRX_SUCCESS, VrxSimInjectStillAlive(session, 7));
    ASSERT_EQ(VRX_SUCCESS, VrxSimInjectState(session, VRX_STATE_WAIT_FOR_TRIGGER));
    settle();
    const auto events = recorder.events();
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(Kind::Accepted, events[0].kind);
    EXPECT_EQ(0x1234, events[0].value);
    EXPECT_EQ(Kind::Alive, events[1].kind);
    EXPECT_EQ(7, events[1].value);
    EXPECT_EQ(Kind::State, events[2].kind);
    EXPECT_EQ(VRX_STATE_WAIT_FOR_TRIGGER, events[2].value);
}

// Both settings are first moved away from their defaults, so reading 1e9 and 4 afterwards can only
// be the work of *RST.
TEST_F(CommandTest, ResetRestoresDefaults)
{
    const int64_t session = openDefault();
    sendAndSettle(session, "SENS:FREQ 5e9");
    sendAndSettle(session, "SENS:AVER:COUN 64");
    sendAndSettle(session, "*RST");
    EXPECT_FLOAT_EQ(1e9f, query(session, "SENS:FREQ?").floats[0]);
    EXPECT_EQ(4, query(session, "SENS:AVER:COUN?").longs[0]);
}

// Reading a code also removes it: the two errors come back as -113 and -222, and 0 then says that
// the queue is empty. Errors reported through the callback are queued here as well.
TEST_F(CommandTest, ErrorQueueGivesCodesOldestFirstThenZero)
{
    const int64_t session = openDefault();
    sendAndSettle(session, "FOO");
    sendAndSettle(session, "SENS:FREQ 1e12");
    EXPECT_EQ(-113, query(session, "SYST:ERR:CODE?").longs[0]);
    EXPECT_EQ(-222, query(session, "SYST:ERR:CODE?").longs[0]);
    EXPECT_EQ(0, query(session, "SYST:ERR:CODE?").longs[0]);
}

TEST_F(CommandTest, LogKeepsEveryCommandAfterClose)
{
    const int64_t session = openDefault();
    ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, "*IDN?", 100));
    ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, "bogus", 100));
    // Closes without waiting for the commands to be handled. Both must be in the log anyway,
    // including the one that is no valid command, and the closed handle still finds them.
    ASSERT_EQ(VRX_SUCCESS, VrxCloseSensor(session));

    int64_t count = -1;
    ASSERT_EQ(VRX_SUCCESS, VrxSimGetCommandCount(session, &count));
    ASSERT_EQ(2, count);
    char text[64];
    ASSERT_EQ(VRX_SUCCESS, VrxSimGetCommand(session, 1, text, sizeof(text)));
    EXPECT_STREQ("bogus", text);
    // Size 3 leaves room for two characters and the terminator, hence "*I". Unlike
    // VrxGetErrorText, this call reports the cut as an error and terminates the shortened text.
    EXPECT_EQ(VRX_ERR_BUFFER_TOO_SMALL, VrxSimGetCommand(session, 0, text, 3));
    EXPECT_STREQ("*I", text);
    // With two commands logged the valid indexes are 0 and 1, so 2 is the first one refused.
    EXPECT_EQ(VRX_ERR_INVALID_INDEX, VrxSimGetCommand(session, 2, text, sizeof(text)));
}

TEST_F(CommandTest, FullInputQueueTimesOut)
{
    // A fixed latency of 2 seconds keeps the sensor from emptying its queue while the loop fills
    // it.
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetAckLatency(2000, 2000));
    const int64_t session = openDefault();
    int64_t status = VRX_SUCCESS;
    int sent = 0;
    // A timeout of 0 makes a full queue fail at once instead of waiting for room. The limit of
    // 1000 ends the loop if the queue never fills, and the check on sent below turns that into a
    // failure.
    while (status == VRX_SUCCESS && sent < 1000)
    {
        status = VrxSendCommand(session, "*TRG", 0);
        ++sent;
    }
    EXPECT_EQ(VRX_ERR_TIMEOUT, status);
    EXPECT_LT(sent, 1000);
    // Waiting 20 ms does not help either, as it is far shorter than the 2 seconds a command takes.
    EXPECT_EQ(VRX_ERR_TIMEOUT, VrxSendCommand(session, "*TRG", 20));
    // Closing must succeed with commands still waiting in the queue.
    EXPECT_EQ(VRX_SUCCESS, VrxCloseSensor(session));
}

} // namespace
} // namespace vrxtest
