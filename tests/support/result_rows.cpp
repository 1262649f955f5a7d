/*
 * Builds records with predictable values, posts them to the window's result queue and turns rows
 * back into plain strings to compare. Posting only queues: the rows appear once the event loop and
 * the result timer have run. Reading goes through the result model's store, not the widget, so it
 * does not depend on what is scrolled into view.
 */
#include "support/result_rows.h"

#include <cstring>

#include "data/Result.h"
#include "data/SensorEvent.h"

namespace vrxtest
{

CSensorString* MakeString(const std::string& text, int64_t time)
{
    // One element more than the text leaves room for a terminator, so "abc" asks for 4; memcpy
    // fills only the first 3.
    auto* record = new CSensorString(static_cast<int64_t>(text.size()) + 1, time);
    std::memcpy(record->m_buffer, text.data(), text.size());
    return record;
}

std::vector<CSensorData*> MakeNumberedResults(int64_t first, int64_t count)
{
    std::vector<CSensorData*> records;
    for (int64_t number = first; number < first + count; ++number)
    {
        auto* result = new CSensorResult(number);
        // A float holds whole numbers exactly up to 16777216; beyond that, neighbouring numbers
        // can share a value.
        result->m_value1 = static_cast<float>(number);
        result->m_value2 = 0;
        result->m_value3 = 0;
        records.push_back(result);
    }
    return records;
}

// With aux, the values {1, 2} give {2, 4} and {3, 6} as second and third series, so mixed-up
// series show. Without it those two arrays are not touched.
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
        // wxPostEvent queues a copy of the event, so the local one may go out of scope. The
        // records are passed on as pointers and not deleted here.
        wxPostEvent(frame.m_resultQueue, event);
    }
}

namespace
{

std::string Text(const CResultStore& store, size_t row, int64_t child, unsigned column)
{
    return std::string(store.GetText(row, child, column).utf8_str());
}

} // namespace

std::vector<std::string> ResultRows(const TestableVrxTermDlg& frame)
{
    const CResultStore& store = frame.m_resultModel->GetStore();
    std::vector<std::string> rows;
    for (size_t row = 0; row < store.GetRowCount(); ++row)
    {
        const int64_t children = static_cast<int64_t>(store.GetChildCount(row));
        // Starting at OWN_ROW puts the row itself before its children, so a row without children
        // still gives one line.
        for (int64_t child = CResultStore::OWN_ROW; child < children; ++child)
        {
            std::string text = child == CResultStore::OWN_ROW ? "" : "  ";
            for (unsigned column = 0; column < RESULT_COLUMN_COUNT; ++column)
            {
                text += (column > 0 ? "|" : "") + Text(store, row, child, column);
            }
            rows.push_back(text);
        }
    }
    return rows;
}

size_t TopLevelRowCount(const TestableVrxTermDlg& frame)
{
    return frame.m_resultModel->GetStore().GetRowCount();
}

std::vector<std::string> TopLevelRecordRows(const TestableVrxTermDlg& frame)
{
    const CResultStore& store = frame.m_resultModel->GetStore();
    std::vector<std::string> rows;
    for (size_t row = 0; row < store.GetRowCount(); ++row)
    {
        rows.push_back(Text(store, row, CResultStore::OWN_ROW, COLUMN_TYPE) + "|" +
                       Text(store, row, CResultStore::OWN_ROW, COLUMN_DATA) + "|" +
                       Text(store, row, CResultStore::OWN_ROW, COLUMN_GROUP_PARAM));
    }
    return rows;
}

// Gives the same form as TopLevelRecordRows but straight from the record, so the two can be
// compared; group 2 and parameter 3 end it with "2/3".
std::string RecordRow(const CSensorData& record)
{
    return std::string(record.GetTypeName().utf8_str()) + "|" +
           std::string(record.GetDataString().utf8_str()) + "|" +
           std::to_string(record.GetGroup()) + "/" + std::to_string(record.GetParam());
}

} // namespace vrxtest
