// The status model: event status register and its enable, status byte and
// service request enable, the error queue read back as codes and texts, and
// the commands that wait for a running measurement.
#include <string>
#include <vector>

#include "SimTestSupport.h"

namespace vrxtest
{
namespace
{

// Adds a shortcut for queries answered with a number to the shared fixture; the parameterised
// tests below build on it too.
class StatusTest : public SimTest
{
protected:
    // A failed query also yields 0, but it has recorded its failure by then, so a test that
    // expects 0 does not pass by accident.
    int64_t longAnswer(int64_t session, const char* command)
    {
        return query(session, command).longs[0];
    }
};

TEST_F(StatusTest, ErrorsSetTheRegistersAndQueueTheirTexts)
{
    const int64_t session = openDefault();
    // 60 is 32 + 16 + 8 + 4, which lets command, execution, device and query errors through to the
    // event summary. 32 in the service request enable lets that summary ask for service.
    sendAndSettle(session, "*ESE 60;*SRE 32");
    sendAndSettle(session, "BOGUS");                // command error
    sendAndSettle(session, "SENS:FREQ 1");          // execution error
    VrxSimInjectError(session, -300, "Lamp broke"); // device error
    settle();

    // The register holds 32 + 16 + 8 = 56, and 56 & 60 is not 0, so summary bit 32 is set; 32 & 32
    // then sets 64. Bit 4 stands for the three queued errors.
    EXPECT_EQ(4 | 32 | 64, longAnswer(session, "*STB?")); // errors, event summary, service
    EXPECT_EQ(32 | 16 | 8, longAnswer(session, "*ESR?"));
    EXPECT_EQ(0, longAnswer(session, "*ESR?")); // reading clears it
    EXPECT_EQ(3, longAnswer(session, "SYST:ERR:COUN?"));
    // Each query takes the oldest entry off the queue, so the texts come in the order of the
    // errors, and the fourth finds it empty.
    EXPECT_EQ("-113,\"Undefined header\"", query(session, "SYST:ERR?").text);
    EXPECT_EQ("-222,\"Data out of range\"", query(session, "SYSTem:ERRor:NEXT?").text);
    EXPECT_EQ("-300,\"Lamp broke\"", query(session, "SYST:ERR?").text);
    EXPECT_EQ("0,\"No error\"", query(session, "SYST:ERR?").text);
    // With the event register read and the queue emptied, the causes of all three bits are gone.
    EXPECT_EQ(0, longAnswer(session, "*STB?"));
}

TEST_F(StatusTest, ClearStatusEmptiesQueueAndRegister)
{
    const int64_t session = openDefault();
    sendAndSettle(session, "BOGUS;BOGUS");
    sendAndSettle(session, "*CLS");
    // The count and the event register are checked apart, since each could survive a clear of the
    // other.
    EXPECT_EQ(0, longAnswer(session, "SYST:ERR:COUN?"));
    EXPECT_EQ(0, longAnswer(session, "*ESR?"));
    EXPECT_EQ("0,\"No error\"", query(session, "SYST:ERR?").text);
}

TEST_F(StatusTest, FullQueueEndsInOverflow)
{
    const int64_t session = openDefault();
    // Sent without settling in between; only the sum matters, five more errors than the queue
    // holds.
    for (int i = 0; i < 25; ++i)
    {
        ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, "BOGUS", 1000));
    }
    settle();
    EXPECT_EQ(20, longAnswer(session, "SYST:ERR:COUN?"));
    // The 19 oldest errors are kept and the 20th place holds the overflow entry: 19 + 1 = 20, the
    // count read above.
    for (int i = 0; i < 19; ++i)
    {
        EXPECT_EQ(-113, longAnswer(session, "SYST:ERR:CODE?"));
    }
    EXPECT_EQ("-350,\"Queue overflow; unread data was discarded\"",
              query(session, "SYST:ERR?").text);
}

TEST_F(StatusTest, EnableRegistersHoldEightBits)
{
    const int64_t session = openDefault();
    sendAndSettle(session, "*SRE 255");
    EXPECT_EQ(255, longAnswer(session, "*SRE?"));
    // Drops earlier events, so the list below holds only what the next message caused.
    recorder.clear();
    // 256 needs a ninth bit, one past the 255 accepted above, and is refused as out of range.
    sendAndSettle(session, "*ESE 256");
    EXPECT_EQ(std::vector<int64_t>{-222}, recorder.values(Kind::Error, session));
}

