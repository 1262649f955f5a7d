// How fast a script runs when the sensor answers quickly: a script of
// "*idn?" lines through the real window (its engine paced by the
// acknowledgements, the event loop running as in use), against the floor:
// the same commands through the driver library's C API, each sent once the
// acknowledgement of the one before it has come. Acknowledgements come 1 ms
// after the rest of each command's callbacks. Prints the median of the rounds
// and the ratio to the floor.
//   bench_script_pace [commands] [rounds]   (default 1000 and 3; on a display
//                                            or under xvfb-run)
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <OrvVrxSim.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/timer.h>

#include "gui/VrxTermDlg.h"
#include "script/ScriptEngine.h"

namespace
{

using Clock = std::chrono::steady_clock;

constexpr const char* kResource = "USB0::0x5652::0x0142::100417::INSTR";
constexpr int64_t kLateMs = 1;

class BenchApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};

class PaceWindow : public VrxTermDlg
{
public:
    PaceWindow() : VrxTermDlg(nullptr)
    {
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent& event)
            {
                m_done = true;
                event.Skip();
            },
            ID_SCRIPT_DONE);
    }

    bool IsConnected() const { return m_currentSensor != nullptr; }

    // Seconds from the start of the script until its last line was sent.
    double RunScript(int commands)
    {
        m_done = false;
        const Clock::time_point start = Clock::now();
        for (int line = 0; line < commands; ++line)
        {
            m_scriptEngine->AddLine("*idn?");
        }
        m_scriptEngine->Run();
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        while (!m_done)
        {
            loop->Dispatch();
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

private:
    bool m_done = false;
};

// The floor's acknowledgement hand-over: the library's thread to the sender.
struct AckSignal
{
    std::mutex lock;
    std::condition_variable arrived;
    int64_t count = 0;
};

void OnAck(int64_t, int64_t, void* user)
{
    auto* signal = static_cast<AckSignal*>(user);
    {
        std::lock_guard<std::mutex> hold(signal->lock);
        ++signal->count;
    }
    signal->arrived.notify_one();
}

void OnData(int64_t session, int64_t, void*)
{
    int64_t type = 0;
    int64_t group = 0;
    int64_t param = 0;
    VrxGetData(session, &type, &group, &param);
}

// Seconds for the commands sent one after another, each after the previous
// one's acknowledgement, until the last one was sent; negative on failure.
double RunFloor(int commands)
{
    AckSignal signal;
    int64_t session = 0;
    if (VrxOpenDriver() != 0 || VrxSetNotifyCallbackCommandAccepted(OnAck, &signal) != 0 ||
        VrxSetNotifyCallbackDataAvailable(OnData, nullptr) != 0 ||
        VrxOpenSensor(kResource, &session) != 0)
    {
        return -1.0;
    }
    const Clock::time_point start = Clock::now();
    double seconds = -1.0;
    for (int command = 0; command < commands; ++command)
    {
        if (command > 0)
        {
            std::unique_lock<std::mutex> hold(signal.lock);
            if (!signal.arrived.wait_for(hold, std::chrono::seconds(10),
                                         [&] { return signal.count >= command; }))
            {
                break;
            }
        }
        if (VrxSendCommand(session, "*idn?", 0) != 0)
        {
            break;
        }
        if (command + 1 == commands)
        {
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
        }
    }
    VrxSimWaitIdle(10000);
    VrxCloseSensor(session);
    VrxSetNotifyCallbackCommandAccepted(nullptr, nullptr);
    VrxSetNotifyCallbackDataAvailable(nullptr, nullptr);
    VrxCloseDriver();
    return seconds;
}

bool PrepareSensor()
{
    return VrxSimReset() == 0 && VrxSimSetAckLatency(0, 0) == 0 &&
           VrxSimSetAckMode(VRX_SIM_ACK_LATE, kLateMs) == 0 && VrxSimSetKeepAlivePeriod(0) == 0 &&
           VrxSimSetOpenDelay(0) == 0;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int commands = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    wxApp::SetInstance(new BenchApp());
    wxEntryStart(argc, argv);
    if (!wxTheApp->CallOnInit())
    {
        return 1;
    }
    wxEventLoop loop;
    wxEventLoopActivator activate(&loop);

    std::vector<double> script;
    std::vector<double> floor;
    for (int round = 0; round < rounds; ++round)
    {
        if (!PrepareSensor())
        {
            std::fprintf(stderr, "cannot set the simulated sensor up\n");
            return 1;
        }
        const double floorSeconds = RunFloor(commands);
        if (floorSeconds < 0)
        {
            std::fprintf(stderr, "the floor's commands did not all go out\n");
            return 1;
        }
        floor.push_back(floorSeconds);

        auto* window = new PaceWindow();
        wxTheApp->SetTopWindow(window);
        window->Show();
        if (!window->IsConnected())
        {
            std::fprintf(stderr, "the window did not connect\n");
            return 1;
        }
        script.push_back(window->RunScript(commands));
        window->Destroy();
        wxTheApp->ProcessIdle();
        std::printf("round %d: script %.3f s, floor %.3f s\n", round + 1, script.back(),
                    floor.back());
    }
    const double scriptMedian = Median(script);
    const double floorMedian = Median(floor);
    std::printf("%d commands, acknowledgements %lld ms late, median of %d rounds\n", commands,
                static_cast<long long>(kLateMs), rounds);
    std::printf("script through the window: %.3f s (%.3f ms a command)\n", scriptMedian,
                scriptMedian * 1000.0 / commands);
    std::printf("C API, one after another:  %.3f s (%.3f ms a command)\n", floorMedian,
                floorMedian * 1000.0 / commands);
    std::printf("ratio script / floor: %.2f (goal: within 2)\n", scriptMedian / floorMedian);
    wxEntryCleanup();
    return 0;
}
