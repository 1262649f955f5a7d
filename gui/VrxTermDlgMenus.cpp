// The context menus: the command field's (the shown history entry deleted,
// the history copied into the script) and a result row's (copied, copied as
// a script line, sent again).
#include "gui/VrxTermDlg.h"

#include <wx/menu.h>

#include "data/SensorData.h"
#include "gui/CommandHistory.h"

namespace
{

// Numbered above wxWidgets' own ids. Both menus share the range, and ChooseFromMenu() hands the
// chosen id back to a switch.
enum MenuItem
{
    kDeleteHistoryItem = wxID_HIGHEST + 200,
    kHistoryToScriptItem,
    kCopyRowItem,
    kCopyScriptLineItem,
    kSendAgainItem
};

} // namespace

// Blocks until the menu closes and returns the chosen id, or wxID_NONE when it is dismissed, which
// callers let fall through. The choice comes back as a result, so no menu handlers are bound.
int VrxTermDlg::ChooseFromMenu(wxMenu& menu, wxWindow* over)
{
    return over->GetPopupMenuSelectionFromUser(menu);
}

void VrxTermDlg::OnCommandContextMenu(wxContextMenuEvent&)
{
    // Taken before the menu opens, so the entry deleted is the one its label names.
    const wxString shown = m_comboBoxCommand->GetValue();
    const bool inHistory = !shown.empty() && m_commandHistory.Contains(shown);
    wxMenu menu;
    menu.Append(kDeleteHistoryItem,
                inHistory ? "Delete \"" + ListedCommandText(shown) + "\" from history"
                          : wxString("Delete from history"));
    menu.Enable(kDeleteHistoryItem, inHistory);
    menu.Append(kHistoryToScriptItem, "Copy history to script");
    menu.Enable(kHistoryToScriptItem, !m_commandHistory.GetAll().empty());
    switch (ChooseFromMenu(menu, m_comboBoxCommand))
    {
    case kDeleteHistoryItem:
        m_commandHistory.Remove(shown);
        // A walk begun on the longer list ends here; the next key starts afresh.
        m_historyWalk.Forget();
        break;
    case kHistoryToScriptItem:
        CopyHistoryToScript();
        break;
    default:
        break;
    }
}

// Empty stands for "no sent command": nothing selected, a child line, or a row of another kind.
// The menu disables its script line and resend items on it.
wxString VrxTermDlg::SelectedSentCommand() const
{
    const std::optional<CResultListModel::Line> selected = GetSelectedResultLine();
    const CResultStore& store = m_resultModel->GetStore();
    if (!selected || selected->child != CResultStore::OWN_ROW ||
        store.GetRowKind(selected->row) != SDT_CMD_SEND)
    {
        return wxString();
    }
    return store.GetText(selected->row, CResultStore::OWN_ROW, COLUMN_DATA);
}

void VrxTermDlg::OnResultContextMenu(wxDataViewEvent& event)
{
    // The row under the pointer is the one the menu acts on.
    if (event.GetItem().IsOk())
    {
        // A click on empty space skips this, and the menu then acts on the row already selected,
        // if there is one.
        SelectResultLine(m_resultModel->GetRow(event.GetItem()));
    }
    if (!GetSelectedResultLine())
    {
        return;
    }
    // A copy, so rows arriving while the menu is open do not change what is sent or copied.
    const wxString command = SelectedSentCommand();
    wxMenu menu;
    menu.Append(kCopyRowItem, "Copy");
    menu.Append(kCopyScriptLineItem, "Copy as script line");
    menu.Enable(kCopyScriptLineItem, !command.empty());
    menu.Append(kSendAgainItem, "Send again");
    menu.Enable(kSendAgainItem, !command.empty() && m_currentSensor != nullptr);
    switch (ChooseFromMenu(menu, m_treeListResults))
    {
    case kCopyRowItem:
        CopySelectedResultRow();
        break;
    case kCopyScriptLineItem:
        // The line break lets several pasted commands stand on lines of their own.
        PutOnClipboard((command + "\n").utf8_string());
        break;
    case kSendAgainItem:
        // Sent as a typed command is, with the current timeout and the note if a script is
        // waiting, but not added to the history.
        SendToEngine(command);
        break;
    default:
        break;
    }
}
