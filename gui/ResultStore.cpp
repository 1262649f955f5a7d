/*
 * Packs each record or note into a few bytes, appends them to chunks, and hands out frozen views
 * of a range of rows. AddRecord and AddNote build a row in m_scratch; Commit copies it into the
 * newest chunk and notes its chunk number and byte position in m_offsets. Chunk numbers run on as
 * old chunks are dropped, with m_firstChunk naming the oldest one held, so offsets stay valid.
 * Note texts and clock starts live outside the chunks, and rows refer to them by index. Exceeding
 * the row limit drops nothing until DropRowsOverLimit is called.
 */
#include "gui/ResultStore.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "data/RecordCounters.h"
#include "data/SensorData.h"

using namespace ResultArena;

namespace
{

// Rows go into chunks of this size; a larger row gets a chunk of its own.
constexpr size_t kChunkSize = size_t(1) << 20;
// The least chunk under a row limit: small chunks cost an allocation each.
constexpr size_t kLeastLimitedChunkSize = size_t(4) << 10;
// Under a row limit a chunk holds about this part of the limit, so that
// dropping one leaves most of the rows in place.
constexpr uint64_t kChunksPerLimit = 16;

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
    // The length counts UTF-8 bytes, not characters, and no terminator follows the text.
    const wxScopedCharBuffer utf8 = text.utf8_str();
    PutUnsigned(out, utf8.length());
    out.insert(out.end(), utf8.data(), utf8.data() + utf8.length());
}

// Some rows of a store, fixed when taken: the store's chunks are shared (they
// are never written again below their used end), the rest is copied.
class CResultRowsSnapshot : public CResultRows
{
public:
    CResultRowsSnapshot(std::vector<uint64_t> offsets, std::deque<Chunk> chunks,
                        uint64_t firstChunk, std::vector<int64_t> clockStarts,
                        std::vector<std::pair<uint64_t, std::string>> notes)
        : m_notes(std::move(notes))
    {
        m_offsets = std::move(offsets);
        m_chunks = std::move(chunks);
        m_firstChunk = firstChunk;
        m_clockStarts = std::move(clockStarts);
    }

private:
    const std::string& GetNoteText(uint64_t note) const override
    {
        // The search needs ascending note numbers. Snapshot collects notes in row order, which is
        // also the order AddNote numbers them in, so no sort is needed.
        const auto found = std::lower_bound(
            m_notes.begin(), m_notes.end(), note,
            [](const std::pair<uint64_t, std::string>& entry, uint64_t key)
            { return entry.first < key; });
        static const std::string none;
        return found != m_notes.end() && found->first == note ? found->second : none;
    }

    // By note number.
    std::vector<std::pair<uint64_t, std::string>> m_notes;
};

} // namespace

CResultStore::CResultStore() = default;
CResultStore::~CResultStore()
{
    AddRecordCount(COUNT_ROWS_AT_EXIT, GetRecordRowCount());
}

// Rows hold the index returned here, so a start must keep its place while rows exist. With 100 and
// 200 known, 200 gives 1 from the last entry, 100 gives 0 by the search, and 300 is appended as 2.
size_t CResultStore::ClockIndex(int64_t clockStart)
{
    // Rows come session after session: the last start is the one to match.
    if (m_clockStarts.empty() || m_clockStarts.back() != clockStart)
    {
        const auto known = std::find(m_clockStarts.begin(), m_clockStarts.end(), clockStart);
        if (known != m_clockStarts.end())
        {
            return static_cast<size_t>(known - m_clockStarts.begin());
        }
        m_clockStarts.push_back(clockStart);
    }
    return m_clockStarts.size() - 1;
}

// Writes kind, time, group, parameter and clock index, then a payload that depends on the type.
// Decoding relies on this order, so a change here needs the same change in the reader.
size_t CResultStore::AddRecord(const CSensorData& record)
{
    m_scratch.clear();
    const SensorDataType type = record.GetType();
    // Codes from kNoteKind up could be taken for a note, so they are stored as kOtherKind; the
    // switch below still goes by the record's own type.
    m_scratch.push_back(type < kNoteKind ? static_cast<uint8_t>(type) : kOtherKind);
    PutSigned(m_scratch, record.GetTime());
    PutSigned(m_scratch, record.GetGroup());
    PutSigned(m_scratch, record.GetParam());
    PutUnsigned(m_scratch, ClockIndex(record.GetClockStart()));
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
        // The number of elements has to precede the values, so a first pass counts and a second
        // one writes. Two elements take 24 value bytes for SDT_AUX_RESULT_ARRAY, with three floats
        // each, and 8 for SDT_RESULT_ARRAY.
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
        // The block's length is kept, not its bytes.
        PutSigned(m_scratch, static_cast<const CSensorBinBlock&>(record).m_length);
        break;
    default:
        // Sends, errors and any other record keep their Data text as it is.
        PutText(m_scratch, record.GetDataString());
        break;
    }
    return Commit();
}

