// What a user does while a script runs, through the real window: nothing
// hangs it, loses a command without a word, or empties a file for nothing,
// and a script keeps the sensor's pace rather than the result timer's.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <OrvVrxSim.h>
#include <wx/combobox.h>
#include <wx/evtloop.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/stopwatch.h>
#include <wx/weakref.h>

#include "data/Result.h"
#include "script/ScriptEngine.h"
#include "script/script_fixture.h"
#include "support/connected_window.h"
#include "support/sim_sensors.h"
#include "sensor/Sensor.h"

namespace
{

class ScriptWaitFaultTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        // As in the program, an event loop is active: a yield inside another
        // yield is then the loop's own, which does nothing unless asked to.
        wxEventLoopBase::SetActive(&m_loop);
        ScriptTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        m_file = wxFileName(vrxtest::TestHomeDir(), "transfer.bin").GetFullPath();
        WriteFile("precious");
        m_frame->m_textCtrlSendHdr->SetValue("CALibration:DATA");
        m_frame->m_textCtrlSendFile->SetValue(m_file);
        m_frame->m_textCtrlReadHdr->SetValue("CAL:DATA?");
        m_frame->m_textCtrlReadFile->SetValue(m_file);
    }
    void TearDown() override
    {
        wxRemoveFile(m_file);
        ScriptTest::TearDown();
        wxEventLoopBase::SetActive(nullptr);
    }

    void SendScript(const std::string& text)
    {
        m_frame->m_textCtrlScript->SetValue(wxString::FromUTF8(text));
        Click(m_frame->m_buttonSendScript);
    }

    void TypeCommand(const std::string& text)
    {
        wxComboBox* combo = m_frame->m_comboBoxCommand;
        combo->SetValue(wxString::FromUTF8(text));
        vrxtest::SendCommand(combo->GetEventHandler(), wxEVT_TEXT_ENTER, combo->GetId(), combo);
    }

    // A click that arrives later through the event queue, as a real one does.
    static void PostClick(wxWindow* button)
    {
        auto* event = new wxCommandEvent(wxEVT_BUTTON, button->GetId());
        event->SetEventObject(button);
        wxQueueEvent(button->GetEventHandler(), event);
    }

    // A script whose first command stays unacknowledged until Acknowledge().
    void StartWaitingScript()
    {
        ASSERT_EQ(VrxSimPlanAcks(m_session, 1, VRX_SIM_PLAN_DROP, 0), 0);
        SendScript("*cls\n*ese 1");
        ASSERT_TRUE(m_engine->IsWaitingForAck());
    }

    void Acknowledge() { ASSERT_EQ(VrxSimInjectAck(m_session, 0), 0); }

    // The Data column of the rows the window adds of its own (no type).
    std::vector<std::string> NoteRows() const
    {
        std::vector<std::string> notes;
        for (const std::string& row : RowTypesAndData())
        {
            if (row.rfind(' ', 0) == 0 && row != " Sensor Connected")
            {
                notes.push_back(row.substr(1));
            }
        }
        return notes;
    }

    void WriteFile(const std::string& bytes)
    {
        wxFFile file(m_file, "wb");
        ASSERT_TRUE(file.IsOpened());
        ASSERT_TRUE(file.Write(bytes.data(), bytes.size()) == bytes.size());
    }

    std::string ReadFile() const
    {
        wxFFile file(m_file, "rb");
        wxString text;
        return file.IsOpened() && file.ReadAll(&text, wxConvISO8859_1)
                   ? std::string(text.mb_str(wxConvISO8859_1))
                   : std::string("<unreadable>");
    }

    wxEventLoop m_loop;
    wxString m_file;
};

// "Clear" deletes the records the result timer has not shown yet; an
// acknowledgement among them must still reach the script.
TEST_F(ScriptWaitFaultTest, ClearWhileAcknowledgementsWaitToBeShownLosesNoCommand)
{
    m_frame->m_resultTimer.Stop();
    SendScript(".loop 5\n*idn?\n.endloop");
    for (int pass = 0; pass < 10 && m_scriptDone == 0; ++pass)
    {
        ASSERT_EQ(VrxSimWaitIdle(10000), 1);
        vrxtest::ProcessPendingEvents();
        Click(m_frame->m_buttonClearResults);
    }
    m_frame->m_resultTimer.Start(100);
    EXPECT_TRUE(WaitForScriptDone(1, 3000));
    EXPECT_EQ(SimCommands(), std::vector<std::string>(5, "*idn?"));
}

