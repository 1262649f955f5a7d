// "Copy" and "Copy compact": the result list as fixed-width text lines.
#include "gui/VrxTermDlg.h"

#include <wx/clipbrd.h>
#include <wx/msgdlg.h>

namespace
{

// Centres a Grp/Par text in five characters; longer texts stay as they are.
wxString CentreInFive(const wxString& text)
{
    const size_t width = 5;
    if (text.length() >= width)
    {
        return text;
    }
    wxString centred(' ', (width - text.length()) / 2);
    centred += text;
    centred.Pad(width - centred.length());
    return centred;
}

// Record rows carry a time text with three colons; child rows ("0:") have one
// and the rows of the connect button none.
bool IsRecordRow(const wxString& time)
{
    return time.Freq(':') > 1;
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

    wxString text;
    ForEachResultRow(
        [&](const wxTreeListItem& row)
        {
            const wxString time = GetResultText(row, 0);
            if (compact && !IsRecordRow(time))
            {
                return;
            }
            text += wxString::Format("[%12s] %-8s  %-45s  %5s %s\n", time,
                                     "<" + GetResultText(row, 1) + ">", GetResultText(row, 2),
                                     CentreInFive(GetResultText(row, 3)), GetResultText(row, 4));
        });

    wxTheClipboard->SetData(new wxTextDataObject(text));
    wxTheClipboard->Close();
}
