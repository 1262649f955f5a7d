/*
 * Paints a composed picture into a buffer of three bytes a pixel. Draw covers the raster in white,
 * lays the grid over it and then the curves in channel order, so a later curve hides an earlier
 * one where they cross. A column with points becomes a vertical run, and columns more than a pixel
 * apart are joined by Line, which itself paints through Run. Resize has to come before Draw, which
 * paints at the size it set.
 */
#include "plot/PlotRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{

// Far outside the raster, yet far from overflowing an int.
constexpr double kFar = 1e6;

int Round(double value)
{
    return static_cast<int>(std::lround(std::clamp(value, -kFar, kFar)));
}

} // namespace

void CPlotRaster::Resize(int width, int height)
{
    m_width = std::max(1, width);
    m_height = std::max(1, height);
    m_pixels.resize(static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 3);
}

// Unlike Put, this does not check x and y, which must lie within the raster. At 100 pixels wide, x
// 3 of row 2 starts at byte (200 + 3) * 3 = 609.
PlotColour CPlotRaster::GetPixel(int x, int y) const
{
    const uint8_t* pixel = &m_pixels[(static_cast<size_t>(y) * m_width + x) * 3];
    return {pixel[0], pixel[1], pixel[2]};
}

void CPlotRaster::Fill(PlotColour colour)
{
    if (colour.red == colour.green && colour.green == colour.blue)
    {
        std::memset(m_pixels.data(), colour.red, m_pixels.size());
        return;
    }
    for (size_t at = 0; at < m_pixels.size(); at += 3)
    {
        m_pixels[at] = colour.red;
        m_pixels[at + 1] = colour.green;
        m_pixels[at + 2] = colour.blue;
    }
}

void CPlotRaster::Put(int x, int y, PlotColour colour)
{
    if (x >= 0 && x < m_width && y >= 0 && y < m_height)
    {
        uint8_t* pixel = &m_pixels[(static_cast<size_t>(y) * m_width + x) * 3];
        pixel[0] = colour.red;
        pixel[1] = colour.green;
        pixel[2] = colour.blue;
    }
}

void CPlotRaster::Run(int x, int top, int bottom, PlotColour colour)
{
    if (x < 0 || x >= m_width)
    {
        return;
    }
    top = std::max(top, 0);
    bottom = std::min(bottom, m_height - 1);
    for (int y = top; y <= bottom; ++y)
    {
        uint8_t* pixel = &m_pixels[(static_cast<size_t>(y) * m_width + x) * 3];
        pixel[0] = colour.red;
        pixel[1] = colour.green;
        pixel[2] = colour.blue;
    }
}

void CPlotRaster::Line(int x0, int y0, int x1, int y1, PlotColour colour)
{
    // Cut to the rows of the raster first: an end far above or below (a
    // value far out of view) would leave the visible part unreached.
    const double top = -2;
    const double bottom = m_height + 1;
    // Turning away lines wholly on one side also keeps cut from dividing by zero: an end that it
    // moves has the other end at a different y.
    if ((y0 < top && y1 < top) || (y0 > bottom && y1 > bottom))
    {
        return;
    }
    auto cut = [&](int& x, int& y, int otherX, int otherY)
    {
        // Slides an end along the line to the edge. In a raster 100 high, (0, -102) joined to
        // (100, 98) is cut at y -2, where x is 100 - 100 * 100 / 200 = 50.
        const double edge = y < top ? top : y > bottom ? bottom : y;
        if (edge != y)
        {
            x = static_cast<int>(std::lround(otherX + (x - otherX) * (edge - otherY) /
                                                          static_cast<double>(y - otherY)));
            y = static_cast<int>(edge);
        }
    };
    // The first cut may overwrite x0 and y0, while the second must still follow the uncut line.
    const int fromX = x0;
    const int fromY = y0;
    cut(x0, y0, x1, y1);
    cut(x1, y1, fromX, fromY);
    // Bresenham's, with a square brush of two pixels.
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    // A line far out of view is drawn only over the raster's reach.
    for (int steps = 0; steps < 4 * (m_width + m_height) + 8; ++steps)
    {
        Run(x0, y0, y0 + 1, colour);
        Run(x0 + 1, y0, y0 + 1, colour);
        if (x0 == x1 && y0 == y1)
        {
            break;
        }
        // Taken once, so both tests judge the same error and one step may move in x and y
        // together: (0, 0) to (4, 2) passes (1, 1), (2, 1) and (3, 2).
        const int twice = 2 * error;
        if (twice >= dy)
        {
            error += dy;
            x0 += sx;
        }
        if (twice <= dx)
        {
            error += dx;
            y0 += sy;
        }
    }
}

