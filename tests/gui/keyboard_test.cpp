// The keyboard through the real window: keys typed with the toolkit's UI
// simulator reach the window's shortcuts, the command field's history walk
// and the buttons' mnemonics, with the simulated sensor underneath.
#include <algorithm>
#include <cctype>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <OrvVrxSim.h>
#include <wx/modalhook.h>
#include <wx/testing.h>
#include <wx/statbox.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>

#include "gui/Shortcuts.h"
#include "script/ScriptEngine.h"
#include "script/script_fixture.h"
#include "support/clipboard.h"
#include "support/file_chooser.h"
#include "support/result_rows.h"
#include "support/scratch_dir.h"

namespace
{

// Keys are sent as real input, so the window needs the focus and a test has to wait until they
// have arrived; Press and TypeCommand take care of both. Press sends one key and waits until the
// hook bound in SetUp has recorded its code in m_keysSeen, while TypeCommand waits until the field
// shows the text. The tests then look at the field, the result list, the clipboard or the commands
// the simulator received. Two tests walk the tree of controls instead, for the mnemonics and the
// Tab order, and one outside the fixture searches the documents for the shortcuts.
class KeyboardTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // Bound last, so seen first: the keys as they reach the window.
        m_frame->Bind(wxEVT_CHAR_HOOK,
                      [this](wxKeyEvent& event)
                      {
                          m_keysSeen.push_back(event.GetKeyCode());
                          // Passes the key on; without it the recording would swallow every key
                          // before a shortcut or control could act.
                          event.Skip();
                      });
    }

    // Walks up from the focused window, because a composite control such as a combo box may give
    // the focus to a child of its own. With no focus at all the answer is false.
    static bool IsFocused(wxWindow* control)
    {
        for (wxWindow* focus = wxWindow::FindFocus(); focus != nullptr; focus = focus->GetParent())
        {
            if (focus == control)
            {
                return true;
            }
        }
        return false;
    }

    // Gives the control the focus, as a click would, and types the key.
    void Press(wxWindow* control, int key, int modifiers = wxMOD_NONE)
    {
        m_frame->Raise();
        control->SetFocus();
        ASSERT_TRUE(vrxtest::WaitFor([&] { return IsFocused(control); }));
        // Cleared after the focus has moved and before the key goes out, so the same key from an
        // earlier press cannot end the wait below.
        m_keysSeen.clear();
        wxUIActionSimulator keyboard;
        ASSERT_TRUE(keyboard.Char(key, modifiers));
        // The simulator's keys come through the X server: the window has
        // handled the key once it has seen it.
        const int code = key < 128 ? std::toupper(key) : key;
        ASSERT_TRUE(vrxtest::WaitFor(
            [&] { return std::count(m_keysSeen.begin(), m_keysSeen.end(), code) > 0; }))
            << "key " << key << " never arrived";
        vrxtest::ProcessPendingEvents();
    }

    // Types into the command field, over its selected text.
    void TypeCommand(const char* text)
    {
        m_frame->Raise();
        Command()->SetFocus();
        ASSERT_TRUE(vrxtest::WaitFor([&] { return IsFocused(Command()); }));
        wxUIActionSimulator keyboard;
        ASSERT_TRUE(keyboard.Text(text));
        // Equality, not containment: if the old text had not been selected, the keys would join it
        // and this wait would fail.
        ASSERT_TRUE(vrxtest::WaitFor([&] { return Command()->GetValue() == text; }))
            << text << " never arrived";
    }

    wxComboBox* Command() const { return m_frame->m_comboBoxCommand; }
    std::string Field() const { return Command()->GetValue().utf8_string(); }

    // Key codes in the order they arrived, since Press last cleared them.
    std::vector<int> m_keysSeen;
};

