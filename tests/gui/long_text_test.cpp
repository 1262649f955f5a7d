// Texts longer than their field: the sensor list's tip names the selected
// sensor whole.
#include <string>

#include <wx/tooltip.h>

#include "support/main_window.h"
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

} // namespace
