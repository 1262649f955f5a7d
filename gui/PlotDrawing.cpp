/*
 * Paints a composed picture in one pass: white background, a plot area sized from the font, then
 * one mapping from values to pixels that the axes and the curves share. With a layer, the raster
 * paints grid and curves into a bitmap and the axes go over it. Without one, the axes draw the
 * grid themselves and the curves follow as lines. The legend comes last, so that it lies on top.
 * An empty picture gets only the frame and its text.
 */
#include "gui/PlotDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <wx/rawbmp.h>

namespace
{

// Far outside any canvas, yet safely inside the toolkit's int coordinates.
constexpr double kFarPixel = 1e6;

// Clamps before rounding: zoomed far in, a value off the view can lie billions of pixels away,
// which would not fit an int. It lands at 1,000,000 instead, still well off the canvas.
int ToPixel(double value)
{
    return static_cast<int>(std::lround(std::clamp(value, -kFarPixel, kFarPixel)));
}

// Both axes divide by their span, so xLast must differ from xFirst and yHigh from yLow; DrawPlot
// widens an empty span before it builds one.
struct Mapping
{
    wxRect area;
    double xFirst;
    double xLast;
    double yLow;
    double yHigh;

    // The width less one puts xFirst on the leftmost pixel and xLast on the rightmost. With the
    // left edge at 88 and a width of 701, a value halfway lands on 88 + 350 = 438.
    int X(double value) const
    {
        return area.GetLeft() +
               ToPixel((value - xFirst) / (xLast - xFirst) * (area.GetWidth() - 1));
    }
    // Pixels count downwards while values grow upwards, hence the subtraction from the bottom
    // edge.
    int Y(double value) const
    {
        return area.GetBottom() - ToPixel((value - yLow) / (yHigh - yLow) * (area.GetHeight() - 1));
    }
};

// Used for the grid lines and handed to the raster too, so the grid has one colour in both ways of
// drawing.
constexpr PlotColour kGrid = {225, 225, 225};
// Where the bitmap's pixels are laid out as the raster's, rows are copied whole.
constexpr bool kRasterIsNative = wxNativePixelFormat::BitsPerPixel == 24 &&
                                 wxNativePixelFormat::RED == 0 && wxNativePixelFormat::GREEN == 1 &&
                                 wxNativePixelFormat::BLUE == 2;

// Pass false for grid when the layer's pixels already hold it; labels, frame and title are drawn
// either way.
void DrawAxes(wxDC& dc, const Mapping& map, const PlotPicture& picture, bool grid)
{
    const wxRect& area = map.area;
    const wxColour gridColour(kGrid.red, kGrid.green, kGrid.blue);
    const wxColour ink(60, 60, 60);
    dc.SetTextForeground(ink);
    const int gap = dc.GetCharWidth() / 2;
    for (const PlotTick& tick : picture.yTicks)
    {
        const int y = map.Y(tick.value);
        if (grid)
        {
            dc.SetPen(wxPen(gridColour));
            dc.DrawLine(area.GetLeft(), y, area.GetRight(), y);
        }
        const wxString label = wxString::FromUTF8(tick.label);
        const wxSize extent = dc.GetTextExtent(label);
        // Labels end half a character left of the area and are centred on their tick's height.
        dc.DrawText(label, area.GetLeft() - gap - extent.GetWidth(), y - extent.GetHeight() / 2);
    }
    for (const PlotTick& tick : picture.xTicks)
    {
        const int x = map.X(tick.value);
        if (grid)
        {
            dc.SetPen(wxPen(gridColour));
            dc.DrawLine(x, area.GetTop(), x, area.GetBottom());
        }
        const wxString label = wxString::FromUTF8(tick.label);
        const wxSize extent = dc.GetTextExtent(label);
        dc.DrawText(label, x - extent.GetWidth() / 2, area.GetBottom() + gap);
    }
    // The frame follows the grid, so it covers grid lines that fall on the edge. The transparent
    // brush matters: a filled rectangle would wipe out the curves already painted from the layer.
    dc.SetPen(wxPen(ink));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(area);
    const wxString title = wxString::FromUTF8(picture.xTitle);
    const wxSize extent = dc.GetTextExtent(title);
    // One row further down than the tick labels: the title's own height stands for theirs, as both
    // use the same font.
    dc.DrawText(title, area.GetLeft() + (area.GetWidth() - extent.GetWidth()) / 2,
                area.GetBottom() + gap + extent.GetHeight() + gap);
}

// Draws each curve as one line through its columns, going from the lowest to the highest value of
// a column, so that peaks survive when many values share it.
void DrawCurves(wxDC& dc, const Mapping& map, const PlotPicture& picture)
{
    const std::vector<PlotSpan>& columns = picture.columns.columns;
    // The column width is asked for only when there are columns; with none, the loop below never
    // uses the step.
    const double step = columns.empty() ? 1 : picture.columns.ColumnWidth();
    std::vector<wxPoint> points;
    points.reserve(columns.size() * 2);
    // Values outside the view still give points, so that lines leave the area at the right slope;
    // the clipping cuts them at its edge.
    dc.SetClippingRegion(map.area);
    for (unsigned channel = 0; channel < picture.curveNames.size() && channel < kPlotChannels;
         ++channel)
    {
        points.clear();
        for (size_t column = 0; column < columns.size(); ++column)
        {
            const PlotRange& range = columns[column].channels[channel];
            if (range.IsEmpty())
            {
                // An empty column adds no point, so the line runs straight from the last filled
                // column to the next.
                continue;
            }
            // The half puts the point in the column's middle: with first at 0 and a step of 2,
            // column 3 lies at 7.
            const int x = map.X(picture.columns.first + step * (static_cast<double>(column) + 0.5));
            points.emplace_back(x, map.Y(range.low));
            if (range.high != range.low)
            {
                points.emplace_back(x, map.Y(range.high));
            }
        }
        dc.SetPen(wxPen(PlotCurveColour(channel), 2));
        // A line needs two points; a lone value would not show, so it becomes a dot.
        if (points.size() == 1)
        {
            dc.DrawCircle(points.front(), 2);
        }
        else if (points.size() > 1)
        {
            dc.DrawLines(static_cast<int>(points.size()), points.data());
        }
    }
    // The clipping would otherwise stay on the context and cut whatever is drawn next.
    dc.DestroyClippingRegion();
}

// Rasterises the picture at the area's exact size, copies the rows into the layer's bitmap and
// draws that at the area's corner. The layer must outlive the call if its bitmap is to be reused.
void DrawLayer(wxDC& dc, const wxRect& area, const PlotPicture& picture, PlotLayer& layer)
{
    PlotColour curves[kPlotChannels];
    for (unsigned curve = 0; curve < kPlotChannels; ++curve)
    {
        const wxColour colour = PlotCurveColour(curve);
        curves[curve] = {colour.Red(), colour.Green(), colour.Blue()};
    }
    CPlotRaster& raster = layer.raster;
    raster.Resize(area.GetWidth(), area.GetHeight());
    raster.Draw(picture, curves, kGrid);
    // Made anew only on the first frame or after a change of size; otherwise the old pixels are
    // overwritten.
    if (!layer.bitmap.IsOk() || layer.bitmap.GetSize() != area.GetSize())
    {
        layer.bitmap.Create(area.GetSize(), 24);
    }
    // Straight into the bitmap's own pixels: through an image it would cost
    // half the frame.
    wxNativePixelData pixels(layer.bitmap);
    if (!pixels)
    {
        return;
    }
    const uint8_t* from = raster.GetPixels();
    // The raster's rows follow each other without padding, three bytes a pixel.
    const size_t rowBytes = static_cast<size_t>(raster.GetWidth()) * 3;
    wxNativePixelData::Iterator row(pixels);
    for (int y = 0; y < raster.GetHeight(); ++y, from += rowBytes)
    {
        if (kRasterIsNative)
        {
            std::memcpy(row.m_ptr, from, rowBytes);
        }
        else
        {
            // Walks the row on a copy, because OffsetY below must start from the row's first
            // pixel.
            wxNativePixelData::Iterator pixel = row;
            for (const uint8_t* at = from; at < from + rowBytes; at += 3, ++pixel)
            {
                pixel.Red() = at[0];
                pixel.Green() = at[1];
                pixel.Blue() = at[2];
            }
        }
        // The bitmap's rows may be padded or stored bottom up, so the iterator finds the next one
        // rather than adding rowBytes.
        row.OffsetY(pixels, 1);
    }
    dc.DrawBitmap(layer.bitmap, area.GetTopLeft());
}

// Lists only curves that have a value somewhere in the picture, in a box as wide as the longest of
// their names.
void DrawLegend(wxDC& dc, const wxRect& area, const PlotPicture& picture)
{
    const PlotSpan total = picture.columns.Total();
    std::vector<unsigned> shown;
    int width = 0;
    for (unsigned curve = 0; curve < picture.curveNames.size() && curve < kPlotChannels; ++curve)
    {
        if (!total.channels[curve].IsEmpty())
        {
            shown.push_back(curve);
            width = std::max(width,
                             dc.GetTextExtent(wxString::FromUTF8(picture.curveNames[curve])).GetWidth());
        }
    }
    if (shown.empty())
    {
        return;
    }
    const int line = dc.GetCharHeight();
    const int swatch = 2 * dc.GetCharWidth();
    const int pad = dc.GetCharWidth() / 2 + 1;
    // The three pads stand before the swatch, between swatch and name, and after the name. With a
    // character 8 wide, pad is 5 and swatch 16, so a 40 pixel name makes a box of 71.
    const wxRect box(area.GetRight() - (width + swatch + 3 * pad), area.GetTop() + pad,
                     width + swatch + 3 * pad, static_cast<int>(shown.size()) * line + 2 * pad);
    dc.SetPen(wxPen(wxColour(180, 180, 180)));
    dc.SetBrush(wxBrush(wxColour(255, 255, 255)));
    dc.DrawRectangle(box);
    int y = box.GetTop() + pad;
    for (unsigned curve : shown)
    {
        dc.SetPen(wxPen(PlotCurveColour(curve), 3));
        dc.DrawLine(box.GetLeft() + pad, y + line / 2, box.GetLeft() + pad + swatch, y + line / 2);
        dc.DrawText(wxString::FromUTF8(picture.curveNames[curve]), box.GetLeft() + 2 * pad + swatch,
                    y);
        y += line;
    }
}

} // namespace

