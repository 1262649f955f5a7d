#include "sensor/ChannelAssign.h"

#include <algorithm>

#include <OrvVrxLib.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/window.h>

#include "data/RecordCounters.h"
#include "sensor/ResourceOptions.h"
#include "sensor/Sensor.h"

CChannelAssign* CChannelAssign::s_instance = nullptr;

namespace
{

const wxString kConfigPath = "/ChannelAssign";
const wxString kSelectedSensorKey = "SelectedSensor";
constexpr int64_t kDeviceTextSize = 128;

// The list's field cuts a long resource name; its tip shows the selected one whole.
void ShowSelectionInTip(wxChoice* choice)
{
    const wxString selected = choice->GetStringSelection();
    if (selected.empty())
    {
        choice->UnsetToolTip();
    }
    else
    {
        choice->SetToolTip(selected);
    }
}

// Selects the first entry equal to name ignoring case; false if there is none.
bool SelectIgnoringCase(wxChoice* choice, const wxString& name)
{
    for (unsigned int index = 0; index < choice->GetCount(); ++index)
    {
        if (choice->GetString(index).IsSameAs(name, false))
        {
            choice->SetSelection(static_cast<int>(index));
            ShowSelectionInTip(choice);
            return true;
        }
    }
    return false;
}

bool ListsIgnoringCase(const std::vector<wxString>& names, const wxString& name)
{
    return std::any_of(names.begin(), names.end(),
                       [&name](const wxString& listed) { return listed.IsSameAs(name, false); });
}

} // namespace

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
    {
        wxCriticalSectionLocker locker(m_sessionsLock);
        m_sessions.clear();
    }
    if (wxConfigBase* config = wxConfigBase::Get(false))
    {
        m_instruments.Load(config);
    }
    m_instruments.ReadEnvironment();
    RefreshDeviceList();
}

