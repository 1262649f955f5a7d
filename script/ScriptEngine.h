// The single path of text commands to the sensor: filters lines, carries out
// the dot directives, sends each command through the bound session and waits
// for its acknowledgement before it goes on.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "script/ScriptProgress.h"

class CSensor;
class VrxTermDlg;

constexpr int MAX_LOOP_DEPTH = 50;

class CScriptEngine
{
public:
    explicit CScriptEngine(CSensor* sensor);
    ~CScriptEngine();

    CScriptEngine(const CScriptEngine&) = delete;
    CScriptEngine& operator=(const CScriptEngine&) = delete;

    void SetSensor(CSensor* sensor);
    // The "Timeout" field's milliseconds, handed to the library with every
    // text command from now on.
    void SetCommandTimeout(int64_t timeoutMs) { m_commandTimeout = timeoutMs; }
    void AddLine(const wxString& line);
    // A line of a script text: scriptLine of its scriptLines lines, counted
    // from 1, which the progress shows while the line is under way.
    void AddLine(const wxString& line, int scriptLine, int scriptLines);
    // Filters a line in place; false when it is dropped.
    static bool CheckLine(wxString& line);
    // Carries out the next line. True when the next line may follow at once.
    bool Step();
    void Run();
    // False when the text was dropped because a command is awaited.
    bool SendCommand(const wxString& text);
    void OnCommandAck();
    // Both go out at once through the bound session when no acknowledgement
    // is awaited; otherwise they wait in turn for it (the block copied) and
    // are dropped, with a row saying so, when the wait ends by a reset.
    void SendBinaryBlock(const wxString& command, const void* data, int64_t length,
                         int64_t timeout);
    void ReadBinaryToFile(const wxString& command, const wxString& fileName);
    void Reset();

    // Read by tests and by the window.
    bool IsWaitingForAck() const { return m_waitAck != 0; }
    const wxArrayString& GetLines() const { return m_lines; }
    int GetNext() const { return m_next; }
    bool IsHexMode() const { return m_hexMode; }
    int GetLoopDepth() const { return m_loopDepth; }
    size_t GetWaitingTransferCount() const { return m_waitingTransfers.size(); }
    // The script line whose acknowledgement is awaited or whose directive is
    // under way; none without a session, between lines, and for a typed
    // command.
    ScriptProgress GetProgress() const;

private:
    struct LoopFrame
    {
        int64_t start;
        int64_t remaining;
        // How often the body runs in all.
        int64_t passes;
    };

    // Where a queued line came from; line 0 for a typed command.
    struct LineOrigin
    {
        int line;
        int lines;
    };

    // A binary transfer asked for while an acknowledgement is awaited.
    struct WaitingTransfer
    {
        wxString command;
        // Receive: the destination; empty for a block to send.
        wxString fileName;
        std::vector<unsigned char> data;
        int64_t timeout;
    };

    // False once the engine is destroyed inside one of its own yields.
    bool CarryOutDirective(const wxString& line);
    bool Sleep(const wxString& count);
    bool OpenLoop(const wxString& count);
    bool CloseLoop();
    bool YieldToGui();
    // A refused command ends the script: the lines behind it are not run.
    void EndAfterRefusal();
    void SendTransfer(const WaitingTransfer& transfer);

    int m_waitAck = 0;
    CSensor* m_sensor = nullptr;
    wxArrayString m_lines;
    // One for each of m_lines.
    std::vector<LineOrigin> m_origins;
    int m_next = 0;
    // Indexes into m_lines, -1 for none: the command whose acknowledgement is
    // awaited, and the directive being carried out.
    int m_commandAwaited = -1;
    int m_directiveUnderWay = -1;
    bool m_hexMode = false;
    int m_loopDepth = -1;
    LoopFrame m_loops[MAX_LOOP_DEPTH] = {};

    int64_t m_commandTimeout = 0;
    // Counts resets, so that a sleep ends early when one happens meanwhile.
    uint64_t m_resets = 0;
    std::deque<WaitingTransfer> m_waitingTransfers;

    // Yields can run anything, the window's deletion and with it this
    // engine's included: every function that yields keeps a copy and checks
    // it before it touches a member again.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Both reach the window later, through its event queue.
void PostScriptDone(VrxTermDlg* window);
void PostClearResults(VrxTermDlg* window);
