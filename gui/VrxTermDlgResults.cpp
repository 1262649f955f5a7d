// The result list: the 100 ms drain of the result queue, the rows it adds,
// "Clear", snap-to-bottom and the column widths.
#include "gui/VrxTermDlg.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "data/DataText.h"
#include "data/RecordCounters.h"
#include "data/Result.h"
#include "data/SensorData.h"
#include "gui/ColumnWidths.h"
#include "gui/CommandNames.h"
#include "gui/PlotPanel.h"
#include "gui/TextFit.h"
#include "script/ScriptEngine.h"

void VrxTermDlg::OnResultTimer(wxTimerEvent&)
{
    // A backlog larger than a slice waits for the next ticks, so that the
    // window keeps answering while records come faster than it shows them.
    // Acknowledgements reached the script engine as they arrived.
    ShowQueuedRecords(std::chrono::steady_clock::now() + m_drainSlice);
    ShowScriptProgress();
    TickTranscript();
    m_plotPanel->TakeInRows();
    TickFind();
}

void VrxTermDlg::ShowQueuedRecords(std::chrono::steady_clock::time_point until)
{
    bool rowsAdded = false;
    if (m_resultQueue != nullptr)
    {
        while (CSensorData* record = m_resultQueue->PopSensorData())
        {
            AddResultRow(record);
            rowsAdded = true;
            delete record;
            if (std::chrono::steady_clock::now() >= until)
            {
                break;
            }
        }
    }
    if (rowsAdded && m_snapToBottom)
    {
        FollowNewestRow();
    }
}

void VrxTermDlg::HandAckToScriptEngine()
{
    if (m_scriptEngine != nullptr)
    {
        m_scriptEngine->SetCommandTimeout(ReadCommandTimeout());
        m_scriptEngine->OnCommandAck();
    }
}

void VrxTermDlg::ShowScriptNote(const wxString& text)
{
    SetResultNote(AppendResultNote(), text);
}

void VrxTermDlg::AddResultRow(CSensorData* record)
{
    // The store keeps what the row shows; its children (array elements, lines
    // of a text) are made from it when the row is expanded or copied.
    m_resultModel->AppendRecord(*record);
    AddRecordCount(COUNT_ROWS_SHOWN);
    // Once a run, right below the first such row: the rows show what went out.
    const auto* send = dynamic_cast<const CSensorCmdSend*>(record);
    if (send != nullptr && send->m_replaced && !m_toldCharactersReplaced)
    {
        m_toldCharactersReplaced = true;
        ShowScriptNote(CHARACTERS_REPLACED_NOTE);
    }
}

wxString VrxTermDlg::GetCommandName(int group, int param)
{
    const char* name = FindCommandName(group, param);
    return name != nullptr ? wxString::FromUTF8(name) : wxString();
}

void VrxTermDlg::OnButtonClearResults(wxCommandEvent&)
{
    ClearResultRows();
    if (m_resultQueue != nullptr)
    {
        m_resultQueue->Clear();
    }
}

void VrxTermDlg::OnButtonSnapToBottom(wxCommandEvent&)
{
    m_snapToBottom = true;
    m_buttonSnapToBottom->Enable(false);
    FollowNewestRow();
}

void VrxTermDlg::OnResultListScrolled(wxScrollWinEvent&)
{
    // Not skipped: the list has already scrolled natively when this runs.
    StopFollowingNewestRow();
}

void VrxTermDlg::StopFollowingNewestRow()
{
    m_snapToBottom = false;
    m_buttonSnapToBottom->Enable(true);
}

void VrxTermDlg::FollowNewestRow()
{
    const unsigned lines = m_resultModel->GetLineCount();
    if (lines > 0 && m_scrollWatch != nullptr)
    {
        m_scrollWatch->ShowNewestRow(m_resultModel->GetItem(lines - 1));
    }
}

namespace
{

// The least width of a result column: its title whole, and in the Type
// column every type tag whole.
int ResultColumnMinimum(wxDataViewColumn* column, unsigned index)
{
    int minimum = ColumnTitleWidth(column);
    if (index == COLUMN_TYPE)
    {
        for (uint32_t type = SDT_UNKNOWN; type <= SDT_FEATURE; ++type)
        {
            minimum = std::max(minimum, ColumnCellWidth(column, DataText::TypeTag(type)));
        }
    }
    return minimum;
}

} // namespace

void VrxTermDlg::OnSizeResultList(wxSizeEvent& event)
{
    const std::vector<int> weights(m_columnWeights.begin(), m_columnWeights.end());
    // Size events can arrive while the window is still being built: a column
    // not there yet needs no width.
    const unsigned columns =
        std::min<unsigned>(weights.size(), m_treeListResults->GetColumnCount());
    std::vector<int> minimums(weights.size(), 0);
    for (unsigned column = 0; column < columns; ++column)
    {
        minimums[column] = ResultColumnMinimum(m_treeListResults->GetColumn(column), column);
    }
    const std::vector<int> widths =
        DistributeColumnWidths(m_treeListResults->GetSize().GetWidth(), weights, minimums);
    for (unsigned column = 0; column < columns && column < widths.size(); ++column)
    {
        m_treeListResults->GetColumn(column)->SetWidth(widths[column]);
    }
    event.Skip();
}

size_t VrxTermDlg::AppendResultNote()
{
    return m_resultModel->AppendNote();
}

void VrxTermDlg::SetResultNote(size_t row, const wxString& text)
{
    m_resultModel->SetNoteText(row, text);
}

void VrxTermDlg::ClearResultRows()
{
    // "Clear" leaves the recording as it is: what it has not yet written of
    // the list goes first.
    RecordNewRows();
    m_resultModel->Clear();
    m_recordedRows = 0;
}
