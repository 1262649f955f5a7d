// The window while the simulated sensor streams at its top rate: the real
// program's window, connected at start, "INIT:CONT ON" pressed, the event
// loop running as in use. Every 10 s it prints the rows shown, their rate and
// the resident memory; at the end how late a 10 ms timer of the event loop
// came (median, 99th percentile, worst), and, once the stream is stopped,
// whether every record that reached the window is a row of its list. With
// --plot, the plot pane is open and follows the stream meanwhile.
//   bench_stream [seconds] [--plot]   (default 60; run on a display or under xvfb-run)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <OrvVrxSim.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include "bench/ResidentMemory.h"
#include "data/Result.h"
#include "gui/PlotPanel.h"
#include "gui/VrxTermDlg.h"

namespace
{

using Clock = std::chrono::steady_clock;

constexpr int kProbeMs = 10;
constexpr int kReportSeconds = 10;

double ResidentMiB()
{
    return ResidentBytes() / 1048576.0;
}

class BenchApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};

class StreamWindow : public VrxTermDlg
{
public:
    StreamWindow() : VrxTermDlg(nullptr) {}

    bool IsConnected() const { return m_currentSensor != nullptr; }
    void OpenPlot() { ShowPlot(true); }
    unsigned long PlotFrames() const { return m_plotPanel->GetCanvas()->GetFrameCount(); }
    size_t Rows() const { return m_resultModel->GetStore().GetRowCount(); }

    void PressContinuous(bool on)
    {
        wxCommandEvent click(wxEVT_BUTTON);
        if (on)
        {
            OnButtonInitContOn(click);
        }
        else
        {
            OnButtonInitContOff(click);
        }
    }

    // Drains what is still queued; true when nothing was.
    bool DrainRest()
    {
        const size_t before = Rows();
        wxTimerEvent tick(m_resultTimer);
        OnResultTimer(tick);
        return Rows() == before;
    }
};

// Runs the event loop until the time is up, calling tick every period.
void RunLoop(std::chrono::milliseconds length, int periodMs, const std::function<void()>& tick)
{
    wxEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { tick(); });
    wxTimer end;
    end.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
    timer.Start(periodMs);
    end.StartOnce(static_cast<int>(length.count()));
    loop.Run();
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
    {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(fraction * values.size()))];
}

} // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv)
{
    int seconds = 60;
    bool plot = false;
    for (int arg = 1; arg < argc; ++arg)
    {
        if (std::string(argv[arg]) == "--plot")
        {
            plot = true;
        }
        else
        {
            seconds = std::max(1, std::atoi(argv[arg]));
        }
    }
    // One sensor, which the window connects as it starts.
    unsetenv("ORVVRX_SIM_DEVICES");
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
    {
        std::fprintf(stderr, "cannot start the toolkit (no display?)\n");
        return 1;
    }
    VrxSimSetStreamRate(5000);
    auto* window = new StreamWindow();
    window->Show(true);
    if (!window->IsConnected())
    {
        std::fprintf(stderr, "the window did not connect to the simulated sensor\n");
        return 1;
    }
    if (plot)
    {
        window->OpenPlot();
    }
    const double startMiB = ResidentMiB();
    const unsigned long startFrames = plot ? window->PlotFrames() : 0;
    window->PressContinuous(true);

    std::vector<double> lateMs;
    auto last = Clock::now();
    const auto start = last;
    size_t lastReportRows = 0;
    auto lastReport = start;
    std::printf("%8s  %10s  %10s  %9s\n", "seconds", "rows", "rows/s", "RSS MiB");
    RunLoop(std::chrono::seconds(seconds), kProbeMs,
            [&]
            {
                const auto now = Clock::now();
                lateMs.push_back(std::chrono::duration<double, std::milli>(now - last).count() -
                                 kProbeMs);
                last = now;
                if (now - lastReport >= std::chrono::seconds(kReportSeconds))
                {
                    const double span = std::chrono::duration<double>(now - lastReport).count();
                    std::printf("%8.0f  %10zu  %10.0f  %9.1f\n",
                                std::chrono::duration<double>(now - start).count(), window->Rows(),
                                static_cast<double>(window->Rows() - lastReportRows) / span,
                                ResidentMiB() - startMiB);
                    std::fflush(stdout);
                    lastReportRows = window->Rows();
                    lastReport = now;
                }
            });

    window->PressContinuous(false);
    VrxSimWaitIdle(10000);
    // The last records reach the list in the next ticks.
    RunLoop(std::chrono::milliseconds(1000), kProbeMs, [] {});
    const bool drained = window->DrainRest();
    std::printf("rows shown: %zu; records still queued a second after the stream: %s\n",
                window->Rows(), drained ? "none" : "some");
    std::printf("event loop, lateness of a %d ms timer: median %.1f ms, 99th percentile %.1f ms, "
                "worst %.1f ms over %zu beats\n",
                kProbeMs, Percentile(lateMs, 0.5), Percentile(lateMs, 0.99),
                Percentile(lateMs, 1.0), lateMs.size());
    if (plot)
    {
        std::printf("plot: %.1f frames a second while following\n",
                    static_cast<double>(window->PlotFrames() - startFrames) / seconds);
    }
    window->Destroy();
    wxTheApp->ProcessIdle();
    wxEntryCleanup();
    return 0;
}
