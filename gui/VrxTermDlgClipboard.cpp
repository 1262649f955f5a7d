// "Copy" and "Copy compact": the result list as fixed-width text lines, the
// same lines a save as text writes.
#include "gui/VrxTermDlg.h"

#include <string>

#include <wx/clipbrd.h>
#include <wx/msgdlg.h>

#include "gui/Utf8TextDataObject.h"
#include "transcript/TranscriptFormat.h"

void VrxTermDlg::OnButtonCopy(wxCommandEvent& event)
{
    const bool compact = event.GetEventObject() != m_buttonCopy;

    if (!wxTheClipboard->Open())
    {
        wxMessageBox("Error opening the clipboard", "Error", wxOK | wxICON_ERROR, nullptr);
        return;
    }

    // Made from the stored rows, so rows that are not expanded are copied too.
    CTranscriptWriter writer(compact ? TranscriptFormat::TextCompact : TranscriptFormat::Text);
    std::string text;
    const CResultStore& store = m_resultModel->GetStore();
    store.VisitRows(0, store.GetRowCount(), writer.WithChildren(), true,
                    [&](const TranscriptRow& row) { writer.AppendRow(text, row); });

    wxTheClipboard->SetData(new CUtf8TextDataObject(std::move(text)));
    wxTheClipboard->Close();
}
