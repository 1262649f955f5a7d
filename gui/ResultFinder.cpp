/*
 * Keeps a find query's matches current by scanning the store's rows in successive runs, each on a
 * worker thread over its own snapshot. Update drives the cycle: it takes in a finished scan, drops
 * matches of departed rows and starts the next scan where the last one ended. Matches carry row
 * numbers that also count the rows gone, so they stay valid while rows leave the front. The worker
 * changes only m_found and m_handedOver, both under the mutex.
 */
#include "gui/ResultFinder.h"

#include <algorithm>
#include <memory>

#include "gui/ResultStore.h"

CResultFinder::CResultFinder(std::function<void()> scanEnded) : m_scanEnded(std::move(scanEnded)) {}

CResultFinder::~CResultFinder()
{
    CancelScan();
}

void CResultFinder::CancelScan()
{
    if (m_thread.joinable())
    {
        // The scan looks at the flag every few rows, so this is short.
        m_cancel.store(true, std::memory_order_relaxed);
        // Join before the flag is cleared, or a worker still running could miss the cancel. The
        // join also leaves m_thread free for StartScan; assigning over a joinable std::thread ends
        // the program.
        m_thread.join();
        m_cancel.store(false, std::memory_order_relaxed);
    }
    m_scanning = false;
    // Falling back to m_searchedEnd makes the next scan repeat the cancelled rows. A scan that
    // ended but was not yet taken in is dropped the same way.
    m_scannedEnd = m_searchedEnd;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handedOver = false;
    m_found.clear();
}

void CResultFinder::Start(const SearchQuery& query, const CResultStore& store)
{
    CancelScan();
    m_active = true;
    m_query = query;
    std::deque<SearchMatch>().swap(m_matches);
    m_clearCount = store.GetClearCount();
    m_searchedEnd = store.GetRowsGone();
    m_scannedEnd = m_searchedEnd;
    Update(store);
}

void CResultFinder::Stop()
{
    CancelScan();
    m_active = false;
    std::deque<SearchMatch>().swap(m_matches);
}

void CResultFinder::Update(const CResultStore& store)
{
    if (!m_active)
    {
        return;
    }
    if (store.GetClearCount() != m_clearCount)
    {
        // Numbers start again at 0; what a running scan finds is of rows gone.
        CancelScan();
        m_matches.clear();
        m_clearCount = store.GetClearCount();
        m_searchedEnd = 0;
        m_scannedEnd = 0;
    }
    if (m_scanning)
    {
        std::vector<SearchMatch> found;
        bool ended = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            std::swap(ended, m_handedOver);
            found.swap(m_found);
        }
        if (ended)
        {
            // Past the hand-over the worker only calls scanEnded.
            m_thread.join();
            m_scanning = false;
            // Appending keeps the deque sorted, because a scan starts at the number where the
            // taken matches end. The binary searches in FindNext rely on that order.
            m_matches.insert(m_matches.end(), found.begin(), found.end());
            m_searchedEnd = m_scannedEnd;
        }
    }
    m_rowsGone = store.GetRowsGone();
    m_rowsEnd = m_rowsGone + store.GetRowCount();
    while (!m_matches.empty() && m_matches.front().number < m_rowsGone)
    {
        m_matches.pop_front();
    }
    if (m_scanning)
    {
        return;
    }
    // Rows that left before they were searched need no search any more.
    m_searchedEnd = std::max(m_searchedEnd, m_rowsGone);
    m_scannedEnd = m_searchedEnd;
    if (m_query.text.empty())
    {
        // An empty query counts all rows as searched without a thread, so IsComplete still becomes
        // true.
        m_searchedEnd = m_rowsEnd;
        m_scannedEnd = m_rowsEnd;
    }
    else if (m_searchedEnd < m_rowsEnd)
    {
        StartScan(store);
    }
}

void CResultFinder::StartScan(const CResultStore& store)
{
    // Numbers become store indexes by taking off the rows gone: number 150 with 100 gone is row
    // 50.
    const uint64_t firstNumber = m_searchedEnd;
    std::shared_ptr<const CResultRows> rows =
        store.Snapshot(static_cast<size_t>(firstNumber - m_rowsGone), store.GetRowCount());
    m_scannedEnd = m_rowsEnd;
    m_scanning = true;
    m_thread = std::thread(
        [this, rows, query = m_query, firstNumber]
        {
            std::vector<SearchMatch> found;
            FindInRows(*rows, 0, rows->GetRowCount(), firstNumber, query, found, m_cancel);
            if (m_cancel.load(std::memory_order_relaxed))
            {
                return;
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_found = std::move(found);
                m_handedOver = true;
            }
            if (m_scanEnded)
            {
                m_scanEnded();
            }
        });
}

bool CResultFinder::IsComplete() const
{
    return m_active && !m_scanning && m_searchedEnd >= m_rowsEnd;
}

std::optional<size_t> CResultFinder::FindNext(size_t row, int64_t child, bool forward) const
{
    if (m_matches.empty())
    {
        return std::nullopt;
    }
    if (row == SIZE_MAX)
    {
        return forward ? 0 : m_matches.size() - 1;
    }
    // Both searches step past a match exactly at the place, so repeating a find moves on. With
    // three matches and the place on the second, forward gives index 2 and backward 0.
    const SearchMatch place{m_rowsGone + row, child};
    if (forward)
    {
        const auto after = std::upper_bound(m_matches.begin(), m_matches.end(), place);
        return after == m_matches.end() ? 0 : static_cast<size_t>(after - m_matches.begin());
    }
    const auto before = std::lower_bound(m_matches.begin(), m_matches.end(), place);
    return before == m_matches.begin() ? m_matches.size() - 1
                                       : static_cast<size_t>(before - m_matches.begin()) - 1;
}

std::pair<size_t, int64_t> CResultFinder::GetMatch(size_t index) const
{
    // The index must be below GetMatchCount().
    const SearchMatch& match = m_matches[index];
    return {static_cast<size_t>(match.number - m_rowsGone), match.child};
}
