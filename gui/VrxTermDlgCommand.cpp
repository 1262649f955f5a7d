// Command entry: the "Direct Command" box with its history and the "Common
// Commands" buttons, whose capital labels send the lower-case commands.
#include "gui/VrxTermDlg.h"

#include "gui/CommandTimeout.h"
#include "script/ScriptEngine.h"

void VrxTermDlg::OnTextEnterCommand(wxCommandEvent&)
{
    wxString text = m_comboBoxCommand->GetValue();
    text.Trim(true).Trim(false);
    if (text.empty())
    {
        return;
    }
    // The history keeps what was typed, comments and lines the engine drops
    // included; a text already there keeps its place.
    if (!m_commandHistory.Contains(text))
    {
        m_commandHistory.Add(text);
    }
    SendToEngine(text);
    // The text stays for a change and a resend, selected, so that the next
    // command typed replaces it rather than joining it.
    m_historyWalk.Forget();
    m_comboBoxCommand->SelectAll();
}

void VrxTermDlg::OnButtonSendCommand(wxCommandEvent& event)
{
    OnTextEnterCommand(event);
}

void VrxTermDlg::OnButtonClearCommand(wxCommandEvent&)
{
    // The field is emptied on its own too: no text of a chosen item may stay
    // behind, whatever Clear() does with the selection.
    m_commandHistory.Clear();
    m_comboBoxCommand->ChangeValue(wxEmptyString);
}

void VrxTermDlg::OnButtonIdn(wxCommandEvent&)
{
    SendToEngine("*idn?");
}

void VrxTermDlg::OnButtonRst(wxCommandEvent&)
{
    SendToEngine("*rst");
}

void VrxTermDlg::OnButtonAbort(wxCommandEvent&)
{
    SendToEngine("abort");
}

void VrxTermDlg::OnButtonInitImm(wxCommandEvent&)
{
    SendToEngine("init:imm");
}

void VrxTermDlg::OnButtonInitContOn(wxCommandEvent&)
{
    SendToEngine("init:cont on");
}

void VrxTermDlg::OnButtonInitContOff(wxCommandEvent&)
{
    SendToEngine("init:cont off");
}

void VrxTermDlg::SendToEngine(const wxString& text)
{
    m_scriptEngine->SetCommandTimeout(ReadCommandTimeout());
    if (!m_scriptEngine->SendCommand(text))
    {
        // Kept from the sensor, as a running script's pace demands, but not
        // without a word.
        ShowScriptNote("\"" + text + "\" not sent: a script is waiting for an acknowledgement");
    }
}

int64_t VrxTermDlg::ReadCommandTimeout() const
{
    return ParseCommandTimeout(m_textCtrlTimeout->GetValue());
}
