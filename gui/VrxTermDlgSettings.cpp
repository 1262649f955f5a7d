// Settings persistence: everything the window remembers between runs is read
// once while it is built and written once as it goes. What is read and how it
// is checked lives in gui/SettingsValues.cpp; this file puts it into the
// controls and takes it from them.
#include <wx/config.h>
#include <wx/display.h>

#include "app/ConfigStore.h"
#include "gui/SettingsValues.h"
#include "gui/VrxTermDlg.h"
#include "sensor/ChannelAssign.h"

namespace
{

constexpr int kFirstStartScriptLines = 10;

void SelectFirstItem(wxItemContainer* box)
{
    if (!box->IsEmpty())
    {
        box->SetSelection(0);
    }
}

wxArrayString ItemsOf(const wxItemContainer* box)
{
    wxArrayString items;
    for (unsigned int index = 0; index < box->GetCount(); ++index)
    {
        items.Add(box->GetString(index));
    }
    return items;
}

// A window saved on a monitor that has gone since would open out of reach.
bool IsOnSomeDisplay(const wxRect& window)
{
    for (unsigned int display = 0; display < wxDisplay::GetCount(); ++display)
    {
        if (wxDisplay(display).GetGeometry().Intersects(window))
        {
            return true;
        }
    }
    return false;
}

} // namespace

void VrxTermDlg::LoadConfig()
{
    wxConfigBase* config = wxConfigBase::Get();
    // Said once, where the user looks first; the start is not held up.
    const wxString damaged = DamagedStoreNotice(config);
    if (!damaged.empty())
    {
        SetResultNote(AppendResultNote(), damaged);
    }
    const SettingsValues defaults;
    SettingsValues values;

    // Asked before the read, which records the default.
    const bool firstStart = !config->HasEntry("/MainFrame/h");
    ReadPlacement(config, values);
    wxSize client(values.width, values.height);
    if (firstStart)
    {
        // The default height leaves the script box two lines. The minimum
        // stays lower, for small screens.
        client.IncTo(ClientSizeForScriptLines(kFirstStartScriptLines));
    }
    SetClientSize(client);
    const wxPoint position = IsOnSomeDisplay(wxRect(wxPoint(values.x, values.y), GetSize()))
                                 ? wxPoint(values.x, values.y)
                                 : wxPoint(defaults.x, defaults.y);
    Move(position);

    if (values.page >= 0 && static_cast<unsigned long>(values.page) < m_notebook->GetPageCount())
    {
        m_notebook->ChangeSelection(static_cast<size_t>(values.page));
    }

    m_channelAssign->LoadSelectedSensor(config);

    ReadTexts(config, values);

    m_comboBoxScriptFile->Append(values.scriptFiles);
    const int lastScript = m_comboBoxScriptFile->FindString(values.lastSelectedScript, false);
    if (lastScript != wxNOT_FOUND)
    {
        m_comboBoxScriptFile->SetSelection(lastScript);
    }
    else
    {
        SelectFirstItem(m_comboBoxScriptFile);
    }

    m_textCtrlScript->SetValue(values.scriptText);
    // Restored as it was left: no edits of the user's yet.
    m_textCtrlScript->DiscardEdits();
    NoteScriptBox();

    m_commandHistory.Set(values.commands);

    m_textCtrlSendHdr->SetValue(values.sendHeader);
    m_textCtrlReadHdr->SetValue(values.readHeader);
    m_textCtrlSendFile->SetValue(values.sendFile);
    m_textCtrlReadFile->SetValue(values.readFile);

    m_comboBoxFirmwareFile->Append(values.firmwareFiles);
    SelectFirstItem(m_comboBoxFirmwareFile);
}

void VrxTermDlg::SaveConfig()
{
    wxConfigBase* config = wxConfigBase::Get();

    SettingsValues values;
    const wxSize client = GetClientSize();
    const wxPoint position = GetPosition();
    values.x = position.x;
    values.y = position.y;
    values.width = client.GetWidth();
    values.height = client.GetHeight();
    values.page = m_notebook->GetSelection();
    WritePlacement(config, values);

    m_channelAssign->SaveSelectedSensor(config);

    // Empty when the box holds a typed path rather than a chosen item.
    const int selectedScript = m_comboBoxScriptFile->GetSelection();
    values.lastSelectedScript = selectedScript != wxNOT_FOUND
                                    ? m_comboBoxScriptFile->GetString(selectedScript)
                                    : wxString();
    values.scriptFiles = ItemsOf(m_comboBoxScriptFile);
    values.scriptText = m_textCtrlScript->GetValue();
    values.commands = m_commandHistory.GetAll();
    values.sendHeader = m_textCtrlSendHdr->GetValue();
    values.readHeader = m_textCtrlReadHdr->GetValue();
    values.sendFile = m_textCtrlSendFile->GetValue();
    values.readFile = m_textCtrlReadFile->GetValue();
    values.firmwareFiles = ItemsOf(m_comboBoxFirmwareFile);
    WriteTexts(config, values);
    SaveTranscriptSettings();
    SavePlotSettings();
    WriteRowFilterSettings(config, m_rowFilter);

    FlushSettings(config);
}
