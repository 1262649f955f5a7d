/*
 * Puts up a small notice window for as long as a CBusyInfo exists: the frame fits itself around
 * its text, and the object shows it, paints it and finally closes it.
 */
#include "sensor/BusyInfo.h"

#include <algorithm>

#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/utils.h>

CInfoFrame::CInfoFrame(wxWindow* parent, const wxString& message, const wxPoint& position)
    : wxFrame(parent, wxID_ANY, "Busy", wxDefaultPosition, wxDefaultSize,
              wxSIMPLE_BORDER | wxFRAME_TOOL_WINDOW)
{
    auto* panel = new wxPanel(this, wxID_ANY);
    panel->SetBackgroundColour(wxColour(190, 220, 246, 255));
    auto* text = new wxStaticText(panel, wxID_ANY, message, wxDefaultPosition, wxDefaultSize, 0);
    panel->SetCursor(*wxHOURGLASS_CURSOR);
    text->SetCursor(*wxHOURGLASS_CURSOR);

    const wxSize best = text->GetBestSize();
    // Text of 200 by 15 gives a client area of 400 by 80: the minimum of 340 by 40 applies first,
    // then the margin.
    SetClientSize(std::max(best.GetWidth(), 340) + 60, std::max(best.GetHeight(), 40) + 40);
    panel->SetSize(GetClientSize());
    text->Centre(wxBOTH);

    if (position == wxDefaultPosition)
    {
        Centre(wxBOTH);
    }
    else
    {
        Move(position);
    }
}

CInfoFrame::~CInfoFrame() {}

CBusyInfo::CBusyInfo(const wxString& message, const wxPoint& position)
    : m_frame(new CInfoFrame(nullptr, message, position))
{
    m_frame->Show(true);
    // Painted now: the caller waits right after, without handling events.
    m_frame->Refresh();
    m_frame->Update();
}

CBusyInfo::~CBusyInfo()
{
    // Hidden at once, since Close only queues the frame for deletion by the event loop.
    m_frame->Show(false);
    m_frame->Close();
}
