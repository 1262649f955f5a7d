// A small borderless notice that shows one line of text while the program
// waits. Constructing a CBusyInfo shows it; destroying it removes it.
#pragma once

#include <wx/frame.h>
#include <wx/object.h>

class CInfoFrame : public wxFrame
{
public:
    CInfoFrame(wxWindow* parent, const wxString& message, const wxPoint& position);
    ~CInfoFrame() override;
};

class CBusyInfo : public wxObject
{
public:
    // position is the notice's top left corner on the screen;
    // wxDefaultPosition centres it.
    CBusyInfo(const wxString& message, const wxPoint& position);
    ~CBusyInfo() override;

    CBusyInfo(const CBusyInfo&) = delete;
    CBusyInfo& operator=(const CBusyInfo&) = delete;

private:
    CInfoFrame* m_frame;
};
