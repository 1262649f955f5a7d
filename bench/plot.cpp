// A frame of the plot's stream view over 1,000, 1,000,000 and 10,000,000
// result rows of the row store, each row in view: the picture made from the
// rows (points to pixel columns, ticks) and drawn with the toolkit's graphics
// context on a bitmap of the size of a large plot. Prints the median and
// worst frame and each size's ratio to the smallest, measured in this run,
// and what taking the rows into the plot's index cost.
//   bench_plot [width height]   (default 1200 600; run on a display or under xvfb-run)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/init.h>

#include "data/SensorData.h"
#include "gui/PlotDrawing.h"
#include "gui/ResultPlotRows.h"
#include "gui/ResultStore.h"
#include "plot/PlotModel.h"

namespace
{

using Clock = std::chrono::steady_clock;

constexpr int kFrames = 60;
constexpr int64_t kClockStart = 1765000000000;

class BenchApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};

double Milliseconds(Clock::duration span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}

// A result every 200 µs on average (5000 a second), their times in whole
// milliseconds as the sensors give them, noisy values on three scales.
void FillStore(CResultStore& store, size_t rows)
{
    uint64_t noise = 12345;
    for (size_t row = 0; row < rows; ++row)
    {
        CSensorResult result(static_cast<int64_t>(row / 5));
        result.SetClockStart(kClockStart);
        noise = noise * 6364136223846793005ULL + 1442695040888963407ULL;
        const double jitter = static_cast<double>(noise >> 40) / static_cast<double>(1 << 24);
        const double phase = static_cast<double>(row) * 1e-4;
        result.m_value1 = static_cast<float>(std::sin(phase) + 0.1 * jitter);
        result.m_value2 = static_cast<float>(0.5 * std::cos(phase * 3) + 0.05 * jitter);
        result.m_value3 = static_cast<float>(jitter);
        store.AddRecord(result);
    }
}

struct Figures
{
    size_t rows;
    double takeInMs;
    double medianMs;
    double worstMs;
    double composeMs;
};

Figures Measure(size_t rows, const wxSize& size)
{
    CResultStore store;
    FillStore(store, rows);
    CResultPlotRows plotRows(store);
    CPlotModel model;
    // Every row in view: the span covers the whole stream.
    model.View().SetSpanSeconds(static_cast<double>(rows) / 5000 + 1);
    const auto takeInStart = Clock::now();
    model.Update(plotRows);
    const double takeInMs = Milliseconds(Clock::now() - takeInStart);

    wxBitmap bitmap(size, 24);
    wxMemoryDC memory(bitmap);
    wxGCDC dc(memory);
    const wxRect area = PlotAreaIn(size, wxSize(dc.GetCharWidth(), dc.GetCharHeight()));
    PlotPicture picture;
    PlotLayer layer;
    std::vector<double> frames;
    std::vector<double> composes;
    for (int frame = -5; frame < kFrames; ++frame)
    {
        const auto start = Clock::now();
        model.Compose(plotRows, static_cast<size_t>(area.GetWidth()), 10, 8, picture);
        const auto composed = Clock::now();
        DrawPlot(dc, size, picture, &layer);
        // The drawing is done when the context has flushed it to the bitmap.
        dc.GetGraphicsContext()->Flush();
        if (frame >= 0)
        {
            frames.push_back(Milliseconds(Clock::now() - start));
            composes.push_back(Milliseconds(composed - start));
        }
    }
    std::sort(frames.begin(), frames.end());
    std::sort(composes.begin(), composes.end());
    return {rows, takeInMs, frames[frames.size() / 2], frames.back(), composes[composes.size() / 2]};
}

} // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv)
{
    const wxSize size(argc > 2 ? std::max(200, std::atoi(argv[1])) : 1200,
                      argc > 2 ? std::max(150, std::atoi(argv[2])) : 600);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
    {
        std::fprintf(stderr, "cannot start the toolkit (no display?)\n");
        return 1;
    }
    std::printf("stream view, %dx%d pixels, %d frames each, every row in view\n", size.GetWidth(),
                size.GetHeight(), kFrames);
    std::printf("%12s  %12s  %12s  %12s  %12s  %10s\n", "rows", "take-in ms", "columns ms",
                "frame ms", "worst ms", "vs 1,000");
    double floor = 0;
    for (size_t rows : {size_t{1000}, size_t{1000000}, size_t{10000000}})
    {
        const Figures figures = Measure(rows, size);
        if (floor == 0)
        {
            floor = figures.medianMs;
        }
        std::printf("%12zu  %12.1f  %12.2f  %12.2f  %12.2f  %9.2fx\n", figures.rows,
                    figures.takeInMs, figures.composeMs, figures.medianMs, figures.worstMs,
                    figures.medianMs / floor);
        std::fflush(stdout);
    }
    wxEntryCleanup();
    return 0;
}