void CPlotRaster::Draw(const PlotPicture& picture, const PlotColour (&curves)[kPlotChannels],
                       PlotColour grid)
{
    Fill({255, 255, 255});
    if (picture.IsEmpty())
    {
        return;
    }
    const double xFirst = picture.columns.first;
    const double xWidth = picture.columns.last - xFirst;
    const double yLow = picture.yLow;
    const double yHeight = picture.yHigh - yLow;
    // Rows count downwards, so yHigh lands on row 0: at 101 pixels high and a range of 0 to 10,
    // 7.5 gives 100 - 75 = 25.
    auto toY = [&](double value)
    { return m_height - 1 - Round((value - yLow) / yHeight * (m_height - 1)); };
    for (const PlotTick& tick : picture.xTicks)
    {
        Run(Round((tick.value - xFirst) / xWidth * (m_width - 1)), 0, m_height - 1, grid);
    }
    for (const PlotTick& tick : picture.yTicks)
    {
        const int y = toY(tick.value);
        if (y >= 0 && y < m_height)
        {
            for (int x = 0; x < m_width; ++x)
            {
                Put(x, y, grid);
            }
        }
    }
    if (!(xWidth > 0) || !(yHeight > 0))
    {
        return;
    }
    const std::vector<PlotSpan>& columns = picture.columns.columns;
    // Columns spread over the raster's width, whatever their number.
    const double scale = columns.empty() ? 1 : static_cast<double>(m_width) / columns.size();
    for (unsigned channel = 0; channel < picture.curveNames.size() && channel < kPlotChannels;
         ++channel)
    {
        const PlotColour colour = curves[channel];
        bool havePrevious = false;
        int previousX = 0;
        int previousTop = 0;
        int previousBottom = 0;
        for (size_t column = 0; column < columns.size(); ++column)
        {
            const PlotRange& range = columns[column].channels[channel];
            if (range.IsEmpty())
            {
                // havePrevious stays set over an empty column, so the next one with points is
                // joined across the gap.
                continue;
            }
            // The column's middle in pixels: with 200 columns on 400 pixels, column 3 gives 3.5 *
            // 2 - 0.5 = 6.5, rounded to 7.
            const int x = Round((static_cast<double>(column) + 0.5) * scale - 0.5);
            int top = toY(range.high);
            int bottom = toY(range.low);
            if (havePrevious && x - previousX <= 1)
            {
                // Neighbours touch: the run reaches the one before.
                top = std::min(top, previousBottom);
                // With the last run at 10 to 20 and this one at 30 to 40, top moves up to 20; the
                // other way round, bottom moves down to 30.
                bottom = std::max(bottom, previousTop);
            }
            else if (havePrevious)
            {
                Line(previousX, (previousTop + previousBottom) / 2, x, (top + bottom) / 2, colour);
            }
            // Two pixels thick where the curve runs flat.
            Run(x, top, std::max(bottom, top + 1), colour);
            havePrevious = true;
            previousX = x;
            // Kept with the stretch towards the neighbour, but without the pixel added for
            // thickness.
            previousTop = top;
            previousBottom = bottom;
        }
    }
}
