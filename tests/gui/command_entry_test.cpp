// The "Direct Command" box and the "Common Commands" buttons, typed and
// clicked on a window connected to a simulated sensor.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "script/ScriptEngine.h"
#include "script/script_fixture.h"
#include "support/result_rows.h"

namespace
{

class CommandEntryTest : public ScriptTest
{
protected:
    wxComboBox* Combo() const { return m_frame->m_comboBoxCommand; }

    // ChangeValue sets the text without sending a text event, unlike SetValue, so the window
    // reacts only to the Enter or click that follows.
    void Type(const std::string& text) { Combo()->ChangeValue(wxString::FromUTF8(text)); }

    // Sends the Enter event straight to the box's handler, which needs neither keyboard focus nor
    // a real key press.
    void PressEnter()
    {
        vrxtest::SendCommand(Combo()->GetEventHandler(), wxEVT_TEXT_ENTER, Combo()->GetId(),
                             Combo());
    }

    // Reads the items of the drop-down list from top to bottom, so a comparison checks their order
    // as well as their texts.
    std::vector<std::string> History() const
    {
        std::vector<std::string> items;
        for (unsigned item = 0; item < Combo()->GetCount(); ++item)
        {
            items.push_back(std::string(Combo()->GetString(item).utf8_str()));
        }
        return items;
    }

    std::string Field() const { return std::string(Combo()->GetValue().utf8_str()); }

    // Lets the sensor acknowledge what it was sent and the window wind the
    // command up, so the next one is taken.
    void Finish()
    {
        Settle();
        vrxtest::ProcessPendingEvents();
    }

