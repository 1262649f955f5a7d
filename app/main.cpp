#include "app/wxWidgetsApp.h"

wxIMPLEMENT_APP(wxWidgetsApp);
