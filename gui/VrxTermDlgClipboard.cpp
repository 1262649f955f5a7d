// "Copy" and "Copy compact": the result list as fixed-width text lines, the
// same lines a save as text writes. Ctrl+C copies the selected line alike.
#include "gui/VrxTermDlg.h"

#include <string>

#include <wx/clipbrd.h>
#include <wx/msgdlg.h>

#include "gui/ShownRows.h"
#include "gui/Utf8TextDataObject.h"
#include "transcript/TranscriptFormat.h"

void VrxTermDlg::OnButtonCopy(wxCommandEvent& event)
{
    CopyResultRows(event.GetEventObject() != m_buttonCopy);
}

bool VrxTermDlg::PutOnClipboard(std::string text)
{
    if (!wxTheClipboard->Open())
    {
        wxMessageBox("Error opening the clipboard", "Error", wxOK | wxICON_ERROR, nullptr);
        return false;
    }
    wxTheClipboard->SetData(new CUtf8TextDataObject(std::move(text)));
    wxTheClipboard->Close();
    return true;
}

void VrxTermDlg::CopyResultRows(bool compact)
{
    // Made from the stored rows, so rows that are not expanded are copied too.
    CTranscriptWriter writer(compact ? TranscriptFormat::TextCompact : TranscriptFormat::Text);
    std::string text;
    const CResultStore& store = m_resultModel->GetStore();
    VisitShownRows(store, 0, store.GetRowCount(), HiddenFromCopies(), writer.WithChildren(), true,
                   [&](const TranscriptRow& row) { writer.AppendRow(text, row); });
    PutOnClipboard(std::move(text));
}

void VrxTermDlg::CopySelectedResultRow()
{
    const std::optional<CResultListModel::Line> selected = GetSelectedResultLine();
    if (!selected)
    {
        return;
    }
    CTranscriptWriter writer(TranscriptFormat::Text);
    std::string text;
    m_resultModel->GetStore().VisitRows(
        selected->row, selected->row + 1, true, true,
        [&](const TranscriptRow& row)
        {
            // A child line alone when one is selected.
            if (selected->child == CResultStore::OWN_ROW || row.child == selected->child)
            {
                writer.AppendRow(text, row);
            }
        });
    PutOnClipboard(std::move(text));
}
