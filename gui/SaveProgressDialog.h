// The box a long save shows: how far it got, and a button that cancels it.
// Modeless: the window goes on showing rows while the save runs on its
// thread.
#pragma once

#include <cstdint>
#include <functional>

#include <wx/dialog.h>

class wxButton;
class wxGauge;
class wxStaticText;

class CSaveProgressDialog : public wxDialog
{
public:
    CSaveProgressDialog(wxWindow* parent, const wxString& path, std::function<void()> cancel);

    void SetProgress(uint64_t rowsDone, uint64_t rowsTotal);
    wxButton* GetCancelButton() const { return m_cancel; }

private:
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    std::function<void()> m_onCancel;
    wxGauge* m_gauge;
    wxStaticText* m_rows;
    wxButton* m_cancel;
};
