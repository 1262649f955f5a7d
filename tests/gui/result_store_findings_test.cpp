// Regression tests of what the record text fuzz target found
// (tests/fuzz/fuzz_record_text.cpp, docs/fuzzing.md), each mended.
#include <clocale>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/SensorData.h"
#include "gui/ResultStore.h"
#include "tests/support/any_record.h"
#include "tests/support/locale_category.h"

namespace
{

using vrxtest::CAnyRecord;

std::string Text(const CResultStore& store, size_t row, unsigned column)
{
    return std::string(store.GetText(row, CResultStore::OWN_ROW, column).utf8_str());
}

// The store kept a type code in a byte: 0x102 passed for a state (2) and
// 0x1ff for a note, whose text was then looked up out of range.
TEST(ResultStoreFindings, TypeCodesBeyondAByteReadAsTheirRecords)
{
    CResultStore store;
    for (uint32_t type : {18u, 0xfeu, 0xffu, 0x102u, 0x106u, 0x1ffu, 0xffffffffu})
    {
        SCOPED_TRACE(type);
        const CAnyRecord record(type, "text of the record", 5);
        const size_t row = store.AddRecord(record);
        EXPECT_EQ(Text(store, row, COLUMN_TYPE), "");
        EXPECT_EQ(Text(store, row, COLUMN_DATA), "text of the record");
        EXPECT_EQ(Text(store, row, COLUMN_TIME), "00:00:00:005");
        EXPECT_EQ(Text(store, row, COLUMN_GROUP_PARAM), "0/0");
        EXPECT_EQ(store.GetChildCount(row), 0u);
    }
}

// The toolkit's span format recursed without end for the smallest int64 (its
// negation is itself): a stack overflow for a row's Time text.
TEST(ResultStoreFindings, TheSmallestTimeHasATimeText)
{
    std::string text;
    AppendTimeText(text, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(text, "-2562047788015:12:55:808");
    text.clear();
    AppendTimeText(text, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(text, "2562047788015:12:55:807");
    text.clear();
    AppendTimeText(text, -3723004);
    EXPECT_EQ(text, "-01:02:03:004");
}

// The C library's UTF-8 reads the forms of numbers beyond U+10FFFF (up to 31
// bits) as characters, which the toolkit then could not write as UTF-8: the
// text's cell was empty and the toolkit asserted. Bytes it cannot read at all
// emptied the whole text too. Each shows as U+FFFD, in the record's own text,
// the row's cells and children and the walk of the copies and saves.
TEST(ResultStoreFindings, BytesThatNameNoCharacterShowAsReplacements)
{
    const vrxtest::LocaleCategory ctype(LC_CTYPE, "C.UTF-8");
    ASSERT_TRUE(ctype.IsOk());
    const std::string r = "\xef\xbf\xbd";
    struct Case
    {
        const char* what;
        std::string bytes;
        std::string shown;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"the first beyond U+10FFFF", "A\xf4\x90\x80\x80Z", "A" + r + "Z", {}},
        {"the finding's", "\xf5\x8c\x81\x81ss", r + "ss", {}},
        {"the largest of four bytes", "\xf7\xbf\xbf\xbf", r, {}},
        {"five and six bytes",
         "A\xf8\x88\x80\x80\x80 \xfd\xbf\xbf\xbf\xbf\xbfZ",
         "A" + r + " " + r + "Z",
         {}},
        {"no UTF-8", "ok \xff\xfe", "ok " + r + r, {}},
        {"a lone surrogate", "A\xed\xa0\x80Z", "A" + r + r + r + "Z", {}},
        {"an overlong form", "A\xc0\x80Z", "A" + r + r + "Z", {}},
        {"a character cut at the end", "caf\xc3", "caf" + r, {}},
        {"lines",
         "first \xf4\x90\x80\x80\nsecond \xff\n",
         "first " + r + " [...]",
         {"first " + r, "second " + r}},
        // Characters stay as they are, the last and U+FFFD itself too.
        {"characters", "\xf4\x8f\xbf\xbf 23 \xc2\xb0" + r, "\xf4\x8f\xbf\xbf 23 \xc2\xb0" + r, {}},
    };
    CResultStore store;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CSensorString record(static_cast<int64_t>(c.bytes.size()) + 1, 5);
        std::memcpy(record.m_buffer, c.bytes.data(), c.bytes.size());
        if (c.lines.empty())
        {
            EXPECT_EQ(std::string(record.GetDataString().utf8_str()), c.shown);
        }
        const size_t row = store.AddRecord(record);
        EXPECT_EQ(Text(store, row, COLUMN_DATA), c.shown);
        ASSERT_EQ(store.GetChildCount(row), c.lines.size());
        for (size_t line = 0; line < c.lines.size(); ++line)
        {
            const auto child = static_cast<int64_t>(line);
            EXPECT_EQ(std::string(store.GetText(row, child, COLUMN_DATA).utf8_str()),
                      c.lines[line]);
        }
    }
    std::vector<std::string> walked;
    store.ForEachRow(true, [&](const std::string(&cells)[RESULT_COLUMN_COUNT])
                     { walked.push_back(cells[COLUMN_DATA]); });
    std::vector<std::string> expected;
    for (const Case& c : cases)
    {
        expected.push_back(c.shown);
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    }
    EXPECT_EQ(walked, expected);
}

} // namespace
