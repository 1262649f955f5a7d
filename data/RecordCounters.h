// Where the records of a run went, counted by cause. A tester compares them
// with the driver library's own counts to show that everything the library
// delivered became a row or was dropped for a known reason.
#pragma once

#include <cstdint>

#include <wx/string.h>

enum RecordCount
{
    // Library callbacks that reached the program, by kind.
    COUNT_CALLBACK_ACCEPTED,
    COUNT_CALLBACK_DATA,
    COUNT_CALLBACK_ERROR,
    COUNT_CALLBACK_STATE,
    COUNT_CALLBACK_ALIVE,
    // Records the program made itself: sends and sends the library refused.
    COUNT_PROGRAM_RECORDS,
    // Callbacks that made no record.
    COUNT_DROPPED_CLOSED_SESSION, // for a handle no longer (or not yet) open
    COUNT_DROPPED_NO_DATUM,       // the library had no datum to give
    COUNT_DROPPED_UNKNOWN_TYPE,   // a data type the program does not know
    COUNT_DROPPED_UNREADABLE,     // a failed length query, or too large to hold
                              // Records made but never posted: the session had no target yet.
    COUNT_DROPPED_NO_TARGET,
    COUNT_POSTED,
    // Records that reached the window.
    COUNT_ROWS_SHOWN,
    COUNT_DROPPED_CLEAR_QUEUED, // still queued when the list was cleared
    COUNT_DROPPED_CLEAR_ROWS,   // rows the list held when it was cleared
    COUNT_DROPPED_AT_EXIT,      // queued or on their way when the window closed
    COUNT_ROWS_AT_EXIT,         // rows the list held when the window closed
    COUNT_DROPPED_LIMIT_ROWS,   // rows that left the list over its row limit
    RECORD_COUNT_KINDS
};

// Safe from any thread.
void AddRecordCount(RecordCount kind, int64_t amount = 1);
int64_t GetRecordCount(RecordCount kind);
void ResetRecordCounts();

// "name=value" lines, one per count.
wxString FormatRecordCounts();
// Writes them to the file that VRXTERM_RECORD_COUNTS names, if it is set;
// false when it is set but the file cannot be written.
bool WriteRecordCountsIfAsked();
