// The scripting page: what the window does for the script engine.
#include "gui/VrxTermDlg.h"

#include <wx/weakref.h>

#include "script/ScriptEngine.h"
#include "script/ScriptProgress.h"

void VrxTermDlg::OnButtonSendScript(wxCommandEvent&)
{
    if (m_scriptEngine->IsWaitingForAck())
    {
        ShowScriptNote("Script queued: its lines follow those of the script that is running");
    }
    // Every line goes to the engine, which drops comments and blank lines.
    const int lines = m_textCtrlScript->GetNumberOfLines();
    // The progress counts the lines as the user does: the empty line that
    // the toolkit counts after a final line end is none of the script's.
    const int scriptLines =
        lines > 1 && m_textCtrlScript->GetLineText(lines - 1).empty() ? lines - 1 : lines;
    for (int line = 0; line < lines; ++line)
    {
        m_scriptEngine->AddLine(m_textCtrlScript->GetLineText(line), line + 1, scriptLines);
    }
    if (lines >= 1)
    {
        m_buttonCancelScript->Show();
        // The page was laid out without the hidden button: make room for it.
        m_buttonCancelScript->GetParent()->Layout();
    }
    m_scriptEngine->SetCommandTimeout(ReadCommandTimeout());
    // The engine's yields may close the window.
    const wxWeakRef<VrxTermDlg> self(this);
    m_scriptEngine->Run();
    if (self)
    {
        ShowScriptProgress();
    }
}

void VrxTermDlg::OnButtonCancelScript(wxCommandEvent&)
{
    m_scriptEngine->Reset();
    m_buttonCancelScript->Hide();
    ShowScriptProgress();
}

void VrxTermDlg::ShowScriptProgress()
{
    const wxString text =
        m_scriptEngine != nullptr
            ? wxString::FromUTF8(ScriptProgressText(m_scriptEngine->GetProgress()))
            : wxString();
    // At every tick of the result timer: the label is set only when its text
    // changes, however many commands went out meanwhile.
    if (m_staticTextScriptProgress->GetLabel() != text)
    {
        m_staticTextScriptProgress->SetLabel(text);
    }
}

void VrxTermDlg::OnButtonHistoryToScript(wxCommandEvent&)
{
    CopyHistoryToScript();
}

void VrxTermDlg::CopyHistoryToScript()
{
    const wxArrayString commands = m_commandHistory.GetAll();
    if (commands.empty())
    {
        return;
    }
    wxString text;
    // Only the last character is read: the script may be long.
    const long end = m_textCtrlScript->GetLastPosition();
    if (end > 0 && m_textCtrlScript->GetRange(end - 1, end) != "\n")
    {
        text += '\n';
    }
    for (const wxString& command : commands)
    {
        text += command;
        text += '\n';
    }
    // In one step: the control lays the text out once.
    m_textCtrlScript->AppendText(text);
    // Edited as typing would have: a load or a close asks before it goes.
    m_textCtrlScript->MarkDirty();
}
