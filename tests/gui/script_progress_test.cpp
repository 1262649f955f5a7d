// The scripting page's progress text and "Copy history to script", on a
// window connected to a simulated sensor that acknowledges only when the
// test says so.
#include <functional>
#include <string>
#include <vector>

#include <OrvVrxSim.h>
#include <wx/sizer.h>
#include <wx/tooltip.h>

#include "gui/AccessibleName.h"
#include "script/ScriptEngine.h"
#include "script/script_fixture.h"
#include "sensor/Sensor.h"

namespace
{

class ScriptLabelTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(VrxSimSetAckMode(VRX_SIM_ACK_NEVER, 0), 0);
    }

    void SendScript(const std::string& text)
    {
        m_frame->m_textCtrlScript->SetValue(wxString::FromUTF8(text));
        Click(m_frame->m_buttonSendScript);
    }

    std::string Label() const
    {
        return std::string(m_frame->m_staticTextScriptProgress->GetLabel().utf8_str());
    }

    // The sensor acknowledges its last command; the window's own timer shows
    // where the script went on to.
    ::testing::AssertionResult AcknowledgeAndShow(const std::string& label)
    {
        if (VrxSimInjectAck(m_session, 0) != 0)
        {
            return ::testing::AssertionFailure() << "no acknowledgement injected";
        }
        if (!vrxtest::WaitFor([&] { return Label() == label; }))
        {
            return ::testing::AssertionFailure() << "label \"" << Label() << "\"";
        }
        return ::testing::AssertionSuccess();
    }
};

struct ProgressCase
{
    const char* what;
    const char* script;
    // While each command is awaited; the last goes out as the script ends.
    std::vector<std::string> labels;
};

void PrintTo(const ProgressCase& c, std::ostream* out)
{
    *out << c.what;
}

const ProgressCase kProgressCases[] = {
    {"three commands", "*cls\n// note\n*ese 1\n*ese 2\n", {"line 1 of 4", "line 3 of 4"}},
    {"a loop",
     "*cls\n.loop 3\n*ese 1\n.endloop\n*ese 2",
     {"line 1 of 5", "line 3 of 5, pass 1 of 3", "line 3 of 5, pass 2 of 3",
      "line 3 of 5, pass 3 of 3"}},
};

class ScriptLabelPacedTest : public ScriptLabelTest,
                             public testing::WithParamInterface<ProgressCase>
{
};

TEST_P(ScriptLabelPacedTest, LabelFollowsEachAcknowledgementAndEmptiesAtTheEnd)
{
    const ProgressCase& c = GetParam();
    EXPECT_EQ(Label(), "");
    SendScript(c.script);
    EXPECT_EQ(Label(), c.labels.front());
    for (size_t next = 1; next < c.labels.size(); ++next)
    {
        EXPECT_TRUE(AcknowledgeAndShow(c.labels[next]));
    }
    // The last command goes out, and with it the script ends.
    EXPECT_TRUE(AcknowledgeAndShow(""));
    EXPECT_TRUE(WaitForScriptDone());
    EXPECT_EQ(SimCommands().size(), c.labels.size() + 1);
    EXPECT_FALSE(m_frame->m_buttonCancelScript->IsShown());
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptLabelPacedTest, testing::ValuesIn(kProgressCases),
                         [](const testing::TestParamInfo<ProgressCase>& info)
                         { return vrxtest::CaseName(info.param.what); });

