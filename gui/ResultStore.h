// The rows of the result list, kept compactly. A record leaves behind what its
// row shows (time, type, group and parameter, and the values or the text its
// Data column is made of, with the element values of an array) as a few bytes
// in an append-only arena; a cell's text is made only when it is asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

class CSensorData;

enum ResultColumn : unsigned
{
    COLUMN_TIME = 0,
    COLUMN_TYPE = 1,
    COLUMN_DATA = 2,
    COLUMN_GROUP_PARAM = 3,
    COLUMN_COMMAND = 4,
    RESULT_COLUMN_COUNT = 5
};

class CResultStore
{
public:
    // The child index that stands for a row itself rather than one of its
    // children (array elements, lines of a text).
    static constexpr int64_t OWN_ROW = -1;

    CResultStore();
    ~CResultStore();
    CResultStore(const CResultStore&) = delete;
    CResultStore& operator=(const CResultStore&) = delete;

    // Appends the record's row; the record is not kept.
    size_t AddRecord(const CSensorData& record);
    // Appends a row that holds no record: no time, type or numbers, and a
    // Data text set afterwards, as the connect button leaves.
    size_t AddNote();
    void SetNoteText(size_t row, const wxString& text);
    void Clear();

    // Top-level rows, one per record or note.
    size_t GetRowCount() const { return m_offsets.size(); }
    // Top-level rows that hold a record.
    int64_t GetRecordRowCount() const
    {
        return static_cast<int64_t>(m_offsets.size() - m_notes.size());
    }
    size_t GetChildCount(size_t row) const;

    // Appends a cell's text as UTF-8.
    void AppendText(std::string& out, size_t row, int64_t child, unsigned column) const;
    wxString GetText(size_t row, int64_t child, unsigned column) const;

    // Visits the rows in list order, each row followed by its children when
    // asked for, with the texts of their five cells; a text's lines are split
    // once for all its children.
    using RowVisitor = std::function<void(const std::string (&cells)[RESULT_COLUMN_COUNT])>;
    void ForEachRow(bool withChildren, const RowVisitor& visit) const;

private:
    struct Entry;
    Entry Decode(size_t row) const;
    void AppendOwnText(std::string& out, const Entry& entry, unsigned column) const;
    void AppendChildData(std::string& out, const Entry& entry, int64_t child) const;
    // The lines of a text row. The view asks for the lines of one row in
    // turn, so the last row's split is kept.
    const std::vector<wxString>& LinesOf(const Entry& entry) const;
    // Stores the bytes made in m_scratch as the next row.
    size_t Commit();

    // Per row: the arena chunk (high 32 bits) and the position in it.
    std::vector<uint64_t> m_offsets;
    std::vector<std::unique_ptr<uint8_t[]>> m_chunks;
    size_t m_chunkUsed = 0;
    size_t m_chunkSize = 0;
    std::vector<std::string> m_notes;
    std::vector<uint8_t> m_scratch;
    mutable size_t m_linesRow = SIZE_MAX;
    mutable std::vector<wxString> m_lines;
};

// The Time text of a record: "%H:%M:%S:%l" of the milliseconds as a time span,
// hours not wrapped at 24.
void AppendTimeText(std::string& out, int64_t milliseconds);

// The non-empty lines of a text with line feeds, blanks trimmed at both ends;
// none for a text without a line feed.
std::vector<wxString> SplitTextLines(const wxString& text);
