// The controls that make a situation on purpose: acknowledgement plans,
// held callbacks, failing sends and faults on the library's threads.
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "SimTestSupport.h"

namespace vrxtest
{
namespace
{

using std::chrono::milliseconds;

// Sets up one unusual situation at a time through the VrxSim calls, lets the library come to rest,
// and checks which callbacks the recorder saw. Plans, holds and faults are armed before the
// command or call they are meant to hit, and later commands show that they were used up, so the
// order of arming and sending is part of each test. The helpers of the fixture reduce a session's
// events to short lists that are compared whole, which also catches a missing or extra callback.
// Two parameterised suites repeat one scenario for several racing calls and several kinds of
// failing send.
class ControlTest : public SimTest
{
protected:
    std::vector<int64_t> ackValues(int64_t session) const
    {
        return recorder.values(Kind::Accepted, session);
    }

    // "ack", "answer" or "other", in the order they came.
    std::vector<std::string> order(int64_t session) const
    {
        std::vector<std::string> kinds;
        for (const auto& event : recorder.eventsOf(session))
        {
            kinds.push_back(event.kind == Kind::Accepted ? "ack"
                            : event.kind == Kind::Data   ? "answer"
                                                         : "other");
        }
        return kinds;
    }
};

TEST_F(ControlTest, PlannedAcknowledgementsApplyToTheCommandsSentNext)
{
    const int64_t session = openDefault();
    // Plans queue up in the order they are made. The drops take *TRG and *IDN?, the fixed value
    // goes to SENS:FREQ?, and *TST? finds no plan left and gets its normal acknowledgement. Only
    // acknowledgements are affected, so all three queries are still answered.
    ASSERT_EQ(VRX_SUCCESS, VrxSimPlanAcks(session, 2, VRX_SIM_PLAN_DROP, 0));
    ASSERT_EQ(VRX_SUCCESS, VrxSimPlanAcks(session, 1, VRX_SIM_PLAN_VALUE, 0x4242));
    for (const char* command : {"*TRG", "*IDN?", "SENS:FREQ?", "*TST?"})
    {
        ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, command, 1000));
    }
    settle();
    EXPECT_EQ((std::vector<int64_t>{0x4242, ack(11, 4)}), ackValues(session));
    EXPECT_EQ(3, countKind(recorder.events(), Kind::Data, session)); // *TRG has no answer
}

TEST_F(ControlTest, PlanIsFixedWhenTheCommandIsSent)
{
    // The latency keeps *TRG waiting long enough for the plan to be made in the meantime. The drop
    // must then hit *IDN?, the next one sent, which leaves the acknowledgement of *TRG as the only
    // one.
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetAckLatency(50, 50));
    const int64_t session = openDefault();
    ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, "*TRG", 1000));
    // Made while the first command still waits for its turn.
    ASSERT_EQ(VRX_SUCCESS, VrxSimPlanAcks(session, 1, VRX_SIM_PLAN_DROP, 0));
    ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, "*IDN?", 1000));
    settle();
    EXPECT_EQ((std::vector<int64_t>{ack(11, 2)}), ackValues(session));
}

TEST_F(ControlTest, EarlyAcknowledgementComesBeforeTheAnswer)
{
    const int64_t session = openDefault();
    ASSERT_EQ(VRX_SUCCESS, VrxSimPlanAcks(session, 1, VRX_SIM_PLAN_EARLY, 0));
    sendAndSettle(session, "SENS:FREQ?");
    sendAndSettle(session, "SENS:FREQ?");
    // The first pair comes from the planned command and has the acknowledgement in front. The
    // second query shows the usual order again, so the plan served one command only.
    EXPECT_EQ((std::vector<std::string>{"ack", "answer", "answer", "ack"}), order(session));
    EXPECT_EQ((std::vector<int64_t>{ack(3, 9), ack(3, 9)}), ackValues(session));
}

TEST_F(ControlTest, DelayedAcknowledgementLetsTheNextCommandOvertakeIt)
{
    const int64_t session = openDefault();
    ASSERT_EQ(VRX_SUCCESS, VrxSimPlanAcks(session, 1, VRX_SIM_PLAN_DELAY, 150));
    ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, "SENS:FREQ?", 1000));
    ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, "*TRG", 1000));
    settle();
    // *TRG was sent second but is acknowledged first, because the other acknowledgement is held
    // back for 150 ms.
    EXPECT_EQ((std::vector<int64_t>{ack(11, 2), ack(3, 9)}), ackValues(session));
    const auto answer = recorder.events(Kind::Data, session).at(0);
    const auto late = recorder.events(Kind::Accepted, session).at(1);
    // The answer itself is not delayed, so the gap is measured from there. The limit is 2 ms below
    // the planned 150 to allow for timing and for duration_cast cutting off fractions.
    EXPECT_GE(std::chrono::duration_cast<milliseconds>(late.time - answer.time).count(), 148);
}

