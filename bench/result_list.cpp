// The result list at scale. Fills the real window's list through the real
// drain to 1,000,000 record rows with a session's usual mix, and at 1,000 rows
// and each doubling prints, all measured in this one run:
//   - the drain's cost per record row, and its ratio to the toolkit's floor: a
//     bare virtual list model in a control of the same size and columns,
//     appending as many rows the same way (measured by this program started
//     again with --floor, so that neither fill reuses the other's memory);
//   - the resident memory per record row beyond the start, the floor's beside
//     it, and the list's beyond 16 bytes for each array element;
//   - the time of a full and of a compact "Copy", and that time scaled to a
//     million lines.
// Times are the best of five fills, memory that of the first. Also printed:
// the time the view's questions for one line's five cells take, asked for
// the last 1,000 lines.
// Run it on a display or under xvfb-run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataview.h>
#include <wx/frame.h>
#include <wx/init.h>

#include "bench/ResidentMemory.h"
#include "data/Result.h"
#include "data/SensorData.h"
#include "data/SensorEvent.h"
#include "gui/ResultScrollWatch.h"
#include "gui/VrxTermDlg.h"

namespace
{

using Clock = std::chrono::steady_clock;

constexpr long kFirstCheckpoint = 1000;
constexpr long kLastCheckpoint = 1000000;
// Records per tick: a fast stream's 100 ms worth.
constexpr long kTickRecords = 500;
constexpr int kArrayElements = 100;
constexpr int kTextLines = 10;
// Each fill is made this often; a step's times are the best of the rounds
// (the machine's other work only ever adds time), its memory that of the
// first round.
constexpr int kRounds = 5;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Best(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

// Lets the toolkit do what the appended rows cause, as the event loop would
// between two ticks.
void LetToolkitRun()
{
    wxTheApp->Yield(true);
}

class BenchApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};

// A session's traffic: mostly results, with sends, acknowledgements and
// keep-alive states; one record in a thousand an array of 100 elements, one
// a text of ten lines.
CSensorData* MakeRecord(long index)
{
    if (index % 1000 == 500)
    {
        auto* array = new CSensorResultArray(kArrayElements, false, index);
        for (int element = 0; element < kArrayElements; ++element)
        {
            array->m_values1[element] = 1.0e-3f * static_cast<float>(element);
        }
        return array;
    }
    if (index % 1000 == 999)
    {
        std::string text;
        for (int line = 0; line < kTextLines; ++line)
        {
            text += "Line " + std::to_string(line) + " of an answer\n";
        }
        auto* record = new CSensorString(static_cast<int64_t>(text.size()) + 1, index);
        std::copy(text.begin(), text.end(), record->m_buffer);
        return record;
    }
    switch (index % 10)
    {
    case 0:
        return new CSensorCmdSend("init:imm", index);
    case 1:
    {
        auto* ack = new CSensorCmdAck(index);
        ack->SetGroupParam(9, 3);
        return ack;
    }
    case 2:
        return new CSensorStillAlive(3, index);
    default:
    {
        auto* result = new CSensorResult(index);
        result->m_value1 = 1.0e-5f * static_cast<float>(index % 97);
        return result;
    }
    }
}

class BenchWindow : public VrxTermDlg
{
public:
    BenchWindow() : VrxTermDlg(nullptr)
    {
        m_resultTimer.Stop();
        // Each tick here drains what was queued for it.
        m_drainSlice = std::chrono::hours(1);
    }

    // Queues a tick's records as sessions do, then drains them; returns the
    // seconds of the drain and of what the toolkit does after it.
    double Tick(long first, long count)
    {
        for (long index = first; index < first + count; ++index)
        {
            CSensorEvent event(wxEVT_BUTTON, ID_SENSOR_DATA);
            wxVector<CSensorData*> records;
            records.push_back(MakeRecord(index));
            event.SetSensorDataList(records);
            m_resultQueue->ProcessEvent(event);
        }
        wxTimerEvent tick(m_resultTimer);
        const auto start = Clock::now();
        OnResultTimer(tick);
        LetToolkitRun();
        return Seconds(start);
    }

    double Copy(bool compact)
    {
        wxButton* button = compact ? m_buttonCopyCompact : m_buttonCopy;
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        const auto start = Clock::now();
        OnButtonCopy(click);
        const double seconds = Seconds(start);
        // The clipboard would hold the text until the next copy: let it go,
        // so that the next memory reading counts the list alone.
        if (wxTheClipboard->Open())
        {
            wxTheClipboard->Clear();
            wxTheClipboard->Close();
        }
        // What owning and giving up the clipboard brings to the event loop is
        // handled here, not in the next step's first tick.
        LetToolkitRun();
        return seconds;
    }