// A double click on a transfer while a script awaits an acknowledgement: the
// second click arrives while the first is being handled. Both transfers wait
// for the acknowledgement with the window running, then both go out.
TEST_F(ScriptWaitFaultTest, DoubleClickOnATransferDuringAWaitKeepsTheWindowRunning)
{
    struct Transfer
    {
        const char* what;
        wxButton* TestableVrxTermDlg::*button;
        std::function<int64_t()> count;
    };
    const Transfer transfers[] = {
        {"Send", &TestableVrxTermDlg::m_buttonSendBinary,
         [this] { return SimBlockCount(); }},
        {"Receive", &TestableVrxTermDlg::m_buttonReceiveBinary,
         [this]
         {
             const std::vector<std::string> sent = SimCommands();
             return static_cast<int64_t>(std::count(sent.begin(), sent.end(), "CAL:DATA?"));
         }},
    };
    for (const Transfer& transfer : transfers)
    {
        SCOPED_TRACE(transfer.what);
        const int64_t before = transfer.count();
        StartWaitingScript();
        ASSERT_FALSE(HasFatalFailure());
        wxButton* button = m_frame->*transfer.button;
        PostClick(button);
        PostClick(button);
        bool windowRan = false;
        m_frame->CallAfter([&] { windowRan = true; });
        vrxtest::ProcessPendingEvents();
        EXPECT_TRUE(windowRan);
        EXPECT_EQ(m_engine->GetWaitingTransferCount(), 2u);
        EXPECT_EQ(transfer.count(), before);

        const int done = m_scriptDone;
        Acknowledge();
        ASSERT_TRUE(vrxtest::WaitFor([&] { return transfer.count() == before + 2; }));
        ASSERT_TRUE(WaitForScriptDone(done + 1));
        Settle();
        ASSERT_FALSE(HasFatalFailure());
    }
}

// A command the library refuses ends the script; a loop around it would
// otherwise run on without ever letting the window in.
TEST_F(ScriptWaitFaultTest, RefusedSendEndsTheScript)
{
    struct Refusal
    {
        const char* what;
        std::function<void()> arrange;
    };
    const Refusal refusals[] = {
        {"queue full",
         [this]
         {
             ASSERT_EQ(VrxSimFailNextSend(m_session, VRX_SIM_SEND_COMMAND, VRX_ERR_TIMEOUT), 0);
         }},
        // The window hears of the unplug only once the script has ended.
        {"sensor unplugged",
         []
         {
             ASSERT_EQ(VrxSimHoldCallbacks(0), 0);
             ASSERT_EQ(VrxSimRemoveDevice(vrxtest::kDefaultSensor), 0);
             ASSERT_EQ(VrxSimWaitHeld(0, 5000), 1);
         }},
    };
    int done = 0;
    for (const Refusal& refusal : refusals)
    {
        SCOPED_TRACE(refusal.what);
        Settle();
        const size_t sends = RowsOfType("Send").size();
        const size_t errors = RowsOfType("Err").size();
        refusal.arrange();
        ASSERT_FALSE(HasFatalFailure());
        SendScript(".loop 2000\n*idn?\n.endloop\n*cls");
        ASSERT_TRUE(WaitForScriptDone(++done));
        EXPECT_FALSE(m_frame->m_buttonCancelScript->IsShown());
        EXPECT_TRUE(m_engine->GetLines().empty());
        ASSERT_TRUE(vrxtest::WaitFor([&] { return RowsOfType("Err").size() > errors; }));
        vrxtest::ProcessPendingEvents();
        DrainResults();
        // One attempt, its error row, and nothing after it.
        EXPECT_EQ(RowsOfType("Send").size(), sends + 1);
    }
    ASSERT_EQ(VrxSimReleaseCallbacks(0), 0);
    EXPECT_TRUE(vrxtest::WaitFor([&] { return m_frame->m_currentSensor == nullptr; }));
}