// "Cancel" and a disconnect empty the label at once, during an awaited
// command and during a pause alike.
TEST_F(ScriptLabelTest, CancelAndDisconnectEmptyTheLabel)
{
    struct Stop
    {
        const char* what;
        std::function<wxButton*()> button;
    };
    const Stop stops[] = {
        {"Cancel", [this] { return m_frame->m_buttonCancelScript; }},
        {"disconnect", [this] { return m_frame->m_buttonConnect; }},
    };
    struct Wait
    {
        const char* what;
        const char* script;
        const char* label;
        int64_t sent; // commands out when it is stopped
    };
    const Wait waits[] = {
        {"awaited command", "*cls\n*ese 1\n*ese 2", "line 1 of 3", 1},
        {"pause", ".loop 2\n.sleep 60000\n.endloop\n*cls", "line 2 of 4, pass 1 of 2", 0},
    };
    for (const Stop& stop : stops)
    {
        for (const Wait& wait : waits)
        {
            SCOPED_TRACE(std::string(stop.what) + " during " + wait.what);
            if (m_frame->m_currentSensor == nullptr)
            {
                Click(m_frame->m_buttonConnect);
                ASSERT_NE(m_frame->m_currentSensor, nullptr);
                m_session = m_frame->m_currentSensor->GetSession();
            }
            const int64_t sent = vrxtest::SimCommandCount(m_session);
            std::string seen;
            std::string afterStop = "(not stopped)";
            WhenReached([&] { return Label() == wait.label; },
                        [&]
                        {
                            seen = Label();
                            Click(stop.button());
                            afterStop = Label();
                        });
            // Returns once the pause ended; a command is awaited at once.
            SendScript(wait.script);
            ASSERT_TRUE(vrxtest::WaitFor([&] { return !seen.empty(); }));
            EXPECT_EQ(seen, wait.label);
            EXPECT_EQ(afterStop, "");
            vrxtest::ProcessPendingEvents();
            EXPECT_EQ(Label(), "");
            EXPECT_FALSE(m_frame->m_buttonCancelScript->IsShown());
            // The rest of the script stays unsent.
            EXPECT_EQ(vrxtest::SimCommandCount(m_session), sent + wait.sent);
            m_engine->Reset();
        }
    }
}

// A second "Send" queues its lines behind; each line counts within the text
// it came from.
TEST_F(ScriptLabelTest, SecondSendCountsItsOwnText)
{
    SendScript("*cls\n*ese 1");
    ASSERT_EQ(Label(), "line 1 of 2");
    SendScript("// queued\n*ese 2\n*ese 3\n");
    EXPECT_EQ(Label(), "line 1 of 2");
    EXPECT_TRUE(AcknowledgeAndShow("line 2 of 2"));
    EXPECT_TRUE(AcknowledgeAndShow("line 2 of 3"));
    EXPECT_TRUE(AcknowledgeAndShow(""));
    EXPECT_EQ(SimCommands(), (std::vector<std::string>{"*cls", "*ese 1", "*ese 2", "*ese 3"}));
}

// The label sits where the row's spacer was, between "Save" and "Cancel",
// and the bus can read it; typed commands show nothing in it.
TEST_F(ScriptLabelTest, LabelSitsBetweenSaveAndCancelAndHasItsName)
{
    wxStaticText* label = m_frame->m_staticTextScriptProgress;
    EXPECT_EQ(AccessibleName(label), "Script progress");
    EXPECT_TRUE(label->HasFlag(wxST_ELLIPSIZE_END));
    EXPECT_TRUE(label->HasFlag(wxST_NO_AUTORESIZE));

    m_frame->m_comboBoxCommand->ChangeValue("*idn?");
    Click(m_frame->m_buttonSendCommand);
    ASSERT_TRUE(m_engine->IsWaitingForAck());
    wxTimerEvent tick(m_frame->m_resultTimer);
    m_frame->OnResultTimer(tick);
    EXPECT_EQ(Label(), "");
    ASSERT_EQ(VrxSimInjectAck(m_session, 0), 0);
    Settle();
    ASSERT_FALSE(HasFatalFailure());

    SendScript("*cls\n*ese 1");
    const wxRect save = m_frame->m_buttonSaveScript->GetRect();
    const wxRect cancel = m_frame->m_buttonCancelScript->GetRect();
    const wxRect text = label->GetRect();
    // Between them, taking the room they leave but for the borders.
    EXPECT_GT(text.GetLeft(), save.GetRight());
    EXPECT_LT(text.GetRight(), cancel.GetLeft());
    EXPECT_LE(text.GetLeft() - save.GetRight(), 11);
    EXPECT_LE(cancel.GetLeft() - text.GetRight(), 11);
    EXPECT_TRUE(label->IsShown());
}

// ---------------------------------------------------------------------------
// "Copy history to script"

