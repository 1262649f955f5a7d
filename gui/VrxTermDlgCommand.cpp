// Command entry: the "Direct Command" box with its history and the "Common
// Commands" buttons.
#include "gui/VrxTermDlg.h"

#include <utility>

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
    bool known = false;
    for (unsigned item = 0; item < m_comboBoxCommand->GetCount() && !known; ++item)
    {
        known = m_comboBoxCommand->GetString(item) == text;
    }
    if (!known)
    {
        m_comboBoxCommand->Append(text);
    }
    // Text commands have no time-out of their own: nothing takes the value.
    [[maybe_unused]] const int64_t timeout = ReadCommandTimeout();
    m_scriptEngine->SendCommand(text);
}

void VrxTermDlg::OnButtonSendCommand(wxCommandEvent& event)
{
    OnTextEnterCommand(event);
}

void VrxTermDlg::OnButtonClearCommand(wxCommandEvent&)
{
    // The field is emptied on its own too: no text of a chosen item may stay
    // behind, whatever Clear() does with the selection.
    m_comboBoxCommand->Clear();
    m_comboBoxCommand->ChangeValue(wxEmptyString);
}

void VrxTermDlg::OnButtonIdn(wxCommandEvent&)
{
    SendCommonCommand(m_buttonIdn);
}

void VrxTermDlg::OnButtonRst(wxCommandEvent&)
{
    SendCommonCommand(m_buttonRst);
}

void VrxTermDlg::OnButtonAbort(wxCommandEvent&)
{
    SendCommonCommand(m_buttonAbort);
}

void VrxTermDlg::OnButtonInitImm(wxCommandEvent&)
{
    SendCommonCommand(m_buttonInitImm);
}

void VrxTermDlg::OnButtonInitContOn(wxCommandEvent&)
{
    SendCommonCommand(m_buttonInitContOn);
}

void VrxTermDlg::OnButtonInitContOff(wxCommandEvent&)
{
    SendCommonCommand(m_buttonInitContOff);
}

void VrxTermDlg::SendCommonCommand(const wxButton* button)
{
    // The labels are in capitals for reading; the sensor takes either case.
    const std::pair<const wxButton*, const char*> commands[] = {
        {m_buttonIdn, "*idn?"},
        {m_buttonRst, "*rst"},
        {m_buttonAbort, "abort"},
        {m_buttonInitImm, "init:imm"},
        {m_buttonInitContOn, "init:cont on"},
        {m_buttonInitContOff, "init:cont off"},
    };
    for (const auto& [commandButton, text] : commands)
    {
        if (commandButton == button)
        {
            // Text commands have no time-out of their own: nothing takes the value.
            [[maybe_unused]] const int64_t timeout = ReadCommandTimeout();
            m_scriptEngine->SendCommand(text);
            return;
        }
    }
}

int64_t VrxTermDlg::ReadCommandTimeout() const
{
    return ParseCommandTimeout(m_textCtrlTimeout->GetValue());
}
