// Settings persistence: everything the window remembers between runs is read
// once while it is built and written once as it goes.
#include <wx/config.h>
#include <wx/display.h>
#include <wx/filename.h>

#include "gui/VrxTermDlg.h"
#include "sensor/ChannelAssign.h"

namespace
{

constexpr long kDefaultX = 50;
constexpr long kDefaultY = 50;
constexpr long kDefaultClientWidth = 950;
constexpr long kDefaultClientHeight = 513;
// A script file list entry of this text ends the list.
const wxString kListEnd = "undefined";

int ReadPositive(wxConfigBase* config, const wxString& key, long fallback)
{
    const long value = config->Read(key, fallback);
    return static_cast<int>(value > 0 ? value : fallback);
}

wxString IndexKey(size_t index)
{
    return wxString::Format("%zu", index);
}

// The list entries "0", "1", ... of the current path, up to the first gap.
wxArrayString ReadList(wxConfigBase* config)
{
    wxArrayString items;
    wxString item;
    while (config->Read(IndexKey(items.size()), &item))
    {
        items.Add(item);
    }
    return items;
}

// Deletes the list's group and writes the box's items anew, so a list that
// became shorter leaves nothing stale behind.
void WriteList(wxConfigBase* config, const wxString& group, const wxItemContainer* box)
{
    config->DeleteGroup(group);
    for (unsigned int index = 0; index < box->GetCount(); ++index)
    {
        config->Write(group + "/" + IndexKey(index), box->GetString(index));
    }
}

void SelectFirstItem(wxItemContainer* box)
{
    if (!box->IsEmpty())
    {
        box->SetSelection(0);
    }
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

    config->SetPath("/MainFrame");
    const int x = ReadPositive(config, "x", kDefaultX);
    const int y = ReadPositive(config, "y", kDefaultY);
    const int width = ReadPositive(config, "w", kDefaultClientWidth);
    const int height = ReadPositive(config, "h", kDefaultClientHeight);
    SetClientSize(width, height);
    const wxPoint position = IsOnSomeDisplay(wxRect(wxPoint(x, y), GetSize()))
                                 ? wxPoint(x, y)
                                 : wxPoint(kDefaultX, kDefaultY);
    Move(position);

    const long page = config->Read("/Notebook/sel", 0L);
    if (page >= 0 && static_cast<unsigned long>(page) < m_notebook->GetPageCount())
    {
        m_notebook->ChangeSelection(static_cast<size_t>(page));
    }

    m_channelAssign->LoadSelectedSensor(config);

    config->SetPath("/Script");
    wxString lastSelectedScript;
    config->Read("LastSelectedScript", &lastSelectedScript);

    config->SetPath("/Script/FileList");
    for (const wxString& path : ReadList(config))
    {
        if (path == kListEnd)
        {
            break;
        }
        // Files deleted since the last run drop out of the list.
        if (wxFileName::Exists(path, wxFILE_EXISTS_REGULAR))
        {
            m_comboBoxScriptFile->Append(path);
        }
    }
    const int lastScript = m_comboBoxScriptFile->FindString(lastSelectedScript, false);
    if (lastScript != wxNOT_FOUND)
    {
        m_comboBoxScriptFile->SetSelection(lastScript);
    }
    else
    {
        SelectFirstItem(m_comboBoxScriptFile);
    }

    m_textCtrlScript->SetValue(config->Read("/Script/CmdList", wxEmptyString));

    config->SetPath("/Comm/CmdList");
    for (wxString command : ReadList(config))
    {
        command.Trim(true).Trim(false);
        if (!command.empty())
        {
            m_comboBoxCommand->Append(command);
        }
    }
    SelectFirstItem(m_comboBoxCommand);

    config->SetPath("/BinData");
    m_textCtrlSendHdr->SetValue(config->Read("BinDataSendHdr", wxEmptyString));
    m_textCtrlReadHdr->SetValue(config->Read("BinDataReadHdr", wxEmptyString));
    m_textCtrlSendFile->SetValue(config->Read("BinDataSendFile", wxEmptyString));
    m_textCtrlReadFile->SetValue(config->Read("BinDataReadFile", wxEmptyString));

    config->SetPath("/FWU/FileList");
    m_comboBoxFirmwareFile->Append(ReadList(config));
    SelectFirstItem(m_comboBoxFirmwareFile);
}

void VrxTermDlg::SaveConfig()
{
    wxConfigBase* config = wxConfigBase::Get();

    const wxSize client = GetClientSize();
    const wxPoint position = GetPosition();
    config->Write("/MainFrame/x", static_cast<long>(position.x));
    config->Write("/MainFrame/y", static_cast<long>(position.y));
    config->Write("/MainFrame/w", static_cast<long>(client.GetWidth()));
    config->Write("/MainFrame/h", static_cast<long>(client.GetHeight()));
    config->Write("/Notebook/sel", static_cast<long>(m_notebook->GetSelection()));

    m_channelAssign->SaveSelectedSensor(config);

    config->SetPath("/Script");
    // Empty when the box holds a typed path rather than a chosen item.
    const int selectedScript = m_comboBoxScriptFile->GetSelection();
    config->Write("LastSelectedScript", selectedScript != wxNOT_FOUND
                                            ? m_comboBoxScriptFile->GetString(selectedScript)
                                            : wxString());
    WriteList(config, "FileList", m_comboBoxScriptFile);
    config->Write("CmdList", m_textCtrlScript->GetValue());

    config->SetPath("/Comm");
    WriteList(config, "CmdList", m_comboBoxCommand);

    config->SetPath("/BinData");
    config->Write("BinDataSendHdr", m_textCtrlSendHdr->GetValue());
    config->Write("BinDataReadHdr", m_textCtrlReadHdr->GetValue());
    config->Write("BinDataSendFile", m_textCtrlSendFile->GetValue());
    config->Write("BinDataReadFile", m_textCtrlReadFile->GetValue());

    config->SetPath("/FWU");
    WriteList(config, "FileList", m_comboBoxFirmwareFile);

    config->Flush();
}
