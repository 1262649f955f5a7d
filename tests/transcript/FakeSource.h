// Rows for the transcript writers' tests: a list made by hand.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "transcript/TranscriptFormat.h"
#include "transcript/TranscriptRow.h"

namespace transcripttest
{

struct FakeRow
{
    // row.cells is not set by the helpers below. CFakeSource::Visit points it at cells when the
    // row is handed out, because a pointer taken earlier would not follow the FakeRow through
    // copies and moves.
    TranscriptRow row;
    std::array<std::string, RESULT_COLUMN_COUNT> cells;
    std::vector<FakeRow> children;
};

// The Time cell of a record, as the list writes it.
inline std::string TimeCell(int64_t milliseconds)
{
    char buffer[48];
    // Hours are not wrapped into days, so 360000000 ms gives "100:00:00:000", while 1500 ms gives
    // "00:00:01:500".
    std::snprintf(
        buffer, sizeof(buffer), "%02lld:%02d:%02d:%03d",
        static_cast<long long>(milliseconds / 3600000), static_cast<int>(milliseconds / 60000 % 60),
        static_cast<int>(milliseconds / 1000 % 60), static_cast<int>(milliseconds % 1000));
    return buffer;
}

inline RowValue Real(float value)
{
    RowValue result;
    result.kind = RowValueKind::Float;
    result.real = value;
    return result;
}

inline RowValue Integer(RowValueKind kind, int64_t value)
{
    RowValue result;
    result.kind = kind;
    result.integer = value;
    return result;
}

// A record row; the Grp/Par cell from its group and parameter.
inline FakeRow Record(int64_t time, std::string type, std::string data, int64_t group = 0,
                      int64_t param = 0, std::string command = "",
                      std::vector<RowValue> values = {})
{
    FakeRow fake;
    fake.row.time = time;
    fake.row.group = group;
    fake.row.param = param;
    // The order is that of the list's columns. Group 11 with parameter 3 gives the cell "11/3".
    fake.cells = {TimeCell(time), std::move(type), std::move(data),
                  std::to_string(group) + "/" + std::to_string(param), std::move(command)};
    for (const RowValue& value : values)
    {
        // valueCount is both the next free slot and the final count. Callers must not pass more
        // values than row.values has room for.
        fake.row.values[fake.row.valueCount++] = value;
    }
    return fake;
}

inline FakeRow Note(std::string text)
{
    FakeRow fake;
    fake.row.isNote = true;
    // The other cells stay empty, the time among them.
    fake.cells[COLUMN_DATA] = std::move(text);
    return fake;
}

inline FakeRow Child(int64_t index, std::string data, std::vector<RowValue> values = {})
{
    FakeRow fake;
    fake.row.child = index;
    // An element shows its index where a record shows its time: index 7 gives "7:".
    fake.cells[COLUMN_TIME] = std::to_string(index) + ":";
    fake.cells[COLUMN_DATA] = std::move(data);
    for (const RowValue& value : values)
    {
        fake.row.values[fake.row.valueCount++] = value;
    }
    return fake;
}

inline FakeRow WithChildren(FakeRow parent, std::vector<FakeRow> children)
{
    parent.children = std::move(children);
    return parent;
}

class CFakeSource : public CTranscriptSource
{
public:
    explicit CFakeSource(std::vector<FakeRow> rows) : m_rows(std::move(rows)) {}

    // Called on the visiting thread before each top-level row, with its index.
    std::function<void(size_t)> beforeRow;

    size_t GetRowCount() const override { return m_rows.size(); }

    // Its rows keep every cell: the writer must not rely on one being empty.
    void VisitRows(size_t first, size_t last, bool withChildren, bool /*dataTextOfValues*/,
                   const RowVisitor& visit) const override
    {
        // The range is half open: last itself is not visited.
        for (size_t index = first; index < last; ++index)
        {
            // Calling an empty std::function would throw, so the hook is optional only through
            // this test.
            if (beforeRow)
            {
                beforeRow(index);
            }
            Visit(m_rows[index], visit);
            if (withChildren)
            {
                // Children follow their parent directly, and only one level deep: a child's own
                // children are not visited.
                for (const FakeRow& child : m_rows[index].children)
                {
                    Visit(child, visit);
                }
            }
        }
    }

private:
    static void Visit(const FakeRow& fake, const RowVisitor& visit)
    {
        // The copy's cells point into m_rows, so a visitor may use them only while this source
        // lives.
        TranscriptRow row = fake.row;
        row.cells = fake.cells.data();
        visit(row);
    }

    std::vector<FakeRow> m_rows;
};

// What a writer makes of the rows, in one string.
inline std::string Format(TranscriptFormat format, const CTranscriptSource& source)
{
    CTranscriptWriter writer(format);
    std::string out;
    writer.AppendHeader(out);
    // The writer decides whether children are visited, so a compact format gets the top-level rows
    // only.
    source.VisitRows(0, source.GetRowCount(), writer.WithChildren(), true,
                     [&](const TranscriptRow& row) { writer.AppendRow(out, row); });
    return out;
}

} // namespace transcripttest
