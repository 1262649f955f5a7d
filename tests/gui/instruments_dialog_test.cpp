// The "Add…" button's Instruments dialog, driven through the real window: an
// added instrument joins the sensor list after the simulated sensors and the
// settings file, a typed name is checked as typed, and Test asks a resource
// for its identity without disturbing the window's own session.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <OrvVrxLib.h>
#include <OrvVrxSim.h>
#include <wx/button.h>
#include <wx/fileconf.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "InstrumentProcess.h"
#include "app/ConfigStore.h"
#include "data/SensorData.h"
#include "gui/AccessibleName.h"
#include "gui/InstrumentsDialog.h"
#include "sensor/ChannelAssign.h"
#include "support/connected_window.h"
#include "support/result_rows.h"
#include "support/settings_store.h"
#include "support/sim_sensors.h"
#include "support/unexpected_dialog.h"

namespace
{

// Every test here clicks the window's add button with an expected dialog in place, so its checks
// run in a callback while the dialog is up, and the checks on the window follow once it has
// closed. Control goes from the click to ExpectInstrumentsDialog::OnInvoked, into the test's
// lambda and back. Lists and the settings file are turned into plain string vectors, so that one
// comparison covers order, duplicates and missing entries. A test that ends the window's session
// also clears the fixture's m_sensor, and one that reads the settings file closes the window
// first.
const char* const kSecondSensor = "USB0::0x5652::0x0142::200001::INSTR";
// Listed, stored and checked here, but never opened: no test presses Test or Connect on it.
const char* const kSocket = "TCPIP::192.168.1.20::5025::SOCKET";
const char* const kSerial = "ASRL/dev/ttyUSB0::INSTR";
const char* const kVariable = "VRXTERM_INSTRUMENTS";

using DialogAction = std::function<void(CInstrumentsDialog&)>;

// Acts on the dialog while it is up, then closes it.
class ExpectInstrumentsDialog
    : public wxExpectModalBase<CInstrumentsDialog, ExpectInstrumentsDialog>
{
public:
    explicit ExpectInstrumentsDialog(DialogAction act) : m_act(std::move(act)) {}

protected:
    // The returned id becomes ShowModal's result. A fatal assertion in the action leaves only the
    // lambda: the dialog still closes with wxID_CLOSE and the test goes on after it.
    int OnInvoked(CInstrumentsDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetTitle(), "Instruments");
        m_act(*dialog);
        return wxID_CLOSE;
    }

private:
    DialogAction m_act;
};

// Converts explicitly, so that a comparison with a narrow string does not depend on the locale's
// encoding.
std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

// Takes the base that wxListBox and wxChoice share, so it reads the dialog's list as well as the
// window's sensor choice.
std::vector<std::string> Items(const wxItemContainerImmutable& box)
{
    std::vector<std::string> items;
    for (unsigned int index = 0; index < box.GetCount(); ++index)
    {
        items.push_back(Utf8(box.GetString(index)));
    }
    return items;
}

// A command sent straight to the handler would run even for a disabled button, where a real click
// does nothing, so the state is checked first. The assertion returns from this helper only; the
// caller goes on.
void Press(wxButton* button)
{
    ASSERT_TRUE(button->IsEnabled()) << Utf8(button->GetLabel());
    vrxtest::SendCommand(button->GetEventHandler(), wxEVT_BUTTON, button->GetId(), button);
}

// Sets both fields each time, an empty string included, so nothing of an earlier entry or case
// stays in either.
void Type(CInstrumentsDialog& dialog, const wxString& resource, const wxString& options)
{
    // SetValue sends the text events typing sends.
    dialog.ResourceField()->SetValue(resource);
    dialog.OptionsField()->SetValue(options);
}

void SelectEntry(CInstrumentsDialog& dialog, int index)
{
    wxListBox* list = dialog.EntryList();
    // SetSelection sends no event of its own; without the one sent below, the dialog would not
    // learn that an entry was chosen.
    list->SetSelection(index);
    vrxtest::SendCommand(list->GetEventHandler(), wxEVT_LISTBOX, list->GetId(), list);
}

