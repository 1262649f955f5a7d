// The plot area's pixels, drawn here rather than by the toolkit: a curve of
// min/max columns becomes one vertical run of pixels per column, joined to
// its neighbours, and lines only between columns far apart. Its cost follows
// the plot's size, never the points; antialiased strokes of such dense
// zigzags cost the toolkit's renderer ten times the whole frame's budget.
#pragma once

#include <cstdint>
#include <vector>

#include "plot/PlotModel.h"

struct PlotColour
{
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

class CPlotRaster
{
public:
    void Resize(int width, int height);
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    // Three bytes a pixel, red first, the top row first.
    const uint8_t* GetPixels() const { return m_pixels.data(); }
    PlotColour GetPixel(int x, int y) const;

    // The grid at the ticks and the picture's curves, on white, over the
    // whole raster as the plot area.
    void Draw(const PlotPicture& picture, const PlotColour (&curves)[kPlotChannels],
              PlotColour grid);

private:
    void Fill(PlotColour colour);
    void Put(int x, int y, PlotColour colour);
    // Pixels [top, bottom] of a column, clipped.
    void Run(int x, int top, int bottom, PlotColour colour);
    // Two pixels thick, clipped.
    void Line(int x0, int y0, int x1, int y1, PlotColour colour);

    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_pixels;
};
