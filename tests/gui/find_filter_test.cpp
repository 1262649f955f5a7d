// The find bar and the filter through the real window: records posted as a
// session posts them, found across children and types, hidden and shown
// again in place, with copies unchanged unless asked.
#include <string>
#include <vector>

#include <wx/choice.h>

#include "gui/ResultFinder.h"
#include "gui/ShownRows.h"
#include "support/clipboard.h"
#include "support/result_rows.h"
#include "support/settings_store.h"
#include "transcript/TranscriptFormat.h"

namespace
{

using vrxtest::MakeString;

// Row by row: what the list holds before any filter.
std::vector<CSensorData*> MixedRecords()
{
    return {
        new CSensorCmdSend("*idn?", 1),
        new CSensorCmdAck(2),
        MakeString("first line\nBeta here\nlast", 3),
        new CSensorStillAlive(0, 4),
        new CSensorState(1, 5),
        new CSensorCmdSend("meas:beta?", 6),
        new CSensorError(-113, 7),
        vrxtest::MakeNumberedResults(8, 1)[0],
    };
}

constexpr size_t kTextRow = 2;
constexpr size_t kKeepAliveRow = 3;
constexpr size_t kStateRow = 4;
constexpr size_t kSecondSendRow = 5;
constexpr size_t kResultRow = 7;

class FindFilterTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Post(MixedRecords());
    }

    void Post(const std::vector<CSensorData*>& records)
    {
        const size_t rows = vrxtest::TopLevelRowCount(*m_frame) + records.size();
        vrxtest::PostRecords(*m_frame, records);
        ASSERT_TRUE(vrxtest::WaitFor([&] { return vrxtest::TopLevelRowCount(*m_frame) == rows; }));
    }

    // A key as the window's shortcuts see it before any control does.
    void Shortcut(int key, int modifiers = wxMOD_NONE)
    {
        wxKeyEvent press(wxEVT_CHAR_HOOK);
        press.m_keyCode = key;
        press.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
        press.m_shiftDown = (modifiers & wxMOD_SHIFT) != 0;
        press.SetEventObject(m_frame);
        m_frame->GetEventHandler()->ProcessEvent(press);
    }

    void Find(const std::string& text)
    {
        // Typed: the field's change event comes with the text.
        m_frame->m_textCtrlFind->SetValue(wxString::FromUTF8(text));
    }

    void Choose(wxWindow* control)
    {
        vrxtest::SendCommand(control->GetEventHandler(),
                             dynamic_cast<wxChoice*>(control) ? wxEVT_CHOICE : wxEVT_CHECKBOX,
                             control->GetId(), control);
    }

    std::string Status() const { return m_frame->m_staticTextFindStatus->GetLabel().utf8_string(); }

    bool WaitForStatus(const std::string& status)
    {
        const bool seen = vrxtest::WaitFor([&] { return Status() == status; });
        EXPECT_EQ(Status(), status);
        return seen;
    }

    // The selected line as (row, child); (-1, -1) for none.
    std::pair<long, long> Selected() const
    {
        const wxDataViewItem item = m_frame->m_treeListResults->GetSelection();
        if (!item.IsOk())
        {
            return {-1, -1};
        }
        const auto line = m_frame->m_resultModel->Locate(m_frame->m_resultModel->GetRow(item));
        return {static_cast<long>(line.row), static_cast<long>(line.child)};
    }

    // Chooses the filter menu's item of this label.
    void FilterMenu(const std::string& label)
    {
        m_frame->answerMenu = [&](wxMenu& menu)
        {
            const int id = menu.FindItem(wxString::FromUTF8(label));
            EXPECT_NE(id, wxNOT_FOUND) << label;
            return id;
        };
        Click(m_frame->m_buttonFilter);
        m_frame->answerMenu = nullptr;
    }

    void SelectResultLineOf(size_t row)
    {
        const CResultListModel& model = *m_frame->m_resultModel;
        m_frame->m_treeListResults->Select(model.GetItem(model.GetLine(row)));
    }

    // The top-level rows the list shows, by their rows in the store.
    std::vector<size_t> ShownRows() const
    {
        std::vector<size_t> rows;
        const CResultListModel& model = *m_frame->m_resultModel;
        for (unsigned line = 0; line < model.GetLineCount(); ++line)
        {
            const CResultListModel::Line where = model.Locate(line);
            if (where.child == CResultStore::OWN_ROW)
            {
                rows.push_back(where.row);
            }
        }
        return rows;
    }

    std::string CopyAll()
    {
        Click(m_frame->m_buttonCopy);
        return vrxtest::ReadClipboardText();
    }
};

