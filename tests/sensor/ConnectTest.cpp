// Connecting and disconnecting through the real window, with the simulated
// library's sensors plugged and unplugged underneath.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <OrvVrxLib.h>
#include <OrvVrxSim.h>
#include <wx/app.h>
#include <wx/memconf.h>
#include <wx/weakref.h>

#include "script/ScriptEngine.h"
#include "sensor/ChannelAssign.h"
#include "sensor/Sensor.h"
#include "support/connected_window.h"
#include "support/result_rows.h"
#include "support/settings_store.h"
#include "support/sim_sensors.h"

namespace
{

const std::string kSensorA = "USB0::0x5652::0x0142::100417::INSTR";
const std::string kSensorB = "USB0::0x5652::0x0143::200118::INSTR";
const std::string kSensorC = "USB0::0x5652::0x0144::300219::INSTR";

const std::string kConnectedRow = "|Sensor Connected|";
const std::string kDisconnectedRow = "|Sensor Disconnected|";
const std::string kEmptyRow = "||";
const std::string kBusyRow = "|Sensor in use by another session or program|";
const std::string kFailingRow = "|The sensor did not answer|";

// Each test starts the window on the sensors it needs.
class ConnectTest : public MainWindowTest
{
protected:
    void SetUp() override {}
    void Start(const std::vector<std::string>& sensors)
    {
        vrxtest::ResetSensors(sensors);
        VrxSimSetKeepAlivePeriod(0);
        VrxSimSetLogLimit(int64_t(1) << 20);
        // No sensor remembered from an earlier window of the same test.
        vrxtest::ResetSettingsStore();
        OpenWindow();
    }

    void TearDown() override
    {
        CloseWindow();
        VrxSimReset();
    }

    void ClickConnect() { Click(m_frame->m_buttonConnect); }

    // Lets the library deliver the device change and the window act on it.
    void AfterDeviceChange()
    {
        ASSERT_EQ(VrxSimWaitIdle(10000), 1);
        vrxtest::ProcessPendingEvents();
    }
    void Plug(const std::string& resource, int64_t flag = 1)
    {
        ASSERT_EQ(VrxSimAddDevice(resource.c_str(), flag), 0);
        AfterDeviceChange();
    }
    void Unplug(const std::string& resource)
    {
        ASSERT_EQ(VrxSimRemoveDevice(resource.c_str()), 0);
        AfterDeviceChange();
    }

    std::vector<std::string> Listed() const
    {
        std::vector<std::string> names;
        for (const wxString& name : m_frame->m_choiceSensor->GetStrings())
        {
            names.push_back(name.ToStdString());
        }
        return names;
    }
    std::string Selected() const { return m_frame->m_choiceSensor->GetStringSelection().ToStdString(); }
    // The rows the window adds itself, which have no type; records of the
    // sessions (an unplugged sensor's error, say) arrive with the timer.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (const std::string& row : vrxtest::TopLevelRecordRows(*m_frame))
        {
            if (row.front() == '|')
            {
                rows.push_back(row);
            }
        }
        return rows;
    }

    // The window's controls agree with its session, and the session is the
    // registry's only one.
    void ExpectConnectedTo(const std::string& resource)
    {
        ASSERT_NE(m_frame->m_currentSensor, nullptr);
        EXPECT_EQ(m_frame->m_currentSensor->GetResource(), resource);
        EXPECT_EQ(m_frame->m_channelAssign->FindSession(m_frame->m_currentSensor->GetSession()),
                  m_frame->m_currentSensor);
        EXPECT_EQ(m_frame->m_textCtrlStatus->GetValue(), "connected");
        EXPECT_EQ(m_frame->m_buttonConnect->GetLabelText(), "Disconnect");
        EXPECT_FALSE(m_frame->m_choiceSensor->IsEnabled());
        EXPECT_TRUE(m_frame->m_buttonIdn->IsEnabled());
        EXPECT_TRUE(m_frame->m_buttonSendScript->IsEnabled());
    }
    void ExpectDisconnected(const std::string& status = "disconnected")
    {
        EXPECT_EQ(m_frame->m_currentSensor, nullptr);
        EXPECT_FALSE(m_frame->m_channelAssign->HasOpenSessions());
        EXPECT_EQ(m_frame->m_textCtrlStatus->GetValue(), status);
        EXPECT_EQ(m_frame->m_buttonConnect->GetLabelText(), "Connect");
        EXPECT_TRUE(m_frame->m_choiceSensor->IsEnabled());
        EXPECT_FALSE(m_frame->m_buttonIdn->IsEnabled());
        EXPECT_FALSE(m_frame->m_buttonCancelScript->IsShown());
    }
};

