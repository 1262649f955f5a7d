#include "gui/ResultScrollWatch.h"

#include <wx/dataview.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#ifdef __WXGTK__

CResultScrollWatch::CResultScrollWatch(wxDataViewCtrl* view) : m_view(view)
{
    GtkWidget* scrolled = static_cast<GtkWidget*>(view->GetHandle());
    if (scrolled == nullptr || !GTK_IS_SCROLLED_WINDOW(scrolled))
    {
        return;
    }
    GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
    m_adjustment = g_object_ref(adjustment);
    m_handler = g_signal_connect(adjustment, "value-changed",
                                 G_CALLBACK(&CResultScrollWatch::OnValueChanged), this);
}

CResultScrollWatch::~CResultScrollWatch()
{
    if (m_adjustment != nullptr)
    {
        g_signal_handler_disconnect(m_adjustment, m_handler);
        g_object_unref(m_adjustment);
    }
}

void CResultScrollWatch::OnValueChanged(void* adjustmentPointer, void* selfPointer)
{
    auto* adjustment = static_cast<GtkAdjustment*>(adjustmentPointer);
    auto* self = static_cast<CResultScrollWatch*>(selfPointer);
    // Following the newest row, clearing the list or growing the window leave
    // the view at its end; only a scroll away from the end is the user's.
    const double end = gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment);
    const double value = gtk_adjustment_get_value(adjustment);
    if (value >= end - 1.0)
    {
        return;
    }
    wxScrollWinEvent scroll(wxEVT_SCROLLWIN_THUMBTRACK, static_cast<int>(value), wxVERTICAL);
    scroll.SetEventObject(self->m_view);
    self->m_view->GetEventHandler()->ProcessEvent(scroll);
}

#else

// Other toolkits send scroll-window events from the list's data view themselves.
CResultScrollWatch::CResultScrollWatch(wxDataViewCtrl* view) : m_view(view) {}
CResultScrollWatch::~CResultScrollWatch() = default;
void CResultScrollWatch::OnValueChanged(void*, void*) {}

#endif
