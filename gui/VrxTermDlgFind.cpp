// The find bar: a search over the row store, children included, kept up to
// date in the background while rows stream in; next and previous select the
// matching line, opening the row whose child matches.
#include "gui/VrxTermDlg.h"

#include "gui/ResultFinder.h"

namespace
{

wxDEFINE_EVENT(EVT_FIND_SCANNED, wxThreadEvent);

} // namespace

void VrxTermDlg::InitFindBar()
{
    m_choiceFindType->Append("All types");
    for (const RowTypeGroup& group : RowTypeGroups())
    {
        m_choiceFindType->Append(group.name);
    }
    m_choiceFindType->SetSelection(0);
    m_finder = std::make_unique<CResultFinder>(
        [this] { wxQueueEvent(this, new wxThreadEvent(EVT_FIND_SCANNED)); });
    Bind(EVT_FIND_SCANNED, &VrxTermDlg::OnFindScanned, this);
}

void VrxTermDlg::ShowFindBar()
{
    if (!m_panelFind->IsShown())
    {
        m_panelFind->Show();
        m_panelResults->Layout();
    }
    m_textCtrlFind->SetFocus();
    m_textCtrlFind->SelectAll();
    // Reopened: the text left in the field is searched for again.
    if (!m_finder->IsActive() && !m_textCtrlFind->IsEmpty())
    {
        RestartFind();
    }
}

void VrxTermDlg::CloseFindBar()
{
    // No search goes on behind a closed bar while rows stream in.
    m_findPending.reset();
    m_findCurrent.reset();
    m_finder->Stop();
    ShowFindStatus();
    if (m_panelFind->IsShown())
    {
        m_panelFind->Hide();
        m_panelResults->Layout();
        // The focus goes where the found row is.
        m_treeListResults->SetFocus();
    }
}

void VrxTermDlg::OnButtonCloseFind(wxCommandEvent&)
{
    CloseFindBar();
}

SearchQuery VrxTermDlg::ReadFindQuery() const
{
    SearchQuery query;
    query.text = m_textCtrlFind->GetValue().utf8_string();
    query.matchCase = m_checkBoxFindCase->GetValue();
    const int type = m_choiceFindType->GetSelection();
    if (type > 0)
    {
        query.kinds = KindsOf(RowTypeGroups()[static_cast<size_t>(type - 1)]);
    }
    // Rows the filter hides are not in the list to be found.
    query.kinds &= ~m_rowFilter.hidden;
    return query;
}

void VrxTermDlg::RestartFind()
{
    m_findCurrent.reset();
    m_findSearchedAll = false;
    const SearchQuery query = ReadFindQuery();
    if (query.text.empty())
    {
        m_findPending.reset();
        m_finder->Stop();
    }
    else
    {
        m_finder->Start(query, m_resultModel->GetStore());
    }
    ShowFindStatus();
}

void VrxTermDlg::OnTextFind(wxCommandEvent&)
{
    RestartFind();
}

void VrxTermDlg::OnFindOptions(wxCommandEvent&)
{
    RestartFind();
}

void VrxTermDlg::OnButtonFindPrevious(wxCommandEvent&)
{
    FindInResults(false);
}

void VrxTermDlg::OnButtonFindNext(wxCommandEvent&)
{
    FindInResults(true);
}

void VrxTermDlg::FindInResults(bool forward)
{
    if (!m_panelFind->IsShown())
    {
        ShowFindBar();
    }
    // Nothing to look for yet: the bar, open now, asks for it.
    if (!m_finder->IsActive())
    {
        m_textCtrlFind->SetFocus();
        return;
    }
    m_finder->Update(m_resultModel->GetStore());
    m_findSearchedAll = m_findSearchedAll || m_finder->IsComplete();
    // Once every row was searched, the matches known do: rows streaming in
    // are searched as they come, and are found at the next step.
    if (!m_findSearchedAll)
    {
        m_findPending = forward;
        ShowFindStatus();
        return;
    }
    GoToMatch(forward);
}

void VrxTermDlg::GoToMatch(bool forward)
{
    m_findPending.reset();
    size_t row = SIZE_MAX;
    int64_t child = CResultStore::OWN_ROW;
    if (const std::optional<CResultListModel::Line> selected = GetSelectedResultLine())
    {
        row = selected->row;
        child = selected->child;
    }
    const std::optional<size_t> index = m_finder->FindNext(row, child, forward);
    if (!index)
    {
        m_findCurrent.reset();
        ShowFindStatus();
        return;
    }
    const auto [matchRow, matchChild] = m_finder->GetMatch(*index);
    unsigned line = m_resultModel->GetLine(matchRow);
    if (matchChild != CResultStore::OWN_ROW)
    {
        m_resultModel->Expand(matchRow);
        line += static_cast<unsigned>(matchChild) + 1;
    }
    // A found row stays in view: following the newest rows would carry it off.
    StopFollowingNewestRow();
    SelectResultLine(line);
    m_treeListResults->EnsureVisible(m_resultModel->GetItem(line));
    const CResultStore& store = m_resultModel->GetStore();
    m_findCurrent = FoundPlace{store.GetRowsGone() + matchRow, matchChild, store.GetClearCount()};
    ShowFindStatus();
}

void VrxTermDlg::OnFindScanned(wxThreadEvent&)
{
    TickFind();
}

void VrxTermDlg::TickFind()
{
    if (m_finder == nullptr || !m_finder->IsActive())
    {
        return;
    }
    m_finder->Update(m_resultModel->GetStore());
    m_findSearchedAll = m_findSearchedAll || m_finder->IsComplete();
    if (m_findPending && m_findSearchedAll)
    {
        GoToMatch(*m_findPending);
        return;
    }
    ShowFindStatus();
}

std::optional<size_t> VrxTermDlg::FindMatchIndex() const
{
    const CResultStore& store = m_resultModel->GetStore();
    if (!m_findCurrent || m_findCurrent->clears != store.GetClearCount() ||
        m_findCurrent->number < store.GetRowsGone())
    {
        return std::nullopt;
    }
    const size_t row = static_cast<size_t>(m_findCurrent->number - store.GetRowsGone());
    const std::optional<size_t> next = m_finder->FindNext(row, m_findCurrent->child, true);
    if (!next)
    {
        return std::nullopt;
    }
    // The match before the next one is the current one, if it still is one.
    const size_t place = (*next == 0 ? m_finder->GetMatchCount() : *next) - 1;
    if (m_finder->GetMatch(place) != std::make_pair(row, m_findCurrent->child))
    {
        return std::nullopt;
    }
    return place;
}

void VrxTermDlg::ShowFindStatus()
{
    wxString text;
    if (m_finder->IsActive())
    {
        const size_t matches = m_finder->GetMatchCount();
        // Not for the rows that stream in: the count would flicker.
        if (!m_findSearchedAll)
        {
            text = wxString::FromUTF8("searching\u2026");
        }
        else if (matches == 0)
        {
            text = "no match";
        }
        else if (std::optional<size_t> place = FindMatchIndex())
        {
            text = wxString::Format("%zu of %zu", *place + 1, matches);
        }
        else
        {
            text = wxString::Format(matches == 1 ? "%zu match" : "%zu matches", matches);
        }
    }
    if (m_staticTextFindStatus->GetLabel() != text)
    {
        m_staticTextFindStatus->SetLabel(text);
    }
}
