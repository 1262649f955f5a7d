#include "gui/ResultStore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include <wx/tokenzr.h>

#include "data/DataText.h"
#include "data/RecordCounters.h"
#include "data/SensorData.h"
#include "gui/CommandNames.h"

namespace
{

// Rows go into chunks of this size; a larger row gets a chunk of its own.
constexpr size_t kChunkSize = size_t(1) << 20;
// The kind of a row that holds no record; record rows carry their type code.
constexpr uint8_t kNoteKind = 0xff;
// The kind of a record whose type code does not fit below kNoteKind. Like
// every code beyond the known ones it has no Type tag and keeps its Data text;
// cut to a byte, a code would pass for another type, or for a note.
constexpr uint8_t kOtherKind = 0xfe;

// Integers are stored as variable-length numbers, signed ones zigzag-coded,
// so that the small values of a usual row take a byte each.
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
    PutUnsigned(out, (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
}

void PutFloat(std::vector<uint8_t>& out, float value)
{
    uint8_t bytes[sizeof(float)];
    std::memcpy(bytes, &value, sizeof(float));
    out.insert(out.end(), bytes, bytes + sizeof(float));
}

void PutFloats(std::vector<uint8_t>& out, std::initializer_list<float> values)
{
    for (float value : values)
    {
        PutFloat(out, value);
    }
}

void PutText(std::vector<uint8_t>& out, const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    PutUnsigned(out, utf8.length());
    out.insert(out.end(), utf8.data(), utf8.data() + utf8.length());
}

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
    return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1);
}

float GetFloat(const uint8_t* in, size_t index)
{
    float value;
    std::memcpy(&value, in + index * sizeof(float), sizeof(float));
    return value;
}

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
    char buffer[32];
    const int length =
        std::snprintf(buffer, sizeof(buffer), "%lld:", static_cast<long long>(index));
    out.append(buffer, static_cast<size_t>(length));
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
        size = 0 - size;
    }
    char buffer[48];
    const int length = std::snprintf(
        buffer, sizeof(buffer), "%02llu:%02u:%02u:%03u",
        static_cast<unsigned long long>(size / 3600000), static_cast<unsigned>(size / 60000 % 60),
        static_cast<unsigned>(size / 1000 % 60), static_cast<unsigned>(size % 1000));
    out.append(buffer, static_cast<size_t>(length));
}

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
        line.Trim(true).Trim(false);
        lines.push_back(line);
    }
    return lines;
}

// A row as decoded from the arena; payload points at the bytes of its type.
struct CResultStore::Entry
{
    size_t row = 0;
    uint8_t kind = kNoteKind;
    int64_t time = 0;
    int64_t group = 0;
    int64_t param = 0;
    const uint8_t* payload = nullptr;
};

CResultStore::CResultStore() = default;
CResultStore::~CResultStore()
{
    AddRecordCount(COUNT_ROWS_AT_EXIT, GetRecordRowCount());
}

