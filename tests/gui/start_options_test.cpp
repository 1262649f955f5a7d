// The command line's start options on a real window over the simulated
// sensors: the command list loaded at start, the sensor chosen for the
// start-up connect, and the script sent once that connect has settled.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <OrvVrxSim.h>
#include <wx/config.h>
#include <wx/filefn.h>

#include "script/script_fixture.h"
#include "sensor/Sensor.h"
#include "support/captured_stderr.h"
#include "support/connected_window.h"
#include "support/expect_error.h"
#include "support/gui_test.h"
#include "support/main_window.h"
#include "support/result_rows.h"
#include "support/scratch_dir.h"
#include "support/sim_sensors.h"

namespace
{

// Both resources must be defined above the case tables, which copy them during static
// initialization in order of definition.
const std::string kSensorA = "USB0::0x5652::0x0142::100417::INSTR";
const std::string kSensorB = "USB0::0x5652::0x0143::200118::INSTR";
const wxString kRestoredScript = "*rst\n";
// The messages include the line end, so a match means the complete line was written.
const char kNotSent[] = "VrxTerm: --run: no sensor connected, the script was not sent\n";
const char kNothingSent[] = "VrxTerm: --run: the command list was not loaded, nothing was sent\n";

std::string Lower(const std::string& text)
{
    return std::string(wxString(text).Lower().utf8_str());
}

// The search resumes one character after each match, so overlapping ones count too: "aa" occurs
// twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    {
        ++count;
    }
    return count;
}

// Each test lists its sensors, restores its settings and opens the window
// with its options itself.
class StartOptionsTest : public MainWindowTest
{
protected:
    // Deliberately skips the base setup, as each test must first prepare the simulator and the
    // store.
    void SetUp() override {}
    void TearDown() override
    {
        // The window is gone before the simulator is reset under it.
        MainWindowTest::TearDown();
        VrxSimReset();
    }

    // Must run before OpenWindow, since the window takes its sensors and settings as it starts. An
    // empty saved resource writes no entry, which stands for a store without a remembered sensor.
    static void ListSensors(const std::vector<std::string>& sensors, const std::string& saved)
    {
        vrxtest::ResetSensors(sensors);
        VrxSimSetKeepAlivePeriod(0);
        // The cast makes the shift a 64-bit one; the limit is 67108864.
        VrxSimSetLogLimit(int64_t(64) << 20);
        if (!saved.empty())
        {
            wxConfigBase::Get()->Write("/ChannelAssign/SelectedSensor", wxString(saved));
        }
        // A known text is in the store from the outset, so a test can tell whether the script box
        // was replaced or kept. Tests that need another script overwrite this entry afterwards.
        wxConfigBase::Get()->Write("/Script/CmdList", kRestoredScript);
    }

    // Gives false on a timeout, so callers assert the result before they use the sensor pointer.
    bool WaitForConnection()
    {
        return vrxtest::WaitFor([this] { return m_frame->m_currentSensor != nullptr; });
    }

    // Valid only while a sensor is connected; the pointer is not checked.
    std::string ConnectedResource() const
    {
        return std::string(m_frame->m_currentSensor->GetResource().utf8_str());
    }

    // As a member it starts capturing when the fixture is constructed, before a window can write
    // its start messages.
    const vrxtest::CapturedStderr m_stderr;
};

TEST_F(StartOptionsTest, ScriptFromTheWorkingFolderReplacesTheRestoredText)
{
    ListSensors({}, "");
    const vrxtest::ScratchDir folder("start-options");
    // Mixed input on purpose: a CRLF in the middle and no line end at the close. The box must show
    // "\n" after both lines.
    folder.Write("list.txt", "*cls\r\n*ese 1");
    StartOptions options;
    // A relative name, which can be found only through the working folder set below.
    options.scriptFile = "list.txt";
    // The working folder belongs to the whole process, so it is put back as soon as the window is
    // open.
    const wxString previous = wxGetCwd();
    ASSERT_TRUE(wxSetWorkingDirectory(folder.Path()));
    OpenWindow(options);
    wxSetWorkingDirectory(previous);

    EXPECT_EQ(m_frame->m_textCtrlScript->GetValue(), "*cls\n*ese 1\n");
    // Listed and selected by its full path, as a file chosen with "..." is.
    EXPECT_EQ(m_frame->m_scriptFile, folder / "list.txt");
    EXPECT_EQ(m_frame->m_comboBoxScriptFile->GetValue(), folder / "list.txt");
    // Looks for the program's own prefix instead of demanding empty output, so messages from
    // libraries do not fail the test.
    EXPECT_EQ(m_stderr.Text().find("VrxTerm:"), std::string::npos) << m_stderr.Text();
}

