// The pyramid's spans and the columns made from them against a plain scan of
// the same rows: after rows came, left from the front, or were cleared.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "FakePlotRows.h"
#include "plot/PlotColumns.h"
#include "plot/PlotIndex.h"

namespace
{

// The slow but plain reference: covers first up to but not including last. Rows without results
// return a count of 0 and add nothing, so a range of notes alone gives an empty span.
PlotSpan Scan(const FakePlotRows& rows, size_t first, size_t last)
{
    PlotSpan span;
    float values[kPlotChannels];
    for (size_t row = first; row < last; ++row)
    {
        const unsigned count = rows.GetResultValues(row, values);
        for (unsigned channel = 0; channel < count; ++channel)
        {
            span.channels[channel].Add(values[channel]);
        }
    }
    return span;
}

void ExpectSameSpan(const PlotSpan& expected, const PlotSpan& actual, const std::string& where)
{
    for (unsigned channel = 0; channel < kPlotChannels; ++channel)
    {
        SCOPED_TRACE(where + ", channel " + std::to_string(channel));
        EXPECT_EQ(expected.channels[channel].IsEmpty(), actual.channels[channel].IsEmpty());
        // Bounds are compared only for a filled channel; those of an empty one carry no meaning.
        if (!expected.channels[channel].IsEmpty())
        {
            EXPECT_EQ(expected.channels[channel].low, actual.channels[channel].low);
            EXPECT_EQ(expected.channels[channel].high, actual.channels[channel].high);
        }
    }
}

// Results with other rows and notes among them, a millisecond apart.
void AddMixedRows(FakePlotRows& rows, std::mt19937& random, size_t count, int64_t& time)
{
    std::uniform_real_distribution<float> value(-1000, 1000);
    // Time moves on for notes too, and the caller's variable keeps the last value, so a later call
    // continues with rising clocks.
    for (size_t row = 0; row < count; ++row, ++time)
    {
        // About one row in ten is another record and one in ten a note; the rest are results.
        switch (random() % 10)
        {
        case 0:
            rows.AddOther(time);
            break;
        case 1:
            rows.AddOther(time, FakePlotRows::Kind::Note);
            break;
        default:
            rows.AddResult(time, value(random), value(random), value(random));
        }
    }
}

// Needs at least one row, since the draws below divide by the count. Both the span and the row
// search are compared with their plain counterparts.
void ExpectSpansAsScanned(const CPlotIndex& index, const FakePlotRows& rows, std::mt19937& random)
{
    const size_t count = rows.GetRowCount();
    // Besides the whole, empty and single-row ranges, these have edges at or beside powers of 16:
    // 16, 256, 4096 and 65536.
    std::vector<std::pair<size_t, size_t>> ranges = {{0, count}, {0, 0}, {0, 1}, {count - 1, count},
                                                     {15, 17}, {16, 4096 + 32}, {255, 65536 + 3}};
    for (int draw = 0; draw < 200; ++draw)
    {
        const size_t first = random() % count;
        // The + 1 lets a range reach the end or be empty: with 10 rows and first 8, last is 8, 9
        // or 10.
        ranges.emplace_back(first, first + random() % (count - first + 1));
    }
    for (auto [first, last] : ranges)
    {
        // The fixed ranges may reach past the rows: with 5000 rows, 255..65539 becomes 255..5000.
        first = std::min(first, count);
        last = std::min(std::max(first, last), count);
        ExpectSameSpan(Scan(rows, first, last), index.Span(rows, first, last),
                       "rows " + std::to_string(first) + ".." + std::to_string(last));
        // The index finds the rows of a clock as the rows themselves do.
        int64_t clock = 0;
        double at = static_cast<double>(rows.clockStart);
        if (rows.GetRowClock(last == count ? count - 1 : last, clock))
        {
            // Shifts the clock by -1, 0 or 1, so the search is tried just before, on and just
            // after a row's time. If the row is a note, the start clock is used.
            at = static_cast<double>(clock) + (random() % 3) - 1.0;
        }
        EXPECT_EQ(FindRowAtClock(rows, at, first), index.FindRowAtClock(rows, at, first))
            << at - static_cast<double>(rows.clockStart) << " from " << first;
        // Later than every row: the end.
        EXPECT_EQ(count, index.FindRowAtClock(rows, at + 1e9, first));
    }
}

} // namespace

