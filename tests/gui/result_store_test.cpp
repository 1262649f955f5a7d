// The result list's row store and its flat line space: what a row keeps of a
// record reads back as the record itself shows it, and lines map to rows and
// back whichever rows are open.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/datetime.h>

#include "data/SensorData.h"
#include "gui/ResultListModel.h"
#include "gui/ResultStore.h"
#include "support/result_rows.h"

namespace
{

using vrxtest::Filled;
using vrxtest::MakeArray;
using vrxtest::MakeString;
using vrxtest::WithGroupParam;

// The ends of int64. ExtremeRecords uses them for groups, parameters and values, so that a store
// which keeps a number in fewer bits reads back a different text.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Gives one cell as UTF-8 bytes, so that comparisons do not depend on the locale. The child is
// CResultStore::OWN_ROW for the row's own line, or a child's index from 0.
std::string Text(const CResultStore& store, size_t row, int64_t child, unsigned column)
{
    return std::string(store.GetText(row, child, column).utf8_str());
}

TEST(ResultTimeText, MatchesTheToolkitsTimeSpanFormat)
{
    // The values sit at the carries and signs: 59999 is the last millisecond before a minute,
    // 3723004 is 01:02:03:004, and 86400000 and 360000000 are 24 and 100 hours, which stay in the
    // hours field because the format has no days. 1 << 40 no longer fits 32 bits.
    for (int64_t milliseconds :
         {int64_t(0), int64_t(1), int64_t(999), int64_t(59999), int64_t(3723004), int64_t(86400000),
          int64_t(360000000), int64_t(1) << 40, int64_t(-1), int64_t(-3723004)})
    {
        SCOPED_TRACE(milliseconds);
        std::string text;
        AppendTimeText(text, milliseconds);
        // The expected text comes from the toolkit at run time, so the two must agree on padding
        // and sign, not just on a text written down here.
        EXPECT_EQ(text, wxTimeSpan::Milliseconds(milliseconds).Format("%H:%M:%S:%l").utf8_str());
    }
}

// Values at the ends of their types, which the compact form must carry whole.
std::vector<std::unique_ptr<CSensorData>> ExtremeRecords()
{
    // Raw pointers first, because the elements of an initializer list can only be copied and a
    // unique_ptr cannot be. The loop below hands each one to its owner.
    std::vector<CSensorData*> records = {
        WithGroupParam(new CSensorError(-113, int64_t(1) << 40), kMin, kMax),
        WithGroupParam(new CSensorState(kMax, 0), 11, 3),
        new CSensorStillAlive(-5, 1),
        new CSensorCmdSend(wxString::FromUTF8("\xc2\xb5W Gr\xc3\xbc\xc3\x9f"
                                              "e \xe2\x98\x83"),
                           2),
        WithGroupParam(new CSensorCmdAck(3), 255, 255),
        Filled<CSensorResult>(new CSensorResult(4),
                              [](CSensorResult& r)
                              {
                                  // NaN equals nothing, itself included. The tests can still use
                                  // it because they compare the texts of the values and not the
                                  // floats.
                                  r.m_value1 = std::nanf("");
                                  r.m_value2 = -INFINITY;
                                  // The smallest positive float of all, a denormal: it would turn
                                  // to 0 if denormals were flushed on the way.
                                  r.m_value3 = FLT_TRUE_MIN;
                              }),
        Filled<CSensorEnumParam>(new CSensorEnumParam(5),
                                 [](CSensorEnumParam& r) { r.m_value = kMin; }),
        Filled<CSensorLongParam>(new CSensorLongParam(6),
                                 [](CSensorLongParam& r) { r.m_value = kMax; }),
        Filled<CSensorFloatParam>(new CSensorFloatParam(7),
                                  [](CSensorFloatParam& r) { r.m_value = -0.0f; }),
        Filled<CSensorEnumLimit>(new CSensorEnumLimit(8),
                                 [](CSensorEnumLimit& r)
                                 {
                                     r.m_value1 = kMin;
                                     r.m_value2 = -1;
                                 }),
        Filled<CSensorLongLimit>(new CSensorLongLimit(9),
                                 [](CSensorLongLimit& r)
                                 {
                                     r.m_value1 = kMax;
                                     r.m_value2 = kMin;
                                     r.m_value3 = 0;
                                 }),
        Filled<CSensorFloatLimit>(new CSensorFloatLimit(10),
                                  [](CSensorFloatLimit& r)
                                  {
                                      r.m_value1 = FLT_MAX;
                                      r.m_value2 = -FLT_MAX;
                                      // FLT_MIN is the smallest positive normal float, not the
                                      // most negative one; that is -FLT_MAX above.
                                      r.m_value3 = FLT_MIN;
                                  }),
        WithGroupParam(new CSensorBinBlock(3, 11), 1, 1),
        Filled<CSensorFeature>(new CSensorFeature(12),
                               [](CSensorFeature& r) { r.m_value = UINT64_MAX; }),
        MakeArray({std::nanf(""), FLT_TRUE_MIN, -FLT_MAX}, false, 13),
        MakeArray({1.0f, -2.0f}, true, 360000000),
        MakeString("no line feed", 14),
    };
    // The order of the list is kept, and RowsReadBackAsTheRecordsShowThemselves counts on its end:
    // the array of single values is third from last, the array of triples second from last. New
    // records belong before those.
    std::vector<std::unique_ptr<CSensorData>> owned;
    for (CSensorData* record : records)
    {
        owned.emplace_back(record);
    }
    return owned;
}

TEST(ResultStore, RowsReadBackAsTheRecordsShowThemselves)
{
    CResultStore store;
    const auto records = ExtremeRecords();
    for (const auto& record : records)
    {
        store.AddRecord(*record);
    }
    // Rows are read only after all records are in, so a record that spoils what the store kept of
    // an earlier one is noticed. The assertion stops the test before it reads rows that are not
    // there.
    ASSERT_EQ(store.GetRowCount(), records.size());
    for (size_t row = 0; row < records.size(); ++row)
    {
        const CSensorData& record = *records[row];
        SCOPED_TRACE(std::string(record.GetTypeName().utf8_str()) + " at row " +
                     std::to_string(row));
        EXPECT_EQ(Text(store, row, CResultStore::OWN_ROW, COLUMN_TIME),
                  wxTimeSpan::Milliseconds(record.GetTime()).Format("%H:%M:%S:%l").utf8_str());
        EXPECT_EQ(Text(store, row, CResultStore::OWN_ROW, COLUMN_TYPE),
                  record.GetTypeName().utf8_str());
        EXPECT_EQ(Text(store, row, CResultStore::OWN_ROW, COLUMN_DATA),
                  record.GetDataString().utf8_str());
        // Both numbers are compared in full. The first record has kMin and kMax here, so a store
        // that cut either of them short would fail.
        EXPECT_EQ(Text(store, row, CResultStore::OWN_ROW, COLUMN_GROUP_PARAM),
                  std::to_string(record.GetGroup()) + "/" + std::to_string(record.GetParam()));
    }
    // Element values of arrays come back bit for bit.
    float value1 = 0, value2 = 0, value3 = 0;
    // The cast is unchecked and rests on the order in ExtremeRecords: the third record from the
    // end must be a CSensorResultArray.
    const auto& array = static_cast<const CSensorResultArray&>(*records[records.size() - 3]);
    ASSERT_EQ(store.GetChildCount(records.size() - 3), 3u);
    for (int64_t element = 0; element < 3; ++element)
    {
        // The array was made with false, so a child shows value1 alone; the other two are only
        // there for the call.
        ASSERT_TRUE(array.GetValues(element, &value1, &value2, &value3));
        EXPECT_EQ(Text(store, records.size() - 3, element, COLUMN_DATA),
                  wxString::Format("%e", double(value1)).utf8_str());
        // A child has no time of its own. Its Time cell holds its index and a colon: "0:", "1:",
        // "2:".
        EXPECT_EQ(Text(store, records.size() - 3, element, COLUMN_TIME),
                  std::to_string(element) + ":");
    }
    // Made with true, the array has three values to an element. Child 1 is the element given as
    // -2, shown with its double and its triple.
    EXPECT_EQ(Text(store, records.size() - 2, 1, COLUMN_DATA),
              "-2.000000e+00; -4.000000e+00; -6.000000e+00");
    // This array has two elements, so child 2 is one past the last. Reading it must give an empty
    // text.
    EXPECT_EQ(Text(store, records.size() - 2, 2, COLUMN_DATA), "");
}

TEST(ResultStore, TextsLargerThanAnArenaChunkAndTheRowsAroundThem)
{
    // Over two MiB of lines, more than one chunk of the store's arena.
    std::string text;
    // A line takes 19 bytes and the digits of its number, so 120000 lines make 2888890 bytes,
    // about 2.75 MiB.
    const int lines = 120000;
    for (int line = 0; line < lines; ++line)
    {
        // The blank in front is there to be dropped: the texts expected below start with "line".
        // The line feed after the last line must not add an empty child.
        text += " line " + std::to_string(line) + " of the text\n";
    }
    const std::unique_ptr<CSensorData> before(new CSensorCmdSend("before", 1));
    const std::unique_ptr<CSensorData> big(MakeString(text, 2));
    const std::unique_ptr<CSensorData> after(new CSensorCmdSend("after", 3));

    CResultStore store;
    for (const CSensorData* record : {before.get(), big.get(), after.get()})
    {
        store.AddRecord(*record);
    }
    EXPECT_EQ(Text(store, 0, CResultStore::OWN_ROW, COLUMN_DATA), "before");
    // A text of several lines shows its first line in the row itself, with " [...]" for the rest;
    // the children hold all lines, the first included.
    EXPECT_EQ(Text(store, 1, CResultStore::OWN_ROW, COLUMN_DATA), "line 0 of the text [...]");
    ASSERT_EQ(store.GetChildCount(1), size_t(lines));
    EXPECT_EQ(Text(store, 1, lines - 1, COLUMN_DATA),
              "line " + std::to_string(lines - 1) + " of the text");
    EXPECT_EQ(Text(store, 2, CResultStore::OWN_ROW, COLUMN_DATA), "after");

    // A walk with children visits every line once, in order.
    size_t visited = 0;
    std::string last;
    store.ForEachRow(true,
                     [&](const std::string(&cells)[RESULT_COLUMN_COUNT])
                     {
                         ++visited;
                         last = cells[COLUMN_DATA];
                     });
    // Three rows and the 120000 children of the middle one: 120003 calls. The last cell being
    // "after" shows that the children come before the next row.
    EXPECT_EQ(visited, 3u + lines);
    EXPECT_EQ(last, "after");
}

TEST(ResultStore, NotesAndClear)
{
    CResultStore store;
    const std::unique_ptr<CSensorData> before(MakeString("old\nlines", 5));
    store.AddRecord(*before);
    ASSERT_EQ(Text(store, 0, 1, COLUMN_DATA), "lines");
    // AddNote returns the row of the note, which has no text until SetNoteText gives it one.
    const size_t note = store.AddNote();
    EXPECT_EQ(Text(store, note, CResultStore::OWN_ROW, COLUMN_DATA), "");
    store.SetNoteText(note, "Sensor Connected");
    // Setting a note's text on a record's row changes nothing.
    store.SetNoteText(0, "changed");
    for (unsigned column = 0; column < RESULT_COLUMN_COUNT; ++column)
    {
        // A note fills the Data column alone. Time, type and group must stay empty, not show
        // zeros.
        EXPECT_EQ(Text(store, note, CResultStore::OWN_ROW, column),
                  column == COLUMN_DATA ? "Sensor Connected" : "");
    }
    EXPECT_EQ(Text(store, 0, CResultStore::OWN_ROW, COLUMN_DATA), "old [...]");

    // After a clear, rows count from 0 again and nothing of the old ones shows.
    store.Clear();
    EXPECT_EQ(store.GetRowCount(), 0u);
    // The same shape as the record before the clear, two lines in row 0, but with another time and
    // text, so anything left over would show in the cells read below.
    const std::unique_ptr<CSensorData> after(MakeString("new\ntext", 6));
    store.AddRecord(*after);
    EXPECT_EQ(Text(store, 0, CResultStore::OWN_ROW, COLUMN_TIME), "00:00:00:006");
    EXPECT_EQ(Text(store, 0, 1, COLUMN_DATA), "text");
}

// Every line of the view as (row, child), built from which rows are open.
std::vector<std::pair<size_t, int64_t>> ExpectedLines(const CResultListModel& model,
                                                      const std::set<size_t>& open)
{
    // A plain walk over the rows, slow but simple, which does not ask the model for any line. That
    // makes it a fair measure for Locate and GetLine.
    std::vector<std::pair<size_t, int64_t>> lines;
    for (size_t row = 0; row < model.GetStore().GetRowCount(); ++row)
    {
        // A hidden row is skipped with its children, even if it is in the open set.
        if (!model.IsShown(row))
        {
            continue;
        }
        lines.emplace_back(row, CResultStore::OWN_ROW);
        if (open.count(row) != 0)
        {
            for (size_t child = 0; child < model.GetStore().GetChildCount(row); ++child)
            {
                lines.emplace_back(row, static_cast<int64_t>(child));
            }
        }
    }
    return lines;
}

void ExpectLineMapping(const CResultListModel& model, const std::set<size_t>& open)
{
    const auto expected = ExpectedLines(model, open);
    // A wrong count ends this helper only, not the test that called it.
    ASSERT_EQ(model.GetLineCount(), expected.size());
    for (unsigned line = 0; line < expected.size(); ++line)
    {
        const CResultListModel::Line found = model.Locate(line);
        EXPECT_EQ(std::make_pair(found.row, found.child), expected[line]) << "line " << line;
        // GetLine and IsExpanded are asked once a row, at its own line. Hidden rows have no line
        // and are not asked about.
        if (expected[line].second == CResultStore::OWN_ROW)
        {
            EXPECT_EQ(model.GetLine(expected[line].first), line);
            EXPECT_EQ(model.IsExpanded(expected[line].first),
                      open.count(expected[line].first) != 0);
        }
    }
}

TEST(ResultListModel, LinesMapToRowsAndBackWhicheverRowsAreOpen)
{
    wxObjectDataPtr<CResultListModel> model(new CResultListModel());
    std::vector<std::unique_ptr<CSensorData>> records;
    for (int row = 0; row < 10; ++row)
    {
        CSensorData* record = nullptr;
        // Rows 1 and 9 get three children, row 4 two and row 7 five, so a mix-up of rows changes
        // the count of lines. With all four open there are 10 + 13 = 23 lines.
        if (row == 1 || row == 9)
        {
            record = MakeArray({1, 2, 3}, false, row);
        }
        else if (row == 4)
        {
            record = MakeString("a\nb", row);
        }
        else if (row == 7)
        {
            record = MakeArray({1, 2, 3, 4, 5}, true, row);
        }
        else
        {
            record = new CSensorCmdSend("plain", row);
        }
        records.emplace_back(record);
        model->AppendRecord(*record);
    }
    std::set<size_t> open;
    ExpectLineMapping(*model, open);
    // Opened out of order, then closed from the middle.
    for (size_t row : {7, 1, 9, 4})
    {
        SCOPED_TRACE("open " + std::to_string(row));
        EXPECT_TRUE(model->Expand(row));
        open.insert(row);
        ExpectLineMapping(*model, open);
    }
    EXPECT_FALSE(model->Expand(4)) << "already open";
    EXPECT_FALSE(model->Expand(0)) << "no children";
    // Row 4 closes while rows 1 and 7 are open on either side of it: only the lines below it may
    // move.
    for (size_t row : {4, 1})
    {
        SCOPED_TRACE("close " + std::to_string(row));
        EXPECT_TRUE(model->Collapse(row));
        open.erase(row);
        ExpectLineMapping(*model, open);
    }
    EXPECT_FALSE(model->Collapse(1)) << "already closed";

    // Rows appended below open ones follow them.
    const std::unique_ptr<CSensorData> later(new CSensorCmdSend("later", 10));
    model->AppendRecord(*later);
    ExpectLineMapping(*model, open);

    model->Clear();
    EXPECT_EQ(model->GetLineCount(), 0u);
    // Row 7 was open when the list was cleared. Its open state must go too, or a new row 7 would
    // start open.
    EXPECT_FALSE(model->IsExpanded(7));
}

TEST(ResultListModel, AFilterHidesRowsInPlaceAndOpenRowsStayOpen)
{
    wxObjectDataPtr<CResultListModel> model(new CResultListModel());
    // Chunks made for the limit from the start, so that rows leave a few
    // chunks at a time.
    constexpr size_t kLimit = 2000;
    model->SetRowLimit(kLimit);
    std::vector<std::unique_ptr<CSensorData>> records;
    auto append = [&](int row)
    {
        // Every third row, from row 1 on, is an array with two children; the others are sends, the
        // kind hidden below. The rows opened in this test, 4, 7, 10 and 2998, are all arrays.
        CSensorData* record = row % 3 == 1
                                  ? static_cast<CSensorData*>(MakeArray({1, 2}, false, row))
                                  : new CSensorCmdSend("plain", row);
        records.emplace_back(record);
        model->AppendRecord(*record);
    };
    for (int row = 0; row < 12; ++row)
    {
        append(row);
    }
    EXPECT_TRUE(model->Expand(4));
    EXPECT_TRUE(model->Expand(7));
    std::set<size_t> open = {4, 7};

    // The set names the kinds to hide, so an empty one shows everything.
    RowKindSet sends;
    sends.set(SDT_CMD_SEND);
    model->SetHiddenKinds(sends);
    ExpectLineMapping(*model, open);
    // Of rows 0 to 11 only 1, 4, 7 and 10 are arrays. Rows 4 and 7 were opened before the filter
    // was set, so the view has 4 + 4 = 8 lines.
    EXPECT_EQ(model->GetShownRowCount(), 4u);
    EXPECT_FALSE(model->Expand(0)) << "a hidden row does not open";
    EXPECT_TRUE(model->Expand(10));
    open.insert(10);
    ExpectLineMapping(*model, open);

    // Rows that come are shown or not by their kind; rows that leave over the
    // limit take their open children with them, hidden or not.
    for (int row = 12; row < 3000; ++row)
    {
        append(row);
    }
    EXPECT_TRUE(model->Expand(2998));
    open.insert(2998);
    // All 3000 rows are still there under their old numbers, although the limit is 2000: they
    // leave only with DropRowsOverLimit.
    ExpectLineMapping(*model, open);
    model->DropRowsOverLimit();
    // How many rows leave depends on the chunks, so the number is taken from the store. It must be
    // over 10, so that the open rows 4, 7 and 10 are among them.
    const size_t gone = 3000 - model->GetStore().GetRowCount();
    ASSERT_GT(gone, 10u);
    ASSERT_LE(model->GetStore().GetRowCount(), kLimit);
    std::set<size_t> kept;
    for (size_t row : open)
    {
        if (row >= gone)
        {
            // The rows that stay count from 0 again. If 1000 rows left, the open row 2998 would
            // now be row 1998.
            kept.insert(row - gone);
        }
    }
    ExpectLineMapping(*model, kept);

    // Shown again: every row in its place, the open ones still open.
    model->SetHiddenKinds(RowKindSet());
    ExpectLineMapping(*model, kept);
    EXPECT_EQ(model->GetShownRowCount(), model->GetStore().GetRowCount());
}

} // namespace
