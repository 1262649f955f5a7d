#include "support/result_rows.h"

#include <cstring>

#include "data/Result.h"
#include "data/SensorEvent.h"

namespace vrxtest
{

CSensorString* MakeString(const std::string& text, int64_t time)
{
    auto* record = new CSensorString(static_cast<int64_t>(text.size()) + 1, time);
    std::memcpy(record->m_buffer, text.data(), text.size());
    return record;
}

CSensorResultArray* MakeArray(std::initializer_list<float> values, bool aux, int64_t time)
{
    auto* record = new CSensorResultArray(static_cast<int64_t>(values.size()), aux, time);
    int64_t index = 0;
    for (float value : values)
    {
        record->m_values1[index] = value;
        if (aux)
        {
            record->m_values2[index] = value * 2;
            record->m_values3[index] = value * 3;
        }
        ++index;
    }
    return record;
}

void PostRecords(TestableVrxTermDlg& frame, const std::vector<CSensorData*>& records)
{
    for (CSensorData* record : records)
    {
        CSensorEvent event(wxEVT_BUTTON, ID_SENSOR_DATA);
        wxVector<CSensorData*> list;
        list.push_back(record);
        event.SetSensorDataList(list);
        wxPostEvent(frame.m_resultQueue, event);
    }
}

std::vector<std::string> ResultRows(const TestableVrxTermDlg& frame)
{
    std::vector<std::string> rows;
    wxTreeListCtrl* list = frame.m_treeListResults;
    for (wxTreeListItem item = list->GetFirstItem(); item.IsOk(); item = list->GetNextItem(item))
    {
        std::string row = list->GetItemParent(item) == list->GetRootItem() ? "" : "  ";
        for (unsigned column = 0; column < 5; ++column)
        {
            row +=
                (column > 0 ? "|" : "") + std::string(list->GetItemText(item, column).utf8_str());
        }
        rows.push_back(row);
    }
    return rows;
}

size_t TopLevelRowCount(const TestableVrxTermDlg& frame)
{
    wxTreeListCtrl* list = frame.m_treeListResults;
    size_t count = 0;
    for (wxTreeListItem item = list->GetFirstItem(); item.IsOk(); item = list->GetNextSibling(item))
    {
        ++count;
    }
    return count;
}

std::vector<std::string> TopLevelRecordRows(const TestableVrxTermDlg& frame)
{
    std::vector<std::string> rows;
    wxTreeListCtrl* list = frame.m_treeListResults;
    for (wxTreeListItem item = list->GetFirstItem(); item.IsOk(); item = list->GetNextSibling(item))
    {
        rows.push_back(std::string(list->GetItemText(item, 1).utf8_str()) + "|" +
                       std::string(list->GetItemText(item, 2).utf8_str()) + "|" +
                       std::string(list->GetItemText(item, 3).utf8_str()));
    }
    return rows;
}

std::string RecordRow(const CSensorData& record)
{
    return std::string(record.GetTypeName().utf8_str()) + "|" +
           std::string(record.GetDataString().utf8_str()) + "|" +
           std::to_string(record.GetGroup()) + "/" + std::to_string(record.GetParam());
}

} // namespace vrxtest