TEST_F(ControlTest, RejectedMessagesGoUnacknowledgedInThatMode)
{
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetAckMode(VRX_SIM_ACK_UNLESS_REJECTED, 0));
    const int64_t session = openDefault();
    // Three of the five are rejected: BOGUS, SENS:FREQ 1 and *TRG;BOGUS, where one bad part costs
    // the whole message its acknowledgement. That gives three errors, and acknowledgements only
    // for *TRG and SENS:FREQ?.
    for (const char* command : {"BOGUS", "*TRG", "SENS:FREQ 1", "*TRG;BOGUS", "SENS:FREQ?"})
    {
        ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, command, 1000));
    }
    settle();
    EXPECT_EQ((std::vector<int64_t>{ack(11, 2), ack(3, 9)}), ackValues(session));
    EXPECT_EQ(3, countKind(recorder.events(), Kind::Error, session));
}

TEST_F(ControlTest, PlansCheckTheirArguments)
{
    const int64_t session = openDefault();
    EXPECT_EQ(VRX_ERR_INVALID_ARGUMENT, VrxSimPlanAcks(session, 0, VRX_SIM_PLAN_DROP, 0));
    EXPECT_EQ(VRX_ERR_INVALID_ARGUMENT, VrxSimPlanAcks(session, 1, 9, 0));
    EXPECT_EQ(VRX_ERR_INVALID_ARGUMENT, VrxSimPlanAcks(session, 1, VRX_SIM_PLAN_DELAY, -1));
    EXPECT_EQ(VRX_ERR_INVALID_HANDLE, VrxSimPlanAcks(session + 99, 1, VRX_SIM_PLAN_DROP, 0));
    EXPECT_EQ(VRX_ERR_INVALID_ARGUMENT, VrxSimFailNextSend(session, 0, VRX_ERR_TIMEOUT));
    EXPECT_EQ(VRX_ERR_INVALID_ARGUMENT, VrxSimFailNextSend(session, VRX_SIM_SEND_ANY, 0));
    EXPECT_EQ(VRX_ERR_INVALID_ARGUMENT, VrxSimInjectFault(99, session));
}

// A close (or a callback removal) issued while a callback runs must wait for
// it: the held callback has started, and only the release lets it go on.
struct Racer
{
    const char* name;
    // A plain function pointer, which only lambdas without a capture convert to, so everything a
    // race needs has to come through its argument.
    int64_t (*race)(int64_t session);
};

const Racer kRacers[] = {
    {"close", [](int64_t session) { return VrxCloseSensor(session); }},
    {"removal", [](int64_t) { return VrxSetNotifyCallbackCommandAccepted(nullptr, nullptr); }},
    {"driver close", [](int64_t) { return VrxCloseDriver(); }},
};

class HoldTest : public ControlTest, public ::testing::WithParamInterface<Racer>
{
};

TEST_P(HoldTest, WaitsForTheHeldCallback)
{
    const int64_t session = openDefault();
    // The hold has to be in place before the command is sent, or the callback could run before
    // anything stops it.
    ASSERT_EQ(VRX_SUCCESS, VrxSimHoldCallbacks(session));
    ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, "*TRG", 1000));
    // Returns once the callback is held. Starting the race earlier could let it finish before
    // there was a callback to wait for.
    ASSERT_EQ(1, VrxSimWaitHeld(session, kWaitMs));
    EXPECT_TRUE(recorder.events(Kind::Accepted, session).empty()); // not entered yet

    // Both values are atomic because the callback's thread, the racing thread and the test all use
    // them.
    std::atomic<bool> raceReturned{false};
    std::atomic<int64_t> ackSeenWithRaceOpen{0};
    // Declared before the race on purpose: locals are destroyed in reverse order, and the future
    // from std::async waits for its thread, so the hook outlives the racing call.
    ScopedHook hook(recorder,
                    [&](const Event& event)
                    {
                        if (event.kind == Kind::Accepted && !raceReturned)
                        {
                            ++ackSeenWithRaceOpen;
                        }
                    });
    auto race = std::async(std::launch::async,
                           [&]
                           {
                               const int64_t status = GetParam().race(session);
                               raceReturned = true;
                               return status;
                           });
    // The timeout is the expected result: after 100 ms the racing call is still waiting for the
    // held callback.
    EXPECT_EQ(std::future_status::timeout, race.wait_for(milliseconds(100)));
    ASSERT_EQ(VRX_SUCCESS, VrxSimReleaseCallbacks(session));
    EXPECT_EQ(VRX_SUCCESS, race.get());
    // The callback ran while the racing call had not returned, so the call really waited for it
    // and did not just take long.
    EXPECT_EQ(1, ackSeenWithRaceOpen.load());
}