// While an acknowledgement is awaited no line is passed over: it is sent
// when its turn comes, whoever steps the engine meanwhile.
TEST_F(ScriptWaitFaultTest, NoLineIsSkippedWhileAnAcknowledgementIsAwaited)
{
    struct SkipCase
    {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> sent;
    };
    const SkipCase cases[] = {
        {"a command typed during a sleep",
         [this]
         {
             WhenReached([this] { return m_engine->GetNext() == 1; },
                           [this] { TypeCommand("*rst"); });
             SendScript(".sleep 300\n*cls\n*ese 1");
         },
         {"*cls", "*ese 1", "*rst"}},
        {"the script's Send clicked twice",
         [this]
         {
             ASSERT_EQ(VrxSimPlanAcks(m_session, 1, VRX_SIM_PLAN_DELAY, 300), 0);
             SendScript("*cls\n*ese 1");
             ASSERT_TRUE(m_engine->IsWaitingForAck());
             Click(m_frame->m_buttonSendScript);
         },
         {"*cls", "*ese 1", "*cls", "*ese 1"}},
        {"a step taken by hand",
         [this]
         {
             ASSERT_EQ(VrxSimPlanAcks(m_session, 1, VRX_SIM_PLAN_DELAY, 300), 0);
             SendScript("*cls\n*ese 1");
             EXPECT_FALSE(m_engine->Step());
             EXPECT_EQ(m_engine->GetNext(), 1);
         },
         {"*cls", "*ese 1"}},
    };
    for (const SkipCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        Settle();
        const size_t before = SimCommands().size();
        const int done = m_scriptDone;
        c.act();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WaitForScriptDone(done + 1));
        Settle();
        std::vector<std::string> sent = SimCommands();
        sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(sent, c.sent);
    }
}

// A long pause ends on "Cancel" or a disconnect, and never holds the window,
// not even when it begins inside another pause.
TEST_F(ScriptWaitFaultTest, LongSleepEndsEarlyAndNeverHoldsTheWindow)
{
    struct Ender
    {
        const char* what;
        std::function<void()> end;
    };
    const Ender enders[] = {
        {"Cancel", [this] { Click(m_frame->m_buttonCancelScript); }},
        {"disconnect", [this] { Click(m_frame->m_buttonConnect); }},
    };
    for (const Ender& ender : enders)
    {
        SCOPED_TRACE(ender.what);
        // A second pause typed while the script's own one runs.
        int ticksInInnerSleep = 0;
        wxTimer ticker;
        ticker.Bind(wxEVT_TIMER,
                    [&](wxTimerEvent&)
                    {
                        if (m_engine->GetNext() == 2)
                        {
                            ++ticksInInnerSleep;
                        }
                        if (ticksInInnerSleep == 10)
                        {
                            ticker.Stop();
                            ender.end();
                        }
                    });
        ticker.Start(10);
        WhenReached([this] { return m_engine->GetNext() == 1; },
                    [this] { TypeCommand(".sleep 20000"); });
        wxStopWatch watch;
        SendScript(".sleep 20000");
        ticker.Stop();
        EXPECT_GE(ticksInInnerSleep, 10);
        EXPECT_LT(watch.Time(), 15000);
        EXPECT_TRUE(SimCommands().empty());
        if (m_frame->m_currentSensor == nullptr)
        {
            Click(m_frame->m_buttonConnect);
            ASSERT_NE(m_frame->m_currentSensor, nullptr);
            m_sensor = m_frame->m_currentSensor;
            m_session = m_sensor->GetSession();
        }
        // The script-done events of this round must not end the next one.
        m_engine->Reset();
        vrxtest::ProcessPendingEvents();
    }
}