TEST_F(KeyboardTest, UpAndDownWalkTheHistoryNewestFirstAndEscapeRestoresTheTypedText)
{
    for (const char* command : {"*IDN?", "*RST", "SYST:ERR?"})
    {
        // ChangeValue sends no text event, so filling the field does not look like typing to the
        // window.
        Command()->ChangeValue(command);
        Press(Command(), WXK_RETURN);
        Settle();
    }
    Command()->ChangeValue("meas");
    Command()->SetInsertionPointEnd();

    // Newest first, the history is SYST:ERR?, *RST, *IDN?. The fourth Up stays at the oldest
    // entry, two Downs lead back to the newest and a third brings back "meas". The next Up starts
    // at the newest again, and Escape ends that walk with "meas".
    const std::pair<int, const char*> steps[] = {
        {WXK_UP, "SYST:ERR?"}, {WXK_UP, "*RST"},      {WXK_UP, "*IDN?"},
        {WXK_UP, "*IDN?"},     {WXK_DOWN, "*RST"},    {WXK_DOWN, "SYST:ERR?"},
        {WXK_DOWN, "meas"},    {WXK_UP, "SYST:ERR?"}, {WXK_ESCAPE, "meas"},
    };
    for (const auto& [key, field] : steps)
    {
        Press(Command(), key);
        EXPECT_TRUE(vrxtest::WaitFor([&] { return Field() == field; })) << field;
    }
    // Nothing of the walk entered the history or went to the sensor.
    EXPECT_EQ(m_frame->m_commandHistory.GetAll().size(), 3u);
}

TEST_F(KeyboardTest, AfterASendTheNextTypedCommandReplacesTheFieldsText)
{
    // Commands sent before the test do not matter this way. The count is also the index of the
    // next command: with 4 sent already, the two below are numbers 4 and 5.
    const int64_t before = vrxtest::SimCommandCount(m_session);
    TypeCommand("*IDN?");
    Press(Command(), WXK_RETURN);
    Settle();
    EXPECT_EQ(Field(), "*IDN?") << "the text stays after a send";
    // Nothing clears the field in between, so "*RST" can stand alone in it only if the sent text
    // was left selected.
    TypeCommand("*RST");
    Press(Command(), WXK_RETURN);
    Settle();
    ASSERT_EQ(vrxtest::SimCommandCount(m_session), before + 2);
    EXPECT_EQ(vrxtest::SimCommand(m_session, before), "*IDN?");
    EXPECT_EQ(vrxtest::SimCommand(m_session, before + 1), "*RST");
}

TEST_F(KeyboardTest, TheResultListsKeysClearCopyAndSnap)
{
    const size_t rows = vrxtest::TopLevelRowCount(*m_frame);
    vrxtest::PostRecords(*m_frame, {vrxtest::MakeArray({1.5f, 2.5f}, false, 5),
                                    new CSensorCmdSend("*idn?", 6)});
    ASSERT_TRUE(WaitForRows(rows + 2));
    wxDataViewCtrl* list = m_frame->m_treeListResults;
    const CResultListModel& model = *m_frame->m_resultModel;
    // The two posted records are the last rows: with four rows in the store, the array is row 2
    // and the command row 3.
    const size_t arrayRow = model.GetStore().GetRowCount() - 2;
    list->Select(model.GetItem(model.GetLine(arrayRow)));

    // The array's row with its two elements, as "Copy" writes them.
    Press(list, 'c', wxMOD_CONTROL);
    const std::string row = vrxtest::ReadClipboardText();
    EXPECT_EQ(std::count(row.begin(), row.end(), '\n'), 3) << row;
    EXPECT_NE(row.find("Array[2]"), std::string::npos) << row;

    // Compared with what the Copy button writes, so the key and the button have to agree whatever
    // the list holds.
    Press(list, 'c', wxMOD_CONTROL | wxMOD_SHIFT);
    const std::string all = vrxtest::ReadClipboardText();
    Click(m_frame->m_buttonCopy);
    EXPECT_EQ(all, vrxtest::ReadClipboardText());

    // Puts the window into the state where it no longer follows the newest row, so that End has
    // something to change.
    m_frame->m_snapToBottom = false;
    m_frame->m_buttonSnapToBottom->Enable(true);
    Press(list, WXK_END);
    EXPECT_TRUE(m_frame->m_snapToBottom);
    EXPECT_FALSE(m_frame->m_buttonSnapToBottom->IsEnabled());

    // Pressed in the command field: clearing works without the focus in the list.
    Press(Command(), 'l', wxMOD_CONTROL);
    EXPECT_TRUE(vrxtest::WaitFor([&] { return model.GetStore().GetRowCount() == 0; }));
}

