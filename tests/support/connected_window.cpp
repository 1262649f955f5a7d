/*
 * Brings up a window with one simulated sensor and keeps that sensor and its session for the
 * tests. Results reach the list in two steps: posted events are handled first, then a tick of the
 * result timer shows them. SettleAndDrain forces both steps; WaitForRows lets the running event
 * loop do them.
 */
#include "support/connected_window.h"

#include <OrvVrxLib.h>
#include <OrvVrxSim.h>

#include "data/Result.h"
#include "script/ScriptEngine.h"
#include "sensor/ChannelAssign.h"
#include "sensor/Sensor.h"
#include "support/result_rows.h"
#include "support/sim_sensors.h"

namespace vrxtest
{

std::string SimCommand(int64_t session, int64_t index)
{
    char text[4096] = {};
    VrxSimGetCommand(session, index, text, sizeof text);
    return text;
}

int64_t SimCommandCount(int64_t session)
{
    int64_t count = 0;
    VrxSimGetCommandCount(session, &count);
    return count;
}

} // namespace vrxtest

void ConnectedWindowTest::PrepareSensors()
{
    vrxtest::ResetSensors({vrxtest::kDefaultSensor});
    VrxSimSetKeepAlivePeriod(0);
    VrxSimSetLogLimit(int64_t(64) << 20);
}

void ConnectedWindowTest::SetUp()
{
    // The window connects its single sensor as it starts.
    MainWindowTest::SetUp();
    ASSERT_NE(m_frame->m_currentSensor, nullptr);
    m_sensor = m_frame->m_currentSensor;
    m_session = m_sensor->GetSession();
    ASSERT_EQ(m_frame->m_channelAssign->FindSession(m_session), m_sensor);
    // Tests see only the rows they cause.
    Click(m_frame->m_buttonClearResults);
}

void ConnectedWindowTest::TearDown()
{
    // The window goes before the simulator is reset, so no window is left using the sensor.
    MainWindowTest::TearDown();
    m_sensor = nullptr;
    VrxSimReset();
}

bool ConnectedWindowTest::WaitForRows(size_t rows, int timeoutMs)
{
    return vrxtest::WaitFor([&] { return vrxtest::TopLevelRowCount(*m_frame) >= rows; }, timeoutMs);
}

void ConnectedWindowTest::SettleAndDrain()
{
    EXPECT_EQ(VrxSimWaitIdle(10000), 1);
    DrainResults();
}

void ConnectedWindowTest::DrainResults()
{
    vrxtest::ProcessPendingEvents();
    // A tick made by hand shows the rows now, without waiting for the timer.
    wxTimerEvent tick(m_frame->m_resultTimer);
    m_frame->OnResultTimer(tick);
}
