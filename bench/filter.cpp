// The list's filter at scale: the real window's list of a million rows, and
// the time to hide the keep-alive and state rows and to show them again,
// against the floor of the same switch: a bare virtual list of as many lines,
// told that the same lines go and come back, with nothing decided per row.
// All measured in this one run, the best of five rounds.
//   bench_filter [rows]   (default 1000000; run on a display or under xvfb-run)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/dataview.h>
#include <wx/frame.h>
#include <wx/init.h>

#include "data/SensorData.h"
#include "gui/VrxTermDlg.h"

namespace
{

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 5;

double Milliseconds(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A streaming session's mix: per ten rows six results, a send and its
// acknowledgement, a keep-alive and a state.
std::unique_ptr<CSensorData> MixedRecord(long row)
{
    switch (row % 10)
    {
    case 6:
        return std::make_unique<CSensorCmdSend>("init:imm", row);
    case 7:
        return std::make_unique<CSensorCmdAck>(row);
    case 8:
        return std::make_unique<CSensorStillAlive>(0, row);
    case 9:
        return std::make_unique<CSensorState>(1, row);
    default:
    {
        auto result = std::make_unique<CSensorResult>(row);
        result->m_value1 = static_cast<float>(row);
        return result;
    }
    }
}

// The toolkit's share alone: a bare virtual list of as many lines in a list
// of the same size and columns, told that the same lines go and come back.
class CFloorModel : public wxDataViewVirtualListModel
{
public:
    unsigned GetColumnCount() const override { return RESULT_COLUMN_COUNT; }
    wxString GetColumnType(unsigned) const override { return "string"; }
    void GetValueByRow(wxVariant& value, unsigned line, unsigned) const override
    {
        value = wxString::Format("%u", line);
    }
    bool SetValueByRow(const wxVariant&, unsigned, unsigned) override { return false; }
};

// The real window, its list filled as the drain fills it.
class BenchWindow : public VrxTermDlg
{
public:
    BenchWindow() : VrxTermDlg(nullptr) { m_resultTimer.Stop(); }

    void Fill(long rows)
    {
        for (long row = 0; row < rows; ++row)
        {
            m_resultModel->AppendRecord(*MixedRecord(row));
            // A fast stream's tick, then the toolkit runs as between ticks.
            if (row % 500 == 499)
            {
                wxTheApp->Yield(true);
            }
        }
        wxCommandEvent snap;
        OnButtonSnapToBottom(snap);
        wxTheApp->Yield(true);
    }

    // Milliseconds of the filter's switch, the toolkit let run after it.
    double Switch(const RowKindSet& hidden)
    {
        const Clock::time_point start = Clock::now();
        ApplyRowFilter(hidden);
        wxTheApp->Yield(true);
        return Milliseconds(start);
    }
};

} // namespace

class BenchApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv)
{
    // No sensor: the list shows the benchmark's rows only.
    setenv("ORVVRX_SIM_DEVICES", "", 1);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
    {
        std::fprintf(stderr, "cannot start the toolkit (no display?)\n");
        return 1;
    }
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    auto* window = new BenchWindow();
    window->Show(true);
    wxTheApp->Yield(true);
    window->Fill(rows);

    RowKindSet hidden;
    hidden.set(SDT_STILL_ALIVE).set(SDT_STATE);
    std::vector<double> hide, floorHide, show, floorShow;
    for (int round = 0; round < kRounds; ++round)
    {
        hide.push_back(window->Switch(hidden));
        show.push_back(window->Switch(RowKindSet()));
    }
    const unsigned shownLines = static_cast<unsigned>(rows - rows / 5);

    auto* floorFrame = new wxFrame(nullptr, wxID_ANY, "floor", wxDefaultPosition,
                                   window->GetResultDataView()->GetParent()->GetSize());
    wxObjectDataPtr<CFloorModel> floorModel(new CFloorModel());
    auto* floorList = new wxDataViewCtrl(floorFrame, wxID_ANY);
    floorList->AssociateModel(floorModel.get());
    for (unsigned column = 0; column < RESULT_COLUMN_COUNT; ++column)
    {
        floorList->AppendTextColumn("c", column, wxDATAVIEW_CELL_INERT, 100);
    }
    floorFrame->Show();
    for (long row = 0; row < rows; ++row)
    {
        floorModel->RowAppended();
        if (row % 500 == 499)
        {
            wxTheApp->Yield(true);
        }
    }
    floorList->EnsureVisible(floorModel->GetItem(static_cast<unsigned>(rows - 1)));
    wxTheApp->Yield(true);
    wxArrayInt going;
    for (long row = 0; row < rows; ++row)
    {
        if (row % 10 >= 8)
        {
            going.push_back(static_cast<int>(row));
        }
    }
    for (int round = 0; round < kRounds; ++round)
    {
        Clock::time_point start = Clock::now();
        floorModel->RowsDeleted(going);
        wxTheApp->Yield(true);
        floorHide.push_back(Milliseconds(start));
        start = Clock::now();
        for (int line : going)
        {
            floorModel->RowInserted(static_cast<unsigned>(line));
        }
        wxTheApp->Yield(true);
        floorShow.push_back(Milliseconds(start));
    }

    auto best = [](const std::vector<double>& times)
    { return *std::min_element(times.begin(), times.end()); };
    std::printf("%-34s %10s %10s %8s\n", "switch", "ms", "floor ms", "ratio");
    std::printf("%-34s %10.1f %10.1f %7.2fx\n", "hide keep-alives and states", best(hide),
                best(floorHide), best(hide) / best(floorHide));
    std::printf("%-34s %10.1f %10.1f %7.2fx\n", "show every row again", best(show),
                best(floorShow), best(show) / best(floorShow));
    std::printf("rows: %ld, lines shown while hidden: %u\n", rows, shownLines);
    window->Destroy();
    floorFrame->Destroy();
    wxEntryCleanup();
    return 0;
}