// An empty name means the scratch folder itself is passed as the script. The reason is the text
// expected after the path in the message.
struct ScriptFault
{
    std::string what;
    std::string name;
    std::optional<std::string> bytes; // none: no such file is written
    std::string reason;
    bool errorBox;
};

// GoogleTest finds this overload by the argument's namespace and prints the case by its
// description instead of its raw bytes.
void PrintTo(const ScriptFault& c, std::ostream* out)
{
    *out << c.what;
}

// The length 7 is needed for the binary case: four letters and three control bytes. Without it the
// string would end at the null byte and hold the plain text "*cls".
const ScriptFault kScriptFaults[] = {
    {"missing", "gone.txt", std::nullopt, "no such file", false},
    {"a folder", "", std::nullopt, "Is a directory", false},
    {"not text", "binary.txt", std::string("*cls\0\1\2", 7), "the file is not a text file", true},
};

class StartScriptFaultTest : public StartOptionsTest,
                             public testing::WithParamInterface<ScriptFault>
{
};

// The restored text stays, stderr tells why, and the window starts all the
// same; the load's own error box still shows.
TEST_P(StartScriptFaultTest, KeepsTheRestoredText)
{
    const ScriptFault& c = GetParam();
    ListSensors({}, "");
    const vrxtest::ScratchDir folder("start-options");
    const wxString path = c.name.empty() ? folder.Path() : folder / c.name;
    if (c.bytes)
    {
        folder.Write(c.name, *c.bytes);
    }
    StartOptions options;
    options.scriptFile = path;
    if (c.errorBox)
    {
        // The box opens while the window is being built, so the expectation has to surround
        // OpenWindow itself.
        wxTEST_DIALOG(OpenWindow(options),
                      vrxtest::ExpectError("File '" + path + "' is not a text file"));
    }
    else
    {
        OpenWindow(options);
    }

    EXPECT_TRUE(m_frame->IsShown());
    EXPECT_EQ(m_frame->m_textCtrlScript->GetValue(), kRestoredScript);
    EXPECT_EQ(m_frame->m_scriptFile, "");
    const std::string message = "VrxTerm: cannot load command list '" +
                                std::string(path.utf8_str()) + "': " + c.reason + "\n";
    // Exactly one complete line, so a failure reported twice would fail as well.
    EXPECT_EQ(Occurrences(m_stderr.Text(), message), 1u) << m_stderr.Text();
}

INSTANTIATE_TEST_SUITE_P(Files, StartScriptFaultTest, testing::ValuesIn(kScriptFaults),
                         [](const testing::TestParamInfo<ScriptFault>& info)
                         { return vrxtest::CaseName(info.param.what); });

// An empty saved resource means nothing is remembered; notListed tells whether the message about
// the option is expected.
struct SensorChoice
{
    std::string what;
    std::vector<std::string> sensors;
    std::string saved;
    std::string option;
    std::string connected;
    bool notListed;
};

void PrintTo(const SensorChoice& c, std::ostream* out)
{
    *out << c.what;
}

// The first case shows the precedence: A is saved, B is named in lower case, and B is connected.
// In the last one B is both saved and named but only A is listed, so A is connected and the
// message appears.
const SensorChoice kSensorChoices[] = {
    {"several, named in other case over the saved",
     {kSensorA, kSensorB},
     kSensorA,
     Lower(kSensorB),
     kSensorB,
     false},
    {"several, not listed, the saved one",
     {kSensorA, kSensorB},
     kSensorB,
     "USB0::nope",
     kSensorB,
     true},
    {"several, not listed, nothing saved, the first",
     {kSensorA, kSensorB},
     "",
     "nope",
     kSensorA,
     true},
    {"one, named in other case", {kSensorA}, "", Lower(kSensorA), kSensorA, false},
    {"one, another named, the one", {kSensorA}, kSensorB, kSensorB, kSensorA, true},
};

class StartSensorTest : public StartOptionsTest, public testing::WithParamInterface<SensorChoice>
{
};