TEST_F(FindFilterTest, NextAndPreviousWalkTheMatchesAcrossChildrenAndWrap)
{
    Shortcut('F', wxMOD_CONTROL);
    ASSERT_TRUE(m_frame->m_panelFind->IsShown());
    Find("beta");
    ASSERT_TRUE(WaitForStatus("2 matches"));

    // The text's second line matches: its row opens and the line is selected.
    Click(m_frame->m_buttonFindNext);
    EXPECT_EQ(Selected(), std::make_pair(long(kTextRow), 1L));
    EXPECT_TRUE(m_frame->m_resultModel->IsExpanded(kTextRow));
    EXPECT_EQ(Status(), "1 of 2");
    Shortcut(WXK_F3);
    EXPECT_EQ(Selected(), std::make_pair(long(kSecondSendRow), -1L));
    EXPECT_EQ(Status(), "2 of 2");
    Shortcut(WXK_F3);
    EXPECT_EQ(Selected(), std::make_pair(long(kTextRow), 1L)) << "wraps to the first";
    Shortcut(WXK_F3, wxMOD_SHIFT);
    EXPECT_EQ(Selected(), std::make_pair(long(kSecondSendRow), -1L)) << "and back to the last";
    EXPECT_EQ(Status(), "2 of 2");
    // In the field, Enter goes on and Shift+Enter back.
    m_frame->m_textCtrlFind->SetFocus();
    ASSERT_TRUE(vrxtest::WaitFor([&] { return wxWindow::FindFocus() == m_frame->m_textCtrlFind; }));
    Shortcut(WXK_RETURN);
    EXPECT_EQ(Selected(), std::make_pair(long(kTextRow), 1L));
    Shortcut(WXK_RETURN, wxMOD_SHIFT);
    EXPECT_EQ(Selected(), std::make_pair(long(kSecondSendRow), -1L));

    // Rows that come later are found as they come.
    Post({new CSensorCmdSend("beta:again", 9)});
    EXPECT_TRUE(WaitForStatus("2 of 3"));
    Shortcut(WXK_F3);
    EXPECT_EQ(Selected(), std::make_pair(long(kResultRow + 1), -1L));
}

TEST_F(FindFilterTest, CaseTypeAndNoMatchNarrowTheSearch)
{
    Shortcut('F', wxMOD_CONTROL);
    struct Case
    {
        const char* text;
        bool matchCase;
        const char* type;
        const char* status;
    };
    const Case cases[] = {
        {"BETA", false, "All types", "2 matches"},
        {"Beta", true, "All types", "1 match"},
        {"beta", false, "Sends", "1 match"},
        {"beta", false, "Texts", "1 match"},
        {"beta", false, "Errors", "no match"},
        {"Send", false, "All types", "2 matches"},
        {"no such text", false, "All types", "no match"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text + std::string(" / ") + c.type);
        m_frame->m_checkBoxFindCase->SetValue(c.matchCase);
        Choose(m_frame->m_checkBoxFindCase);
        ASSERT_TRUE(m_frame->m_choiceFindType->SetStringSelection(c.type));
        Choose(m_frame->m_choiceFindType);
        Find(c.text);
        WaitForStatus(c.status);
    }
    // Escape in the field closes the bar and ends the search.
    m_frame->m_textCtrlFind->SetFocus();
    Shortcut(WXK_ESCAPE);
    EXPECT_FALSE(m_frame->m_panelFind->IsShown());
}