// The remainder keeps any index inside the table: the one after the last channel gets the first
// colour again.
wxColour PlotCurveColour(unsigned curve)
{
    static const wxColour colours[kPlotChannels] = {wxColour(0, 114, 178), wxColour(213, 94, 0),
                                                    wxColour(0, 158, 115)};
    return colours[curve % kPlotChannels];
}

// Margins follow the font. With characters of 8 by 16, a canvas of 800 by 400 leaves an area of
// 696 by 336 at (88, 16). A canvas smaller than its margins still gets one pixel each way.
wxRect PlotAreaIn(const wxSize& size, const wxSize& charSize)
{
    const int left = 11 * charSize.GetWidth();
    const int top = charSize.GetHeight();
    const int right = 2 * charSize.GetWidth();
    const int bottom = 3 * charSize.GetHeight();
    return wxRect(left, top, std::max(1, size.GetWidth() - left - right),
                  std::max(1, size.GetHeight() - top - bottom));
}

void DrawPlot(wxDC& dc, const wxSize& size, const PlotPicture& picture, PlotLayer* layer)
{
    dc.SetBackground(wxBrush(wxColour(255, 255, 255)));
    dc.Clear();
    // The font must be set before the area is worked out, since the margins are measured in its
    // characters.
    dc.SetFont(wxNORMAL_FONT->GetBaseFont());
    const wxRect area = PlotAreaIn(size, wxSize(dc.GetCharWidth(), dc.GetCharHeight()));
    // A flat range such as 5 to 5 becomes 5 to 6, so the mapping never divides by zero; the time
    // axis below is treated alike.
    const double yHigh = picture.yHigh > picture.yLow ? picture.yHigh : picture.yLow + 1;
    const double xLast =
        picture.columns.last > picture.columns.first ? picture.columns.last : picture.columns.first + 1;
    const Mapping map{area, picture.columns.first, xLast, picture.yLow, yHigh};
    if (picture.IsEmpty())
    {
        dc.SetPen(wxPen(wxColour(60, 60, 60)));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(area);
        const wxString text = wxString::FromUTF8(picture.emptyText);
        const wxSize extent = dc.GetTextExtent(text);
        dc.SetTextForeground(wxColour(60, 60, 60));
        dc.DrawText(text, area.GetLeft() + (area.GetWidth() - extent.GetWidth()) / 2,
                    area.GetTop() + (area.GetHeight() - extent.GetHeight()) / 2);
        return;
    }
    if (layer != nullptr)
    {
        DrawLayer(dc, area, picture, *layer);
        // After the layer, whose bitmap fills the whole area and would cover the frame.
        DrawAxes(dc, map, picture, false);
    }
    else
    {
        DrawAxes(dc, map, picture, true);
        DrawCurves(dc, map, picture);
    }
    DrawLegend(dc, area, picture);
}

void DrawCrosshair(wxDC& dc, const wxRect& area, const wxPoint& at)
{
    if (!area.Contains(at))
    {
        return;
    }
    dc.SetPen(wxPen(wxColour(120, 120, 120), 1, wxPENSTYLE_SHORT_DASH));
    dc.DrawLine(area.GetLeft(), at.y, area.GetRight(), at.y);
    dc.DrawLine(at.x, area.GetTop(), at.x, area.GetBottom());
}
