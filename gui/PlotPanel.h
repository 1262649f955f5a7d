// The plot's pane beside or below the result list: its buttons, the canvas
// and the readout. A timer at the screen's pace takes in new rows and redraws
// when anything changed; rows never redraw it one by one.
#pragma once

#include <functional>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>
#include <wx/timer.h>

#include "gui/PlotCanvas.h"
#include "plot/PlotModel.h"

class CPlotPanel : public wxPanel
{
public:
    explicit CPlotPanel(wxWindow* parent);
    ~CPlotPanel() override;

    void SetRows(const CPlotRows* rows);
    // The array row the trace view shows.
    void ShowTrace(size_t row);

    // Redraws at the screen's pace while shown.
    bool Show(bool show = true) override;

    // One tick of the refresh timer: takes in new rows, redraws if needed.
    void Tick();
    // Takes in the rows added since, without drawing: called as rows come
    // whether the plot is open or not, so that opening it never waits for
    // rows piled up meanwhile.
    void TakeInRows();

    CPlotModel& GetModel() { return m_model; }
    CPlotCanvas* GetCanvas() const { return m_canvas; }

    // "below" or "beside".
    void SetPlace(const wxString& place);
    wxString GetPlace() const;
    void SetSpanSeconds(long seconds);
    long GetSpanSeconds() const;

    // The pane's own buttons ask the window to move or close it.
    std::function<void()> onClose;
    std::function<void()> onPlaceChanged;

    wxChoice* m_choiceView;
    wxToggleButton* m_togglePause;
    wxButton* m_buttonFollow;
    wxButton* m_buttonAutoscale;
    wxSpinCtrl* m_spinSeconds;
    wxButton* m_buttonExport;
    wxChoice* m_choicePlace;
    wxButton* m_buttonClose;
    wxStaticText* m_staticTextReadout;

private:
    void OnChoiceView(wxCommandEvent& event);
    void OnTogglePause(wxCommandEvent& event);
    void OnButtonFollow(wxCommandEvent& event);
    void OnButtonAutoscale(wxCommandEvent& event);
    void OnSpinSeconds(wxSpinEvent& event);
    void OnButtonExport(wxCommandEvent& event);
    void OnChoicePlace(wxCommandEvent& event);
    void OnButtonClose(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    // After the view moved: redraw now, and the pause button says so.
    void ViewChanged();

    CPlotModel m_model;
    const CPlotRows* m_rows = nullptr;
    CPlotCanvas* m_canvas;
    wxTimer m_timer;
    wxSize m_composedSize;
    // Rows came or left since the last picture.
    bool m_rowsChanged = false;
};
