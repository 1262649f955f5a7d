// The process's single registry of sensors: opens and closes the driver
// library, keeps the open sessions by handle and routes each library callback
// to the session it names.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <wx/event.h>
#include <wx/string.h>
#include <wx/thread.h>

#include "sensor/InstrumentList.h"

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

    // Refills the sensor list from the library, then lists the added
    // instruments, reachable or not; GUI thread only. Each added one's
    // options go to the library first, so that every open uses them.
    void RefreshDeviceList();

    // The added instruments: read from the settings store and the
    // environment as the registry is made; a new list shows at the next
    // refresh.
    const CInstrumentList& GetInstruments() const;
    void SetInstruments(const CInstrumentList& instruments);
    // Refills the list as RefreshDeviceList does, for a change of the added
    // instruments: a selection that went is not acted on, so the window
    // neither connects nor disconnects.
    void ShowInstruments();
    // A new open session, kept by the registry, or nullptr; then *status,
    // when given, receives the library's status of the open (0 when it
    // succeeded without giving a session).
    CSensor* OpenSensor(const wxString& resource, int64_t* status = nullptr);
    void CloseAllSensors();
    bool HasOpenSessions();

    // A session that only tries a resource (the Instruments dialog's Test):
    // its callbacks are routed like any session's, but neither closing the
    // window's sessions nor asking for them sees it, and a sensor in use
    // shows no notice. Closed by CloseTestSensor or with the registry.
    CSensor* OpenTestSensor(const wxString& resource, int64_t* status);
    void CloseTestSensor(CSensor* sensor);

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

    void Refill(bool clickWhenGone);
    // Closes and forgets every session of the map.
    void CloseSessions(HashMapSensorSession& sessions);
    CSensor* Open(const wxString& resource, int64_t* status, bool busyNotice,
                  HashMapSensorSession& sessions);
    // Appends the added instruments to the list; whether previous is among
    // them. listed holds the library's entries and receives the added ones.
    bool AppendInstruments(const wxString& previous, std::vector<wxString>& listed);

    HashMapSensorSession m_sessions;
    HashMapSensorSession m_testSessions;
    CInstrumentList m_instruments;
    // The library's entries and the added instruments the list showed after
    // the last refresh.
    std::vector<wxString> m_libraryListed;
    std::vector<wxString> m_listedInstruments;
    // Serialises refreshes of the device list.
    wxCriticalSection m_deviceListLock;
    // Guards m_sessions and m_testSessions between the GUI thread and the library's threads. Never
    // held while a session is closed or a callback runs.
    wxCriticalSection m_sessionsLock;
    wxChoice* m_choice = nullptr;
    wxWindow* m_button = nullptr;

    static CChannelAssign* s_instance;
};
