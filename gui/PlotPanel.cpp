/*
 * Builds the plot's controls and connects them, the canvas and the refresh timer to one model.
 * Rows flow from the caller into the model through TakeInRows, which only notes that something
 * changed; Tick later composes one picture for all of it. Commands from the buttons change the
 * model's view and redraw at once through ViewChanged. Moves made on the canvas come back by
 * callback to keep the pause button in step. Until SetRows has supplied rows, ticks do nothing.
 */
#include "gui/PlotPanel.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/wrapsizer.h>

#include "gui/AccessibleName.h"
#include "gui/PlotExport.h"
#include "gui/PlotSettings.h"
#include "gui/TextFit.h"

namespace
{

// The screen's pace: about sixty frames a second at most.
constexpr int kFrameMs = 16;
constexpr int kBorder = 5;

// In the order of the place choice's entries, so a selection is also an index here.
const wxString kPlaces[] = {"below", "beside"};

} // namespace

CPlotPanel::CPlotPanel(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Wraps the controls onto further lines when the pane is narrow, as it may be beside the list.
    auto* bar = new wxWrapSizer(wxHORIZONTAL);
    auto add = [bar](wxControl* control, const wxString& tip)
    {
        control->SetToolTip(tip);
        bar->Add(control, 0, wxLEFT | wxTOP | wxALIGN_CENTER_VERTICAL, kBorder);
    };

    const wxString views[] = {"Stream", "Trace"};
    // OnChoiceView relies on this order: entry 1 is the trace.
    m_choiceView = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, views);
    m_choiceView->SetSelection(0);
    SetAccessibleName(m_choiceView, "Plot view");
    add(m_choiceView, "Stream: results against time. Trace: the selected array row");
    m_togglePause = new wxToggleButton(this, wxID_ANY, "Pause");
    SetAccessibleName(m_togglePause, "Pause plot");
    add(m_togglePause, "Stop the plot moving (space); pan and zoom then");
    m_buttonFollow = new wxButton(this, wxID_ANY, "Follow");
    SetAccessibleName(m_buttonFollow, "Follow newest results");
    add(m_buttonFollow, "Back to the newest results (Home)");
    m_buttonAutoscale = new wxButton(this, wxID_ANY, "Autoscale");
    SetAccessibleName(m_buttonAutoscale, "Autoscale plot");
    add(m_buttonAutoscale, "Fit the values in view (A)");
    // The same limits that stored settings are checked against, so a saved number of seconds fits
    // the control.
    m_spinSeconds = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                   wxDefaultSize, wxSP_ARROW_KEYS, kLeastPlotSeconds,
                                   kMostPlotSeconds, 10);
    FitSpinToDigits(m_spinSeconds, 5);
    SetAccessibleName(m_spinSeconds, "Seconds shown");
    add(m_spinSeconds, "Seconds of results the stream view shows");
    auto* seconds = new wxStaticText(this, wxID_ANY, "s");
    bar->Add(seconds, 0, wxLEFT | wxTOP | wxALIGN_CENTER_VERTICAL, 2);
    m_buttonExport = new wxButton(this, wxID_ANY, wxString::FromUTF8("Export\u2026"));
    SetAccessibleName(m_buttonExport, "Export plot");
    add(m_buttonExport, "Save the plot as it shows as a PNG or SVG image");
    const wxString places[] = {"Below", "Beside"};
    m_choicePlace = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, places);
    m_choicePlace->SetSelection(0);
    SetAccessibleName(m_choicePlace, "Plot place");
    add(m_choicePlace, "Show the plot below or beside the list");
    m_buttonClose = new wxButton(this, wxID_ANY, "Close");
    SetAccessibleName(m_buttonClose, "Close plot");
    add(m_buttonClose, "Close the plot");
    // The value under the pointer, where a screen reader finds it too.
    m_staticTextReadout = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                           wxSize(GetCharWidth() * 30, -1),
                                           wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    SetAccessibleName(m_staticTextReadout, "Plot readout");
    bar->Add(m_staticTextReadout, 0, wxLEFT | wxTOP | wxALIGN_CENTER_VERTICAL, kBorder);
    sizer->Add(bar, 0, wxEXPAND | wxRIGHT, kBorder);

    // The canvas holds a reference to this panel's model, so both always show the same view.
    m_canvas = new CPlotCanvas(this, m_model);
    SetAccessibleName(m_canvas, "Plot");
    // The proportion of 1 gives the canvas all the height the bar leaves.
    sizer->Add(m_canvas, 1, wxEXPAND | wxALL, kBorder);
    SetSizer(sizer);

    // Panning or zooming on the canvas can pause the view. SetValue sends no event, so this does
    // not run OnTogglePause.
    m_canvas->onViewMoved = [this] { m_togglePause->SetValue(m_model.View().IsPaused()); };
    m_canvas->onReadout = [this](const wxString& text) { m_staticTextReadout->SetLabel(text); };
    m_choiceView->Bind(wxEVT_CHOICE, &CPlotPanel::OnChoiceView, this);
    m_togglePause->Bind(wxEVT_TOGGLEBUTTON, &CPlotPanel::OnTogglePause, this);
    m_buttonFollow->Bind(wxEVT_BUTTON, &CPlotPanel::OnButtonFollow, this);
    m_buttonAutoscale->Bind(wxEVT_BUTTON, &CPlotPanel::OnButtonAutoscale, this);
    m_spinSeconds->Bind(wxEVT_SPINCTRL, &CPlotPanel::OnSpinSeconds, this);
    m_buttonExport->Bind(wxEVT_BUTTON, &CPlotPanel::OnButtonExport, this);
    m_choicePlace->Bind(wxEVT_CHOICE, &CPlotPanel::OnChoicePlace, this);
    m_buttonClose->Bind(wxEVT_BUTTON, &CPlotPanel::OnButtonClose, this);
    // The timer sends its events to its owner, so this must be set for OnTimer to be reached.
    m_timer.SetOwner(this);
    Bind(wxEVT_TIMER, &CPlotPanel::OnTimer, this);
}

