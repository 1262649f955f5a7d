// Widths in the layout are minimums: a control whose text needs more room
// under the running theme's font and padding grows to fit it, since a clipped
// word reads as another one.
#pragma once

class wxControl;
class wxDataViewColumn;
class wxSpinCtrl;
class wxString;
class wxWindow;

// The width the toolkit needs to show the control's text whole.
int NaturalTextWidth(wxControl* control);
// Grows the control's minimum width to its natural width where that is larger.
void GrowToFitText(wxControl* control);
// The same for every button and static text below root.
void GrowAllToFitText(wxWindow* root);

// A spin field as wide as this many digits and its buttons, whatever its
// range: the toolkit sizes it for the range's longest number otherwise.
void FitSpinToDigits(wxSpinCtrl* spin, int digits);

// The width a list column needs to show its title whole in its header.
int ColumnTitleWidth(wxDataViewColumn* column);
// The width a list column needs to show the text whole in a cell: the text
// in the list's font and the margins the toolkit puts around a cell.
int ColumnCellWidth(wxDataViewColumn* column, const wxString& text);
