// The scripting page's "Send" and "Cancel" on a window connected to a
// simulated sensor that acknowledges only when the test says so.
#include <string>
#include <vector>

#include <OrvVrxSim.h>

#include "script/ScriptEngine.h"
#include "script/script_fixture.h"
#include "support/result_rows.h"

namespace
{

// Runs scripts through the window's own controls and compares three views of the result: the
// commands the simulator received, the rows in the list and the visibility of "Cancel". The paced
// and cancel tests switch automatic acknowledgements off before sending, so a script moves on only
// when Acknowledge() injects one. Scripts that send no command need no such pacing and are checked
// by before-and-after counts. Events are processed before results are read, because the window
// reacts to the sensor through its event loop.
class ScriptingPageTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // A fatal assertion in the base SetUp() returns from that function only, so without this
        // check the next line could use a window that was never made.
        ASSERT_FALSE(HasFatalFailure());
        m_cancel = m_frame->m_buttonCancelScript;
        // Records each change, since a button shown and hidden again within one event run looks
        // untouched afterwards. Skip() lets other handlers still see the event.
        m_cancel->Bind(wxEVT_SHOW,
                       [this](wxShowEvent& event)
                       {
                           m_cancelShows.push_back(event.IsShown());
                           event.Skip();
                       });
    }

    void SendScript(const std::string& text)
    {
        m_frame->m_textCtrlScript->SetValue(wxString::FromUTF8(text));
        Click(m_frame->m_buttonSendScript);
    }

    // The sensor acknowledges the command it was sent last, and the window
    // takes the acknowledgement in.
    void Acknowledge()
    {
        // A failure here leaves only this helper, which is why callers check HasFatalFailure()
        // afterwards.
        ASSERT_EQ(VrxSimInjectAck(m_session, 0), 0);
        Settle();
    }

    std::vector<std::string> SendAndAckRows() const
    {
        std::vector<std::string> rows;
        for (const std::string& row : RowTypesAndData())
        {
            // rfind with position 0 is a prefix test. The space belongs to it: an acknowledgement
            // without data gives the row "Ack ".
            if (row.rfind("Send ", 0) == 0 || row.rfind("Ack ", 0) == 0)
            {
                rows.push_back(row);
            }
        }
        return rows;
    }

    wxButton* m_cancel = nullptr;
    std::vector<bool> m_cancelShows;
};

