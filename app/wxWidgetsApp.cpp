#include "app/wxWidgetsApp.h"

#include <cstdio>

#include <wx/config.h>

#include "app/ConfigStore.h"
#include "data/RecordCounters.h"
#include "gui/VrxTermDlg.h"

bool wxWidgetsApp::OnInit()
{
    SetVendorName("Orvelan");
    SetAppName("VrxTerm");

    wxConfigBase::Set(CreateConfigStore());

    m_mainFrame = new VrxTermDlg(nullptr);
    m_mainFrame->Show(true);
    SetTopWindow(m_mainFrame);
    return true;
}

int wxWidgetsApp::OnExit()
{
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
