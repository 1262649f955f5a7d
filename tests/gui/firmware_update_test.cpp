// Firmware update through the window's handlers: the simulated library runs
// the update, and its controls make it stall or fail where a test needs it.
// The firmware page is kept out of the notebook, but its controls and
// handlers work all the same.
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <OrvVrxLib.h>
#include <OrvVrxSim.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/testing.h>

#include "sensor/FwUpdate.h"
#include "sensor/Sensor.h"
#include "support/connected_window.h"
#include "support/file_chooser.h"
#include "support/gui_test.h"
#include "support/result_rows.h"
#include "support/scratch_dir.h"
#include "support/sim_sensors.h"

namespace
{

const char kGoodImage[] = "VRXFW 2.24.0.0\n firmware image body";
const char kSecondSensor[] = "USB0::0x5652::0x0143::200118::INSTR";

std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

// A folder of the test's own.
class ScratchDir : public vrxtest::ScratchDir
{
public:
    ScratchDir() : vrxtest::ScratchDir("firmware") {}
};

class FirmwareUpdateTest : public ConnectedWindowTest
{
protected:
    void PrepareSensors() override
    {
        ConnectedWindowTest::PrepareSensors();
        VrxSimSetUpdateDuration(300);
    }

    // Starts an update of the selected sensor from this file, as "Start" does.
    void Start(const wxString& file)
    {
        m_frame->m_comboBoxFirmwareFile->SetValue(file);
        Click(m_frame->m_buttonStartUpdate);
    }

    // One poll of the running update, as its timer makes it, and the window's
    // answer to what that poll posted; the event loop does not run, so no
    // other poll comes between.
    void Tick()
    {
        ASSERT_NE(m_frame->m_fwUpdate, nullptr);
        wxTimer timer;
        wxTimerEvent tick(timer);
        m_frame->m_fwUpdate->OnTimer(tick);
        wxTheApp->ProcessPendingEvents();
    }

    bool WaitForUpdateEnd()
    {
        return vrxtest::WaitFor([&] { return m_frame->m_fwUpdate == nullptr; }, 20000);
    }

    // Counts the state events that reach the window from now on.
    void CountStateEvents()
    {
        m_frame->Bind(EVT_FWUPDATE_STATE,
                      [this](wxCommandEvent& event)
                      {
                          ++m_stateEvents;
                          event.Skip();
                      });
    }

    // The controls an update disables, each with whether it is enabled.
    std::vector<bool> FirmwareControlsEnabled() const
    {
        std::vector<bool> enabled;
        for (const wxWindow* control : {static_cast<wxWindow*>(m_frame->m_choiceSensor),
                                        static_cast<wxWindow*>(m_frame->m_buttonConnect),
                                        static_cast<wxWindow*>(m_frame->m_notebook),
                                        static_cast<wxWindow*>(m_frame->m_comboBoxFirmwareFile),
                                        static_cast<wxWindow*>(m_frame->m_buttonBrowseFirmware),
                                        static_cast<wxWindow*>(m_frame->m_buttonStartUpdate)})
        {
            enabled.push_back(control->IsThisEnabled());
        }
        return enabled;
    }

    void ExpectIdle()
    {
        EXPECT_EQ(m_frame->m_fwUpdate, nullptr);
        EXPECT_EQ(FirmwareControlsEnabled(), std::vector<bool>(6, true));
    }

    // The library's callbacks are installed: a sensor plugged in now shows
    // in the sensor list.
    void ExpectCallbacksInstalled(const char* resource)
    {
        const unsigned before = m_frame->m_choiceSensor->GetCount();
        ASSERT_EQ(VrxSimAddDevice(resource, 1), 0);
        EXPECT_TRUE(
            vrxtest::WaitFor([&] { return m_frame->m_choiceSensor->GetCount() == before + 1; }))
            << resource;
    }

