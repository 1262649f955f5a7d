// Where an axis gets its ticks and what they read: steps of 1, 2 or 5 times a
// power of ten for values, steps a clock reads well for times.
#pragma once

#include <string>
#include <vector>

struct PlotTick
{
    double value = 0;
    std::string label;
};

// About `most` ticks or fewer between low and high, none outside.
std::vector<PlotTick> ValueTicks(double low, double high, unsigned most);
// Milliseconds since 1970; labels read as the list's Time column does, the
// time since `zero` (a session's clock start) as hours:minutes:seconds, with
// the fraction of a second that the step needs.
std::vector<PlotTick> TimeTicks(double low, double high, unsigned most, double zero);
// A tick's value on an axis of ticks `step` apart reaching `magnitude`.
std::string ValueText(double value, double step, double magnitude);
// Milliseconds since zero as "00:00:12:345", the list's Time format.
std::string TimeText(double milliseconds);
