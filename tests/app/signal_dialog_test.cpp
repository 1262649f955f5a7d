// A signal that comes while a modal dialog is shown: the real dialog of the
// toolkit is on screen when the test raises SIGTERM or SIGINT. The dialog
// returns as its Cancel would, the code that opened it goes on with a window
// that still lives, and then the window closes as the close box closes it.
#include <csignal>
#include <functional>

#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "app/ModalDialogs.h"
#include "script/script_fixture.h"
#include "support/gui_test.h"
#include "support/main_window.h"

namespace
{

// Only a failing run waits this long for the dialog to end.
constexpr int kDialogBoundMs = 20000;

// Raises the signal, if any, as the first dialog shows, and lets every
// dialog show. A dialog still open at the bound is a failure, and is ended so
// that the test goes on.
class SignalWhileShown : public wxModalDialogHook
{
public:
    explicit SignalWhileShown(int signal = 0) : m_signal(signal) { Register(); }

    int shown = 0;
    int returned = 0;

protected:
    int Enter(wxDialog* dialog) override
    {
        ++shown;
        if (shown == 1)
        {
            m_open = dialog;
            m_bound.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { EndOverdue(); });
            m_bound.StartOnce(kDialogBoundMs);
            if (m_signal != 0)
            {
                std::raise(m_signal);
            }
        }
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override
    {
        ++returned;
        if (dialog == m_open)
        {
            m_open = nullptr;
            m_bound.Stop();
        }
    }

private:
    void EndOverdue()
    {
        if (m_open != nullptr)
        {
            ADD_FAILURE() << "the dialog stayed open after the signal";
            CancelModalDialog(m_open);
        }
    }

    const int m_signal;
    wxDialog* m_open = nullptr;
    wxTimer m_bound;
};

struct DialogCase
{
    const char* what;
    int signal;
    // Opens the dialog from the window, as the user would.
    std::function<void(TestableVrxTermDlg&)> open;
};

void PrintTo(const DialogCase& c, std::ostream* out)
{
    *out << c.what;
}

void ClickOn(wxWindow* button)
{
    vrxtest::SendCommand(button->GetEventHandler(), wxEVT_BUTTON, button->GetId(), button);
}

const DialogCase kDialogCases[] = {
    {"SIGTERM, the error box of a binary send without a command", SIGTERM,
     [](TestableVrxTermDlg& frame)
     {
         frame.m_textCtrlSendHdr->ChangeValue("");
         ClickOn(frame.m_buttonSendBinary);
     }},
    {"SIGINT, the question on a script file that does not exist", SIGINT,
     [](TestableVrxTermDlg& frame)
     {
         wxComboBox* box = frame.m_comboBoxScriptFile;
         box->ChangeValue(vrxtest::TestHomeDir() + "/no-such-list.txt");
         wxCommandEvent enter(wxEVT_TEXT_ENTER, box->GetId());
         enter.SetEventObject(box);
         enter.SetString(box->GetValue());
         box->GetEventHandler()->ProcessEvent(enter);
     }},
    {"SIGTERM, the file chooser of the script file", SIGTERM,
     [](TestableVrxTermDlg& frame) { ClickOn(frame.m_buttonBrowseScript); }},
    {"SIGTERM, the toolkit's log window", SIGTERM,
     [](TestableVrxTermDlg&)
     {
         // Two messages: the log window rather than a message box.
         wxLog* previous = wxLog::SetActiveTarget(new wxLogGui);
         wxLogError("first logged error");
         wxLogError("second logged error");
         wxLog::FlushActive();
         delete wxLog::SetActiveTarget(previous);
     }},
};

// The window as the application's main window, with the program's handlers.
class SignalWindowTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        vrxtest::CatchTerminationSignals();
    }
    void TearDown() override
    {
        vrxtest::ForgetTerminationSignals();
        MainWindowTest::TearDown();
    }

    // The window closed by the event loop; the fixture has none to close.
    void ExpectWindowClosed()
    {
        wxWeakRef<TestableVrxTermDlg> window(m_frame);
        ASSERT_TRUE(vrxtest::WaitFor([&] { return window == nullptr; }));
        m_frame = nullptr;
    }
};

class SignalDialogTest : public SignalWindowTest, public testing::WithParamInterface<DialogCase>
{
};

TEST_P(SignalDialogTest, EndsTheDialogThenClosesTheWindow)
{
    const DialogCase& c = GetParam();
    SignalWhileShown hook(c.signal);

    c.open(*m_frame);

    // The file dialog's own ShowModal calls the dialog's: counted twice.
    EXPECT_GE(hook.shown, 1);
    EXPECT_EQ(hook.returned, hook.shown);
    // The opener returned to the window, which goes only now.
    ExpectWindowClosed();
}

INSTANTIATE_TEST_SUITE_P(Dialogs, SignalDialogTest, testing::ValuesIn(kDialogCases),
                         [](const testing::TestParamInfo<DialogCase>& info)
                         { return vrxtest::CaseName(info.param.what); });

// Once a signal asked for the end, no dialog shows: nobody is there to
// answer it.
TEST_F(SignalWindowTest, LaterDialogsAreCancelledUnshown)
{
    std::raise(SIGTERM);
    ExpectWindowClosed();

    SignalWhileShown hook;
    EXPECT_EQ(wxMessageBox("after the signal", "Info", wxOK | wxCENTRE), wxCANCEL);
    EXPECT_EQ(hook.returned, 0);
}

} // namespace
