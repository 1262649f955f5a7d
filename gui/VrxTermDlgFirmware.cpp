// The firmware controls: choosing a file and running one update of the
// selected sensor, with no session open and the library's callbacks off.
#include "gui/VrxTermDlg.h"

#include <wx/filedlg.h>
#include <wx/filename.h>

#include "sensor/ChannelAssign.h"
#include "sensor/FwUpdate.h"

// The path ends up in the combo box once, however often it is picked: one already listed is
// selected, a new one is shown and appended.
void VrxTermDlg::OnButtonBrowseFirmware(wxCommandEvent&)
{
    wxFileDialog dialog(this, wxFileSelectorPromptStr, wxEmptyString, wxEmptyString,
                        wxFileSelectorDefaultWildcardStr, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    const int selection = m_comboBoxFirmwareFile->GetSelection();
    if (selection != wxNOT_FOUND)
    {
        // Browsing starts beside the file selected last; with "C:\fw\a.bin" selected that is
        // "C:\fw", drive included.
        dialog.SetDirectory(
            wxFileName(m_comboBoxFirmwareFile->GetString(selection)).GetPath(wxPATH_GET_VOLUME));
    }
    if (dialog.ShowModal() != wxID_OK)
    {
        return;
    }
    const wxString path = dialog.GetPath();
    // Case is ignored here, so "C:\FW\A.bin" selects an existing "C:\fw\a.bin" and keeps the
    // listed spelling.
    const int known = m_comboBoxFirmwareFile->FindString(path, false);
    if (known != wxNOT_FOUND)
    {
        m_comboBoxFirmwareFile->SetSelection(known);
        return;
    }
    m_comboBoxFirmwareFile->SetValue(path);
    m_comboBoxFirmwareFile->Append(path);
}

// A non-null m_fwUpdate means that an update is running, and a second start is ignored until
// DeleteFirmwareUpdate() resets it. Progress and the end arrive later through
// OnFirmwareUpdateEvent().
void VrxTermDlg::OnButtonStartUpdate(wxCommandEvent&)
{
    if (m_fwUpdate != nullptr || m_choiceSensor == nullptr)
    {
        return;
    }
    // The library updates only a sensor that no session holds.
    if (m_currentSensor != nullptr)
    {
        // An event without the device change mark is read as a plain click, which means disconnect
        // while a sensor is connected.
        wxCommandEvent disconnect;
        OnButtonConnect(disconnect);
    }
    const int selection = m_choiceSensor->GetSelection();
    if (selection == wxNOT_FOUND)
    {
        return;
    }
    m_fwUpdate = new VrxFwUpdate(this, m_choiceSensor->GetString(selection),
                                 m_comboBoxFirmwareFile->GetValue());
    // Off before the update opens the sensor; both the failed start below and the end of a run
    // turn them on again.
    m_channelAssign->UnregisterCallbacks();
    if (m_fwUpdate->Open() != 0)
    {
        m_textCtrlFirmwareInfo->SetValue("Could not start Firmware Update");
        DeleteFirmwareUpdate();
        ReinstallCallbacks();
        return;
    }
    EnableFirmwareControls(false);
    Bind(EVT_FWUPDATE_STATE, &VrxTermDlg::OnFirmwareUpdateEvent, this);
}

void VrxTermDlg::OnFirmwareUpdateEvent(wxCommandEvent&)
{
    if (m_fwUpdate == nullptr)
    {
        return;
    }
    // The final progress and text are shown before the update is deleted, so they stay readable
    // afterwards.
    const UpdateStatus status = m_fwUpdate->GetStatus();
    m_gaugeFirmware->SetValue(status.progress);
    m_textCtrlFirmwareInfo->SetValue(status.infoText);
    if (status.running)
    {
        return;
    }
    DeleteFirmwareUpdate();
    ReinstallCallbacks();
    EnableFirmwareControls(true);
}

void VrxTermDlg::EnableFirmwareControls(bool enable)
{
    // Disabling the notebook disables the pages in it too. The casts give the braced list one
    // element type, as the controls are of different classes.
    for (wxWindow* control :
         {static_cast<wxWindow*>(m_choiceSensor), static_cast<wxWindow*>(m_buttonConnect),
          static_cast<wxWindow*>(m_buttonAddInstrument),
          static_cast<wxWindow*>(m_notebook), static_cast<wxWindow*>(m_comboBoxFirmwareFile),
          static_cast<wxWindow*>(m_buttonBrowseFirmware),
          static_cast<wxWindow*>(m_buttonStartUpdate)})
    {
        control->Enable(enable);
    }
}

void VrxTermDlg::ReinstallCallbacks()
{
    m_channelAssign->RegisterCallbacks();
    // Read anew, since no callback could report a device change during the update.
    m_channelAssign->RefreshDeviceList();
}

void VrxTermDlg::DeleteFirmwareUpdate()
{
    Unbind(EVT_FWUPDATE_STATE, &VrxTermDlg::OnFirmwareUpdateEvent, this);
    // Deleting stops the timer that would post here.
    delete m_fwUpdate;
    m_fwUpdate = nullptr;
}

// Ends an update early and does nothing without one. Unlike the ordinary end, it leaves the
// callbacks off and the controls disabled.
void VrxTermDlg::DiscardFirmwareUpdate()
{
    if (m_fwUpdate != nullptr)
    {
        // Closing frees the sensor.
        m_fwUpdate->Close();
        DeleteFirmwareUpdate();
    }
}