    void ClearRows()
    {
        wxCommandEvent click(wxEVT_BUTTON, m_buttonClearResults->GetId());
        OnButtonClearResults(click);
        LetToolkitRun();
    }

    wxSize GetListSize() const { return m_treeListResults->GetSize(); }

    // Seconds per line of the view's questions for all five cells.
    double CellsPerLine() const
    {
        const unsigned lines = m_resultModel->GetLineCount();
        const unsigned first = lines > 1000 ? lines - 1000 : 0;
        const auto start = Clock::now();
        wxVariant value;
        for (unsigned line = first; line < lines; ++line)
        {
            for (unsigned column = 0; column < RESULT_COLUMN_COUNT; ++column)
            {
                m_resultModel->GetValueByRow(value, line, column);
            }
        }
        return Seconds(start) / std::max(1u, lines - first);
    }

    long Lines(bool withChildren) const
    {
        long lines = 0;
        m_resultModel->GetStore().ForEachRow(
            withChildren, [&](const std::string(&)[RESULT_COLUMN_COUNT]) { ++lines; });
        return lines;
    }
};

// The floor: a bare virtual list model whose rows all read the same texts.
class BareModel : public wxDataViewVirtualListModel
{
public:
    unsigned GetColumnCount() const override { return RESULT_COLUMN_COUNT; }
    wxString GetColumnType(unsigned) const override { return "string"; }
    void GetValueByRow(wxVariant& value, unsigned, unsigned) const override
    {
        value = "00:00:00:000";
    }
    bool SetValueByRow(const wxVariant&, unsigned, unsigned) override { return false; }
};

struct Floor
{
    double perRow;
    double bytesPerRow;
};

std::vector<long> Checkpoints()
{
    std::vector<long> checkpoints;
    for (long checkpoint = kFirstCheckpoint; checkpoint < kLastCheckpoint; checkpoint *= 2)
    {
        checkpoints.push_back(checkpoint);
    }
    checkpoints.push_back(kLastCheckpoint);
    return checkpoints;
}

// The --floor run: prints the floor's cost and memory per row, a line per
// checkpoint.
void PrintFloor(const wxSize& listSize)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "floor");
    auto* view = new wxDataViewCtrl(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxDV_SINGLE);
    wxObjectDataPtr<BareModel> model(new BareModel());
    view->AssociateModel(model.get());
    // Columns as the window's list has them.
    const int widths[] = {100, 40, 200, 40, 100};
    for (unsigned column = 0; column < RESULT_COLUMN_COUNT; ++column)
    {
        view->AppendTextColumn("Column", column, wxDATAVIEW_CELL_INERT, widths[column],
                               wxALIGN_LEFT, wxDATAVIEW_COL_RESIZABLE);
    }
    frame->SetClientSize(listSize);
    frame->Show(true);
    // It follows the newest row as the window's list does while snapping.
    CResultScrollWatch follow(view, [] { return true; });
    LetToolkitRun();
    const double startBytes = ResidentBytes();

    const std::vector<long> checkpoints = Checkpoints();
    std::vector<std::vector<double>> perRow(checkpoints.size());
    std::vector<double> bytesPerRow;
    for (int round = 0; round < kRounds; ++round)
    {
        model->Reset(0);
        long rows = 0;
        for (size_t step = 0; step < checkpoints.size(); ++step)
        {
            const long stepRows = checkpoints[step] - rows;
            double seconds = 0;
            while (rows < checkpoints[step])
            {
                const long count = std::min(kTickRecords, checkpoints[step] - rows);
                const auto start = Clock::now();
                for (long row = 0; row < count; ++row)
                {
                    model->RowAppended();
                }
                follow.ShowNewestRow(model->GetItem(static_cast<unsigned>(rows + count - 1)));
                LetToolkitRun();
                seconds += Seconds(start);
                rows += count;
            }
            perRow[step].push_back(seconds / static_cast<double>(stepRows));
            if (round == 0)
            {
                bytesPerRow.push_back((ResidentBytes() - startBytes) / static_cast<double>(rows));
            }
        }
    }
    for (size_t step = 0; step < checkpoints.size(); ++step)
    {
        std::printf("%.9f %.3f\n", Best(perRow[step]), bytesPerRow[step]);
    }
    std::fflush(stdout);
    frame->Destroy();
    LetToolkitRun();
}