// The added instruments as the settings file holds them, read as the next
// start reads it.
std::vector<std::string> StoredInstruments()
{
    // A fresh store shows what reached the file, not what the window holds in memory. The callers
    // close the window before they ask.
    std::unique_ptr<wxFileConfig> store(CreateConfigStore(vrxtest::SettingsFile()));
    // Without this check a damaged file could pass for an empty list, which one of the tests
    // expects.
    EXPECT_TRUE(DamagedStoreNotice(store.get()).empty());
    CInstrumentList list;
    list.Load(store.get());
    std::vector<std::string> lines;
    for (const InstrumentEntry& entry : list.Entries())
    {
        // The options follow after one space; an entry without options is the bare resource, with
        // no space at its end.
        lines.push_back(Utf8(entry.options.empty() ? entry.resource
                                                   : entry.resource + " " + entry.options));
    }
    return lines;
}

class InstrumentsDialogTest : public ConnectedWindowTest
{
protected:
    // The window connects the first sensor; Test may try the second.
    void PrepareSensors() override
    {
        // The base goes first: the checks of the sensor list expect the default sensor ahead of
        // the second one.
        ConnectedWindowTest::PrepareSensors();
        ASSERT_EQ(VrxSimAddDevice(kSecondSensor, 1), 0);
    }

    void OpenDialog(const DialogAction& act)
    {
        // The expectation has to surround the click, because the click returns only after the
        // modal dialog has closed. Pending events are then run, so the checks that follow see the
        // window with those handled.
        wxTEST_DIALOG(Click(m_frame->m_buttonAddInstrument), ExpectInstrumentsDialog(act));
        vrxtest::ProcessPendingEvents();
    }

    // The window is still bound to the session it had.
    void ExpectStillConnected()
    {
        EXPECT_EQ(m_frame->m_currentSensor, m_sensor);
        EXPECT_EQ(m_frame->m_channelAssign->FindSession(m_session), m_sensor);
        // GetLabelText leaves out the mnemonic mark, so the plain word compares equal.
        EXPECT_EQ(m_frame->m_buttonConnect->GetLabelText(), "Disconnect");
        EXPECT_EQ(Utf8(m_frame->m_choiceSensor->GetStringSelection()), vrxtest::kDefaultSensor);
    }

    std::vector<std::string> SensorList() const { return Items(*m_frame->m_choiceSensor); }

    // Built with the fixture, before SetUp, and so in force while the window starts and closes as
    // well as during the test.
    vrxtest::FailOnUnexpectedDialog m_guard;
};

TEST_F(InstrumentsDialogTest, AddedEntryIsListedAfterTheSensorsAndStored)
{
    EXPECT_EQ(AccessibleName(m_frame->m_buttonAddInstrument), "Add instrument");
    OpenDialog(
        [](CInstrumentsDialog& dialog)
        {
            // The dialog lists added instruments only: the two plugged sensors are not among them.
            EXPECT_EQ(dialog.EntryList()->GetCount(), 0u);
            EXPECT_EQ(AccessibleName(dialog.EntryList()), "Added instruments");
            EXPECT_EQ(AccessibleName(dialog.ResourceField()), "Resource name");
            EXPECT_EQ(AccessibleName(dialog.OptionsField()), "Options");
            EXPECT_EQ(AccessibleName(dialog.AnswerField()), "Test answer");
            Type(dialog, kSocket, "term=crlf");
            EXPECT_EQ(dialog.ResourceCheckText()->GetLabel(), "raw SCPI socket");
            EXPECT_EQ(dialog.OptionsCheckText()->GetLabel(), "settings understood");
            Press(dialog.AddButton());
            // Typing over the fields after an add makes a second entry and leaves the first as it
            // was.
            Type(dialog, kSerial, "");
            Press(dialog.AddButton());
            // The dialog sets the options off with three spaces, unlike the single one
            // StoredInstruments uses.
            EXPECT_EQ(Items(*dialog.EntryList()),
                      (std::vector<std::string>{std::string(kSocket) + "   term=crlf", kSerial}));
        });
    // The window's list shows the resource alone, without "term=crlf".
    EXPECT_EQ(SensorList(), (std::vector<std::string>{vrxtest::kDefaultSensor, kSecondSensor,
                                                      kSocket, kSerial}));
    ExpectStillConnected();

    // Selected and saved like any entry.
    Click(m_frame->m_buttonConnect);
    ASSERT_EQ(m_frame->m_currentSensor, nullptr);
    ASSERT_TRUE(m_frame->m_channelAssign->SelectSensor(kSerial));
    m_sensor = nullptr;
    CloseWindow();
    EXPECT_EQ(StoredInstruments(),
              (std::vector<std::string>{std::string(kSocket) + " term=crlf", kSerial}));
    // The default is empty, so a selection that was never written fails here too.
    EXPECT_EQ(vrxtest::ReopenSettingsStore()->Read("/ChannelAssign/SelectedSensor", ""), kSerial);

    // The next start lists and selects it again; it answers no open here.
    OpenWindow();
    EXPECT_EQ(SensorList(), (std::vector<std::string>{vrxtest::kDefaultSensor, kSecondSensor,
                                                      kSocket, kSerial}));
    EXPECT_EQ(Utf8(m_frame->m_choiceSensor->GetStringSelection()), kSerial);
}

