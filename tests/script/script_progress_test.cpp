// Where a running script is: the engine's progress on a session opened
// straight on the simulated library, with no window, each acknowledgement
// handed over by the test; and the text the scripting page makes of it.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <OrvVrxLib.h>
#include <OrvVrxSim.h>
#include <wx/timer.h>

#include "script/ScriptEngine.h"
#include "script/ScriptProgress.h"
#include "script/script_fixture.h"
#include "sensor/Sensor.h"
#include "support/connected_window.h"
#include "support/sim_sensors.h"

void PrintTo(const ScriptProgress& p, std::ostream* out)
{
    *out << "{line " << p.line << " of " << p.lines << ", pass " << p.pass << " of " << p.passes
         << "}";
}

namespace
{

constexpr int64_t kMaxCount = std::numeric_limits<int64_t>::max();

ScriptProgress At(int line, int lines, int64_t pass = 0, int64_t passes = 0)
{
    ScriptProgress progress;
    progress.line = line;
    progress.lines = lines;
    progress.pass = pass;
    progress.passes = passes;
    return progress;
}

const ScriptProgress kNone;

// Calls action once, as soon as condition holds while the event loop runs,
// the engine's own yields included.
class Watch : public wxTimer
{
public:
    Watch(std::function<bool()> condition, std::function<void()> action)
        : m_condition(std::move(condition)), m_action(std::move(action))
    {
        Start(1);
    }

    void Notify() override
    {
        if (!m_done && m_condition())
        {
            m_done = true;
            Stop();
            m_action();
        }
    }

    bool Done() const { return m_done; }

private:
    std::function<bool()> m_condition;
    std::function<void()> m_action;
    bool m_done = false;
};

class ScriptProgressEngineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        vrxtest::ResetSensors({vrxtest::kDefaultSensor});
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(VrxOpenDriver(), 0);
        ASSERT_EQ(VrxSimSetLogLimit(int64_t(1) << 20), 0);
        m_sensor = std::make_unique<CSensor>(vrxtest::kDefaultSensor, wxDefaultPosition, false);
        ASSERT_NE(m_sensor->GetSession(), 0);
        m_engine = std::make_unique<CScriptEngine>(m_sensor.get());
    }

    void TearDown() override
    {
        m_engine.reset();
        m_sensor.reset();
        VrxSimReset();
    }

    // Queues the lines as the page's "Send" does: each with its line number
    // and the text's line count.
    void Queue(const std::vector<std::string>& text)
    {
        const int lines = static_cast<int>(text.size());
        for (int line = 0; line < lines; ++line)
        {
            m_engine->AddLine(wxString::FromUTF8(text[static_cast<size_t>(line)]), line + 1, lines);
        }
    }

    void Send(const std::vector<std::string>& text)
    {
        Queue(text);
        m_engine->Run();
    }

    // The progress while each command is awaited, every one acknowledged in
    // turn until none is awaited.
    std::vector<ScriptProgress> AcknowledgeAll()
    {
        std::vector<ScriptProgress> seen;
        for (int command = 0; command < 1000 && m_engine->IsWaitingForAck(); ++command)
        {
            seen.push_back(m_engine->GetProgress());
            m_engine->OnCommandAck();
        }
        return seen;
    }

    std::vector<std::string> SimCommands() const
    {
        std::vector<std::string> commands;
        const int64_t count = vrxtest::SimCommandCount(m_sensor->GetSession());
        for (int64_t index = 0; index < count; ++index)
        {
            commands.push_back(vrxtest::SimCommand(m_sensor->GetSession(), index));
        }
        return commands;
    }

    std::unique_ptr<CSensor> m_sensor;
    std::unique_ptr<CScriptEngine> m_engine;
};

struct PacedCase
{
    const char* what;
    std::vector<std::string> script;
    // While each command is awaited, in the order they go out.
    std::vector<ScriptProgress> progress;
};

void PrintTo(const PacedCase& c, std::ostream* out)
{
    *out << c.what;
}

