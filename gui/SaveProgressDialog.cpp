/*
 * Shows how far a save has got and passes on the wish to cancel it. The constructor builds the
 * controls, and SetProgress then moves the gauge and the row count together. The button and a
 * close request share one path, OnCancel, and the disabled button is the record that cancelling
 * has already been asked for.
 */
#include "gui/SaveProgressDialog.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "gui/AccessibleName.h"

namespace
{

constexpr int kGaugeRange = 1000;

} // namespace

CSaveProgressDialog::CSaveProgressDialog(wxWindow* parent, const wxString& path,
                                         std::function<void()> cancel)
    : wxDialog(parent, wxID_ANY, "Saving the result list", wxDefaultPosition, wxDefaultSize,
               wxCAPTION),
      m_onCancel(std::move(cancel))
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, "Saving to " + wxFileName(path).GetFullName()),
               0, wxALL, 10);
    m_gauge = new wxGauge(this, wxID_ANY, kGaugeRange, wxDefaultPosition, wxSize(320, -1));
    SetAccessibleName(m_gauge, "Save progress");
    sizer->Add(m_gauge, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    m_rows = new wxStaticText(this, wxID_ANY, wxEmptyString);
    sizer->Add(m_rows, 0, wxALL | wxEXPAND, 10);
    m_cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    sizer->Add(m_cancel, 0, wxALL | wxALIGN_RIGHT, 10);
    SetSizerAndFit(sizer);
    m_cancel->Bind(wxEVT_BUTTON, &CSaveProgressDialog::OnCancel, this);
    Bind(wxEVT_CLOSE_WINDOW, &CSaveProgressDialog::OnClose, this);
    CentreOnParent();
}

void CSaveProgressDialog::SetProgress(uint64_t rowsDone, uint64_t rowsTotal)
{
    // The product comes before the division, as whole numbers would otherwise give 0 until the
    // last row: 250 of 2000 rows is 250 * 1000 / 2000 = 125. A total of 0 shows an empty gauge
    // instead of dividing by it.
    m_gauge->SetValue(rowsTotal > 0 ? static_cast<int>(rowsDone * kGaugeRange / rowsTotal) : 0);
    m_rows->SetLabel(wxString::Format("%llu of %llu rows", static_cast<unsigned long long>(rowsDone),
                                      static_cast<unsigned long long>(rowsTotal)));
}

void CSaveProgressDialog::OnCancel(wxCommandEvent&)
{
    // The save ends on its thread; the window closes this box when it has.
    m_cancel->Disable();
    m_rows->SetLabel("Cancelling\u2026");
    m_onCancel();
}

void CSaveProgressDialog::OnClose(wxCloseEvent& event)
{
    // A close that cannot be vetoed must go through. With the button disabled the callback has
    // already been called, and is not called again.
    if (event.CanVeto() && m_cancel->IsEnabled())
    {
        wxCommandEvent cancel;
        OnCancel(cancel);
        event.Veto();
        return;
    }
    event.Skip();
}
