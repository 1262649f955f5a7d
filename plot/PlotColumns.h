// Points to pixel columns: for each column of the plot, the lowest and
// highest value of each curve among the points it covers. A frame then costs
// as much as the plot is wide, whatever the number of points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plot/PlotIndex.h"

struct PlotColumns
{
    // The x range the columns split evenly: milliseconds since 1970 for the
    // stream, element indexes for a trace.
    double first = 0;
    double last = 1;
    std::vector<PlotSpan> columns;

    double ColumnWidth() const { return (last - first) / static_cast<double>(columns.size()); }
    // The span of all columns.
    PlotSpan Total() const;
};

// The clock of the newest row that has one; false when none has.
bool NewestClock(const CPlotRows& rows, int64_t& clock, size_t& row);
bool OldestClock(const CPlotRows& rows, int64_t& clock);

// The result rows whose clock falls in [first, last], over `width` columns.
void DecimateStream(const CPlotRows& rows, const CPlotIndex& index, double first, double last,
                    size_t width, PlotColumns& out);
// The elements of an array whose index falls in [first, last].
void DecimateTrace(const PlotArray& array, double first, double last, size_t width,
                   PlotColumns& out);
