#include "sensor/FwUpdate.h"

#include <OrvVrxLib.h>

#include "sensor/LibraryText.h"

wxDEFINE_EVENT(EVT_FWUPDATE_STATE, wxCommandEvent);

VrxFwUpdate::VrxFwUpdate(wxEvtHandler* owner, const wxString& resource,
                         const wxString& firmwareFile)
    : m_owner(owner), m_updateResource(resource), m_firmwareFile(firmwareFile)
{
    Bind(wxEVT_TIMER, &VrxFwUpdate::OnTimer, this);
}

VrxFwUpdate::~VrxFwUpdate()
{
    Unbind(wxEVT_TIMER, &VrxFwUpdate::OnTimer, this);
    m_timer.Stop();
}

int64_t VrxFwUpdate::Open()
{
    const int64_t status = VrxUpdateOpen(ToLibraryText(m_updateResource).data(),
                                         ToLibraryText(m_firmwareFile).data(), &m_handle);
    m_status.state = 0;
    m_status.progress = 0;
    if (status == 0)
    {
        m_timer.SetOwner(this, wxID_ANY);
        m_timer.Start(FWUPDATE_POLL_MS, wxTIMER_CONTINUOUS);
        m_status.running = true;
    }
    return status;
}

void VrxFwUpdate::Poll()
{
    if (!m_timer.IsRunning())
    {
        m_status.running = false;
        return;
    }
    m_status.error = VrxUpdateGetError(m_handle);
    VrxUpdateGetState(m_handle, &m_status.state);
    m_status.progress = VrxUpdateGetProgress(m_handle);
    const char* info = VrxUpdateGetInfoText(m_handle);
    m_status.infoText = info != nullptr ? wxString(info, wxConvLibc) : wxString();
    m_status.running = true;
}

void VrxFwUpdate::Close()
{
    VrxUpdateClose(&m_handle);
    m_timer.Stop();
    m_status.state = 0;
    m_status.progress = 0;
    m_status.running = false;
}

UpdateStatus VrxFwUpdate::GetStatus() const
{
    return m_status;
}

void VrxFwUpdate::OnTimer(wxTimerEvent&)
{
    const int32_t previousState = m_status.state;
    const bool wasRunning = m_status.running;
    Poll();
    // Finished (idle again after some progress), or failed: a failure can
    // leave state and progress at 0, which would otherwise poll for ever.
    if ((m_status.state == 0 && m_status.progress > 0) || m_status.error != 0)
    {
        Close();
    }
    // The end is told even when the state number did not change, or the
    // owner would wait for it for good.
    const bool ended = wasRunning && !m_status.running;
    if ((m_status.state != previousState || ended) && m_owner != nullptr)
    {
        wxCommandEvent changed(EVT_FWUPDATE_STATE, 0);
        wxPostEvent(m_owner, changed);
    }
}
