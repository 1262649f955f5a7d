// Rows made by a test for the plot to read: results, arrays, other records
// and notes, with rows leaving from the front and clears as the list has them.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "plot/PlotRows.h"

// Row 0 is the oldest row still held, so every Drop shifts the numbers of the rest. A reader keeps
// in step through two counters: how many rows left the front, and how often everything was
// cleared.
class FakePlotRows : public CPlotRows
{
public:
    enum class Kind
    {
        Result,
        Other, // a send, an acknowledgement: a time, no values
        Note,  // no time
        Array
    };
    struct Row
    {
        Kind kind = Kind::Result;
        int64_t clock = 0;
        float values[kPlotChannels] = {};
        std::vector<float> floats; // an array's, perElement a element
        unsigned perElement = 1;
    };

    // Start shared by all rows; the times given to the Add methods are offsets from it.
    int64_t clockStart = 1700000000000;

    void AddResult(int64_t time, float v1, float v2, float v3)
    {
        Row row;
        row.clock = clockStart + time;
        row.values[0] = v1;
        row.values[1] = v2;
        row.values[2] = v3;
        rows.push_back(row);
    }
    void AddOther(int64_t time, Kind kind = Kind::Other)
    {
        Row row;
        row.kind = kind;
        row.clock = clockStart + time;
        rows.push_back(row);
    }
    void AddArray(int64_t time, std::vector<float> floats, unsigned perElement)
    {
        Row row;
        row.kind = Kind::Array;
        row.clock = clockStart + time;
        row.floats = std::move(floats);
        row.perElement = perElement;
        rows.push_back(row);
    }
    // The count must not exceed the rows held. Dropping 3 of 10 makes the old row 3 the new row 0
    // and raises gone by 3.
    void Drop(size_t count)
    {
        rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(count));
        gone += count;
    }
    void Clear()
    {
        // gone restarts at 0, so only the raised clear count tells a reader that its old rows are
        // void.
        rows.clear();
        gone = 0;
        ++clears;
    }

    size_t GetRowCount() const override { return rows.size(); }
    uint64_t GetRowsGone() const override { return gone; }
    uint64_t GetClearCount() const override { return clears; }
    bool GetRowClock(size_t row, int64_t& clock) const override
    {
        // Written even for a note; the return value says whether the clock counts.
        clock = rows[row].clock;
        return rows[row].kind != Kind::Note;
    }
    int64_t GetRowClockStart(size_t row) const override
    {
        return rows[row].kind == Kind::Note ? 0 : clockStart;
    }
    unsigned GetResultValues(size_t row, float (&values)[kPlotChannels]) const override
    {
        if (rows[row].kind != Kind::Result)
        {
            // No channels, and values stays as the caller left it, so callers must loop only up to
            // the returned count.
            return 0;
        }
        std::copy(std::begin(rows[row].values), std::end(rows[row].values), values);
        return kPlotChannels;
    }
    bool GetArray(size_t row, PlotArray& array) const override
    {
        if (rows[row].kind != Kind::Array)
        {
            return false;
        }
        // Points into the row's own vector, so the array can be used only as long as the row is
        // held and unchanged.
        array.floats = reinterpret_cast<const unsigned char*>(rows[row].floats.data());
        array.perElement = rows[row].perElement;
        // 3000 floats at 3 per element make 1000 elements; perElement must not be 0.
        array.elements = rows[row].floats.size() / rows[row].perElement;
        return true;
    }

    std::deque<Row> rows;
    uint64_t gone = 0;
    uint64_t clears = 0;
};
