// The scripting page: what the window does for the script engine.
#include "gui/VrxTermDlg.h"

#include "script/ScriptEngine.h"

void VrxTermDlg::OnButtonCancelScript(wxCommandEvent&)
{
    m_scriptEngine->Reset();
    m_buttonCancelScript->Hide();
}
