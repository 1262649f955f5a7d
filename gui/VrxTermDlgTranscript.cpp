// The transcript: "Save…" writes the list to a file on a thread of its own,
// "Record to file…" appends each tick's new rows to a file through a writer
// thread, and the row limit lets the oldest rows leave the list.
#include "gui/VrxTermDlg.h"

#include <cstdio>

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include "gui/SaveProgressDialog.h"
#include "gui/ShownRows.h"
#include "transcript/TranscriptFormat.h"
#include "transcript/TranscriptRecorder.h"
#include "transcript/TranscriptSave.h"

// Carries no data: OnSaveFinished fetches the outcome from the save object itself.
wxDEFINE_EVENT(EVT_TRANSCRIPT_SAVED, wxThreadEvent);

namespace
{

// A save shows its progress once it has run this long.
constexpr auto kQuietSave = std::chrono::seconds(1);

// Joins label and pattern pairs in table order: labels A and B with patterns *.a and *.b give
// "A|*.a|B|*.b". The order matters, because FormatIndex and FormatAt use the dialog's filter index
// as an offset into the same table.
wxString FileDialogWildcard()
{
    wxString wildcard;
    for (const TranscriptFormatInfo* info = TranscriptFormatsBegin(); info != TranscriptFormatsEnd();
         ++info)
    {
        wildcard += (wildcard.empty() ? "" : "|") + wxString::FromUTF8(info->label) + "|" +
                    wxString::FromUTF8(info->wildcard);
    }
    return wildcard;
}

// The formats as a file dialog lists them; an unknown name stands for the
// last, CSV.
int FormatIndex(const wxString& settingsName)
{
    const std::optional<TranscriptFormat> format =
        FindTranscriptFormat(std::string(settingsName.utf8_str()));
    const TranscriptFormatInfo* info = &GetTranscriptFormatInfo(
        format ? *format : (TranscriptFormatsEnd() - 1)->format);
    // The entry must lie in the array TranscriptFormatsBegin starts, or the subtraction means
    // nothing; the first format yields 0.
    return static_cast<int>(info - TranscriptFormatsBegin());
}

// With two formats, -1 and 2 are both out of range and give entry 1, the last, which is also the
// fallback of FormatIndex.
const TranscriptFormatInfo& FormatAt(int index)
{
    const int count = static_cast<int>(TranscriptFormatsEnd() - TranscriptFormatsBegin());
    return TranscriptFormatsBegin()[index >= 0 && index < count ? index : count - 1];
}

// A new name typed without an extension gets the format's; an existing file
// (a device, a pipe) is taken as it is named.
wxString WithExtension(const wxString& path, const TranscriptFormatInfo& format)
{
    wxFileName name(path);
    // With the extension "csv", "run" becomes "run.csv" while "run.log" keeps its own. Exists
    // accepts devices and pipes too, not just regular files.
    if (!name.HasExt() && !wxFileName::Exists(path))
    {
        name.SetExt(wxString::FromUTF8(format.extension));
    }
    return name.GetFullPath();
}

// Asks for a file in one of the formats; false when the user cancels.
bool ChooseTranscriptFile(wxWindow* parent, const wxString& title, long style,
                          const wxString& proposed, wxString& formatName, wxString& path)
{
    wxFileDialog dialog(parent, title, wxFileName(proposed).GetPath(),
                        wxFileName(proposed).GetFullName(), FileDialogWildcard(), style);
    dialog.SetFilterIndex(FormatIndex(formatName));
    if (dialog.ShowModal() != wxID_OK)
    {
        // On cancel formatName and path are untouched, so callers pass copies of their settings
        // and can give up without undoing anything.
        return false;
    }
    const TranscriptFormatInfo& format = FormatAt(dialog.GetFilterIndex());
    formatName = wxString::FromUTF8(format.settingsName);
    path = WithExtension(dialog.GetPath(), format);
    return true;
}

// Decimal units, each starting at ten of its own so that small sizes keep their digits: 9999 gives
// "9999 bytes", 10000 gives "10.0 kB" and 10000000 gives "10.0 MB".
wxString ByteText(uint64_t bytes)
{
    if (bytes < 10000)
    {
        return wxString::Format("%llu bytes", static_cast<unsigned long long>(bytes));
    }
    if (bytes < 10000000)
    {
        return wxString::Format("%.1f kB", static_cast<double>(bytes) / 1e3);
    }
    return wxString::Format("%.1f MB", static_cast<double>(bytes) / 1e6);
}

std::string Utf8Path(const wxString& path)
{
    return std::string(path.utf8_str());
}

} // namespace

