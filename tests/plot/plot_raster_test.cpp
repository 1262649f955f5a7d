// The plot area's pixels: curves where their values map, joined across
// empty columns, clipped at the edges.
#include <gtest/gtest.h>

#include "plot/PlotRaster.h"

namespace
{

constexpr PlotColour kCurves[kPlotChannels] = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}};
constexpr PlotColour kGrid = {230, 230, 230};

bool Is(PlotColour pixel, PlotColour colour)
{
    return pixel.red == colour.red && pixel.green == colour.green && pixel.blue == colour.blue;
}

PlotPicture Picture(size_t columns)
{
    PlotPicture picture;
    picture.columns.first = 0;
    picture.columns.last = static_cast<double>(columns);
    picture.columns.columns.assign(columns, PlotSpan());
    picture.yLow = 0;
    picture.yHigh = 1;
    picture.curveNames = {"Value 1", "Value 2", "Value 3"};
    return picture;
}

} // namespace

TEST(PlotRasterTest, CurvesLieWhereTheirValuesMapAndJoinAcrossGaps)
{
    PlotPicture picture = Picture(20);
    for (size_t column = 0; column < 20; ++column)
    {
        picture.columns.columns[column].channels[0].Add(0.5f);
    }
    // Two points far apart: a line between them.
    picture.columns.columns[0].channels[1].Add(0);
    picture.columns.columns[19].channels[1].Add(0.2f);
    // A value far out of view: clipped, the rest drawn.
    picture.columns.columns[3].channels[2].Add(1e30f);
    picture.columns.columns[4].channels[2].Add(0.9f);
    picture.yTicks = {{0.25, "0.25"}};

    CPlotRaster raster;
    raster.Resize(20, 11);
    raster.Draw(picture, kCurves, kGrid);
    for (int x = 0; x < 20; ++x)
    {
        EXPECT_TRUE(Is(raster.GetPixel(x, 5), kCurves[0])) << x;
    }
    EXPECT_TRUE(Is(raster.GetPixel(0, 10), kCurves[1]));
    EXPECT_TRUE(Is(raster.GetPixel(10, 9), kCurves[1]));
    EXPECT_TRUE(Is(raster.GetPixel(19, 8), kCurves[1]));
    // The point out of view leaves the top; its neighbour's run reaches there.
    EXPECT_TRUE(Is(raster.GetPixel(3, 0), PlotColour{255, 255, 255}));
    EXPECT_TRUE(Is(raster.GetPixel(4, 0), kCurves[2]));
    EXPECT_TRUE(Is(raster.GetPixel(4, 1), kCurves[2]));
    // The grid under the curves, white elsewhere.
    EXPECT_TRUE(Is(raster.GetPixel(15, 7), kGrid));
    EXPECT_TRUE(Is(raster.GetPixel(15, 3), PlotColour{255, 255, 255}));
}

TEST(PlotRasterTest, ALineFromFarOutOfViewStillCrossesIt)
{
    // Zoomed in on the values: the points lie far above and below.
    PlotPicture picture = Picture(20);
    picture.columns.columns[0].channels[0].Add(1e7f);
    picture.columns.columns[19].channels[0].Add(-1e7f);
    CPlotRaster raster;
    raster.Resize(20, 11);
    raster.Draw(picture, kCurves, kGrid);
    EXPECT_TRUE(Is(raster.GetPixel(9, 5), kCurves[0]) || Is(raster.GetPixel(10, 5), kCurves[0]));
}

TEST(PlotRasterTest, ADenseColumnIsOneRunFromItsLowestToItsHighest)
{
    PlotPicture picture = Picture(4);
    picture.columns.columns[1].channels[0].Add(0.1f);
    picture.columns.columns[1].channels[0].Add(0.9f);
    CPlotRaster raster;
    raster.Resize(4, 11);
    raster.Draw(picture, kCurves, kGrid);
    for (int y = 1; y <= 9; ++y)
    {
        EXPECT_TRUE(Is(raster.GetPixel(1, y), kCurves[0])) << y;
    }
    EXPECT_TRUE(Is(raster.GetPixel(1, 0), PlotColour{255, 255, 255}));
    EXPECT_TRUE(Is(raster.GetPixel(0, 5), PlotColour{255, 255, 255}));
}