// Whatever the number of sensors, start-up ends in one state with at most one
// connection row: the registry's own click does not undo the window's connect.
TEST_F(ConnectTest, StartUpConnectsTheFirstOfAnyListedSensors)
{
    struct Case
    {
        std::vector<std::string> sensors;
        std::vector<std::string> rows;
    } cases[] = {
        {{}, {}},
        {{kSensorA}, {kConnectedRow}},
        {{kSensorB, kSensorA}, {kConnectedRow}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sensors.size());
        Start(c.sensors);
        EXPECT_EQ(Listed(), c.sensors);
        EXPECT_EQ(Rows(), c.rows);
        if (c.sensors.empty())
        {
            ExpectDisconnected("");
            EXPECT_EQ(Selected(), "");
        }
        else
        {
            ExpectConnectedTo(c.sensors.front());
            EXPECT_EQ(Selected(), c.sensors.front());
        }
        TearDown();
    }
}

// Disconnect, choose another sensor, connect: the new session gets the records
// and the engine's commands.
TEST_F(ConnectTest, ClicksDisconnectAndConnectTheSelectedSensor)
{
    Start({kSensorA, kSensorB});
    ExpectConnectedTo(kSensorA);

    ClickConnect();
    ExpectDisconnected();
    int64_t session = 0;
    EXPECT_NE(VrxSimGetSession(kSensorA.c_str(), &session), 0) << "the session stayed open";

    // Choosing alone changes nothing.
    m_frame->m_choiceSensor->SetSelection(1);
    vrxtest::SendCommand(m_frame->m_choiceSensor->GetEventHandler(), wxEVT_CHOICE,
                         m_frame->m_choiceSensor->GetId(), m_frame->m_choiceSensor);
    ExpectDisconnected();

    ClickConnect();
    ExpectConnectedTo(kSensorB);
    EXPECT_EQ(Rows(), (std::vector<std::string>{kConnectedRow, kDisconnectedRow, kConnectedRow}));

    const int64_t sessionB = m_frame->m_currentSensor->GetSession();
    m_frame->m_scriptEngine->SendCommand("*idn?");
    ASSERT_EQ(VrxSimWaitIdle(10000), 1);
    vrxtest::ProcessPendingEvents();
    wxTimerEvent tick(m_frame->m_resultTimer);
    m_frame->OnResultTimer(tick);
    EXPECT_EQ(vrxtest::SimCommand(sessionB, 0), "*idn?");
    const std::vector<std::string> rows = vrxtest::TopLevelRecordRows(*m_frame);
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[3], "Send|*idn?|0/0");
}

TEST_F(ConnectTest, ClickWithoutSensorOrSelection)
{
    // An empty list: not even a row.
    Start({});
    ClickConnect();
    EXPECT_TRUE(Rows().empty());
    ExpectDisconnected("");
    TearDown();

    // No selection: one empty row and nothing else.
    Start({kSensorA});
    ClickConnect();
    m_frame->m_choiceSensor->SetSelection(wxNOT_FOUND);
    ClickConnect();
    EXPECT_EQ(Rows(), (std::vector<std::string>{kConnectedRow, kDisconnectedRow, kEmptyRow}));
    ExpectDisconnected();
}

// A sensor that cannot be opened leaves the window disconnected, with a row
// that gives the library's reason.
TEST_F(ConnectTest, FailedOpenRowTellsWhy)
{
    const struct
    {
        int64_t (*make)(const char* resource, int64_t on);
        std::string row;
    } cases[] = {
        {VrxSimSetDeviceBusy, kBusyRow},
        {VrxSimSetDeviceFailing, kFailingRow},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.row);
        Start({kSensorA});
        ClickConnect();
        ASSERT_EQ(c.make(kSensorA.c_str(), 1), 0);
        ClickConnect();
        EXPECT_EQ(Rows(), (std::vector<std::string>{kConnectedRow, kDisconnectedRow, c.row}));
        ExpectDisconnected();
        TearDown();
    }
}

