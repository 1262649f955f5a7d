/*
 * Reads result rows back out of packed byte chunks and turns them into cell text or typed values.
 * Decode finds a row by its offset, reads the head and leaves a pointer to the payload, whose
 * layout depends on the row's kind; the text, value, child and clock methods go on from there.
 * VisitRows builds whole transcript lines with the same helpers. LinesOf keeps the split lines of
 * one text row in the object, so even const calls can write to it, and two threads must not read
 * texts from one object at the same time.
 */
#include "gui/ResultRows.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include <wx/tokenzr.h>

#include "data/DataText.h"
#include "data/SensorData.h"
#include "gui/CommandNames.h"

using namespace ResultArena;

namespace ResultArena
{

// Writes seven bits a byte, lowest first, with the high bit set while more follow. 300 becomes
// 0xAC 0x02, and 0 still takes one byte.
void PutUnsigned(std::vector<uint8_t>& out, uint64_t value)
{
    while (value >= 0x80)
    {
        out.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

void PutSigned(std::vector<uint8_t>& out, int64_t value)
{
    // Folds the sign into the lowest bit so that small negative numbers stay short: 0, -1, 1, -2
    // become 0, 1, 2, 3. A plain cast would make -1 take ten bytes.
    PutUnsigned(out, (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
}

// Moves the caller's pointer past the number, which is how consecutive fields are read. The
// pointer must stand at the start of a number written by PutUnsigned, since only a byte with a
// clear high bit ends the loop.
uint64_t GetUnsigned(const uint8_t*& in)
{
    uint64_t value = 0;
    for (unsigned shift = 0;; shift += 7)
    {
        const uint8_t byte = *in++;
        value |= static_cast<uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0)
        {
            return value;
        }
    }
}

int64_t GetSigned(const uint8_t*& in)
{
    const uint64_t value = GetUnsigned(in);
    // Undoes the folding of PutSigned: 3 gives 1 ^ -1, which is -2.
    return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1);
}

} // namespace ResultArena

namespace
{

float GetFloat(const uint8_t* in, size_t index)
{
    float value;
    // Floats follow numbers of varying length and may lie at any address, so they are copied out;
    // reading through a float pointer would need alignment.
    std::memcpy(&value, in + index * sizeof(float), sizeof(float));
    return value;
}

// The length counts bytes, not characters. The pointer is passed by value, so the caller's own
// does not move past the text.
std::string GetStoredText(const uint8_t* in)
{
    const size_t length = GetUnsigned(in);
    return std::string(reinterpret_cast<const char*>(in), length);
}

void AppendUtf8(std::string& out, const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    out.append(utf8.data(), utf8.length());
}

void AppendIndexText(std::string& out, int64_t index)
{
    // The longest int64 text has 20 characters with its sign, so to_chars always has room.
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof(buffer), index).ptr);
    out += ':';
}

bool IsArray(uint8_t kind)
{
    return kind == SDT_RESULT_ARRAY || kind == SDT_AUX_RESULT_ARRAY;
}

// Floats per element as stored: only the first value of a plain array.
size_t ValuesPerElement(uint8_t kind)
{
    return kind == SDT_AUX_RESULT_ARRAY ? 3 : 1;
}

RowValue FloatValue(float value)
{
    RowValue number;
    number.kind = RowValueKind::Float;
    number.real = value;
    return number;
}

RowValue IntegerValue(RowValueKind kind, int64_t value)
{
    RowValue number;
    number.kind = kind;
    number.integer = value;
    return number;
}

} // namespace