void VrxTermDlg::LoadTranscriptSettings()
{
    m_transcriptSettings = ReadTranscriptSettings(wxConfigBase::Get());
    // Setting the controls from code raises no change event, so OnKeepRowsChanged does not run and
    // the model is given the limit separately below, 0 when the box is off.
    m_checkBoxKeepRows->SetValue(m_transcriptSettings.keepRowsOn);
    m_spinCtrlKeepRows->SetValue(static_cast<int>(m_transcriptSettings.keepRows));
    m_resultModel->SetRowLimit(
        m_transcriptSettings.keepRowsOn ? static_cast<size_t>(m_transcriptSettings.keepRows) : 0);
    m_saveTimer.Bind(wxEVT_TIMER, &VrxTermDlg::OnSaveTimer, this);
    Bind(EVT_TRANSCRIPT_SAVED, &VrxTermDlg::OnSaveFinished, this);
}

void VrxTermDlg::SaveTranscriptSettings()
{
    WriteTranscriptSettings(wxConfigBase::Get(), m_transcriptSettings);
}

// StopRecording clears the recording setting, so it is set back to true afterwards for a recording
// that was still running.
void VrxTermDlg::EndTranscript()
{
    if (m_recorder != nullptr)
    {
        // Kept as it was when the window closed; the next run does not resume.
        StopRecording(wxString());
        m_transcriptSettings.recording = true;
    }
    // The save's callback holds a pointer to this window, so the save must go first. An event
    // already queued finds m_save null in OnSaveFinished and is ignored.
    m_save.reset();
    m_saveTimer.Stop();
}

void VrxTermDlg::TickTranscript()
{
    if (m_scrollWatch != nullptr)
    {
        m_scrollWatch->Tick();
    }
    // New rows are recorded before the limit can drop them, or they would be missing from the
    // file. If recording fails here, the status call below does nothing and the failure text
    // stays.
    RecordNewRows();
    ApplyRowLimit();
    ShowRecordingStatus();
}

// Save.

void VrxTermDlg::OnButtonSaveResults(wxCommandEvent&)
{
    if (m_save != nullptr)
    {
        return;
    }
    wxString path;
    wxString format = m_transcriptSettings.saveFormat;
    if (!ChooseTranscriptFile(this, "Save the result list", wxFD_SAVE | wxFD_OVERWRITE_PROMPT,
                              m_savePath, format, path))
    {
        return;
    }
    m_transcriptSettings.saveFormat = format;
    m_savePath = path;
    const CResultStore& store = m_resultModel->GetStore();
    // The snapshot fixes the range of rows now; rows that come during the save are not in the
    // file. The callback just queues an event, which the GUI thread handles after this method has
    // returned, so m_save is set by then.
    m_save = std::make_unique<CTranscriptSave>(
        std::make_unique<CShownRows>(m_resultModel->Snapshot(0, store.GetRowCount()),
                                     HiddenFromCopies()),
        Utf8Path(path),
        FormatAt(FormatIndex(format)).format,
        [this](const TranscriptSaveOutcome&)
        { wxQueueEvent(this, new wxThreadEvent(EVT_TRANSCRIPT_SAVED)); });
    m_saveStarted = std::chrono::steady_clock::now();
    m_saveTimer.Start(100);
    m_buttonSaveResults->Disable();
}

void VrxTermDlg::OnSaveTimer(wxTimerEvent&)
{
    if (m_save == nullptr)
    {
        return;
    }
    // The timer ticks every 100 ms, so the dialog comes with the first tick at or after one
    // second; a save that ends sooner shows none.
    if (m_saveProgress == nullptr && std::chrono::steady_clock::now() - m_saveStarted >= kQuietSave)
    {
        m_saveProgress = new CSaveProgressDialog(this, m_savePath,
                                                 [this]
                                                 {
                                                     // The dialog may outlive the save for a moment, as
                                                     // Destroy can be put off. Cancel is a request: the
                                                     // clean-up still happens in OnSaveFinished.
                                                     if (m_save != nullptr)
                                                     {
                                                         m_save->Cancel();
                                                     }
                                                 });
        m_saveProgress->Show();
    }
    if (m_saveProgress != nullptr)
    {
        m_saveProgress->SetProgress(m_save->GetRowsDone(), m_save->GetRowsTotal());
    }
}