TEST_P(StartSensorTest, ConnectsTheNamedSensorElseAsWithoutTheOption)
{
    const SensorChoice& c = GetParam();
    ListSensors(c.sensors, c.saved);
    StartOptions options;
    options.sensor = wxString(c.option);
    OpenWindow(options);

    ASSERT_TRUE(WaitForConnection());
    EXPECT_EQ(ConnectedResource(), c.connected);
    // The message quotes the option as it was given, not a listed resource.
    const std::string message = "VrxTerm: sensor '" + c.option +
                                "' is not listed; starting with the saved or first listed sensor\n";
    // A sensor found in another case counts as listed and must give no message.
    EXPECT_EQ(Occurrences(m_stderr.Text(), message), c.notListed ? 1u : 0u) << m_stderr.Text();
}

INSTANTIATE_TEST_SUITE_P(Sensors, StartSensorTest, testing::ValuesIn(kSensorChoices),
                         [](const testing::TestParamInfo<SensorChoice>& info)
                         { return vrxtest::CaseName(info.param.what); });

struct RunCase
{
    std::string what;
    std::vector<std::string> sensors;
    std::string saved;
};

void PrintTo(const RunCase& c, std::ostream* out)
{
    *out << c.what;
}

// One sensor is connected as the window is built; one of several by the
// click the registry posts, which the run must wait for.
const RunCase kRunCases[] = {
    {"one sensor", {kSensorA}, ""},
    {"several sensors", {kSensorA, kSensorB}, kSensorB},
};

class StartRunTest : public StartOptionsTest, public testing::WithParamInterface<RunCase>
{
};

TEST_P(StartRunTest, SendsTheScriptOnceConnected)
{
    const RunCase& c = GetParam();
    ListSensors(c.sensors, c.saved);
    // Comes after ListSensors, which has written its own script under the same key.
    wxConfigBase::Get()->Write("/Script/CmdList", "*cls\n*ese 1\n");
    StartOptions options;
    options.runScript = true;
    OpenWindow(options);

    ASSERT_TRUE(WaitForConnection());
    // The simulator's log is read by session, so the number is kept for the checks below.
    const int64_t session = m_frame->m_currentSensor->GetSession();
    // Waits for at least two commands, so a surplus one does not cause a timeout here; the exact
    // count is checked further down.
    ASSERT_TRUE(vrxtest::WaitFor([&] { return vrxtest::SimCommandCount(session) >= 2; }));
    // The script is done once its last line is sent; nothing further comes.
    ASSERT_EQ(VrxSimWaitIdle(10000), 1);
    ASSERT_TRUE(vrxtest::WaitFor([&] { return !m_frame->m_buttonCancelScript->IsShown(); }));
    // A second round of events and idling gives an unwanted third command the chance to arrive
    // before the count.
    vrxtest::ProcessPendingEvents();
    ASSERT_EQ(VrxSimWaitIdle(10000), 1);
    ASSERT_EQ(vrxtest::SimCommandCount(session), 2);
    EXPECT_EQ(vrxtest::SimCommand(session, 0), "*cls");
    EXPECT_EQ(vrxtest::SimCommand(session, 1), "*ese 1");
    EXPECT_EQ(ConnectedResource(), c.sensors.size() == 1 ? kSensorA : c.saved);

    // Calls the timer's handler directly, so the rows are filled without waiting for the next
    // tick.
    wxTimerEvent tick(m_frame->m_resultTimer);
    m_frame->OnResultTimer(tick);
    std::vector<std::string> sent;
    for (const std::string& row : vrxtest::TopLevelRecordRows(*m_frame))
    {
        // True only if the row begins with "Send|"; other kinds of rows are left out of the
        // comparison.
        if (row.rfind("Send|", 0) == 0)
        {
            sent.push_back(row);
        }
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"Send|*cls|0/0", "Send|*ese 1|0/0"}));
    EXPECT_EQ(m_stderr.Text().find("VrxTerm:"), std::string::npos) << m_stderr.Text();
}