class HistoryToScriptTest : public ScriptTest
{
protected:
    void TypeCommands(const std::vector<std::string>& commands)
    {
        wxComboBox* box = m_frame->m_comboBoxCommand;
        for (const std::string& command : commands)
        {
            box->ChangeValue(wxString::FromUTF8(command));
            vrxtest::SendCommand(box->GetEventHandler(), wxEVT_TEXT_ENTER, box->GetId(), box);
            Settle();
            ASSERT_FALSE(HasFatalFailure());
        }
    }

    // A script text as a load leaves it: nothing edited.
    void SetScript(const std::string& text)
    {
        m_frame->m_textCtrlScript->ChangeValue(wxString::FromUTF8(text));
        m_frame->m_textCtrlScript->DiscardEdits();
    }

    std::string Script() const
    {
        return std::string(m_frame->m_textCtrlScript->GetValue().utf8_str());
    }
};

TEST_F(HistoryToScriptTest, AppendsTheHistoryOldestFirstOnANewLine)
{
    // Whatever an earlier run left in the history goes first.
    Click(m_frame->m_buttonClearCommand);
    TypeCommands({"*idn?", "*rst", "*idn?", "sens:freq 2e9 // c", "  *cls  "});
    ASSERT_FALSE(HasFatalFailure());
    const std::string history = "*idn?\n*rst\nsens:freq 2e9 // c\n*cls\n";
    const struct
    {
        const char* before;
        std::string after;
    } cases[] = {
        {"", history},
        {"*ese 1", "*ese 1\n" + history},
        {"*ese 1\n", "*ese 1\n" + history},
        {"*ese 1\n\n", "*ese 1\n\n" + history},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("script \"") + c.before + "\"");
        SetScript(c.before);
        ASSERT_FALSE(m_frame->m_textCtrlScript->IsModified());
        Click(m_frame->m_buttonHistoryToScript);
        EXPECT_EQ(Script(), c.after);
        // A load or a close asks before the appended lines go.
        EXPECT_TRUE(m_frame->m_textCtrlScript->IsModified());
    }
    // The history itself stays as it was, and nothing was sent.
    const wxArrayString after = m_frame->m_comboBoxCommand->GetStrings();
    EXPECT_EQ(after.size(), 4u);
    EXPECT_EQ(SimCommands(),
              (std::vector<std::string>{"*idn?", "*rst", "*idn?", "sens:freq 2e9", "*cls"}));
}

TEST_F(HistoryToScriptTest, EmptyHistoryChangesNothing)
{
    Click(m_frame->m_buttonClearCommand);
    for (const char* script : {"", "*ese 1"})
    {
        SCOPED_TRACE(script);
        SetScript(script);
        Click(m_frame->m_buttonHistoryToScript);
        EXPECT_EQ(Script(), script);
        EXPECT_FALSE(m_frame->m_textCtrlScript->IsModified());
    }
}

// The button sits right of "Clear" in its row and says what it does to the
// bus and in its tip.
TEST_F(HistoryToScriptTest, ButtonSitsBesideClearAndWidensNothing)
{
    wxButton* button = m_frame->m_buttonHistoryToScript;
    EXPECT_EQ(button->GetLabelText(), "Copy history to script");
    EXPECT_EQ(AccessibleName(button), "Copy history to script");
    ASSERT_NE(button->GetToolTip(), nullptr);
    EXPECT_EQ(button->GetToolTip()->GetTip(),
              "Append the command history to the script, oldest first");
    EXPECT_TRUE(button->IsEnabled());

    const wxRect clear = m_frame->m_buttonClearCommand->GetRect();
    const wxRect rect = button->GetRect();
    EXPECT_EQ(rect.GetTop(), clear.GetTop());
    EXPECT_GT(rect.GetLeft(), clear.GetRight());
    EXPECT_GE(rect.GetWidth(), button->GetBestSize().GetWidth());

    // Neither the button nor the progress text widens the page, and so the
    // window's least width.
    wxSizer* page = m_frame->m_panelScripting->GetSizer();
    for (wxWindow* control : {static_cast<wxWindow*>(button),
                              static_cast<wxWindow*>(m_frame->m_staticTextScriptProgress)})
    {
        SCOPED_TRACE(control->GetName());
        const int shown = page->CalcMin().GetWidth();
        control->Hide();
        const int hidden = page->CalcMin().GetWidth();
        control->Show();
        EXPECT_EQ(shown, hidden);
    }
}

} // namespace
