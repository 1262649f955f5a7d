#include "app/wxWidgetsApp.h"

#include <csignal>
#include <cstdio>

#include <wx/config.h>
#include <wx/log.h>

#include "app/ConfigStore.h"
#include "data/RecordCounters.h"
#include "gui/VrxTermDlg.h"

namespace
{

// The toolkit calls this from its event loop (its own handler only notes the
// signal and wakes the loop), so it may do anything the GUI thread may.
void OnTerminationSignal(int)
{
    if (auto* app = dynamic_cast<wxWidgetsApp*>(wxTheApp))
    {
        app->CloseOnSignal();
    }
}

} // namespace

bool wxWidgetsApp::OnInit()
{
    SetVendorName("Orvelan");
    SetAppName("VrxTerm");

    wxConfigBase* config = CreateConfigStore();
    wxConfigBase::Set(config);
    const wxString damaged = DamagedStoreNotice(config);
    if (!damaged.empty())
    {
        std::fputs(("VrxTerm: " + damaged + "\n").utf8_str(), stderr);
    }

    // Before the window: a box that its start shows (a command list that
    // cannot be loaded) is ended by a signal too, and the window then closes
    // as soon as it is built.
    CatchTerminationSignals();
    m_mainFrame = new VrxTermDlg(nullptr, m_startOptions);
    SetTopWindow(m_mainFrame);
    m_startRunRefused = m_mainFrame->StartRunRefused();
    if (m_startRunRefused || m_signalled)
    {
        // Never shown; it saves the settings as it goes, and the loop ends
        // with it.
        m_mainFrame->Close(true);
        return true;
    }
    m_mainFrame->Show(true);
    return true;
}

int wxWidgetsApp::OnRun()
{
    const int status = wxApp::OnRun();
    return m_startRunRefused ? START_RUN_REFUSED : status;
}

void wxWidgetsApp::CatchTerminationSignals()
{
    SetSignalHandler(SIGTERM, OnTerminationSignal);
    SetSignalHandler(SIGINT, OnTerminationSignal);
}

void wxWidgetsApp::CloseOnSignal()
{
    if (!m_signalled)
    {
        m_signalled = true;
        if (dynamic_cast<wxLogGui*>(wxLog::GetActiveTarget()) != nullptr)
        {
            m_dialogLog.reset(wxLog::SetActiveTarget(new wxLogStderr));
        }
    }
    // A dialog's caller goes on once it returns, with the window it knows:
    // the window goes only after the last of them, from the event loop.
    m_dialogs.EndAll([this] { CallAfter(&wxWidgetsApp::CloseMainWindow); });
}

void wxWidgetsApp::ForgetSignal()
{
    m_signalled = false;
    m_dialogs.Forget();
}

void wxWidgetsApp::CloseMainWindow()
{
    if (m_mainFrame == nullptr)
    {
        ExitMainLoop();
        return;
    }
    if (m_mainFrame->IsBeingDeleted())
    {
        return;
    }
    // As the window's close box does, without the chance to veto.
    m_mainFrame->Close(true);
}

void wxWidgetsApp::OnAssertFailure(const wxChar* file, int line, const wxChar* func,
                                   const wxChar* cond, const wxChar* msg)
{
    if (file != nullptr && cond != nullptr && wxString(file).EndsWith("wakeuppipe.cpp") &&
        wxString(cond) == "size == 1")
    {
        return;
    }
    wxApp::OnAssertFailure(file, line, func, cond, msg);
}

int wxWidgetsApp::OnExit()
{
    std::signal(SIGTERM, SIG_IGN);
    std::signal(SIGINT, SIG_IGN);
    // The store writes its file as it goes: here, while the log is the one
    // a signal chose, rather than in the toolkit's clean-up, whose log shows
    // a dialog again.
    delete wxConfigBase::Set(nullptr);
    // The window is gone by now, and with it every queued record and row.
    if (!WriteRecordCountsIfAsked())
    {
        std::fputs("VrxTerm: cannot write the record counts\n", stderr);
    }
    return wxApp::OnExit();
}

int wxWidgetsApp::FilterEvent(wxEvent& event)
{
    // Dragging the list's scroll thumb reaches no binding of the window, so all
    // scroll kinds of the list's data view are caught here by class name.
    if (wxStrcmp(event.GetClassInfo()->GetClassName(), wxT("wxScrollWinEvent")) == 0 &&
        m_mainFrame != nullptr && event.GetEventObject() == m_mainFrame->GetResultDataView())
    {
        m_mainFrame->OnResultListScrolled(static_cast<wxScrollWinEvent&>(event));
    }
    return Event_Skip;
}
