/*
 * Reports presses on the marker at the start of the first column as line numbers to a callback. On
 * GTK the constructor looks up the native tree view inside the control, strips the padding from
 * its pixbuf cells and connects OnButtonPress, which the destructor disconnects. Elsewhere nothing
 * is connected and the callback is not called.
 */
#include "gui/ResultMarker.h"

#include <wx/dataview.h>

namespace
{

// Room for a hand that misses the marker by a pixel or two.
constexpr int kMarkerSlack = 2;

} // namespace

#ifdef __WXGTK__
#include <gtk/gtk.h>

CResultMarker::CResultMarker(wxDataViewCtrl* view, int markerWidth,
                             std::function<void(unsigned line)> onMarkerClick)
    : m_view(view), m_markerWidth(markerWidth), m_onMarkerClick(std::move(onMarkerClick))
{
    auto* scrolled = static_cast<GtkWidget*>(view->GetHandle());
    GtkWidget* tree = GTK_IS_BIN(scrolled) ? gtk_bin_get_child(GTK_BIN(scrolled)) : nullptr;
    if (tree == nullptr || !GTK_IS_TREE_VIEW(tree))
    {
        // m_treeView stays null here, which tells the destructor that there is nothing to undo.
        return;
    }
    // The reference of our own keeps the pointer valid until the destructor has disconnected the
    // handler.
    m_treeView = g_object_ref(tree);
    if (view->GetColumnCount() > 0)
    {
        GList* cells =
            gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(view->GetColumn(0)->GetGtkHandle()));
        for (GList* cell = cells; cell != nullptr; cell = cell->next)
        {
            if (GTK_IS_CELL_RENDERER_PIXBUF(cell->data))
            {
                gtk_cell_renderer_set_padding(GTK_CELL_RENDERER(cell->data), 0, 0);
            }
        }
        // The list belongs to the caller but the renderers in it do not, so only the list is
        // freed.
        g_list_free(cells);
    }
    m_pressHandler = g_signal_connect(tree, "button-press-event",
                                      G_CALLBACK(&CResultMarker::OnButtonPress), this);
}

CResultMarker::~CResultMarker()
{
    if (m_treeView != nullptr)
    {
        g_signal_handler_disconnect(m_treeView, m_pressHandler);
        g_object_unref(m_treeView);
    }
}

// A double click also sends events of other types; testing for GDK_BUTTON_PRESS passes over those.
// The window test matters for the position too, as gtk_tree_view_get_path_at_pos expects bin
// window coordinates.
int CResultMarker::OnButtonPress(void* widget, void* eventPointer, void* selfPointer)
{
    auto* tree = GTK_TREE_VIEW(widget);
    auto* event = static_cast<GdkEventButton*>(eventPointer);
    auto* self = static_cast<CResultMarker*>(selfPointer);
    // Presses on the column headers come through another window.
    if (event->type != GDK_BUTTON_PRESS || event->button != 1 ||
        event->window != gtk_tree_view_get_bin_window(tree) || self->m_view->GetColumnCount() == 0)
    {
        return FALSE;
    }
    GtkTreePath* path = nullptr;
    GtkTreeViewColumn* column = nullptr;
    gint cellX = 0;
    if (!gtk_tree_view_get_path_at_pos(tree, static_cast<gint>(event->x),
                                       static_cast<gint>(event->y), &path, &column, &cellX,
                                       nullptr))
    {
        return FALSE;
    }
    const int line = gtk_tree_path_get_depth(path) > 0 ? gtk_tree_path_get_indices(path)[0] : -1;
    gtk_tree_path_free(path);
    // cellX counts from the left edge of the cell, so a marker 8 pixels wide takes presses at 0 to
    // 9.
    if (line >= 0 &&
        static_cast<void*>(column) ==
            static_cast<void*>(self->m_view->GetColumn(0)->GetGtkHandle()) &&
        cellX < self->m_markerWidth + kMarkerSlack)
    {
        self->m_onMarkerClick(static_cast<unsigned>(line));
    }
    return FALSE;
}

#else

// Elsewhere rows open by keys and double clicks only.
CResultMarker::CResultMarker(wxDataViewCtrl* view, int markerWidth,
                             std::function<void(unsigned line)> onMarkerClick)
    : m_view(view), m_markerWidth(markerWidth), m_onMarkerClick(std::move(onMarkerClick))
{
}
CResultMarker::~CResultMarker() = default;
int CResultMarker::OnButtonPress(void*, void*, void*)
{
    return 0;
}

#endif
