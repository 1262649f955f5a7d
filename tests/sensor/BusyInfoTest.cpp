// The busy notice: its look, size and place, and that it goes with its owner.
#include <memory>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>

#include <OrvVrxSim.h>

#include "sensor/BusyInfo.h"
#include "sensor/Sensor.h"
#include "support/gui_test.h"

namespace
{

// The shown notice, if there is one.
CInfoFrame* ShownNotice()
{
    // wxWidgets keeps its top-level windows in this global list, so the notice can be found
    // although CBusyInfo hands out no pointer to its frame.
    for (wxWindow* window : wxTopLevelWindows)
    {
        auto* frame = dynamic_cast<CInfoFrame*>(window);
        // A destroyed top-level window can stay in the list until its delayed deletion, so a
        // hidden or dying frame does not count as shown.
        if (frame != nullptr && frame->IsShown() && !frame->IsBeingDeleted())
        {
            return frame;
        }
    }
    return nullptr;
}

// Unlike ShownNotice, this also counts hidden frames and those awaiting deletion, so false means
// that the frame object itself is gone.
bool AnyNotice()
{
    for (wxWindow* window : wxTopLevelWindows)
    {
        if (dynamic_cast<CInfoFrame*>(window) != nullptr)
        {
            return true;
        }
    }
    return false;
}

// Relies on the nesting frame, panel, text, each the first child of the one before. Both child
// lists must be non-empty; a first grandchild of another type gives null.
wxStaticText* NoticeText(CInfoFrame* frame)
{
    wxWindow* panel = frame->GetChildren().front();
    return dynamic_cast<wxStaticText*>(panel->GetChildren().front());
}

} // namespace

TEST(BusyInfoTest, LooksLikeANotice)
{
    {
        // The inner block ends the notice's life before the checks that it is gone.
        CBusyInfo notice("Sensor is in use!", wxDefaultPosition);
        CInfoFrame* frame = ShownNotice();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->GetTitle(), "Busy");
        EXPECT_TRUE(frame->HasFlag(wxSIMPLE_BORDER));
        EXPECT_TRUE(frame->HasFlag(wxFRAME_TOOL_WINDOW));
        EXPECT_FALSE(frame->HasFlag(wxCAPTION));
        EXPECT_EQ(frame->GetParent(), nullptr);

        ASSERT_EQ(frame->GetChildren().size(), 1u);
        auto* panel = dynamic_cast<wxPanel*>(frame->GetChildren().front());
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->GetBackgroundColour(), wxColour(190, 220, 246, 255));
        EXPECT_EQ(panel->GetSize(), frame->GetClientSize());
        wxStaticText* text = NoticeText(frame);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetLabel(), "Sensor is in use!");
        EXPECT_TRUE(panel->GetCursor().IsSameAs(*wxHOURGLASS_CURSOR));
        EXPECT_TRUE(text->GetCursor().IsSameAs(*wxHOURGLASS_CURSOR));

        // Text centred on the panel.
        const wxRect textRect = text->GetRect();
        const wxSize client = panel->GetSize();
        // Equal margins mean x = client - x - width, hence 2x + width = client. The tolerance
        // takes the odd pixel: width 101 in 400 gives x = 149 and a sum of 399.
        EXPECT_NEAR(textRect.x * 2 + textRect.width, client.x, 1);
        EXPECT_NEAR(textRect.y * 2 + textRect.height, client.y, 1);
    }
    // wxWidgets puts off deleting a destroyed top-level window, so events must run before
    // AnyNotice can be expected to find nothing.
    vrxtest::ProcessPendingEvents();
    EXPECT_EQ(ShownNotice(), nullptr);
    EXPECT_FALSE(AnyNotice());
}

