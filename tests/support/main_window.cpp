/*
 * Prepares the sensors before it builds the window, which looks for them as it starts, and runs
 * the event loop after opening and closing.
 */
#include "support/main_window.h"

#include "support/sim_sensors.h"

void MainWindowTest::PrepareSensors()
{
    vrxtest::ResetSensors({});
}

void MainWindowTest::SetUp()
{
    PrepareSensors();
    OpenWindow();
}

void MainWindowTest::TearDown()
{
    CloseWindow();
}

void MainWindowTest::OpenWindow(const StartOptions& options)
{
    m_frame = new TestableVrxTermDlg(nullptr, options);
    m_frame->Show(true);
    vrxtest::SetAppMainFrame(m_frame);
    vrxtest::ProcessPendingEvents();
}

void MainWindowTest::CloseWindow()
{
    // Deleting null does nothing, so a test may close the window itself before TearDown.
    delete m_frame;
    m_frame = nullptr;
    vrxtest::ProcessPendingEvents();
}

void MainWindowTest::Click(wxWindow* button)
{
    vrxtest::SendCommand(button->GetEventHandler(), wxEVT_BUTTON, button->GetId(), button);
}