// The restored text is not the list the user named: none of it goes out.
TEST_P(StartRunTest, SendsNothingWhenTheNamedScriptIsNotLoaded)
{
    const RunCase& c = GetParam();
    ListSensors(c.sensors, c.saved);
    wxConfigBase::Get()->Write("/Script/CmdList", "*cls\n*ese 1\n");
    StartOptions options;
    // Loading must fail while the restored text is a valid script, so anything sent would have
    // come from that text.
    options.scriptFile = vrxtest::TestHomeDir() + "/no-such-list.txt";
    options.runScript = true;
    OpenWindow(options);

    // Once connected, with every queued event handled, the run would have
    // sent its first line.
    ASSERT_TRUE(WaitForConnection());
    const int64_t session = m_frame->m_currentSensor->GetSession();
    vrxtest::ProcessPendingEvents();
    ASSERT_EQ(VrxSimWaitIdle(10000), 1);
    // Handled twice because the simulator's work can queue new events, and those can lead to a
    // command in turn.
    vrxtest::ProcessPendingEvents();
    ASSERT_EQ(VrxSimWaitIdle(10000), 1);
    EXPECT_EQ(vrxtest::SimCommandCount(session), 0);
    EXPECT_FALSE(m_frame->m_buttonCancelScript->IsShown());
    EXPECT_TRUE(m_frame->StartRunRefused());
    // The restored script stays in the box for the user even though the run was refused.
    EXPECT_EQ(m_frame->m_textCtrlScript->GetValue(), "*cls\n*ese 1\n");
    EXPECT_EQ(Occurrences(m_stderr.Text(), kNothingSent), 1u) << m_stderr.Text();
}

INSTANTIATE_TEST_SUITE_P(Sensors, StartRunTest, testing::ValuesIn(kRunCases),
                         [](const testing::TestParamInfo<RunCase>& info)
                         { return vrxtest::CaseName(info.param.what); });

// The resources in busy and failing name the sensor to be disturbed; empty means none.
struct NoConnectionCase
{
    std::string what;
    std::vector<std::string> sensors;
    std::string saved;
    std::string busy;
    std::string failing;
};

void PrintTo(const NoConnectionCase& c, std::ostream* out)
{
    *out << c.what;
}

// Three ways to end without a sensor: nothing to connect to, a failed open, and a device in use.
// In the last one B is free but must not be taken in place of the selected A.
const NoConnectionCase kNoConnectionCases[] = {
    {"no sensor listed", {}, "", "", ""},
    {"the one sensor fails to open", {kSensorA}, "", "", kSensorA},
    // Its connect shows the busy notice, whose yields run queued events.
    {"the selected of several is in use", {kSensorA, kSensorB}, kSensorA, kSensorA, ""},
};

class StartRunWithoutSensorTest : public StartOptionsTest,
                                  public testing::WithParamInterface<NoConnectionCase>
{
};

TEST_P(StartRunWithoutSensorTest, SaysSoAndSendsNothing)
{
    const NoConnectionCase& c = GetParam();
    ListSensors(c.sensors, c.saved);
    if (!c.busy.empty())
    {
        // Set after the sensors are listed and before the window tries to connect; a result other
        // than 0 would leave the case untested.
        ASSERT_EQ(VrxSimSetDeviceBusy(c.busy.c_str(), 1), 0);
    }
    if (!c.failing.empty())
    {
        ASSERT_EQ(VrxSimSetDeviceFailing(c.failing.c_str(), 1), 0);
    }
    StartOptions options;
    options.runScript = true;
    OpenWindow(options);

    // The message marks the moment the run gives up, so it is waited for rather than a connection,
    // with a longer limit than the default.
    ASSERT_TRUE(vrxtest::WaitFor(
        [this] { return m_stderr.Text().find(kNotSent) != std::string::npos; }, 15000))
        << m_stderr.Text();
    // Handles what is still queued, so that a late connection, a second message or a started
    // script would show in the checks below.
    vrxtest::ProcessPendingEvents();
    EXPECT_EQ(m_frame->m_currentSensor, nullptr);
    EXPECT_EQ(Occurrences(m_stderr.Text(), kNotSent), 1u) << m_stderr.Text();
    // "Send" would have shown "Cancel" for the script's line.
    EXPECT_FALSE(m_frame->m_buttonCancelScript->IsShown());
    EXPECT_EQ(m_frame->m_textCtrlScript->GetValue(), kRestoredScript);
}

INSTANTIATE_TEST_SUITE_P(Sensors, StartRunWithoutSensorTest, testing::ValuesIn(kNoConnectionCases),
                         [](const testing::TestParamInfo<NoConnectionCase>& info)
                         { return vrxtest::CaseName(info.param.what); });

} // namespace
