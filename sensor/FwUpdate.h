// One firmware update of one sensor through the driver library: starts it,
// polls it every 400 ms and tells its owner when the state changes or the
// update ends.
#pragma once

#include <cstdint>

#include <wx/event.h>
#include <wx/string.h>
#include <wx/timer.h>

// Posted to the owner, with id 0, when the polled state changes or the update
// stops running.
wxDECLARE_EVENT(EVT_FWUPDATE_STATE, wxCommandEvent);

// Polling period of a running update.
constexpr int FWUPDATE_POLL_MS = 400;

struct UpdateStatus
{
    int32_t error = 0;
    int32_t state = 0;    // 0 is idle
    int32_t progress = 0; // 0 to 100
    wxString infoText;
    bool running = false;
};

class VrxFwUpdate : public wxEvtHandler
{
public:
    VrxFwUpdate(wxEvtHandler* owner, const wxString& resource, const wxString& firmwareFile);
    ~VrxFwUpdate() override;

    VrxFwUpdate(const VrxFwUpdate&) = delete;
    VrxFwUpdate& operator=(const VrxFwUpdate&) = delete;

    // Starts the update and, when the library took it, the polling; returns
    // the library's status.
    int64_t Open();
    void Poll();
    void Close();
    UpdateStatus GetStatus() const;

    void OnTimer(wxTimerEvent& event);

private:
    wxEvtHandler* m_owner;
    wxString m_updateResource;
    wxString m_firmwareFile;
    int64_t m_handle = 0;
    UpdateStatus m_status;
    wxTimer m_timer;
};
