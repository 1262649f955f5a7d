#include "plot/PlotColumns.h"

#include <algorithm>
#include <cmath>

namespace
{

// A row's clock for searching: a row without one reads as the next row that
// has one, and as later than every clock when none follows.
double SearchClock(const CPlotRows& rows, size_t row)
{
    const size_t count = rows.GetRowCount();
    for (int64_t clock = 0; row < count; ++row)
    {
        if (rows.GetRowClock(row, clock))
        {
            return static_cast<double>(clock);
        }
    }
    return HUGE_VAL;
}

} // namespace

PlotSpan PlotColumns::Total() const
{
    PlotSpan total;
    for (const PlotSpan& column : columns)
    {
        total.Add(column);
    }
    return total;
}

size_t FindRowAtClock(const CPlotRows& rows, double clock, size_t from)
{
    const size_t count = rows.GetRowCount();
    if (from >= count || SearchClock(rows, from) >= clock)
    {
        return std::min(from, count);
    }
    // Galloping from `from`: the next column's rows are usually near.
    size_t low = from;
    size_t step = 1;
    size_t high = from + step;
    while (high < count && SearchClock(rows, high) < clock)
    {
        low = high;
        step *= 2;
        high = from + step;
    }
    high = std::min(high, count);
    // Now the row at low is before the clock, the row at high is not (or is the end).
    while (high - low > 1)
    {
        const size_t middle = low + (high - low) / 2;
        if (SearchClock(rows, middle) < clock)
        {
            low = middle;
        }
        else
        {
            high = middle;
        }
    }
    return high;
}

bool NewestClock(const CPlotRows& rows, int64_t& clock, size_t& row)
{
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
    if (width == 0 || !(last > first))
    {
        return;
    }
    const double step = (last - first) / static_cast<double>(width);
    size_t row = FindRowAtClock(rows, first);
    for (size_t column = 0; column < width; ++column)
    {
        // The last column takes a row at `last` itself: the newest, when following.
        const double end = column + 1 == width ? std::nextafter(last, HUGE_VAL)
                                               : first + step * static_cast<double>(column + 1);
        const size_t next = FindRowAtClock(rows, end, row);
        if (next > row)
        {
            out.columns[column] = index.Span(rows, row, next);
        }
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
    if (lastElement < static_cast<double>(begin))
    {
        return;
    }
    const size_t end = static_cast<size_t>(lastElement) + 1;
    for (size_t element = begin; element < end; ++element)
    {
        const size_t column = std::min(
            width - 1, static_cast<size_t>((static_cast<double>(element) - first) * scale));
        PlotSpan& span = out.columns[column];
        for (unsigned channel = 0; channel < array.perElement; ++channel)
        {
            span.channels[channel].Add(array.Value(element, channel));
        }
    }
}