void VrxTermDlg::OnSaveFinished(wxThreadEvent&)
{
    if (m_save == nullptr)
    {
        return;
    }
    // The outcome and row total are read before reset destroys their source. The save's state is
    // cleared before the message box below, whose own event loop would otherwise meet a finished
    // save.
    const TranscriptSaveOutcome outcome = m_save->Wait();
    const uint64_t rows = m_save->GetRowsTotal();
    m_save.reset();
    m_saveTimer.Stop();
    if (m_saveProgress != nullptr)
    {
        m_saveProgress->Destroy();
        m_saveProgress = nullptr;
    }
    m_buttonSaveResults->Enable();
    switch (outcome.result)
    {
    case TranscriptSaveOutcome::Result::Done:
        ShowTranscriptStatus(wxString::Format("Saved %llu rows to %s",
                                              static_cast<unsigned long long>(rows),
                                              wxFileName(m_savePath).GetFullName()),
                             m_savePath);
        break;
    case TranscriptSaveOutcome::Result::Cancelled:
        ShowTranscriptStatus("Save cancelled; " + wxFileName(m_savePath).GetFullName() +
                                 " is as it was",
                             m_savePath);
        break;
    case TranscriptSaveOutcome::Result::Failed:
        ShowTranscriptStatus("Save failed; " + wxFileName(m_savePath).GetFullName() +
                                 " is as it was",
                             m_savePath);
        wxMessageBox(wxString::FromUTF8(outcome.error), "Error", wxOK | wxICON_ERROR, this);
        break;
    }
}

// Record.

void VrxTermDlg::OnToggleRecord(wxCommandEvent&)
{
    // The button has already changed state when the event arrives, which is why a cancelled dialog
    // below has to release it again.
    if (!m_toggleRecord->GetValue())
    {
        StopRecording(wxString());
        return;
    }
    wxString path;
    wxString format = m_transcriptSettings.recordFormat;
    if (!ChooseTranscriptFile(this, "Record the result list to a file", wxFD_SAVE,
                              m_transcriptSettings.recordFile, format, path))
    {
        m_toggleRecord->SetValue(false);
        return;
    }
    const wxString failure = StartRecording(path, format);
    if (!failure.empty())
    {
        wxMessageBox(failure, "Error", wxOK | wxICON_ERROR, this);
    }
}

// Returns an empty string on success, otherwise the reason, with the button released. The recorder
// becomes m_recorder once its file is open; path and format are remembered either way, so the
// dialog proposes them next time.
wxString VrxTermDlg::StartRecording(const wxString& path, const wxString& format)
{
    auto recorder = std::make_unique<CTranscriptRecorder>();
    const std::string failure = recorder->Open(Utf8Path(path), FormatAt(FormatIndex(format)).format);
    m_transcriptSettings.recordFile = path;
    m_transcriptSettings.recordFormat = format;
    if (!failure.empty())
    {
        m_toggleRecord->SetValue(false);
        return wxString::FromUTF8(failure);
    }
    // From this moment on: the rows listed already are not part of it.
    m_recorder = std::move(recorder);
    m_recordPath = path;
    // With 500 rows listed now, the first row recorded is the one at index 500.
    m_recordedRows = m_resultModel->GetStore().GetRowCount();
    m_recordLostNoted = 0;
    m_transcriptSettings.recording = true;
    m_toggleRecord->SetValue(true);
    ShowRecordingStatus();
    return wxString();
}

// Starts without a dialog: "run.CSV" records as CSV, "run.log" and "run" as text, and no extension
// is added. A failure goes to stderr instead of a message box.
void VrxTermDlg::RecordFromStart(const wxString& path)
{
    const wxString failure =
        StartRecording(path, wxFileName(path).GetExt().Lower() == "csv" ? "csv" : "text");
    if (!failure.empty())
    {
        std::fputs(("VrxTerm: " + failure + "\n").utf8_str(), stderr);
    }
}

void VrxTermDlg::RecordNewRows()
{
    if (m_recorder == nullptr)
    {
        return;
    }
    const size_t rows = m_resultModel->GetStore().GetRowCount();
    // The range is half-open: with 500 recorded and 520 listed, rows 500 to 519 are appended.
    if (rows > m_recordedRows)
    {
        m_recorder->Append(m_resultModel->Snapshot(m_recordedRows, rows));
        m_recordedRows = rows;
    }
    const std::string failure = m_recorder->GetError();
    if (!failure.empty())
    {
        // The non-empty reason keeps StopRecording from calling this method again.
        StopRecording(wxString::FromUTF8(failure));
        return;
    }
    // Said in the list, once for each new loss, rather than dropped silently.
    const uint64_t lost = m_recorder->GetRowsLost();
    if (lost > m_recordLostNoted)
    {
        m_recordLostNoted = lost;
        ShowScriptNote(wxString::Format(
            "Recording: the disk did not keep up; %llu rows in all were not written to %s",
            static_cast<unsigned long long>(lost), m_recordPath));
    }
}

