// Opening and closing the result rows that have children (array elements,
// lines of a text): the marker in the Time cell, the keys of a tree, and a
// double click or Enter on the row.
#include "gui/VrxTermDlg.h"

namespace
{

bool IsOpenKey(int key)
{
    return key == WXK_RIGHT || key == '+' || key == WXK_NUMPAD_ADD;
}

bool IsCloseKey(int key)
{
    return key == WXK_LEFT || key == '-' || key == WXK_NUMPAD_SUBTRACT;
}

} // namespace

std::optional<CResultListModel::Line> VrxTermDlg::GetSelectedResultLine() const
{
    const wxDataViewItem item = m_treeListResults->GetSelection();
    if (!item.IsOk())
    {
        return std::nullopt;
    }
    return m_resultModel->Locate(m_resultModel->GetRow(item));
}

void VrxTermDlg::SelectResultLine(unsigned line)
{
    const wxDataViewItem item = m_resultModel->GetItem(line);
    m_treeListResults->SetCurrentItem(item);
    m_treeListResults->Select(item);
}

void VrxTermDlg::OnResultListKey(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    const std::optional<CResultListModel::Line> selected = GetSelectedResultLine();
    if ((!IsOpenKey(key) && !IsCloseKey(key)) || !selected)
    {
        event.Skip();
        return;
    }
    // Closing from a child goes to its row, as in a tree.
    if (IsCloseKey(key) && selected->child != CResultStore::OWN_ROW)
    {
        SelectResultLine(m_resultModel->GetLine(selected->row));
    }
    else if (IsOpenKey(key))
    {
        m_resultModel->Expand(selected->row);
    }
    else
    {
        m_resultModel->Collapse(selected->row);
    }
}

void VrxTermDlg::OnResultRowActivated(wxDataViewEvent& event)
{
    if (event.GetItem().IsOk())
    {
        ToggleResultLine(m_resultModel->GetRow(event.GetItem()));
    }
}

void VrxTermDlg::ToggleResultLine(unsigned line)
{
    if (line >= m_resultModel->GetLineCount())
    {
        return;
    }
    const CResultListModel::Line where = m_resultModel->Locate(line);
    if (where.child == CResultStore::OWN_ROW && !m_resultModel->Expand(where.row))
    {
        m_resultModel->Collapse(where.row);
    }
}
