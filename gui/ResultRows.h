// Reading the result list's rows as the row store keeps them: a record's row
// is a few bytes in an append-only arena of chunks, and a cell's text is made
// only when it is asked for. The store reads its rows through this, and so
// does a snapshot of some of them, which shares the store's chunks and can be
// read on another thread while the store goes on (a save, a recording).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "transcript/TranscriptRow.h"

class CResultRows : public CTranscriptSource
{
public:
    // The child index that stands for a row itself rather than one of its
    // children (array elements, lines of a text).
    static constexpr int64_t OWN_ROW = -1;

    CResultRows() = default;
    CResultRows(const CResultRows&) = delete;
    CResultRows& operator=(const CResultRows&) = delete;

    // Top-level rows, one per record or note.
    size_t GetRowCount() const override { return m_offsets.size(); }
    size_t GetChildCount(size_t row) const;
    // The byte a row is kept under: its record's type code, or
    // ResultArena::kNoteKind for a note (see RowTypes.h).
    uint8_t GetRowKind(size_t row) const;

    // Appends a cell's text as UTF-8.
    void AppendText(std::string& out, size_t row, int64_t child, unsigned column) const;
    wxString GetText(size_t row, int64_t child, unsigned column) const;

    void VisitRows(size_t first, size_t last, bool withChildren, bool dataTextOfValues,
                   const RowVisitor& visit) const override;

    // What a plot reads of a row, without making its texts. The clock is
    // the session's clock start plus the row's time; a note has none.
    bool GetRowClock(size_t row, int64_t& clock) const;
    int64_t GetRowClockStart(size_t row) const;
    // A result's three values; 0 for every other row.
    unsigned GetResultValues(size_t row, float (&values)[3]) const;
    // An array row's elements as stored: floats, one or three per element.
    bool GetArrayFloats(size_t row, const uint8_t*& floats, size_t& elements,
                        unsigned& perElement) const;

    // Visits all rows in list order, each row followed by its children when
    // asked for, with the texts of their five cells.
    using CellVisitor = std::function<void(const std::string (&cells)[RESULT_COLUMN_COUNT])>;
    void ForEachRow(bool withChildren, const CellVisitor& visit) const;

protected:
    using Chunk = std::shared_ptr<uint8_t[]>;
    // A row as decoded from the arena; payload points at the bytes of its type.
    struct Entry
    {
        size_t row = 0;
        uint8_t kind = 0xff;
        int64_t time = 0;
        int64_t group = 0;
        int64_t param = 0;
        int64_t clockStart = 0;
        const uint8_t* payload = nullptr;
    };
    Entry Decode(size_t row) const;
    // A note row's text; the store and a snapshot keep them differently.
    virtual const std::string& GetNoteText(uint64_t note) const = 0;
    // After rows moved: the kept split belongs to another row by now.
    void ForgetTextLines() const
    {
        m_linesRow = SIZE_MAX;
        m_lines.clear();
    }

    // Per row: the arena chunk's number (high 32 bits) and the position in it.
    std::vector<uint64_t> m_offsets;
    // The chunks from number m_firstChunk on.
    std::deque<Chunk> m_chunks;
    uint64_t m_firstChunk = 0;
    // The clock starts that rows name by index: one per session seen.
    std::vector<int64_t> m_clockStarts;

private:
    void AppendOwnText(std::string& out, const Entry& entry, unsigned column) const;
    void AppendChildData(std::string& out, const Entry& entry, int64_t child) const;
    void FillValues(TranscriptRow& line, const Entry& entry) const;
    void FillChildValues(TranscriptRow& line, const Entry& entry, int64_t child) const;
    // The lines of a text row. The view asks for the lines of one row in
    // turn, so the last row's split is kept.
    const std::vector<wxString>& LinesOf(const Entry& entry) const;

    mutable size_t m_linesRow = SIZE_MAX;
    mutable std::vector<wxString> m_lines;
};

// The Time text of a record: "%H:%M:%S:%l" of the milliseconds as a time span,
// hours not wrapped at 24.
void AppendTimeText(std::string& out, int64_t milliseconds);

// The non-empty lines of a text with line feeds, blanks trimmed at both ends;
// none for a text without a line feed.
std::vector<wxString> SplitTextLines(const wxString& text);

// How a row is kept in the arena, shared by the store that writes it and the
// reader.
namespace ResultArena
{
// The kind of a row that holds no record; record rows carry their type code.
constexpr uint8_t kNoteKind = 0xff;
// The kind of a record whose type code does not fit below kNoteKind. Like
// every code beyond the known ones it has no Type tag and keeps its Data text;
// cut to a byte, a code would pass for another type, or for a note.
constexpr uint8_t kOtherKind = 0xfe;

// Integers are stored as variable-length numbers, signed ones zigzag-coded,
// so that the small values of a usual row take a byte each.
void PutUnsigned(std::vector<uint8_t>& out, uint64_t value);
void PutSigned(std::vector<uint8_t>& out, int64_t value);
uint64_t GetUnsigned(const uint8_t*& in);
int64_t GetSigned(const uint8_t*& in);
} // namespace ResultArena
