/*
 * Runs script lines through the engine of a connected window and reads back what the simulated
 * sensor received and what the window shows. A handler bound in SetUp counts script-done events
 * and snapshots the state at each, and WaitForScriptDone polls that count. Settle then brings
 * outstanding results into the window, so that the row readers see them.
 */
#include "script/script_fixture.h"

#include <cctype>

#include <OrvVrxSim.h>
#include <wx/toplevel.h>

#include "script/ScriptEngine.h"
#include "support/result_rows.h"

void ScriptTest::SetUp()
{
    ConnectedWindowTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so stop here before
    // m_frame is used.
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(VrxSimSetAckLatency(1, 3), 0);
    m_engine = m_frame->m_scriptEngine;
    m_frame->Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent& event)
        {
            ++m_scriptDone;
            int64_t acks = 0;
            VrxSimGetCount(m_session, VRX_SIM_COUNT_COMMAND_ACCEPTED, &acks);
            m_acksAtDone.push_back(static_cast<size_t>(acks));
            m_topLevelWindowsAtDone.push_back(wxTopLevelWindows.GetCount());
            // Lets the window's own handling of the event run as well.
            event.Skip();
        },
        ID_SCRIPT_DONE);
}

void ScriptTest::TearDown()
{
    // The watch goes first, so its callbacks cannot fire while the window is torn down.
    m_watch.reset();
    ConnectedWindowTest::TearDown();
}

void ScriptTest::StartScript(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
    {
        m_engine->AddLine(wxString::FromUTF8(line));
    }
    m_engine->Run();
}

bool ScriptTest::WaitForScriptDone(int count, int timeoutMs)
{
    // The count runs from SetUp, so a second script needs count 2.
    return vrxtest::WaitFor([&] { return m_scriptDone >= count; }, timeoutMs);
}

void ScriptTest::Settle()
{
    ASSERT_EQ(VrxSimWaitIdle(10000), 1);
    vrxtest::ProcessPendingEvents();
    wxTimerEvent tick(m_frame->m_resultTimer);
    m_frame->OnResultTimer(tick);
}

std::vector<std::string> ScriptTest::SimCommands() const
{
    std::vector<std::string> commands;
    const int64_t count = vrxtest::SimCommandCount(m_session);
    for (int64_t index = 0; index < count; ++index)
    {
        commands.push_back(vrxtest::SimCommand(m_session, index));
    }
    return commands;
}

int64_t ScriptTest::SimBlockCount() const
{
    int64_t count = 0;
    VrxSimGetBinaryBlockCount(m_session, &count);
    return count;
}

std::vector<std::string> ScriptTest::RowTypesAndData() const
{
    std::vector<std::string> rows;
    for (const std::string& row : vrxtest::ResultRows(*m_frame))
    {
        if (row.rfind("  ", 0) == 0)
        {
            continue;
        }
        // For "t|Ack||", type is 2 and data is 6, which gives "Ack " with an empty data column.
        const size_t type = row.find('|') + 1;
        const size_t data = row.find('|', type) + 1;
        rows.push_back(row.substr(type, data - 1 - type) + " " +
                       row.substr(data, row.find('|', data) - data));
    }
    return rows;
}

std::vector<std::string> ScriptTest::RowsOfType(const std::string& type) const
{
    std::vector<std::string> rows;
    for (const std::string& row : vrxtest::ResultRows(*m_frame))
    {
        const size_t start = row.find('|') + 1;
        // Including the bar makes the whole column match, not just a prefix.
        if (row.rfind("  ", 0) != 0 && row.compare(start, type.size() + 1, type + "|") == 0)
        {
            rows.push_back(row);
        }
    }
    return rows;
}

namespace
{

class ConditionWatch : public wxTimer
{
public:
    ConditionWatch(std::function<bool()> condition, std::function<void()> action)
        : m_condition(std::move(condition)), m_action(std::move(action))
    {
    }

    void Notify() override
    {
        if (!m_done && m_condition())
        {
            // Marked done and stopped before the action, which may run the event loop and would
            // otherwise be entered again.
            m_done = true;
            Stop();
            m_action();
        }
    }

private:
    std::function<bool()> m_condition;
    std::function<void()> m_action;
    bool m_done = false;
};

} // namespace

void ScriptTest::WhenReached(std::function<bool()> condition, std::function<void()> action)
{
    // Replaces any earlier watch, which then no longer fires.
    m_watch = std::make_unique<ConditionWatch>(std::move(condition), std::move(action));
    m_watch->Start(5);
}

namespace vrxtest
{

int64_t RowTimeMs(const std::string& time)
{
    int64_t parts[4] = {};
    size_t at = 0;
    for (int64_t& part : parts)
    {
        const size_t end = time.find(':', at);
        part = std::stoll(time.substr(at, end - at));
        // After the last field this stays npos, so a time with fewer than four fields makes the
        // next substr throw.
        at = end == std::string::npos ? end : end + 1;
    }
    // "01:02:03:004" gives 3723 seconds, hence 3723004.
    return ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1000 + parts[3];
}

std::string CaseName(const std::string& what)
{
    std::string name = what;
    for (char& c : name)
    {
        // The cast matters because isalnum is undefined for negative char values.
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

} // namespace vrxtest
