/*
 * On GTK this hooks two signals of the list's vertical scroll adjustment, one for a changed
 * position and one for a changed range. A range change while snapping moves the view to the new
 * end; a position change away from the end is either undone, while lines taken out are still
 * settling, or passed on as a scroll event. Elsewhere no signals are hooked, and rows are shown
 * through the view's own EnsureVisible.
 */
#include "gui/ResultScrollWatch.h"

#include <wx/dataview.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>

namespace
{

// The adjustment's value is the top edge of the visible part, so the last position is one page
// short of upper: with upper 1000 and a page of 300 it is 700.
double EndOf(GtkAdjustment* adjustment)
{
    return gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment);
}

} // namespace

CResultScrollWatch::CResultScrollWatch(wxDataViewCtrl* view, std::function<bool()> snapping)
    : m_view(view), m_snapping(std::move(snapping))
{
    GtkWidget* scrolled = static_cast<GtkWidget*>(view->GetHandle());
    // Without a scrolled window m_adjustment stays null, which the destructor and ShowNewestRow
    // test for.
    if (scrolled == nullptr || !GTK_IS_SCROLLED_WINDOW(scrolled))
    {
        return;
    }
    GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
    // The reference held here keeps the adjustment valid for the destructor, even if the widget
    // has dropped it by then.
    m_adjustment = g_object_ref(adjustment);
    m_valueHandler = g_signal_connect(adjustment, "value-changed",
                                      G_CALLBACK(&CResultScrollWatch::OnValueChanged), this);
    m_rangeHandler = g_signal_connect(adjustment, "changed",
                                      G_CALLBACK(&CResultScrollWatch::OnRangeChanged), this);
}

CResultScrollWatch::~CResultScrollWatch()
{
    if (m_adjustment != nullptr)
    {
        // Both handlers carry a raw this, so they must be gone before the object is.
        g_signal_handler_disconnect(m_adjustment, m_valueHandler);
        g_signal_handler_disconnect(m_adjustment, m_rangeHandler);
        g_object_unref(m_adjustment);
    }
}

void CResultScrollWatch::ShowNewestRow(const wxDataViewItem& newest)
{
    if (m_adjustment == nullptr)
    {
        m_view->EnsureVisible(newest);
        return;
    }
    // The newest row is on the list's last line, or above the children of an
    // open row at the end; lines the list has not measured yet are reached in
    // OnRangeChanged.
    auto* adjustment = static_cast<GtkAdjustment*>(m_adjustment);
    gtk_adjustment_set_value(adjustment, EndOf(adjustment));
}

void CResultScrollWatch::ShowLineAtTop(unsigned line)
{
    // The -1 ends the list of indices.
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(line), -1);
    gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(m_view->GtkGetTreeView()), path, nullptr, TRUE,
                                 0.0f, 0.0f);
    gtk_tree_path_free(path);
}

void CResultScrollWatch::OnValueChanged(void* adjustmentPointer, void* selfPointer)
{
    auto* adjustment = static_cast<GtkAdjustment*>(adjustmentPointer);
    auto* self = static_cast<CResultScrollWatch*>(selfPointer);
    const double value = gtk_adjustment_get_value(adjustment);
    // Within one unit of the end counts as being there: with the end at 700, 699.5 stops here and
    // 698 goes on. The moves to the end made by this class also stop here, so they send no event.
    if (value >= EndOf(adjustment) - 1.0)
    {
        return;
    }
    if (self->m_settlingTicks > 0 && self->m_snapping())
    {
        gtk_adjustment_set_value(adjustment, EndOf(adjustment));
        return;
    }
    wxScrollWinEvent scroll(wxEVT_SCROLLWIN_THUMBTRACK, static_cast<int>(value), wxVERTICAL);
    scroll.SetEventObject(self->m_view);
    self->m_view->GetEventHandler()->ProcessEvent(scroll);
}

void CResultScrollWatch::OnRangeChanged(void* adjustmentPointer, void* selfPointer)
{
    auto* adjustment = static_cast<GtkAdjustment*>(adjustmentPointer);
    auto* self = static_cast<CResultScrollWatch*>(selfPointer);
    if (self->m_snapping())
    {
        gtk_adjustment_set_value(adjustment, EndOf(adjustment));
    }
}

#else

// Other toolkits send scroll-window events from the list's data view themselves.
CResultScrollWatch::CResultScrollWatch(wxDataViewCtrl* view, std::function<bool()> snapping)
    : m_view(view), m_snapping(std::move(snapping))
{
}
CResultScrollWatch::~CResultScrollWatch() = default;
void CResultScrollWatch::ShowNewestRow(const wxDataViewItem& newest)
{
    m_view->EnsureVisible(newest);
}
void CResultScrollWatch::ShowLineAtTop(unsigned line)
{
    // The cast is unchecked: the view's model must be a wxDataViewVirtualListModel.
    auto* model = static_cast<wxDataViewVirtualListModel*>(m_view->GetModel());
    if (model != nullptr)
    {
        m_view->EnsureVisible(model->GetItem(line));
    }
}
void CResultScrollWatch::OnValueChanged(void*, void*) {}
void CResultScrollWatch::OnRangeChanged(void*, void*) {}

#endif