void AppendTimeText(std::string& out, int64_t milliseconds)
{
    // Never seen from a sensor, a negative time reads as the toolkit's span
    // format writes it: a sign before the text of its size. The toolkit's own
    // formatting recurses without end for the smallest int64 (its negation
    // is itself), so the size is taken here, unsigned.
    uint64_t size = static_cast<uint64_t>(milliseconds);
    if (milliseconds < 0)
    {
        out += '-';
        // Unsigned subtraction wraps, so -1500 gives 1500 and the smallest int64 gives 2^63
        // without overflow.
        size = 0 - size;
    }
    // As "%02llu:%02u:%02u:%03u" writes it, without printf's cost per row.
    const uint64_t hours = size / 3600000;
    if (hours < 10)
    {
        out += '0';
    }
    // Hours have at least two digits but no upper limit, as they do not roll over into days.
    // 3723004 ms reads 01:02:03:004.
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof(digits), hours).ptr);
    const unsigned parts[] = {static_cast<unsigned>(size / 60000 % 60),
                              static_cast<unsigned>(size / 1000 % 60)};
    for (unsigned part : parts)
    {
        out += ':';
        out += static_cast<char>('0' + part / 10);
        out += static_cast<char>('0' + part % 10);
    }
    const unsigned millis = static_cast<unsigned>(size % 1000);
    out += ':';
    out += static_cast<char>('0' + millis / 100);
    out += static_cast<char>('0' + millis / 10 % 10);
    out += static_cast<char>('0' + millis % 10);
}

// A text without a line feed gives an empty list, not a list of one; AppendOwnText shows such a
// text whole.
std::vector<wxString> SplitTextLines(const wxString& text)
{
    std::vector<wxString> lines;
    if (text.Find('\n') == wxNOT_FOUND)
    {
        return lines;
    }
    // wxTOKEN_STRTOK leaves out the empty pieces between and after line feeds.
    wxStringTokenizer pieces(text, "\n", wxTOKEN_STRTOK);
    while (pieces.HasMoreTokens())
    {
        wxString line = pieces.GetNextToken();
        // Trimming also takes off a carriage return before the line feed. A piece of blanks alone
        // becomes an empty line and stays in the list, so it still counts as a child.
        line.Trim(true).Trim(false);
        lines.push_back(line);
    }
    return lines;
}


CResultRows::Entry CResultRows::Decode(size_t row) const
{
    // The upper 32 bits are a chunk number, the lower 32 the byte within that chunk. Chunk numbers
    // count on from m_firstChunk: if that is 3, offset 0x500000010 is byte 16 of m_chunks[2].
    const uint64_t offset = m_offsets[row];
    const uint8_t* in = m_chunks[(offset >> 32) - m_firstChunk].get() + (offset & 0xffffffffu);
    Entry entry;
    entry.row = row;
    entry.kind = *in++;
    // A note has no head: its payload follows the kind byte directly, and the time, group and
    // clock fields are not set here.
    if (entry.kind != kNoteKind)
    {
        // The fields have no fixed width, so they can only be read in the order they were stored.
        // The last one is an index into m_clockStarts, not the clock itself.
        entry.time = GetSigned(in);
        entry.group = GetSigned(in);
        entry.param = GetSigned(in);
        entry.clockStart = m_clockStarts[GetUnsigned(in)];
    }
    entry.payload = in;
    return entry;
}

// Reads the kind without decoding the head, which relies on it being the first byte of every row,
// notes included.
uint8_t CResultRows::GetRowKind(size_t row) const
{
    const uint64_t offset = m_offsets[row];
    return m_chunks[(offset >> 32) - m_firstChunk][offset & 0xffffffffu];
}

const std::vector<wxString>& CResultRows::LinesOf(const Entry& entry) const
{
    // One row's lines are kept, so going through the children of a text splits it once. The key is
    // the row index alone: the lines are right only while that index means the same row.
    if (m_linesRow != entry.row)
    {
        const uint8_t* in = entry.payload;
        // Skips the line count stored ahead of the text.
        GetUnsigned(in);
        const std::string utf8 = GetStoredText(in);
        m_lines = SplitTextLines(wxString::FromUTF8(utf8.data(), utf8.size()));
        m_linesRow = entry.row;
    }
    return m_lines;
}

bool CResultRows::GetRowClock(size_t row, int64_t& clock) const
{
    const Entry entry = Decode(row);
    // The clock is written for a note too, but the false returned tells the caller not to use it.
    clock = entry.clockStart + entry.time;
    return entry.kind != kNoteKind;
}

int64_t CResultRows::GetRowClockStart(size_t row) const
{
    return Decode(row).clockStart;
}

