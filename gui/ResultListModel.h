// The result list's model: a flat, virtual row space over the row store. Each
// top-level row is one line of the view; a row with children (array elements,
// lines of a text) carries an expander marker in its Time cell, and expanding
// it inserts the children beneath it. A filter hides rows of some kinds from
// the view; they stay in the store.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dataview.h>

#include "gui/ResultStore.h"
#include "gui/RowTypes.h"

class CSensorData;

class CResultListModel : public wxDataViewVirtualListModel
{
public:
    CResultListModel();

    const CResultStore& GetStore() const { return m_store; }

    // What a line of the view shows: a top-level row, or one of its children.
    struct Line
    {
        size_t row;
        int64_t child; // CResultStore::OWN_ROW for the row itself
    };
    Line Locate(unsigned line) const;
    // The line of a top-level row itself; for a hidden row, that of the next
    // row shown.
    unsigned GetLine(size_t row) const;
    unsigned GetLineCount() const { return GetCount(); }

    size_t AppendRecord(const CSensorData& record);
    size_t AppendNote();
    void SetNoteText(size_t row, const wxString& text);
    void Clear();

    // Rows leave over the store's row limit: the rows after them move up by
    // as many rows, and their lines by the lines of the rows that went.
    void SetRowLimit(size_t rows) { m_store.SetRowLimit(rows); }
    bool IsOverRowLimit() const { return m_store.IsOverRowLimit(); }
    struct Dropped
    {
        size_t rows = 0;
        unsigned lines = 0;
    };
    Dropped DropRowsOverLimit();
    // The rows [first, last) as they are now, for a thread of their own.
    std::unique_ptr<CResultRows> Snapshot(size_t first, size_t last) const
    {
        return m_store.Snapshot(first, last);
    }

    // The rows of these kinds leave the view, the others come back in
    // place; expanded rows that stay keep their children open, and the
    // selection its row if it stays.
    void SetHiddenKinds(const RowKindSet& hidden);
    const RowKindSet& GetHiddenKinds() const { return m_hidden; }
    bool IsShown(size_t row) const { return !m_hidden.test(m_store.GetRowKind(row)); }
    // Top-level rows in the view.
    size_t GetShownRowCount() const;

    bool HasChildren(size_t row) const { return m_store.GetChildCount(row) > 0; }
    bool IsExpanded(size_t row) const;
    // Each returns false when it changed nothing.
    bool Expand(size_t row);
    bool Collapse(size_t row);

    // Width of the marker at the start of the Time cell.
    int GetMarkerWidth() const { return m_markerCollapsed.GetWidth(); }

    unsigned GetColumnCount() const override { return RESULT_COLUMN_COUNT; }
    wxString GetColumnType(unsigned column) const override;
    void GetValueByRow(wxVariant& value, unsigned line, unsigned column) const override;
    bool SetValueByRow(const wxVariant&, unsigned, unsigned) override { return false; }

private:
    // Expansions count in shown rows: the row is its place among them.
    struct Expansion
    {
        size_t row;
        size_t children;
        size_t childrenBefore; // children of the expanded rows above it
    };
    // The first expansion at or below the row.
    std::vector<Expansion>::const_iterator FindExpansion(size_t row) const;
    void UpdateChildrenBefore();
    // A shown row's place among the shown rows and back; a hidden row's
    // place is that of the next row shown.
    size_t ShownIndex(size_t row) const;
    size_t StoreRow(size_t shown) const;
    // The shown rows and open rows for these hidden kinds; the view is not told.
    void Refilter(const RowKindSet& hidden);
    // Takes a new row into the view unless its kind is hidden.
    void TakeInRow(size_t row);

    CResultStore m_store;
    std::vector<Expansion> m_expanded; // by row
    RowKindSet m_hidden;
    // While rows are hidden: the numbers of the shown rows, counted as
    // GetRowsGone() does, so that rows leaving over the limit move none.
    std::deque<uint64_t> m_shown;
    wxBitmap m_markerCollapsed;
    wxBitmap m_markerExpanded;
    wxBitmap m_markerNone;
};
