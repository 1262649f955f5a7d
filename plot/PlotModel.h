// The plot's state over the rows: the index that keeps frames cheap, the view,
// which array row the trace view shows, and the picture of one frame, made of
// plain numbers and texts for whatever draws it (the window, an export, a
// test reading back what is plotted).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plot/PlotColumns.h"
#include "plot/PlotTicks.h"
#include "plot/PlotView.h"

struct PlotPicture
{
    PlotMode mode = PlotMode::Stream;
    PlotColumns columns;
    double yLow = 0;
    double yHigh = 1;
    std::vector<PlotTick> xTicks;
    std::vector<PlotTick> yTicks;
    std::string xTitle;
    // One name per curve; a channel without points in view has none drawn.
    std::vector<std::string> curveNames;
    // Said in the middle of a plot with nothing to draw.
    std::string emptyText;

    bool IsEmpty() const { return !emptyText.empty(); }
};

class CPlotModel
{
public:
    CPlotView& View() { return m_view; }
    const CPlotView& View() const { return m_view; }

    // Takes in what changed in the rows; true when anything did, or when the
    // trace's row left.
    bool Update(const CPlotRows& rows);

    // The trace view shows this array row until another is chosen; a row
    // that is no array shows none.
    void ShowTrace(const CPlotRows& rows, size_t row);
    // The trace's row as numbered now; false when there is none (left,
    // cleared or never chosen).
    bool GetTraceRow(const CPlotRows& rows, size_t& row) const;

    // One frame, for a plot area `width` pixels wide with room for about
    // xTicks and yTicks ticks.
    void Compose(const CPlotRows& rows, size_t width, unsigned xTicks, unsigned yTicks,
                 PlotPicture& picture);

    // What lies under the pointer, `at` the fraction of the width from the
    // left: the nearest point's time or index and its values, exactly as the
    // rows hold them. Empty when nothing does.
    std::string Readout(const CPlotRows& rows, double at) const;

private:
    void ComposeStream(const CPlotRows& rows, size_t width, unsigned xTicks,
                       PlotPicture& picture);
    void ComposeTrace(const CPlotRows& rows, size_t width, unsigned xTicks,
                      PlotPicture& picture);

    CPlotIndex m_index;
    CPlotView m_view;
    bool m_hasTrace = false;
    // The trace's row by its number since the clear, and that clear.
    uint64_t m_traceRow = 0;
    uint64_t m_traceClear = 0;
};