TEST_F(InstrumentsDialogTest, RemovedEntryLeavesTheListAndTheFile)
{
    OpenDialog(
        [](CInstrumentsDialog& dialog)
        {
            EXPECT_FALSE(dialog.RemoveButton()->IsEnabled());
            for (const char* resource : {kSocket, kSerial})
            {
                Type(dialog, resource, "");
                Press(dialog.AddButton());
            }
        });
    // A second opening has to list what the first one added, so the entries outlive the dialog
    // before any file is read.
    OpenDialog(
        [](CInstrumentsDialog& dialog)
        {
            SelectEntry(dialog, 0);
            // The selected entry shows for editing.
            EXPECT_EQ(dialog.ResourceField()->GetValue(), kSocket);
            Press(dialog.RemoveButton());
            // Entry 0 was the socket, added first; the serial line moves up into its place.
            EXPECT_EQ(Items(*dialog.EntryList()), (std::vector<std::string>{kSerial}));
        });
    EXPECT_EQ(SensorList(),
              (std::vector<std::string>{vrxtest::kDefaultSensor, kSecondSensor, kSerial}));
    ExpectStillConnected();
    CloseWindow();
    EXPECT_EQ(StoredInstruments(), (std::vector<std::string>{kSerial}));
}

// One typing and what the dialog must show for it: the text for the name, the text for the options
// and whether Add can be pressed.
struct CheckCase
{
    const char* resource;
    const char* options;
    const char* resourceText;
    const char* optionsText;
    // True in the rows where both the name and the options are accepted. With "parity=high" the
    // name is fine and the options alone keep Add off.
    bool addEnabled;
};

TEST_F(InstrumentsDialogTest, TypedNameAndOptionsAreCheckedAsTyped)
{
    // The cases share one dialog and are typed over each other, so their order also shows
    // recovery: "parity=high" turns Add off, and the "baud=115200" after it turns Add on.
    const CheckCase cases[] = {
        {"", "", "type a resource name", "default settings", false},
        {"TCPIP::192.168.1.20::SOCKET", "", "port missing", "default settings", false},
        {"GPIB0::5::INSTR", "", "unknown interface; use TCPIP, ASRL or USB", "default settings",
         false},
        {kSerial, "parity=high", "serial line",
         "bad value \"high\" for parity; use none, odd, even, mark, space", false},
        {kSerial, "baud=115200", "serial line", "settings understood", true},
        {"TCPIP::192.168.1.20::inst0", "", "VXI-11 instrument", "default settings", true},
    };
    OpenDialog(
        [&cases](CInstrumentsDialog& dialog)
        {
            for (const CheckCase& c : cases)
            {
                SCOPED_TRACE(std::string(c.resource) + " " + c.options);
                Type(dialog, c.resource, c.options);
                EXPECT_EQ(Utf8(dialog.ResourceCheckText()->GetLabel()), c.resourceText);
                EXPECT_EQ(Utf8(dialog.OptionsCheckText()->GetLabel()), c.optionsText);
                EXPECT_EQ(dialog.AddButton()->IsEnabled(), c.addEnabled);
            }
        });
    // Typing alone adds nothing: Add was not pressed for any case.
    EXPECT_EQ(SensorList(), (std::vector<std::string>{vrxtest::kDefaultSensor, kSecondSensor}));
}

