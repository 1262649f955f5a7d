/*
 * Drives the wx event loop by hand from test code: one pass handles posted events, yields to the
 * toolkit and runs idle work, and both waiting helpers repeat it.
 */
#include "support/gui_test.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

namespace vrxtest
{

static void RunLoopOnce()
{
    if (wxTheApp != nullptr)
    {
        wxTheApp->ProcessPendingEvents();
    }
    wxYield();
    if (wxTheApp != nullptr)
    {
        wxTheApp->ProcessIdle();
    }
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    wxStopWatch watch;
    while (!condition())
    {
        if (watch.Time() > timeoutMs)
        {
            // A condition that turns true right at the bound still counts.
            return condition();
        }
        RunLoopOnce();
        wxMilliSleep(1);
    }
    return true;
}

void ProcessPendingEvents()
{
    // The cap ends the loop even if handlers keep posting new events.
    for (int pass = 0; pass < 1000 && wxTheApp != nullptr && wxTheApp->HasPendingEvents(); ++pass)
    {
        RunLoopOnce();
    }
    RunLoopOnce();
}

void SendCommand(wxEvtHandler* target, wxEventType type, int id, wxObject* source)
{
    wxCommandEvent event(type, id);
    event.SetEventObject(source);
    target->ProcessEvent(event);
}

} // namespace vrxtest
