// The script engine on a real simulated session: loops, pacing by the
// sensor's acknowledgements, resets, rebinding and the directives that reach
// the window.
#include <functional>
#include <string>
#include <vector>

#include <OrvVrxSim.h>
#include <wx/time.h>

#include "script/ScriptEngine.h"
#include "script/script_fixture.h"
#include "sensor/ChannelAssign.h"
#include "sensor/Sensor.h"
#include "support/result_rows.h"

namespace
{

// The count must not be negative, as the cast would turn it into a huge size.
std::vector<std::string> Repeat(const std::string& line, int64_t times)
{
    return std::vector<std::string>(static_cast<size_t>(times), line);
}

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts)
{
    std::vector<std::string> joined;
    for (const std::vector<std::string>& part : parts)
    {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

// "Send x" then "Ack " for each command: the next command leaves only once
// the previous one's acknowledgement has been taken from the result queue.
std::vector<std::string> PacedRows(const std::vector<std::string>& commands)
{
    // For {"*cls", "*ese 1"} this gives "Send *cls", "Ack ", "Send *ese 1", "Ack ". The blank
    // after "Ack" stays because the row has no data.
    std::vector<std::string> rows;
    for (const std::string& command : commands)
    {
        rows.push_back("Send " + command);
        rows.push_back("Ack ");
    }
    return rows;
}

// Drops rows of other types, such as errors, which would upset a comparison with PacedRows().
// rfind from position 0 matches only at the start of a row, so a row that merely contains "Send "
// is not kept.
std::vector<std::string> SendAndAckOnly(const std::vector<std::string>& rows)
{
    std::vector<std::string> kept;
    for (const std::string& row : rows)
    {
        if (row.rfind("Send ", 0) == 0 || row.rfind("Ack ", 0) == 0)
        {
            kept.push_back(row);
        }
    }
    return kept;
}

// ---------------------------------------------------------------------------
// Loops

struct LoopCase
{
    const char* what;
    std::vector<std::string> script;
    std::vector<std::string> sent;
    int depthAtFirstWait; // loops open while the first command is awaited
};

// GoogleTest finds this overload by the argument's type and prints the case's name in place of its
// raw bytes.
void PrintTo(const LoopCase& c, std::ostream* out)
{
    *out << c.what;
}

// Depth is the index of the innermost open loop: -1 for none, 0 for one. In "nested" the inner
// loop counts afresh in each outer pass, so 2 * (1 + 2) = 6 commands go out. In "51 nested" the
// first fifty ends close the open loops and the last finds none; had ".loop 2" been opened, "*cls"
// would go out twice.
const LoopCase kLoopCases[] = {
    {"three times",
     {"*rst", ".loop 3", "init:imm", ".endloop"},
     {"*rst", "init:imm", "init:imm", "init:imm"},
     -1},
    {"count 1 runs once", {".loop 1", "*cls", ".endloop"}, {"*cls"}, 0},
    {"count 0 runs once", {".loop 0", "*cls", ".endloop"}, {"*cls"}, 0},
    {"negative count runs once", {".loop -4", "*cls", ".endloop"}, {"*cls"}, 0},
    {"capital directive", {".LOOP 2", "*cls", ".EndLoop"}, {"*cls", "*cls"}, 0},
    {"count right after the name", {".loop2", "*cls", ".endloop"}, {"*cls", "*cls"}, 0},
    {"nested",
     {".loop 2", "*cls", ".loop 2", "*ese 1", ".endloop", ".endloop"},
     {"*cls", "*ese 1", "*ese 1", "*cls", "*ese 1", "*ese 1"},
     0},
    // A count that does not convert opens nothing: its end closes or repeats
    // the loop around it.
    {"count with a unit",
     {".loop 2", "*cls", ".loop3x", "*ese 1", ".endloop"},
     {"*cls", "*ese 1", "*cls", "*ese 1"},
     0},
    {"no count", {".loopabc", "*cls", ".endloop", "*ese 1"}, {"*cls", "*ese 1"}, -1},
    {"end without a loop", {".endloop", "*cls", ".endloop"}, {"*cls"}, -1},
    // Fifty loops open at most: the 51st, which would repeat, is not opened.
    {"51 nested",
     Join({Repeat(".loop 1", 50), {".loop 2", "*cls"}, Repeat(".endloop", 51)}),
     {"*cls"},
     MAX_LOOP_DEPTH - 1},
};

class ScriptLoopTest : public ScriptTest, public testing::WithParamInterface<LoopCase>
{
};

TEST_P(ScriptLoopTest, BodyRunsAsCountedEachCommandAfterThePreviousAck)
{
    const LoopCase& c = GetParam();
    StartScript(c.script);
    // StartScript() returns at the first wait, so the depth can be read here while the first
    // command is still unacknowledged.
    EXPECT_TRUE(m_engine->IsWaitingForAck());
    EXPECT_EQ(m_engine->GetLoopDepth(), c.depthAtFirstWait);

    ASSERT_TRUE(WaitForScriptDone());
    EXPECT_EQ(SimCommands(), c.sent);
    const std::vector<std::string> expected = PacedRows(c.sent);
    // Rows may reach the list after the script is done. Waiting for at least the expected number,
    // not exactly it, lets a surplus row through to the comparison below, which then shows it.
    ASSERT_TRUE(vrxtest::WaitFor(
        [&] { return SendAndAckOnly(RowTypesAndData()).size() >= expected.size(); }));
    EXPECT_EQ(SendAndAckOnly(RowTypesAndData()), expected);

    // Signalled once, when the last line had been carried out: after the last
    // acknowledgement when the script ends with a directive.
    vrxtest::ProcessPendingEvents();
    EXPECT_EQ(m_scriptDone, 1);
    // One entry, as there was one signal, holding the acknowledgements seen by then: 4 for "three
    // times". A script that ends with a command is left out, because it is done once that command
    // is sent, before its acknowledgement.
    if (c.script.back()[0] == '.')
    {
        EXPECT_EQ(m_acksAtDone, std::vector<size_t>{c.sent.size()});
    }
    EXPECT_TRUE(m_engine->GetLines().empty());
    EXPECT_EQ(m_engine->GetLoopDepth(), -1);
}

// GoogleTest does not accept blanks or punctuation in test names, so the descriptions go through
// CaseName().
INSTANTIATE_TEST_SUITE_P(Counts, ScriptLoopTest, testing::ValuesIn(kLoopCases),
                         [](const testing::TestParamInfo<LoopCase>& info)
                         { return vrxtest::CaseName(info.param.what); });

// ---------------------------------------------------------------------------
// Pacing by acknowledgements as the sensor sends them

struct AckCase
{
    const char* what;
    std::function<void(int64_t session)> arrange;
    // A lower bound only, since a busy machine can stretch the gap; with 0 the case checks no more
    // than the order.
    int64_t minGapMs; // between the first two commands
};

void PrintTo(const AckCase& c, std::ostream* out)
{
    *out << c.what;
}

const AckCase kAckCases[] = {
    {"prompt", [](int64_t) {}, 0},
    {"delayed by a plan",
     [](int64_t session) { ASSERT_EQ(VrxSimPlanAcks(session, 1, VRX_SIM_PLAN_DELAY, 300), 0); },
     300},
    {"late for every command",
     [](int64_t) { ASSERT_EQ(VrxSimSetAckMode(VRX_SIM_ACK_LATE, 200), 0); }, 200},
    {"slow sensor", [](int64_t) { ASSERT_EQ(VrxSimSetAckLatency(150, 160), 0); }, 150},
    {"early, before the answer",
     [](int64_t session) { ASSERT_EQ(VrxSimPlanAcks(session, 1, VRX_SIM_PLAN_EARLY, 0), 0); }, 0},
    {"with another value",
     [](int64_t session) { ASSERT_EQ(VrxSimPlanAcks(session, 1, VRX_SIM_PLAN_VALUE, 0x0505), 0); },
     0},
};

class ScriptAckTest : public ScriptTest, public testing::WithParamInterface<AckCase>
{
};

TEST_P(ScriptAckTest, NextCommandLeavesWhenTheAcknowledgementArrives)
{
    const AckCase& c = GetParam();
    c.arrange(m_session);
    // An ASSERT inside the arrange lambda leaves only the lambda, so its failure has to be caught
    // here.
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<std::string> commands = {"*idn?", "*cls", "*ese 1"};
    StartScript(commands);
    // The first command goes out within StartScript(); the second must not follow before events
    // have been handled.
    EXPECT_EQ(SimCommands(), std::vector<std::string>{"*idn?"});

    ASSERT_TRUE(WaitForScriptDone());
    EXPECT_EQ(SimCommands(), commands);
    const std::vector<std::string> expected = PacedRows(commands);
    ASSERT_TRUE(vrxtest::WaitFor(
        [&] { return SendAndAckOnly(RowTypesAndData()).size() >= expected.size(); }));
    EXPECT_EQ(SendAndAckOnly(RowTypesAndData()), expected);

    const std::vector<std::string> sends = RowsOfType("Send");
    ASSERT_EQ(sends.size(), 3u);
    // The part of a row before its first '|' is its time. If the first two sends are stamped 300
    // ms apart, the gap is 300, which just satisfies the delayed plan.
    const int64_t gap = vrxtest::RowTimeMs(sends[1].substr(0, sends[1].find('|'))) -
                        vrxtest::RowTimeMs(sends[0].substr(0, sends[0].find('|')));
    EXPECT_GE(gap, c.minGapMs);
}

INSTANTIATE_TEST_SUITE_P(Acknowledgements, ScriptAckTest, testing::ValuesIn(kAckCases),
                         [](const testing::TestParamInfo<AckCase>& info)
                         { return vrxtest::CaseName(info.param.what); });

class ScriptPacingTest : public ScriptTest
{
};

TEST_F(ScriptPacingTest, DroppedAcknowledgementHoldsTheScriptUntilCancel)
{
    ASSERT_EQ(VrxSimPlanAcks(m_session, 1, VRX_SIM_PLAN_DROP, 0), 0);
    // Shown by hand, so that the check after the click proves that Cancel hides it.
    m_frame->m_buttonCancelScript->Show();
    StartScript({"*cls", "*ese 1"});
    Settle();
    ASSERT_FALSE(HasFatalFailure());

    // Everything the sensor sent has been taken in: the script still waits.
    EXPECT_TRUE(m_engine->IsWaitingForAck());
    EXPECT_EQ(SimCommands(), std::vector<std::string>{"*cls"});
    // The index of the next line to carry out: "*cls" at 0 has been sent, "*ese 1" at 1 has not.
    EXPECT_EQ(m_engine->GetNext(), 1);
    EXPECT_EQ(m_scriptDone, 0);

    // A typed command is dropped while a command is awaited.
    EXPECT_FALSE(m_engine->SendCommand("*rst"));
    // Still the two script lines: the typed command was not queued behind them either.
    EXPECT_EQ(m_engine->GetLines().size(), 2u);
    EXPECT_EQ(SimCommands(), std::vector<std::string>{"*cls"});
    // A step taken meanwhile leaves the next command where it is.
    EXPECT_FALSE(m_engine->Step());
    EXPECT_EQ(m_engine->GetNext(), 1);
    EXPECT_EQ(SimCommands(), std::vector<std::string>{"*cls"});
    EXPECT_TRUE(m_engine->IsWaitingForAck());

    Click(m_frame->m_buttonCancelScript);
    EXPECT_FALSE(m_frame->m_buttonCancelScript->IsShown());
    EXPECT_FALSE(m_engine->IsWaitingForAck());
    EXPECT_TRUE(m_engine->GetLines().empty());
    EXPECT_EQ(m_engine->GetNext(), 0);

    // The next typed command goes out at once.
    m_engine->SendCommand("*ese 2");
    // The cancelled "*ese 1" is not among the commands, so Cancel emptied the queue and did not
    // just end the wait.
    EXPECT_EQ(SimCommands(), (std::vector<std::string>{"*cls", "*ese 2"}));
}

TEST_F(ScriptPacingTest, LateAcknowledgementAfterTheWaitEndedStartsNothing)
{
    const std::vector<std::pair<const char*, std::function<void()>>> enders = {
        {"Cancel", [this] { Click(m_frame->m_buttonCancelScript); }},
        {"Reset", [this] { m_engine->Reset(); }},
    };
    for (const auto& [what, end] : enders)
    {
        SCOPED_TRACE(what);
        // The session's commands add up over both rounds, so each round compares with what was
        // there before it.
        const std::vector<std::string> before = SimCommands();
        // Delayed and not dropped: the acknowledgement has to arrive after the wait has been
        // ended.
        ASSERT_EQ(VrxSimPlanAcks(m_session, 1, VRX_SIM_PLAN_DELAY, 200), 0);
        StartScript({"*cls", "*ese 1"});
        ASSERT_TRUE(m_engine->IsWaitingForAck());
        end();
        EXPECT_FALSE(m_engine->IsWaitingForAck());

        // The acknowledgement of "*cls" still comes and finds nothing awaited.
        const size_t acks = RowsOfType("Ack").size();
        Settle();
        ASSERT_FALSE(HasFatalFailure());
        // Proves that the late acknowledgement was taken in; without this, an unsent "*ese 1"
        // could simply mean that nothing had arrived yet.
        EXPECT_EQ(RowsOfType("Ack").size(), acks + 1);
        std::vector<std::string> expected = before;
        expected.push_back("*cls");
        EXPECT_EQ(SimCommands(), expected);
        EXPECT_TRUE(m_engine->GetLines().empty());
        EXPECT_EQ(m_scriptDone, 0);
    }
}

TEST_F(ScriptPacingTest, RefusedSendEndsTheScript)
{
    // The refusal hits once with a line still to come and once on the last line; both must end
    // with an empty queue and a done signal.
    const std::vector<std::vector<std::string>> scripts = {{"*cls", "*ese 1"}, {"*cls"}};
    int64_t logged = 0;
    int done = 0;
    for (const std::vector<std::string>& script : scripts)
    {
        SCOPED_TRACE(script.front() + " of " + std::to_string(script.size()));
        ASSERT_EQ(VrxSimFailNextSend(m_session, VRX_SIM_SEND_COMMAND, VRX_ERR_TIMEOUT), 0);
        const size_t errors = RowsOfType("Err").size();
        // A refused command is not logged by the simulator, so the count has to stay where it was.
        StartScript(script);
        // Nothing after the refused command goes out, and nothing is awaited.
        EXPECT_EQ(vrxtest::SimCommandCount(m_session), logged);
        EXPECT_FALSE(m_engine->IsWaitingForAck());

        // Signals are not reset between the rounds, so the first round waits for one and the
        // second for two.
        ASSERT_TRUE(WaitForScriptDone(++done));
        EXPECT_TRUE(m_engine->GetLines().empty());
        // The session shows the refusal itself.
        EXPECT_TRUE(vrxtest::WaitFor([&] { return RowsOfType("Err").size() == errors + 1; }));
        Settle();
        ASSERT_FALSE(HasFatalFailure());
        logged = vrxtest::SimCommandCount(m_session);
    }
}

TEST_F(ScriptPacingTest, CommandTypedWithoutSessionIsSentOnceBound)
{
    // Without a session the typed line stays in the queue as the next one, and no done signal is
    // given.
    m_engine->SetSensor(nullptr);
    m_engine->SendCommand("*cls");
    EXPECT_EQ(m_engine->GetLines().size(), 1u);
    EXPECT_EQ(m_engine->GetNext(), 0);
    EXPECT_FALSE(m_engine->IsWaitingForAck());
    vrxtest::ProcessPendingEvents();
    EXPECT_EQ(m_scriptDone, 0);

    m_engine->SetSensor(m_sensor);
    EXPECT_EQ(m_engine->GetLines().size(), 1u);
    EXPECT_TRUE(SimCommands().empty());

    // Binding alone sends nothing; it takes this next command to move the queue. The older "*cls"
    // goes out first, and "*ese 1" follows after its acknowledgement.
    m_engine->SendCommand("*ese 1");
    EXPECT_EQ(SimCommands(), std::vector<std::string>{"*cls"});
    ASSERT_TRUE(WaitForScriptDone());
    EXPECT_EQ(SimCommands(), (std::vector<std::string>{"*cls", "*ese 1"}));
}

TEST_F(ScriptPacingTest, RebindingResetsOnlyWhenAnAcknowledgementIsAwaited)
{
    struct BindCase
    {
        const char* what;
        std::vector<std::string> script;
        size_t linesAfter;
        int nextAfter;
        int depthAfter;
        bool hexAfter;
    };
    // In the second case both lines have been carried out but stay queued with the loop open: two
    // lines, next index 2, depth 0. Hex mode survives as well, as nothing was reset.
    const BindCase cases[] = {
        {"acknowledgement awaited", {".hex", ".loop 2", "*cls", ".endloop"}, 0, 0, -1, false},
        {"nothing awaited", {".hex", ".loop 2"}, 2, 2, 0, true},
    };
    for (const BindCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The first case leaves the engine without a sensor, and the second must not inherit its
        // state.
        m_engine->Reset();
        m_engine->SetSensor(m_sensor);
        StartScript(c.script);
        EXPECT_TRUE(m_engine->IsHexMode());
        m_engine->SetSensor(nullptr);
        EXPECT_EQ(m_engine->GetLines().size(), c.linesAfter);
        EXPECT_EQ(m_engine->GetNext(), c.nextAfter);
        EXPECT_EQ(m_engine->GetLoopDepth(), c.depthAfter);
        EXPECT_EQ(m_engine->IsHexMode(), c.hexAfter);
        EXPECT_FALSE(m_engine->IsWaitingForAck());
        // Binding the same session again changes nothing either.
        m_engine->SetSensor(nullptr);
        EXPECT_EQ(m_engine->GetLines().size(), c.linesAfter);
    }
}

// ---------------------------------------------------------------------------
// Sleeping

TEST_F(ScriptPacingTest, ResetDuringSleepEndsItAndSendsNothingMore)
{
    m_frame->m_buttonCancelScript->Show();
    bool cancelledWhileSleeping = false;
    // StartScript() does not return until the sleep is over, so the click has to be arranged
    // beforehand. Next is 1 once the sleep line has been taken, and the click then comes from the
    // events handled during the sleep.
    WhenReached([this] { return m_engine->GetNext() == 1; },
                [&]
                {
                    cancelledWhileSleeping = true;
                    Click(m_frame->m_buttonCancelScript);
                });
    const wxLongLong start = wxGetLocalTimeMillis();
    StartScript({".sleep 20000", "*cls"});
    const long elapsed = (wxGetLocalTimeMillis() - start).ToLong();

    EXPECT_TRUE(cancelledWhileSleeping);
    // Half the sleep asked for: enough slack for a slow machine, yet short enough to show that the
    // sleep was cut off.
    EXPECT_LT(elapsed, 10000);
    EXPECT_TRUE(SimCommands().empty());
    EXPECT_TRUE(m_engine->GetLines().empty());
    // The emptied queue counts as done; winding it up again does no harm.
    ASSERT_TRUE(WaitForScriptDone());
    EXPECT_FALSE(m_frame->m_buttonCancelScript->IsShown());
    EXPECT_FALSE(m_engine->IsWaitingForAck());
    m_engine->SendCommand("*cls");
    EXPECT_EQ(SimCommands(), std::vector<std::string>{"*cls"});
}

TEST_F(ScriptPacingTest, SleepWaitsOnlyForAWholeNonNegativeNumber)
{
    struct SleepCase
    {
        const char* line;
        long minMs;
        long maxMs;
    };
    // The 150 ms limit for lines that must not wait lies below the shortest real sleep, 200 ms. If
    // ".sleep 500ms" were read as far as its digits, it would take 500 ms and fail.
    const SleepCase cases[] = {
        {".sleep 300", 300, 5000}, {".sleep   250", 250, 5000}, {".SLEEP 200", 200, 5000},
        {".sleep 500ms", 0, 150},  {".sleep", 0, 150},          {".sleep -5000", 0, 150},
        {".sleepy", 0, 150},
    };
    for (const SleepCase& c : cases)
    {
        SCOPED_TRACE(c.line);
        bool eventLoopRan = false;
        // Runs only when the window handles events, so the flag tells whether that happened within
        // StartScript().
        m_frame->CallAfter([&] { eventLoopRan = true; });
        // The engine's own clock: both ends are whole milliseconds of it.
        const wxLongLong start = wxGetLocalTimeMillis();
        StartScript({c.line});
        const long elapsed = (wxGetLocalTimeMillis() - start).ToLong();
        EXPECT_GE(elapsed, c.minMs);
        EXPECT_LT(elapsed, c.maxMs);
        // A sleep lets the window handle its events meanwhile.
        EXPECT_EQ(eventLoopRan, c.minMs > 0);
        // Where there was no sleep, the call queued above is still pending. It has to run now,
        // while eventLoopRan, which it holds by reference, still exists.
        vrxtest::ProcessPendingEvents();
    }
}

// ---------------------------------------------------------------------------
// Directives that reach the window

TEST_F(ScriptPacingTest, ClearEmptiesTheListThroughALaterClickOfClear)
{
    m_engine->SendCommand("*cls");
    // The two rows are the command and its acknowledgement, so the list has something to clear.
    ASSERT_TRUE(WaitForRows(2));
    int clicks = 0;
    m_frame->m_buttonClearResults->Bind(wxEVT_BUTTON,
                                        [&](wxCommandEvent& event)
                                        {
                                            EXPECT_EQ(event.GetEventObject(),
                                                      m_frame->m_buttonClearResults);
                                            ++clicks;
                                            // Passes the click on to the window's own handler.
                                            // Without it this handler, bound later and so called
                                            // first, would swallow the click and the list would
                                            // stay full.
                                            event.Skip();
                                        });
    m_engine->SendCommand(".CLEAR");
    // The directive only queues the click; the button and the list are untouched until events are
    // handled.
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(vrxtest::TopLevelRowCount(*m_frame), 2u);

    ASSERT_TRUE(vrxtest::WaitFor([&] { return clicks == 1; }));
    EXPECT_EQ(vrxtest::TopLevelRowCount(*m_frame), 0u);
}

TEST_F(ScriptPacingTest, ScriptDoneReachesTheMainWindowWhileTheBusyNoticeShows)
{
    const char* busy = "USB0::0x5652::0x0143::200118::INSTR";
    ASSERT_EQ(VrxSimAddDevice(busy, 1), 0);
    ASSERT_EQ(VrxSimSetDeviceBusy(busy, 1), 0);
    m_frame->m_buttonCancelScript->Show();

    // A single command is also the last line, so the script is done as soon as it is sent, without
    // waiting for the acknowledgement.
    StartScript({"*cls"});
    // Hidden at once; the event itself is handled later.
    EXPECT_FALSE(m_frame->m_buttonCancelScript->IsShown());
    EXPECT_EQ(m_scriptDone, 0);

    // The notice yields while it shows, with a top-level window of its own.
    EXPECT_EQ(m_frame->m_channelAssign->OpenSensor(busy), nullptr);
    // No events are processed by the test in between, so the signal can only have been handled
    // while the notice was up.
    EXPECT_EQ(m_scriptDone, 1);
    ASSERT_EQ(m_topLevelWindowsAtDone.size(), 1u);
    // At least the main window and the notice were open when the signal arrived.
    EXPECT_GE(m_topLevelWindowsAtDone[0], 2u);
    EXPECT_TRUE(m_engine->GetLines().empty());
    EXPECT_FALSE(m_engine->IsWaitingForAck());
}

} // namespace
