// The application object: names the program, installs the settings store and
// opens the main window with the command line's start options; watches every
// event for scrolls of the result list; ends the program on SIGTERM and SIGINT
// as closing the window does.
#pragma once

#include <memory>
#include <utility>

#include <wx/app.h>
#include <wx/log.h>
#include <wx/weakref.h>

#include "app/ModalDialogs.h"
#include "gui/StartOptions.h"
#include "gui/VrxTermDlg.h"

// The program's exit status when the command line asked to send a command
// list that could not be loaded.
constexpr int START_RUN_REFUSED = 1;

class wxWidgetsApp : public wxApp
{
public:
    explicit wxWidgetsApp(StartOptions options = {}) : m_startOptions(std::move(options)) {}

    bool OnInit() override;
    // The main loop's status, or START_RUN_REFUSED.
    int OnRun() override;
    int FilterEvent(wxEvent& event) override;
    // The window is gone and its settings saved; the store is deleted here,
    // which writes its file once more if it still has to. A further SIGTERM
    // or SIGINT is ignored from here on, so it cannot cut that short.
    int OnExit() override;

    // Ends the open modal dialogs, then closes the main window, which saves
    // the settings on its way out and so ends the program; without one, ends
    // the event loop. A window already closing is left to finish. From here
    // on no dialog shows and the toolkit's log writes to stderr: nobody is
    // there to answer. Run from the event loop by the toolkit's signal
    // handling, never inside the signal handler itself.
    void CloseOnSignal();

    // Passes every failed assertion of the toolkit on to its dialog but one:
    // two signals that come at once can both write the toolkit's wake-up pipe
    // before it notes that it did, and its reader asserts on the second byte,
    // which it drains all the same. Its dialog would hold the program, which
    // the signals were to end.
    void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                         const wxChar* msg) override;

protected:
    // Installs the handlers of SIGTERM and SIGINT.
    void CatchTerminationSignals();
    // Forgets a signal that CloseOnSignal took: the test application runs
    // many windows, one after the other.
    void ForgetSignal();

    // Not owned: the toolkit destroys top-level windows. Weak, because events
    // keep coming after the window is gone.
    wxWeakRef<VrxTermDlg> m_mainFrame;

private:
    void CloseMainWindow();

    // From the command line, for the main window.
    const StartOptions m_startOptions;
    // Built with the application object, before any hook of a test.
    ModalDialogs m_dialogs;
    bool m_signalled = false;
    bool m_startRunRefused = false;
    // The log that showed dialogs, replaced on a signal; kept, since its
    // flush may be the very call the signal came in.
    std::unique_ptr<wxLog> m_dialogLog;
};