// A waiting "Receive" empties its destination only when it goes out: when
// "Cancel" drops it, the file keeps what it held and the list says so.
TEST_F(ScriptWaitFaultTest, CancelledReceiveLeavesItsDestinationAsItWas)
{
    StartWaitingScript();
    ASSERT_FALSE(HasFatalFailure());
    Click(m_frame->m_buttonReceiveBinary);
    EXPECT_EQ(ReadFile(), "precious");
    Click(m_frame->m_buttonCancelScript);
    Settle();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(ReadFile(), "precious");
    EXPECT_EQ(NoteRows(), std::vector<std::string>{
                              "Binary transfer \"CAL:DATA?\" dropped: the script it waited "
                              "for ended first"});
    // Without a script in the way, the file is emptied as the command leaves
    // (on a busy machine the sensor's block may already have followed).
    Click(m_frame->m_buttonReceiveBinary);
    const std::string after = ReadFile();
    EXPECT_TRUE(after.empty() || after.rfind("VRXCAL01", 0) == 0) << after;
}

// Typed and common commands that a waiting script keeps from the sensor are
// named in the list; a second script is queued behind the first.
TEST_F(ScriptWaitFaultTest, WhatIsNotSentWhileAScriptWaitsIsNamedInTheList)
{
    StartWaitingScript();
    ASSERT_FALSE(HasFatalFailure());
    TypeCommand("SYST:ERR?");
    Click(m_frame->m_buttonIdn);
    Click(m_frame->m_buttonSendScript);
    const std::string waiting = "\" not sent: a script is waiting for an acknowledgement";
    EXPECT_EQ(NoteRows(), (std::vector<std::string>{
                              "\"SYST:ERR?" + waiting, "\"*idn?" + waiting,
                              "Script queued: its lines follow those of the script that is running"}));
    EXPECT_EQ(SimCommands(), std::vector<std::string>{"*cls"});

    Acknowledge();
    ASSERT_TRUE(WaitForScriptDone());
    Settle();
    EXPECT_EQ(SimCommands(), (std::vector<std::string>{"*cls", "*ese 1", "*cls", "*ese 1"}));
}

// The script hears each acknowledgement as it arrives, not when the result
// timer next shows rows: with the timer stopped it still runs to its end.
TEST_F(ScriptWaitFaultTest, ScriptKeepsTheSensorsPaceWithoutTheResultTimer)
{
    m_frame->m_resultTimer.Stop();
    SendScript(".loop 20\n*idn?\n.endloop");
    EXPECT_TRUE(WaitForScriptDone());
    EXPECT_EQ(SimCommands(), std::vector<std::string>(20, "*idn?"));
    EXPECT_TRUE(RowsOfType("Ack").empty());
    // The rows follow at the next ticks, in order.
    m_frame->m_resultTimer.Start(100);
    ASSERT_TRUE(vrxtest::WaitFor([&] { return RowsOfType("Ack").size() == 20; }));
    std::vector<std::string> sendsAndAcks;
    for (const std::string& row : RowTypesAndData())
    {
        if (row.rfind("Send ", 0) == 0 || row.rfind("Ack ", 0) == 0)
        {
            sendsAndAcks.push_back(row);
        }
    }
    std::vector<std::string> paced;
    for (int command = 0; command < 20; ++command)
    {
        paced.insert(paced.end(), {"Send *idn?", "Ack "});
    }
    EXPECT_EQ(sendsAndAcks, paced);
}

// The "Timeout" field bounds how long the library may wait for room in a
// full sensor queue before it refuses a command.
TEST_F(ScriptWaitFaultTest, TimeoutFieldIsHandedToTheLibrarysSend)
{
    ASSERT_EQ(VrxSimHoldCallbacks(m_session), 0);
    ASSERT_EQ(VrxSendCommand(m_session, "*cls", 0), 0);
    ASSERT_EQ(VrxSimWaitHeld(m_session, 5000), 1);
    while (VrxSendCommand(m_session, "*cls", 0) == 0)
    {
    }
    m_frame->m_textCtrlTimeout->SetValue("400");
    const size_t errors = RowsOfType("Err").size();
    wxStopWatch watch;
    TypeCommand("*idn?");
    EXPECT_GE(watch.Time(), 400);
    ASSERT_TRUE(vrxtest::WaitFor([&] { return RowsOfType("Err").size() == errors + 1; }));
    ASSERT_EQ(VrxSimReleaseCallbacks(m_session), 0);
    Settle();
}

} // namespace
