// Axes, the view's moves and the frame's picture over rows made here.
#include <gtest/gtest.h>

#include <cmath>

#include "FakePlotRows.h"
#include "plot/PlotModel.h"

namespace
{

std::vector<std::string> Labels(const std::vector<PlotTick>& ticks)
{
    std::vector<std::string> labels;
    for (const PlotTick& tick : ticks)
    {
        labels.push_back(tick.label);
    }
    return labels;
}

} // namespace

// ValueTicks takes the range and a wished number of ticks. The cases pin down the step, which
// ticks fall inside the range, and how many digits the labels need to differ from each other.
TEST(PlotTicksTest, ValueTicksFallOnRoundStepsAndReadApart)
{
    struct Case
    {
        double low, high;
        std::vector<std::string> labels;
    };
    // The count of 6 is a target: -3..7 gets step 2 and only five ticks, -2 to 6, because ends
    // that are no multiple of the step get none. Zero reads "0" whatever the decimals of its
    // neighbours. A range of no width, 1..1, gives no ticks at all.
    const Case cases[] = {
        {0, 1, {"0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        {-0.05, 0.1, {"-0.05", "0", "0.05", "0.10"}},
        {-3, 7, {"-2", "0", "2", "4", "6"}},
        {1e6, 5e6, {"1e+06", "2e+06", "3e+06", "4e+06", "5e+06"}},
        {1e6, 1.5e6, {"1.0e+06", "1.1e+06", "1.2e+06", "1.3e+06", "1.4e+06", "1.5e+06"}},
        {2e-5, 3e-5, {"2.0e-05", "2.2e-05", "2.4e-05", "2.6e-05", "2.8e-05", "3.0e-05"}},
        {-1e-6, 1.1e-5, {"0", "2.0e-06", "4.0e-06", "6.0e-06", "8.0e-06", "1.0e-05"}},
        {1, 1, {}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.labels, Labels(ValueTicks(c.low, c.high, 6))) << c.low << ".." << c.high;
    }
}

TEST(PlotTicksTest, TimeTicksReadAsTheSessionsTime)
{
    // The session's start on the clock, in milliseconds. Ticks are placed in clock time, and only
    // their labels count from this zero.
    const double zero = 1700000000000;
    EXPECT_EQ((std::vector<std::string>{"00:00:10", "00:00:12", "00:00:14", "00:00:16",
                                        "00:00:18", "00:00:20"}),
              Labels(TimeTicks(zero + 10000, zero + 20000, 6, zero)));
    // The 800 ms from 3600400 to 3601200 get a step of 500 ms, so the ticks fall on 3600500 and
    // 3601000 and their labels need one decimal.
    EXPECT_EQ((std::vector<std::string>{"01:00:00.5", "01:00:01.0"}),
              Labels(TimeTicks(zero + 3600400, zero + 3601200, 3, zero)));
    // Two ticks are asked for and three come: over 20 ms the step is 10 ms, and both ends lie on
    // it. Two decimals keep the labels apart.
    const std::vector<PlotTick> ticks = TimeTicks(zero + 59990, zero + 60010, 2, zero);
    ASSERT_EQ(3u, ticks.size());
    EXPECT_EQ(zero + 60000, ticks[1].value);
    EXPECT_EQ("00:00:59.99", ticks[0].label);
    EXPECT_EQ("00:01:00.00", ticks[1].label);
    // TimeText takes milliseconds since the start, not clock time. Hours run on past a day:
    // 93600001 is 26 times 3600000 plus 1.
    EXPECT_EQ("00:00:12:345", TimeText(12345));
    EXPECT_EQ("26:00:00:001", TimeText(93600001));
}

TEST(PlotViewTest, FollowingScrollsAPauseHoldsAndFollowReturns)
{
    CPlotView view;
    view.SetSpanSeconds(10);
    // Place is given the data's first and last time. While following, the right edge sits on the
    // last one and the left edge a span before it: 50000 - 10000 = 40000.
    view.Place(0, 50000);
    EXPECT_EQ(40000, view.GetX().first);
    EXPECT_EQ(50000, view.GetX().last);
    view.Place(0, 51000);
    EXPECT_EQ(51000, view.GetX().last);

    view.Pause();
    view.Place(0, 60000);
    EXPECT_EQ(51000, view.GetX().last);

    // Zooming and panning after a pause move the view and nothing else.
    view.ZoomX(0.5, 1.0);
    EXPECT_EQ(46000, view.GetX().first);
    EXPECT_EQ(51000, view.GetX().last);
    // Panning counts in widths of the current view: -1 moves it 5000 back, to 41000..46000.
    view.PanX(-1);
    EXPECT_EQ(41000, view.GetX().first);
    view.Place(0, 70000);
    EXPECT_EQ(46000, view.GetX().last);

    // Following again takes up the ten seconds that were set, not the five left by the zoom: 70000
    // - 10000 = 60000.
    view.Follow();
    view.Place(0, 70000);
    EXPECT_FALSE(view.IsPaused());
    EXPECT_EQ(60000, view.GetX().first);
    EXPECT_EQ(70000, view.GetX().last);

    // A zoom while following is a pause too: the view stops moving.
    view.ZoomX(2, 0.5);
    EXPECT_TRUE(view.IsPaused());
    view.Place(0, 80000);
    EXPECT_EQ(75000, view.GetX().last);
}

TEST(PlotViewTest, YFitsThePointsUntilMovedAndAgainOnAutoscale)
{
    CPlotView view;
    // The fit adds a twentieth of the height on each side: 5 for 0..100.
    view.FitY(0, 100);
    EXPECT_DOUBLE_EQ(-5, view.GetYLow());
    EXPECT_DOUBLE_EQ(105, view.GetYHigh());
    // Equal values have no height to take a margin from, yet the range must still open around
    // them, or nothing could be scaled to it.
    view.FitY(3, 3);
    EXPECT_LT(view.GetYLow(), 3);
    EXPECT_GT(view.GetYHigh(), 3);

    view.FitY(0, 100);
    // Half of the height of 110 is 55, so -5..105 becomes 50..160. From here FitY is ignored until
    // Autoscale.
    view.PanY(0.5);
    view.FitY(0, 1);
    EXPECT_DOUBLE_EQ(50, view.GetYLow());
    // Anchored at the bottom, the height doubles from 110 to 220: 50..270.
    view.ZoomY(2, 0);
    EXPECT_DOUBLE_EQ(50, view.GetYLow());
    EXPECT_DOUBLE_EQ(270, view.GetYHigh());
    view.Autoscale();
    view.FitY(0, 1);
    EXPECT_DOUBLE_EQ(1.05, view.GetYHigh());
}

TEST(PlotModelTest, TheStreamPictureHoldsTheResultsOfTheLastSeconds)
{
    FakePlotRows rows;
    for (int64_t second = 0; second < 30; ++second)
    {
        // One result a second, each followed a millisecond later by a row without a result, which
        // must not disturb the curves or the readout.
        rows.AddResult(second * 1000, static_cast<float>(second), 100 + second, -1);
        rows.AddOther(second * 1000 + 1);
    }
    CPlotModel model;
    model.View().SetSpanSeconds(10);
    EXPECT_TRUE(model.Update(rows));
    PlotPicture picture;
    model.Compose(rows, 400, 8, 6, picture);
    EXPECT_FALSE(picture.IsEmpty());
    EXPECT_EQ(picture.curveNames, (std::vector<std::string>{"Value 1", "Value 2", "Value 3"}));
    // The newest row is at the right edge, the ten seconds before it shown.
    const PlotSpan total = picture.columns.Total();
    // The newest row is the other one at 29001 ms, so the ten seconds begin at 19001, just after
    // the result of second 19. The lowest value shown is therefore 20.
    EXPECT_EQ(20, total.channels[0].low);
    EXPECT_EQ(29, total.channels[0].high);
    EXPECT_EQ(129, total.channels[1].high);
    // One y range serves the three curves, so it has to reach below the third's -1 and above the
    // second's 129.
    EXPECT_LT(picture.yLow, -1);
    EXPECT_GT(picture.yHigh, 129);
    ASSERT_FALSE(picture.xTicks.empty());
    EXPECT_EQ("00:00:20", picture.xTicks.front().label);
    EXPECT_EQ(static_cast<double>(rows.clockStart) + 20000, picture.xTicks.front().value);

    // The value under the pointer, as the row holds it.
    EXPECT_EQ("00:00:29:000  2.900000e+01; 1.290000e+02; -1.000000e+00", model.Readout(rows, 1));
    // At 0.52 of the width the pointer is at about 24201 ms, and the result of second 24 is the
    // closest one.
    EXPECT_EQ("00:00:24:000  2.400000e+01; 1.240000e+02; -1.000000e+00",
              model.Readout(rows, 0.52));

    rows.Clear();
    EXPECT_TRUE(model.Update(rows));
    model.Compose(rows, 400, 8, 6, picture);
    EXPECT_TRUE(picture.IsEmpty());
    EXPECT_TRUE(picture.columns.Total().IsEmpty());
    EXPECT_EQ("", model.Readout(rows, 0.5));
}

TEST(PlotModelTest, TheTracePictureHoldsTheChosenArrayUntilItsRowLeaves)
{
    FakePlotRows rows;
    rows.AddResult(0, 1, 2, 3);
    rows.AddArray(1, {4, 5, 6, 7}, 1);
    // The last argument is the number of channels, whose values lie interleaved: six values in
    // three channels make two elements, (1, -1, 0) and (2, -2, 0).
    rows.AddArray(2, {1, -1, 0, 2, -2, 0}, 3);
    CPlotModel model;
    model.View().SetMode(PlotMode::Trace);
    model.Update(rows);
    PlotPicture picture;
    // Trace mode without a chosen row draws nothing, although arrays are there.
    model.Compose(rows, 300, 8, 6, picture);
    EXPECT_TRUE(picture.IsEmpty());

    model.ShowTrace(rows, 1);
    model.Compose(rows, 300, 8, 6, picture);
    EXPECT_EQ(picture.curveNames, std::vector<std::string>{"Element value"});
    EXPECT_EQ(4, picture.columns.Total().channels[0].low);
    EXPECT_EQ(7, picture.columns.Total().channels[0].high);
    EXPECT_EQ("3: 7.000000e+00", model.Readout(rows, 1));
    for (const PlotTick& tick : picture.xTicks)
    {
        // The x axis counts elements, so a tick between two of them would mean nothing. Four
        // elements have few whole steps to offer, which makes this a tight case.
        EXPECT_EQ(tick.value, std::floor(tick.value)) << tick.label;
    }

    model.ShowTrace(rows, 2);
    model.Compose(rows, 300, 8, 6, picture);
    EXPECT_EQ(3u, picture.curveNames.size());
    EXPECT_EQ(-2, picture.columns.Total().channels[1].low);
    EXPECT_EQ("1: 2.000000e+00; -2.000000e+00; 0.000000e+00", model.Readout(rows, 1));

    // A row that is no array shows none; the trace's row leaving ends it.
    model.ShowTrace(rows, 0);
    model.Compose(rows, 300, 8, 6, picture);
    EXPECT_TRUE(picture.IsEmpty());
    model.ShowTrace(rows, 2);
    // The chosen row outlives this drop, so its three curves stay. Once the row itself goes,
    // Update reports a change and the picture empties.
    rows.Drop(1);
    model.Update(rows);
    model.Compose(rows, 300, 8, 6, picture);
    EXPECT_EQ(3u, picture.curveNames.size());
    rows.Drop(2);
    EXPECT_TRUE(model.Update(rows));
    model.Compose(rows, 300, 8, 6, picture);
    EXPECT_TRUE(picture.IsEmpty());
}