TEST_F(KeyboardTest, CtrlEnterSendsTheScriptAndEscapeCancelsIt)
{
    // Never acknowledged: the script stays at its first command.
    ASSERT_EQ(VrxSimSetAckMode(VRX_SIM_ACK_NEVER, 0), VRX_SUCCESS);
    m_frame->m_textCtrlScript->ChangeValue("*cls\n*idn?\n*rst\n");
    const int64_t before = vrxtest::SimCommandCount(m_session);
    Press(m_frame->m_textCtrlScript, WXK_RETURN, wxMOD_CONTROL);
    EXPECT_TRUE(m_frame->m_buttonCancelScript->IsShown());
    EXPECT_EQ(m_frame->m_textCtrlScript->GetValue(), "*cls\n*idn?\n*rst\n") << "no line added";
    // Of the three lines only the first went out, since the script waits for its acknowledgement.
    EXPECT_EQ(vrxtest::SimCommandCount(m_session), before + 1);

    Press(m_frame->m_textCtrlScript, WXK_ESCAPE);
    EXPECT_FALSE(m_frame->m_buttonCancelScript->IsShown());
    EXPECT_FALSE(m_engine->IsWaitingForAck());
    // Gives a command sent late the time to show up in the count.
    Settle();
    EXPECT_EQ(vrxtest::SimCommandCount(m_session), before + 1) << "the rest was not sent";
}

TEST_F(KeyboardTest, CtrlOOpensAScriptAndCtrlSSavesIt)
{
    vrxtest::ScratchDir dir("keyboard");
    const wxString opened = dir.Write("opened.txt", "*idn?\n");
    // The expectation surrounds the whole press, because the file dialog opens while Press is
    // still handling events.
    wxTEST_DIALOG(Press(m_frame->m_textCtrlScript, 'o', wxMOD_CONTROL), vrxtest::ChooseFile(opened));
    EXPECT_EQ(m_frame->m_textCtrlScript->GetValue(), "*idn?\n");

    // Makes the text differ from the opened file, so the saved one has to come from the script
    // box.
    m_frame->m_textCtrlScript->AppendText("*rst\n");
    const wxString saved = dir / "saved.txt";
    wxTEST_DIALOG(Press(m_frame->m_textCtrlScript, 's', wxMOD_CONTROL), vrxtest::ChooseFile(saved));
    std::ifstream file(saved.utf8_string());
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "*idn?\n*rst\n");
}

