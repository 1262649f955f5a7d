// The single path of text commands to the sensor: filters lines, carries out
// the dot directives, sends each command through the bound session and waits
// for its acknowledgement before it goes on.
#pragma once

#include <cstdint>
#include <memory>

#include <wx/arrstr.h>
#include <wx/string.h>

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
    void AddLine(const wxString& line);
    // Filters a line in place; false when it is dropped.
    static bool CheckLine(wxString& line);
    // Carries out the next line. True when the next line may follow at once.
    bool Step();
    void Run();
    void SendCommand(const wxString& text);
    void OnCommandAck();
    // Both wait for the acknowledgement awaited at the call, then go out
    // through the session bound at the call; dropped when the wait ends by a
    // reset or the session is gone.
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

private:
    struct LoopFrame
    {
        int64_t start;
        int64_t remaining;
    };

    // One binary transfer waiting for an acknowledgement. Waits nest when a
    // yield starts another transfer; the innermost is first.
    enum class TransferState
    {
        WAITING,  // the acknowledgement awaited at the call has not come
        RELEASED, // it came: the transfer goes out at its turn
        DROPPED   // the engine was reset first
    };
    struct TransferWait
    {
        TransferWait* outer;
        TransferState state;
    };

    // False once the engine is destroyed inside one of its own yields.
    bool CarryOutDirective(const wxString& line);
    bool Sleep(const wxString& count);
    bool OpenLoop(const wxString& count);
    bool CloseLoop();
    bool YieldToGui();
    // The session a transfer may go out through once any awaited
    // acknowledgement came, or nullptr when it is to be dropped.
    CSensor* WaitBeforeTransfer();
    // Settles every transfer still waiting; settled ones keep their state.
    void SettleWaitingTransfers(TransferState state);

    int m_waitAck = 0;
    CSensor* m_sensor = nullptr;
    wxArrayString m_lines;
    int m_next = 0;
    bool m_hexMode = false;
    int m_loopDepth = -1;
    LoopFrame m_loops[MAX_LOOP_DEPTH] = {};

    // Yields can run anything, the window's deletion and with it this
    // engine's included: every function that yields keeps a copy and checks
    // it before it touches a member again.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    TransferWait* m_transferWaits = nullptr;
};

// Both reach the window later, through its event queue.
void PostScriptDone(VrxTermDlg* window);
void PostClearResults(VrxTermDlg* window);
