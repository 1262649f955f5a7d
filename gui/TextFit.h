// Widths in the layout are minimums: a control whose text needs more room
// under the running theme's font and padding grows to fit it, since a clipped
// word reads as another one.
#pragma once

class wxControl;
class wxWindow;

// The width the toolkit needs to show the control's text whole.
int NaturalTextWidth(wxControl* control);
// Grows the control's minimum width to its natural width where that is larger.
void GrowToFitText(wxControl* control);
// The same for every button and static text below root.
void GrowAllToFitText(wxWindow* root);
