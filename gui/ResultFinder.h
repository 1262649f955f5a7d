// The find bar's matches, kept up to date while rows stream in: rows are
// searched on a worker thread, a snapshot at a time, and the matches taken in
// on the GUI thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "gui/ResultSearch.h"

class CResultStore;

class CResultFinder
{
public:
    // Called on the worker thread when a scan ends (not when it is cancelled);
    // the window posts it to the GUI thread.
    explicit CResultFinder(std::function<void()> scanEnded);
    // Cancels a running scan and joins its thread.
    ~CResultFinder();
    CResultFinder(const CResultFinder&) = delete;
    CResultFinder& operator=(const CResultFinder&) = delete;

    // The rest is for the GUI thread, the one that changes the store.

    // Forgets all matches and scans every row.
    void Start(const SearchQuery& query, const CResultStore& store);
    // No query any more; no matches.
    void Stop();
    // At every tick of the list and when scanEnded arrives: takes in a
    // finished scan's matches, drops matches of rows that left over the row
    // limit, starts over after a clear, and starts a scan of the rows added
    // since when none runs.
    void Update(const CResultStore& store);

    // A query is set.
    bool IsActive() const { return m_active; }
    // A query is set and every row the store held at the last Update was
    // searched.
    bool IsComplete() const;
    size_t GetMatchCount() const { return m_matches.size(); }
    // The match after (or before) a place in the list, wrapping round; from
    // no place (row SIZE_MAX) the first (or last). nullopt without matches.
    // Rows are the store's indexes as at the last Update.
    std::optional<size_t> FindNext(size_t row, int64_t child, bool forward) const;
    // The match's place: the row as the store's index, and the child.
    std::pair<size_t, int64_t> GetMatch(size_t index) const;

private:
    void CancelScan();
    void StartScan(const CResultStore& store);

    const std::function<void()> m_scanEnded;
    bool m_active = false;
    SearchQuery m_query;
    // In list order; the oldest leave from the front as their rows do.
    std::deque<SearchMatch> m_matches;
    // Of the store at the last Update.
    uint64_t m_clearCount = 0;
    uint64_t m_rowsGone = 0;
    uint64_t m_rowsEnd = 0;
    // Rows numbered below this are searched, or being searched when a scan
    // runs; m_searchedEnd is where the taken matches end.
    uint64_t m_scannedEnd = 0;
    uint64_t m_searchedEnd = 0;
    bool m_scanning = false;

    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    // The worker's hand-over: set under the mutex when its scan ended.
    std::mutex m_mutex;
    bool m_handedOver = false;
    std::vector<SearchMatch> m_found;
};