unsigned CResultRows::GetResultValues(size_t row, float (&values)[3]) const
{
    const Entry entry = Decode(row);
    if (entry.kind != SDT_RESULT)
    {
        // values is left untouched for other kinds, so the caller must go by the count returned.
        return 0;
    }
    for (size_t index = 0; index < 3; ++index)
    {
        values[index] = GetFloat(entry.payload, index);
    }
    return 3;
}

bool CResultRows::GetArrayFloats(size_t row, const uint8_t*& floats, size_t& elements,
                                 unsigned& perElement) const
{
    const Entry entry = Decode(row);
    if (!IsArray(entry.kind))
    {
        return false;
    }
    const uint8_t* in = entry.payload;
    // The first number is the count shown in the row's own text. The number of elements actually
    // stored follows it, and only that one bounds the floats.
    GetSigned(in);
    elements = static_cast<size_t>(GetUnsigned(in));
    perElement = static_cast<unsigned>(ValuesPerElement(entry.kind));
    // The pointer leads into the chunk itself, so it lasts no longer than the chunk, and its
    // floats may be unaligned.
    floats = in;
    return true;
}

size_t CResultRows::GetChildCount(size_t row) const
{
    const Entry entry = Decode(row);
    const uint8_t* in = entry.payload;
    if (entry.kind == SDT_STRING)
    {
        // The count stored ahead of the text saves splitting it here.
        return GetUnsigned(in);
    }
    if (IsArray(entry.kind))
    {
        GetSigned(in);
        return GetUnsigned(in);
    }
    return 0;
}

// Adds to out without clearing it. A child has text in the Time and Data columns only; the others
// stay empty.
void CResultRows::AppendText(std::string& out, size_t row, int64_t child, unsigned column) const
{
    const Entry entry = Decode(row);
    if (child == OWN_ROW)
    {
        AppendOwnText(out, entry, column);
    }
    else if (column == COLUMN_TIME)
    {
        AppendIndexText(out, child);
    }
    else if (column == COLUMN_DATA)
    {
        AppendChildData(out, entry, child);
    }
}

wxString CResultRows::GetText(size_t row, int64_t child, unsigned column) const
{
    std::string text;
    AppendText(text, row, child, column);
    return wxString::FromUTF8(text.data(), text.size());
}

void CResultRows::AppendOwnText(std::string& out, const Entry& entry, unsigned column) const
{
    const uint8_t* in = entry.payload;
    if (entry.kind == kNoteKind)
    {
        if (column == COLUMN_DATA)
        {
            // A note's payload is just a number by which GetNoteText finds the text. Its other
            // cells stay empty.
            out += GetNoteText(GetUnsigned(in));
        }
        return;
    }
    switch (column)
    {
    case COLUMN_TIME:
        AppendTimeText(out, entry.time);
        return;
    case COLUMN_TYPE:
        out += DataText::TypeTag(entry.kind);
        return;
    case COLUMN_GROUP_PARAM:
        DataText::AppendDecimal(out, entry.group);
        out += '/';
        DataText::AppendDecimal(out, entry.param);
        return;
    case COLUMN_COMMAND:
    {
        // Narrowed to int like the numbers the table holds.
        const char* name =
            FindCommandName(static_cast<int>(entry.group), static_cast<int>(entry.param));
        out += name != nullptr ? name : "";
        return;
    }
    case COLUMN_DATA:
        break;
    default:
        return;
    }
    // Each case must read the payload in the form its kind was stored in, since nothing in the
    // bytes tells a signed number from an unsigned one or a float.
    switch (entry.kind)
    {
    case SDT_CMD_ACK:
        return;
    case SDT_STATE:
    case SDT_STILL_ALIVE:
        out += DataText::StateText(GetSigned(in));
        return;
    case SDT_STRING:
    {
        GetUnsigned(in);
        const std::string utf8 = GetStoredText(in);
        // Texts of one line, which need no splitting, skip the conversion to wxString and back.
        if (utf8.find('\n') == std::string::npos)
        {
            out += utf8;
            return;
        }
        const std::vector<wxString>& lines = LinesOf(entry);
        // A text of nothing but line feeds has no lines, and front() on an empty vector is
        // undefined.
        if (!lines.empty())
        {
            AppendUtf8(out, lines.front() + " [...]");
        }
        return;
    }
    case SDT_RESULT:
    case SDT_FLOAT_LIMIT:
        DataText::AppendThreeFloats(out, GetFloat(in, 0), GetFloat(in, 1), GetFloat(in, 2));
        return;
    case SDT_FLOAT_PARAM:
        DataText::AppendFloat(out, GetFloat(in, 0));
        return;
    case SDT_RESULT_ARRAY:
    case SDT_AUX_RESULT_ARRAY:
        DataText::AppendCount(out, "Array", GetSigned(in));
        return;
    case SDT_ENUM_PARAM:
        // The cast keeps the bits, so -1 is passed on as 0xffffffffffffffff.
        DataText::AppendHex(out, static_cast<uint64_t>(GetSigned(in)));
        return;
    case SDT_FEATURE:
        DataText::AppendHex(out, GetUnsigned(in));
        return;
    case SDT_LONG_PARAM:
        DataText::AppendDecimal(out, GetSigned(in));
        return;
    case SDT_ENUM_LIMIT:
    case SDT_LONG_LIMIT:
    {
        const int values = entry.kind == SDT_ENUM_LIMIT ? 2 : 3;
        for (int value = 0; value < values; ++value)
        {
            out += value > 0 ? "; " : "";
            DataText::AppendHex(out, static_cast<uint64_t>(GetSigned(in)));
        }
        return;
    }
    case SDT_BIN_BLOCK:
        DataText::AppendCount(out, "Binblock", GetSigned(in));
        return;
    default:
        // The remaining kinds hold a plain text with no line count ahead of it, unlike SDT_STRING.
        out += GetStoredText(in);
        return;
    }
}

