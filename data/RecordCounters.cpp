/*
 * Keeps one process-wide tally for each RecordCount kind and turns the tallies into a text report.
 * AddRecordCount may run on several threads at once; FormatRecordCounts reads the counters one
 * after another, so a report made while counting goes on is no single snapshot.
 */
#include "data/RecordCounters.h"

#include <array>
#include <atomic>

#include <wx/ffile.h>
#include <wx/utils.h>

namespace
{

std::array<std::atomic<int64_t>, RECORD_COUNT_KINDS> g_counts{};

// Indexed by RecordCount, so the names must stay in the enum's order; a kind added without its
// name would leave a null pointer here.
const char* const kNames[RECORD_COUNT_KINDS] = {
    "callbacks.accepted",   "callbacks.data",       "callbacks.error",        "callbacks.state",
    "callbacks.alive",      "records.program",      "dropped.closed-session", "dropped.no-datum",
    "dropped.unknown-type", "dropped.unreadable",   "dropped.no-target",      "records.posted",
    "rows.shown",           "dropped.clear-queued", "dropped.clear-rows",     "dropped.at-exit",
    "rows.at-exit",         "dropped.row-limit",
};

} // namespace

void AddRecordCount(RecordCount kind, int64_t amount)
{
    g_counts[kind].fetch_add(amount, std::memory_order_relaxed);
}

int64_t GetRecordCount(RecordCount kind)
{
    return g_counts[kind].load(std::memory_order_relaxed);
}

void ResetRecordCounts()
{
    for (auto& count : g_counts)
    {
        count.store(0, std::memory_order_relaxed);
    }
}

wxString FormatRecordCounts()
{
    wxString text;
    for (int kind = 0; kind < RECORD_COUNT_KINDS; ++kind)
    {
        text << kNames[kind] << "=" << GetRecordCount(static_cast<RecordCount>(kind)) << "\n";
    }
    return text;
}

bool WriteRecordCountsIfAsked()
{
    wxString path;
    // An empty value is treated like an unset variable: nothing is written and the call succeeds.
    if (!wxGetEnv("VRXTERM_RECORD_COUNTS", &path) || path.empty())
    {
        return true;
    }
    wxFFile file(path, "w");
    return file.IsOpened() && file.Write(FormatRecordCounts()) && file.Close();
}
