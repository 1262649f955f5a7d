#include "gui/TextFit.h"

#include <wx/button.h>
#include <wx/stattext.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

int NaturalTextWidth(wxControl* control)
{
#ifdef __WXGTK__
    // The toolkit's own request, without the standard button width that
    // wxWidgets adds to its best size.
    int natural = 0;
    gtk_widget_get_preferred_width(static_cast<GtkWidget*>(control->GetHandle()), nullptr,
                                   &natural);
    return natural;
#else
    return control->GetBestSize().GetWidth();
#endif
}

void GrowToFitText(wxControl* control)
{
    const int natural = NaturalTextWidth(control);
    const wxSize minSize = control->GetMinSize();
    if (minSize.GetWidth() < natural)
    {
        control->SetMinSize(wxSize(natural, minSize.GetHeight()));
    }
}

void GrowAllToFitText(wxWindow* root)
{
    for (wxWindow* child : root->GetChildren())
    {
        if (dynamic_cast<wxButton*>(child) != nullptr || dynamic_cast<wxStaticText*>(child) != nullptr)
        {
            GrowToFitText(static_cast<wxControl*>(child));
        }
        GrowAllToFitText(child);
    }
}