TEST_F(StatusTest, OperationCompleteWaitsForTheMeasurement)
{
    const int64_t session = openDefault();
    sendAndSettle(session, "TRIG:COUN 3");
    sendAndSettle(session, "INIT:IMM;*OPC");
    // Reading the register also clears it, so the second check below can only see a bit that was
    // set anew. The mask leaves other event bits out of the comparison.
    EXPECT_EQ(1, longAnswer(session, "*ESR?") & 1);

    // Set while nothing runs, the bit is there at once.
    sendAndSettle(session, "*OPC");
    EXPECT_EQ(1, longAnswer(session, "*ESR?") & 1);
}

struct Waiter
{
    const char* message;
    int64_t answerType;
};

// In the first message *WAI holds back a query that answers with a string; in the second *OPC?
// does the waiting itself and answers with a number.
const Waiter kWaiters[] = {
    {"INIT:IMM;*WAI;*IDN?", VRX_DATA_STRING},
    {"INIT:IMM;*OPC?", VRX_DATA_LONG_PARAM},
};

class WaiterTest : public StatusTest, public ::testing::WithParamInterface<Waiter>
{
};

// The command after the wait is answered after the last result and the idle
// state; the message is acknowledged once, at its end.
TEST_P(WaiterTest, AnswersAfterTheMeasurementEnds)
{
    const int64_t session = openDefault();
    sendAndSettle(session, "TRIG:COUN 3");
    // Removes the acknowledgement of TRIG:COUN, which would otherwise appear as an extra "ack" in
    // the order.
    recorder.clear();
    sendAndSettle(session, GetParam().message);
    std::vector<std::string> order;
    for (const auto& event : recorder.events())
    {
        if (event.kind == Kind::Data)
        {
            order.push_back(event.data.type == VRX_DATA_RESULT ? "result" : "answer");
            // Only the *OPC? case has a value to check, the 1 that reports completion; for *IDN?
            // just the place in the order counts.
            if (event.data.type == GetParam().answerType && event.data.type == VRX_DATA_LONG_PARAM)
            {
                EXPECT_EQ(1, event.data.longs[0]);
            }
        }
        else if (event.kind == Kind::State)
        {
            order.push_back("state " + std::to_string(event.value));
        }
        else if (event.kind == Kind::Accepted)
        {
            order.push_back("ack");
        }
    }
    // Three results for a trigger count of 3, framed by the states 3 and 0. Errors and keep-alive
    // events are not entered in the order.
    const std::vector<std::string> expected = {"state 3", "result", "result", "result",
                                               "state 0", "answer", "ack"};
    EXPECT_EQ(expected, order);
}

INSTANTIATE_TEST_SUITE_P(Commands, WaiterTest, ::testing::ValuesIn(kWaiters));

struct KnownError
{
    const char* name;
    int64_t code;
    const char* text;
    int64_t eventBit; // of *ESR
};

// The hundreds of the code choose the event bit: -1xx gives 32, -2xx gives 16 and -4xx gives 4.
const KnownError kKnownErrors[] = {
    {"invalid character", -101, "Invalid character", 32},
    {"stale data", -230, "Data corrupt or stale", 16},
    {"query interrupted", -410, "Query INTERRUPTED", 4},
    {"query unterminated", -420, "Query UNTERMINATED", 4},
};

class KnownErrorTest : public StatusTest, public ::testing::WithParamInterface<KnownError>
{
};

// Injected without a text of its own, a known code keeps the sensor's text.
TEST_P(KnownErrorTest, InjectedCodeIsQueuedWithItsText)
{
    const int64_t session = openDefault();
    ASSERT_EQ(VRX_SUCCESS, VrxSimInjectError(session, GetParam().code, nullptr));
    settle();
    EXPECT_EQ(GetParam().eventBit, longAnswer(session, "*ESR?"));
    EXPECT_EQ(std::to_string(GetParam().code) + ",\"" + GetParam().text + "\"",
              query(session, "SYST:ERR?").text);
}

// GoogleTest allows only letters, digits and underscores in these names, so "stale data" becomes
// "stale_data".
INSTANTIATE_TEST_SUITE_P(Codes, KnownErrorTest, ::testing::ValuesIn(kKnownErrors),
                         caseName<KnownError>);

TEST_F(StatusTest, WaitWithNothingRunningGoesOnAtOnce)
{
    const int64_t session = openDefault();
    EXPECT_EQ(1, longAnswer(session, "*OPC?"));
    // *WAI has no answer to look at, so the proof is that the library becomes idle again and no
    // error arrived.
    sendAndSettle(session, "*WAI");
    EXPECT_TRUE(recorder.events(Kind::Error, session).empty());
}

} // namespace
} // namespace vrxtest