TEST_F(ConnectTest, DisconnectClosesEverySession)
{
    Start({kSensorA, kSensorB});
    CSensor* extra = m_frame->m_channelAssign->OpenSensor(kSensorB);
    ASSERT_NE(extra, nullptr);
    const int64_t extraSession = extra->GetSession();
    ClickConnect();
    ExpectDisconnected();
    EXPECT_EQ(m_frame->m_channelAssign->FindSession(extraSession), nullptr);
    int64_t session = 0;
    EXPECT_NE(VrxSimGetSession(kSensorB.c_str(), &session), 0);
}

struct HotPlugCase
{
    const char* name;
    std::vector<std::string> start;
    bool disconnectFirst;
    std::vector<std::string> plug;   // in this order, after start-up
    std::vector<std::string> unplug; // then these
    std::vector<std::string> listed;
    std::vector<std::string> rowsAdded; // after start-up's rows
    const char* connectedTo;            // nullptr: disconnected
};

class HotPlugTest : public ConnectTest, public testing::WithParamInterface<HotPlugCase>
{
};

TEST_P(HotPlugTest, RefreshKeepsOrMovesTheSelectionAndClicksWhenItIsGone)
{
    const HotPlugCase& c = GetParam();
    Start(c.start);
    if (c.disconnectFirst)
    {
        ClickConnect();
    }
    const size_t rowsBefore = Rows().size();
    for (const std::string& resource : c.plug)
    {
        Plug(resource);
    }
    for (const std::string& resource : c.unplug)
    {
        Unplug(resource);
    }
    EXPECT_EQ(Listed(), c.listed);
    const std::vector<std::string> rows = Rows();
    EXPECT_EQ(std::vector<std::string>(rows.begin() + static_cast<long>(rowsBefore), rows.end()),
              c.rowsAdded);
    if (c.connectedTo != nullptr)
    {
        ExpectConnectedTo(c.connectedTo);
        EXPECT_EQ(Selected(), c.connectedTo);
    }
    else
    {
        ExpectDisconnected();
    }
}

const HotPlugCase kHotPlugCases[] = {
    {"unplug_the_connected_sensor", {kSensorA, kSensorB}, false, {}, {kSensorA}, {kSensorB},
     {kDisconnectedRow}, nullptr},
    {"plug_with_none_listed", {}, false, {kSensorA}, {}, {kSensorA}, {kConnectedRow},
     kSensorA.c_str()},
    {"unplug_the_selected_sensor_while_disconnected", {kSensorA, kSensorB}, true, {}, {kSensorA},
     {kSensorB}, {kConnectedRow}, kSensorB.c_str()},
    {"unplug_the_last_sensor_while_disconnected", {kSensorA}, true, {}, {kSensorA}, {}, {},
     nullptr},
    {"plug_another_while_connected", {kSensorA}, false, {kSensorB}, {}, {kSensorA, kSensorB}, {},
     kSensorA.c_str()},
};

INSTANTIATE_TEST_SUITE_P(Cases, HotPlugTest, testing::ValuesIn(kHotPlugCases),
                         [](const testing::TestParamInfo<HotPlugCase>& info)
                         { return std::string(info.param.name); });

// The selected sensor, connected, keeps its selection when an entry before it
// goes: no click, the connection stays.
TEST_F(ConnectTest, SelectedSensorAtAnotherIndexPostsNoClick)
{
    Start({kSensorC, kSensorA});
    ClickConnect();
    m_frame->m_choiceSensor->SetSelection(1);
    ClickConnect();
    ExpectConnectedTo(kSensorA);
    const size_t rowsBefore = Rows().size();
    Unplug(kSensorC);
    EXPECT_EQ(Listed(), std::vector<std::string>{kSensorA});
    EXPECT_EQ(Rows().size(), rowsBefore);
    ExpectConnectedTo(kSensorA);
}

TEST_F(ConnectTest, OnlySensorUnpluggedWhileConnectedConnectsAgainWhenPluggedBack)
{
    Start({kSensorA});
    Unplug(kSensorA);
    ExpectDisconnected();
    // The session told why it ended before it was closed.
    EXPECT_TRUE(vrxtest::WaitFor(
        [&]
        {
            const std::vector<std::string> rows = vrxtest::TopLevelRecordRows(*m_frame);
            return std::find(rows.begin(), rows.end(),
                             "Err|Hardware missing; the sensor was disconnected|0/0") != rows.end();
        }));
    Plug(kSensorA);
    ExpectConnectedTo(kSensorA);
    EXPECT_EQ(Rows(), (std::vector<std::string>{kConnectedRow, kDisconnectedRow, kConnectedRow}));
}

