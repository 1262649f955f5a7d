// Start and close of the main window with a long "Direct Command" history.
// For each count of stored commands it prints, each the best of three rounds:
//   - start: reading the settings file into a new store, building the window
//     on it and showing it, the toolkit allowed to run once;
//   - close: deleting the window (which writes the settings file) and the
//     store;
// and both as ratios to the same with an empty history, measured in this run.
// Beside them, the settings store's share without a window: reading the file
// and its values, and writing them back to the file.
// The file is written anew before every round, either as the program writes
// it or "in counting order" (0, 1, 2, ...), as an earlier writer left it.
// Run it on a display or under xvfb-run; an argument replaces the largest
// count (100,000).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/config.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/init.h>

#include "app/ConfigStore.h"
#include "gui/SettingsValues.h"
#include "gui/VrxTermDlg.h"

namespace
{

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 3;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class BenchApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};

// A history as a user leaves it: commands of 30 to 60 characters, all different.
wxString Command(long index)
{
    return wxString::Format("SENS:FREQ %ld Hz;:INIT:IMM;*WAI;*OPC?%s", index,
                            wxString('x', static_cast<size_t>(index % 31)));
}

void WriteAsTheProgram(const wxString& path, long commands)
{
    wxRemoveFile(path);
    SettingsValues values;
    for (long index = 0; index < commands; ++index)
    {
        values.commands.Add(Command(index));
    }
    wxConfigBase* store = CreateConfigStore(path);
    WriteSettingsValues(store, values);
    FlushSettings(store);
    delete store;
}

void WriteInCountingOrder(const wxString& path, long commands)
{
    std::string text = "[Comm/CmdList]\n";
    for (long index = 0; index < commands; ++index)
    {
        text += std::to_string(index) + "=" + Command(index).utf8_string() + "\n";
    }
    wxFFile file(path, "wb");
    file.Write(text.data(), text.size());
}

struct Times
{
    double start = 1e9;
    double close = 1e9;
    double read = 1e9;
    double write = 1e9;
};

void WriteFile(const wxString& path, long commands, bool countingOrder)
{
    if (countingOrder)
    {
        WriteInCountingOrder(path, commands);
    }
    else
    {
        WriteAsTheProgram(path, commands);
    }
}

// The store alone: the values read, then written back (the group deleted
// and written anew, as the window does).
void MeasureStore(const wxString& path, long commands, bool countingOrder, Times& best)
{
    WriteFile(path, commands, countingOrder);
    const auto read = Clock::now();
    wxConfigBase* store = CreateConfigStore(path);
    const SettingsValues values = ReadSettingsValues(store);
    best.read = std::min(best.read, Seconds(read));
    const auto write = Clock::now();
    WriteSettingsValues(store, values);
    FlushSettings(store);
    delete store;
    best.write = std::min(best.write, Seconds(write));
}

Times Measure(const wxString& path, long commands, bool countingOrder)
{
    Times best;
    for (int round = 0; round < kRounds; ++round)
    {
        MeasureStore(path, commands, countingOrder, best);
        WriteFile(path, commands, countingOrder);
        const auto start = Clock::now();
        wxConfigBase::Set(CreateConfigStore(path));
        auto* window = new VrxTermDlg(nullptr);
        window->Show(true);
        wxTheApp->Yield(true);
        best.start = std::min(best.start, Seconds(start));

        const auto close = Clock::now();
        delete window;
        delete wxConfigBase::Set(nullptr);
        best.close = std::min(best.close, Seconds(close));
        wxTheApp->Yield(true);
    }
    return best;
}

} // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv)
{
    setenv("ORVVRX_SIM_DEVICES", "", 1);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
    {
        std::fprintf(stderr, "cannot start the toolkit (no display?)\n");
        return 1;
    }
    wxConfigBase::DontCreateOnDemand();
    const long largest = argc > 1 ? std::atol(argv[1]) : 100000;
    const wxString path = wxFileName::CreateTempFileName("vrxterm-bench-history");

    // The first window of a run also sets up the toolkit: not part of the floor.
    Measure(path, 0, false);
    const Times floor = Measure(path, 0, false);
    std::printf("empty history: start %.3f s, close %.3f s\n", floor.start, floor.close);
    std::printf("%-9s %-16s %9s %9s %11s %11s %9s %9s\n", "commands", "file", "start s",
                "close s", "start ratio", "close ratio", "read s", "write s");
    for (long commands : {1000L, 10000L, largest})
    {
        for (bool countingOrder : {false, true})
        {
            const Times times = Measure(path, commands, countingOrder);
            std::printf("%-9ld %-16s %9.3f %9.3f %11.1f %11.1f %9.3f %9.3f\n", commands,
                        countingOrder ? "counting order" : "program's", times.start, times.close,
                        times.start / floor.start, times.close / floor.close, times.read,
                        times.write);
            std::fflush(stdout);
        }
    }
    wxRemoveFile(path);
    wxEntryCleanup();
    return 0;
}
