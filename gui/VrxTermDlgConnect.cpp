// The "Channel Assignment" box: connecting to and disconnecting from the
// selected sensor.
#include "gui/VrxTermDlg.h"

#include <wx/weakref.h>

#include "data/Result.h"
#include "data/SensorData.h"
#include "script/ScriptEngine.h"
#include "sensor/ChannelAssign.h"
#include "sensor/Sensor.h"

void VrxTermDlg::OnButtonConnect(wxCommandEvent& event)
{
    const ConnectRequest request = ReadConnectRequest(event);
    if (m_connectRunning)
    {
        m_waitingConnectRequests.push_back(request);
        return;
    }
    m_connectRunning = true;
    bool alive = CarryOutConnectRequest(request);
    while (alive && !m_waitingConnectRequests.empty())
    {
        const ConnectRequest next = m_waitingConnectRequests.front();
        m_waitingConnectRequests.pop_front();
        alive = CarryOutConnectRequest(next);
    }
    if (alive)
    {
        m_connectRunning = false;
        if (m_runScriptAfterConnect)
        {
            m_runScriptAfterConnect = false;
            RunStartScript();
        }
    }
}

VrxTermDlg::ConnectRequest VrxTermDlg::ReadConnectRequest(const wxCommandEvent& event) const
{
    if (event.GetExtraLong() == DEVICE_CHANGE_CLICK)
    {
        // Posted while disconnected, it is made stale by a connection since.
        return event.GetInt() != 0 ? ConnectRequest::TOGGLE : ConnectRequest::CONNECT;
    }
    return m_currentSensor != nullptr ? ConnectRequest::DISCONNECT : ConnectRequest::CONNECT;
}

bool VrxTermDlg::CarryOutConnectRequest(ConnectRequest request)
{
    const bool connected = m_currentSensor != nullptr;
    if ((request == ConnectRequest::CONNECT && connected) ||
        (request == ConnectRequest::DISCONNECT && !connected))
    {
        return true;
    }
    // Nothing to connect to; a connected window still disconnects, so that
    // an unplugged sensor does not leave it bound to a dead session.
    if (!connected && m_choiceSensor->IsEmpty())
    {
        return true;
    }
    if (connected)
    {
        DisconnectSensor();
        return true;
    }
    return ConnectSelectedSensor(AppendResultNote());
}

bool VrxTermDlg::ConnectSelectedSensor(size_t row)
{
    const int selection = m_choiceSensor->GetSelection();
    if (selection == wxNOT_FOUND)
    {
        return true;
    }
    // A sensor in use shows the busy notice, whose yields may close the window.
    wxWeakRef<VrxTermDlg> self(this);
    int64_t status = 0;
    CSensor* sensor = m_channelAssign->OpenSensor(m_choiceSensor->GetString(selection), &status);
    if (!self)
    {
        return false;
    }
    if (sensor == nullptr)
    {
        SetResultNote(row, status != 0 ? CSensorError::LibraryText(status) : "no answer");
        return true;
    }
    m_currentSensor = sensor;
    SetResultNote(row, "Sensor Connected");
    SetConnectedState(true);
    m_textCtrlStatus->SetValue("connected");
    ShowConnectLabel(true);
    sensor->SetTarget(m_resultQueue);
    m_scriptEngine->SetSensor(sensor);
    return true;
}

void VrxTermDlg::DisconnectSensor()
{
    // Closed first: the records of the sessions' last callbacks (an unplugged
    // sensor's error) are posted by then. The script is told before they are
    // shown, as showing them hands acknowledgements to it.
    m_channelAssign->CloseAllSensors();
    m_currentSensor = nullptr;
    m_scriptEngine->SetSensor(nullptr);
    if (m_resultQueue != nullptr)
    {
        m_resultQueue->HandlePostedEvents();
    }
    ShowQueuedRecords(std::chrono::steady_clock::time_point::max());
    SetResultNote(AppendResultNote(), "Sensor Disconnected");
    SetConnectedState(false);
    ShowScriptProgress();
    m_textCtrlStatus->SetValue("disconnected");
    ShowConnectLabel(false);
}