// Unplugged while records wait to be shown: they come first, then the
// session's error, then the window's row of the disconnection.
TEST_F(ConnectTest, UnpluggedSensorRowsComeInTheOrderTheyHappened)
{
    Start({kSensorA});
    m_frame->m_resultTimer.Stop(); // the records wait in the queue
    const int64_t session = m_frame->m_currentSensor->GetSession();
    std::vector<std::string> expected = {kConnectedRow};
    for (const char* text : {"first", "second", "third"})
    {
        ASSERT_EQ(VrxSimInjectStringAnswer(session, 0, 0, text), 0);
        expected.push_back(std::string("Txt|") + text + "|0/0");
    }
    ASSERT_EQ(VrxSimWaitIdle(10000), 1);
    Unplug(kSensorA);
    ExpectDisconnected();
    wxTimerEvent tick(m_frame->m_resultTimer);
    m_frame->OnResultTimer(tick); // whatever still waits
    expected.push_back("Err|Hardware missing; the sensor was disconnected|0/0");
    expected.push_back(kDisconnectedRow);
    EXPECT_EQ(vrxtest::TopLevelRecordRows(*m_frame), expected);
}

TEST_F(ConnectTest, DevicesWithoutPositiveFlagAreNotListed)
{
    Start({kSensorA});
    Plug(kSensorB, 0);
    Plug(kSensorC, -1);
    EXPECT_EQ(Listed(), std::vector<std::string>{kSensorA});
    ExpectConnectedTo(kSensorA);
}

// Clicks that arrive during the busy notice's yields wait for the running
// connect; the window ends in one state with one session.
TEST_F(ConnectTest, ClickDuringBusyOpenIsHandledAfterIt)
{
    Start({kSensorA});
    ClickConnect();
    ASSERT_EQ(VrxSimSetDeviceBusy(kSensorA.c_str(), 1), 0);
    bool clickedInside = false;
    wxTheApp->CallAfter(
        [&]
        {
            // The other program lets go while the notice shows; the user clicks again.
            VrxSimSetDeviceBusy(kSensorA.c_str(), 0);
            ClickConnect();
            clickedInside = true;
        });
    ClickConnect();
    EXPECT_TRUE(clickedInside);
    ExpectConnectedTo(kSensorA);
    EXPECT_EQ(Rows(), (std::vector<std::string>{kConnectedRow, kDisconnectedRow, kBusyRow,
                                                kConnectedRow}));
}

// The window may be closed while the notice yields: the connect returns
// without touching it, and nothing stays open.
TEST_F(ConnectTest, WindowClosedDuringBusyOpen)
{
    Start({kSensorA});
    ClickConnect();
    ASSERT_EQ(VrxSimSetDeviceBusy(kSensorA.c_str(), 1), 0);
    wxWeakRef<TestableVrxTermDlg> window(m_frame);
    wxTheApp->CallAfter([this] { m_frame->Destroy(); });
    ClickConnect();
    EXPECT_TRUE(vrxtest::WaitFor([&] { return !window; }));
    m_frame = nullptr;
    int64_t session = 0;
    EXPECT_NE(VrxSimGetSession(kSensorA.c_str(), &session), 0);
}

TEST_F(ConnectTest, SelectedSensorIsStoredAndRestoredIgnoringCase)
{
    Start({kSensorA, kSensorB});
    CChannelAssign* registry = m_frame->m_channelAssign;
    wxMemoryConfig config;

    m_frame->m_choiceSensor->SetSelection(1);
    registry->SaveSelectedSensor(&config);
    EXPECT_EQ(config.Read("/ChannelAssign/SelectedSensor", ""), wxString(kSensorB));

    config.Write("/ChannelAssign/SelectedSensor", wxString(kSensorB).Lower());
    m_frame->m_choiceSensor->SetSelection(0);
    registry->LoadSelectedSensor(&config);
    EXPECT_EQ(Selected(), kSensorB);

    // A name no longer listed leaves the selection alone.
    config.Write("/ChannelAssign/SelectedSensor", wxString(kSensorC));
    registry->LoadSelectedSensor(&config);
    EXPECT_EQ(Selected(), kSensorB);

    // Without a selection nothing is written.
    wxMemoryConfig empty;
    m_frame->m_choiceSensor->SetSelection(wxNOT_FOUND);
    registry->SaveSelectedSensor(&empty);
    EXPECT_FALSE(empty.HasEntry("/ChannelAssign/SelectedSensor"));
}

} // namespace
