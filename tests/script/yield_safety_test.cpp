// The engine yields to the window while it sleeps or loops, and keeps
// binary transfers waiting for their turn. Whatever runs meanwhile, the window's deletion
// included, must find everything in order when the engine resumes.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <OrvVrxSim.h>
#include <wx/stopwatch.h>
#include <wx/weakref.h>

#include "data/Result.h"
#include "script/ScriptEngine.h"
#include "script/script_fixture.h"

namespace
{

// Where the engine is when the window goes.
struct Place
{
    const char* what;
    std::vector<std::string> script;
    bool ackDropped;
    std::function<bool(const CScriptEngine&)> reached;
    bool binaryTransfer; // asked for after the script has started
};

const Place kPlaces[] = {
    {"sleep",
     {".sleep 10000", "*cls"},
     false,
     [](const CScriptEngine& e) { return e.GetNext() == 1; },
     false},
    {"sleep begun by the acknowledgement hand-off",
     {"*cls", ".sleep 10000", "*ese 1"},
     false,
     [](const CScriptEngine& e) { return e.GetNext() == 2; },
     false},
    {"loop",
     {".loop 1000000", ".loop 1", ".endloop", ".endloop"},
     false,
     [](const CScriptEngine& e) { return e.GetLoopDepth() >= 0; },
     false},
    {"binary transfer queued",
     {"*cls", "*ese 1"},
     true,
     [](const CScriptEngine&) { return true; },
     true},
};

void PrintTo(const Place& place, std::ostream* out)
{
    *out << place.what;
}

// How the window goes.
struct Ending
{
    const char* what;
    std::function<void(VrxTermDlg*)> end;
};

const Ending kEndings[] = {
    {"Close", [](VrxTermDlg* frame) { frame->Close(true); }},
    {"Destroy", [](VrxTermDlg* frame) { frame->Destroy(); }},
    {"delete", [](VrxTermDlg* frame) { delete frame; }},
};

void PrintTo(const Ending& ending, std::ostream* out)
{
    *out << ending.what;
}

class WindowGoesWhileEngineYieldsTest
    : public ScriptTest,
      public testing::WithParamInterface<std::tuple<Place, Ending>>
{
};

TEST_P(WindowGoesWhileEngineYieldsTest, EngineReturnsAtOnceTouchingNothing)
{
    const Place& place = std::get<0>(GetParam());
    const Ending& ending = std::get<1>(GetParam());
    const wxWeakRef<VrxTermDlg> frame(m_frame);
    const int64_t session = m_session;
    CScriptEngine* const engine = m_engine;
    if (place.ackDropped)
    {
        ASSERT_EQ(VrxSimPlanAcks(session, 1, VRX_SIM_PLAN_DROP, 0), 0);
    }
    bool ended = false;
    WhenReached([&] { return place.reached(*engine); },
                [&]
                {
                    ended = true;
                    VrxTermDlg* const going = m_frame;
                    // The fixture no longer owns what goes with the window.
                    m_frame = nullptr;
                    m_sensor = nullptr;
                    m_engine = nullptr;
                    ending.end(going);
                });

    wxStopWatch watch;
    StartScript(place.script);
    if (place.binaryTransfer)
    {
        const char block[] = "data";
        engine->SendBinaryBlock("CALibration:DATA", block, sizeof block, 1000);
    }
    // A sleep begun in the drain runs inside the event loop, not in this call.
    EXPECT_TRUE(vrxtest::WaitFor([&] { return frame == nullptr; }, 8000));
    EXPECT_TRUE(ended);
    // Everything was deleted inside the engine's yield, which then returned
    // at once instead of sleeping or looping on.
    EXPECT_LT(watch.Time(), 5000);

    if (place.binaryTransfer)
    {
        // The closed session's log still holds "*cls": the block is not there.
        int64_t blocks = -1;
        EXPECT_EQ(VrxSimGetBinaryBlockCount(session, &blocks), 0);
        EXPECT_EQ(blocks, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Places, WindowGoesWhileEngineYieldsTest,
                         testing::Combine(testing::ValuesIn(kPlaces), testing::ValuesIn(kEndings)),
                         [](const testing::TestParamInfo<std::tuple<Place, Ending>>& info)
                         {
                             return vrxtest::CaseName(std::string(std::get<0>(info.param).what) +
                                                      " " + std::get<1>(info.param).what);
                         });

using ResultDrainTest = ScriptTest;

// The acknowledgement hand-off runs a sleep from the event loop; a drain tick
// meanwhile shows what came so far, each row once and in order, and the
// script goes on after the sleep.
TEST_F(ResultDrainTest, DrainDuringAHandOffSleepKeepsEveryRowOnceInOrder)
{
    m_frame->m_resultTimer.Stop();
    wxTimerEvent tick(m_frame->m_resultTimer);
    std::vector<std::string> rowsInside;
    WhenReached([&] { return m_engine->GetNext() == 2; },
                [&]
                {
                    EXPECT_EQ(VrxSimInjectStringAnswer(m_session, 0, 0, "third"), 0);
                    EXPECT_EQ(VrxSimWaitIdle(10000), 1);
                    m_frame->m_resultQueue->ProcessPendingEvents();
                    m_frame->OnResultTimer(tick);
                    rowsInside = RowTypesAndData();
                });
    ASSERT_EQ(VrxSimPlanAcks(m_session, 1, VRX_SIM_PLAN_DROP, 0), 0);
    StartScript({"*cls", ".sleep 300", "*ese 1"});
    ASSERT_EQ(VrxSimInjectStringAnswer(m_session, 0, 0, "first"), 0);
    ASSERT_EQ(VrxSimInjectStringAnswer(m_session, 0, 0, "second"), 0);
    ASSERT_EQ(VrxSimInjectAck(m_session, 0), 0);
    ASSERT_EQ(VrxSimWaitIdle(10000), 1);
    ASSERT_TRUE(WaitForScriptDone());

    const std::vector<std::string> beforeNextCommand = {"Send *cls", "Txt first", "Txt second",
                                                        "Ack ", "Txt third"};
    EXPECT_EQ(rowsInside, beforeNextCommand);
    Settle();
    std::vector<std::string> all = beforeNextCommand;
    all.insert(all.end(), {"Send *ese 1", "Ack "});
    EXPECT_EQ(RowTypesAndData(), all);
}

// Records that come faster than a tick shows them wait for the next ticks,
// each shown once and in order; the script does not wait for them.
TEST_F(ResultDrainTest, BacklogOverSeveralTicksHoldsNeitherTheScriptNorTheOrder)
{
    m_frame->m_resultTimer.Stop();
    // Every tick is over after its first record.
    m_frame->m_drainSlice = std::chrono::steady_clock::duration::zero();
    wxTimerEvent tick(m_frame->m_resultTimer);
    for (int answer = 0; answer < 5; ++answer)
    {
        ASSERT_EQ(
            VrxSimInjectStringAnswer(m_session, 0, 0, ("answer " + std::to_string(answer)).c_str()),
            0);
    }
    ASSERT_EQ(VrxSimWaitIdle(10000), 1);
    StartScript({"*cls", "*ese 1", "*ese 2"});
    ASSERT_TRUE(WaitForScriptDone());
    EXPECT_EQ(SimCommands(), (std::vector<std::string>{"*cls", "*ese 1", "*ese 2"}));
    ASSERT_EQ(VrxSimWaitIdle(10000), 1);
    vrxtest::ProcessPendingEvents();
    EXPECT_TRUE(RowTypesAndData().empty());

    const std::vector<std::string> expected = {
        "Txt answer 0", "Txt answer 1", "Txt answer 2", "Txt answer 3", "Txt answer 4", "Send *cls",
        "Ack ",         "Send *ese 1",  "Ack ",         "Send *ese 2",  "Ack "};
    for (size_t shown = 1; shown <= expected.size(); ++shown)
    {
        SCOPED_TRACE("tick " + std::to_string(shown));
        m_frame->OnResultTimer(tick);
        ASSERT_EQ(RowTypesAndData(),
                  std::vector<std::string>(expected.begin(), expected.begin() + shown));
    }
    EXPECT_EQ(m_scriptDone, 1);
}

} // namespace
