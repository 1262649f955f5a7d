// The program's result queue: receives the sensor events posted by sessions
// and keeps their records, in arrival order, until the window's result timer
// takes them out.
#pragma once

#include <cstdint>
#include <functional>
#include <queue>

#include <wx/event.h>
#include <wx/thread.h>

#include "data/SensorEvent.h"

class CSensorData;
class wxWindow;

class CResult : public wxEvtHandler
{
public:
    // The owning window creates and deletes the queue; the queue keeps no
    // reference to it.
    explicit CResult(wxWindow* owner);
    ~CResult() override;

    // Appends the event's records, in list order. Takes them over.
    void OnSensorEvent(CSensorEvent& event);

    // Removes and returns the oldest record, or nullptr when none waits. The
    // caller owns the record.
    CSensorData* PopSensorData();

    // Deletes every queued record.
    void Clear();

    // Handles now the sensor events already posted to the queue, so that
    // their records are queued before anything shown next. GUI thread only.
    void HandlePostedEvents();

    // Called on the GUI thread once for each acknowledgement record as it
    // arrives, before its row is shown: a script need not wait for the
    // result timer's next tick, and "Clear" cannot take the record from it.
    void SetAcknowledgementListener(std::function<void()> listener);

private:
    size_t PostedCount();
    // Both return how many records they deleted.
    int64_t DeleteQueued();
    // Frees the records of sensor events posted to the queue but not handled.
    int64_t FreePostedRecords();

    std::queue<CSensorData*> m_queue;
    std::function<void()> m_acknowledgementListener;
    // Re-entrant: Clear holds it while DeleteQueued enters it again.
    wxCriticalSection m_lock;

    wxDECLARE_EVENT_TABLE();
};
