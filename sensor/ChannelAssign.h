// The process's single registry of sensors: opens and closes the driver
// library, keeps the open sessions by handle and routes each library callback
// to the session it names.
#pragma once

#include <cstdint>
#include <unordered_map>

#include <wx/event.h>
#include <wx/string.h>
#include <wx/thread.h>

class CSensor;
class wxChoice;
class wxConfigBase;
class wxWindow;

// The Connect button's click that RefreshDeviceList posts when the selected
// sensor is gone carries this as its extra long, and as its int whether a
// session was open when it was posted, so the window can tell a click made
// stale by its own connecting from one that asks it to act.
constexpr long DEVICE_CHANGE_CLICK = 1;

// A session handle is its own hash.
struct VrxSessionHash
{
    size_t operator()(int64_t session) const { return static_cast<size_t>(session); }
};
struct VrxSessionEqual
{
    bool operator()(int64_t left, int64_t right) const { return left == right; }
};
using HashMapSensorSession = std::unordered_map<int64_t, CSensor*, VrxSessionHash, VrxSessionEqual>;

class CChannelAssign : public wxEvtHandler
{
public:
    // Creates the registry with these controls on the first call only.
    static CChannelAssign* GetInstance(wxChoice* choice, wxWindow* button);
    static void DestroyInstance();

    // Refills the sensor list from the library; GUI thread only.
    void RefreshDeviceList();
    // A new open session, kept by the registry, or nullptr; then *status,
    // when given, receives the library's status of the open (0 when it
    // succeeded without giving a session).
    CSensor* OpenSensor(const wxString& resource, int64_t* status = nullptr);
    void CloseAllSensors();
    bool HasOpenSessions();

    void LoadSelectedSensor(wxConfigBase* config);
    // Selects the listed sensor of this name, letter case aside; false, with
    // the selection unchanged, when none is listed.
    bool SelectSensor(const wxString& name);
    void SaveSelectedSensor(wxConfigBase* config);

    void RegisterCallbacks();
    void UnregisterCallbacks();

    // The library's entries; user is the registry.
    static void DeviceChangedCallback(void* user) noexcept;
    static void CommandAcceptedCallback(int64_t session, int64_t value, void* user) noexcept;
    static void DataAvailableCallback(int64_t session, int64_t value, void* user) noexcept;
    static void ErrorOccurredCallback(int64_t session, int64_t value, void* user) noexcept;
    static void StateChangedCallback(int64_t session, int64_t value, void* user) noexcept;
    static void StillAliveCallback(int64_t session, int64_t value, void* user) noexcept;

    // The open session with this handle, or nullptr. The library's close of a
    // session waits for its running callback, so a session a callback finds
    // here stays alive until the callback returns.
    CSensor* FindSession(int64_t session);

private:
    CChannelAssign(wxChoice* choice, wxWindow* button);
    ~CChannelAssign() override;

    HashMapSensorSession m_sessions;
    // Serialises refreshes of the device list.
    wxCriticalSection m_deviceListLock;
    // Guards m_sessions between the GUI thread and the library's threads. Never
    // held while a session is closed or a callback runs.
    wxCriticalSection m_sessionsLock;
    wxChoice* m_choice = nullptr;
    wxWindow* m_button = nullptr;

    static CChannelAssign* s_instance;
};
