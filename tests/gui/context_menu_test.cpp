// The context menus through the real window: the command field's (an entry
// deleted from the history, the history copied into the script) and a result
// row's (copied, copied as a script line, sent again), with the simulated
// sensor underneath. The menu is answered by the test in place of a person.
#include <functional>
#include <string>
#include <vector>

#include "script/script_fixture.h"
#include "support/clipboard.h"
#include "support/result_rows.h"

namespace
{

class ContextMenuTest : public ScriptTest
{
protected:
    wxComboBox* Command() const { return m_frame->m_comboBoxCommand; }

    // Takes the same way as a typed command, so it also enters the history. Settling afterwards
    // lets the sensor's replies become rows before a test looks for them.
    void Send(const char* command)
    {
        Command()->ChangeValue(command);
        vrxtest::SendCommand(Command()->GetEventHandler(), wxEVT_TEXT_ENTER, Command()->GetId(),
                             Command());
        Settle();
    }

    // Opens the control's context menu and chooses the item of this label;
    // the labels of the menu's items and whether each was enabled are kept.
    void ChooseInMenu(const std::string& label, const std::function<void()>& open)
    {
        m_items.clear();
        // The answer refers to this call's label, so it is valid only while the menu is open and
        // is taken away again below. A menu opened later must not find it.
        m_frame->answerMenu = [&](wxMenu& menu)
        {
            for (const wxMenuItem* item : menu.GetMenuItems())
            {
                // GetItemLabelText leaves out mnemonics and accelerators, so the tests can name
                // items by the text a user reads.
                m_items.push_back(item->GetItemLabelText().utf8_string() +
                                  (item->IsEnabled() ? "" : " (disabled)"));
            }
            // An empty label chooses nothing, which lets a test look at the items without carrying
            // one out. The labels are collected first, so they are kept in either case.
            return label.empty() ? wxID_NONE : menu.FindItem(wxString::FromUTF8(label));
        };
        open();
        m_frame->answerMenu = nullptr;
    }

    void CommandMenu(const std::string& label)
    {
        ChooseInMenu(label,
                     [&]
                     {
                         // The event goes straight to the box's handler, as a right click would
                         // send it, with the box set as the object it came from.
                         wxContextMenuEvent event(wxEVT_CONTEXT_MENU, Command()->GetId());
                         event.SetEventObject(Command());
                         Command()->GetEventHandler()->ProcessEvent(event);
                     });
    }

    void RowMenu(size_t row, const std::string& label)
    {
        const CResultListModel& model = *m_frame->m_resultModel;
        ChooseInMenu(label,
                     [&]
                     {
                         wxDataViewCtrl* list = m_frame->m_treeListResults;
                         // The menu's target travels in the event as a model item, so the row
                         // number is first turned into its line and then into the item. Neither a
                         // selection nor a mouse position is needed.
                         wxDataViewEvent event(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, list, nullptr,
                                               model.GetItem(model.GetLine(row)));
                         list->GetEventHandler()->ProcessEvent(event);
                     });
    }

    // The row of the newest "Send" of this command.
    size_t SendRow(const std::string& command) const
    {
        const CResultStore& store = m_frame->m_resultModel->GetStore();
        // Counts down so that the newest match is found first. The test comes before the
        // decrement, so row 0 is still looked at and an empty store skips the loop although size_t
        // cannot go below zero.
        for (size_t row = store.GetRowCount(); row-- > 0;)
        {
            if (store.GetText(row, CResultStore::OWN_ROW, COLUMN_TYPE) == "Send" &&
                store.GetText(row, CResultStore::OWN_ROW, COLUMN_DATA) == command)
            {
                return row;
            }
        }
        // Records the failure without stopping; the caller goes on with row 0.
        ADD_FAILURE() << "no Send row of " << command;
        return 0;
    }

    std::string Field() const { return Command()->GetValue().utf8_string(); }

    std::vector<std::string> m_items;
};

TEST_F(ContextMenuTest, TheCommandFieldsMenuDeletesTheShownEntryAndCopiesTheHistory)
{
    // Nothing has been typed or sent yet, so both items are shown but disabled, and the first one
    // names no command.
    CommandMenu("");
    EXPECT_EQ(m_items, (std::vector<std::string>{"Delete from history (disabled)",
                                                 "Copy history to script (disabled)"}));
    for (const char* command : {"*idn?", "*rst", "syst:err?"})
    {
        Send(command);
    }
    // Only shown in the field, not sent again. The menu takes the entry to delete from the field,
    // not from the newest command, which is "syst:err?" here.
    Command()->ChangeValue("*rst");
    CommandMenu("Delete \"*rst\" from history");
    EXPECT_EQ(m_items[0], "Delete \"*rst\" from history");
    wxArrayString left = m_frame->m_commandHistory.GetAll();
    EXPECT_EQ(std::vector<wxString>(left.begin(), left.end()),
              (std::vector<wxString>{"*idn?", "syst:err?"}));
    EXPECT_EQ(Field(), "*rst") << "the field keeps what the user reads";

    m_frame->m_textCtrlScript->ChangeValue("*cls");
    CommandMenu("Copy history to script");
    // The script had no line end after "*cls", so one is put in before the history is appended.
    // The deleted "*rst" must not come back.
    EXPECT_EQ(m_frame->m_textCtrlScript->GetValue(), "*cls\n*idn?\nsyst:err?\n");
}

TEST_F(ContextMenuTest, ASendRowIsCopiedAsAScriptLineAndSentAgain)
{
    Send("sens:freq?");
    const size_t row = SendRow("sens:freq?");

    RowMenu(row, "Copy as script line");
    EXPECT_EQ(m_items, (std::vector<std::string>{"Copy", "Copy as script line", "Send again"}));
    EXPECT_EQ(vrxtest::ReadClipboardText(), "sens:freq?\n");

    RowMenu(row, "Copy");
    const std::string copied = vrxtest::ReadClipboardText();
    // Position 0 means the text starts with the bracket of the time; the time itself varies and is
    // not compared.
    EXPECT_EQ(copied.rfind("[", 0), 0u) << copied;
    EXPECT_NE(copied.find("<Send>    sens:freq?"), std::string::npos) << copied;

    const int64_t before = vrxtest::SimCommandCount(m_session);
    // The row number found earlier is still good, as copying adds no rows and the rows of the
    // command sent here are not needed.
    RowMenu(row, "Send again");
    Settle();
    ASSERT_EQ(vrxtest::SimCommandCount(m_session), before + 1);
    EXPECT_EQ(vrxtest::SimCommand(m_session, before), "sens:freq?");
    // One entry from the first sending; sending from a row bypasses the history.
    EXPECT_EQ(m_frame->m_commandHistory.GetAll().size(), 1u) << "not typed again";

    // Any other row offers only "Copy".
    RowMenu(row + 1, "");
    // Items that do not apply stay in the menu but disabled, so its layout is the same for every
    // row looked at here.
    EXPECT_EQ(m_items, (std::vector<std::string>{"Copy", "Copy as script line (disabled)",
                                                 "Send again (disabled)"}));
}

} // namespace
