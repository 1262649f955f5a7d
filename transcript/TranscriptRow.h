// A line of the result list as the transcript writers see it: a top-level row
// or one of its children (an array element, a line of a text), with the texts
// its cells show and the numbers its Data column is made of. No toolkit types:
// the writers run on threads of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

enum ResultColumn : unsigned
{
    COLUMN_TIME = 0,
    COLUMN_TYPE = 1,
    COLUMN_DATA = 2,
    COLUMN_GROUP_PARAM = 3,
    COLUMN_COMMAND = 4,
    RESULT_COLUMN_COUNT = 5
};

// How a number of the Data column reads in the list: "%e" for floats,
// "%lld" for longs, "0x%08llx" for bit fields.
enum class RowValueKind : uint8_t
{
    Float,
    Decimal,
    Hex
};

struct RowValue
{
    RowValueKind kind = RowValueKind::Float;
    float real = 0;
    int64_t integer = 0; // Decimal, and Hex as its bits
};

struct TranscriptRow
{
    // The child's index for an array element or a line of a text; -1 for a
    // top-level row.
    int64_t child = -1;
    // A row of the program's own (the connect button's, a script's note): no
    // time, type or numbers, only its Data text.
    bool isNote = false;
    // Milliseconds since 1970 (UTC) of the time zero of the session that made
    // the record; 0 when unknown.
    int64_t clockStart = 0;
    // Milliseconds since that time zero: what the Time column shows.
    int64_t time = 0;
    int64_t group = 0;
    int64_t param = 0;
    // The list's five cells, UTF-8, exactly as the list shows them.
    const std::string* cells = nullptr;
    // The Data column's numbers: a result's or a limit's three, a parameter's
    // one, an array element's one or three. None for texts, arrays' own rows,
    // binary blocks, sends, errors, states and notes.
    RowValue values[3];
    unsigned valueCount = 0;

    bool IsChild() const { return child >= 0; }
};

// Rows to be written, read on the writer's thread: an immutable snapshot.
class CTranscriptSource
{
public:
    virtual ~CTranscriptSource() = default;
    // Top-level rows.
    virtual size_t GetRowCount() const = 0;
    using RowVisitor = std::function<void(const TranscriptRow&)>;
    // Visits the top-level rows [first, last), each followed by its children
    // when asked for. Without dataTextOfValues, a row whose Data column is
    // made of numbers may leave that cell empty: making its text costs more
    // than anything else in the row, and a CSV writer takes the numbers.
    virtual void VisitRows(size_t first, size_t last, bool withChildren, bool dataTextOfValues,
                           const RowVisitor& visit) const = 0;
};
