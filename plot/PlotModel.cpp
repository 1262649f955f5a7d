/*
 * Composes one frame's picture from the rows and finds the values under the pointer. Update brings
 * the index up to the rows and forgets a trace whose row has gone. Compose places the view along
 * x, reduces the data to column spans and only then fits y, since y follows what those spans hold.
 * Readout changes nothing and measures against the x range the view holds at that moment.
 */
#include "plot/PlotModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

const char* const kValueNames[kPlotChannels] = {"Value 1", "Value 2", "Value 3"};

void AppendValues(std::string& out, const float* values, unsigned count)
{
    char text[32];
    for (unsigned channel = 0; channel < count; ++channel)
    {
        // As the list's Data column writes a float.
        std::snprintf(text, sizeof(text), "%s%e", channel > 0 ? "; " : "",
                      static_cast<double>(values[channel]));
        out += text;
    }
}

} // namespace

bool CPlotModel::Update(const CPlotRows& rows)
{
    size_t row = 0;
    const bool hadTrace = m_hasTrace;
    if (m_hasTrace && !GetTraceRow(rows, row))
    {
        m_hasTrace = false;
    }
    // CatchUp stands on the left so that it runs on each call; behind the || it would be skipped
    // whenever the trace was just lost, and the index would lag behind the rows.
    return m_index.CatchUp(rows) || hadTrace != m_hasTrace;
}

void CPlotModel::ShowTrace(const CPlotRows& rows, size_t row)
{
    PlotArray array;
    m_hasTrace = row < rows.GetRowCount() && rows.GetArray(row, array);
    // Kept as a number that stays the same while rows leave from the front: row 5 with 1000 gone
    // is 1005, and once 1003 are gone GetTraceRow gives it back as row 2.
    m_traceRow = rows.GetRowsGone() + row;
    m_traceClear = rows.GetClearCount();
}

bool CPlotModel::GetTraceRow(const CPlotRows& rows, size_t& row) const
{
    const uint64_t gone = rows.GetRowsGone();
    // Numbers begin anew at a clear, so without the clear count an old number could name an
    // unrelated row. The test against gone comes before the subtraction, which would otherwise
    // wrap round to a huge unsigned value.
    if (!m_hasTrace || rows.GetClearCount() != m_traceClear || m_traceRow < gone ||
        m_traceRow - gone >= rows.GetRowCount())
    {
        return false;
    }
    row = static_cast<size_t>(m_traceRow - gone);
    return true;
}

void CPlotModel::Compose(const CPlotRows& rows, size_t width, unsigned xTicks, unsigned yTicks,
                         PlotPicture& picture)
{
    picture.mode = m_view.GetMode();
    // A picture may be used again for the next frame: empty text left in it would keep IsEmpty
    // true, and the paths with nothing to plot return without setting x ticks.
    picture.curveNames.clear();
    picture.emptyText.clear();
    picture.xTicks.clear();
    if (picture.mode == PlotMode::Stream)
    {
        ComposeStream(rows, width, xTicks, picture);
    }
    else
    {
        ComposeTrace(rows, width, xTicks, picture);
    }
    const PlotSpan total = picture.columns.Total();
    double low = HUGE_VAL;
    double high = -HUGE_VAL;
    for (const PlotRange& range : total.channels)
    {
        if (!range.IsEmpty())
        {
            low = std::min(low, static_cast<double>(range.low));
            high = std::max(high, static_cast<double>(range.high));
        }
    }
    m_view.FitY(low, high);
    picture.yLow = m_view.GetYLow();
    picture.yHigh = m_view.GetYHigh();
    picture.yTicks = ValueTicks(picture.yLow, picture.yHigh, yTicks);
}

void CPlotModel::ComposeStream(const CPlotRows& rows, size_t width, unsigned xTicks,
                               PlotPicture& picture)
{
    picture.xTitle = "Time since the session began (h:m:s)";
    int64_t newest = 0;
    int64_t oldest = 0;
    size_t newestRow = 0;
    if (!NewestClock(rows, newest, newestRow) || !OldestClock(rows, oldest))
    {
        picture.columns.columns.assign(width, PlotSpan());
        picture.emptyText = "No results to plot yet";
        return;
    }
    m_view.Place(static_cast<double>(oldest), static_cast<double>(newest));
    const PlotRangeX& x = m_view.GetX();
    DecimateStream(rows, m_index, x.first, x.last, width, picture.columns);
    picture.xTicks = TimeTicks(x.first, x.last, xTicks,
                               static_cast<double>(rows.GetRowClockStart(newestRow)));
    picture.curveNames.assign(kValueNames, kValueNames + kPlotChannels);
}

