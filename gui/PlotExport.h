// The plot's export formats, each described once: PNG as the window shows it,
// SVG as lines and texts. A file is written beside its target and put in
// place when complete, as a save of the list is.
#pragma once

#include <vector>

#include <wx/string.h>

class CPlotCanvas;

struct PlotExportFormat
{
    const char* label;
    const char* extension;
    // Empty, or why the file could not be written.
    wxString (*write)(const CPlotCanvas& canvas, const wxString& path);
};

const std::vector<PlotExportFormat>& PlotExportFormats();
// For the file dialog: one entry a format, in the table's order.
wxString PlotExportWildcard();
// The format a path asks for by its extension; else the dialog's choice.
const PlotExportFormat& PlotExportFormatFor(const wxString& path, int filterIndex);
