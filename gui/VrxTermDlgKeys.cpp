// The keyboard: the shortcuts of gui/Shortcuts.cpp carried out where the
// focus is, the command field's walk through the history, and the mnemonics
// of the labelled buttons.
#include "gui/VrxTermDlg.h"

#include <wx/tglbtn.h>

#include "gui/PlotPanel.h"

namespace
{

// wxMOD_* of a key event, the modifiers shortcuts tell apart only.
int ShortcutModifiers(const wxKeyEvent& event)
{
    return event.GetModifiers() & (wxMOD_CONTROL | wxMOD_SHIFT | wxMOD_ALT);
}

bool IsWithin(const wxWindow* window, const wxWindow* ancestor)
{
    for (; window != nullptr; window = window->GetParent())
    {
        if (window == ancestor)
        {
            return true;
        }
    }
    return false;
}

// A click of the button's own, unless it is disabled or hidden: a shortcut
// does what its button would.
bool Press(wxButton* button, const std::function<void(wxCommandEvent&)>& handler)
{
    if (!button->IsEnabled() || !button->IsShown())
    {
        return false;
    }
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    handler(click);
    return true;
}

} // namespace

std::vector<ShortcutPlace> VrxTermDlg::FocusPlaces() const
{
    const wxWindow* focus = wxWindow::FindFocus();
    std::vector<ShortcutPlace> places;
    if (focus == m_textCtrlFind)
    {
        places.push_back(ShortcutPlace::FindField);
    }
    if (IsWithin(focus, m_comboBoxCommand))
    {
        places.push_back(ShortcutPlace::CommandField);
    }
    if (IsWithin(focus, m_treeListResults))
    {
        places.push_back(ShortcutPlace::ResultList);
    }
    if (IsWithin(focus, m_panelScripting))
    {
        places.push_back(ShortcutPlace::ScriptingPage);
    }
    places.push_back(ShortcutPlace::Window);
    return places;
}

void VrxTermDlg::OnShortcutKey(wxKeyEvent& event)
{
    const Shortcut* shortcut =
        FindShortcut(event.GetKeyCode(), ShortcutModifiers(event), FocusPlaces());
    if (shortcut == nullptr || !RunShortcut(shortcut->action))
    {
        event.Skip();
    }
}

bool VrxTermDlg::RunShortcut(ShortcutAction action)
{
    using A = ShortcutAction;
    switch (action)
    {
    case A::HistoryOlder:
    case A::HistoryNewer:
    case A::HistoryRestore:
        return WalkHistory(action);
    case A::SendScript:
        return Press(m_buttonSendScript, [this](wxCommandEvent& e) { OnButtonSendScript(e); });
    case A::CancelScript:
        return Press(m_buttonCancelScript, [this](wxCommandEvent& e) { OnButtonCancelScript(e); });
    case A::ClearResults:
        return Press(m_buttonClearResults, [this](wxCommandEvent& e) { OnButtonClearResults(e); });
    case A::CopyRow:
        CopySelectedResultRow();
        return true;
    case A::CopyList:
        CopyResultRows(false);
        return true;
    case A::SnapToBottom:
    {
        wxCommandEvent snap;
        OnButtonSnapToBottom(snap);
        return true;
    }
    case A::Find:
        ShowFindBar();
        return true;
    case A::FindNext:
    case A::FindPrevious:
        FindInResults(action == A::FindNext);
        return true;
    case A::CloseFind:
        CloseFindBar();
        return true;
    case A::SaveScript:
        return Press(m_buttonSaveScript, [this](wxCommandEvent& e) { OnButtonSaveScript(e); });
    case A::OpenScript:
        return Press(m_buttonBrowseScript, [this](wxCommandEvent& e) { OnButtonBrowseScript(e); });
    }
    return false;
}

bool VrxTermDlg::WalkHistory(ShortcutAction step)
{
    // The box's list, while it is open, takes these keys before the window.
    const wxArrayString history = m_commandHistory.GetAll();
    if (m_historyWalk.IsWalking() && m_comboBoxCommand->GetValue() != m_historyWalk.Shown())
    {
        // Typed over: what is in the field now is the text being typed.
        m_historyWalk.Forget();
    }
    std::optional<wxString> text;
    switch (step)
    {
    case ShortcutAction::HistoryOlder:
        text = m_historyWalk.Older(history, m_comboBoxCommand->GetValue());
        // At the oldest command the field stays; the key is spent all the same.
        if (!text && m_historyWalk.IsWalking())
        {
            return true;
        }
        break;
    case ShortcutAction::HistoryNewer:
        text = m_historyWalk.Newer(history);
        break;
    default:
        text = m_historyWalk.Restore();
        break;
    }
    if (!text)
    {
        return false;
    }
    m_comboBoxCommand->ChangeValue(*text);
    m_comboBoxCommand->SetInsertionPointEnd();
    return true;
}

void VrxTermDlg::ShowConnectLabel(bool connected)
{
    m_buttonConnect->SetLabel(connected ? "&Disconnect" : "&Connect");
}

void VrxTermDlg::ApplyMnemonics()
{
    // One letter each across the window: a letter shared by two mapped
    // controls only moves the focus between them.
    const std::pair<wxControl*, const char*> mnemonics[] = {
        {m_buttonAddInstrument, "&Add\u2026"},
        {m_buttonSaveScript, "&Save"},
        {m_buttonCancelScript, "Ca&ncel"},
        {m_buttonSendScript, "S&end"},
        {m_buttonClearResults, "Clea&r"},
        {m_buttonCopy, "Co&py"},
        {m_buttonCopyCompact, "Copy co&mpact"},
        {m_buttonSnapToBottom, "Snap to &Bottom"},
        {m_buttonSaveResults, "Sa&ve\u2026"},
        {m_toggleRecord, "Record &to file\u2026"},
        {m_togglePlot, "Pl&ot"},
        {m_checkBoxKeepRows, "&Keep at most"},
        {m_buttonHistoryToScript, "Cop&y history to script"},
    };
    for (const auto& [control, label] : mnemonics)
    {
        const wxString text = wxString::FromUTF8(label);
        // The text shown stays as it was.
        wxASSERT(wxControl::RemoveMnemonics(text) == control->GetLabel());
        control->SetLabel(text);
    }
    ShowConnectLabel(false);
}
