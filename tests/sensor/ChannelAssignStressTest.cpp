// Sessions opened and closed through the window while the simulated sensors
// flood callbacks and another sensor is plugged in and out without pause;
// held deliveries make closes meet running callbacks on purpose. Run under
// the thread sanitizer this is the registry's race test.
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <OrvVrxLib.h>
#include <OrvVrxSim.h>

#include "sensor/ChannelAssign.h"
#include "sensor/Sensor.h"
#include "support/main_window.h"
#include "support/result_rows.h"
#include "support/sim_sensors.h"

namespace
{

const char* const kSensorA = "USB0::0x5652::0x0142::100417::INSTR";
const char* const kSensorB = "USB0::0x5652::0x0143::200118::INSTR";
const char* const kPlugged = "USB0::0x5652::0x0144::300219::INSTR";

// Holds the next callback of session (0: device changes) and lets another
// thread release it, so that whatever the GUI thread does next meets a
// callback that is running.
class HeldCallback
{
public:
    explicit HeldCallback(int64_t session) : m_session(session)
    {
        VrxSimHoldCallbacks(session);
        m_held = VrxSimWaitHeld(session, 10000) == 1;
    }
    ~HeldCallback() { m_releaser.join(); }
    bool Held() const { return m_held; }
    void ReleaseFromAnotherThread()
    {
        m_releaser = std::thread([session = m_session] { VrxSimReleaseCallbacks(session); });
    }

private:
    int64_t m_session;
    bool m_held = false;
    std::thread m_releaser;
};

class ChannelAssignStress : public MainWindowTest
{
protected:
    void PrepareSensors() override
    {
        vrxtest::ResetSensors({kSensorA, kSensorB});
        VrxSimSetKeepAlivePeriod(10);
        VrxSimSetStreamRate(1000);
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        VrxSimReset();
    }
};

TEST_F(ChannelAssignStress, OpenAndCloseAgainstFloodingCallbacksAndHotPlug)
{
    TestableVrxTermDlg* frame = m_frame;
    ASSERT_NE(frame->m_currentSensor, nullptr);

    std::atomic<bool> stop{false};
    std::thread plugger(
        [&]
        {
            // Paced only so that changes do not pile up faster than the GUI
            // thread can list them.
            while (!stop)
            {
                VrxSimAddDevice(kPlugged, 1);
                VrxSimRemoveDevice(kPlugged);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });

    size_t rowsSeen = 0;
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_NE(frame->m_currentSensor, nullptr);
        const int64_t session = frame->m_currentSensor->GetSession();
        frame->m_currentSensor->SendCommand("init:cont on");
        vrxtest::WaitFor([&] { return vrxtest::TopLevelRowCount(*frame) > 3; }, 2000);
        rowsSeen += vrxtest::TopLevelRowCount(*frame);
        Click(frame->m_buttonClearResults);

        {
            // Every other round a device change is running as well.
            std::optional<HeldCallback> deviceChange;
            if (round % 2 == 0)
            {
                deviceChange.emplace(0);
                ASSERT_TRUE(deviceChange->Held());
                deviceChange->ReleaseFromAnotherThread();
            }
            HeldCallback sessionCallback(session);
            ASSERT_TRUE(sessionCallback.Held());
            sessionCallback.ReleaseFromAnotherThread();
            Click(frame->m_buttonConnect);
        }
        ASSERT_EQ(frame->m_currentSensor, nullptr);
        EXPECT_EQ(frame->m_channelAssign->FindSession(session), nullptr);

        vrxtest::ProcessPendingEvents();
        frame->m_choiceSensor->SetStringSelection(round % 2 == 0 ? kSensorB : kSensorA);
        Click(frame->m_buttonConnect);
    }
    EXPECT_GT(rowsSeen, 0u);

    // The driver closes while a device change and a session's callback run.
    {
        HeldCallback deviceChange(0);
        ASSERT_TRUE(deviceChange.Held());
        deviceChange.ReleaseFromAnotherThread();
        delete frame;
        m_frame = nullptr;
    }
    stop = true;
    plugger.join();
    vrxtest::ProcessPendingEvents();
    for (const char* resource : {kSensorA, kSensorB})
    {
        int64_t session = 0;
        EXPECT_NE(VrxSimGetSession(resource, &session), 0) << resource << " stayed open";
    }
}

} // namespace
