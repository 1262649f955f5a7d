#include "script/ScriptEngine.h"

#include <limits>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/time.h>
#include <wx/utils.h>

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

constexpr unsigned long TRANSFER_WAIT_PASS_MS = 10;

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
    wxString checked = line;
    if (CheckLine(checked))
    {
        m_lines.Add(checked);
    }
}

bool CScriptEngine::Step()
{
    if (m_sensor == nullptr || m_next >= static_cast<int>(m_lines.size()))
    {
        return false;
    }
    // A copy: a yield inside the directive may empty the queue.
    const wxString line = m_lines[static_cast<size_t>(m_next)];
    ++m_next;
    if (IsScriptDirective(line))
    {
        return CarryOutDirective(line);
    }
    if (m_waitAck != 0)
    {
        return false;
    }
    // A refused command has its error record already and no acknowledgement
    // will come for it: waiting would stall the script for good.
    if (m_sensor->SendCommand(line) != 0)
    {
        return true;
    }
    m_waitAck = 1;
    return false;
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
    while (wxGetLocalTimeMillis().GetValue() < end)
    {
        wxMilliSleep(1);
        if (!YieldToGui())
        {
            return false;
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
        m_loops[m_loopDepth] = {m_next, times > 0 ? times - 1 : times};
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
    if (wxTheApp != nullptr)
    {
        // Does nothing when a yield is already running further up.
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

void CScriptEngine::SendCommand(const wxString& text)
{
    if (m_waitAck == 1)
    {
        return;
    }
    AddLine(text);
    Run();
}

void CScriptEngine::OnCommandAck()
{
    if (m_waitAck != 1)
    {
        return;
    }
    m_waitAck = 0;
    SettleWaitingTransfers(TransferState::RELEASED);
    Run();
}

void CScriptEngine::SettleWaitingTransfers(TransferState state)
{
    for (TransferWait* wait = m_transferWaits; wait != nullptr; wait = wait->outer)
    {
        if (wait->state == TransferState::WAITING)
        {
            wait->state = state;
        }
    }
}

void CScriptEngine::Reset()
{
    // A transfer whose acknowledgement has not come yet is cancelled with the
    // script; one already released only waits for its turn to go out.
    SettleWaitingTransfers(TransferState::DROPPED);
    m_next = 0;
    m_lines.Clear();
    m_waitAck = 0;
    m_hexMode = false;
    m_loopDepth = -1;
    for (LoopFrame& loop : m_loops)
    {
        loop = {0, 0};
    }
    // Gives the sensor a moment with what it was sent before anything new can
    // follow; no events are handled meanwhile, so nothing new can start.
    wxMilliSleep(50);
    m_next = 0;
    m_lines.Clear();
    m_waitAck = 0;
}

CSensor* CScriptEngine::WaitBeforeTransfer()
{
    CSensor* const session = m_sensor;
    if (m_waitAck == 0)
    {
        return session;
    }
    const std::shared_ptr<bool> alive = m_alive;
    TransferWait wait{m_transferWaits, TransferState::WAITING};
    m_transferWaits = &wait;
    while (wait.state == TransferState::WAITING && m_sensor == session)
    {
        // The result drain delivers the acknowledgement within the yield. It
        // ticks every 100 ms, so a yield every 10 ms loses nothing and keeps
        // the window lively at a small share of a processor, even where a
        // yield itself is slow.
        wxMilliSleep(TRANSFER_WAIT_PASS_MS);
        if (!YieldToGui())
        {
            // Gone with the engine: the wait record must not be touched.
            return nullptr;
        }
    }
    // Inner waits have ended before this one resumes.
    m_transferWaits = wait.outer;
    if (wait.state == TransferState::DROPPED || m_sensor != session)
    {
        return nullptr;
    }
    return session;
}

void CScriptEngine::SendBinaryBlock(const wxString& command, const void* data, int64_t length,
                                    int64_t timeout)
{
    if (CSensor* session = WaitBeforeTransfer())
    {
        session->SendBinaryBlock(command, data, length, timeout);
    }
}

void CScriptEngine::ReadBinaryToFile(const wxString& command, const wxString& fileName)
{
    if (CSensor* session = WaitBeforeTransfer())
    {
        session->ReadBinaryToFile(command, fileName);
    }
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
