// The application object: names the program, installs the settings store and
// opens the main window with the command line's start options; watches every
// event for scrolls of the result list; ends the program on SIGTERM and SIGINT
// as closing the window does.
#pragma once

#include <utility>

#include <wx/app.h>
#include <wx/weakref.h>

#include "gui/StartOptions.h"
#include "gui/VrxTermDlg.h"

class wxWidgetsApp : public wxApp
{
public:
    explicit wxWidgetsApp(StartOptions options = {}) : m_startOptions(std::move(options)) {}

    bool OnInit() override;
    int FilterEvent(wxEvent& event) override;
    // The window is gone and its settings saved; the toolkit writes the
    // store's file after this. A further SIGTERM or SIGINT is ignored from
    // here on, so it cannot cut that short.
    int OnExit() override;

    // Closes the main window, which saves the settings on its way out and so
    // ends the program; without one, ends the event loop. A window already
    // closing is left to finish. Run from the event loop by the toolkit's
    // signal handling, never inside the signal handler itself.
    void CloseOnSignal();

    // Passes every failed assertion of the toolkit on to its dialog but one:
    // two signals that come at once can both write the toolkit's wake-up pipe
    // before it notes that it did, and its reader asserts on the second byte,
    // which it drains all the same. Its dialog would hold the program, which
    // the signals were to end.
    void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                         const wxChar* msg) override;

protected:
    // Not owned: the toolkit destroys top-level windows. Weak, because events
    // keep coming after the window is gone.
    wxWeakRef<VrxTermDlg> m_mainFrame;

private:
    // From the command line, for the main window.
    const StartOptions m_startOptions;
};
