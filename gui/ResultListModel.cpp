#include "gui/ResultListModel.h"

#include <algorithm>

#include <wx/image.h>
#include <wx/settings.h>

namespace
{

// The marker is narrow: the Time column's width was made for the time alone.
constexpr int kMarkerWidth = 8;
constexpr int kMarkerHeight = 12;
// Child lines are indented under the time of their row.
const wxString kChildIndent = "    ";

// A small filled triangle pointing right (closed) or down (open) on a
// transparent ground; none draws only the ground, which keeps the times of
// rows without children in line with the others.
bool InsideMarker(bool pointsDown, int x, int y)
{
    if (pointsDown)
    {
        // Seven pixels wide at the top, one at the tip.
        const int depth = y - 4;
        return depth >= 0 && depth < 4 && x >= depth && x <= 6 - depth;
    }
    // Nine pixels tall at the left, one at the tip.
    const int depth = x - 1;
    return depth >= 0 && depth < 5 && y >= 2 + depth && y <= 10 - depth;
}

wxBitmap MakeMarker(bool draw, bool pointsDown)
{
    wxImage image(kMarkerWidth, kMarkerHeight);
    image.InitAlpha();
    const wxColour colour = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    for (int y = 0; y < kMarkerHeight; ++y)
    {
        for (int x = 0; x < kMarkerWidth; ++x)
        {
            image.SetRGB(x, y, colour.Red(), colour.Green(), colour.Blue());
            image.SetAlpha(x, y,
                           draw && InsideMarker(pointsDown, x, y) ? wxALPHA_OPAQUE
                                                                  : wxALPHA_TRANSPARENT);
        }
    }
    return wxBitmap(image);
}

} // namespace

CResultListModel::CResultListModel()
    : wxDataViewVirtualListModel(0), m_markerCollapsed(MakeMarker(true, false)),
      m_markerExpanded(MakeMarker(true, true)), m_markerNone(MakeMarker(false, false))
{
}

wxString CResultListModel::GetColumnType(unsigned column) const
{
    return column == COLUMN_TIME ? "wxDataViewIconText" : "string";
}

std::vector<CResultListModel::Expansion>::const_iterator
CResultListModel::FindExpansion(size_t row) const
{
    return std::lower_bound(m_expanded.begin(), m_expanded.end(), row,
                            [](const Expansion& expansion, size_t wanted)
                            { return expansion.row < wanted; });
}

void CResultListModel::UpdateChildrenBefore()
{
    size_t before = 0;
    for (Expansion& expansion : m_expanded)
    {
        expansion.childrenBefore = before;
        before += expansion.children;
    }
}

CResultListModel::Line CResultListModel::Locate(unsigned line) const
{
    // The last expanded row whose own line is at or above the wanted one.
    auto after = std::upper_bound(m_expanded.begin(), m_expanded.end(), size_t(line),
                                  [](size_t wanted, const Expansion& expansion)
                                  { return wanted < expansion.row + expansion.childrenBefore; });
    if (after == m_expanded.begin())
    {
        return {StoreRow(line), CResultStore::OWN_ROW};
    }
    const Expansion& expansion = *(after - 1);
    const size_t offset = line - (expansion.row + expansion.childrenBefore);
    if (offset == 0)
    {
        return {StoreRow(expansion.row), CResultStore::OWN_ROW};
    }
    if (offset <= expansion.children)
    {
        return {StoreRow(expansion.row), static_cast<int64_t>(offset - 1)};
    }
    return {StoreRow(expansion.row + offset - expansion.children), CResultStore::OWN_ROW};
}

size_t CResultListModel::ShownIndex(size_t row) const
{
    if (m_hidden.none())
    {
        return row;
    }
    return static_cast<size_t>(
        std::lower_bound(m_shown.begin(), m_shown.end(), m_store.GetRowsGone() + row) -
        m_shown.begin());
}

size_t CResultListModel::StoreRow(size_t shown) const
{
    return m_hidden.none() ? shown : static_cast<size_t>(m_shown[shown] - m_store.GetRowsGone());
}

size_t CResultListModel::GetShownRowCount() const
{
    return m_hidden.none() ? m_store.GetRowCount() : m_shown.size();
}

unsigned CResultListModel::GetLine(size_t storeRow) const
{
    const size_t row = ShownIndex(storeRow);
    const auto expansion = FindExpansion(row);
    const size_t before =
        expansion != m_expanded.end()
            ? expansion->childrenBefore
            : (m_expanded.empty() ? 0
                                  : m_expanded.back().childrenBefore + m_expanded.back().children);
    return static_cast<unsigned>(row + before);
}

void CResultListModel::TakeInRow(size_t row)
{
    if (m_hidden.none())
    {
        RowAppended();
    }
    else if (IsShown(row))
    {
        m_shown.push_back(m_store.GetRowsGone() + row);
        RowAppended();
    }
}

size_t CResultListModel::AppendRecord(const CSensorData& record)
{
    const size_t row = m_store.AddRecord(record);
    TakeInRow(row);
    return row;
}

size_t CResultListModel::AppendNote()
{
    const size_t row = m_store.AddNote();
    TakeInRow(row);
    return row;
}

void CResultListModel::SetNoteText(size_t row, const wxString& text)
{
    m_store.SetNoteText(row, text);
    if (IsShown(row))
    {
        RowValueChanged(GetLine(row), COLUMN_DATA);
    }
}

void CResultListModel::Clear()
{
    m_store.Clear();
    m_expanded.clear();
    m_shown.clear();
    Reset(0);
}