INSTANTIATE_TEST_SUITE_P(Races, HoldTest, ::testing::ValuesIn(kRacers), caseName<Racer>);

TEST_F(ControlTest, DeviceChangeCanBeHeldToo)
{
    // Handle 0 stands for the callbacks that belong to no session, such as device changes.
    ASSERT_EQ(VRX_SUCCESS, VrxSimHoldCallbacks(0));
    ASSERT_EQ(VRX_SUCCESS, VrxSimAddDevice("USB0::0x5652::0x0143::200118::INSTR", 1));
    ASSERT_EQ(1, VrxSimWaitHeld(0, kWaitMs));
    EXPECT_EQ(0, recorder.deviceChanges());
    ASSERT_EQ(VRX_SUCCESS, VrxSimReleaseCallbacks(0));
    EXPECT_TRUE(recorder.waitForDeviceChanges(1));
    EXPECT_EQ(VRX_ERR_INVALID_HANDLE, VrxSimReleaseCallbacks(0)); // the hold ended with it
}

TEST_F(ControlTest, ResetReleasesAHeldCallback)
{
    const int64_t session = openDefault();
    ASSERT_EQ(VRX_SUCCESS, VrxSimHoldCallbacks(session));
    ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, "*TRG", 1000));
    ASSERT_EQ(1, VrxSimWaitHeld(session, kWaitMs));
    // Called with the callback still held and no release before it, so the reset has to let it go
    // by itself.
    EXPECT_EQ(VRX_SUCCESS, VrxSimReset());
}

struct FailedSend
{
    int64_t which;
    int64_t status;
    // Whether the first command, or below it the first block, is the one that fails. The second
    // send of each kind must succeed in every case.
    bool commandFails;
    bool blockFails;
};

const FailedSend kFailedSends[] = {
    {VRX_SIM_SEND_COMMAND, VRX_ERR_TIMEOUT, true, false},
    {VRX_SIM_SEND_BLOCK, VRX_ERR_NOT_FOUND, false, true},
    {VRX_SIM_SEND_ANY, VRX_ERR_INTERNAL, true, false}, // the first send takes it
};

class FailedSendTest : public ControlTest, public ::testing::WithParamInterface<FailedSend>
{
};

TEST_P(FailedSendTest, NextSendOfThatKindFailsOnce)
{
    const FailedSend& fail = GetParam();
    const int64_t session = openDefault();
    const uint8_t bytes[3] = {1, 2, 3};
    ASSERT_EQ(VRX_SUCCESS, VrxSimFailNextSend(session, fail.which, fail.status));
    // The armed failure is used up by the first send of its kind. When it is meant for blocks,
    // this command passes and leaves it in place for the block that follows.
    EXPECT_EQ(fail.commandFails ? fail.status : VRX_SUCCESS, VrxSendCommand(session, "*TRG", 1000));
    EXPECT_EQ(fail.blockFails ? fail.status : VRX_SUCCESS,
              VrxSendBinaryBlock(session, "CAL:DATA", bytes, 3, 1000));
    EXPECT_EQ(VRX_SUCCESS, VrxSendCommand(session, "*TRG", 1000));
    EXPECT_EQ(VRX_SUCCESS, VrxSendBinaryBlock(session, "CAL:DATA", bytes, 3, 1000));
    settle();
    // A failed send reaches neither the sensor nor its log.
    EXPECT_EQ(3u, ackValues(session).size());
    int64_t commands = 0;
    int64_t blocks = 0;
    ASSERT_EQ(VRX_SUCCESS, VrxSimGetCommandCount(session, &commands));
    ASSERT_EQ(VRX_SUCCESS, VrxSimGetBinaryBlockCount(session, &blocks));
    EXPECT_EQ(3, commands + blocks);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailedSendTest, ::testing::ValuesIn(kFailedSends));