size_t CResultStore::AddRecord(const CSensorData& record)
{
    m_scratch.clear();
    const SensorDataType type = record.GetType();
    m_scratch.push_back(type < kNoteKind ? static_cast<uint8_t>(type) : kOtherKind);
    PutSigned(m_scratch, record.GetTime());
    PutSigned(m_scratch, record.GetGroup());
    PutSigned(m_scratch, record.GetParam());
    switch (type)
    {
    case SDT_CMD_ACK:
        break;
    case SDT_STATE:
        PutSigned(m_scratch, static_cast<const CSensorState&>(record).m_state);
        break;
    case SDT_STILL_ALIVE:
        PutSigned(m_scratch, static_cast<const CSensorStillAlive&>(record).m_state);
        break;
    case SDT_STRING:
    {
        const wxString text = record.GetDataString();
        PutUnsigned(m_scratch, SplitTextLines(text).size());
        PutText(m_scratch, text);
        break;
    }
    case SDT_RESULT:
    {
        const auto& result = static_cast<const CSensorResult&>(record);
        PutFloats(m_scratch, {result.m_value1, result.m_value2, result.m_value3});
        break;
    }
    case SDT_FLOAT_LIMIT:
    {
        const auto& limit = static_cast<const CSensorFloatLimit&>(record);
        PutFloats(m_scratch, {limit.m_value1, limit.m_value2, limit.m_value3});
        break;
    }
    case SDT_FLOAT_PARAM:
        PutFloat(m_scratch, static_cast<const CSensorFloatParam&>(record).m_value);
        break;
    case SDT_RESULT_ARRAY:
    case SDT_AUX_RESULT_ARRAY:
    {
        const auto& array = static_cast<const CSensorResultArray&>(record);
        PutSigned(m_scratch, array.m_count);
        // The elements are those GetValues hands out, in order.
        float values[3];
        uint64_t elements = 0;
        while (array.GetValues(static_cast<int64_t>(elements), &values[0], &values[1], &values[2]))
        {
            ++elements;
        }
        PutUnsigned(m_scratch, elements);
        for (uint64_t element = 0; element < elements; ++element)
        {
            array.GetValues(static_cast<int64_t>(element), &values[0], &values[1], &values[2]);
            if (type == SDT_AUX_RESULT_ARRAY)
            {
                PutFloats(m_scratch, {values[0], values[1], values[2]});
            }
            else
            {
                PutFloat(m_scratch, values[0]);
            }
        }
        break;
    }
    case SDT_ENUM_PARAM:
        PutSigned(m_scratch, static_cast<const CSensorEnumParam&>(record).m_value);
        break;
    case SDT_LONG_PARAM:
        PutSigned(m_scratch, static_cast<const CSensorLongParam&>(record).m_value);
        break;
    case SDT_FEATURE:
        PutUnsigned(m_scratch, static_cast<const CSensorFeature&>(record).m_value);
        break;
    case SDT_ENUM_LIMIT:
    {
        const auto& limit = static_cast<const CSensorEnumLimit&>(record);
        PutSigned(m_scratch, limit.m_value1);
        PutSigned(m_scratch, limit.m_value2);
        break;
    }
    case SDT_LONG_LIMIT:
    {
        const auto& limit = static_cast<const CSensorLongLimit&>(record);
        for (int64_t value : {limit.m_value1, limit.m_value2, limit.m_value3})
        {
            PutSigned(m_scratch, value);
        }
        break;
    }
    case SDT_BIN_BLOCK:
        PutSigned(m_scratch, static_cast<const CSensorBinBlock&>(record).m_length);
        break;
    default:
        // Sends, errors and any other record keep their Data text as it is.
        PutText(m_scratch, record.GetDataString());
        break;
    }
    return Commit();
}

size_t CResultStore::AddNote()
{
    m_scratch.clear();
    m_scratch.push_back(kNoteKind);
    PutUnsigned(m_scratch, m_notes.size());
    m_notes.emplace_back();
    return Commit();
}

void CResultStore::SetNoteText(size_t row, const wxString& text)
{
    const Entry entry = Decode(row);
    if (entry.kind == kNoteKind)
    {
        const uint8_t* in = entry.payload;
        m_notes[GetUnsigned(in)] = std::string(text.utf8_str());
    }
}

void CResultStore::Clear()
{
    AddRecordCount(COUNT_DROPPED_CLEAR_ROWS, GetRecordRowCount());
    // Swapped out, so that the memory goes back rather than staying reserved.
    std::vector<uint64_t>().swap(m_offsets);
    std::vector<std::unique_ptr<uint8_t[]>>().swap(m_chunks);
    std::vector<std::string>().swap(m_notes);
    m_linesRow = SIZE_MAX;
    m_lines.clear();
    m_chunkUsed = 0;
    m_chunkSize = 0;
}

