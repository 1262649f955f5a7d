// The name a screen reader announces for a control whose label does not say
// what it does, or that has no label of its own (a text field).
#pragma once

#include <wx/string.h>

class wxWindow;

// Also the window's name, by which tests find it.
void SetAccessibleName(wxWindow* window, const wxString& name);

// The name the accessibility bus reports for the control.
wxString AccessibleName(wxWindow* window);