    ScratchDir m_dir;
    int m_stateEvents = 0;
};

TEST_F(FirmwareUpdateTest, RunsToTheEndAndGivesTheWindowBack)
{
    // Long enough for polls to see it erasing, writing or verifying.
    VrxSimSetUpdateDuration(3000);
    const wxString file = m_dir.Write("good.fw", kGoodImage);
    Start(file);
    CountStateEvents();

    // The session is closed first, with its row, and the window is locked.
    ASSERT_NE(m_frame->m_fwUpdate, nullptr);
    EXPECT_EQ(m_frame->m_currentSensor, nullptr);
    DrainResults();
    EXPECT_EQ(vrxtest::TopLevelRecordRows(*m_frame),
              std::vector<std::string>{"|Sensor Disconnected|"});
    EXPECT_EQ(FirmwareControlsEnabled(), std::vector<bool>(6, false));
    EXPECT_TRUE(m_frame->m_fwUpdate->GetStatus().running);

    ASSERT_TRUE(WaitForUpdateEnd());
    EXPECT_GE(m_stateEvents, 2); // a state on the way, then the end
    ExpectIdle();
    EXPECT_EQ(m_frame->m_gaugeFirmware->GetValue(), 0);
    EXPECT_EQ(m_frame->m_textCtrlFirmwareInfo->GetValue(), "Update complete, firmware 2.24.0.0");
    EXPECT_EQ(m_frame->m_currentSensor, nullptr);
    ExpectCallbacksInstalled(kSecondSensor);

    // The sensor runs the new firmware.
    m_frame->m_choiceSensor->SetSelection(0);
    Click(m_frame->m_buttonConnect);
    ASSERT_NE(m_frame->m_currentSensor, nullptr);
    Click(m_frame->m_buttonIdn);
    SettleAndDrain();
    bool sawVersion = false;
    for (const std::string& row : vrxtest::ResultRows(*m_frame))
    {
        sawVersion = sawVersion || row.find("2.24.0.0") != std::string::npos;
    }
    EXPECT_TRUE(sawVersion);
}

TEST_F(FirmwareUpdateTest, AnUpdateThatCannotStartLeavesTheWindowIdleAndDisconnected)
{
    struct Case
    {
        const char* what;
        std::function<wxString()> prepare; // the file to update from
    };
    const Case cases[] = {
        {"missing file", [&] { return m_dir / "missing.fw"; }},
        {"empty file", [&] { return m_dir.Write("empty.fw", ""); }},
        {"folder", [&] { return m_dir.Path(); }},
        {"sensor held by another program",
         [&]
         {
             VrxSimSetDeviceBusy(vrxtest::kDefaultSensor, 1);
             return m_dir.Write("good.fw", kGoodImage);
         }},
    };
    const char* plugged[] = {
        "USB0::0x5652::0x0142::500001::INSTR", "USB0::0x5652::0x0142::500002::INSTR",
        "USB0::0x5652::0x0142::500003::INSTR", "USB0::0x5652::0x0142::500004::INSTR"};
    for (size_t index = 0; index < std::size(cases); ++index)
    {
        SCOPED_TRACE(cases[index].what);
        m_frame->m_textCtrlFirmwareInfo->ChangeValue("before");
        m_frame->m_choiceSensor->SetStringSelection(vrxtest::kDefaultSensor);
        Start(cases[index].prepare());

        EXPECT_EQ(m_frame->m_textCtrlFirmwareInfo->GetValue(), "Could not start Firmware Update");
        ExpectIdle();
        EXPECT_EQ(m_frame->m_currentSensor, nullptr);
        ExpectCallbacksInstalled(plugged[index]);
    }
    // Only the first start had a session to close.
    DrainResults();
    EXPECT_EQ(vrxtest::TopLevelRecordRows(*m_frame),
              std::vector<std::string>{"|Sensor Disconnected|"});
}

TEST_F(FirmwareUpdateTest, ProgressWithinAStateWaitsForTheNextStateChange)
{
    // Erasing takes 3 s and stops for good at 5 %, so the first poll, made at
    // once, sees less than that.
    VrxSimSetUpdateDuration(30000);
    VrxSimStallUpdates(1, 5);
    Start(m_dir.Write("good.fw", kGoodImage));
    CountStateEvents();

    Tick();
    const UpdateStatus first = m_frame->m_fwUpdate->GetStatus();
    ASSERT_EQ(first.state, 1);
    ASSERT_LT(first.progress, 5);
    EXPECT_EQ(m_stateEvents, 1);
    EXPECT_EQ(m_frame->m_gaugeFirmware->GetValue(), first.progress);
    EXPECT_EQ(m_frame->m_textCtrlFirmwareInfo->GetValue(), "Erasing flash");

    // The timer polls on and sees the progress move within the state.
    ASSERT_TRUE(
        vrxtest::WaitFor([&] { return m_frame->m_fwUpdate->GetStatus().progress == 5; }, 20000));
    vrxtest::ProcessPendingEvents();
    EXPECT_EQ(m_stateEvents, 1);
    EXPECT_EQ(m_frame->m_gaugeFirmware->GetValue(), first.progress);
    EXPECT_TRUE(m_frame->m_fwUpdate->GetStatus().running);
}

TEST_F(FirmwareUpdateTest, StartWhileAnUpdateRunsDoesNothing)
{
    VrxSimStallUpdates(0, 0);
    Start(m_dir.Write("good.fw", kGoodImage));
    VrxFwUpdate* const running = m_frame->m_fwUpdate;
    ASSERT_NE(running, nullptr);

    m_frame->m_textCtrlFirmwareInfo->ChangeValue("unchanged");
    Start(m_dir / "missing.fw");
    wxCommandEvent direct;
    m_frame->OnButtonStartUpdate(direct);

    EXPECT_EQ(m_frame->m_fwUpdate, running);
    EXPECT_EQ(m_frame->m_textCtrlFirmwareInfo->GetValue(), "unchanged");
    EXPECT_EQ(FirmwareControlsEnabled(), std::vector<bool>(6, false));
}

TEST_F(FirmwareUpdateTest, UpdateThatNeverStartsPollsOn)
{
    VrxSimStallUpdates(0, 0);
    Start(m_dir.Write("good.fw", kGoodImage));
    CountStateEvents();

    for (int poll = 0; poll < 5; ++poll)
    {
        Tick();
    }
    ASSERT_NE(m_frame->m_fwUpdate, nullptr);
    const UpdateStatus status = m_frame->m_fwUpdate->GetStatus();
    EXPECT_TRUE(status.running);
    EXPECT_EQ(status.state, 0);
    EXPECT_EQ(status.progress, 0);
    EXPECT_EQ(status.infoText, "Update waiting");
    EXPECT_EQ(m_stateEvents, 0);
    EXPECT_EQ(FirmwareControlsEnabled(), std::vector<bool>(6, false));
}

TEST_F(FirmwareUpdateTest, FailedUpdateEndsWithTheLibrarysText)
{
    struct Case
    {
        const char* what;
        int64_t phase; // -1: no planned failure
        int64_t error;
        std::string image;
        const char* info;
    };
    const Case cases[] = {
        // State and progress stay 0: only the error tells the end.
        {"fails to start", 0, 7, kGoodImage, "Update failed to start, error 7"},
        {"fails while writing", 2, 42, kGoodImage, "Update failed while writing, error 42"},
        {"invalid image", -1, 0, "not a firmware image",
         "Firmware file invalid: it does not start with VRXFW"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VrxSimFailUpdates(c.phase, c.error);
        Start(m_dir.Write("image.fw", c.image));
        ASSERT_NE(m_frame->m_fwUpdate, nullptr);

        ASSERT_TRUE(WaitForUpdateEnd());
        ExpectIdle();
        EXPECT_EQ(m_frame->m_gaugeFirmware->GetValue(), 0);
        EXPECT_EQ(m_frame->m_textCtrlFirmwareInfo->GetValue(), c.info);
    }
}

TEST_F(FirmwareUpdateTest, UpdateEndingBetweenTwoPollsIsToldToTheWindow)
{
    // Over long before the first poll, which sees only state 0 again.
    VrxSimSetUpdateDuration(1);
    Start(m_dir.Write("good.fw", kGoodImage));
    CountStateEvents();

    ASSERT_TRUE(WaitForUpdateEnd());
    EXPECT_EQ(m_stateEvents, 1);
    ExpectIdle();
    EXPECT_EQ(m_frame->m_textCtrlFirmwareInfo->GetValue(), "Update complete, firmware 2.24.0.0");
}

TEST_F(FirmwareUpdateTest, SensorsPluggedDuringTheUpdateAreSeenAfterIt)
{
    VrxSimStallUpdates(0, 0);
    Start(m_dir.Write("good.fw", kGoodImage));
    ASSERT_NE(m_frame->m_fwUpdate, nullptr);

    // No callback reaches the window while the update runs.
    ASSERT_EQ(VrxSimAddDevice(kSecondSensor, 1), 0);
    ASSERT_EQ(VrxSimWaitIdle(10000), 1);
    vrxtest::ProcessPendingEvents();
    EXPECT_EQ(m_frame->m_choiceSensor->GetCount(), 1u);

    // Unplugging the sensor under update ends the update with an error.
    ASSERT_EQ(VrxSimRemoveDevice(vrxtest::kDefaultSensor), 0);
    ASSERT_TRUE(WaitForUpdateEnd());
    EXPECT_EQ(m_frame->m_textCtrlFirmwareInfo->GetValue(), "Sensor disconnected during the update");
    ASSERT_EQ(m_frame->m_choiceSensor->GetCount(), 1u);
    EXPECT_EQ(m_frame->m_choiceSensor->GetString(0), kSecondSensor);
}

TEST_F(FirmwareUpdateTest, ClosingTheWindowDuringAnUpdateStopsIt)
{
    VrxSimStallUpdates(2, 50);
    const wxString file = m_dir.Write("good.fw", kGoodImage);
    Start(file);
    ASSERT_NE(m_frame->m_fwUpdate, nullptr);

    CloseWindow();

    // The sensor is no longer held by the update.
    ASSERT_EQ(VrxOpenDriver(), 0);
    int64_t session = 0;
    EXPECT_EQ(VrxOpenSensor(vrxtest::kDefaultSensor, &session), 0);
    VrxCloseSensor(session);
    VrxCloseDriver();
}

class FirmwareBrowseTest : public MainWindowTest
{
protected:
    ScratchDir m_dir;
};

// Answers the firmware file dialog after noting the folder it starts in.
class AnswerFirmwareDialog : public wxExpectModal<wxFileDialog>
{
public:
    AnswerFirmwareDialog(wxString& startFolder, const wxString& chosen)
        : wxExpectModal<wxFileDialog>(chosen, chosen.empty() ? wxID_CANCEL : wxID_OK),
          m_startFolder(&startFolder)
    {
    }

protected:
    int OnInvoked(wxFileDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetMessage(), "Select a file");
        EXPECT_EQ(dialog->GetWildcard(), "*");
        EXPECT_EQ(dialog->GetWindowStyle() & (wxFD_OPEN | wxFD_SAVE | wxFD_FILE_MUST_EXIST),
                  wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        *m_startFolder = dialog->GetDirectory();
        if (m_id == wxID_OK)
        {
            EXPECT_TRUE(vrxtest::ChooseInFileChooser(dialog, m_path)) << Utf8(m_path);
        }
        return m_id;
    }

private:
    wxString* m_startFolder;
};

TEST_F(FirmwareBrowseTest, ChosenFileIsSelectedWhenListedAndAddedOtherwise)
{
    const ScratchDir other;
    const wxString listed = m_dir.Write("Listed.FW", kGoodImage);
    const wxString fresh = other.Write("fresh.fw", kGoodImage);
    wxComboBox* box = m_frame->m_comboBoxFirmwareFile;
    box->Append(m_dir / "listed.fw"); // the same file in other case
    box->Append(m_dir / "second.fw");
    box->SetSelection(1);
    wxString startFolder;

    // Cancel changes nothing; the dialog starts in the selected entry's folder.
    wxTEST_DIALOG(Click(m_frame->m_buttonBrowseFirmware), AnswerFirmwareDialog(startFolder, ""));
    EXPECT_EQ(startFolder, m_dir.Path());
    EXPECT_EQ(box->GetSelection(), 1);

    wxTEST_DIALOG(Click(m_frame->m_buttonBrowseFirmware),
                  AnswerFirmwareDialog(startFolder, listed));
    EXPECT_EQ(box->GetCount(), 2u);
    EXPECT_EQ(box->GetSelection(), 0);

    wxTEST_DIALOG(Click(m_frame->m_buttonBrowseFirmware), AnswerFirmwareDialog(startFolder, fresh));
    ASSERT_EQ(box->GetCount(), 3u);
    EXPECT_EQ(box->GetString(2), fresh);
    EXPECT_EQ(box->GetValue(), fresh);
}

// What the library is given: 8-bit text in which every character it cannot
// carry became "_".
TEST(FirmwareUpdateOpenTest, NamesReachTheLibraryWithUnderscoresForNonAscii)
{
    vrxtest::ResetSensors({"USB0::0x5652::0x0142::_100::INSTR"});
    ASSERT_EQ(VrxOpenDriver(), 0);
    const ScratchDir dir;
    dir.Write("fw_.bin", kGoodImage);
    struct Case
    {
        const char* what;
        wxString resource;
        wxString file;
        int64_t status;
    };
    const Case cases[] = {
        {"resource",
         wxString::FromUTF8("USB0::0x5652::0x0142::\xC3\xA9"
                            "100::INSTR"),
         dir / "fw_.bin", 0},
        {"file", "USB0::0x5652::0x0142::_100::INSTR",
         dir / wxString::FromUTF8("fw\xE2\x82\xAC.bin"), 0},
        {"no such file", "USB0::0x5652::0x0142::_100::INSTR", dir / "fw.bin", VRX_ERR_FILE},
        {"no such sensor", "USB0::0x5652::0x0142::100::INSTR", dir / "fw_.bin", VRX_ERR_NOT_FOUND},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VrxFwUpdate update(nullptr, c.resource, c.file);
        EXPECT_EQ(update.Open(), c.status);
        update.Poll();
        EXPECT_EQ(update.GetStatus().running, c.status == 0);
        update.Close();
        EXPECT_FALSE(update.GetStatus().running);
    }
    VrxCloseDriver();
    VrxSimReset();
}

} // namespace
