#include "data/Result.h"

#include "data/RecordCounters.h"
#include "data/SensorData.h"

CResult::CResult(wxWindow* owner)
{
    wxUnusedVar(owner);
}

CResult::~CResult()
{
    AddRecordCount(COUNT_DROPPED_AT_EXIT, FreePostedRecords() + DeleteQueued());
}

int64_t CResult::FreePostedRecords()
{
    // The toolkit deletes the pending events with the handler, but an event
    // does not own its records.
    wxCriticalSectionLocker locker(m_pendingEventsLock);
    return ::FreePostedRecords(m_pendingEvents);
}

void CResult::OnSensorEvent(CSensorEvent& event)
{
    // The table entry also matches a plain command event that happens to use
    // our id; such an event carries no records and must not be read as one.
    const wxEvent& received = event;
    const CSensorEvent* sensorEvent = dynamic_cast<const CSensorEvent*>(&received);
    if (sensorEvent == nullptr)
    {
        return;
    }
    const wxVector<CSensorData*> records = sensorEvent->GetSensorDataList();
    int acknowledgements = 0;
    {
        wxCriticalSectionLocker locker(m_lock);
        for (CSensorData* record : records)
        {
            acknowledgements += record != nullptr && record->GetType() == SDT_CMD_ACK ? 1 : 0;
            m_queue.push(record);
        }
    }
    // Outside the lock: the listener may run a script, which yields.
    for (int count = 0; count < acknowledgements && m_acknowledgementListener; ++count)
    {
        m_acknowledgementListener();
    }
}

size_t CResult::PostedCount()
{
    wxCriticalSectionLocker locker(m_pendingEventsLock);
    return m_pendingEvents != nullptr ? m_pendingEvents->GetCount() : 0;
}

void CResult::HandlePostedEvents()
{
    // One event per call; events posted meanwhile wait for their turn.
    for (size_t left = PostedCount(); left > 0 && PostedCount() > 0; --left)
    {
        ProcessPendingEvents();
    }
}

void CResult::SetAcknowledgementListener(std::function<void()> listener)
{
    m_acknowledgementListener = std::move(listener);
}

CSensorData* CResult::PopSensorData()
{
    wxCriticalSectionLocker locker(m_lock);
    if (m_queue.empty())
    {
        return nullptr;
    }
    CSensorData* record = m_queue.front();
    m_queue.pop();
    return record;
}

void CResult::Clear()
{
    wxCriticalSectionLocker locker(m_lock);
    AddRecordCount(COUNT_DROPPED_CLEAR_QUEUED, DeleteQueued());
}

int64_t CResult::DeleteQueued()
{
    wxCriticalSectionLocker locker(m_lock);
    const auto deleted = static_cast<int64_t>(m_queue.size());
    while (!m_queue.empty())
    {
        delete m_queue.front();
        m_queue.pop();
    }
    return deleted;
}

// One entry, for sensor events only: button events with other ids are left
// alone.
// The table's macros are no statements for the formatter.
// clang-format off
wxBEGIN_EVENT_TABLE(CResult, wxEvtHandler)
    wx__DECLARE_EVT1(wxEVT_BUTTON, ID_SENSOR_DATA, CSensorEventHandler(CResult::OnSensorEvent))
wxEND_EVENT_TABLE()
