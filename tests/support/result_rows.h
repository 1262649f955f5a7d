// Helpers for tests of the result list: records built like a session builds
// them, posted like a session posts them, and the list read back as text.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "data/SensorData.h"
#include "support/main_window.h"

namespace vrxtest
{

CSensorString* MakeString(const std::string& text, int64_t time);
CSensorResultArray* MakeArray(std::initializer_list<float> values, bool aux, int64_t time);
// Results first, first + 1, ...: each carries its number as its time and its
// first value, so a row tells which one it is.
std::vector<CSensorData*> MakeNumberedResults(int64_t first, int64_t count);
// A record with the values fill gives it.
template <class Record> Record* Filled(Record* record, const std::function<void(Record&)>& fill)
{
    fill(*record);
    return record;
}
template <class Record> Record* WithGroupParam(Record* record, int64_t group, int64_t param)
{
    record->SetGroupParam(group, param);
    return record;
}

// Posts each record in a sensor event of its own to the window's result queue.
void PostRecords(TestableVrxTermDlg& frame, const std::vector<CSensorData*>& records);

// Every row, depth first, as "T|Y|D|G|C"; child rows are indented by two blanks.
std::vector<std::string> ResultRows(const TestableVrxTermDlg& frame);

size_t TopLevelRowCount(const TestableVrxTermDlg& frame);

// The top-level rows as "Y|D|G": type, data and group/parameter, the way the
// list shows the record.
std::vector<std::string> TopLevelRecordRows(const TestableVrxTermDlg& frame);
std::string RecordRow(const CSensorData& record);

} // namespace vrxtest
