// "Copy" and "Copy compact": the result list as fixed-width text lines.
#include "gui/VrxTermDlg.h"

#include <algorithm>
#include <string>

#include <wx/clipbrd.h>
#include <wx/msgdlg.h>

#include "gui/Utf8TextDataObject.h"

namespace
{

// Widths count characters, not bytes, as the toolkit's own formatting does.
size_t Characters(const std::string& utf8)
{
    return static_cast<size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char byte) { return (byte & 0xc0) != 0x80; }));
}

// Fills a field to its width; a longer text is written whole.
void AppendField(std::string& out, const std::string& text, size_t width, bool rightAligned)
{
    const size_t length = Characters(text);
    const size_t blanks = length < width ? width - length : 0;
    if (rightAligned)
    {
        out.append(blanks, ' ');
    }
    out += text;
    if (!rightAligned)
    {
        out.append(blanks, ' ');
    }
}

// Centres a Grp/Par text in five characters; longer texts stay as they are.
std::string CentreInFive(const std::string& text)
{
    const size_t width = 5;
    const size_t length = Characters(text);
    if (length >= width)
    {
        return text;
    }
    std::string centred((width - length) / 2, ' ');
    centred += text;
    centred.append(width - length - (width - length) / 2, ' ');
    return centred;
}

// Record rows carry a time text with three colons; child rows ("0:") have one
// and the rows of the connect button none.
bool IsRecordRow(const std::string& time)
{
    return std::count(time.begin(), time.end(), ':') > 1;
}

// One line as "[%12s] %-8s  %-45s  %5s %s\n" would write it.
void AppendCopyLine(std::string& out, const std::string (&cells)[RESULT_COLUMN_COUNT])
{
    out += '[';
    AppendField(out, cells[COLUMN_TIME], 12, true);
    out += "] ";
    AppendField(out, "<" + cells[COLUMN_TYPE] + ">", 8, false);
    out += "  ";
    AppendField(out, cells[COLUMN_DATA], 45, false);
    out += "  ";
    AppendField(out, CentreInFive(cells[COLUMN_GROUP_PARAM]), 5, true);
    out += ' ';
    out += cells[COLUMN_COMMAND];
    out += '\n';
}

} // namespace

void VrxTermDlg::OnButtonCopy(wxCommandEvent& event)
{
    const bool compact = event.GetEventObject() != m_buttonCopy;

    if (!wxTheClipboard->Open())
    {
        wxMessageBox("Error opening the clipboard", "Error", wxOK | wxICON_ERROR, nullptr);
        return;
    }

    // Made from the stored rows, so rows that are not expanded are copied too.
    std::string text;
    m_resultModel->GetStore().ForEachRow(!compact,
                                         [&](const std::string(&cells)[RESULT_COLUMN_COUNT])
                                         {
                                             if (!compact || IsRecordRow(cells[COLUMN_TIME]))
                                             {
                                                 AppendCopyLine(text, cells);
                                             }
                                         });

    wxTheClipboard->SetData(new CUtf8TextDataObject(std::move(text)));
    wxTheClipboard->Close();
}