void CResultRows::AppendChildData(std::string& out, const Entry& entry, int64_t child) const
{
    const uint8_t* in = entry.payload;
    if (entry.kind == SDT_STRING)
    {
        const std::vector<wxString>& lines = LinesOf(entry);
        // A child outside the lines adds nothing, as with the array elements below.
        if (child >= 0 && static_cast<size_t>(child) < lines.size())
        {
            AppendUtf8(out, lines[static_cast<size_t>(child)]);
        }
        return;
    }
    if (!IsArray(entry.kind))
    {
        return;
    }
    GetSigned(in);
    const uint64_t elements = GetUnsigned(in);
    if (child < 0 || static_cast<uint64_t>(child) >= elements)
    {
        return;
    }
    const size_t perElement = ValuesPerElement(entry.kind);
    // With three floats an element, child 2 starts at float 6.
    const size_t first = static_cast<size_t>(child) * perElement;
    if (perElement == 1)
    {
        DataText::AppendFloat(out, GetFloat(in, first));
    }
    else
    {
        DataText::AppendThreeFloats(out, GetFloat(in, first), GetFloat(in, first + 1),
                                    GetFloat(in, first + 2));
    }
}

// Gives the numbers that AppendOwnText would write as text. Kinds without numbers leave valueCount
// as it was, and VisitRows takes a count of 0 as the sign that the Data cell needs its text.
void CResultRows::FillValues(TranscriptRow& line, const Entry& entry) const
{
    const uint8_t* in = entry.payload;
    auto add = [&line](RowValue value) { line.values[line.valueCount++] = value; };
    switch (entry.kind)
    {
    case SDT_RESULT:
    case SDT_FLOAT_LIMIT:
        for (size_t index = 0; index < 3; ++index)
        {
            add(FloatValue(GetFloat(in, index)));
        }
        return;
    case SDT_FLOAT_PARAM:
        add(FloatValue(GetFloat(in, 0)));
        return;
    case SDT_ENUM_PARAM:
        add(IntegerValue(RowValueKind::Hex, GetSigned(in)));
        return;
    case SDT_FEATURE:
        // A value above the int64 range turns negative here but keeps its bits, which is what a
        // Hex value stands for.
        add(IntegerValue(RowValueKind::Hex, static_cast<int64_t>(GetUnsigned(in))));
        return;
    case SDT_LONG_PARAM:
        add(IntegerValue(RowValueKind::Decimal, GetSigned(in)));
        return;
    case SDT_ENUM_LIMIT:
    case SDT_LONG_LIMIT:
    {
        const int values = entry.kind == SDT_ENUM_LIMIT ? 2 : 3;
        for (int value = 0; value < values; ++value)
        {
            add(IntegerValue(RowValueKind::Hex, GetSigned(in)));
        }
        return;
    }
    default:
        return;
    }
}