const PacedCase kPacedCases[] = {
    {"commands between comments and blank lines",
     {"// set up", "*cls", "", "; note", "*ese 1", "*ese 2 // last"},
     {At(2, 6), At(5, 6), At(6, 6)}},
    {"a loop",
     {"*cls", ".loop 3", "*ese 1", ".endloop", "*ese 2"},
     {At(1, 5), At(3, 5, 1, 3), At(3, 5, 2, 3), At(3, 5, 3, 3), At(5, 5)}},
    {"a loop's directive in capitals with a comment",
     {".LOOP 2 // twice", "*cls", ".EndLoop"},
     {At(2, 3, 1, 2), At(2, 3, 2, 2)}},
    {"nested loops show the innermost",
     {".loop 2", "*cls", ".loop 2", "*ese 1", ".endloop", "*ese 2", ".endloop"},
     {At(2, 7, 1, 2), At(4, 7, 1, 2), At(4, 7, 2, 2), At(6, 7, 1, 2), At(2, 7, 2, 2),
      At(4, 7, 1, 2), At(4, 7, 2, 2), At(6, 7, 2, 2)}},
    {"a count below 1 runs once",
     {".loop 0", "*cls", ".endloop", ".loop -4", "*ese 1", ".endloop"},
     {At(2, 6, 1, 1), At(5, 6, 1, 1)}},
    {"an unreadable count opens no loop",
     {".loop 2", ".loop many", "*cls", ".endloop", "*ese 1", ".endloop"},
     {At(3, 6, 1, 2), At(3, 6, 2, 2), At(5, 6)}},
};

class ScriptProgressPacedTest : public ScriptProgressEngineTest,
                                public testing::WithParamInterface<PacedCase>
{
};

TEST_P(ScriptProgressPacedTest, ShowsTheScriptLineOfEachAwaitedCommand)
{
    const PacedCase& c = GetParam();
    EXPECT_EQ(m_engine->GetProgress(), kNone);
    Send(c.script);
    EXPECT_EQ(AcknowledgeAll(), c.progress);
    EXPECT_EQ(SimCommands().size(), c.progress.size());
    // The last acknowledgement ends the script.
    EXPECT_EQ(m_engine->GetProgress(), kNone);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptProgressPacedTest, testing::ValuesIn(kPacedCases),
                         [](const testing::TestParamInfo<PacedCase>& info)
                         { return vrxtest::CaseName(info.param.what); });

// A huge count shows its passes as they come; a reset ends it.
TEST_F(ScriptProgressEngineTest, HugeLoopCountsItsPassesUntilReset)
{
    Send({"*cls", ".loop 9223372036854775807", "*ese 1", ".endloop"});
    std::vector<ScriptProgress> seen;
    for (int command = 0; command < 4; ++command)
    {
        ASSERT_TRUE(m_engine->IsWaitingForAck());
        seen.push_back(m_engine->GetProgress());
        m_engine->OnCommandAck();
    }
    EXPECT_EQ(seen, (std::vector<ScriptProgress>{At(1, 4), At(3, 4, 1, kMaxCount),
                                                 At(3, 4, 2, kMaxCount), At(3, 4, 3, kMaxCount)}));
    m_engine->Reset();
    EXPECT_EQ(m_engine->GetProgress(), kNone);
}

// A second "Send" while a script waits queues its lines behind: each line
// counts within the text it was sent from.
TEST_F(ScriptProgressEngineTest, SecondSendCountsItsOwnText)
{
    Send({"*cls", "*ese 1", "*ese 2"});
    ASSERT_EQ(m_engine->GetProgress(), At(1, 3));
    Send({"// queued", ".loop 2", "*ese 3", ".endloop"});
    EXPECT_EQ(m_engine->GetProgress(), At(1, 3));
    EXPECT_EQ(AcknowledgeAll(), (std::vector<ScriptProgress>{At(1, 3), At(2, 3), At(3, 3),
                                                             At(3, 4, 1, 2), At(3, 4, 2, 2)}));
    EXPECT_EQ(m_engine->GetProgress(), kNone);
}

// A reset leaves nothing under way, not the loop it cut short either; the
// next script counts from its own first line.
TEST_F(ScriptProgressEngineTest, ResetForgetsTheLineAndTheLoop)
{
    Send({".loop 5", "*cls", ".endloop"});
    ASSERT_EQ(m_engine->GetProgress(), At(2, 3, 1, 5));
    m_engine->Reset();
    EXPECT_EQ(m_engine->GetProgress(), kNone);
    Send({"*ese 1"});
    EXPECT_EQ(m_engine->GetProgress(), At(1, 1));
}

// Typed commands carry no script line: nothing shows while they are
// awaited, and a script's directives typed alone show nothing either.
TEST_F(ScriptProgressEngineTest, TypedCommandsShowNoProgress)
{
    ASSERT_TRUE(m_engine->SendCommand("*idn?"));
    ASSERT_TRUE(m_engine->IsWaitingForAck());
    EXPECT_EQ(m_engine->GetProgress(), kNone);
    m_engine->OnCommandAck();
    m_engine->AddLine(".loop 2");
    m_engine->AddLine("*cls");
    m_engine->Run();
    ASSERT_TRUE(m_engine->IsWaitingForAck());
    EXPECT_EQ(m_engine->GetProgress(), kNone);
}

