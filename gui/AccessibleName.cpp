#include "gui/AccessibleName.h"

#include <gtk/gtk.h>
#include <wx/window.h>

namespace
{

// The widget that takes the focus and input (a list box's tree view rather
// than the scrolled window around it): the one a screen reader announces.
AtkObject* Accessible(wxWindow* window)
{
    GtkWidget* widget = window->GetConnectWidget();
    return widget != nullptr ? gtk_widget_get_accessible(widget) : nullptr;
}

} // namespace

void SetAccessibleName(wxWindow* window, const wxString& name)
{
    window->SetName(name);
    if (AtkObject* accessible = Accessible(window))
    {
        atk_object_set_name(accessible, name.utf8_str());
    }
}

wxString AccessibleName(wxWindow* window)
{
    AtkObject* accessible = Accessible(window);
    const char* name = accessible != nullptr ? atk_object_get_name(accessible) : nullptr;
    return name != nullptr ? wxString::FromUTF8(name) : wxString();
}