size_t CResultStore::Commit()
{
    const size_t size = m_scratch.size();
    if (m_chunks.empty() || m_chunkUsed + size > m_chunkSize)
    {
        m_chunkSize = std::max(kChunkSize, size);
        // Not zeroed: pages of the chunk stay unused until rows reach them.
        m_chunks.emplace_back(new uint8_t[m_chunkSize]);
        m_chunkUsed = 0;
    }
    std::memcpy(m_chunks.back().get() + m_chunkUsed, m_scratch.data(), size);
    m_offsets.push_back((static_cast<uint64_t>(m_chunks.size() - 1) << 32) | m_chunkUsed);
    m_chunkUsed += size;
    // A large text leaves no large scratch behind.
    if (m_scratch.capacity() > kChunkSize)
    {
        std::vector<uint8_t>().swap(m_scratch);
    }
    return m_offsets.size() - 1;
}

CResultStore::Entry CResultStore::Decode(size_t row) const
{
    const uint64_t offset = m_offsets[row];
    const uint8_t* in = m_chunks[offset >> 32].get() + (offset & 0xffffffffu);
    Entry entry;
    entry.row = row;
    entry.kind = *in++;
    if (entry.kind != kNoteKind)
    {
        entry.time = GetSigned(in);
        entry.group = GetSigned(in);
        entry.param = GetSigned(in);
    }
    entry.payload = in;
    return entry;
}

const std::vector<wxString>& CResultStore::LinesOf(const Entry& entry) const
{
    if (m_linesRow != entry.row)
    {
        const uint8_t* in = entry.payload;
        GetUnsigned(in);
        const std::string utf8 = GetStoredText(in);
        m_lines = SplitTextLines(wxString::FromUTF8(utf8.data(), utf8.size()));
        m_linesRow = entry.row;
    }
    return m_lines;
}

size_t CResultStore::GetChildCount(size_t row) const
{
    const Entry entry = Decode(row);
    const uint8_t* in = entry.payload;
    if (entry.kind == SDT_STRING)
    {
        return GetUnsigned(in);
    }
    if (IsArray(entry.kind))
    {
        GetSigned(in);
        return GetUnsigned(in);
    }
    return 0;
}

void CResultStore::AppendText(std::string& out, size_t row, int64_t child, unsigned column) const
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

wxString CResultStore::GetText(size_t row, int64_t child, unsigned column) const
{
    std::string text;
    AppendText(text, row, child, column);
    return wxString::FromUTF8(text.data(), text.size());
}

void CResultStore::AppendOwnText(std::string& out, const Entry& entry, unsigned column) const
{
    const uint8_t* in = entry.payload;
    if (entry.kind == kNoteKind)
    {
        if (column == COLUMN_DATA)
        {
            out += m_notes[GetUnsigned(in)];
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
        if (utf8.find('\n') == std::string::npos)
        {
            out += utf8;
            return;
        }
        const std::vector<wxString>& lines = LinesOf(entry);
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
        out += GetStoredText(in);
        return;
    }
}

void CResultStore::AppendChildData(std::string& out, const Entry& entry, int64_t child) const
{
    const uint8_t* in = entry.payload;
    if (entry.kind == SDT_STRING)
    {
        const std::vector<wxString>& lines = LinesOf(entry);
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

void CResultStore::ForEachRow(bool withChildren, const RowVisitor& visit) const
{
    std::string cells[RESULT_COLUMN_COUNT];
    auto clearCells = [&]
    {
        for (std::string& cell : cells)
        {
            cell.clear();
        }
    };
    for (size_t row = 0; row < m_offsets.size(); ++row)
    {
        const Entry entry = Decode(row);
        clearCells();
        for (unsigned column = 0; column < RESULT_COLUMN_COUNT; ++column)
        {
            AppendOwnText(cells[column], entry, column);
        }
        visit(cells);
        if (!withChildren || (entry.kind != SDT_STRING && !IsArray(entry.kind)))
        {
            continue;
        }
        const size_t children = GetChildCount(row);
        for (size_t child = 0; child < children; ++child)
        {
            clearCells();
            AppendIndexText(cells[COLUMN_TIME], static_cast<int64_t>(child));
            AppendChildData(cells[COLUMN_DATA], entry, static_cast<int64_t>(child));
            visit(cells);
        }
    }
}