TEST_F(KeyboardTest, MnemonicsAreOneLetterEachAndClickTheirButton)
{
    // Every labelled control of the window, the plot's included.
    std::map<char, std::string> letters;
    // A std::function, so that the lambda can call itself by name for the children.
    std::function<void(wxWindow*)> visit = [&](wxWindow* window)
    {
        for (wxWindow* child : window->GetChildren())
        {
            visit(child);
        }
        // GetLabel keeps the '&' marks that GetLabelText drops.
        const wxString label = window->GetLabel();
        const int mark = label.Find('&');
        // Windows that are not controls are passed over, as are labels without a mark or with
        // nothing after it. In "Pl&ot" the mark is at 2 and the letter is the 'o' at 3.
        if (dynamic_cast<wxControl*>(window) == nullptr || mark == wxNOT_FOUND ||
            mark + 1 >= static_cast<int>(label.length()))
        {
            return;
        }
        const char letter = static_cast<char>(std::tolower(label[mark + 1].GetValue()));
        // emplace refuses a letter already taken, and the message then names both labels.
        EXPECT_TRUE(letters.emplace(letter, label.utf8_string()).second)
            << label << " shares its letter with " << letters[letter];
    };
    visit(m_frame);
    // Keeps the test from passing on a walk that found few or no marks.
    EXPECT_GE(letters.size(), 10u);

    // The shown texts are the labels' own, without the marks.
    EXPECT_EQ(m_frame->m_togglePlot->GetLabelText(), "Plot");
    EXPECT_EQ(m_frame->m_buttonConnect->GetLabelText(), "Disconnect");

    // The mnemonic toggles, so the plot has to be hidden before the press for the press to show
    // it.
    ASSERT_FALSE(m_frame->m_togglePlot->GetValue());
    Press(m_frame->m_treeListResults, 'o', wxMOD_ALT);
    EXPECT_TRUE(vrxtest::WaitFor([&] { return m_frame->m_splitterResults->IsSplit(); }));
    EXPECT_TRUE(m_frame->m_togglePlot->GetValue());
}

TEST_F(KeyboardTest, TabGoesThroughEachPaneFromTopLeftToBottomRight)
{
    // The controls the Tab key reaches, in its order, with their places.
    for (wxWindow* pane : {static_cast<wxWindow*>(m_frame->m_panelChannel),
                           static_cast<wxWindow*>(m_frame->m_panelScripting),
                           static_cast<wxWindow*>(m_frame->m_panelResults)})
    {
        std::vector<wxWindow*> order;
        std::function<void(wxWindow*)> collect = [&](wxWindow* window)
        {
            for (wxWindow* child : window->GetChildren())
            {
                // A hidden window is left out together with everything inside it.
                if (!child->IsShownOnScreen())
                {
                    continue;
                }
                // Panels and boxes hand the focus on to their controls.
                if (child->CanAcceptFocusFromKeyboard() &&
                    dynamic_cast<wxPanel*>(child) == nullptr &&
                    dynamic_cast<wxStaticBox*>(child) == nullptr)
                {
                    order.push_back(child);
                }
                else
                {
                    collect(child);
                }
            }
        };
        collect(pane);
        // With fewer than two controls the loop below would compare nothing and pass.
        ASSERT_GE(order.size(), 3u);
        for (size_t index = 1; index < order.size(); ++index)
        {
            const wxRect before = order[index - 1]->GetScreenRect();
            const wxRect after = order[index]->GetScreenRect();
            SCOPED_TRACE(order[index - 1]->GetName() + " then " + order[index]->GetName());
            // The next control is lower, or on the same row further right.
            const bool sameRow = after.GetTop() < before.GetBottom() &&
                                 before.GetTop() < after.GetBottom();
            EXPECT_TRUE(sameRow ? after.GetLeft() > before.GetLeft()
                                : after.GetTop() >= before.GetBottom() - 2);
        }
    }
}

// The user guide lists every shortcut, so that none is there to be guessed.
TEST(ShortcutGuideTest, TheUserGuideAndTheManualPageNameEveryShortcut)
{
    for (const char* document : {"/../docs/user-guide.md", "/../packaging/vrxterm.1"})
    {
        std::ifstream file(std::string(VRX_TEST_SOURCE_DIR) + document);
        const std::string text((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
        // A file that cannot be opened reads as empty, so this names the document at fault before
        // each shortcut is reported missing.
        ASSERT_FALSE(text.empty()) << document;
        // The search is for the exact spelling in shortcut.keys, so a new shortcut has to be
        // written that way in both documents.
        for (const Shortcut& shortcut : Shortcuts())
        {
            EXPECT_NE(text.find(shortcut.keys), std::string::npos)
                << document << " lacks " << shortcut.keys;
        }
    }
}

} // namespace