void CPlotModel::ComposeTrace(const CPlotRows& rows, size_t width, unsigned xTicks,
                              PlotPicture& picture)
{
    picture.xTitle = "Element index";
    size_t row = 0;
    PlotArray array;
    if (!GetTraceRow(rows, row) || !rows.GetArray(row, array))
    {
        picture.columns.columns.assign(width, PlotSpan());
        picture.emptyText = "Select an array row in the list to plot it";
        return;
    }
    // Indices run from 0 to elements - 1, so 100 elements span 0 to 99. An empty array is given 0
    // to 0, as subtracting from an unsigned zero would wrap.
    m_view.Place(0, array.elements > 0 ? static_cast<double>(array.elements - 1) : 0);
    const PlotRangeX& x = m_view.GetX();
    DecimateTrace(array, x.first, x.last, width, picture.columns);
    // Elements are whole numbers: no tick between two.
    picture.xTicks = ValueTicks(x.first, x.last, xTicks);
    picture.xTicks.erase(std::remove_if(picture.xTicks.begin(), picture.xTicks.end(),
                                        [](const PlotTick& tick)
                                        { return tick.value != std::floor(tick.value); }),
                         picture.xTicks.end());
    if (array.perElement == 1)
    {
        picture.curveNames.push_back("Element value");
    }
    else
    {
        // The raster draws no more channels than there are names, so the names must match the
        // values per element, at most kPlotChannels.
        picture.curveNames.assign(kValueNames, kValueNames + array.perElement);
    }
}

std::string CPlotModel::Readout(const CPlotRows& rows, double at) const
{
    const PlotRangeX& x = m_view.GetX();
    const double target = x.first + x.Width() * at;
    std::string text;
    if (m_view.GetMode() == PlotMode::Trace)
    {
        size_t row = 0;
        PlotArray array;
        if (!GetTraceRow(rows, row) || !rows.GetArray(row, array) || array.elements == 0)
        {
            return text;
        }
        const double nearest = std::round(target);
        // Tested while still a double: converting a negative value to size_t is undefined, and
        // Value does not check its bounds.
        if (nearest < 0 || nearest > static_cast<double>(array.elements - 1))
        {
            return text;
        }
        const size_t element = static_cast<size_t>(nearest);
        float values[kPlotChannels];
        for (unsigned channel = 0; channel < array.perElement; ++channel)
        {
            values[channel] = array.Value(element, channel);
        }
        text = std::to_string(element) + ": ";
        AppendValues(text, values, array.perElement);
        return text;
    }
    // The nearest result row on either side of the pointer's time.
    const size_t count = rows.GetRowCount();
    const size_t at_row = FindRowAtClock(rows, target);
    float values[kPlotChannels];
    size_t best = count;
    double bestDistance = HUGE_VAL;
    // Returns true at a result with a clock, which ends the walk on that side, as rows farther on
    // are no nearer in time. The strict comparison leaves a tie to the forward walk: with results
    // at 1400 and 1600 and a target of 1500, the later one wins.
    auto consider = [&](size_t row)
    {
        int64_t clock = 0;
        if (rows.GetResultValues(row, values) > 0 && rows.GetRowClock(row, clock))
        {
            const double distance = std::fabs(static_cast<double>(clock) - target);
            if (distance < bestDistance)
            {
                bestDistance = distance;
                best = row;
            }
            return true;
        }
        return false;
    };
    // Other rows between results are skipped, a bounded number of them.
    constexpr size_t kLookFar = 4096;
    for (size_t row = at_row, looked = 0; row < count && looked < kLookFar; ++row, ++looked)
    {
        if (consider(row))
        {
            break;
        }
    }
    // The test comes before the step down, so the walk begins at at_row - 1, still visits row 0,
    // and does not start at all when at_row is 0.
    for (size_t row = at_row, looked = 0; row-- > 0 && looked < kLookFar; ++looked)
    {
        if (consider(row))
        {
            break;
        }
    }
    // Only a point within the view is read out.
    if (best == count || bestDistance > x.Width())
    {
        return text;
    }
    int64_t clock = 0;
    rows.GetRowClock(best, clock);
    // Read again, because consider shares this buffer and the backward walk may have overwritten
    // it with a row that lost.
    const unsigned valueCount = rows.GetResultValues(best, values);
    text = TimeText(static_cast<double>(clock - rows.GetRowClockStart(best))) + "  ";
    AppendValues(text, values, valueCount);
    return text;
}