TEST_F(InstrumentsDialogTest, TestShowsTheSensorsIdentityAndLeavesTheWindowAlone)
{
    OpenDialog(
        [](CInstrumentsDialog& dialog)
        {
            Type(dialog, kSecondSensor, "");
            Press(dialog.TestButton());
            ASSERT_TRUE(vrxtest::WaitFor([&] { return !dialog.IsTesting(); }));
            // docs/simulated-sensor.md: maker, model, serial, firmware.
            EXPECT_EQ(Utf8(dialog.AnswerField()->GetValue()).rfind("Orvelan,VRX-100,200001,", 0),
                      0u)
                << Utf8(dialog.AnswerField()->GetValue());
            int64_t session = 0;
            VrxSimGetSession(kSecondSensor, &session);
            EXPECT_EQ(session, 0) << "the test session stays open";

            // The window's own sensor is in use: said at once, no notice.
            Type(dialog, vrxtest::kDefaultSensor, "");
            Press(dialog.TestButton());
            EXPECT_FALSE(dialog.IsTesting());
            EXPECT_EQ(dialog.AnswerField()->GetValue(), CSensorError::LibraryText(VRX_ERR_IN_USE));
        });
    // Late records get time to arrive, so that zero rows means the tests wrote nothing to the
    // result list, not that nothing has come yet.
    SettleAndDrain();
    EXPECT_EQ(vrxtest::TopLevelRowCount(*m_frame), 0u);
    ExpectStillConnected();
    EXPECT_TRUE(m_frame->m_channelAssign->HasOpenSessions());
}

// The test session is not the window's: the window disconnects while the
// test waits, and the test goes on until its wait ends.
TEST_F(InstrumentsDialogTest, TestWaitsApartFromTheWindowThenSaysNoAnswer)
{
    // No command of a session opened from now on is answered within the test.
    ASSERT_EQ(VrxSimSetAckLatency(60000, 60000), 0);
    OpenDialog(
        [this](CInstrumentsDialog& dialog)
        {
            // Has to be set before the press. The wait must outlast the disconnect and the checks
            // after it, yet end before WaitFor gives up.
            dialog.SetAnswerWait(300);
            Type(dialog, kSecondSensor, "");
            Press(dialog.TestButton());
            ASSERT_TRUE(dialog.IsTesting());

            Click(m_frame->m_buttonConnect);
            m_sensor = nullptr;
            EXPECT_EQ(m_frame->m_currentSensor, nullptr);
            EXPECT_FALSE(m_frame->m_channelAssign->HasOpenSessions());
            int64_t session = 0;
            EXPECT_EQ(VrxSimGetSession(kSecondSensor, &session), 0);
            // The window has no session left by now, so a number other than 0 is the session the
            // dialog opened for its test.
            EXPECT_NE(session, 0);
            EXPECT_TRUE(dialog.IsTesting());

            ASSERT_TRUE(vrxtest::WaitFor([&] { return !dialog.IsTesting(); }));
            EXPECT_EQ(dialog.AnswerField()->GetValue(), "no answer");
            // Cleared again, since it still holds the number read above.
            session = 0;
            VrxSimGetSession(kSecondSensor, &session);
            EXPECT_EQ(session, 0);
        });
}

// A sensor the library lists and the user also added is still unplugged
// when the library stops listing it: the window lets its session go.
TEST_F(InstrumentsDialogTest, AddedSensorUnpluggedWhileConnectedDisconnects)
{
    OpenDialog(
        [](CInstrumentsDialog& dialog)
        {
            Type(dialog, vrxtest::kDefaultSensor, "");
            Press(dialog.AddButton());
        });
    // A name the library already lists gets no second line when it is added.
    EXPECT_EQ(SensorList(), (std::vector<std::string>{vrxtest::kDefaultSensor, kSecondSensor}));
    ExpectStillConnected();

    ASSERT_EQ(VrxSimRemoveDevice(vrxtest::kDefaultSensor), 0);
    // The simulator has to be done with the removal before the events are processed, or the checks
    // below could meet the window's old state.
    ASSERT_EQ(VrxSimWaitIdle(10000), 1);
    vrxtest::ProcessPendingEvents();
    m_sensor = nullptr;
    EXPECT_EQ(m_frame->m_currentSensor, nullptr);
    EXPECT_EQ(m_frame->m_buttonConnect->GetLabelText(), "Connect");
    // Added by name, it stays listed, after the library's.
    EXPECT_EQ(SensorList(), (std::vector<std::string>{kSecondSensor, vrxtest::kDefaultSensor}));
}

