// The application's event filter: scrolls of the result list end snapping,
// whatever their kind and whoever else sees them.
#include "support/main_window.h"

namespace
{

using EventFilterTest = MainWindowTest;

wxScrollWinEvent ScrollEvent(wxEventType type, wxWindow* source)
{
    wxScrollWinEvent event(type, 0, wxVERTICAL);
    event.SetEventObject(source);
    return event;
}

TEST_F(EventFilterTest, ThumbDragOnTheResultListEndsSnapping)
{
    ASSERT_TRUE(m_frame->m_snapToBottom);
    wxWindow* view = m_frame->GetResultDataView();
    wxScrollWinEvent drag = ScrollEvent(wxEVT_SCROLLWIN_THUMBTRACK, view);

    // No binding of the window covers thumb dragging: only the filter sees it.
    view->GetEventHandler()->ProcessEvent(drag);

    EXPECT_FALSE(m_frame->m_snapToBottom);
    EXPECT_TRUE(m_frame->m_buttonSnapToBottom->IsEnabled());
}

TEST_F(EventFilterTest, FilterNeverConsumesAnEvent)
{
    wxWindow* view = m_frame->GetResultDataView();
    for (wxEventType type : {wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_LINEDOWN})
    {
        wxScrollWinEvent event = ScrollEvent(type, view);
        EXPECT_EQ(wxTheApp->FilterEvent(event), -1);
    }
    wxCommandEvent click(wxEVT_BUTTON, m_frame->m_buttonCopy->GetId());
    EXPECT_EQ(wxTheApp->FilterEvent(click), -1);
}

TEST_F(EventFilterTest, ScrollOfAnotherWindowPassesUntouched)
{
    wxWindow* other = m_frame->m_textCtrlScript;
    int seen = 0;
    auto count = [&](wxScrollWinEvent& event)
    {
        ++seen;
        event.Skip();
    };
    other->Bind(wxEVT_SCROLLWIN_THUMBTRACK, count);

    wxScrollWinEvent drag = ScrollEvent(wxEVT_SCROLLWIN_THUMBTRACK, other);
    other->GetEventHandler()->ProcessEvent(drag);

    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(m_frame->m_snapToBottom);
    EXPECT_FALSE(m_frame->m_buttonSnapToBottom->IsEnabled());
    other->Unbind(wxEVT_SCROLLWIN_THUMBTRACK, count);
}

TEST_F(EventFilterTest, ScrollEventsOfOtherClassesAreIgnored)
{
    // A control's own scroll event (not a window scroll) from the list's view.
    wxScrollEvent lineDown(wxEVT_SCROLL_LINEDOWN, 0, 0, wxVERTICAL);
    lineDown.SetEventObject(m_frame->GetResultDataView());
    EXPECT_EQ(wxTheApp->FilterEvent(lineDown), -1);
    EXPECT_TRUE(m_frame->m_snapToBottom);
}

TEST(EventFilterNoWindow, WindowGoneLeavesFilterHarmless)
{
    auto* frame = new TestableVrxTermDlg(nullptr);
    vrxtest::SetAppMainFrame(frame);
    wxWindow* view = frame->GetResultDataView();
    delete frame;
    // The stale view pointer is only compared, never used.
    wxScrollWinEvent drag = ScrollEvent(wxEVT_SCROLLWIN_THUMBTRACK, view);
    EXPECT_EQ(wxTheApp->FilterEvent(drag), -1);
}

} // namespace
