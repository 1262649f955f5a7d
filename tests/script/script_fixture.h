// A connected window whose script engine the tests drive directly, with the
// script-done events that reach the window counted.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/timer.h>

#include "support/connected_window.h"

class CScriptEngine;

class ScriptTest : public ConnectedWindowTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Queues the lines through the filter and runs them.
    void StartScript(const std::vector<std::string>& lines);
    bool WaitForScriptDone(int count = 1, int timeoutMs = 10000);
    // Lets every callback the sensor owes arrive and the window take it in.
    void Settle();
    // Every command the simulated sensor received on the session, in order.
    std::vector<std::string> SimCommands() const;
    int64_t SimBlockCount() const;
    // Type and data column of each top-level row, "Send *cls", "Ack ".
    std::vector<std::string> RowTypesAndData() const;
    std::vector<std::string> RowsOfType(const std::string& type) const;

    // Calls action once, from a timer of its own, as soon as condition holds
    // while the event loop runs, also inside the engine's own yields.
    void WhenReached(std::function<bool()> condition, std::function<void()> action);

    CScriptEngine* m_engine = nullptr;
    int m_scriptDone = 0;
    // The acknowledgements the session had been given, and the windows
    // there were, when each script-done event reached the window.
    std::vector<size_t> m_acksAtDone;
    std::vector<size_t> m_topLevelWindowsAtDone;

private:
    std::unique_ptr<wxTimer> m_watch;
};

namespace vrxtest
{
// Milliseconds of a row's time column, "HH:MM:SS:mmm".
int64_t RowTimeMs(const std::string& time);
// A parameterised case's name: what it is, every other character made '_'.
std::string CaseName(const std::string& what);
} // namespace vrxtest
