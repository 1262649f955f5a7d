// The scripting page: what the window does for the script engine.
#include "gui/VrxTermDlg.h"

#include "script/ScriptEngine.h"

void VrxTermDlg::OnButtonSendScript(wxCommandEvent&)
{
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
    // Scripts have no time-out of their own: nothing takes the value.
    [[maybe_unused]] const int64_t timeout = ReadCommandTimeout();
    m_scriptEngine->Run();
}

void VrxTermDlg::OnButtonCancelScript(wxCommandEvent&)
{
    m_scriptEngine->Reset();
    m_buttonCancelScript->Hide();
}