void VrxTermDlg::StopRecording(const wxString& failure)
{
    if (m_recorder == nullptr)
    {
        m_toggleRecord->SetValue(false);
        return;
    }
    // An ordinary stop first takes the rows that came since the last tick. That call can itself
    // meet an error and end the recording, hence the second null check.
    if (failure.empty())
    {
        RecordNewRows();
    }
    if (m_recorder == nullptr)
    {
        // It failed just now and was stopped there.
        return;
    }
    // Writes what is queued, so the file ends complete.
    m_recorder->Close();
    // Read after Close, which may still write or fail, and before reset destroys the recorder.
    const uint64_t bytes = m_recorder->GetBytesWritten();
    const std::string closeFailure = m_recorder->GetError();
    m_recorder.reset();
    m_toggleRecord->SetValue(false);
    m_transcriptSettings.recording = false;
    const wxString why = !failure.empty() ? failure : wxString::FromUTF8(closeFailure);
    if (!why.empty())
    {
        ShowTranscriptStatus("Recording stopped: " + why);
        ShowScriptNote("Recording stopped: " + why);
        return;
    }
    ShowTranscriptStatus("Recorded " + ByteText(bytes) + " to " +
                             wxFileName(m_recordPath).GetFullName(),
                         m_recordPath);
}

void VrxTermDlg::ShowRecordingStatus()
{
    if (m_recorder != nullptr)
    {
        ShowTranscriptStatus("Recording to " + wxFileName(m_recordPath).GetFullName() + ": " +
                                 ByteText(m_recorder->GetBytesWritten()),
                             m_recordPath);
    }
}

void VrxTermDlg::ShowTranscriptStatus(const wxString& text, const wxString& file)
{
    // This runs on each tick while recording, so unchanged text leaves the control alone.
    if (m_staticTextRecording->GetLabel() != text)
    {
        m_staticTextRecording->SetLabel(text);
        m_staticTextRecording->SetToolTip(file.empty() ? text : file);
    }
}

// The row limit.

void VrxTermDlg::OnKeepRowsChanged(wxCommandEvent&)
{
    m_transcriptSettings.keepRowsOn = m_checkBoxKeepRows->GetValue();
    m_transcriptSettings.keepRows = m_spinCtrlKeepRows->GetValue();
    m_resultModel->SetRowLimit(
        m_transcriptSettings.keepRowsOn ? static_cast<size_t>(m_transcriptSettings.keepRows) : 0);
    // Rows that leave now were recorded first.
    RecordNewRows();
    ApplyRowLimit();
}

void VrxTermDlg::ApplyRowLimit()
{
    // Most ticks drop nothing: they need not ask the toolkit for its top row.
    if (!m_resultModel->IsOverRowLimit())
    {
        return;
    }
    // The first line the user sees, to be shown first again once the lines
    // above it went; the selection keeps its row by itself.
    const wxDataViewItem top = m_snapToBottom ? wxDataViewItem() : m_treeListResults->GetTopItem();
    const unsigned topLine = top.IsOk() ? m_resultModel->GetRow(top) : 0;
    const CResultListModel::Dropped dropped = m_resultModel->DropRowsOverLimit();
    if (dropped.rows == 0)
    {
        return;
    }
    // m_recordedRows is an index into the store, whose rows have moved up: 1000 less 200 dropped
    // is 800, still the same row. The min keeps the unsigned value from wrapping, so 50 less 200
    // becomes 0.
    m_recordedRows -= std::min(m_recordedRows, dropped.rows);
    if (m_scrollWatch == nullptr)
    {
        return;
    }
    if (m_snapToBottom)
    {
        m_scrollWatch->LinesTakenOut();
        FollowNewestRow();
    }
    else if (top.IsOk() && m_resultModel->GetLineCount() > 0)
    {
        m_scrollWatch->ShowLineAtTop(topLine >= dropped.lines ? topLine - dropped.lines : 0);
    }
}