struct PacedCase
{
    const char* what;
    const char* script;
    // What the sensor should receive, loops unrolled: ".loop 3" around one command, with one
    // before and one after, gives 1 + 3 + 1 = 5 entries.
    std::vector<std::string> commands;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PacedCase.
void PrintTo(const PacedCase& c, std::ostream* out)
{
    *out << c.what;
}

const PacedCase kPacedCases[] = {
    {"three commands", "*cls\n*ese 1\n*ese 2", {"*cls", "*ese 1", "*ese 2"}},
    {"a loop",
     "*cls\n.loop 3\n*ese 1\n.endloop\n*ese 2",
     {"*cls", "*ese 1", "*ese 1", "*ese 1", "*ese 2"}},
};

class ScriptingPacedTest : public ScriptingPageTest, public testing::WithParamInterface<PacedCase>
{
};

TEST_P(ScriptingPacedTest, EachCommandWaitsForThePreviousAcknowledgement)
{
    const PacedCase& c = GetParam();
    // Must come before the script is sent, or the first command could be acknowledged unasked.
    ASSERT_EQ(VrxSimSetAckMode(VRX_SIM_ACK_NEVER, 0), 0);
    SendScript(c.script);

    // "Cancel" shows in its own place, between "Save" and "Send".
    EXPECT_TRUE(m_cancel->IsShown());
    const wxRect cancel = m_cancel->GetRect();
    EXPECT_GT(cancel.GetWidth(), 0);
    const wxRect save = m_frame->m_buttonSaveScript->GetRect();
    const wxRect send = m_frame->m_buttonSendScript->GetRect();
    EXPECT_EQ(cancel.GetTop(), send.GetTop());
    // GetRight() is the last column inside the rectangle, so the strict comparisons rule out any
    // overlap.
    EXPECT_GT(cancel.GetLeft(), save.GetRight());
    EXPECT_LT(cancel.GetRight(), send.GetLeft());

    std::vector<std::string> rows;
    // Starts at 1 because sending the script already releases the first command. With three
    // commands, pass 1 expects only "*cls" and "Cancel" shown; pass 3 expects all three, "Cancel"
    // hidden and the script done.
    for (size_t sent = 1; sent <= c.commands.size(); ++sent)
    {
        SCOPED_TRACE("after " + std::to_string(sent) + " sent");
        // Everything the sensor owes has come: the next command still waits.
        Settle();
        ASSERT_FALSE(HasFatalFailure());
        const std::vector<std::string> expected(c.commands.begin(), c.commands.begin() + sent);
        EXPECT_EQ(SimCommands(), expected);
        // Done once the last line is carried out: its acknowledgement is not awaited.
        const bool last = sent == c.commands.size();
        EXPECT_EQ(m_cancel->IsShown(), !last);
        EXPECT_EQ(m_scriptDone, last ? 1 : 0);

        Acknowledge();
        ASSERT_FALSE(HasFatalFailure());
        rows.push_back("Send " + c.commands[sent - 1]);
        rows.push_back("Ack ");
    }
    // Gives the last acknowledgement a chance to start something, so the checks below would catch
    // an extra command or a second completion.
    vrxtest::ProcessPendingEvents();
    EXPECT_EQ(SimCommands(), c.commands);
    EXPECT_EQ(SendAndAckRows(), rows);
    EXPECT_FALSE(m_cancel->IsShown());
    EXPECT_EQ(m_scriptDone, 1);
}

// Test names may not contain spaces, which the descriptions do, hence CaseName.
INSTANTIATE_TEST_SUITE_P(Scripts, ScriptingPacedTest, testing::ValuesIn(kPacedCases),
                         [](const testing::TestParamInfo<PacedCase>& info)
                         { return vrxtest::CaseName(info.param.what); });

TEST_F(ScriptingPageTest, CancelWhileWaitingDropsTheRestAndTheLateAckStartsNothing)
{
    ASSERT_EQ(VrxSimSetAckMode(VRX_SIM_ACK_NEVER, 0), 0);
    SendScript("*cls\n*ese 1\n*ese 2");
    Settle();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(SimCommands(), std::vector<std::string>{"*cls"});
    ASSERT_TRUE(m_cancel->IsShown());

    Click(m_cancel);
    EXPECT_FALSE(m_cancel->IsShown());
    EXPECT_FALSE(m_engine->IsWaitingForAck());

    // The acknowledgement of "*cls" still arrives and shows, nothing else.
    const size_t acks = RowsOfType("Ack").size();
    Acknowledge();
    ASSERT_FALSE(HasFatalFailure());
    vrxtest::ProcessPendingEvents();
    EXPECT_EQ(RowsOfType("Ack").size(), acks + 1);
    EXPECT_EQ(SimCommands(), std::vector<std::string>{"*cls"});
    EXPECT_FALSE(m_cancel->IsShown());
    // A cancelled script does not count as done, even after the late acknowledgement.
    EXPECT_EQ(m_scriptDone, 0);
}

TEST_F(ScriptingPageTest, ScriptWithoutCommandsEndsAtOnce)
{
    const struct
    {
        const char* what;
        const char* script;
        bool clearsList;
    } cases[] = {
        {"comments and blank lines", "// first\n\n; second\n  indented note\n' third\n", false},
        {"empty page", "", false},
        {"only .clear", ".clear", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Rows to keep or clear.
        Click(m_frame->m_buttonIdn);
        Settle();
        vrxtest::ProcessPendingEvents();
        ASSERT_FALSE(HasFatalFailure());
        const size_t rows = vrxtest::TopLevelRowCount(*m_frame);
        // With an empty list, neither keeping nor clearing rows could be told apart.
        ASSERT_GT(rows, 0u);
        const int64_t sent = vrxtest::SimCommandCount(m_session);
        // The counter runs on across the cases, so each pass compares with its own starting value.
        const int done = m_scriptDone;
        m_cancelShows.clear();

        SendScript(c.script);
        vrxtest::ProcessPendingEvents();
        EXPECT_EQ(vrxtest::SimCommandCount(m_session), sent);
        EXPECT_EQ(m_scriptDone, done + 1);
        EXPECT_FALSE(m_cancel->IsShown());
        // Even a script that sends nothing shows the button once and hides it once.
        EXPECT_EQ(m_cancelShows, (std::vector<bool>{true, false}));
        EXPECT_EQ(vrxtest::TopLevelRowCount(*m_frame), c.clearsList ? 0u : rows);
        EXPECT_TRUE(m_engine->GetLines().empty());
    }
}

} // namespace
