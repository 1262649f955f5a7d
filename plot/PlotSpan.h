// The lowest and highest value of each curve over some points.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "plot/PlotRows.h"

struct PlotRange
{
    float low = std::numeric_limits<float>::infinity();
    float high = -std::numeric_limits<float>::infinity();

    bool IsEmpty() const { return !(low <= high); }
    void Add(float value)
    {
        // A NaN or an infinity is no point to draw: it would poison the
        // range, and the readout still tells it.
        if (std::isfinite(value))
        {
            low = std::min(low, value);
            high = std::max(high, value);
        }
    }
    void Add(const PlotRange& other)
    {
        low = std::min(low, other.low);
        high = std::max(high, other.high);
    }
};

struct PlotSpan
{
    PlotRange channels[kPlotChannels];

    void Add(const PlotSpan& other)
    {
        for (unsigned channel = 0; channel < kPlotChannels; ++channel)
        {
            channels[channel].Add(other.channels[channel]);
        }
    }
    bool IsEmpty() const
    {
        return std::all_of(std::begin(channels), std::end(channels),
                           [](const PlotRange& range) { return range.IsEmpty(); });
    }
};