// A pause shows its own line while it runs, inside a loop with the pass;
// whatever ends it early (a reset, the session going) leaves nothing shown.
TEST_F(ScriptProgressEngineTest, PauseShowsItsLineUntilItEndsEarly)
{
    struct Ender
    {
        const char* what;
        std::function<void(CScriptEngine&)> end;
    };
    const Ender enders[] = {
        {"reset", [](CScriptEngine& engine) { engine.Reset(); }},
        {"session gone", [](CScriptEngine& engine) { engine.SetSensor(nullptr); }},
    };
    for (const Ender& ender : enders)
    {
        SCOPED_TRACE(ender.what);
        m_engine->Reset();
        m_engine->SetSensor(m_sensor.get());
        const size_t sent = SimCommands().size();
        Send({"*cls", ".loop 3", "// wait", ".sleep 60000", ".endloop", "*ese 1"});
        ASSERT_EQ(m_engine->GetProgress(), At(1, 6));

        ScriptProgress inPause;
        ScriptProgress afterEnd = At(-1, -1);
        Watch watch([this] { return m_engine->GetProgress().line == 4; },
                    [&]
                    {
                        inPause = m_engine->GetProgress();
                        ender.end(*m_engine);
                        // Still inside the pause, which has yet to notice.
                        afterEnd = m_engine->GetProgress();
                    });
        // Carries out the pause; returns once it ended.
        m_engine->OnCommandAck();
        EXPECT_TRUE(watch.Done());
        EXPECT_EQ(inPause, At(4, 6, 1, 3));
        EXPECT_EQ(afterEnd, kNone);
        EXPECT_EQ(m_engine->GetProgress(), kNone);
        // Nothing of the script went out after the pause.
        EXPECT_EQ(SimCommands().size(), sent + 1);
    }
}

// A pause typed while the script's own pause runs has its turn, showing no
// line; when it ends, the script's pause shows again.
TEST_F(ScriptProgressEngineTest, PauseInsideAPauseGivesTheLineBack)
{
    Queue({"// first", ".sleep 60000"});
    ScriptProgress outer;
    ScriptProgress whileInner = At(-1, -1);
    ScriptProgress afterInner = At(-1, -1);
    bool inInner = false;
    bool firedInInner = false;
    std::unique_ptr<Watch> inner;
    Watch watch([this] { return m_engine->GetProgress().line == 2; },
                [&]
                {
                    outer = m_engine->GetProgress();
                    inner = std::make_unique<Watch>([] { return true; },
                                                    [&]
                                                    {
                                                        firedInInner = inInner;
                                                        whileInner = m_engine->GetProgress();
                                                    });
                    inInner = true;
                    EXPECT_TRUE(m_engine->SendCommand(".sleep 50"));
                    inInner = false;
                    afterInner = m_engine->GetProgress();
                    m_engine->Reset();
                });
    m_engine->Run();
    EXPECT_TRUE(watch.Done());
    EXPECT_EQ(outer, At(2, 2));
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(firedInInner);
    EXPECT_EQ(whileInner, kNone);
    EXPECT_EQ(afterInner, At(2, 2));
    EXPECT_EQ(m_engine->GetProgress(), kNone);
}

// Without a session nothing is under way, whatever is queued.
TEST_F(ScriptProgressEngineTest, NoSessionShowsNothing)
{
    m_engine->SetSensor(nullptr);
    Send({"*cls"});
    EXPECT_FALSE(m_engine->IsWaitingForAck());
    EXPECT_EQ(m_engine->GetProgress(), kNone);
}

// ---------------------------------------------------------------------------
// The text

struct TextCase
{
    ScriptProgress progress;
    const char* text;
};

const TextCase kTextCases[] = {
    {kNone, ""},
    // No line: no script, whatever else is set.
    {At(0, 5, 1, 2), ""},
    {At(1, 1), "line 1 of 1"},
    {At(4, 12), "line 4 of 12"},
    {At(4, 12, 2, 5), "line 4 of 12, pass 2 of 5"},
    {At(2, 3, 1, 1), "line 2 of 3, pass 1 of 1"},
    {At(120000, 250000, 999999998, 999999999),
     "line 120000 of 250000, pass 999999998 of 999999999"},
    // Counts no one waits for show the pass alone.
    {At(2, 3, 7, ENDLESS_PASSES), "line 2 of 3, pass 7"},
    {At(2, 3, 12, kMaxCount), "line 2 of 3, pass 12"},
};

TEST(ScriptProgressText, SaysLineAndPass)
{
    for (const TextCase& c : kTextCases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ScriptProgressText(c.progress), c.text);
    }
}

} // namespace
