// The result list's model: a flat, virtual row space over the row store. Each
// top-level row is one line of the view; a row with children (array elements,
// lines of a text) carries an expander marker in its Time cell, and expanding
// it inserts the children beneath it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dataview.h>

#include "gui/ResultStore.h"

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
    // The line of a top-level row itself.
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
    std::unique_ptr<CTranscriptSource> Snapshot(size_t first, size_t last) const
    {
        return m_store.Snapshot(first, last);
    }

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
    struct Expansion
    {
        size_t row;
        size_t children;
        size_t childrenBefore; // children of the expanded rows above it
    };
    // The first expansion at or below the row.
    std::vector<Expansion>::const_iterator FindExpansion(size_t row) const;
    void UpdateChildrenBefore();

    CResultStore m_store;
    std::vector<Expansion> m_expanded; // by row
    wxBitmap m_markerCollapsed;
    wxBitmap m_markerExpanded;
    wxBitmap m_markerNone;
};
