// The event that carries data records from a sensor session to the result
// queue, across threads, through wxPostEvent.
#pragma once

#include <cstdint>

#include <wx/event.h>
#include <wx/vector.h>

class CSensorData;

// Window id of every sensor event; its type is wxEVT_BUTTON.
constexpr int ID_SENSOR_DATA = 51915;

// Carries record pointers without owning them: whoever handles the event
// takes the records over, and neither the event nor its clones delete them.
class CSensorEvent : public wxCommandEvent
{
public:
    CSensorEvent(wxEventType eventType = wxEVT_NULL, int id = 0);
    ~CSensorEvent() override;

    void SetSensorDataList(wxVector<CSensorData*> sensorDataList);
    wxVector<CSensorData*> GetSensorDataList() const;

    wxEvent* Clone() const override;

private:
    wxVector<CSensorData*> m_sensorDataList;
};

// Deletes the records of the sensor events among a handler's pending events
// (its m_pendingEvents, under its m_pendingEventsLock), which the toolkit
// deletes with the handler, and empties their lists; returns how many.
int64_t FreePostedRecords(wxList* pendingEvents);

// Handler type for event table entries that take a CSensorEvent.
typedef void (wxEvtHandler::*CSensorEventFunction)(CSensorEvent&);
#define CSensorEventHandler(func) wxEVENT_HANDLER_CAST(CSensorEventFunction, func)