TEST(PlotIndexTest, SpansEqualAScanAsRowsComeLeaveAndAreCleared)
{
    // A fixed seed gives the same draws in each run, so a failure can be repeated.
    std::mt19937 random(7);
    FakePlotRows rows;
    CPlotIndex index;
    int64_t time = 0;

    // Taken in over several catch-ups, as ticks of a timer would.
    for (int tick = 0; tick < 7; ++tick)
    {
        // At least 70000 rows come together over the seven ticks, enough to pass 65536.
        AddMixedRows(rows, random, 10000 + random() % 5000, time);
        EXPECT_TRUE(index.CatchUp(rows));
    }
    // Nothing changed since the last catch-up, which the return value has to tell.
    EXPECT_FALSE(index.CatchUp(rows));
    ExpectSpansAsScanned(index, rows, random);

    // Rows leave from the front, at no block's edge.
    rows.Drop(12345);
    EXPECT_TRUE(index.CatchUp(rows));
    ExpectSpansAsScanned(index, rows, random);

    // More rows leave than were ever taken in before the next catch-up.
    AddMixedRows(rows, random, 3000, time);
    // Keeps 1000 of the 3000 rows just added: all rows the index had taken in are gone, and 2000
    // more left before it saw them.
    rows.Drop(rows.GetRowCount() - 1000);
    AddMixedRows(rows, random, 70000, time);
    EXPECT_TRUE(index.CatchUp(rows));
    ExpectSpansAsScanned(index, rows, random);

    rows.Clear();
    // True although no rows are left: the clear itself is a change that the index has to take in.
    EXPECT_TRUE(index.CatchUp(rows));
    EXPECT_TRUE(index.Span(rows, 0, 0).IsEmpty());
    AddMixedRows(rows, random, 5000, time);
    index.CatchUp(rows);
    ExpectSpansAsScanned(index, rows, random);
}

TEST(PlotIndexTest, ANotANumberOrAnInfinityIsNoPoint)
{
    FakePlotRows rows;
    CPlotIndex index;
    for (int64_t time = 0; time < 40; ++time)
    {
        float value = static_cast<float>(time);
        // The three odd values sit inside the range, at rows 20, 30 and 35, so the true bounds
        // still come from rows 0 and 39. An infinity taken as a point would replace one of them.
        value = time == 20 ? NAN : time == 30 ? INFINITY : time == 35 ? -INFINITY : value;
        rows.AddResult(time, value, 1, 1);
    }
    index.CatchUp(rows);
    const PlotSpan span = index.Span(rows, 0, 40);
    EXPECT_EQ(0, span.channels[0].low);
    EXPECT_EQ(39, span.channels[0].high);
}

TEST(PlotColumnsTest, EachColumnHoldsTheSpanOfTheRowsOfItsTime)
{
    std::mt19937 random(11);
    FakePlotRows rows;
    int64_t time = 0;
    AddMixedRows(rows, random, 50000, time);
    CPlotIndex index;
    index.CatchUp(rows);
    // The half puts the start between two clocks, while the end falls exactly on one, which tests
    // the inclusive upper bound.
    const double first = static_cast<double>(rows.clockStart) + 1234.5;
    const double last = static_cast<double>(rows.clockStart) + 40321;

    // From a single column for everything to more columns than the roughly 39000 milliseconds
    // shown, where many columns must stay empty.
    for (size_t width : {1u, 7u, 640u, 1600u, 100000u})
    {
        SCOPED_TRACE(width);
        PlotColumns columns;
        DecimateStream(rows, index, first, last, width, columns);
        ASSERT_EQ(width, columns.columns.size());
        const double step = (last - first) / static_cast<double>(width);
        // Rows by their own clocks, bounds of the last column inclusive.
        size_t row = FindRowAtClock(rows, first);
        for (size_t column = 0; column < width; ++column)
        {
            // Computed from the start each time and not by adding up steps, so rounding errors do
            // not pile up over 100000 columns.
            const double end = first + step * static_cast<double>(column + 1);
            size_t next = row;
            int64_t clock = 0;
            // A column takes the clocks before its end, and a row without a clock stays with the
            // column being filled. Only the last column also takes a clock equal to the end.
            while (next < rows.GetRowCount() &&
                   (!rows.GetRowClock(next, clock) || static_cast<double>(clock) < end ||
                    (column + 1 == width && static_cast<double>(clock) <= last)))
            {
                ++next;
            }
            ExpectSameSpan(Scan(rows, row, next), columns.columns[column],
                           "column " + std::to_string(column));
            // The next column starts where this one stopped, so no row is counted twice or left
            // out between them.
            row = next;
        }
    }
}

