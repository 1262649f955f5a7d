// The plot's drawing surface: paints the last composed picture, and turns
// the mouse and the keys into moves of the view. Wheel: zoom the time (or,
// with Ctrl or Shift, the values) around the pointer; drag: pan; arrows pan;
// + and - zoom the time (with Ctrl the values); Home follows, A autoscales,
// space pauses and resumes.
#pragma once

#include <functional>

#include <wx/window.h>

#include "gui/PlotDrawing.h"
#include "plot/PlotModel.h"

class CPlotCanvas : public wxWindow
{
public:
    CPlotCanvas(wxWindow* parent, CPlotModel& model);

    void SetRows(const CPlotRows* rows) { m_rows = rows; }
    // Makes the picture anew for the canvas as it is now, and repaints.
    void Recompose();
    const PlotPicture& GetPicture() const { return m_picture; }
    // Pictures made so far.
    unsigned long GetFrameCount() const { return m_frames; }
    wxRect GetPlotArea() const;

    // Draws the picture as the canvas shows it, without the crosshair: the
    // curves as pixels, or as lines when vector (an SVG).
    void DrawTo(wxDC& dc, const wxSize& size, bool vector) const;

    // Called after the user moved the view (pan, zoom, keys).
    std::function<void()> onViewMoved;
    // Called with the readout's new text.
    std::function<void(const wxString&)> onReadout;


private:
    // The view moves the keys make, `values` for the value axis; true when
    // the key is one of them.
    bool HandleKey(int key, bool values);
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKeyDown(wxKeyEvent& event);

    void Moved();
    void UpdateReadout(const wxPoint& at);
    // Where a point lies as fractions of the plot area, from the left and
    // from the bottom.
    double FractionX(int x) const;
    double FractionY(int y) const;

    CPlotModel& m_model;
    const CPlotRows* m_rows = nullptr;
    PlotPicture m_picture;
    PlotLayer m_layer;
    unsigned long m_frames = 0;
    wxString m_readout;
    bool m_pointerInside = false;
    wxPoint m_pointer;
    bool m_dragging = false;
    wxPoint m_dragFrom;
};