void CResultListModel::Refilter(const RowKindSet& hidden)
{
    // The expanded rows by their store rows, to find them among the rows
    // shown from now on; those hidden now lose their children's lines.
    std::vector<Expansion> expanded;
    expanded.reserve(m_expanded.size());
    for (const Expansion& expansion : m_expanded)
    {
        expanded.push_back({StoreRow(expansion.row), expansion.children, 0});
    }
    m_hidden = hidden;
    m_shown.clear();
    const size_t rows = m_store.GetRowCount();
    if (m_hidden.any())
    {
        const uint64_t gone = m_store.GetRowsGone();
        for (size_t row = 0; row < rows; ++row)
        {
            if (IsShown(row))
            {
                m_shown.push_back(gone + row);
            }
        }
    }
    m_expanded.clear();
    for (const Expansion& expansion : expanded)
    {
        if (IsShown(expansion.row))
        {
            m_expanded.push_back({ShownIndex(expansion.row), expansion.children, 0});
        }
    }
    UpdateChildrenBefore();
}

void CResultListModel::SetHiddenKinds(const RowKindSet& hidden)
{
    if (hidden == m_hidden)
    {
        return;
    }
    // The view is told of the lines that go and come, not made anew: a list
    // made anew has the toolkit measure every line again, some hundred
    // microseconds each, where a line taken out or put in costs a few.
    const RowKindSet before = m_hidden;
    const RowKindSet going = hidden & ~before;
    const RowKindSet coming = before & ~hidden;
    const size_t rows = m_store.GetRowCount();
    if (going.any())
    {
        wxArrayInt gone;
        for (size_t row = 0; row < rows; ++row)
        {
            if (going.test(m_store.GetRowKind(row)) && IsShown(row))
            {
                const unsigned line = GetLine(row);
                const size_t lines = IsExpanded(row) ? 1 + m_store.GetChildCount(row) : 1;
                for (size_t offset = 0; offset < lines; ++offset)
                {
                    gone.push_back(static_cast<int>(line + offset));
                }
            }
        }
        // First what both filters show: the rows of both hidden kinds gone.
        Refilter(before | hidden);
        RowsDeleted(gone);
    }
    Refilter(hidden);
    if (coming.any())
    {
        // In the order of the list: each line's place counts the lines put
        // in above it already.
        for (size_t row = 0; row < rows; ++row)
        {
            if (coming.test(m_store.GetRowKind(row)))
            {
                RowInserted(GetLine(row));
            }
        }
    }
}

CResultListModel::Dropped CResultListModel::DropRowsOverLimit()
{
    const size_t rows = m_store.DropRowsOverLimit();
    if (rows == 0)
    {
        return {};
    }
    // The shown rows among those that went.
    size_t shownRows = rows;
    if (m_hidden.any())
    {
        shownRows = 0;
        while (!m_shown.empty() && m_shown.front() < m_store.GetRowsGone())
        {
            m_shown.pop_front();
            ++shownRows;
        }
    }
    size_t lines = shownRows;
    auto kept = m_expanded.begin();
    for (; kept != m_expanded.end() && kept->row < shownRows; ++kept)
    {
        lines += kept->children;
    }
    m_expanded.erase(m_expanded.begin(), kept);
    for (Expansion& expansion : m_expanded)
    {
        expansion.row -= shownRows;
    }
    UpdateChildrenBefore();
    // Deleted rather than reset: the view keeps its top row, and with it the
    // place the user looks at, and the selection keeps its row.
    wxArrayInt gone;
    gone.reserve(lines);
    for (size_t line = 0; line < lines; ++line)
    {
        gone.push_back(static_cast<int>(line));
    }
    RowsDeleted(gone);
    return {rows, static_cast<unsigned>(lines)};
}

bool CResultListModel::IsExpanded(size_t storeRow) const
{
    if (storeRow >= m_store.GetRowCount() || !IsShown(storeRow))
    {
        return false;
    }
    const size_t row = ShownIndex(storeRow);
    const auto expansion = FindExpansion(row);
    return expansion != m_expanded.end() && expansion->row == row;
}

bool CResultListModel::Expand(size_t storeRow)
{
    const size_t children = m_store.GetChildCount(storeRow);
    if (children == 0 || !IsShown(storeRow) || IsExpanded(storeRow))
    {
        return false;
    }
    const size_t row = ShownIndex(storeRow);
    m_expanded.insert(FindExpansion(row), Expansion{row, children, 0});
    UpdateChildrenBefore();
    const unsigned first = GetLine(storeRow) + 1;
    for (size_t child = 0; child < children; ++child)
    {
        RowInserted(static_cast<unsigned>(first + child));
    }
    RowValueChanged(first - 1, COLUMN_TIME);
    return true;
}

bool CResultListModel::Collapse(size_t storeRow)
{
    if (!IsExpanded(storeRow))
    {
        return false;
    }
    const unsigned line = GetLine(storeRow);
    const auto expansion = FindExpansion(ShownIndex(storeRow));
    wxArrayInt lines;
    lines.reserve(expansion->children);
    for (size_t child = 1; child <= expansion->children; ++child)
    {
        lines.push_back(static_cast<int>(line + child));
    }
    m_expanded.erase(expansion);
    UpdateChildrenBefore();
    RowsDeleted(lines);
    RowValueChanged(line, COLUMN_TIME);
    return true;
}

void CResultListModel::GetValueByRow(wxVariant& value, unsigned line, unsigned column) const
{
    const Line where = Locate(line);
    wxString text = m_store.GetText(where.row, where.child, column);
    if (column != COLUMN_TIME)
    {
        value = text;
        return;
    }
    const wxBitmap* marker = &m_markerNone;
    if (where.child != CResultStore::OWN_ROW)
    {
        text.Prepend(kChildIndent);
    }
    else if (HasChildren(where.row))
    {
        marker = IsExpanded(where.row) ? &m_markerExpanded : &m_markerCollapsed;
    }
    value << wxDataViewIconText(text, *marker);
}
