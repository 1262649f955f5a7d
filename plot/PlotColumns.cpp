/*
 * Reduces result rows or array elements to one PlotSpan per pixel column. Both decimators first
 * store the range and reset all columns, so an early return leaves a valid, empty plot. The stream
 * version walks the rows once through the index, while the trace version visits each element in
 * range.
 */
#include "plot/PlotColumns.h"

#include <algorithm>
#include <cmath>


PlotSpan PlotColumns::Total() const
{
    PlotSpan total;
    for (const PlotSpan& column : columns)
    {
        total.Add(column);
    }
    return total;
}

bool NewestClock(const CPlotRows& rows, int64_t& clock, size_t& row)
{
    // The test comes before the decrement, so row 0 is still visited. When no row has a clock, row
    // has wrapped around and means nothing.
    for (row = rows.GetRowCount(); row-- > 0;)
    {
        if (rows.GetRowClock(row, clock))
        {
            return true;
        }
    }
    return false;
}

bool OldestClock(const CPlotRows& rows, int64_t& clock)
{
    const size_t count = rows.GetRowCount();
    for (size_t row = 0; row < count; ++row)
    {
        if (rows.GetRowClock(row, clock))
        {
            return true;
        }
    }
    return false;
}

void DecimateStream(const CPlotRows& rows, const CPlotIndex& index, double first, double last,
                    size_t width, PlotColumns& out)
{
    out.first = first;
    out.last = last;
    out.columns.assign(width, PlotSpan());
    // Written as a negation so that a NaN bound is turned away too.
    if (width == 0 || !(last > first))
    {
        return;
    }
    const double step = (last - first) / static_cast<double>(width);
    size_t row = index.FindRowAtClock(rows, first, 0);
    for (size_t column = 0; column < width; ++column)
    {
        // The last column takes a row at `last` itself: the newest, when following.
        const double end = column + 1 == width ? std::nextafter(last, HUGE_VAL)
                                               : first + step * static_cast<double>(column + 1);
        const size_t next = index.FindRowAtClock(rows, end, row);
        if (next > row)
        {
            out.columns[column] = index.Span(rows, row, next);
        }
        // Each column starts where the previous one ended, so no row is counted twice.
        row = next;
    }
}

void DecimateTrace(const PlotArray& array, double first, double last, size_t width,
                   PlotColumns& out)
{
    out.first = first;
    out.last = last;
    out.columns.assign(width, PlotSpan());
    if (width == 0 || !(last > first) || array.elements == 0)
    {
        return;
    }
    // Element i stands at x = i; the columns split [first, last] evenly.
    const double scale = static_cast<double>(width) / (last - first);
    const size_t begin = static_cast<size_t>(std::max(0.0, std::ceil(first)));
    const double lastElement = std::min(std::floor(last), static_cast<double>(array.elements - 1));
    // The range can fall between two elements: 2.3 to 2.7 gives begin 3 and lastElement 2.
    if (lastElement < static_cast<double>(begin))
    {
        return;
    }
    const size_t end = static_cast<size_t>(lastElement) + 1;
    for (size_t element = begin; element < end; ++element)
    {
        // An element exactly at last would land one column too far: over 0 to 10 with 5 columns,
        // element 10 computes to 5 and is held at 4.
        const size_t column = std::min(
            width - 1, static_cast<size_t>((static_cast<double>(element) - first) * scale));
        PlotSpan& span = out.columns[column];
        for (unsigned channel = 0; channel < array.perElement; ++channel)
        {
            span.channels[channel].Add(array.Value(element, channel));
        }
    }
}
