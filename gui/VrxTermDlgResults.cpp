// The result list: the 100 ms drain of the result queue, the rows it adds,
// "Clear", snap-to-bottom and the column widths.
#include "gui/VrxTermDlg.h"

#include <wx/dataview.h>
#include <wx/datetime.h>
#include <wx/tokenzr.h>
#include <wx/weakref.h>

#include "data/Result.h"
#include "data/SensorData.h"
#include "gui/CommandNames.h"
#include "script/ScriptEngine.h"

namespace
{

enum ResultColumn : unsigned
{
    COLUMN_TIME = 0,
    COLUMN_TYPE = 1,
    COLUMN_DATA = 2,
    COLUMN_GROUP_PARAM = 3,
    COLUMN_COMMAND = 4
};

wxString IndexText(long index)
{
    return wxString::Format("%ld:", index);
}

} // namespace

void VrxTermDlg::OnResultTimer(wxTimerEvent&)
{
    // The script engine may yield while it takes an acknowledgement, and a
    // yield may delete this window.
    const wxWeakRef<VrxTermDlg> self(this);
    bool rowsAdded = false;
    if (m_resultQueue != nullptr)
    {
        while (CSensorData* record = m_resultQueue->PopSensorData())
        {
            AddResultRow(record);
            rowsAdded = true;
            const bool acknowledgement = record->GetType() == SDT_CMD_ACK;
            delete record;
            if (acknowledgement)
            {
                HandAckToScriptEngine();
                if (self == nullptr)
                {
                    return;
                }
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
    // Text commands have no time-out of their own: nothing takes the value.
    [[maybe_unused]] const int64_t timeout = ReadCommandTimeout();
    if (m_scriptEngine != nullptr)
    {
        m_scriptEngine->OnCommandAck();
    }
}

void VrxTermDlg::AddResultRow(CSensorData* record)
{
    const wxTreeListItem row =
        AppendResultRow(wxTimeSpan::Milliseconds(record->GetTime()).Format("%H:%M:%S:%l"));
    SetResultText(row, COLUMN_TYPE, record->GetTypeName());
    if (record->GetType() != SDT_STRING)
    {
        SetResultText(row, COLUMN_DATA, record->GetDataString());
    }
    SetResultText(row, COLUMN_GROUP_PARAM,
                  wxString::Format("%lld/%lld", static_cast<long long>(record->GetGroup()),
                                   static_cast<long long>(record->GetParam())));
    AddAuxArrayRows(row, record);
    AddArrayRows(row, record);
    AddStringRows(row, record);
    SetResultText(
        row, COLUMN_COMMAND,
        GetCommandName(static_cast<int>(record->GetGroup()), static_cast<int>(record->GetParam())));
}

void VrxTermDlg::AddAuxArrayRows(const wxTreeListItem& row, CSensorData* record)
{
    if (record->GetType() == SDT_AUX_RESULT_ARRAY)
    {
        AddElementRows(row, *static_cast<CSensorResultArray*>(record),
                       [](float value1, float value2, float value3) {
                           return wxString::Format("%e; %e; %e", double(value1), double(value2),
                                                   double(value3));
                       });
    }
}

void VrxTermDlg::AddArrayRows(const wxTreeListItem& row, CSensorData* record)
{
    if (record->GetType() == SDT_RESULT_ARRAY)
    {
        AddElementRows(row, *static_cast<CSensorResultArray*>(record),
                       [](float value1, float, float)
                       { return wxString::Format("%e", double(value1)); });
    }
}

void VrxTermDlg::AddElementRows(const wxTreeListItem& row, const CSensorResultArray& array,
                                const std::function<wxString(float, float, float)>& format)
{
    float value1 = 0, value2 = 0, value3 = 0;
    for (long index = 0; array.GetValues(index, &value1, &value2, &value3); ++index)
    {
        const wxTreeListItem child = AppendResultChild(row, IndexText(index));
        SetResultText(child, COLUMN_DATA, format(value1, value2, value3));
    }
}

void VrxTermDlg::AddStringRows(const wxTreeListItem& row, CSensorData* record)
{
    if (record->GetType() != SDT_STRING)
    {
        return;
    }
    const wxString text = record->GetDataString();
    if (text.Find('\n') == wxNOT_FOUND)
    {
        SetResultText(row, COLUMN_DATA, text);
        return;
    }
    // wxTOKEN_STRTOK leaves out the empty pieces between and after line feeds.
    wxStringTokenizer lines(text, "\n", wxTOKEN_STRTOK);
    for (long index = 0; lines.HasMoreTokens(); ++index)
    {
        wxString line = lines.GetNextToken();
        line.Trim(true).Trim(false);
        if (index == 0)
        {
            SetResultText(row, COLUMN_DATA, line + " [...]");
        }
        const wxTreeListItem child = AppendResultChild(row, IndexText(index));
        SetResultText(child, COLUMN_DATA, line);
    }
}

wxString VrxTermDlg::GetCommandName(int group, int param)
{
    if (group == 0 || param == 0)
    {
        return wxString();
    }
    for (const CommandNameEntry* entry = g_commandNames; entry->name != nullptr; ++entry)
    {
        if (entry->group == group && entry->param == param)
        {
            return wxString::FromUTF8(entry->name);
        }
    }
    return wxString();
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
    m_snapToBottom = false;
    m_buttonSnapToBottom->Enable(true);
}

void VrxTermDlg::FollowNewestRow()
{
    if (m_newestRow.IsOk() && m_scrollWatch != nullptr)
    {
        m_scrollWatch->ShowNewestRow(wxDataViewItem(m_newestRow.GetID()));
    }
}

void VrxTermDlg::OnSizeResultList(wxSizeEvent& event)
{
    const double width = m_treeListResults->GetSize().GetWidth();
    int weightSum = 0;
    for (int weight : m_columnWeights)
    {
        weightSum += weight;
    }
    // Size events can arrive while the window is still being built.
    const unsigned columns =
        std::min<unsigned>(m_columnWeights.size(), m_treeListResults->GetColumnCount());
    for (unsigned column = 0; weightSum > 0 && column < columns; ++column)
    {
        m_treeListResults->SetColumnWidth(
            column, static_cast<int>(width * m_columnWeights[column] / weightSum));
    }
    event.Skip();
}

wxTreeListItem VrxTermDlg::AppendResultRow(const wxString& time)
{
    m_newestRow = m_treeListResults->AppendItem(m_treeListResults->GetRootItem(), time);
    return m_newestRow;
}

wxTreeListItem VrxTermDlg::AppendResultChild(const wxTreeListItem& row, const wxString& index)
{
    return m_treeListResults->AppendItem(row, index);
}

void VrxTermDlg::SetResultText(const wxTreeListItem& row, unsigned column, const wxString& text)
{
    m_treeListResults->SetItemText(row, column, text);
}

void VrxTermDlg::ClearResultRows()
{
    m_treeListResults->DeleteAllItems();
    m_newestRow = wxTreeListItem();
}

void VrxTermDlg::ForEachResultRow(const std::function<void(const wxTreeListItem& row)>& visit) const
{
    for (wxTreeListItem row = m_treeListResults->GetFirstItem(); row.IsOk();
         row = m_treeListResults->GetNextItem(row))
    {
        visit(row);
    }
}

wxString VrxTermDlg::GetResultText(const wxTreeListItem& row, unsigned column) const
{
    return m_treeListResults->GetItemText(row, column);
}
