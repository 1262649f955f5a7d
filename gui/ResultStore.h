// The rows of the result list, kept compactly. A record leaves behind what its
// row shows (time, type, group and parameter, and the values or the text its
// Data column is made of, with the element values of an array) as a few bytes
// in an append-only arena (see ResultRows.h for reading them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "gui/ResultRows.h"

class CSensorData;

class CResultStore : public CResultRows
{
public:
    CResultStore();
    ~CResultStore() override;

    // Appends the record's row; the record is not kept.
    size_t AddRecord(const CSensorData& record);
    // Appends a row that holds no record: no time, type or numbers, and a
    // Data text set afterwards, as the connect button leaves.
    size_t AddNote();
    void SetNoteText(size_t row, const wxString& text);
    void Clear();

    // Top-level rows that hold a record.
    int64_t GetRecordRowCount() const
    {
        return static_cast<int64_t>(m_offsets.size()) - m_noteRows;
    }

    // How many rows the list keeps at most, 0 for all. Rows leave in whole
    // chunks, oldest first, so chunks are made small enough that one holds a
    // small part of that many rows.
    void SetRowLimit(size_t rows);
    size_t GetRowLimit() const { return m_rowLimit; }
    bool IsOverRowLimit() const { return m_rowLimit > 0 && GetRowCount() > m_rowLimit; }
    // Drops the oldest chunks while there are more rows than the limit;
    // returns how many rows went. Rows keep their order; the rest move up.
    size_t DropRowsOverLimit();
    // Rows that left over the limit since the last clear, and the clears so
    // far: a reader that numbers rows by these keeps its place as rows go.
    uint64_t GetRowsGone() const { return m_rowsGone; }
    uint64_t GetClearCount() const { return m_clearCount; }

    // The rows [first, last) as they are now, readable on any thread while
    // the store goes on: it shares the store's chunks.
    std::unique_ptr<CResultRows> Snapshot(size_t first, size_t last) const;

private:
    const std::string& GetNoteText(uint64_t note) const override { return m_notes[note]; }
    // Stores the bytes made in m_scratch as the next row.
    size_t Commit();
    size_t NextChunkSize() const;
    size_t ClockIndex(int64_t clockStart);

    size_t m_chunkUsed = 0;
    size_t m_chunkSize = 0;
    // Bytes and rows in the arena, for the chunk size under a row limit.
    uint64_t m_bytesStored = 0;
    uint64_t m_rowsStored = 0;
    size_t m_rowLimit = 0;
    uint64_t m_rowsGone = 0;
    uint64_t m_clearCount = 0;
    std::vector<std::string> m_notes;
    int64_t m_noteRows = 0;
    std::vector<uint8_t> m_scratch;
};
