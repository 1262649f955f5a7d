// What the plot reads: the result list's rows, in place. The plot keeps no
// copy of them; it asks for a row's time and values as it draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// A result carries three values; an array element one or three.
constexpr unsigned kPlotChannels = 3;

// The elements of an array row as the rows keep them: floats, one or three
// per element, not necessarily aligned.
struct PlotArray
{
    const unsigned char* floats = nullptr;
    size_t elements = 0;
    unsigned perElement = 1;

    float Value(size_t element, unsigned channel) const
    {
        float value;
        std::memcpy(&value, floats + (element * perElement + channel) * sizeof(float),
                    sizeof(float));
        return value;
    }
};

class CPlotRows
{
public:
    virtual ~CPlotRows() = default;
    virtual size_t GetRowCount() const = 0;
    // Rows that left from the front since the rows began; they begin anew
    // at each clear, which GetClearCount counts.
    virtual uint64_t GetRowsGone() const = 0;
    virtual uint64_t GetClearCount() const = 0;
    // Milliseconds since 1970 of the row's time (its session's clock start
    // plus its Time); false for a row without one, such as a note.
    virtual bool GetRowClock(size_t row, int64_t& clock) const = 0;
    // The clock start of the row's session, so that times read as the list
    // shows them; 0 for a row without one.
    virtual int64_t GetRowClockStart(size_t row) const = 0;
    // The values of a result row; 0 for every other row.
    virtual unsigned GetResultValues(size_t row, float (&values)[kPlotChannels]) const = 0;
    // The elements of an array row; false for every other row.
    virtual bool GetArray(size_t row, PlotArray& array) const = 0;
};
