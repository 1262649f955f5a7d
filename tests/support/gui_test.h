// Helpers for tests that run inside the test binary's wx application.
#pragma once

#include <functional>

#include <wx/event.h>
#include <wx/string.h>

class VrxTermDlg;

namespace vrxtest
{

// Lets the event loop run (pending events, idle processing, timers) until the
// condition holds or the bound passes. Returns whether the condition held.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000);

// Lets the event loop run until no posted event is left to handle.
void ProcessPendingEvents();

// Sends an event to a control as the toolkit would when the user acts on it.
void SendCommand(wxEvtHandler* target, wxEventType type, int id, wxObject* source);

// Makes the window the application's main window, as OnInit would.
void SetAppMainFrame(VrxTermDlg* frame);

// Runs the application's own OnInit: settings store and main window.
bool RunRealOnInit();

// SIGTERM and SIGINT close the application's main window, as in the program;
// then their default actions again, and dialogs show again.
void CatchTerminationSignals();
void ForgetTerminationSignals();

// The folder that stands in for the user's home folder during the test run.
wxString TestHomeDir();

} // namespace vrxtest