TEST_F(FindFilterTest, TheFilterHidesKindsInPlaceWhileCopiesKeepEveryRow)
{
    const std::string everyRow = CopyAll();
    SelectResultLineOf(kResultRow);
    FilterMenu("Keep-alives");
    FilterMenu("States");
    const std::vector<size_t> shown = {0, 1, kTextRow, kSecondSendRow, 6, kResultRow};
    EXPECT_EQ(ShownRows(), shown);
    EXPECT_EQ(Selected(), std::make_pair(long(kResultRow), -1L)) << "the selection stays";
    EXPECT_EQ(m_frame->m_staticTextFilter->GetLabel(), "2 hidden");
    EXPECT_EQ(m_frame->m_staticTextFilter->GetToolTipText(), "Hidden: States, Keep-alives");

    // Rows streaming in are filtered as they come.
    Post({new CSensorStillAlive(0, 9), new CSensorCmdSend("next", 10)});
    std::vector<size_t> withNew = shown;
    withNew.push_back(kResultRow + 2);
    EXPECT_EQ(ShownRows(), withNew);

    // Copies hold every row unless asked for the view.
    const std::string afterStream = CopyAll();
    EXPECT_EQ(afterStream.substr(0, everyRow.size()), everyRow);
    FilterMenu("Copies and saves leave hidden rows out");
    const std::string filtered = CopyAll();
    EXPECT_EQ(filtered.find("<SA>"), std::string::npos);
    EXPECT_EQ(filtered.find("<State>"), std::string::npos);
    EXPECT_NE(filtered.find("next"), std::string::npos);

    // Find passes over what the filter hides, and finds it once shown.
    FilterMenu("Texts");
    Shortcut('F', wxMOD_CONTROL);
    Find("Beta here");
    WaitForStatus("no match");
    FilterMenu("Show all rows");
    WaitForStatus("1 match");
    std::vector<size_t> every(vrxtest::TopLevelRowCount(*m_frame));
    for (size_t row = 0; row < every.size(); ++row)
    {
        every[row] = row;
    }
    EXPECT_EQ(ShownRows(), every);
    EXPECT_EQ(m_frame->m_staticTextFilter->GetLabel(), "");
}

TEST_F(FindFilterTest, TheFilterIsKeptInTheSettings)
{
    FilterMenu("Keep-alives");
    FilterMenu("Copies and saves leave hidden rows out");
    CloseWindow();
    vrxtest::ReopenSettingsStore();
    OpenWindow();
    EXPECT_TRUE(m_frame->m_rowFilter.hidden.test(SDT_STILL_ALIVE));
    EXPECT_FALSE(m_frame->m_rowFilter.hidden.test(SDT_STATE));
    EXPECT_TRUE(m_frame->m_rowFilter.copiesFiltered);
    Post({new CSensorStillAlive(0, 1), new CSensorState(1, 2)});
    EXPECT_EQ(ShownRows(), std::vector<size_t>{1});
}

// A save of the filtered view reads the rows through the same filter as a copy.
TEST(ShownRowsTest, ASnapshotThroughTheFilterPassesOverHiddenRowsAndTheirChildren)
{
    CResultStore store;
    for (CSensorData* record : MixedRecords())
    {
        store.AddRecord(*record);
        delete record;
    }
    RowKindSet hidden;
    hidden.set(SDT_STRING).set(SDT_STILL_ALIVE);
    CShownRows shown(store.Snapshot(0, store.GetRowCount()), hidden);
    std::vector<std::string> types;
    shown.VisitRows(0, shown.GetRowCount(), true, true,
                    [&](const TranscriptRow& row) { types.push_back(row.cells[COLUMN_TYPE]); });
    const std::vector<std::string> expected = {"Send", "Ack", "State", "Send", "Err", "Res"};
    EXPECT_EQ(types, expected);
}

} // namespace