CPlotPanel::~CPlotPanel()
{
    m_timer.Stop();
}

// Only the pointer is kept, here and in the canvas, so the rows must live until another pointer,
// or null, is set.
void CPlotPanel::SetRows(const CPlotRows* rows)
{
    m_rows = rows;
    m_canvas->SetRows(rows);
}

// The model gets the row in either mode, but the view is rescaled and redrawn only while the trace
// is showing. Does nothing without rows.
void CPlotPanel::ShowTrace(size_t row)
{
    if (m_rows != nullptr)
    {
        m_model.ShowTrace(*m_rows, row);
        if (m_model.View().GetMode() == PlotMode::Trace)
        {
            m_model.View().Autoscale();
            m_canvas->Recompose();
        }
    }
}

// The timer runs only while the pane is shown, so a hidden plot costs no drawing. Returns what the
// base class reports: whether the visibility changed.
bool CPlotPanel::Show(bool show)
{
    const bool changed = wxPanel::Show(show);
    if (show)
    {
        m_timer.Start(kFrameMs);
        // The first picture comes now instead of one timer interval later.
        Tick();
    }
    else
    {
        m_timer.Stop();
    }
    return changed;
}

// Composes at most one picture a call, however many rows came, and none when neither rows nor
// canvas size changed.
void CPlotPanel::Tick()
{
    if (m_rows == nullptr)
    {
        return;
    }
    TakeInRows();
    const wxSize size = m_canvas->GetClientSize();
    if (m_rowsChanged || size != m_composedSize)
    {
        // Flag and size are recorded together with the drawing, so one change leads to one
        // picture.
        m_rowsChanged = false;
        m_composedSize = size;
        m_canvas->Recompose();
    }
}

void CPlotPanel::TakeInRows()
{
    if (m_rows != nullptr && m_model.Update(*m_rows))
    {
        // Only ever set here, never cleared: a change taken in while the pane is hidden stays
        // noted until the next Tick draws it.
        m_rowsChanged = true;
    }
}

void CPlotPanel::OnTimer(wxTimerEvent&)
{
    Tick();
}

// Every command that moves the view ends here. The button is read back from the model because a
// command such as Follow may change the pause without touching the button.
void CPlotPanel::ViewChanged()
{
    m_togglePause->SetValue(m_model.View().IsPaused());
    m_canvas->Recompose();
}

void CPlotPanel::OnChoiceView(wxCommandEvent&)
{
    m_model.View().SetMode(m_choiceView->GetSelection() == 1 ? PlotMode::Trace : PlotMode::Stream);
    // Pausing, following and the seconds apply to the stream, so their controls are disabled in
    // the trace view.
    const bool stream = m_model.View().GetMode() == PlotMode::Stream;
    m_togglePause->Enable(stream);
    m_buttonFollow->Enable(stream);
    m_spinSeconds->Enable(stream);
    ViewChanged();
}

void CPlotPanel::OnTogglePause(wxCommandEvent&)
{
    // The button has already changed when the event arrives: down means pause, up means follow the
    // newest results again.
    m_togglePause->GetValue() ? m_model.View().Pause() : m_model.View().Follow();
    ViewChanged();
}

void CPlotPanel::OnButtonFollow(wxCommandEvent&)
{
    m_model.View().Follow();
    ViewChanged();
}

void CPlotPanel::OnButtonAutoscale(wxCommandEvent&)
{
    m_model.View().Autoscale();
    ViewChanged();
}

void CPlotPanel::OnSpinSeconds(wxSpinEvent&)
{
    m_model.View().SetSpanSeconds(m_spinSeconds->GetValue());
    ViewChanged();
}

// Sets the control first and gives the model the value read back from it, so the two agree. Unlike
// OnSpinSeconds it does not redraw.
void CPlotPanel::SetSpanSeconds(long seconds)
{
    m_spinSeconds->SetValue(static_cast<int>(seconds));
    m_model.View().SetSpanSeconds(static_cast<double>(m_spinSeconds->GetValue()));
}

long CPlotPanel::GetSpanSeconds() const
{
    return m_spinSeconds->GetValue();
}

// Anything but "beside" counts as "below". Setting the selection sends no event, so onPlaceChanged
// is not called.
void CPlotPanel::SetPlace(const wxString& place)
{
    m_choicePlace->SetSelection(place == kPlaces[1] ? 1 : 0);
}

wxString CPlotPanel::GetPlace() const
{
    return kPlaces[m_choicePlace->GetSelection() == 1 ? 1 : 0];
}

void CPlotPanel::OnButtonExport(wxCommandEvent&)
{
    wxFileDialog dialog(this, "Export plot", wxEmptyString, "plot.png", PlotExportWildcard(),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
    {
        return;
    }
    const wxString path = dialog.GetPath();
    // The filter's index matters only when the path's extension names no known format.
    const PlotExportFormat& format = PlotExportFormatFor(path, dialog.GetFilterIndex());
    const wxString error = format.write(*m_canvas, path);
    if (!error.empty())
    {
        wxMessageBox(error, "Export failed", wxOK | wxICON_ERROR, this);
    }
}

void CPlotPanel::OnChoicePlace(wxCommandEvent&)
{
    // The callback is optional; calling an empty std::function would throw.
    if (onPlaceChanged)
    {
        onPlaceChanged();
    }
}

void CPlotPanel::OnButtonClose(wxCommandEvent&)
{
    if (onClose)
    {
        onClose();
    }
}
