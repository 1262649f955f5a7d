// Closing the real window the way its close box does (the toolkit's default
// close: Destroy, then deletion when the loop is idle), while something is
// under way that yields to the event loop, floods it or holds the sensor.
// Each must end: the window goes within a bound, nothing crashes or stays
// open, and the settings of the moment of closing are written.
#include <functional>
#include <string>

#include <OrvVrxLib.h>
#include <OrvVrxSim.h>
#include <wx/config.h>
#include <wx/stopwatch.h>
#include <wx/weakref.h>

#include "sensor/BusyInfo.h"
#include "script/ScriptEngine.h"
#include "script/script_fixture.h"
#include "support/result_rows.h"
#include "support/scratch_dir.h"
#include "support/settings_store.h"
#include "support/sim_sensors.h"

namespace
{

const char kGoodImage[] = "VRXFW 2.24.0.0\n firmware image body";

bool AnyBusyNotice()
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

class CloseWindowTest : public ScriptTest
{
protected:
    CloseWindowTest() : m_dir("close-window") {}

    void SetUp() override
    {
        ScriptTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        // What the settings must hold afterwards: values of this run.
        m_frame->m_textCtrlSendHdr->ChangeValue(kMarker);
        m_frame->m_textCtrlScript->ChangeValue("script at close");
    }

    // Closes the window as its close box does. The fixture no longer owns
    // what goes with it.
    void CloseNow()
    {
        m_closing = m_frame;
        m_frame = nullptr;
        m_sensor = nullptr;
        m_engine = nullptr;
        m_closing->Close();
    }

    // The window is gone in time, nothing of it stays, and its settings were
    // written to the store's file.
    void ExpectClosedCleanly(const wxStopWatch& since)
    {
        EXPECT_TRUE(vrxtest::WaitFor([&] { return m_closing == nullptr; }, 15000))
            << "the window did not go";
        EXPECT_LT(since.Time(), 15000);
        EXPECT_TRUE(vrxtest::WaitFor([] { return !AnyBusyNotice(); }, 5000));
        // Nothing holds the sensor any more.
        int64_t session = 0;
        EXPECT_NE(VrxSimGetSession(vrxtest::kDefaultSensor, &session), 0);

        wxConfigBase* store = vrxtest::ReopenSettingsStore();
        EXPECT_EQ(store->Read("/BinData/BinDataSendHdr", wxString()), kMarker);
        EXPECT_EQ(store->Read("/Script/CmdList", wxString()), "script at close");
    }

    static constexpr const char* kMarker = "closed with this header";
    wxWeakRef<VrxTermDlg> m_closing;
    vrxtest::ScratchDir m_dir;
};

TEST_F(CloseWindowTest, DuringAScriptsSleep)
{
    CScriptEngine* const engine = m_engine;
    WhenReached([engine] { return engine->GetNext() == 1; }, [this] { CloseNow(); });
    wxStopWatch watch;

    StartScript({".sleep 60000", "*cls"});

    ExpectClosedCleanly(watch);
}

TEST_F(CloseWindowTest, DuringABinaryTransfersWait)
{
    // The acknowledgement the block waits for never comes.
    ASSERT_EQ(VrxSimPlanAcks(m_session, 1, VRX_SIM_PLAN_DROP, 0), 0);
    StartScript({"*cls", "*ese 1"});
    ASSERT_TRUE(m_engine->IsWaitingForAck());
    m_frame->m_textCtrlSendFile->ChangeValue(m_dir.Write("block.bin", "payload"));
    wxStopWatch watch;
    Click(m_frame->m_buttonSendBinary);
    EXPECT_EQ(m_engine->GetWaitingTransferCount(), 1u);

    CloseNow();
    ExpectClosedCleanly(watch);
}

TEST_F(CloseWindowTest, DuringAReceiveWait)
{
    ASSERT_EQ(VrxSimPlanAcks(m_session, 1, VRX_SIM_PLAN_DROP, 0), 0);
    StartScript({"*cls", "*ese 1"});
    m_frame->m_textCtrlReadHdr->ChangeValue("CALibration:DATA?");
    m_frame->m_textCtrlReadFile->ChangeValue(m_dir / "answer.bin");
    wxStopWatch watch;
    Click(m_frame->m_buttonReceiveBinary);
    EXPECT_EQ(m_engine->GetWaitingTransferCount(), 1u);

    CloseNow();
    ExpectClosedCleanly(watch);
}

TEST_F(CloseWindowTest, WhileStreamingAtTheTopRate)
{
    ASSERT_EQ(VrxSimSetStreamRate(5000), 0);
    m_frame->m_comboBoxCommand->ChangeValue("INIT:CONT ON");
    Click(m_frame->m_buttonSendCommand);
    // The flood is under way, and keeps coming while the window goes.
    ASSERT_TRUE(WaitForRows(500, 10000));
    wxStopWatch watch;

    CloseNow();

    ExpectClosedCleanly(watch);
}

TEST_F(CloseWindowTest, WhileTheBusyNoticeShows)
{
    Click(m_frame->m_buttonConnect); // disconnects
    ASSERT_EQ(m_frame->m_currentSensor, nullptr);
    ASSERT_EQ(VrxSimSetDeviceBusy(vrxtest::kDefaultSensor, 1), 0);
    bool noticeShown = false;
    WhenReached([] { return AnyBusyNotice(); },
                [&]
                {
                    noticeShown = true;
                    CloseNow();
                });
    wxStopWatch watch;

    Click(m_frame->m_buttonConnect);

    EXPECT_TRUE(noticeShown);
    ExpectClosedCleanly(watch);
}

// The firmware page is hidden from users; its handlers run all the same.
TEST_F(CloseWindowTest, DuringAFirmwareUpdate)
{
    VrxSimSetUpdateDuration(60000);
    m_frame->m_comboBoxFirmwareFile->SetValue(m_dir.Write("good.fw", kGoodImage));
    Click(m_frame->m_buttonStartUpdate);
    ASSERT_NE(m_frame->m_fwUpdate, nullptr);
    // Let it poll a few times first.
    EXPECT_FALSE(vrxtest::WaitFor([] { return false; }, 1000));
    wxStopWatch watch;

    CloseNow();

    ExpectClosedCleanly(watch);
    // The update was stopped: the sensor can be opened again at once.
    ASSERT_EQ(VrxOpenDriver(), 0);
    int64_t session = 0;
    EXPECT_EQ(VrxOpenSensor(vrxtest::kDefaultSensor, &session), 0);
    VrxCloseSensor(session);
    VrxCloseDriver();
}

} // namespace
