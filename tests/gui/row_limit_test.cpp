// "Keep at most N rows": the oldest rows leave the list in whole chunks, the
// rest stay in order, and the view stays where the user looks, whether at
// the newest row or scrolled up.
#include <cstdlib>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/config.h>
#include <wx/spinctrl.h>

#include "data/RecordCounters.h"
#include "support/result_rows.h"

namespace
{

constexpr int kLimit = 1000;

class RowLimitTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_frame->SetSize(1200, 700);
        m_frame->m_spinCtrlKeepRows->SetValue(kLimit);
        m_frame->m_checkBoxKeepRows->SetValue(true);
        wxCommandEvent checked(wxEVT_CHECKBOX, m_frame->m_checkBoxKeepRows->GetId());
        checked.SetEventObject(m_frame->m_checkBoxKeepRows);
        checked.SetInt(1);
        m_frame->m_checkBoxKeepRows->GetEventHandler()->ProcessEvent(checked);
    }

    // Results numbered on from the last, shown through the real drain.
    void AddResults(int count)
    {
        vrxtest::PostRecords(*m_frame, vrxtest::MakeNumberedResults(m_next, count));
        m_next += count;
        vrxtest::ProcessPendingEvents();
        wxTimerEvent tick(m_frame->m_resultTimer);
        const auto slice = m_frame->m_drainSlice;
        m_frame->m_drainSlice = std::chrono::hours(1);
        m_frame->OnResultTimer(tick);
        m_frame->m_drainSlice = slice;
    }

    // The number the row's result carries.
    long Number(size_t row) const
    {
        return static_cast<long>(
            std::stod(std::string(m_frame->m_resultModel->GetStore()
                                      .GetText(row, CResultStore::OWN_ROW, COLUMN_DATA)
                                      .utf8_str())));
    }

    size_t Rows() const { return m_frame->m_resultModel->GetStore().GetRowCount(); }

    GtkAdjustment* Adjustment() const
    {
        return gtk_scrolled_window_get_vadjustment(
            GTK_SCROLLED_WINDOW(static_cast<GtkWidget*>(m_frame->GetResultDataView()->GetHandle())));
    }

    std::string Where() const
    {
        return "snap " + std::to_string(m_frame->m_snapToBottom) + " value " +
               std::to_string(gtk_adjustment_get_value(Adjustment())) + " upper " +
               std::to_string(gtk_adjustment_get_upper(Adjustment())) + " page " +
               std::to_string(gtk_adjustment_get_page_size(Adjustment())) + " rows " +
               std::to_string(Rows());
    }

    bool AtEnd() const
    {
        GtkAdjustment* adjustment = Adjustment();
        const double end =
            gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment);
        return end > 0 && gtk_adjustment_get_value(adjustment) >= end - 1.0;
    }

    // The number of the first row the view shows, once it shows one.
    long TopNumber() const
    {
        const wxDataViewItem top = m_frame->m_treeListResults->GetTopItem();
        return top.IsOk() ? Number(m_frame->m_resultModel->Locate(
                                           m_frame->m_resultModel->GetRow(top))
                                       .row)
                          : -1;
    }

    long m_next = 0;
};

TEST_F(RowLimitTest, TheNewestRowsStayInOrderAndTheCountsAddUp)
{
    const int64_t droppedBefore = GetRecordCount(COUNT_DROPPED_LIMIT_ROWS);
    AddResults(kLimit);
    EXPECT_EQ(Rows(), size_t(kLimit));
    AddResults(3 * kLimit);
    // At most the limit, and no more than a small part of it gone besides.
    EXPECT_LE(Rows(), size_t(kLimit));
    EXPECT_GE(Rows(), size_t(kLimit * 3 / 4));
    for (size_t row = 0; row < Rows(); ++row)
    {
        ASSERT_EQ(Number(row), m_next - static_cast<long>(Rows() - row)) << row;
    }
    EXPECT_EQ(GetRecordCount(COUNT_DROPPED_LIMIT_ROWS) - droppedBefore,
              static_cast<int64_t>(4 * kLimit - Rows()));

    // Off: the list keeps every row again.
    m_frame->m_checkBoxKeepRows->SetValue(false);
    wxCommandEvent unchecked(wxEVT_CHECKBOX, m_frame->m_checkBoxKeepRows->GetId());
    unchecked.SetEventObject(m_frame->m_checkBoxKeepRows);
    m_frame->m_checkBoxKeepRows->GetEventHandler()->ProcessEvent(unchecked);
    const size_t kept = Rows();
    AddResults(2 * kLimit);
    EXPECT_EQ(Rows(), kept + 2 * kLimit);
}

TEST_F(RowLimitTest, TheLimitIsKeptForTheNextStart)
{
    CloseWindow();
    OpenWindow();
    EXPECT_TRUE(m_frame->m_checkBoxKeepRows->GetValue());
    EXPECT_EQ(m_frame->m_spinCtrlKeepRows->GetValue(), kLimit);
    AddResults(3 * kLimit);
    EXPECT_LE(Rows(), size_t(kLimit));
}

TEST_F(RowLimitTest, SnappedTheViewStaysAtTheNewestRow)
{
    AddResults(kLimit);
    ASSERT_TRUE(vrxtest::WaitFor([&] { return AtEnd(); })) << Where();
    for (int round = 0; round < 4; ++round)
    {
        AddResults(kLimit / 2);
        ASSERT_TRUE(vrxtest::WaitFor([&] { return AtEnd(); })) << round << Where();
        EXPECT_TRUE(m_frame->m_snapToBottom);
    }
    EXPECT_LT(Rows(), size_t(kLimit * 2));
}

TEST_F(RowLimitTest, ScrolledUpTheViewKeepsTheRowsTheUserLooksAt)
{
    AddResults(kLimit);
    ASSERT_TRUE(vrxtest::WaitFor([&] { return AtEnd(); })) << Where();
    // The user scrolls away from the end, then to about the row numbered
    // 900: the rows that go are all above it. The list may still be measuring
    // its rows, so the place is asked for until the view shows it.
    gtk_adjustment_set_value(Adjustment(), 0);
    ASSERT_TRUE(vrxtest::WaitFor([&] { return !m_frame->m_snapToBottom; })) << Where();
    ASSERT_TRUE(vrxtest::WaitFor(
        [&]
        {
            if (std::abs(TopNumber() - 900) <= 2)
            {
                return true;
            }
            gtk_adjustment_set_value(Adjustment(),
                                     gtk_adjustment_get_upper(Adjustment()) * 900 / kLimit);
            return false;
        }))
        << TopNumber() << Where();
    const long top = TopNumber();
    EXPECT_FALSE(m_frame->m_snapToBottom);
    // The user's selection goes with its row.
    m_frame->m_treeListResults->Select(m_frame->m_resultModel->GetItem(950));

    AddResults(kLimit / 2);
    ASSERT_LT(Number(0), top) << "the row looked at went";
    ASSERT_GT(Number(0), 0) << "nothing went";
    // The same rows in view, give or take the row the top edge cuts.
    EXPECT_TRUE(vrxtest::WaitFor([&] { return std::abs(TopNumber() - top) <= 1; }))
        << TopNumber() << " instead of " << top << ", " << Where();
    EXPECT_FALSE(m_frame->m_snapToBottom);
    const wxDataViewItem selected = m_frame->m_treeListResults->GetSelection();
    ASSERT_TRUE(selected.IsOk());
    EXPECT_EQ(Number(m_frame->m_resultModel->GetRow(selected)), 950);
}

} // namespace
