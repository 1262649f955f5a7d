// The scripting page: what the window does for the script engine.
#include "gui/VrxTermDlg.h"

#include "script/ScriptEngine.h"

void VrxTermDlg::OnButtonSendScript(wxCommandEvent&)
{
    if (m_scriptEngine->IsWaitingForAck())
    {
        ShowScriptNote("Script queued: its lines follow those of the script that is running");
    }
    // Every line goes to the engine, which drops comments and blank lines.
    const int lines = m_textCtrlScript->GetNumberOfLines();
    for (int line = 0; line < lines; ++line)
    {
        m_scriptEngine->AddLine(m_textCtrlScript->GetLineText(line));
    }
    if (lines >= 1)
    {
        m_buttonCancelScript->Show();
        // The page was laid out without the hidden button: make room for it.
        m_buttonCancelScript->GetParent()->Layout();
    }
    m_scriptEngine->SetCommandTimeout(ReadCommandTimeout());
    m_scriptEngine->Run();
}

void VrxTermDlg::OnButtonCancelScript(wxCommandEvent&)
{
    m_scriptEngine->Reset();
    m_buttonCancelScript->Hide();
}