TEST_F(InstrumentsDialogTest, TestOfAClosedPortShowsTheLibrarysText)
{
    const char* closed = "TCPIP::127.0.0.1::1::SOCKET";
    int64_t session = 0;
    // Opened directly first, to learn the status this machine gives for the port; the dialog's
    // answer is then held against the text for that same status.
    const int64_t status = VrxOpenSensor(closed, &session);
    if (session != 0)
    {
        // Closed before the assertion, which would otherwise leave the test with the session open.
        VrxCloseSensor(session);
    }
    ASSERT_EQ(status, VRX_ERR_REFUSED);
    const wxString expected = CSensorError::LibraryText(status);
    // Pins the wording itself, so the comparison in the dialog cannot pass with an empty text on
    // both sides.
    EXPECT_EQ(expected, "Connection refused by the instrument's host");
    OpenDialog(
        [&](CInstrumentsDialog& dialog)
        {
            Type(dialog, closed, "");
            Press(dialog.TestButton());
            ASSERT_TRUE(vrxtest::WaitFor([&] { return !dialog.IsTesting(); }));
            EXPECT_EQ(dialog.AnswerField()->GetValue(), expected);
        });
    ExpectStillConnected();
}

TEST_F(InstrumentsDialogTest, TestOfARealInstrumentShowsItsIdentity)
{
    setenv("VRX_INSTRUMENT", VRX_INSTRUMENT_EXECUTABLE, 1);
    // Port 0 lets the system pick a free port, so the name to type has to come from
    // socketResource().
    const realtest::InstrumentProcess server({"--socket=127.0.0.1:0"});
    OpenDialog(
        [&](CInstrumentsDialog& dialog)
        {
            Type(dialog, server.socketResource(), "term=lf");
            Press(dialog.TestButton());
            ASSERT_TRUE(vrxtest::WaitFor([&] { return !dialog.IsTesting(); }, 20000));
            EXPECT_EQ(Utf8(dialog.AnswerField()->GetValue()).rfind(realtest::kIdentityPrefix, 0), 0u)
                << Utf8(dialog.AnswerField()->GetValue());
        });
    ExpectStillConnected();
}

// VRXTERM_INSTRUMENTS, read as the window starts.
class InstrumentsVariableTest : public MainWindowTest
{
protected:
    void PrepareSensors() override
    {
        vrxtest::ResetSensors({vrxtest::kDefaultSensor});
        // Semicolons part the entries and a space sets off the options. The second entry is the
        // first one in lower case, so three entries give two lines: the socket once, as first
        // spelled, and the serial line.
        wxSetEnv(kVariable, std::string(kSocket) + " term=crlf;tcpip::192.168.1.20::5025::socket;" +
                                kSerial + " baud=115200");
    }
    void TearDown() override
    {
        // Unset here, so the variable does not reach later tests in the same process.
        wxUnsetEnv(kVariable);
        MainWindowTest::TearDown();
    }

    vrxtest::FailOnUnexpectedDialog m_guard;
};

TEST_F(InstrumentsVariableTest, EntriesAreListedOnceAndNeverStored)
{
    EXPECT_EQ(Items(*m_frame->m_choiceSensor),
              (std::vector<std::string>{vrxtest::kDefaultSensor, kSocket, kSerial}));
    wxTEST_DIALOG(Click(m_frame->m_buttonAddInstrument),
                  ExpectInstrumentsDialog(
                      [](CInstrumentsDialog& dialog)
                      {
                          EXPECT_EQ(dialog.EntryList()->GetCount(), 2u);
                          // They come back at the next start: not removable.
                          SelectEntry(dialog, 1);
                          EXPECT_FALSE(dialog.RemoveButton()->IsEnabled());
                          EXPECT_EQ(dialog.OptionsField()->GetValue(), "baud=115200");
                      }));
    EXPECT_EQ(Items(*m_frame->m_choiceSensor),
              (std::vector<std::string>{vrxtest::kDefaultSensor, kSocket, kSerial}));
    CloseWindow();
    // Closing the window must not have written the variable's entries to the file.
    EXPECT_TRUE(StoredInstruments().empty());
}

} // namespace