TEST(BusyInfoTest, SizeAndPlace)
{
    const wxString wide(wxString('W', 60));
    struct Case
    {
        wxString message;
        wxPoint position;
    } cases[] = {
        {"Sensor is in use!", wxDefaultPosition},
        {wide, wxDefaultPosition},
        {"Sensor is in use!", wxPoint(100, 120)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message + wxString::Format(" at %d,%d", c.position.x, c.position.y));
        // Each pass ends its notice before the next begins, and ShownNotice skips frames still
        // awaiting deletion, so it finds this pass's frame.
        CBusyInfo notice(c.message, c.position);
        CInfoFrame* frame = ShownNotice();
        ASSERT_NE(frame, nullptr);
        const wxSize best = NoticeText(frame)->GetBestSize();
        const wxSize client = frame->GetClientSize();
        // The text area is at least 340 by 40, plus 60 and 40 of margin. A short text gives 400 by
        // 80; one 500 wide gives a width of 560.
        EXPECT_EQ(client, wxSize(std::max(best.x, 340) + 60, std::max(best.y, 40) + 40));
        if (c.message == wide)
        {
            // Makes sure the long message really exceeds the minimum width in the font in use;
            // otherwise this case would only repeat the short one.
            EXPECT_GT(best.x, 340);
        }
        else
        {
            EXPECT_EQ(client, wxSize(400, 80));
        }
        const wxRect rect = frame->GetScreenRect();
        if (c.position == wxDefaultPosition)
        {
            // The client area leaves out task bars and the like, so the centre may differ from
            // that of the whole display.
            const wxRect screen = wxDisplay(0u).GetClientArea();
            EXPECT_NEAR(rect.x + rect.width / 2, screen.x + screen.width / 2, 2);
            EXPECT_NEAR(rect.y + rect.height / 2, screen.y + screen.height / 2, 2);
        }
        else
        {
            EXPECT_EQ(rect.GetTopLeft(), c.position);
        }
    }
    vrxtest::ProcessPendingEvents();
}

// Sessions opened straight on the library, outside any window.
class SensorOpenTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(VrxSimReset(), 0);
        ASSERT_EQ(VrxOpenDriver(), 0);
    }
    void TearDown() override { VrxSimReset(); }
};

// Opening a sensor that another program holds shows the notice for about
// 1.5 s while events are still handled, then fails with the in-use status.
TEST_F(SensorOpenTest, InUseShowsNoticeWhileEventsFlow)
{
    const char* held = "USB0::0x5652::0x0142::300003::INSTR";
    ASSERT_EQ(VrxSimAddDevice(held, 1), 0);
    ASSERT_EQ(VrxSimSetDeviceBusy(held, 1), 0);

    bool noticeSeenByEvent = false;
    // The queued call can run before the check below only if the constructor itself handles
    // events, and it sets the flag only if the notice is up at that moment.
    wxTheApp->CallAfter([&] { noticeSeenByEvent = ShownNotice() != nullptr; });
    wxStopWatch watch;
    std::unique_ptr<CSensor> sensor(new CSensor(held, wxPoint(10, 20)));
    const long elapsed = watch.Time();

    EXPECT_TRUE(noticeSeenByEvent);
    // The lower bound sits a little under 1.5 s to allow for timer slack; the upper one is wide
    // for slow machines.
    EXPECT_GE(elapsed, 1450);
    EXPECT_LT(elapsed, 5000);
    EXPECT_EQ(sensor->GetError(), VRX_ERR_IN_USE);
    EXPECT_EQ(sensor->GetResource(), "");
    EXPECT_EQ(ShownNotice(), nullptr);
    sensor.reset();
    vrxtest::ProcessPendingEvents();
    EXPECT_FALSE(AnyNotice());
}

// Other failures show no notice and leave the resource empty.
TEST_F(SensorOpenTest, OtherFailuresShowNoNotice)
{
    const char* failing = "USB0::0x5652::0x0142::300004::INSTR";
    ASSERT_EQ(VrxSimAddDevice(failing, 1), 0);
    ASSERT_EQ(VrxSimSetDeviceFailing(failing, 1), 0);
    struct Case
    {
        const char* resource;
        int64_t error;
    } cases[] = {{failing, VRX_ERR_OPEN_FAILED},
                 {"USB0::0x5652::0x0142::999999::INSTR", VRX_ERR_NOT_FOUND}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.resource);
        bool noticeSeen = false;
        wxTheApp->CallAfter([&] { noticeSeen = ShownNotice() != nullptr; });
        CSensor sensor(c.resource, wxDefaultPosition);
        // Runs the queued call if the constructor did not. It must run within this pass, since it
        // holds a reference to the local noticeSeen.
        vrxtest::ProcessPendingEvents();
        EXPECT_FALSE(noticeSeen);
        EXPECT_EQ(sensor.GetError(), c.error);
        EXPECT_EQ(sensor.GetResource(), "");
        EXPECT_EQ(sensor.GetSession(), 0);
    }
}
