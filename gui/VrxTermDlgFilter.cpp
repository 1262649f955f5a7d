// The list's filter: kinds of rows hidden from the view, kept in the store,
// and left out of copies and saves only when the user asks for that.
#include "gui/VrxTermDlg.h"

#include <wx/menu.h>

#include "gui/ResultFinder.h"

namespace
{

// Menu ids: the groups' from kFirstGroupItem on, in the order of their table.
enum FilterItem
{
    kShowAllItem = wxID_HIGHEST + 100,
    kCopiesItem,
    kFirstGroupItem
};

} // namespace

void VrxTermDlg::OnButtonFilter(wxCommandEvent&)
{
    wxMenu menu;
    const std::vector<RowTypeGroup>& groups = RowTypeGroups();
    for (size_t index = 0; index < groups.size(); ++index)
    {
        const int id = kFirstGroupItem + static_cast<int>(index);
        menu.AppendCheckItem(id, groups[index].name);
        menu.Check(id, (m_rowFilter.hidden & KindsOf(groups[index])).none());
    }
    menu.AppendSeparator();
    menu.Append(kShowAllItem, "Show all rows");
    menu.Enable(kShowAllItem, m_rowFilter.hidden.any());
    menu.AppendCheckItem(kCopiesItem, "Copies and saves leave hidden rows out");
    menu.Check(kCopiesItem, m_rowFilter.copiesFiltered);

    const int chosen = ChooseFromMenu(menu, m_buttonFilter);
    if (chosen == kShowAllItem)
    {
        ApplyRowFilter(RowKindSet());
    }
    else if (chosen == kCopiesItem)
    {
        m_rowFilter.copiesFiltered = !m_rowFilter.copiesFiltered;
        ShowFilterStatus();
    }
    else if (chosen >= kFirstGroupItem && chosen < kFirstGroupItem + static_cast<int>(groups.size()))
    {
        ApplyRowFilter(m_rowFilter.hidden ^ KindsOf(groups[chosen - kFirstGroupItem]));
    }
}

void VrxTermDlg::ApplyRowFilter(const RowKindSet& hidden)
{
    // The list is told which lines go and come: the selection keeps its row.
    m_rowFilter.hidden = hidden;
    m_resultModel->SetHiddenKinds(hidden);
    if (m_snapToBottom)
    {
        FollowNewestRow();
    }
    ShowFilterStatus();
    if (m_finder != nullptr && m_finder->IsActive())
    {
        RestartFind();
    }
}

void VrxTermDlg::ShowFilterStatus()
{
    // Short beside the button, where the row leaves little room; the kinds
    // by name in its tooltip.
    size_t groups = 0;
    for (const RowTypeGroup& group : RowTypeGroups())
    {
        groups += (m_rowFilter.hidden & KindsOf(group)).any() ? 1 : 0;
    }
    wxString tip;
    if (groups > 0)
    {
        tip = "Hidden: " + HiddenGroupNames(m_rowFilter.hidden);
        if (m_rowFilter.copiesFiltered)
        {
            tip += " (also from copies and saves)";
        }
    }
    m_staticTextFilter->SetLabel(groups > 0 ? wxString::Format("%zu hidden", groups) : wxString());
    m_staticTextFilter->SetToolTip(tip);
}

const RowKindSet& VrxTermDlg::HiddenFromCopies() const
{
    static const RowKindSet none;
    return m_rowFilter.copiesFiltered ? m_rowFilter.hidden : none;
}
