#include "app/wxWidgetsApp.h"

#include <csignal>
#include <cstdio>

#include <wx/config.h>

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

    m_mainFrame = new VrxTermDlg(nullptr, m_startOptions);
    m_mainFrame->Show(true);
    SetTopWindow(m_mainFrame);

    // Once there is a window to close: before, the signals end the program
    // at once, with nothing to save yet.
    SetSignalHandler(SIGTERM, OnTerminationSignal);
    SetSignalHandler(SIGINT, OnTerminationSignal);
    return true;
}

void wxWidgetsApp::CloseOnSignal()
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
