/*
 * Shows a plot of the rows it points to and turns mouse and key input into changes of the model's
 * view. Such a change goes through Moved, which has Recompose build a new m_picture and then tells
 * the owner; painting only draws the picture that is there, so uncovering the window composes
 * nothing. The pointer is kept apart from the picture: moving it without a drag only updates the
 * readout and the crosshair.
 */
#include "gui/PlotCanvas.h"

#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>


namespace
{

constexpr double kZoomStep = 1.25;
constexpr double kPanStep = 0.1;

} // namespace

CPlotCanvas::CPlotCanvas(wxWindow* parent, CPlotModel& model)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(300, 160),
               wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      m_model(model)
{
    // wxAutoBufferedPaintDC needs this style, which also keeps the background from being erased
    // before each paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(200, 150));
    Bind(wxEVT_PAINT, &CPlotCanvas::OnPaint, this);
    Bind(wxEVT_SIZE, &CPlotCanvas::OnSize, this);
    Bind(wxEVT_MOUSEWHEEL, &CPlotCanvas::OnMouseWheel, this);
    Bind(wxEVT_LEFT_DOWN, &CPlotCanvas::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CPlotCanvas::OnLeftUp, this);
    Bind(wxEVT_MOTION, &CPlotCanvas::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &CPlotCanvas::OnLeave, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CPlotCanvas::OnCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &CPlotCanvas::OnKeyDown, this);
}

wxRect CPlotCanvas::GetPlotArea() const
{
    return PlotAreaIn(GetClientSize(), wxSize(GetCharWidth(), GetCharHeight()));
}

void CPlotCanvas::Recompose()
{
    if (m_rows == nullptr)
    {
        return;
    }
    const wxRect area = GetPlotArea();
    // About a tick for each 10 characters of width, each 2 lines of height.
    const unsigned xTicks = static_cast<unsigned>(std::max(2, area.GetWidth() / (10 * GetCharWidth())));
    // A height of 320 pixels with 16-pixel lines gives 320 / 32 = 10 ticks; a tiny area still asks
    // for 2.
    const unsigned yTicks = static_cast<unsigned>(std::max(2, area.GetHeight() / (2 * GetCharHeight())));
    m_model.Compose(*m_rows, static_cast<size_t>(area.GetWidth()), xTicks, yTicks, m_picture);
    ++m_frames;
    // The data under a resting pointer may have changed, so the readout is taken again.
    if (m_pointerInside)
    {
        UpdateReadout(m_pointer);
    }
    Refresh(false);
}

void CPlotCanvas::DrawTo(wxDC& dc, const wxSize& size, bool vector) const
{
    // A layer of its own leaves the window's m_layer as it is when drawing at another size; vector
    // output gets none.
    PlotLayer layer;
    DrawPlot(dc, size, m_picture, vector ? nullptr : &layer);
}

void CPlotCanvas::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC buffered(this);
    wxGCDC dc(buffered);
    DrawPlot(dc, GetClientSize(), m_picture, &m_layer);
    if (m_pointerInside)
    {
        DrawCrosshair(dc, GetPlotArea(), m_pointer);
    }
}

void CPlotCanvas::OnSize(wxSizeEvent& event)
{
    event.Skip();
    Recompose();
}

double CPlotCanvas::FractionX(int x) const
{
    // An area 401 pixels wide gives 100 / 400 = 0.25 for a point 100 pixels in, and exactly 1 for
    // its last pixel. Beside the area the result is below 0 or above 1, so callers clamp it or
    // check the point first.
    const wxRect area = GetPlotArea();
    return static_cast<double>(x - area.GetLeft()) / std::max(1, area.GetWidth() - 1);
}

double CPlotCanvas::FractionY(int y) const
{
    const wxRect area = GetPlotArea();
    return static_cast<double>(area.GetBottom() - y) / std::max(1, area.GetHeight() - 1);
}

void CPlotCanvas::Moved()
{
    Recompose();
    if (onViewMoved)
    {
        onViewMoved();
    }
}

