/*
 * Measures the room that texts need and sets minimum widths from it. Under GTK the widgets and the
 * cell renderer are asked, so that the theme's padding counts; elsewhere wxWidgets' own
 * measurements serve. Setting a minimum moves nothing by itself: a caller whose window is already
 * laid out has to lay it out again.
 */
#include "gui/TextFit.h"

#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/spinctrl.h>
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
    // A minimum never set is -1 and so counts as too narrow. The height is handed back as it was.
    if (minSize.GetWidth() < natural)
    {
        control->SetMinSize(wxSize(natural, minSize.GetHeight()));
    }
}

void FitSpinToDigits(wxSpinCtrl* spin, int digits)
{
#ifdef __WXGTK__
    // This must precede the measurement below, which takes the new character count into account.
    gtk_entry_set_width_chars(GTK_ENTRY(spin->GetHandle()), digits);
    int natural = 0;
    gtk_widget_get_preferred_width(static_cast<GtkWidget*>(spin->GetHandle()), nullptr, &natural);
    spin->SetMinSize(wxSize(natural, -1));
#else
    // The sample text is a row of nines, "999" for 3 digits; GetSizeFromTextSize adds what the
    // control needs around it.
    spin->SetMinSize(spin->GetSizeFromTextSize(spin->GetTextExtent(wxString('9', digits)).x));
#endif
}

void GrowAllToFitText(wxWindow* root)
{
    for (wxWindow* child : root->GetChildren())
    {
        if (dynamic_cast<wxButton*>(child) != nullptr || dynamic_cast<wxStaticText*>(child) != nullptr)
        {
            GrowToFitText(static_cast<wxControl*>(child));
        }
        // Goes down into every child, whether or not it was grown itself, so controls inside
        // nested panels are reached. The root itself is not measured.
        GrowAllToFitText(child);
    }
}

int ColumnTitleWidth(wxDataViewColumn* column)
{
#ifdef __WXGTK__
    // The header button's own request: label, padding and border as the
    // theme draws them.
    GtkWidget* button =
        gtk_tree_view_column_get_button(GTK_TREE_VIEW_COLUMN(column->GetGtkHandle()));
    int natural = 0;
    gtk_widget_get_preferred_width(button, nullptr, &natural);
    return natural;
#else
    return column->GetOwner()->GetTextExtent(column->GetTitle()).GetWidth();
#endif
}

int ColumnCellWidth(wxDataViewColumn* column, const wxString& text)
{
    wxDataViewCtrl* list = column->GetOwner();
    const int textWidth = list->GetTextExtent(text).GetWidth();
#ifdef __WXGTK__
    // The renderer's padding on both sides, and the separator the tree view
    // adds to each cell.
    int xpad = 0;
    gtk_cell_renderer_get_padding(column->GetRenderer()->GetGtkHandle(), &xpad, nullptr);
    int separator = 0;
    gtk_widget_style_get(list->GtkGetTreeView(), "horizontal-separator", &separator, nullptr);
    // A text of 60 pixels with a padding of 2 and a separator of 2 needs 60 + 2 * 2 + 2 = 66.
    return textWidth + 2 * xpad + separator;
#else
    return textWidth;
#endif
}
