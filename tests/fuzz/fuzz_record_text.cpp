// The texts the program shows for records made of arbitrary library values:
// records of every data type (and type numbers that no record class has),
// with fuzzed times, groups, parameters, numbers, texts, binary bytes and
// small arrays, go into the result list's row store; every text is then made
// both from the record and from the store, and they must agree where the code
// says they do (data/DataText.h, gui/ResultStore.h, gui/VrxTermDlgClipboard.cpp):
// - Type, Data, Grp/Par and Command cells read as the record shows itself;
//   a text with line feeds shows its first line and " [...]";
// - a row has a child per array element or per line of such a text, whose
//   Time cell is "<index>:" and whose Data cell is the element or the line;
// - the walk the copy buttons use gives the same cells as single look-ups;
// - record rows have a Time text with more than one colon (the compact copy
//   tells them so from child rows), child rows exactly one, notes none;
// - the command name is the first table row of the pair, none for a 0.
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <wx/datetime.h>
#include <wx/init.h>

#include "data/DataText.h"
#include "data/SensorData.h"
#include "gui/CommandNames.h"
#include "gui/ResultStore.h"
#include "tests/support/any_record.h"

namespace
{

using vrxtest::CAnyRecord;

void Check(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

std::string Utf8(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

float AnyFloat(FuzzedDataProvider& in)
{
    const uint32_t bits = in.ConsumeIntegral<uint32_t>();
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

int64_t AnyInteger(FuzzedDataProvider& in)
{
    // Mostly small numbers, which the tables and the texts care about.
    switch (in.ConsumeIntegralInRange<int>(0, 3))
    {
    case 0:
        return in.ConsumeIntegralInRange<int64_t>(-2, 130);
    case 1:
        return in.ConsumeIntegral<int32_t>();
    default:
        return in.ConsumeIntegral<int64_t>();
    }
}

// A text as the window hands one over: valid UTF-8 without characters 0
// (the toolkit's conversions take a last 0 for the end of the text).
wxString AnyText(FuzzedDataProvider& in)
{
    std::string bytes = in.ConsumeRandomLengthString(512);
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
    return wxString::FromUTF8(bytes);
}

uint32_t AnyTypeNumber(FuzzedDataProvider& in)
{
    const uint32_t pick = in.ConsumeIntegralInRange<uint32_t>(0, SDT_FEATURE + 2);
    if (pick <= SDT_FEATURE)
    {
        return pick;
    }
    // Beyond the known codes: near them, at the store's byte boundary, or anything.
    return pick == SDT_FEATURE + 1 ? in.ConsumeIntegralInRange<uint32_t>(SDT_FEATURE + 1, 300)
                                   : in.ConsumeIntegral<uint32_t>();
}

// A record as a session builds it from the library's values.
std::unique_ptr<CSensorData> MakeRecord(FuzzedDataProvider& in)
{
    const uint32_t type = AnyTypeNumber(in);
    const int64_t time = AnyInteger(in);
    std::unique_ptr<CSensorData> record;
    switch (type)
    {
    case SDT_ERROR:
        record.reset(new CSensorError(AnyInteger(in), time));
        break;
    case SDT_STATE:
        record.reset(new CSensorState(AnyInteger(in), time));
        break;
    case SDT_STILL_ALIVE:
        record.reset(new CSensorStillAlive(AnyInteger(in), time));
        break;
    case SDT_CMD_SEND:
        record.reset(new CSensorCmdSend(AnyText(in), time));
        break;
    case SDT_CMD_ACK:
        record.reset(new CSensorCmdAck(time));
        break;
    case SDT_STRING:
    {
        // The session passes the length plus one; the library may fill every byte.
        const std::string bytes = in.ConsumeRandomLengthString(2048);
        const bool terminated = in.ConsumeBool();
        auto* text =
            new CSensorString(static_cast<int64_t>(bytes.size()) + (terminated ? 1 : 0), time);
        std::memcpy(text->m_buffer, bytes.data(), bytes.size());
        record.reset(text);
        break;
    }
    case SDT_RESULT:
    {
        auto* result = new CSensorResult(time);
        result->m_value1 = AnyFloat(in);
        result->m_value2 = AnyFloat(in);
        result->m_value3 = AnyFloat(in);
        record.reset(result);
        break;
    }
    case SDT_RESULT_ARRAY:
    case SDT_AUX_RESULT_ARRAY:
    {
        // Counts below 0 too: the record keeps none then.
        const int64_t count = in.ConsumeIntegralInRange<int64_t>(-3, 200);
        auto* array = new CSensorResultArray(count, type == SDT_AUX_RESULT_ARRAY, time);
        for (int64_t i = 0; i < array->m_count && in.remaining_bytes() > 0; ++i)
        {
            array->m_values1[i] = AnyFloat(in);
            array->m_values2[i] = AnyFloat(in);
            array->m_values3[i] = AnyFloat(in);
        }
        record.reset(array);
        break;
    }
    case SDT_ENUM_PARAM:
    {
        auto* param = new CSensorEnumParam(time);
        param->m_value = AnyInteger(in);
        record.reset(param);
        break;
    }
    case SDT_LONG_PARAM:
    {
        auto* param = new CSensorLongParam(time);
        param->m_value = AnyInteger(in);
        record.reset(param);
        break;
    }
    case SDT_FLOAT_PARAM:
    {
        auto* param = new CSensorFloatParam(time);
        param->m_value = AnyFloat(in);
        record.reset(param);
        break;
    }
    case SDT_ENUM_LIMIT:
    {
        auto* limit = new CSensorEnumLimit(time);
        limit->m_value1 = AnyInteger(in);
        limit->m_value2 = AnyInteger(in);
        record.reset(limit);
        break;
    }
    case SDT_LONG_LIMIT:
    {
        auto* limit = new CSensorLongLimit(time);
        limit->m_value1 = AnyInteger(in);
        limit->m_value2 = AnyInteger(in);
        limit->m_value3 = AnyInteger(in);
        record.reset(limit);
        break;
    }
    case SDT_FLOAT_LIMIT:
    {
        auto* limit = new CSensorFloatLimit(time);
        limit->m_value1 = AnyFloat(in);
        limit->m_value2 = AnyFloat(in);
        limit->m_value3 = AnyFloat(in);
        record.reset(limit);
        break;
    }
    case SDT_BIN_BLOCK:
    {
        const std::string bytes = in.ConsumeRandomLengthString(4096);
        auto* block = new CSensorBinBlock(in.ConsumeBool() ? -static_cast<int64_t>(bytes.size())
                                                           : static_cast<int64_t>(bytes.size()),
                                          time);
        std::memcpy(block->m_data, bytes.data(), static_cast<size_t>(block->m_length));
        record.reset(block);
        break;
    }
    case SDT_FEATURE:
    {
        auto* feature = new CSensorFeature(time);
        feature->m_value = static_cast<uint64_t>(AnyInteger(in));
        record.reset(feature);
        break;
    }
    default:
        // SDT_UNKNOWN and codes beyond the known ones.
        record.reset(new CAnyRecord(type, AnyText(in), time));
        break;
    }
    record->SetGroupParam(AnyInteger(in), AnyInteger(in));
    return record;
}

// The name of the table's first row of the pair, by a walk of the table.
const char* WalkCommandNames(int group, int param)
{
    if (group == 0 || param == 0)
    {
        return nullptr;
    }
    for (const CommandNameEntry* entry = g_commandNames; entry->name != nullptr; ++entry)
    {
        if (entry->group == group && entry->param == param)
        {
            return entry->name;
        }
    }
    return nullptr;
}

size_t Colons(const std::string& text)
{
    size_t colons = 0;
    for (char c : text)
    {
        colons += c == ':' ? 1 : 0;
    }
    return colons;
}

std::string IndexText(size_t index)
{
    return std::to_string(index) + ":";
}

struct Expected
{
    // Cells of the row itself.
    std::string cells[RESULT_COLUMN_COUNT];
    // Data cells of its children.
    std::vector<std::string> children;
};

Expected Expect(const CSensorData& record)
{
    Expected expected;
    std::string& time = expected.cells[COLUMN_TIME];
    AppendTimeText(time, record.GetTime());
    if (record.GetTime() > INT64_MIN && std::llabs(record.GetTime()) / 60000 <= INT32_MAX)
    {
        // The toolkit's span format, while its minutes fit in an int (it
        // wraps beyond) and short of the smallest int64, whose formatting
        // never ends there.
        const std::string toolkit =
            Utf8(wxTimeSpan::Milliseconds(record.GetTime()).Format("%H:%M:%S:%l"));
        if (time != toolkit)
        {
            std::fprintf(stderr, "time %lld: store <%s>, toolkit <%s>\n",
                         static_cast<long long>(record.GetTime()), time.c_str(), toolkit.c_str());
        }
        Check(time == toolkit, "the Time text is the toolkit's span format");
    }
    expected.cells[COLUMN_TYPE] = Utf8(record.GetTypeName());
    const wxString data = record.GetDataString();
    expected.cells[COLUMN_DATA] = Utf8(data);
    expected.cells[COLUMN_GROUP_PARAM] =
        std::to_string(record.GetGroup()) + "/" + std::to_string(record.GetParam());
    // The window's GetCommandName takes ints: the numbers are narrowed as there.
    const int group = static_cast<int>(record.GetGroup());
    const int param = static_cast<int>(record.GetParam());
    const char* name = FindCommandName(group, param);
    Check(name == WalkCommandNames(group, param), "the command name is the table's first row");
    expected.cells[COLUMN_COMMAND] = name != nullptr ? name : "";

    if (record.GetType() == SDT_STRING && data.Find('\n') != wxNOT_FOUND)
    {
        const std::vector<wxString> lines = SplitTextLines(data);
        expected.cells[COLUMN_DATA] = lines.empty() ? "" : Utf8(lines.front() + " [...]");
        for (const wxString& line : lines)
        {
            // Pieces are left out only when empty before trimming: a piece of
            // blanks or a carriage return alone stays, as an empty child.
            Check(wxString(line).Trim(true).Trim(false) == line,
                  "a text's child lines are trimmed");
            expected.children.push_back(Utf8(line));
        }
    }
    if (record.GetType() == SDT_RESULT_ARRAY || record.GetType() == SDT_AUX_RESULT_ARRAY)
    {
        const auto& array = static_cast<const CSensorResultArray&>(record);
        float value1 = 0, value2 = 0, value3 = 0;
        for (int64_t element = 0; array.GetValues(element, &value1, &value2, &value3); ++element)
        {
            std::string text;
            if (record.GetType() == SDT_AUX_RESULT_ARRAY)
            {
                DataText::AppendThreeFloats(text, value1, value2, value3);
            }
            else
            {
                DataText::AppendFloat(text, value1);
            }
            expected.children.push_back(text);
        }
        Check(expected.children.size() == static_cast<size_t>(array.m_count),
              "an array has as many elements as its count");
    }
    return expected;
}

std::string Cell(const CResultStore& store, size_t row, int64_t child, unsigned column)
{
    std::string appended = "prefix";
    store.AppendText(appended, row, child, column);
    const std::string text = Utf8(store.GetText(row, child, column));
    Check(appended == "prefix" + text, "AppendText appends what GetText gives");
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static wxInitializer initializer;
    // Library texts are read in the user's encoding; the program's users run UTF-8.
    std::setlocale(LC_ALL, "C.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    CResultStore store;
    std::vector<Expected> rows;
    std::vector<bool> isNote;
    for (int made = 0; made < 64 && in.remaining_bytes() > 0; ++made)
    {
        const int what = in.ConsumeIntegralInRange<int>(0, 15);
        if (what == 0)
        {
            // A note row, as the connect button leaves.
            const size_t row = store.AddNote();
            Check(row == rows.size(), "rows are numbered in order");
            Expected note;
            if (in.ConsumeBool())
            {
                const wxString text = AnyText(in);
                store.SetNoteText(row, text);
                note.cells[COLUMN_DATA] = Utf8(text);
            }
            rows.push_back(note);
            isNote.push_back(true);
            continue;
        }
        if (what == 1)
        {
            store.Clear();
            rows.clear();
            isNote.clear();
            continue;
        }
        const std::unique_ptr<CSensorData> record = MakeRecord(in);
        const size_t row = store.AddRecord(*record);
        Check(row == rows.size(), "rows are numbered in order");
        rows.push_back(Expect(*record));
        isNote.push_back(false);
        if (in.ConsumeBool())
        {
            // Setting a note's text on a record's row changes nothing.
            store.SetNoteText(row, "changed");
        }
    }

    Check(store.GetRowCount() == rows.size(), "one row per record or note");
    for (size_t row = 0; row < rows.size(); ++row)
    {
        const Expected& expected = rows[row];
        for (unsigned column = 0; column < RESULT_COLUMN_COUNT; ++column)
        {
            const std::string cell = Cell(store, row, CResultStore::OWN_ROW, column);
            if (cell != expected.cells[column])
            {
                auto hex = [](const std::string& text)
                {
                    std::string out;
                    char byte[4];
                    for (unsigned char c : text)
                    {
                        std::snprintf(byte, sizeof(byte), "%02x ", c);
                        out += byte;
                    }
                    return out;
                };
                std::fprintf(stderr, "row %zu column %u:\nstore  %s\nrecord %s\n", row, column,
                             hex(cell).c_str(), hex(expected.cells[column]).c_str());
            }
            Check(cell == expected.cells[column], "a row's cell reads as its record shows itself");
        }
        const size_t time = Colons(expected.cells[COLUMN_TIME]);
        Check(isNote[row] ? time == 0 : time > 1, "record rows have a full time text");
        Check(store.GetChildCount(row) == expected.children.size(), "children per row");
        for (size_t child = 0; child < expected.children.size(); ++child)
        {
            const auto index = static_cast<int64_t>(child);
            Check(Cell(store, row, index, COLUMN_TIME) == IndexText(child), "a child's index");
            Check(Cell(store, row, index, COLUMN_DATA) == expected.children[child],
                  "a child's data");
            for (unsigned column : {COLUMN_TYPE, COLUMN_GROUP_PARAM, COLUMN_COMMAND})
            {
                Check(Cell(store, row, index, column).empty(), "a child has no other cells");
            }
        }
        // Children beyond the last and below 0 have no texts.
        const auto beyond = static_cast<int64_t>(expected.children.size());
        Check(Cell(store, row, beyond, COLUMN_DATA).empty(), "no child beyond the last");
        Check(Cell(store, row, -2, COLUMN_DATA).empty(), "no child below 0");
    }

    // The walks of the copy buttons: with children and without.
    for (bool withChildren : {true, false})
    {
        size_t row = 0;
        size_t child = 0;
        bool inChildren = false;
        store.ForEachRow(withChildren,
                         [&](const std::string(&cells)[RESULT_COLUMN_COUNT])
                         {
                             Check(row < rows.size(), "the walk visits no more rows");
                             if (!inChildren)
                             {
                                 for (unsigned column = 0; column < RESULT_COLUMN_COUNT; ++column)
                                 {
                                     Check(cells[column] == rows[row].cells[column],
                                           "the walk's cells are the row's");
                                 }
                             }
                             else
                             {
                                 Check(cells[COLUMN_TIME] == IndexText(child) &&
                                           cells[COLUMN_DATA] == rows[row].children[child] &&
                                           Colons(cells[COLUMN_TIME]) == 1,
                                       "the walk's child cells are the child's");
                                 ++child;
                             }
                             const size_t children = withChildren ? rows[row].children.size() : 0;
                             if (!inChildren && children > 0)
                             {
                                 inChildren = true;
                                 child = 0;
                             }
                             else if (!inChildren || child == children)
                             {
                                 inChildren = false;
                                 ++row;
                             }
                         });
        Check(row == rows.size() && !inChildren, "the walk visits every row");
    }
    return 0;
}
