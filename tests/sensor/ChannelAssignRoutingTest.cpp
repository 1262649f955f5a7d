// The registry routes each library callback to the session it names, and
// closing or shutting down never leaves a callback or a record behind.
#include <atomic>
#include <thread>

#include <OrvVrxLib.h>
#include <OrvVrxSim.h>

#include "data/Result.h"
#include "data/SensorData.h"
#include "data/SensorEvent.h"
#include "script/ScriptEngine.h"
#include "sensor/ChannelAssign.h"
#include "sensor/Sensor.h"
#include "support/connected_window.h"
#include "support/result_rows.h"

using vrxtest::RecordRow;
using vrxtest::TopLevelRecordRows;

using ChannelAssignRoutingTest = ConnectedWindowTest;

TEST_F(ChannelAssignRoutingTest, CallbacksReachTheirSessionOnlyWhileInstalled)
{
    EXPECT_EQ(m_frame->m_channelAssign->FindSession(m_session), m_sensor);

    // One callback of each kind but data-available.
    auto injectEachKind = [this]
    {
        VrxSimInjectState(m_session, VRX_STATE_MEASURING);
        VrxSimInjectStillAlive(m_session, 7);
        VrxSimInjectError(m_session, -113, nullptr);
        VrxSimInjectAck(m_session, 0x0301);
        SettleAndDrain();
    };
    m_frame->m_channelAssign->UnregisterCallbacks();
    injectEachKind();
    EXPECT_TRUE(TopLevelRecordRows(*m_frame).empty());

    m_frame->m_channelAssign->RegisterCallbacks();
    injectEachKind();
    auto* ack = new CSensorCmdAck(0);
    ack->SetGroupParam(1, 3);
    std::unique_ptr<CSensorData> ackOwner(ack);
    EXPECT_EQ(TopLevelRecordRows(*m_frame),
              (std::vector<std::string>{RecordRow(CSensorState(VRX_STATE_MEASURING, 0)),
                                        RecordRow(CSensorStillAlive(7, 0)),
                                        RecordRow(CSensorError(-113, 0)), RecordRow(*ack)}));
    // The session remembers the last error the library reported.
    EXPECT_EQ(m_sensor->GetError(), -113);
}

// A session the registry did not open is not routed to.
TEST_F(ChannelAssignRoutingTest, CallbackForUnknownHandleIsDropped)
{
    const char* other = "USB0::0x5652::0x0142::200001::INSTR";
    ASSERT_EQ(VrxSimAddDevice(other, 1), 0);
    int64_t stranger = 0;
    ASSERT_EQ(VrxOpenSensor(other, &stranger), 0);
    VrxSimInjectState(stranger, VRX_STATE_MEASURING);
    VrxSimInjectStringAnswer(stranger, 1, 2, "not ours");
    VrxSimInjectAck(stranger, 1);
    SettleAndDrain();
    EXPECT_TRUE(TopLevelRecordRows(*m_frame).empty());
    EXPECT_EQ(m_frame->m_channelAssign->FindSession(stranger), nullptr);
    VrxCloseSensor(stranger);
}

// A callback that is running when the sessions close: the close waits for it,
// and once the session has left the map the callback finds nothing.
TEST_F(ChannelAssignRoutingTest, CloseWaitsForRunningCallback)
{
    CChannelAssign* registry = m_frame->m_channelAssign;
    ASSERT_EQ(VrxSimHoldCallbacks(m_session), 0);
    VrxSimInjectState(m_session, VRX_STATE_MEASURING);
    ASSERT_EQ(VrxSimWaitHeld(m_session, 5000), 1);

    std::thread releaser(
        [registry, session = m_session]
        {
            while (registry->FindSession(session) != nullptr)
            {
                std::this_thread::yield();
            }
            VrxSimReleaseCallbacks(session);
        });
    registry->CloseAllSensors();
    releaser.join();
    m_frame->m_currentSensor = nullptr;
    m_frame->m_scriptEngine->SetSensor(nullptr);

    DrainResults();
    EXPECT_TRUE(TopLevelRecordRows(*m_frame).empty());
    EXPECT_EQ(registry->FindSession(m_session), nullptr);
}

// Shutting the window down while the sensor streams results: the
// sessions close before the queue goes, and records posted but not yet
// handled are freed with it.
TEST_F(ChannelAssignRoutingTest, ShutdownFreesPostedRecords)
{
    struct Counted : CSensorState
    {
        explicit Counted(std::atomic<int>* deleted) : CSensorState(0, 0), m_deleted(deleted) {}
        ~Counted() override { ++*m_deleted; }
        std::atomic<int>* m_deleted;
    };
    std::atomic<int> deleted{0};
    VrxSimSetStreamRate(1000);
    m_sensor->SendCommand("INIT:CONT ON");
    // Results are streaming into the queue's pending events when it closes.
    ASSERT_TRUE(vrxtest::WaitFor(
        [&]
        {
            vrxtest::ProcessPendingEvents();
            return vrxtest::TopLevelRowCount(*m_frame) > 20;
        }));
    for (int i = 0; i < 3; ++i)
    {
        CSensorEvent event(wxEVT_BUTTON, ID_SENSOR_DATA);
        wxVector<CSensorData*> list;
        list.push_back(new Counted(&deleted));
        event.SetSensorDataList(list);
        wxPostEvent(m_frame->m_resultQueue, event);
    }
    delete m_frame;
    m_frame = nullptr;
    m_sensor = nullptr;
    EXPECT_EQ(deleted.load(), 3);
}