void CResultRows::FillChildValues(TranscriptRow& line, const Entry& entry, int64_t child) const
{
    // The line of a text has no values, so VisitRows writes its Data cell as text.
    if (!IsArray(entry.kind))
    {
        return;
    }
    const uint8_t* in = entry.payload;
    GetSigned(in);
    const uint64_t elements = GetUnsigned(in);
    if (child < 0 || static_cast<uint64_t>(child) >= elements)
    {
        return;
    }
    const size_t perElement = ValuesPerElement(entry.kind);
    for (size_t value = 0; value < perElement; ++value)
    {
        line.values[line.valueCount++] =
            FloatValue(GetFloat(in, static_cast<size_t>(child) * perElement + value));
    }
}

void CResultRows::VisitRows(size_t first, size_t last, bool withChildren, bool dataTextOfValues,
                            const RowVisitor& visit) const
{
    // One set of cells serves all lines, so a visitor must copy whatever it keeps beyond its call.
    // Reusing the strings also spares allocations for each row.
    std::string cells[RESULT_COLUMN_COUNT];
    auto clearCells = [&]
    {
        for (std::string& cell : cells)
        {
            cell.clear();
        }
    };
    // last may lie past the end; the second test stops at the last row held.
    for (size_t row = first; row < last && row < m_offsets.size(); ++row)
    {
        const Entry entry = Decode(row);
        clearCells();
        TranscriptRow line;
        FillValues(line, entry);
        for (unsigned column = 0; column < RESULT_COLUMN_COUNT; ++column)
        {
            // When the caller wants values instead of text, the Data cell stays empty for rows
            // that have some. An array's own row has none, so it still gets its count as text.
            if (column != COLUMN_DATA || dataTextOfValues || line.valueCount == 0)
            {
                AppendOwnText(cells[column], entry, column);
            }
        }
        line.isNote = entry.kind == kNoteKind;
        line.clockStart = entry.clockStart;
        line.time = entry.time;
        line.group = entry.group;
        line.param = entry.param;
        line.cells = cells;
        visit(line);
        // Kinds that cannot have children skip GetChildCount, which would decode the row again.
        if (!withChildren || (entry.kind != SDT_STRING && !IsArray(entry.kind)))
        {
            continue;
        }
        const size_t children = GetChildCount(row);
        for (size_t child = 0; child < children; ++child)
        {
            clearCells();
            AppendIndexText(cells[COLUMN_TIME], static_cast<int64_t>(child));
            TranscriptRow childLine;
            FillChildValues(childLine, entry, static_cast<int64_t>(child));
            if (dataTextOfValues || childLine.valueCount == 0)
            {
                AppendChildData(cells[COLUMN_DATA], entry, static_cast<int64_t>(child));
            }
            // The child takes its row's clock and time as numbers, while its Time cell holds the
            // index. Its group and param are not set.
            childLine.child = static_cast<int64_t>(child);
            childLine.clockStart = entry.clockStart;
            childLine.time = entry.time;
            childLine.cells = cells;
            visit(childLine);
        }
    }
}

void CResultRows::ForEachRow(bool withChildren, const CellVisitor& visit) const
{
    // Data text is asked for on every line, because a cell visitor is not given the values.
    VisitRows(0, m_offsets.size(), withChildren, true,
              [&visit](const TranscriptRow& line)
              {
                  // line.cells points to the first string of the array in VisitRows; the cast
                  // restores the array type with its length, which the visitor's parameter needs.
                  visit(*reinterpret_cast<const std::string(*)[RESULT_COLUMN_COUNT]>(line.cells));
              });
}