// The arena row carries just the note's index in m_notes, because stored bytes are not rewritten
// while the text may still change. The text stays empty until SetNoteText.
size_t CResultStore::AddNote()
{
    m_scratch.clear();
    m_scratch.push_back(kNoteKind);
    PutUnsigned(m_scratch, m_notes.size());
    m_notes.emplace_back();
    ++m_noteRows;
    return Commit();
}

void CResultStore::SetNoteText(size_t row, const wxString& text)
{
    // A row that is not a note is left as it is. Snapshots taken earlier hold their own copy of
    // the text.
    const Entry entry = Decode(row);
    if (entry.kind == kNoteKind)
    {
        const uint8_t* in = entry.payload;
        m_notes[GetUnsigned(in)] = std::string(text.utf8_str());
    }
}

void CResultStore::Clear()
{
    // Counted first, because the count is derived from m_offsets and m_noteRows, both reset below.
    AddRecordCount(COUNT_DROPPED_CLEAR_ROWS, GetRecordRowCount());
    // Swapped out, so that the memory goes back rather than staying reserved.
    // Snapshots still being written keep the chunks they share.
    std::vector<uint64_t>().swap(m_offsets);
    std::deque<Chunk>().swap(m_chunks);
    std::vector<std::string>().swap(m_notes);
    std::vector<int64_t>().swap(m_clockStarts);
    m_firstChunk = 0;
    m_noteRows = 0;
    m_chunkUsed = 0;
    m_chunkSize = 0;
    m_bytesStored = 0;
    m_rowsStored = 0;
    m_rowsGone = 0;
    // Rises while m_rowsGone starts over at 0, so a reader can tell a reused row number from the
    // earlier row. The row limit stays in force.
    ++m_clearCount;
    ForgetTextLines();
}

void CResultStore::SetRowLimit(size_t rows)
{
    m_rowLimit = rows;
}

size_t CResultStore::NextChunkSize() const
{
    if (m_rowLimit == 0)
    {
        return kChunkSize;
    }
    // The average covers rows since the last clear, dropped ones included. With 3900 bytes in 100
    // rows it is 39 + 1 = 40; a limit of 16000 then asks for 40 * 16000 / 16 = 40000 bytes, about
    // 1000 rows. A limit of 1000 asks for 2500 and gets the least size, 4096.
    const uint64_t bytesPerRow = m_rowsStored > 0 ? m_bytesStored / m_rowsStored + 1 : 32;
    const uint64_t wanted = bytesPerRow * m_rowLimit / kChunksPerLimit;
    return static_cast<size_t>(
        std::clamp<uint64_t>(wanted, kLeastLimitedChunkSize, kChunkSize));
}

size_t CResultStore::Commit()
{
    const size_t size = m_scratch.size();
    // A row never spans two chunks: one that does not fit leaves the tail of the current chunk
    // unused.
    if (m_chunks.empty() || m_chunkUsed + size > m_chunkSize)
    {
        // A row larger than the usual size fills its chunk exactly, so the next row opens a new
        // one. Row positions therefore stay below kChunkSize and fit the low 32 bits of an offset.
        m_chunkSize = std::max(NextChunkSize(), size);
        // Not zeroed: pages of the chunk stay unused until rows reach them.
        m_chunks.emplace_back(new uint8_t[m_chunkSize]);
        m_chunkUsed = 0;
    }
    const uint64_t chunk = m_firstChunk + m_chunks.size() - 1;
    // Writing starts at the used end, above the rows a snapshot can refer to, so readers of a
    // shared chunk are not disturbed.
    std::memcpy(m_chunks.back().get() + m_chunkUsed, m_scratch.data(), size);
    m_offsets.push_back((chunk << 32) | m_chunkUsed);
    m_chunkUsed += size;
    m_bytesStored += size;
    ++m_rowsStored;
    // A large text leaves no large scratch behind.
    if (m_scratch.capacity() > kChunkSize)
    {
        std::vector<uint8_t>().swap(m_scratch);
    }
    return m_offsets.size() - 1;
}

