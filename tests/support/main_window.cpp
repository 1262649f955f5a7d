#include "support/main_window.h"

#include "support/sim_sensors.h"

void MainWindowTest::PrepareSensors()
{
    vrxtest::ResetSensors({});
}

void MainWindowTest::SetUp()
{
    PrepareSensors();
    m_frame = new TestableVrxTermDlg(nullptr);
    m_frame->Show(true);
    vrxtest::SetAppMainFrame(m_frame);
    vrxtest::ProcessPendingEvents();
}

void MainWindowTest::TearDown()
{
    delete m_frame;
    m_frame = nullptr;
    vrxtest::ProcessPendingEvents();
}

void MainWindowTest::Click(wxWindow* button)
{
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}