TEST(PlotColumnsTest, RowsAreFoundByTheirClock)
{
    FakePlotRows rows;
    rows.AddOther(0, FakePlotRows::Kind::Note);
    rows.AddResult(10, 1, 1, 1);
    rows.AddResult(10, 2, 2, 2);
    rows.AddOther(0, FakePlotRows::Kind::Note);
    rows.AddResult(30, 3, 3, 3);
    rows.AddOther(0, FakePlotRows::Kind::Note);
    const double zero = static_cast<double>(rows.clockStart);
    struct Case
    {
        double clock;
        size_t from;
        size_t row;
    };
    // The answer is the row after the last one earlier than the clock, counted from the given row.
    // For 10.5 that is row 3, the note ahead of the row at 30; for 31 it is the note at row 5. A
    // start past the rows, 9, gives their count, 6.
    for (const Case& c : {Case{zero, 0, 0}, Case{zero + 10, 0, 0}, Case{zero + 10.5, 0, 3},
                          Case{zero + 30, 0, 3}, Case{zero + 31, 0, 5}, Case{zero, 2, 2},
                          Case{zero, 9, 6}})
    {
        EXPECT_EQ(c.row, FindRowAtClock(rows, c.clock, c.from)) << c.clock - zero << " from " << c.from;
    }
}

TEST(PlotColumnsTest, ATraceSplitsItsElementsOverTheColumns)
{
    PlotArray array;
    std::vector<float> floats;
    for (int element = 0; element < 1000; ++element)
    {
        // Element 7 becomes 7, -7, 5: a rising, a falling and a constant channel, so the bounds of
        // a column tell which elements it took.
        floats.insert(floats.end(), {static_cast<float>(element), -static_cast<float>(element), 5});
    }
    // Taken once the vector is complete, since further inserts could move its storage.
    array.floats = reinterpret_cast<const unsigned char*>(floats.data());
    array.elements = 1000;
    array.perElement = 3;

    PlotColumns columns;
    // Both bounds are inclusive, so 1000 elements fall into 100 columns of 10: the first holds 0
    // to 9, the last 990 to 999.
    DecimateTrace(array, 0, 999, 100, columns);
    ASSERT_EQ(100u, columns.columns.size());
    EXPECT_EQ(0, columns.columns[0].channels[0].low);
    EXPECT_EQ(9, columns.columns[0].channels[0].high);
    EXPECT_EQ(-999, columns.columns[99].channels[1].low);
    EXPECT_EQ(5, columns.Total().channels[2].high);
    EXPECT_EQ(999, columns.Total().channels[0].high);

    // Zoomed in past the elements: a column per element at most, the rest empty.
    DecimateTrace(array, 10, 14, 40, columns);
    size_t filled = 0;
    for (const PlotSpan& column : columns.columns)
    {
        filled += column.IsEmpty() ? 0 : 1;
    }
    EXPECT_EQ(5u, filled);
    EXPECT_EQ(10, columns.Total().channels[0].low);
    EXPECT_EQ(14, columns.Total().channels[0].high);
}
