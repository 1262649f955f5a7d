// Draws a plot's picture on any device context: the window's, a bitmap's for
// a PNG export, an SVG file's. The picture holds the numbers; this only maps
// them to pixels.
#pragma once

#include <wx/colour.h>
#include <wx/dc.h>
#include <wx/gdicmn.h>

#include <wx/bitmap.h>

#include "plot/PlotModel.h"
#include "plot/PlotRaster.h"

// The curves' colours, told apart also by those who confuse red and green.
wxColour PlotCurveColour(unsigned curve);

// The plot area inside a canvas of this size: room left for the value
// labels, below for the time labels and the axis title.
wxRect PlotAreaIn(const wxSize& size, const wxSize& charSize);

// The plot area's pixels, kept from one frame to the next.
struct PlotLayer
{
    CPlotRaster raster;
    wxBitmap bitmap;
};

// With a layer, the curves and the grid are pixels (the window, a PNG);
// without, lines (an SVG).
void DrawPlot(wxDC& dc, const wxSize& size, const PlotPicture& picture, PlotLayer* layer);

// A cross through the point under the pointer, over a drawn plot.
void DrawCrosshair(wxDC& dc, const wxRect& area, const wxPoint& at);