TEST_F(ControlTest, ExceptionOnASessionThreadIsReportedAndTheSessionGoesOn)
{
    const int64_t session = openDefault();
    ASSERT_EQ(VRX_SUCCESS, VrxSimInjectFault(VRX_SIM_FAULT_SESSION_THREAD, session));
    settle();
    const auto errors = recorder.events(Kind::Error, session);
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(VRX_ERR_INTERNAL, errors[0].value);
    // The exception shows up in the sensor's own error query as well as in the callback. That this
    // query and the next are answered proves that the session's thread is still running.
    EXPECT_EQ(VRX_ERR_INTERNAL, query(session, "SYST:ERR:CODE?").longs[0]);
    EXPECT_EQ(VRX_DATA_STRING, query(session, "*IDN?").type);
}

TEST_F(ControlTest, ExceptionOnTheWatchThreadIsReportedAndTheWatchGoesOn)
{
    ASSERT_EQ(VRX_SUCCESS, VrxSimInjectFault(VRX_SIM_FAULT_WATCH_THREAD, 0));
    settle();
    const auto errors = recorder.events(Kind::Error);
    ASSERT_EQ(1u, errors.size());
    // The watch thread serves no session, so its error is reported with handle 0.
    EXPECT_EQ(0, errors[0].session);
    EXPECT_EQ(VRX_ERR_INTERNAL, errors[0].value);
    ASSERT_EQ(VRX_SUCCESS, VrxSimAddDevice("USB0::0x5652::0x0143::200118::INSTR", 1));
    EXPECT_TRUE(recorder.waitForDeviceChanges(1));
}

TEST_F(ControlTest, SessionThatFailsToStartLeavesItsSensorOpenable)
{
    // Armed with handle 0, since no session exists yet. The fault hits the next open only, so the
    // second open below succeeds.
    ASSERT_EQ(VRX_SUCCESS, VrxSimInjectFault(VRX_SIM_FAULT_SESSION_START, 0));
    int64_t session = 0;
    EXPECT_EQ(VRX_ERR_INTERNAL, VrxOpenSensor(kDefaultResource, &session));
    // A failed open leaves the caller's handle at 0. Opening the same sensor again then shows that
    // it was not left marked as in use.
    EXPECT_EQ(0, session);
    session = openDefault();
    EXPECT_EQ(VRX_DATA_STRING, query(session, "*IDN?").type);
}

TEST_F(ControlTest, EnumeratedAnswersReadAsBitfieldsAndAsLongs)
{
    // The recorder would otherwise take each answer in its callback, and VrxGetData below would
    // find nothing.
    recorder.readData = false;
    const int64_t session = openDefault();
    sendAndSettle(session, "SENS:FUNC TRAC");
    for (const char* command : {"SENS:FUNC? LIM", "SENS:FUNC?", "SYST:FEAT?"})
    {
        sendAndSettle(session, command);
        int64_t type = -1, group = 0, param = 0;
        // Comes before the two result calls, which both read the answer fetched here, once as bit
        // fields and once as longs.
        ASSERT_EQ(VRX_SUCCESS, VrxGetData(session, &type, &group, &param)) << command;
        int64_t bits[3] = {-1, -1, -1};
        int64_t longs[3] = {-1, -1, -1};
        ASSERT_EQ(VRX_SUCCESS, VrxGetBitfieldResult(session, &bits[0], &bits[1], &bits[2]));
        const int64_t longStatus = VrxGetLongResult(session, &longs[0], &longs[1], &longs[2]);
        switch (type)
        {
        // The limits query gives 0 and 3, and TRAC, set above, reads back as 3, the upper of the
        // two.
        case VRX_DATA_ENUM_LIMIT:
            EXPECT_EQ(0, bits[0]);
            EXPECT_EQ(3, bits[1]);
            break;
        case VRX_DATA_ENUM_PARAM:
            EXPECT_EQ(3, bits[0]);
            break;
        default:
            EXPECT_EQ(VRX_DATA_FEATURE, type);
            EXPECT_EQ(0x3F, bits[0]);
            EXPECT_EQ(VRX_ERR_NO_DATA, longStatus); // feature bits stay bit fields only
            // Goes on with the next command, not just out of the switch: the longs were never
            // filled here and would fail the comparisons below.
            continue;
        }
        EXPECT_EQ(VRX_SUCCESS, longStatus) << command;
        EXPECT_EQ(bits[0], longs[0]) << command;
        EXPECT_EQ(bits[1], longs[1]) << command;
    }
}

} // namespace
} // namespace vrxtest
