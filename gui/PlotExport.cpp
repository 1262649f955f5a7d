/*
 * Renders the canvas's picture to image bytes in memory, then hands them to one function that puts
 * them in the target file. A table ties each format's label and extension to its writer; the
 * dialog's filter and the choice of format both read it, so its order is also the filter's. A
 * writer returns an empty string on success, otherwise the message to show.
 */
#include "gui/PlotExport.h"

#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/dcsvg.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "gui/PlotCanvas.h"
#include "transcript/TranscriptFile.h"

namespace
{

// The canvas's size, or a useful one for a canvas not laid out yet.
wxSize ExportSize(const CPlotCanvas& canvas)
{
    const wxSize size = canvas.GetClientSize();
    // Both sides must exceed 10 pixels; a canvas of 300 by 8 exports at 800 by 400.
    return size.GetWidth() > 10 && size.GetHeight() > 10 ? size : wxSize(800, 400);
}

// Each step runs only if the one before gave no error, so a failed write is never committed, and
// the first error is the one returned.
wxString PutInPlace(const wxString& path, const void* data, size_t size)
{
    CReplacingFile file(std::string(path.utf8_str()));
    std::string error = file.Open();
    if (error.empty())
    {
        error = file.Write(static_cast<const char*>(data), size);
    }
    if (error.empty())
    {
        error = file.Commit();
    }
    return wxString::FromUTF8(error);
}

wxString WritePng(const CPlotCanvas& canvas, const wxString& path)
{
    const wxSize size = ExportSize(canvas);
    wxBitmap bitmap(size, 24);
    {
        // The inner scope ends both contexts before the bitmap is converted: by then the drawing
        // is flushed and the bitmap no longer selected.
        wxMemoryDC memory(bitmap);
        wxGCDC dc(memory);
        canvas.DrawTo(dc, size, false);
    }
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
    {
        // The handler is registered once, and wxImage then owns it.
        wxImage::AddHandler(new wxPNGHandler);
    }
    wxMemoryOutputStream png;
    if (!bitmap.ConvertToImage().SaveFile(png, wxBITMAP_TYPE_PNG))
    {
        return "Cannot make a PNG image of the plot";
    }
    std::vector<char> bytes(static_cast<size_t>(png.GetLength()));
    png.CopyTo(bytes.data(), bytes.size());
    return PutInPlace(path, bytes.data(), bytes.size());
}

wxString WriteSvg(const CPlotCanvas& canvas, const wxString& path)
{
    // The toolkit's SVG context writes to a file of its own naming: a private
    // temporary, read back and put in place like any export.
    const wxString temporary = wxFileName::CreateTempFileName("vrxterm-plot");
    if (temporary.empty())
    {
        return "Cannot create a temporary file for the SVG image";
    }
    {
        const wxSize size = ExportSize(canvas);
        // The context's scope closes before the file is read back, so that the SVG is completely
        // written by then.
        wxSVGFileDC dc(temporary, size.GetWidth(), size.GetHeight(), 96, "VrxTerm plot");
        if (!dc.IsOk())
        {
            wxRemoveFile(temporary);
            return "Cannot write the SVG image";
        }
        canvas.DrawTo(dc, size, true);
    }
    wxFFile file(temporary, "rb");
    std::string bytes;
    if (file.IsOpened())
    {
        const wxFileOffset length = file.Length();
        bytes.resize(length > 0 ? static_cast<size_t>(length) : 0);
        // Cut to what was really read, so a short read leaves no zero bytes at the end.
        bytes.resize(file.Read(bytes.data(), bytes.size()));
        file.Close();
    }
    // Removed before the result is judged, so that a failed read leaves no temporary behind
    // either.
    wxRemoveFile(temporary);
    if (bytes.empty())
    {
        return "Cannot write the SVG image";
    }
    return PutInPlace(path, bytes.data(), bytes.size());
}

} // namespace

const std::vector<PlotExportFormat>& PlotExportFormats()
{
    static const std::vector<PlotExportFormat> formats = {
        {"PNG image", "png", WritePng},
        {"SVG image", "svg", WriteSvg},
    };
    return formats;
}

wxString PlotExportWildcard()
{
    wxString wildcard;
    for (const PlotExportFormat& format : PlotExportFormats())
    {
        if (!wildcard.empty())
        {
            wildcard += "|";
        }
        // The two entries give "PNG image (*.png)|*.png|SVG image (*.svg)|*.svg".
        wildcard += wxString::Format("%s (*.%s)|*.%s", format.label, format.extension,
                                     format.extension);
    }
    return wildcard;
}

// "plot.SVG" is written as SVG whatever filter is chosen, while "plot" without an extension
// follows the filter.
const PlotExportFormat& PlotExportFormatFor(const wxString& path, int filterIndex)
{
    const std::vector<PlotExportFormat>& formats = PlotExportFormats();
    const wxString extension = wxFileName(path).GetExt().Lower();
    for (const PlotExportFormat& format : formats)
    {
        if (extension == format.extension)
        {
            return format;
        }
    }
    // A negative index, or one past the table, falls back to the first format.
    return formats[filterIndex >= 0 && static_cast<size_t>(filterIndex) < formats.size()
                       ? static_cast<size_t>(filterIndex)
                       : 0];
}
