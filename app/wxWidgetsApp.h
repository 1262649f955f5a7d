// The application object: names the program, installs the settings store and
// opens the main window; watches every event for scrolls of the result list.
#pragma once

#include <wx/app.h>
#include <wx/weakref.h>

#include "gui/VrxTermDlg.h"

class wxWidgetsApp : public wxApp
{
public:
    bool OnInit() override;
    int OnExit() override;
    int FilterEvent(wxEvent& event) override;

protected:
    // Not owned: the toolkit destroys top-level windows. Weak, because events
    // keep coming after the window is gone.
    wxWeakRef<VrxTermDlg> m_mainFrame;
};
