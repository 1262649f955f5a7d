/*
 * Keeps the visible x and y ranges and decides when new data may move them. Place sets x before a
 * frame and FitY sets y once the points in view are known, each only while its flags allow it.
 * Zooming and panning clear those flags, so the user's range survives later frames until Follow,
 * Autoscale or a mode change sets them again.
 */
#include "plot/PlotView.h"

#include <algorithm>
#include <cmath>

namespace
{

// The narrowest range shown: a millisecond of the stream, an element of a
// trace; zooming further would only divide rounding errors.
constexpr double kLeastWidth = 1;
constexpr double kLeastSpanSeconds = 0.1;
constexpr double kMostSpanSeconds = 24 * 3600;

} // namespace

void CPlotView::SetMode(PlotMode mode)
{
    if (mode != m_mode)
    {
        m_mode = mode;
        m_paused = false;
        m_fitY = true;
        m_traceWhole = true;
        // Makes the next Place set x even if Pause comes first.
        m_placed = false;
    }
}

void CPlotView::SetSpanSeconds(double seconds)
{
    if (std::isfinite(seconds))
    {
        m_spanSeconds = std::clamp(seconds, kLeastSpanSeconds, kMostSpanSeconds);
    }
}

void CPlotView::Follow()
{
    m_paused = false;
    m_fitY = true;
    m_traceWhole = true;
}

void CPlotView::Autoscale()
{
    m_fitY = true;
    m_traceWhole = true;
}

void CPlotView::Hold()
{
    if (m_mode == PlotMode::Stream)
    {
        m_paused = true;
    }
    else
    {
        m_traceWhole = false;
    }
}

void CPlotView::Place(double oldest, double newest)
{
    if (m_mode == PlotMode::Stream)
    {
        // With newest 60000 and a span of 10 seconds, x becomes 50000 to 60000.
        if (!m_paused || !m_placed)
        {
            m_x.last = newest;
            m_x.first = newest - m_spanSeconds * 1000;
        }
    }
    else if (m_traceWhole || !m_placed)
    {
        m_x.first = oldest;
        m_x.last = std::max(newest, oldest + kLeastWidth);
    }
    m_placed = true;
}

void CPlotView::FitY(double low, double high)
{
    if (!m_fitY)
    {
        return;
    }
    // Empty or NaN limits fall back to 0 to 1.
    if (!(low <= high))
    {
        low = 0;
        high = 1;
    }
    // A flat curve gets room above and below; any other a margin.
    const double margin = high > low ? (high - low) * 0.05
                                     : std::max(std::fabs(high) * 0.05, 0.5);
    // A range of 0 to 10 becomes -0.5 to 10.5; a flat 100 becomes 95 to 105.
    m_yLow = low - margin;
    m_yHigh = high + margin;
}

void CPlotView::ZoomX(double factor, double at)
{
    Hold();
    const double width = std::max(m_x.Width() * factor, kLeastWidth);
    // The anchor keeps its place on screen: 0 to 100 zoomed by 0.5 at 0.25 becomes 12.5 to 62.5,
    // with 25 still a quarter in.
    const double anchor = m_x.first + m_x.Width() * at;
    m_x.first = anchor - width * at;
    m_x.last = m_x.first + width;
}

void CPlotView::ZoomY(double factor, double at)
{
    m_fitY = false;
    const double height = (m_yHigh - m_yLow) * factor;
    // A height of zero, NaN or infinity would make later zooms useless, so the old range stays.
    if (!(height > 0) || !std::isfinite(height))
    {
        return;
    }
    const double anchor = m_yLow + (m_yHigh - m_yLow) * at;
    m_yLow = anchor - height * at;
    m_yHigh = m_yLow + height;
}

void CPlotView::PanX(double fraction)
{
    Hold();
    const double shift = m_x.Width() * fraction;
    m_x.first += shift;
    m_x.last += shift;
}

void CPlotView::PanY(double fraction)
{
    m_fitY = false;
    const double shift = (m_yHigh - m_yLow) * fraction;
    m_yLow += shift;
    m_yHigh += shift;
}
