// Regression tests of what the record text fuzz target found
// (tests/fuzz/fuzz_record_text.cpp, docs/fuzzing.md), each mended.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "data/SensorData.h"
#include "gui/ResultStore.h"
#include "tests/support/any_record.h"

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

} // namespace