size_t CResultStore::DropRowsOverLimit()
{
    size_t dropped = 0;
    const int64_t recordRowsBefore = GetRecordRowCount();
    // Whole chunks go, so the count can end below the limit: of 1001 rows with a limit of 1000 and
    // 60 rows in the oldest chunk, 941 remain. Dropped entries stay in m_offsets until after the
    // loop, hence the subtraction.
    while (m_rowLimit > 0 && m_offsets.size() - dropped > m_rowLimit)
    {
        // The rows of the oldest chunk are the first rows.
        size_t inChunk = 0;
        while (dropped + inChunk < m_offsets.size() &&
               (m_offsets[dropped + inChunk] >> 32) == m_firstChunk)
        {
            // Decoding reads the chunk, so it must come before pop_front.
            const Entry entry = Decode(dropped + inChunk);
            if (entry.kind == kNoteKind)
            {
                const uint8_t* in = entry.payload;
                // The text is freed but its slot stays: notes are found by index, and erasing one
                // would shift the later ones.
                std::string().swap(m_notes[GetUnsigned(in)]);
                --m_noteRows;
            }
            ++inChunk;
        }
        dropped += inChunk;
        m_chunks.pop_front();
        // Moves with pop_front, so that a chunk's number minus m_firstChunk stays its place in
        // m_chunks.
        ++m_firstChunk;
        if (m_chunks.empty())
        {
            m_chunkUsed = 0;
            m_chunkSize = 0;
        }
    }
    if (dropped > 0)
    {
        m_offsets.erase(m_offsets.begin(), m_offsets.begin() + static_cast<ptrdiff_t>(dropped));
        // Keeps row numbers steady: after 60 rows go, the row at index 70 is at 10, and 60 + 10 is
        // still 70.
        m_rowsGone += dropped;
        ForgetTextLines();
        // Both m_noteRows and m_offsets have shrunk by now, so the difference is record rows
        // alone: 60 dropped rows with 2 notes among them count as 58.
        AddRecordCount(COUNT_DROPPED_LIMIT_ROWS, recordRowsBefore - GetRecordRowCount());
    }
    return dropped;
}

std::unique_ptr<CResultRows> CResultStore::Snapshot(size_t first, size_t last) const
{
    // Bounds are clamped: rows 50 to 100 of 80 become 50 to 80, and a first beyond last gives an
    // empty snapshot. No lock is taken, so the store must not change during the call.
    last = std::min(last, m_offsets.size());
    first = std::min(first, last);
    std::vector<uint64_t> offsets(m_offsets.begin() + static_cast<ptrdiff_t>(first),
                                  m_offsets.begin() + static_cast<ptrdiff_t>(last));
    std::deque<Chunk> chunks;
    uint64_t firstChunk = m_firstChunk;
    std::vector<std::pair<uint64_t, std::string>> notes;
    if (!offsets.empty())
    {
        // Copied offsets keep their chunk numbers, so the snapshot needs the number of its own
        // first chunk. With m_firstChunk 5 and rows in chunks 7 and 8, places 2 and 3 of m_chunks
        // are shared and firstChunk becomes 7.
        firstChunk = offsets.front() >> 32;
        const uint64_t lastChunk = offsets.back() >> 32;
        chunks.assign(m_chunks.begin() + static_cast<ptrdiff_t>(firstChunk - m_firstChunk),
                      m_chunks.begin() + static_cast<ptrdiff_t>(lastChunk - m_firstChunk + 1));
        for (size_t row = first; row < last; ++row)
        {
            // Only notes are decoded: most rows are records.
            if (GetRowKind(row) != kNoteKind)
            {
                continue;
            }
            const uint8_t* in = Decode(row).payload;
            const uint64_t note = GetUnsigned(in);
            notes.emplace_back(note, m_notes[note]);
        }
    }
    // The clock starts go along whole, because the rows' indices count from the beginning of that
    // list.
    return std::make_unique<CResultRowsSnapshot>(std::move(offsets), std::move(chunks), firstChunk,
                                                 m_clockStarts, std::move(notes));
}
