// Texts longer than their field: the sensor list's tip names the selected
// sensor whole, and a restored binary command shows where it starts.
#include <string>

#include <gtk/gtk.h>
#include <wx/tooltip.h>

#include "support/main_window.h"
#include "support/settings_store.h"
#include "support/sim_sensors.h"

namespace
{

const std::string kLongSensor = "TCPIP0::measurement-bench-07.lab.example.org::hislip0::INSTR";
const std::string kShortSensor = "USB0::0x5652::0x0142::100417::INSTR";

class LongTextTest : public MainWindowTest
{
protected:
    void PrepareSensors() override { vrxtest::ResetSensors({kLongSensor, kShortSensor}); }

    std::string SensorTip() const
    {
        const wxToolTip* tip = m_frame->m_choiceSensor->GetToolTip();
        return tip != nullptr ? tip->GetTip().utf8_string() : std::string();
    }
};

TEST_F(LongTextTest, SensorListTipNamesTheSelectedSensorWhole)
{
    wxChoice* list = m_frame->m_choiceSensor;
    ASSERT_EQ(list->GetCount(), 2u);
    EXPECT_EQ(SensorTip(), list->GetStringSelection().utf8_string());

    // The user chooses while disconnected.
    ASSERT_TRUE(vrxtest::WaitFor([&] { return m_frame->m_currentSensor != nullptr; }));
    Click(m_frame->m_buttonConnect);
    ASSERT_EQ(m_frame->m_currentSensor, nullptr);
    for (const std::string& sensor : {kLongSensor, kShortSensor})
    {
        SCOPED_TRACE(sensor);
        list->SetStringSelection(sensor);
        vrxtest::SendCommand(list->GetEventHandler(), wxEVT_CHOICE, list->GetId(), list);
        EXPECT_EQ(SensorTip(), sensor);
    }
}

int ScrollOffset(wxTextCtrl* field)
{
    int offset = -1;
    g_object_get(field->GetHandle(), "scroll-offset", &offset, nullptr);
    return offset;
}

// What the field shows once it is drawn at its size: the command's start.
testing::AssertionResult ShowsStart(wxTextCtrl* field)
{
    if (vrxtest::WaitFor(
            [&]
            {
                return gtk_widget_get_mapped(static_cast<GtkWidget*>(field->GetHandle())) &&
                       field->GetInsertionPoint() == 0 && ScrollOffset(field) == 0;
            }))
    {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "insertion point " << field->GetInsertionPoint()
                                       << ", scrolled by " << ScrollOffset(field);
}

// The fields are narrower than a typical command, which its start names:
// restored from the settings, and once the user leaves the field (entering
// it selects all, which shows the end).
TEST_F(LongTextTest, BinaryCommandsShowTheirStart)
{
    const wxString command = "CALibration:DATA:TABLe:FREQuency:LIST:POINts:VALues? "
                             "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
    m_frame->m_textCtrlSendHdr->ChangeValue(command);
    m_frame->m_textCtrlReadHdr->ChangeValue(command);
    CloseWindow();
    vrxtest::ReopenSettingsStore();
    OpenWindow();

    for (wxTextCtrl* field : {m_frame->m_textCtrlSendHdr, m_frame->m_textCtrlReadHdr})
    {
        SCOPED_TRACE(field == m_frame->m_textCtrlSendHdr ? "send" : "read");
        ASSERT_EQ(field->GetValue(), command);
        EXPECT_TRUE(ShowsStart(field)) << "restored";

        field->SetFocus();
        ASSERT_TRUE(vrxtest::WaitFor([&] { return field->HasFocus() && ScrollOffset(field) > 0; }));
        m_frame->m_textCtrlTimeout->SetFocus();
        EXPECT_TRUE(ShowsStart(field)) << "left";
    }
}

} // namespace
