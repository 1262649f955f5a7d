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

    void SetSensor(CSensor* sensor);
    void AddLine(const wxString& line);
    // Filters a line in place; false when it is dropped.
    static bool CheckLine(wxString& line);
    bool Step();
    void Run();
    void SendCommand(const wxString& text);
    void OnCommandAck();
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

    int m_waitAck = 0;
    CSensor* m_sensor = nullptr;
    wxArrayString m_lines;
    int m_next = 0;
    bool m_hexMode = false;
    int m_loopDepth = -1;
    LoopFrame m_loops[MAX_LOOP_DEPTH] = {};
};

// Both reach the window later, through its event queue.
void PostScriptDone(VrxTermDlg* window);
void PostClearResults(VrxTermDlg* window);
