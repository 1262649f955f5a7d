// One open sensor session: opens the sensor through the driver library, turns
// everything that passes (commands sent, callbacks routed to it) into data
// records and posts them to one target, the window's result queue.
#pragma once

#include <cstdint>

#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/stopwatch.h>
#include <wx/time.h>
#include <wx/string.h>
#include <wx/thread.h>
#include <wx/vector.h>

class CSensorData;

// Largest answers a session fetches from the library. A length above these is
// taken as a fault of the library: nothing is allocated and no record made.
constexpr int64_t MAX_BINARY_RESULT_BYTES = int64_t(256) << 20;
constexpr int64_t MAX_FLOAT_ARRAY_COUNT = int64_t(16) << 20;
constexpr int64_t MAX_STRING_RESULT_BYTES = int64_t(16) << 20;

class CSensor : public wxEvtHandler
{
public:
    // Opens the sensor. When another program holds it, the busy notice shows
    // at noticePosition (wxDefaultPosition centres it) for about 1.5 s,
    // unless busyNotice is false.
    CSensor(const wxString& resource, const wxPoint& noticePosition, bool busyNotice = true);
    ~CSensor() override;

    int64_t GetSession() const;
    int64_t GetError() const;
    wxString GetResource() const;
    // The file the next binary result goes to; empty when none is pending.
    wxString GetBinFile() const;

    void SetTarget(wxEvtHandler* target);

    // Each posts a "Send" record first, then hands the text to the library,
    // and returns the library's status: 0 when it took the command. A refused
    // command also gets an error record. The time-out (ms) is the library's:
    // how long it may wait to take the command.
    int64_t SendCommand(const wxString& command, int64_t timeout = 0);
    int64_t ReadBinaryToFile(const wxString& command, const wxString& fileName,
                             int64_t timeout = 0);
    int64_t SendBinaryBlock(const wxString& command, const void* data, int64_t length,
                            int64_t timeout);

    // Called by the registry, on the library's threads.
    void OnCommandAccepted(int64_t value);
    void OnErrorOccurred(int64_t code);
    void OnStateChanged(int64_t state);
    void OnStillAlive(int64_t value);
    void OnDataAvailable();

    // Hands one record to the target; deletes it when there is none.
    void PostData(CSensorData* record);

private:
    int64_t TimeStamp() const;
    // Posts a record the program made itself rather than the library's callbacks.
    void PostProgramRecord(CSensorData* record);
    // Posts the "Send" record of a command with the text the library gets,
    // and returns that text.
    wxCharBuffer PostSendRecord(const wxString& command);
    // Posts an error record for a send the library refused.
    void ReportRefusedSend(int64_t status);
    // The record of the current datum, or nullptr when none is to be made.
    CSensorData* FetchDatum(int64_t type, int64_t* binaryWritten);
    void WriteBinaryResult(const unsigned char* data, int64_t written);

    int64_t m_session = 0;
    wxString m_resource;
    int64_t m_error = 0;
    wxEvtHandler* m_target = nullptr;
    wxStopWatch m_stopWatch;
    // The wall clock when m_stopWatch started, so that a record's time can be
    // told as a date and time.
    const int64_t m_clockStart = wxGetUTCTimeMillis().GetValue();
    wxString m_binFile;
    wxVector<CSensorData*> m_pendingDataList;

    // Guards m_error and m_binFile, which the GUI thread and the library's
    // threads both write.
    mutable wxCriticalSection m_stateLock;
    // Guards every session's pending list and target, and the posting.
    static wxCriticalSection s_dataListLock;
};
