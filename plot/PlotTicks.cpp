/*
 * Turns an axis range into tick positions with labels. Each tick function first picks a step:
 * ValueTicks computes one from the range, TimeTicks looks one up in the table. Both then hand
 * TicksAt a label function, and it walks the whole multiples of the step inside the range. The
 * label format follows from the step, so the ticks of one axis share their precision. Nothing is
 * kept between calls.
 */
#include "plot/PlotTicks.h"

#include <cmath>
#include <cstdio>

namespace
{

// Rounds range / most up to 1, 2, 5 or 10 times a power of ten. Range 7 with most 5 gives rough
// 1.4 and power 1, so the step is 2.
double NiceStep(double range, unsigned most)
{
    // A most of 0 counts as 1, which avoids dividing by zero.
    const double rough = range / std::max(1u, most);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double factor : {1.0, 2.0, 5.0, 10.0})
    {
        if (factor * power >= rough)
        {
            return factor * power;
        }
    }
    // Reached when rounding in log10 or pow leaves even 10 * power just below rough.
    return 10 * power;
}

// Steps of a clock, in milliseconds.
constexpr double kTimeSteps[] = {1,     2,     5,      10,     20,      50,      100,     200,
                                 500,   1e3,   2e3,    5e3,    10e3,    15e3,    30e3,    60e3,
                                 120e3, 300e3, 600e3,  900e3,  1800e3,  3600e3,  7200e3,  10800e3,
                                 21600e3, 43200e3, 86400e3};

template <typename Label>
std::vector<PlotTick> TicksAt(double low, double high, double step, Label label)
{
    std::vector<PlotTick> ticks;
    // Written as a negation so that a NaN step is refused too.
    if (!(step > 0) || !std::isfinite(low) || !std::isfinite(high))
    {
        return ticks;
    }
    // A hair of slack: 2e-5 / 2e-6 is 10.000000000000002.
    const double first = std::ceil(low / step - 1e-9);
    // The same slack keeps a last tick that rounding puts just past high; the size limit bounds
    // the loop when the step is tiny for the range.
    for (double index = first; index * step <= high + step * 1e-9 && ticks.size() < 1000; ++index)
    {
        // Multiplying, not adding, keeps 0.3 from reading 0.30000000000000004.
        const double value = index * step;
        ticks.push_back({value, label(value)});
    }
    return ticks;
}

} // namespace

std::string ValueText(double value, double step, double magnitude)
{
    // Also catches negative zero, which would otherwise print with a minus sign.
    if (value == 0)
    {
        return "0";
    }
    char text[64];
    magnitude = std::max(magnitude, std::fabs(step));
    if (magnitude != 0 && (magnitude >= 1e6 || magnitude < 1e-4))
    {
        // Enough digits that two ticks a step apart read differently, the
        // same for every tick of an axis.
        const int digits = std::max(
            0, static_cast<int>(std::floor(std::log10(magnitude)) - std::floor(std::log10(step))));
        // With magnitude 2e6 and step 5e5 the exponents 6 and 5 give one digit: 1.5e+06.
        std::snprintf(text, sizeof(text), "%.*e", std::min(digits, 9), value);
        return text;
    }
    // Step 0.2 gives one decimal, step 20 none; 1e-9 keeps a logarithm just under a whole number
    // from adding one. Without a positive step, three decimals are used.
    const int decimals = step > 0 ? std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9))) : 3;
    std::snprintf(text, sizeof(text), "%.*f", std::min(decimals, 9), value);
    return text;
}

std::vector<PlotTick> ValueTicks(double low, double high, unsigned most)
{
    if (!(high > low))
    {
        return {};
    }
    const double step = NiceStep(high - low, most);
    const double magnitude = std::max(std::fabs(low), std::fabs(high));
    return TicksAt(low, high, step,
                   [step, magnitude](double value) { return ValueText(value, step, magnitude); });
}

std::string TimeText(double milliseconds)
{
    const bool negative = milliseconds < 0;
    // Rounding before splitting lets the carry reach every field: 59999.6 reads 00:01:00:000.
    // Hours do not wrap at 24.
    const long long total = std::llround(std::fabs(milliseconds));
    char text[48];
    std::snprintf(text, sizeof(text), "%s%02lld:%02lld:%02lld:%03lld", negative ? "-" : "",
                  total / 3600000, total / 60000 % 60, total / 1000 % 60, total % 1000);
    return text;
}

std::vector<PlotTick> TimeTicks(double low, double high, unsigned most, double zero)
{
    if (!(high > low))
    {
        return {};
    }
    const double rough = (high - low) / std::max(1u, most);
    // The largest step stands when no candidate reaches rough. Ten seconds with most 8 gives rough
    // 1250, so 2000 is taken.
    double step = kTimeSteps[sizeof(kTimeSteps) / sizeof(kTimeSteps[0]) - 1];
    for (double candidate : kTimeSteps)
    {
        if (candidate >= rough)
        {
            step = candidate;
            break;
        }
    }
    const int decimals = step >= 1000 ? 0 : step >= 100 ? 1 : step >= 10 ? 2 : 3;
    // Ticks fall on whole steps of the session's own time.
    std::vector<PlotTick> ticks = TicksAt(low - zero, high - zero, step,
                   [decimals](double since)
                   {
                       const bool negative = since < 0;
                       const double size = std::fabs(since);
                       // The slack can leave the fraction below a hair under zero, which llround
                       // turns into 0.
                       const long long seconds = static_cast<long long>(std::floor(size / 1000 + 1e-9));
                       char text[48];
                       int length = std::snprintf(text, sizeof(text), "%s%02lld:%02lld:%02lld",
                                                  negative ? "-" : "", seconds / 3600,
                                                  seconds / 60 % 60, seconds % 60);
                       if (decimals > 0)
                       {
                           const double fraction = size / 1000 - static_cast<double>(seconds);
                           const long long scaled =
                               std::llround(fraction * std::pow(10.0, decimals));
                           std::snprintf(text + length, sizeof(text) - length, ".%0*lld", decimals,
                                         scaled);
                       }
                       return std::string(text);
                   });
    // Labels were made from the time since zero; the positions go back to the axis's own clock.
    for (PlotTick& tick : ticks)
    {
        tick.value += zero;
    }
    return ticks;
}