std::vector<Floor> MeasureFloor(const char* program, const wxSize& listSize)
{
    const std::string command = std::string("'") + program + "' --floor " +
                                std::to_string(listSize.x) + " " + std::to_string(listSize.y);
    std::vector<Floor> floor;
    if (FILE* child = popen(command.c_str(), "r"))
    {
        Floor line{};
        while (std::fscanf(child, "%lf %lf", &line.perRow, &line.bytesPerRow) == 2)
        {
            floor.push_back(line);
        }
        pclose(child);
    }
    return floor;
}

} // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv)
{
    // No sensor: the list shows the benchmark's records only.
    setenv("ORVVRX_SIM_DEVICES", "", 1);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
    {
        std::fprintf(stderr, "cannot start the toolkit (no display?)\n");
        return 1;
    }
    if (argc == 4 && std::string(argv[1]) == "--floor")
    {
        PrintFloor(wxSize(std::atoi(argv[2]), std::atoi(argv[3])));
        wxEntryCleanup();
        return 0;
    }
    const std::vector<long> checkpoints = Checkpoints();

    auto* window = new BenchWindow();
    window->Show(true);
    LetToolkitRun();
    const std::vector<Floor> floor = MeasureFloor(argv[0], window->GetListSize());
    if (floor.size() != checkpoints.size())
    {
        std::fprintf(stderr, "the floor run failed\n");
        return 1;
    }
    LetToolkitRun();
    const double startBytes = ResidentBytes();

    struct Step
    {
        std::vector<double> drainPerRow, cells, fullCopy, compactCopy;
        double bytesPerRow = 0, bytesBeyondElements = 0;
        long fullLines = 0;
    };
    std::vector<Step> steps(checkpoints.size());
    for (int round = 0; round < kRounds; ++round)
    {
        window->ClearRows();
        long rows = 0;
        for (size_t index = 0; index < checkpoints.size(); ++index)
        {
            Step& step = steps[index];
            const long stepRows = checkpoints[index] - rows;
            double seconds = 0;
            while (rows < checkpoints[index])
            {
                const long count = std::min(kTickRecords, checkpoints[index] - rows);
                seconds += window->Tick(rows, count);
                rows += count;
            }
            step.drainPerRow.push_back(seconds / static_cast<double>(stepRows));
            if (round == 0)
            {
                const double grown = ResidentBytes() - startBytes;
                // Arrays are one record in a thousand, from record 500 on.
                const double elements = static_cast<double>((rows + 499) / 1000) * kArrayElements;
                step.bytesPerRow = grown / static_cast<double>(rows);
                step.bytesBeyondElements = (grown - 16.0 * elements) / static_cast<double>(rows);
                step.fullLines = window->Lines(true);
            }
            step.cells.push_back(window->CellsPerLine());
            step.fullCopy.push_back(window->Copy(false));
            step.compactCopy.push_back(window->Copy(true));
        }
        std::fprintf(stderr, "round %d of %d done\n", round + 1, kRounds);
    }

    std::printf("%9s  %8s  %8s  %5s  %8s  %9s  %9s  %11s  %8s  %10s  %9s  %10s\n", "rows",
                "drain us", "floor us", "ratio", "cells us", "bytes/row", "floor b/r",
                "beyond elem", "full ms", "full lines", "full s/1M", "compact ms");
    for (size_t index = 0; index < checkpoints.size(); ++index)
    {
        const Step& step = steps[index];
        const double drainPerRow = Best(step.drainPerRow);
        const double fullCopy = Best(step.fullCopy);
        std::printf(
            "%9ld  %8.2f  %8.2f  %5.2f  %8.2f  %9.1f  %9.1f  %11.1f  %8.1f  %10ld  %9.2f  %10.1f\n",
            checkpoints[index], drainPerRow * 1e6, floor[index].perRow * 1e6,
            drainPerRow / floor[index].perRow, Best(step.cells) * 1e6, step.bytesPerRow,
            floor[index].bytesPerRow, step.bytesBeyondElements, fullCopy * 1e3, step.fullLines,
            fullCopy / static_cast<double>(step.fullLines) * 1e6, Best(step.compactCopy) * 1e3);
    }
    std::fflush(stdout);
    window->Destroy();
    LetToolkitRun();
    wxEntryCleanup();
    return 0;
}
