/*
 * Moves lists of record pointers between threads inside a toolkit event. Copying the event or its
 * list copies pointers, not records, so exactly one receiver may delete them; FreePostedRecords
 * does so for events that were never handled.
 */
#include "data/SensorEvent.h"

#include "data/SensorData.h"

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

int64_t FreePostedRecords(wxList* pendingEvents)
{
    int64_t freed = 0;
    if (pendingEvents == nullptr)
    {
        return freed;
    }
    for (wxList::compatibility_iterator node = pendingEvents->GetFirst(); node;
         node = node->GetNext())
    {
        auto* sensorEvent = dynamic_cast<CSensorEvent*>(static_cast<wxEvent*>(node->GetData()));
        if (sensorEvent == nullptr)
        {
            continue;
        }
        for (CSensorData* record : sensorEvent->GetSensorDataList())
        {
            delete record;
            ++freed;
        }
        // The event itself lives on until the toolkit deletes it; emptying its list keeps the
        // freed pointers from being reached through it.
        sensorEvent->SetSensorDataList(wxVector<CSensorData*>());
    }
    return freed;
}