CChannelAssign::~CChannelAssign()
{
    CloseAllSensors();
    CloseSessions(m_testSessions);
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

void CChannelAssign::RefreshDeviceList()
{
    Refill(true);
}

void CChannelAssign::ShowInstruments()
{
    Refill(false);
}

void CChannelAssign::Refill(bool clickWhenGone)
{
    wxCriticalSectionLocker listLocker(m_deviceListLock);
    wxString previous;
    if (m_choice != nullptr && m_choice->GetSelection() != wxNOT_FOUND)
    {
        previous = m_choice->GetStringSelection();
    }
    if (m_choice != nullptr)
    {
        m_choice->Clear();
    }
    for (const InstrumentEntry& entry : m_instruments.Entries())
    {
        SetResourceOptions(entry.resource, entry.options);
    }

    VrxLockDeviceList();
    std::vector<wxString> listed;
    int64_t count = 0;
    VrxGetDeviceListLength(&count);
    bool found = false;
    for (int64_t index = 0; index < count; ++index)
    {
        char model[kDeviceTextSize] = {};
        char serial[kDeviceTextSize] = {};
        char description[kDeviceTextSize] = {};
        int64_t flag = 0;
        VrxGetDeviceInfo(index, model, serial, description, &flag);
        char resource[kDeviceTextSize] = {};
        VrxGetResourceName(index, resource, kDeviceTextSize);
        resource[kDeviceTextSize - 1] = '\0';
        // A flag of 0 or less marks a device that cannot be opened.
        if (flag > 0)
        {
            const wxString name(resource, wxConvLibc);
            if (m_choice != nullptr)
            {
                m_choice->Append(name);
            }
            listed.push_back(name);
            found = found || name == previous;
        }
    }
    // A sensor the library no longer lists was unplugged, and its session
    // ended, even when it was also added by name and so stays listed.
    const bool unplugged =
        !found && std::find(m_libraryListed.begin(), m_libraryListed.end(), previous) !=
                      m_libraryListed.end();
    m_libraryListed = listed;
    found = AppendInstruments(previous, listed) || found;

    if (m_choice != nullptr)
    {
        if (found)
        {
            SelectIgnoringCase(m_choice, previous);
        }
        else if (!m_choice->IsEmpty())
        {
            m_choice->SetSelection(0);
        }
        ShowSelectionInTip(m_choice);
    }
    // The selected sensor is gone (or there was none): a click on Connect,
    // handled once the window processes its events, disconnects a connected
    // window and connects a disconnected one to the entry now selected.
    if ((!found || unplugged) && clickWhenGone && m_button != nullptr)
    {
        wxCommandEvent click(wxEVT_BUTTON, m_button->GetId());
        click.SetEventObject(m_button);
        click.SetExtraLong(DEVICE_CHANGE_CLICK);
        click.SetInt(HasOpenSessions() ? 1 : 0);
        wxPostEvent(m_button->GetEventHandler(), click);
    }
}

bool CChannelAssign::AppendInstruments(const wxString& previous, std::vector<wxString>& listed)
{
    bool found = false;
    std::vector<wxString> added;
    const auto append = [&](const wxString& name)
    {
        // A USB instrument the library finds is listed once, where it finds it.
        if (ListsIgnoringCase(listed, name))
        {
            return;
        }
        if (m_choice != nullptr)
        {
            m_choice->Append(name);
        }
        listed.push_back(name);
        added.push_back(name);
        found = found || name == previous;
    };
    for (const InstrumentEntry& entry : m_instruments.Entries())
    {
        append(entry.resource);
    }
    // Removed while the window is connected to it: it stays until the window
    // disconnects, as a refresh must not disconnect it.
    if (!found && HasOpenSessions() &&
        std::find(m_listedInstruments.begin(), m_listedInstruments.end(), previous) !=
            m_listedInstruments.end())
    {
        append(previous);
    }
    m_listedInstruments = added;
    return found;
}

const CInstrumentList& CChannelAssign::GetInstruments() const
{
    return m_instruments;
}

void CChannelAssign::SetInstruments(const CInstrumentList& instruments)
{
    m_instruments = instruments;
}

CSensor* CChannelAssign::OpenSensor(const wxString& resource, int64_t* status)
{
    return Open(resource, status, true, m_sessions);
}

CSensor* CChannelAssign::OpenTestSensor(const wxString& resource, int64_t* status)
{
    return Open(resource, status, false, m_testSessions);
}

void CChannelAssign::CloseTestSensor(CSensor* sensor)
{
    {
        wxCriticalSectionLocker locker(m_sessionsLock);
        const auto found = m_testSessions.find(sensor->GetSession());
        if (found == m_testSessions.end() || found->second != sensor)
        {
            return;
        }
        m_testSessions.erase(found);
    }
    // Outside the lock: the close waits for the session's running callback.
    delete sensor;
}

CSensor* CChannelAssign::Open(const wxString& resource, int64_t* status, bool busyNotice,
                              HashMapSensorSession& sessions)
{
    wxPoint noticePosition = wxDefaultPosition;
    // Before the window is first shown (the connect at start-up) the button
    // has no place on screen yet: the notice is then centred.
    if (m_button != nullptr && m_button->IsShownOnScreen())
    {
        noticePosition = m_button->GetScreenPosition() + m_button->GetSize();
    }
    auto* sensor = new CSensor(resource, noticePosition, busyNotice);
    if (sensor->GetError() != 0 || sensor->GetSession() == 0)
    {
        if (status != nullptr)
        {
            *status = sensor->GetError();
        }
        delete sensor;
        return nullptr;
    }
    wxCriticalSectionLocker locker(m_sessionsLock);
    sessions[sensor->GetSession()] = sensor;
    return sensor;
}

void CChannelAssign::CloseAllSensors()
{
    CloseSessions(m_sessions);
}

void CChannelAssign::CloseSessions(HashMapSensorSession& sessions)
{
    // Taken out of the map first, so callbacks find none of them; closed
    // outside the lock, since a close waits for the session's running callback.
    HashMapSensorSession closing;
    {
        wxCriticalSectionLocker locker(m_sessionsLock);
        closing.swap(sessions);
    }
    for (auto& entry : closing)
    {
        delete entry.second;
    }
}

bool CChannelAssign::HasOpenSessions()
{
    wxCriticalSectionLocker locker(m_sessionsLock);
    return !m_sessions.empty();
}

void CChannelAssign::LoadSelectedSensor(wxConfigBase* config)
{
    config->SetPath(kConfigPath);
    const wxString selected = config->Read(kSelectedSensorKey, wxEmptyString);
    if (m_choice != nullptr)
    {
        // A sensor no longer listed leaves the selection of the last refresh.
        SelectIgnoringCase(m_choice, selected);
    }
}

bool CChannelAssign::SelectSensor(const wxString& name)
{
    return m_choice != nullptr && SelectIgnoringCase(m_choice, name);
}

void CChannelAssign::SaveSelectedSensor(wxConfigBase* config)
{
    if (m_choice == nullptr || m_choice->GetSelection() == wxNOT_FOUND)
    {
        return;
    }
    config->SetPath(kConfigPath);
    config->Write(kSelectedSensorKey, m_choice->GetStringSelection());
}

CSensor* CChannelAssign::FindSession(int64_t session)
{
    wxCriticalSectionLocker locker(m_sessionsLock);
    const auto found = m_sessions.find(session);
    if (found != m_sessions.end())
    {
        return found->second;
    }
    const auto test = m_testSessions.find(session);
    return test != m_testSessions.end() ? test->second : nullptr;
}

namespace
{

// Nothing may unwind into the library's C frames.
template <class Operation>
void RouteToSession(void* user, int64_t session, RecordCount callback,
                    Operation&& operation) noexcept
{
    AddRecordCount(callback);
    if (user == nullptr)
    {
        return;
    }
    try
    {
        CSensor* sensor = static_cast<CChannelAssign*>(user)->FindSession(session);
        if (sensor == nullptr)
        {
            AddRecordCount(COUNT_DROPPED_CLOSED_SESSION);
            return;
        }
        operation(*sensor);
    }
    catch (...)
    {
    }
}

} // namespace

void CChannelAssign::DeviceChangedCallback(void* user) noexcept
{
    if (user == nullptr)
    {
        return;
    }
    // The sensor list and the Connect button belong to the GUI thread. A call
    // still queued when the registry goes is dropped with it: the registry
    // closes the driver, which waits for this callback, before it is destroyed.
    try
    {
        static_cast<CChannelAssign*>(user)->CallAfter(&CChannelAssign::RefreshDeviceList);
    }
    catch (...)
    {
    }
}

void CChannelAssign::CommandAcceptedCallback(int64_t session, int64_t value, void* user) noexcept
{
    RouteToSession(user, session, COUNT_CALLBACK_ACCEPTED,
                   [value](CSensor& sensor) { sensor.OnCommandAccepted(value); });
}

void CChannelAssign::DataAvailableCallback(int64_t session, int64_t, void* user) noexcept
{
    RouteToSession(user, session, COUNT_CALLBACK_DATA,
                   [](CSensor& sensor) { sensor.OnDataAvailable(); });
}

void CChannelAssign::ErrorOccurredCallback(int64_t session, int64_t value, void* user) noexcept
{
    RouteToSession(user, session, COUNT_CALLBACK_ERROR,
                   [value](CSensor& sensor) { sensor.OnErrorOccurred(value); });
}

void CChannelAssign::StateChangedCallback(int64_t session, int64_t value, void* user) noexcept
{
    RouteToSession(user, session, COUNT_CALLBACK_STATE,
                   [value](CSensor& sensor) { sensor.OnStateChanged(value); });
}

void CChannelAssign::StillAliveCallback(int64_t session, int64_t value, void* user) noexcept
{
    RouteToSession(user, session, COUNT_CALLBACK_ALIVE,
                   [value](CSensor& sensor) { sensor.OnStillAlive(value); });
}