void CPlotCanvas::OnMouseWheel(wxMouseEvent& event)
{
    if (event.GetWheelRotation() == 0)
    {
        return;
    }
    // A turn up gives 0.8 and a turn down 1.25, factors that cancel out; how far the wheel turned
    // does not matter.
    const double factor = event.GetWheelRotation() > 0 ? 1 / kZoomStep : kZoomStep;
    if (event.ControlDown() || event.ShiftDown())
    {
        // The clamp makes a pointer over the margin zoom about the nearest edge.
        m_model.View().ZoomY(factor, std::clamp(FractionY(event.GetY()), 0.0, 1.0));
    }
    else
    {
        m_model.View().ZoomX(factor, std::clamp(FractionX(event.GetX()), 0.0, 1.0));
    }
    Moved();
}

void CPlotCanvas::OnLeftDown(wxMouseEvent& event)
{
    SetFocus();
    m_dragging = true;
    m_dragFrom = event.GetPosition();
    if (!HasCapture())
    {
        CaptureMouse();
    }
}

void CPlotCanvas::OnLeftUp(wxMouseEvent&)
{
    m_dragging = false;
    if (HasCapture())
    {
        ReleaseMouse();
    }
}

void CPlotCanvas::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // The capture is gone already, so it is not released here.
    m_dragging = false;
}

void CPlotCanvas::OnMotion(wxMouseEvent& event)
{
    const wxPoint at = event.GetPosition();
    if (m_dragging && event.LeftIsDown() && at != m_dragFrom)
    {
        const wxRect area = GetPlotArea();
        // The data follows the pointer: a drag to the right shows earlier.
        m_model.View().PanX(-static_cast<double>(at.x - m_dragFrom.x) / std::max(1, area.GetWidth()));
        if (at.y != m_dragFrom.y)
        {
            m_model.View().PanY(static_cast<double>(at.y - m_dragFrom.y) /
                                std::max(1, area.GetHeight()));
        }
        // Each step pans from the last position: moves of 30 and then 20 pixels pan by 50 in all.
        // Measured from the press, they would pan by 30 and then 50.
        m_dragFrom = at;
        Moved();
    }
    m_pointerInside = true;
    m_pointer = at;
    UpdateReadout(at);
    Refresh(false);
}

void CPlotCanvas::OnLeave(wxMouseEvent&)
{
    m_pointerInside = false;
    Refresh(false);
}

void CPlotCanvas::UpdateReadout(const wxPoint& at)
{
    wxString readout;
    if (m_rows != nullptr && GetPlotArea().Contains(at))
    {
        readout = wxString::FromUTF8(m_model.Readout(*m_rows, FractionX(at.x)));
    }
    // Motion events come often, so the owner is told only when the text changes, which includes
    // its becoming empty outside the area.
    if (readout != m_readout)
    {
        m_readout = readout;
        if (onReadout)
        {
            onReadout(m_readout);
        }
    }
}

bool CPlotCanvas::HandleKey(int key, bool values)
{
    CPlotView& view = m_model.View();
    switch (key)
    {
    case WXK_LEFT:
        view.PanX(-kPanStep);
        break;
    case WXK_RIGHT:
        view.PanX(kPanStep);
        break;
    case WXK_UP:
        view.PanY(kPanStep);
        break;
    case WXK_DOWN:
        view.PanY(-kPanStep);
        break;
    case '+':
    case '=':
    case WXK_NUMPAD_ADD:
        values ? view.ZoomY(1 / kZoomStep, 0.5) : view.ZoomX(1 / kZoomStep, 0.5);
        break;
    case '-':
    case WXK_NUMPAD_SUBTRACT:
        values ? view.ZoomY(kZoomStep, 0.5) : view.ZoomX(kZoomStep, 0.5);
        break;
    case WXK_HOME:
    case WXK_END:
        view.Follow();
        break;
    case 'A':
        view.Autoscale();
        break;
    case WXK_SPACE:
        view.IsPaused() ? view.Follow() : view.Pause();
        break;
    default:
        // An unknown key recomposes nothing, and the false lets OnKeyDown pass it on.
        return false;
    }
    Moved();
    return true;
}

void CPlotCanvas::OnKeyDown(wxKeyEvent& event)
{
    if (!HandleKey(event.GetKeyCode(), event.ControlDown()))
    {
        event.Skip();
    }
}
