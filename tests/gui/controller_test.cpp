// The controller's own part: what it finishes after the layout and how it ends.
#include <csignal>

#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/dataview.h>

#include "data/Result.h"
#include "data/SensorData.h"
#include "data/SensorEvent.h"
#include "support/main_window.h"

namespace
{

using ControllerTest = MainWindowTest;

TEST_F(ControllerTest, TitleAndIcon)
{
    EXPECT_EQ(m_frame->GetTitle(), "VrxTerm V2.23.3.0");
    ASSERT_TRUE(m_frame->GetIcon().IsOk());
    EXPECT_EQ(m_frame->GetIcon().GetWidth(), 32);
    EXPECT_EQ(m_frame->GetIcon().GetHeight(), 32);
}

TEST_F(ControllerTest, NotebookHoldsOnlyScriptingWithFirmwarePageKeptAlive)
{
    ASSERT_EQ(m_frame->m_notebook->GetPageCount(), 1u);
    EXPECT_EQ(m_frame->m_notebook->GetPageText(0), "Scripting");
    EXPECT_EQ(m_frame->m_notebook->GetPage(0), m_frame->m_panelScripting);
    EXPECT_EQ(m_frame->m_notebook->GetSelection(), 0);
    // Detached, not destroyed: its controls can still be reached.
    ASSERT_NE(m_frame->m_panelFirmware, nullptr);
    EXPECT_EQ(m_frame->m_buttonStartUpdate->GetLabel(), "Start");
}

TEST_F(ControllerTest, ResultColumnsInOrderWithWeights)
{
    const char* titles[] = {"Time", "Type", "Data", "Grp/Par", "Command"};
    wxDataViewCtrl* view = m_frame->m_treeListResults;
    ASSERT_EQ(view->GetColumnCount(), 5u);
    ASSERT_EQ(m_frame->m_columnWeights.size(), 5u);
    const int weights[] = {100, 40, 200, 40, 100};
    for (unsigned column = 0; column < 5; ++column)
    {
        EXPECT_EQ(view->GetColumn(column)->GetTitle(), titles[column]);
        EXPECT_TRUE(view->GetColumn(column)->IsResizeable());
        EXPECT_EQ(m_frame->m_columnWeights[column], weights[column]);
    }
}

TEST_F(ControllerTest, TimeoutFieldReads1000AndTakesAtMostFiveCharacters)
{
    EXPECT_EQ(m_frame->m_textCtrlTimeout->GetValue(), "1000");
    m_frame->m_textCtrlTimeout->SetFocus();
    m_frame->m_textCtrlTimeout->SetInsertionPointEnd();
    m_frame->m_textCtrlTimeout->WriteText("2");
    EXPECT_EQ(m_frame->m_textCtrlTimeout->GetValue(), "10002");
    m_frame->m_textCtrlTimeout->WriteText("3");
    EXPECT_EQ(m_frame->m_textCtrlTimeout->GetValue(), "10002");
}

TEST_F(ControllerTest, ConnectedStateSwitchesTheSendingControls)
{
    wxWindow* const sending[] = {m_frame->m_buttonSendScript, m_frame->m_buttonSendCommand,
                                 m_frame->m_buttonSendBinary, m_frame->m_buttonReceiveBinary,
                                 m_frame->m_buttonIdn,        m_frame->m_buttonRst,
                                 m_frame->m_buttonAbort,      m_frame->m_buttonInitImm,
                                 m_frame->m_buttonInitContOn, m_frame->m_buttonInitContOff};

    for (bool connected : {true, false})
    {
        SCOPED_TRACE(connected ? "connected" : "disconnected");
        m_frame->m_buttonCancelScript->Show();
        m_frame->SetConnectedState(connected);
        EXPECT_EQ(m_frame->m_choiceSensor->IsEnabled(), !connected);
        for (wxWindow* control : sending)
        {
            EXPECT_EQ(control->IsEnabled(), connected) << control->GetLabel();
        }
        // Only the disconnected state hides a running script's "Cancel".
        EXPECT_EQ(m_frame->m_buttonCancelScript->IsShown(), connected);
    }
}

TEST_F(ControllerTest, ResultTimerTicksEvery100ms)
{
    EXPECT_TRUE(m_frame->m_resultTimer.IsRunning());
    EXPECT_EQ(m_frame->m_resultTimer.GetInterval(), 100);
    EXPECT_FALSE(m_frame->m_resultTimer.IsOneShot());
    EXPECT_EQ(m_frame->m_resultTimer.GetOwner(), m_frame);
}

// A window that records how its script was wound up.
class ScriptDoneDlg : public TestableVrxTermDlg
{
public:
    using TestableVrxTermDlg::TestableVrxTermDlg;
    int m_cancelCalls = 0;

protected:
    void OnButtonCancelScript(wxCommandEvent&) override { ++m_cancelCalls; }
};

TEST(ControllerScriptDone, ScriptDoneEventWindsUpLikeCancel)
{
    auto* frame = new ScriptDoneDlg(nullptr);
    wxCommandEvent done(wxEVT_BUTTON, ID_SCRIPT_DONE);
    done.SetEventObject(frame);
    wxPostEvent(frame, done);
    EXPECT_TRUE(vrxtest::WaitFor([&] { return frame->m_cancelCalls == 1; }));

    // Other button ids do not end a script.
    wxCommandEvent other(wxEVT_BUTTON, ID_SCRIPT_DONE + 1);
    frame->GetEventHandler()->ProcessEvent(other);
    EXPECT_EQ(frame->m_cancelCalls, 1);
    delete frame;
}

TEST(ControllerTeardown, ClosingWithRecordsQueuedDeletesThem)
{
    auto* frame = new TestableVrxTermDlg(nullptr);
    frame->Show(true);
    frame->m_resultTimer.Stop();
    CSensorEvent event(wxEVT_BUTTON, ID_SENSOR_DATA);
    wxVector<CSensorData*> records;
    records.push_back(new CSensorCmdSend("*idn?", 1));
    records.push_back(new CSensorString(16, 2));
    event.SetSensorDataList(records);
    frame->m_resultQueue->ProcessEvent(event);
    // Closing goes through the toolkit's default close: the window is destroyed.
    frame->Close();
    EXPECT_TRUE(vrxtest::WaitFor([&] { return wxTopLevelWindows.IndexOf(frame) == wxNOT_FOUND; }));
    // The sanitizer run reports the records if they were not deleted.
}

TEST(ApplicationStart, OnInitInstallsTheStoreAndShowsTheWindow)
{
    ASSERT_TRUE(vrxtest::RunRealOnInit());
    // OnInit makes SIGTERM and SIGINT close the window (tests/app/signal_test.cpp
    // runs the program for that); the test run keeps their default actions.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    EXPECT_EQ(wxTheApp->GetVendorName(), "Orvelan");
    EXPECT_EQ(wxTheApp->GetAppName(), "VrxTerm");

    auto* config = dynamic_cast<wxFileConfig*>(wxConfigBase::Get(false));
    ASSERT_NE(config, nullptr);
    EXPECT_TRUE(config->IsRecordingDefaults());
    // Stored texts come back as written, "$HOME" included.
    EXPECT_FALSE(config->IsExpandingEnvVars());
    // Default recording: a read with a default stores it.
    EXPECT_EQ(config->Read("/ProbeGroup/probe", 42L), 42L);
    EXPECT_TRUE(config->HasEntry("/ProbeGroup/probe"));

    auto* frame = dynamic_cast<VrxTermDlg*>(wxTheApp->GetTopWindow());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(frame->GetParent(), nullptr);

    delete frame;
    vrxtest::SetAppMainFrame(nullptr);
}

} // namespace
