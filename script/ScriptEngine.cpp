#include "script/ScriptEngine.h"

#include <algorithm>
#include <limits>

#include <fcntl.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/time.h>
#include <wx/utils.h>

#include "gui/FileDescriptor.h"
#include "gui/VrxTermDlg.h"
#include "script/LineFilter.h"
#include "sensor/Sensor.h"

namespace
{

const wxString kLoop = ".loop";
const wxString kEndLoop = ".endloop";
const wxString kHex = ".hex";
const wxString kDec = ".dec";
const wxString kClear = ".clear";
const wxString kSleep = ".sleep";

// The count after a directive's name: base 10, blanks before it allowed,
// nothing after it.
bool ParseCount(const wxString& rest, int64_t* count)
{
    wxString text = rest;
    text.Trim(false);
    wxLongLong_t value = 0;
    if (!text.ToLongLong(&value, 10))
    {
        return false;
    }
    *count = static_cast<int64_t>(value);
    return true;
}

// Empties the file, or creates it empty, as the session does when it writes.
// Without blocking: a FIFO with no reader is refused rather than waited on.
bool TruncateFile(const wxString& fileName)
{
    const CFileDescriptor file(open(
        fileName.fn_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    return file.Get() >= 0;
}

// The engine knows no window: the main window is the application's top
// window, which stays so while other top-level windows come and go.
VrxTermDlg* MainWindow()
{
    if (wxTheApp == nullptr)
    {
        return nullptr;
    }
    return dynamic_cast<VrxTermDlg*>(wxTheApp->GetTopWindow());
}

} // namespace

CScriptEngine::CScriptEngine(CSensor* sensor) : m_sensor(sensor) {}

CScriptEngine::~CScriptEngine()
{
    *m_alive = false;
    m_lines.Clear();
}

void CScriptEngine::SetSensor(CSensor* sensor)
{
    if (sensor == m_sensor)
    {
        return;
    }
    // The acknowledgement awaited would come from the old session, if at all.
    if (m_waitAck == 1)
    {
        Reset();
    }
    m_sensor = sensor;
}

bool CScriptEngine::CheckLine(wxString& line)
{
    return FilterScriptLine(line);
}

void CScriptEngine::AddLine(const wxString& line)
{
    AddLine(line, 0, 0);
}

void CScriptEngine::AddLine(const wxString& line, int scriptLine, int scriptLines)
{
    wxString checked = line;
    if (CheckLine(checked))
    {
        m_lines.Add(checked);
        m_origins.push_back({scriptLine, scriptLines});
    }
}

ScriptProgress CScriptEngine::GetProgress() const
{
    const int underWay = m_waitAck != 0 ? m_commandAwaited : m_directiveUnderWay;
    if (m_sensor == nullptr || underWay < 0 || underWay >= static_cast<int>(m_origins.size()))
    {
        return ScriptProgress();
    }
    const LineOrigin& origin = m_origins[static_cast<size_t>(underWay)];
    if (origin.line <= 0)
    {
        return ScriptProgress();
    }
    ScriptProgress progress;
    progress.line = origin.line;
    progress.lines = origin.lines;
    if (m_loopDepth >= 0)
    {
        const LoopFrame& loop = m_loops[m_loopDepth];
        progress.passes = loop.passes;
        progress.pass = loop.passes - std::max<int64_t>(loop.remaining, 0);
    }
    return progress;
}

bool CScriptEngine::Step()
{
    // While a command is awaited the position stays where it is: the line
    // there runs once the acknowledgement came, whoever steps meanwhile.
    if (m_sensor == nullptr || m_waitAck != 0 || m_next >= static_cast<int>(m_lines.size()))
    {
        return false;
    }
    // A copy: a yield inside the directive may empty the queue.
    const int index = m_next;
    const wxString line = m_lines[static_cast<size_t>(index)];
    ++m_next;
    if (IsScriptDirective(line))
    {
        // A directive carried out inside this one's yields (a pause typed
        // meanwhile) gives the progress back to it when it ends; a reset
        // meanwhile leaves nothing under way.
        const std::shared_ptr<bool> alive = m_alive;
        const int outer = m_directiveUnderWay;
        const uint64_t resets = m_resets;
        m_directiveUnderWay = index;
        const bool next = CarryOutDirective(line);
        if (*alive)
        {
            m_directiveUnderWay = m_resets == resets ? outer : -1;
        }
        return next;
    }
    if (m_sensor->SendCommand(line, m_commandTimeout) != 0)
    {
        // No acknowledgement will come for it, and going on at once would
        // spin through a loop without ever letting the window run.
        EndAfterRefusal();
        return false;
    }
    m_waitAck = 1;
    m_commandAwaited = index;
    return false;
}

void CScriptEngine::EndAfterRefusal()
{
    // The session shows the refusal as an error row; Run then signals the
    // end, which resets the engine.
    m_next = static_cast<int>(m_lines.size());
}

bool CScriptEngine::CarryOutDirective(const wxString& line)
{
    if (line.StartsWith(kSleep))
    {
        return Sleep(line.Mid(kSleep.length()));
    }
    if (line.StartsWith(kClear))
    {
        PostClearResults(MainWindow());
        return true;
    }
    if (line.StartsWith(kLoop))
    {
        return OpenLoop(line.Mid(kLoop.length()));
    }
    if (line.StartsWith(kEndLoop))
    {
        return CloseLoop();
    }
    if (line.StartsWith(kHex))
    {
        m_hexMode = true;
    }
    else if (line.StartsWith(kDec))
    {
        m_hexMode = false;
    }
    return true;
}

bool CScriptEngine::Sleep(const wxString& count)
{
    int64_t ms = 0;
    if (!ParseCount(count, &ms))
    {
        return true;
    }
    const int64_t now = wxGetLocalTimeMillis().GetValue();
    const int64_t end = ms > std::numeric_limits<int64_t>::max() - now
                            ? std::numeric_limits<int64_t>::max()
                            : now + ms;
    const uint64_t resets = m_resets;
    CSensor* const session = m_sensor;
    while (wxGetLocalTimeMillis().GetValue() < end)
    {
        wxMilliSleep(1);
        if (!YieldToGui())
        {
            return false;
        }
        // "Cancel", a disconnect or the window closing end the pause early.
        if (m_resets != resets || m_sensor != session)
        {
            break;
        }
    }
    return true;
}

bool CScriptEngine::OpenLoop(const wxString& count)
{
    int64_t times = 0;
    if (ParseCount(count, &times) && m_loopDepth < MAX_LOOP_DEPTH - 1)
    {
        ++m_loopDepth;
        // The body runs once more than it repeats; a count below 1 runs it once.
        m_loops[m_loopDepth] = {m_next, times > 0 ? times - 1 : times, std::max<int64_t>(times, 1)};
    }
    return YieldToGui();
}

bool CScriptEngine::CloseLoop()
{
    if (m_loopDepth < 0)
    {
        return YieldToGui();
    }
    LoopFrame& loop = m_loops[m_loopDepth];
    if (loop.remaining >= 1)
    {
        --loop.remaining;
        m_next = static_cast<int>(loop.start);
        return true;
    }
    --m_loopDepth;
    return YieldToGui();
}

bool CScriptEngine::YieldToGui()
{
    const std::shared_ptr<bool> alive = m_alive;
    // Also inside another yield further up (a handler that runs a script
    // while one sleeps or loops): a yield that did nothing there would hold
    // the window for the whole pause.
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
    {
        loop->YieldFor(wxEVT_CATEGORY_ALL);
    }
    else if (wxTheApp != nullptr)
    {
        wxTheApp->Yield(true);
    }
    return *alive;
}

void CScriptEngine::Run()
{
    const std::shared_ptr<bool> alive = m_alive;
    while (Step())
    {
    }
    if (!*alive)
    {
        return;
    }
    if (m_next == static_cast<int>(m_lines.size()))
    {
        PostScriptDone(MainWindow());
    }
}

bool CScriptEngine::SendCommand(const wxString& text)
{
    if (m_waitAck == 1)
    {
        return false;
    }
    AddLine(text);
    Run();
    return true;
}

void CScriptEngine::OnCommandAck()
{
    if (m_waitAck != 1)
    {
        return;
    }
    m_waitAck = 0;
    m_commandAwaited = -1;
    // Transfers asked for during the wait go out behind the script's next
    // command, in the order they were asked for: a plain command sent after
    // a receive would make the session forget where its answer goes.
    std::deque<WaitingTransfer> due;
    due.swap(m_waitingTransfers);
    const std::shared_ptr<bool> alive = m_alive;
    Run();
    if (*alive)
    {
        for (const WaitingTransfer& transfer : due)
        {
            SendTransfer(transfer);
        }
    }
}

void CScriptEngine::Reset()
{
    ++m_resets;
    // Transfers still waiting go with the script; the list says so, since a
    // user asked for each of them.
    std::deque<WaitingTransfer> dropped;
    dropped.swap(m_waitingTransfers);
    VrxTermDlg* const window = MainWindow();
    for (const WaitingTransfer& transfer : dropped)
    {
        if (window != nullptr)
        {
            window->ShowScriptNote("Binary transfer \"" + transfer.command +
                                   "\" dropped: the script it waited for ended first");
        }
    }
    m_next = 0;
    m_lines.Clear();
    m_origins.clear();
    m_waitAck = 0;
    m_commandAwaited = -1;
    m_directiveUnderWay = -1;
    m_hexMode = false;
    m_loopDepth = -1;
    for (LoopFrame& loop : m_loops)
    {
        loop = {0, 0, 0};
    }
    // Gives the sensor a moment with what it was sent before anything new can
    // follow; no events are handled meanwhile, so nothing new can start.
    wxMilliSleep(50);
    m_next = 0;
    m_lines.Clear();
    m_origins.clear();
    m_waitAck = 0;
}

void CScriptEngine::SendTransfer(const WaitingTransfer& transfer)
{
    if (m_sensor == nullptr)
    {
        return;
    }
    if (transfer.fileName.empty())
    {
        m_sensor->SendBinaryBlock(transfer.command, transfer.data.data(),
                                  static_cast<int64_t>(transfer.data.size()), transfer.timeout);
        return;
    }
    // The destination is emptied only now that its answer is asked for: a
    // transfer dropped before leaves the file as it was.
    if (!TruncateFile(transfer.fileName))
    {
        if (VrxTermDlg* window = MainWindow())
        {
            window->ShowScriptNote("Binary transfer \"" + transfer.command +
                                   "\" not sent: cannot empty the destination file '" +
                                   transfer.fileName + "'");
        }
        return;
    }
    m_sensor->ReadBinaryToFile(transfer.command, transfer.fileName, m_commandTimeout);
}

void CScriptEngine::SendBinaryBlock(const wxString& command, const void* data, int64_t length,
                                    int64_t timeout)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (m_waitAck == 0)
    {
        // Straight from the caller's buffer: nothing is copied.
        if (m_sensor != nullptr)
        {
            m_sensor->SendBinaryBlock(command, data, length, timeout);
        }
        return;
    }
    m_waitingTransfers.push_back(
        {command, wxString(), std::vector<unsigned char>(bytes, bytes + length), timeout});
}

void CScriptEngine::ReadBinaryToFile(const wxString& command, const wxString& fileName)
{
    WaitingTransfer transfer{command, fileName, {}, 0};
    if (m_waitAck == 0)
    {
        SendTransfer(transfer);
        return;
    }
    m_waitingTransfers.push_back(std::move(transfer));
}

void PostScriptDone(VrxTermDlg* window)
{
    if (window == nullptr)
    {
        return;
    }
    auto* event = new wxCommandEvent(wxEVT_BUTTON, ID_SCRIPT_DONE);
    event->SetEventObject(window);
    wxQueueEvent(window->GetEventHandler(), event);
    if (wxButton* cancel = window->GetCancelScriptButton())
    {
        cancel->Hide();
    }
}

void PostClearResults(VrxTermDlg* window)
{
    if (window == nullptr)
    {
        return;
    }
    wxButton* clear = window->GetClearResultsButton();
    if (clear == nullptr)
    {
        return;
    }
    auto* event = new wxCommandEvent(wxEVT_BUTTON, clear->GetId());
    event->SetEventObject(clear);
    wxQueueEvent(clear->GetEventHandler(), event);
}
