#include "data/SensorEvent.h"

CSensorEvent::CSensorEvent(wxEventType eventType, int id) : wxCommandEvent(eventType, id) {}

CSensorEvent::~CSensorEvent() {}

void CSensorEvent::SetSensorDataList(wxVector<CSensorData*> sensorDataList)
{
    m_sensorDataList = sensorDataList;
}

wxVector<CSensorData*> CSensorEvent::GetSensorDataList() const
{
    return m_sensorDataList;
}

// wxPostEvent queues a clone; the clone points at the same records.
wxEvent* CSensorEvent::Clone() const
{
    return new CSensorEvent(*this);
}