    // Every row but its time, "Type|Data|Grp/Par|Command".
    std::vector<std::string> RowsWithoutTime() const
    {
        std::vector<std::string> rows;
        for (const std::string& row : vrxtest::ResultRows(*m_frame))
        {
            // Cuts everything up to and including the first bar, because the time differs from run
            // to run. A row without a bar would stay whole, as npos + 1 is 0.
            rows.push_back(row.substr(row.find('|') + 1));
        }
        return rows;
    }
};

TEST_F(CommandEntryTest, TypedCommandIsSentAndShowsItsSendAnswerAndAckRows)
{
    const std::pair<const char*, std::function<void()>> triggers[] = {
        {"Enter", [this] { PressEnter(); }},
        {"Send", [this] { Click(m_frame->m_buttonSendCommand); }},
    };
    // Both ways of sending run on the same window. The second pass therefore sends a command the
    // history already holds, which is what makes the check for a single entry below meaningful.
    for (const auto& [how, trigger] : triggers)
    {
        SCOPED_TRACE(how);
        Click(m_frame->m_buttonClearResults);
        // The count before sending is also the index of the next command, as the simulator numbers
        // them from 0.
        const int64_t before = vrxtest::SimCommandCount(m_session);
        Type("*idn?");
        trigger();
        // Out at once, without waiting for the result timer.
        EXPECT_EQ(vrxtest::SimCommandCount(m_session), before + 1);
        EXPECT_EQ(vrxtest::SimCommand(m_session, before), "*idn?");
        Finish();
        // A fatal failure inside Finish returns only from that helper, so the test has to stop
        // here itself.
        ASSERT_FALSE(HasFatalFailure());

        // The Send row and the answer carry 0/0. The acknowledgement has no data of its own but
        // names its group and parameter, 11/3, and the command it belongs to.
        EXPECT_EQ(RowsWithoutTime(), (std::vector<std::string>{
                                         "Send|*idn?|0/0|",
                                         "Txt|Orvelan,VRX-100,100417,2.23.3.0|0/0|",
                                         "Ack||11/3|*IDN",
                                     }));
        // The field keeps the text; the history holds it once.
        EXPECT_EQ(Field(), "*idn?");
        EXPECT_EQ(History(), std::vector<std::string>{"*idn?"});
        EXPECT_FALSE(m_engine->IsWaitingForAck());
    }
}

// The steps share one window and build on each other: every history listed is the result of all
// steps up to that one, so a step cannot be moved or removed without changing those after it.
TEST_F(CommandEntryTest, HistoryKeepsEachTypedTextOnceInItsFirstPlace)
{
    enum Rows
    {
        ADDED,   // the command's rows follow
        NONE,    // the list stays as it was
        CLEARED, // the list is emptied
    };
    // The text typed, the text sent and the text remembered are separate things here. A comment
    // reaches the engine and joins the history without being sent, while a blank text does
    // neither.
    struct Step
    {
        const char* typed;
        const char* sent; // nullptr: nothing sent
        std::vector<std::string> history;
        bool reachesEngine;
        Rows rows;
    };
    // The spaces are dropped from what is sent and from the history entry, but the field must
    // still show them. The next two steps show that entries differ by case, and that repeating the
    // first one leaves it in its place.
    const Step steps[] = {
        {"  *RST  ", "*RST", {"*RST"}, true, ADDED},
        {"*rst", "*rst", {"*RST", "*rst"}, true, ADDED},
        {"*RST", "*RST", {"*RST", "*rst"}, true, ADDED},
        {"", nullptr, {"*RST", "*rst"}, false, NONE},
        {" \t ", nullptr, {"*RST", "*rst"}, false, NONE},
        {"// note", nullptr, {"*RST", "*rst", "// note"}, true, NONE},
        {"; note", nullptr, {"*RST", "*rst", "// note", "; note"}, true, NONE},
        {"*idn? // c", "*idn?", {"*RST", "*rst", "// note", "; note", "*idn? // c"}, true, ADDED},
        {".clear",
         nullptr,
         {"*RST", "*rst", "// note", "; note", "*idn? // c", ".clear"},
         true,
         CLEARED},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(std::string("typed \"") + step.typed + "\"");
        const std::vector<std::string> sentBefore = SimCommands();
        const std::vector<std::string> rowsBefore = RowTypesAndData();
        // Read before the step, since the counter runs on through the whole test and only its
        // growth tells about this step.
        const int doneBefore = m_scriptDone;

        Type(step.typed);
        PressEnter();
        Finish();
        ASSERT_FALSE(HasFatalFailure());

        std::vector<std::string> sent = sentBefore;
        // With nothing to send, the list of commands must be exactly the one from before the step.
        if (step.sent != nullptr)
        {
            sent.push_back(step.sent);
        }
        EXPECT_EQ(SimCommands(), sent);
        EXPECT_EQ(History(), step.history);
        EXPECT_EQ(Field(), step.typed);
        // Whatever reaches the engine ends like a script of one line.
        EXPECT_EQ(m_scriptDone, doneBefore + (step.reachesEngine ? 1 : 0));

        const std::vector<std::string> rows = RowTypesAndData();
        switch (step.rows)
        {
        case ADDED:
            // Stops the test before the next line would index past the end of the rows.
            ASSERT_GT(rows.size(), rowsBefore.size());
            // Older rows stay in front, so the first new one sits at the old row count. It must be
            // the Send row, with the text as sent: "*idn? // c" shows as "*idn?".
            EXPECT_EQ(rows[rowsBefore.size()], std::string("Send ") + step.sent);
            // The text ends in a space because type and data are joined by one and an
            // acknowledgement has no data.
            EXPECT_EQ(rows.back(), "Ack ");
            break;
        case NONE:
            EXPECT_EQ(rows, rowsBefore);
            break;
        case CLEARED:
            // The earlier steps have left rows in the list, so finding it empty shows that the
            // command removed them.
            EXPECT_TRUE(rows.empty());
            break;
        }
    }
}

TEST_F(CommandEntryTest, ClearEmptiesFieldAndHistory)
{
    // Three ways to have text in the field when the button is clicked; the last one does nothing,
    // because the field keeps what was sent.
    const std::pair<const char*, std::function<void()>> fields[] = {
        {"an item chosen from the list", [this] { Combo()->SetSelection(0); }},
        {"a typed text", [this] { Type("*ese 3"); }},
        {"the last text sent", [] {}},
    };
    for (const auto& [what, fill] : fields)
    {
        SCOPED_TRACE(what);
        // Each pass has to fill the history again, since the click at the end of the previous one
        // emptied it.
        for (const char* typed : {"*cls", "*ese 1"})
        {
            Type(typed);
            PressEnter();
            Finish();
        }
        ASSERT_EQ(History(), (std::vector<std::string>{"*cls", "*ese 1"}));
        fill();
        // An empty field here would make the check after the click pass without proving anything.
        ASSERT_FALSE(Field().empty());

        Click(m_frame->m_buttonClearCommand);
        vrxtest::ProcessPendingEvents();
        EXPECT_EQ(Combo()->GetCount(), 0u);
        EXPECT_EQ(Field(), "");
    }
}

TEST_F(CommandEntryTest, CommonCommandsSendTheirTextAndLeaveTheEntryAlone)
{
    const std::pair<wxButton*, const char*> buttons[] = {
        {m_frame->m_buttonIdn, "*idn?"},
        {m_frame->m_buttonRst, "*rst"},
        {m_frame->m_buttonAbort, "abort"},
        {m_frame->m_buttonInitImm, "init:imm"},
        {m_frame->m_buttonInitContOn, "init:cont on"},
        {m_frame->m_buttonInitContOff, "init:cont off"},
    };
    Type("*cls");
    PressEnter();
    Finish();
    // The history now holds one entry and the field a different, unsent text, so a button that
    // went through the field or the history would show up in either check below.
    Type("typed, not sent");
    for (const auto& [button, text] : buttons)
    {
        SCOPED_TRACE(text);
        const int64_t before = vrxtest::SimCommandCount(m_session);
        Click(button);
        // Checked before Finish, so the command has to leave during the click itself, not at a
        // later timer tick.
        EXPECT_EQ(vrxtest::SimCommandCount(m_session), before + 1);
        EXPECT_EQ(vrxtest::SimCommand(m_session, before), text);
        Finish();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_FALSE(m_engine->IsWaitingForAck());
        EXPECT_EQ(History(), std::vector<std::string>{"*cls"});
        EXPECT_EQ(Field(), "typed, not sent");
    }
}

using CommandEntryOfflineTest = MainWindowTest;

// Without a connection only "Send" is disabled: Enter still takes the text.
TEST_F(CommandEntryOfflineTest, EnterWithoutConnectionOnlyGrowsTheHistory)
{
    ASSERT_EQ(m_frame->m_currentSensor, nullptr);
    wxComboBox* combo = m_frame->m_comboBoxCommand;
    EXPECT_TRUE(combo->IsEnabled());
    EXPECT_FALSE(m_frame->m_buttonSendCommand->IsEnabled());

    for (const char* typed : {"*idn?", "*cls"})
    {
        combo->ChangeValue(typed);
        vrxtest::SendCommand(combo->GetEventHandler(), wxEVT_TEXT_ENTER, combo->GetId(), combo);
    }
    vrxtest::ProcessPendingEvents();
    wxTimerEvent tick(m_frame->m_resultTimer);
    // Calls the timer's handler directly, giving the window the chance to start on the queued
    // lines without waiting for a real tick.
    m_frame->OnResultTimer(tick);

    ASSERT_EQ(combo->GetCount(), 2u);
    EXPECT_EQ(combo->GetString(0), "*idn?");
    EXPECT_EQ(combo->GetString(1), "*cls");
    // Queued for a session to come, none of it carried out.
    const wxArrayString& queued = m_frame->m_scriptEngine->GetLines();
    EXPECT_EQ(std::vector<wxString>(queued.begin(), queued.end()),
              (std::vector<wxString>{"*idn?", "*cls"}));
    // Still at the first line: both commands are in the queue, and the tick has taken neither.
    EXPECT_EQ(m_frame->m_scriptEngine->GetNext(), 0);
    EXPECT_EQ(vrxtest::TopLevelRowCount(*m_frame), 0u);
}

} // namespace
