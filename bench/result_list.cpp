// How the result list's cost grows with its length: the cost per row of one
// drained batch of 100 records, and the time of a full copy to the clipboard,
// at 1,000 rows and each doubling, each with its ratio to the 1,000-row figure.
// Run it on a display or under xvfb-run.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include <wx/app.h>
#include <wx/init.h>

#include "data/Result.h"
#include "data/SensorData.h"
#include "data/SensorEvent.h"
#include "gui/VrxTermDlg.h"

namespace
{

using Clock = std::chrono::steady_clock;

constexpr int kBatch = 100;
constexpr double kBatchLimitSeconds = 5.0;
constexpr long kLastCheckpoint = 1000000;

class BenchApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};

class BenchWindow : public VrxTermDlg
{
public:
    BenchWindow() : VrxTermDlg(nullptr) { m_resultTimer.Stop(); }

    // Queues one batch as sessions do, then drains it; returns the drain's seconds.
    double DrainBatch(long firstIndex)
    {
        for (long i = 0; i < kBatch; ++i)
        {
            CSensorEvent event(wxEVT_BUTTON, ID_SENSOR_DATA);
            wxVector<CSensorData*> records;
            records.push_back(MakeRecord(firstIndex + i));
            event.SetSensorDataList(records);
            m_resultQueue->ProcessEvent(event);
        }
        wxTimerEvent tick(m_resultTimer);
        const auto start = Clock::now();
        OnResultTimer(tick);
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    double CopyAll()
    {
        wxCommandEvent click(wxEVT_BUTTON, m_buttonCopy->GetId());
        click.SetEventObject(m_buttonCopy);
        const auto start = Clock::now();
        OnButtonCopy(click);
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

private:
    // A terminal's usual traffic: sends, acknowledgements and results.
    static CSensorData* MakeRecord(long index)
    {
        switch (index % 3)
        {
        case 0:
            return new CSensorCmdSend("init:imm", index);
        case 1:
        {
            auto* ack = new CSensorCmdAck(index);
            ack->SetGroupParam(9, 3);
            return ack;
        }
        default:
        {
            auto* result = new CSensorResult(index);
            result->m_value1 = 1.0e-5f * static_cast<float>(index % 97);
            return result;
        }
        }
    }
};

} // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv)
{
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
    {
        std::fprintf(stderr, "cannot start the toolkit (no display?)\n");
        return 1;
    }
    auto* window = new BenchWindow();
    window->Show(true);

    std::printf("%10s  %14s  %8s  %12s  %8s\n", "rows", "drain ms/row", "ratio", "copy ms",
                "ratio");
    long rows = 0;
    long checkpoint = 1000;
    double basePerRow = 0, baseCopy = 0;
    bool stopped = false;
    while (!stopped && checkpoint <= kLastCheckpoint)
    {
        while (rows < checkpoint)
        {
            const double seconds = window->DrainBatch(rows);
            rows += kBatch;
            if (seconds > kBatchLimitSeconds)
            {
                std::printf("stopped filling at %ld rows: one batch of %d took %.1f s\n", rows,
                            kBatch, seconds);
                stopped = true;
                break;
            }
        }
        if (stopped)
        {
            break;
        }
        const double perRow = window->DrainBatch(rows) / kBatch;
        rows += kBatch;
        const double copy = window->CopyAll();
        if (checkpoint == 1000)
        {
            basePerRow = perRow;
            baseCopy = copy;
        }
        std::printf("%10ld  %14.4f  %8.1f  %12.1f  %8.1f\n", checkpoint, perRow * 1e3,
                    perRow / basePerRow, copy * 1e3, copy / baseCopy);
        std::fflush(stdout);
        if (checkpoint == kLastCheckpoint)
        {
            break;
        }
        checkpoint = std::min(checkpoint * 2, kLastCheckpoint);
    }
    window->Destroy();
    wxTheApp->ProcessIdle();
    wxEntryCleanup();
    return 0;
}
