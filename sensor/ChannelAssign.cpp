#include "sensor/ChannelAssign.h"

#include <OrvVrxLib.h>
#include <wx/choice.h>
#include <wx/window.h>

#include "sensor/Sensor.h"

CChannelAssign* CChannelAssign::s_instance = nullptr;

CChannelAssign* CChannelAssign::GetInstance(wxChoice* choice, wxWindow* button)
{
    if (s_instance == nullptr)
    {
        s_instance = new CChannelAssign(choice, button);
    }
    return s_instance;
}

void CChannelAssign::DestroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

CChannelAssign::CChannelAssign(wxChoice* choice, wxWindow* button)
{
    VrxOpenDriver();
    if (choice != nullptr)
    {
        m_choice = choice;
    }
    if (button != nullptr)
    {
        m_button = button;
    }
    RegisterCallbacks();
    wxCriticalSectionLocker locker(m_sessionsLock);
    m_sessions.clear();
}

CChannelAssign::~CChannelAssign()
{
    CloseAllSensors();
    // Closing the driver stops its threads; no callback runs after it.
    VrxCloseDriver();
}

void CChannelAssign::RegisterCallbacks()
{
    VrxSetNotifyCallbackDeviceChanged(&CChannelAssign::DeviceChangedCallback, this);
    VrxSetNotifyCallbackCommandAccepted(&CChannelAssign::CommandAcceptedCallback, this);
    VrxSetNotifyCallbackDataAvailable(&CChannelAssign::DataAvailableCallback, this);
    VrxSetNotifyCallbackErrorOccurred(&CChannelAssign::ErrorOccurredCallback, this);
    VrxSetNotifyCallbackStateChanged(&CChannelAssign::StateChangedCallback, this);
    VrxSetNotifyCallbackStillAlive(&CChannelAssign::StillAliveCallback, this);
}

void CChannelAssign::UnregisterCallbacks()
{
    // Each removal waits for a running callback of its kind.
    VrxSetNotifyCallbackDeviceChanged(nullptr, this);
    VrxSetNotifyCallbackCommandAccepted(nullptr, this);
    VrxSetNotifyCallbackDataAvailable(nullptr, this);
    VrxSetNotifyCallbackErrorOccurred(nullptr, this);
    VrxSetNotifyCallbackStateChanged(nullptr, this);
    VrxSetNotifyCallbackStillAlive(nullptr, this);
}

CSensor* CChannelAssign::OpenSensor(const wxString& resource)
{
    wxPoint noticePosition = wxDefaultPosition;
    if (m_button != nullptr)
    {
        noticePosition = m_button->GetScreenPosition() + m_button->GetSize();
    }
    auto* sensor = new CSensor(resource, noticePosition);
    if (sensor->GetError() != 0 || sensor->GetSession() == 0)
    {
        delete sensor;
        return nullptr;
    }
    wxCriticalSectionLocker locker(m_sessionsLock);
    m_sessions[sensor->GetSession()] = sensor;
    return sensor;
}

void CChannelAssign::CloseAllSensors()
{
    // Taken out of the map first, so callbacks find none of them; closed
    // outside the lock, since a close waits for the session's running callback.
    HashMapSensorSession closing;
    {
        wxCriticalSectionLocker locker(m_sessionsLock);
        closing.swap(m_sessions);
    }
    for (auto& entry : closing)
    {
        delete entry.second;
    }
}

CSensor* CChannelAssign::FindSession(int64_t session)
{
    wxCriticalSectionLocker locker(m_sessionsLock);
    const auto found = m_sessions.find(session);
    return found != m_sessions.end() ? found->second : nullptr;
}

namespace
{

// Nothing may unwind into the library's C frames.
template <class Operation>
void RouteToSession(void* user, int64_t session, Operation&& operation) noexcept
{
    if (user == nullptr)
    {
        return;
    }
    try
    {
        CSensor* sensor = static_cast<CChannelAssign*>(user)->FindSession(session);
        if (sensor != nullptr)
        {
            operation(*sensor);
        }
    }
    catch (...)
    {
    }
}

} // namespace

void CChannelAssign::DeviceChangedCallback(void* user) noexcept
{
    // The sensor list is not refilled yet: a device change is not acted on.
    wxUnusedVar(user);
}

void CChannelAssign::CommandAcceptedCallback(int64_t session, int64_t value, void* user) noexcept
{
    RouteToSession(user, session, [value](CSensor& sensor) { sensor.OnCommandAccepted(value); });
}

void CChannelAssign::DataAvailableCallback(int64_t session, int64_t, void* user) noexcept
{
    RouteToSession(user, session, [](CSensor& sensor) { sensor.OnDataAvailable(); });
}

void CChannelAssign::ErrorOccurredCallback(int64_t session, int64_t value, void* user) noexcept
{
    RouteToSession(user, session, [value](CSensor& sensor) { sensor.OnErrorOccurred(value); });
}

void CChannelAssign::StateChangedCallback(int64_t session, int64_t value, void* user) noexcept
{
    RouteToSession(user, session, [value](CSensor& sensor) { sensor.OnStateChanged(value); });
}

void CChannelAssign::StillAliveCallback(int64_t session, int64_t value, void* user) noexcept
{
    RouteToSession(user, session, [value](CSensor& sensor) { sensor.OnStillAlive(value); });
}
