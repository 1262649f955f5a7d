// Finding a text in a million rows, all measured in this one run: a row store
// of 1,000,000 rows with a session's mix (results, with sends, their
// acknowledgements, keep-alives and states; one row in a thousand an array of
// 100 elements, one a text of ten lines) is searched for a few queries by
//   - FindInRows over every row, against the floor: the very same cells'
//     texts made beforehand into strings and scanned with the same matcher;
//   - CResultFinder, from Start until its scanEnded callback, and the part
//     of that the GUI thread spends in Start (the snapshot).
// Times are the best of three rounds.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "data/SensorData.h"
#include "gui/ResultFinder.h"
#include "gui/ResultSearch.h"
#include "gui/ResultStore.h"

namespace
{

using Clock = std::chrono::steady_clock;

constexpr size_t kRows = 1000000;
// The elements go from 0 to 99, so an array row's values run from 0 to about 0.099.
constexpr int kArrayElements = 100;
constexpr int kTextLines = 10;
constexpr int kRounds = 3;

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Adds the one record that belongs to this row number, so every run searches the same data. The
// rarer kinds are tested first because their rows would also fit the switch below: row 500 would
// be a send, rows 55 and 999 plain results. Per thousand rows this gives 1 array, 1 text, 10
// states, 99 sends, 100 acknowledgements, 100 keep-alives and 689 results.
void AddRow(CResultStore& store, size_t row)
{
    const int64_t clockStart = 1797508800000; // 2026-12-17, noon UTC
    // Five rows share a time: rows 0 to 4 get 0, the last row, 999,999, gets 199,999.
    const int64_t time = static_cast<int64_t>(row / 5);
    auto add = [&](CSensorData& record)
    {
        record.SetClockStart(clockStart);
        store.AddRecord(record);
    };
    if (row % 1000 == 500)
    {
        CSensorResultArray array(kArrayElements, false, time);
        for (int element = 0; element < kArrayElements; ++element)
        {
            array.m_values1[element] = 1.0e-3f * static_cast<float>(element);
        }
        add(array);
        return;
    }
    if (row % 1000 == 999)
    {
        std::string text;
        for (int line = 0; line < kTextLines; ++line)
        {
            text += "Line " + std::to_string(line) + " of an answer\n";
        }
        // The ten lines are 20 characters each, so the size passed is 201. The copy below fills
        // the first 200 places and leaves the last as the constructor made it.
        CSensorString record(static_cast<int64_t>(text.size()) + 1, time);
        std::copy(text.begin(), text.end(), record.m_buffer);
        add(record);
        return;
    }
    if (row % 100 == 55)
    {
        CSensorState state(3, time);
        add(state);
        return;
    }
    switch (row % 10)
    {
    case 0:
    {
        CSensorCmdSend send("init:imm", time);
        add(send);
        return;
    }
    case 1:
    {
        CSensorCmdAck ack(time);
        ack.SetGroupParam(9, 3);
        add(ack);
        return;
    }
    case 2:
    {
        CSensorStillAlive alive(3, time);
        add(alive);
        return;
    }
    default:
    {
        CSensorResult result(time);
        result.m_value1 = 1.0f + 1e-6f * static_cast<float>(row);
        result.m_value2 = -273.15f + 0.01f * static_cast<float>(row % 1000);
        result.m_value3 = 3.3e-9f * static_cast<float>(row % 7);
        result.SetGroupParam(4, 2);
        add(result);
        return;
    }
    }
}

// Every line's five cells made once, one after another in one buffer.
struct CellTexts
{
    std::string bytes;
    // Where each cell starts, five a line, and the end.
    std::vector<uint32_t> starts;
    // One entry per line, as in places: kinds[i] and places[i] describe the line whose cells begin
    // at starts[i * RESULT_COLUMN_COUNT].
    std::vector<uint8_t> kinds;
    std::vector<SearchMatch> places;
};

// Takes a row's own line first, then its children in rising order. The order matters: main
// compares the floor's matches with those of FindInRows element by element.
CellTexts MakeCellTexts(const CResultRows& rows)
{
    CellTexts texts;
    for (size_t row = 0; row < rows.GetRowCount(); ++row)
    {
        const int64_t children = static_cast<int64_t>(rows.GetChildCount(row));
        for (int64_t child = CResultRows::OWN_ROW; child < children; ++child)
        {
            for (unsigned column = 0; column < RESULT_COLUMN_COUNT; ++column)
            {
                // Noted before the text is appended, so a cell's length is the next start minus
                // its own, and an empty cell has two equal starts. The offsets are 32 bits wide,
                // which limits the buffer to 4 GiB.
                texts.starts.push_back(static_cast<uint32_t>(texts.bytes.size()));
                rows.AppendText(texts.bytes, row, child, column);
            }
            // A child line carries its row's kind, so a query's kinds take or drop a row together
            // with its children.
            texts.kinds.push_back(rows.GetRowKind(row));
            texts.places.push_back(SearchMatch{row, child});
        }
    }
    // The end mark gives the very last cell a next start; without it the scan would read past the
    // vector.
    texts.starts.push_back(static_cast<uint32_t>(texts.bytes.size()));
    return texts;
}

// The floor: the lines' cells scanned as the search scans them, a line
// matching at its first cell that holds the text.
void ScanCellTexts(const CellTexts& texts, const SearchQuery& query, std::vector<SearchMatch>& out)
{
    const CSearchMatcher matcher(query.text, query.matchCase);
    for (size_t line = 0; line < texts.places.size(); ++line)
    {
        if (!query.kinds.test(texts.kinds[line]))
        {
            continue;
        }
        for (size_t cell = line * RESULT_COLUMN_COUNT; cell < (line + 1) * RESULT_COLUMN_COUNT;
             ++cell)
        {
            // Each cell is matched by itself: a text that would run from one cell into its
            // neighbour in the buffer is not found.
            if (matcher.Matches(texts.bytes.data() + texts.starts[cell],
                                texts.starts[cell + 1] - texts.starts[cell]))
            {
                out.push_back(texts.places[line]);
                break;
            }
        }
    }
}

// Runs the work kRounds times and returns the shortest time. Work that collects results has to
// clear them itself at its start, or the rounds would add up.
template <class Work> double BestMilliseconds(Work work)
{
    double best = 1e12;
    for (int round = 0; round < kRounds; ++round)
    {
        const Clock::time_point start = Clock::now();
        work();
        best = std::min(best, Milliseconds(Clock::now() - start));
    }
    return best;
}

RowKindSet Kinds(std::initializer_list<uint8_t> kinds)
{
    RowKindSet set;
    for (const uint8_t kind : kinds)
    {
        set.set(kind);
    }
    return set;
}

struct BenchQuery
{
    const char* what;
    SearchQuery query;
};

} // namespace

int main()
{
    CResultStore store;
    Clock::time_point start = Clock::now();
    for (size_t row = 0; row < kRows; ++row)
    {
        AddRow(store, row);
    }
    const double fill = Milliseconds(Clock::now() - start);
    start = Clock::now();
    const CellTexts texts = MakeCellTexts(store);
    const double making = Milliseconds(Clock::now() - start);
    std::printf("%zu rows (%zu lines, %.1f MB of cell text) filled in %.0f ms; making every "
                "cell's text took %.0f ms\n",
                store.GetRowCount(), texts.places.size(),
                static_cast<double>(texts.bytes.size()) / 1e6, fill, making);

    // The text that never occurs is the longest case for the floor: no line ends early at a
    // matching cell.
    const std::vector<BenchQuery> queries = {
        {"a word of the texts", SearchQuery{"answer"}},
        {"a word of sends and command names", SearchQuery{"init"}},
        {"a number fragment", SearchQuery{"e-03"}},
        {"a number fragment", SearchQuery{"12.5"}},
        {"a text that never occurs", SearchQuery{"zebra"}},
        {"only arrays",
         SearchQuery{"e-03", false, Kinds({SDT_RESULT_ARRAY, SDT_AUX_RESULT_ARRAY})}},
        {"case-sensitive", SearchQuery{"INIT", true}},
    };

    // Guards scansEnded and endedAt, which the callback writes and main reads. All four are
    // declared before the finder, so they are still there while it is destroyed.
    std::mutex mutex;
    std::condition_variable ended;
    uint64_t scansEnded = 0;
    Clock::time_point endedAt;
    CResultFinder finder(
        [&]
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Taken in the callback, so the time main needs to wake up is not counted.
            endedAt = Clock::now();
            ++scansEnded;
            ended.notify_all();
        });

    std::printf("%-36s %-8s %8s %10s %9s %6s %10s %9s\n", "query", "text", "matches", "search ms",
                "floor ms", "ratio", "finder ms", "start ms");
    bool same = true;
    for (const BenchQuery& bench : queries)
    {
        // Stays false, so every search runs to its end.
        const std::atomic<bool> cancel{false};
        std::vector<SearchMatch> found;
        const double search = BestMilliseconds(
            [&]
            {
                // Clearing keeps the capacity, so later rounds need not grow the vector again.
                found.clear();
                FindInRows(store, 0, store.GetRowCount(), 0, bench.query, found, cancel);
            });
        std::vector<SearchMatch> floorFound;
        const double floor = BestMilliseconds(
            [&]
            {
                floorFound.clear();
                ScanCellTexts(texts, bench.query, floorFound);
            });
        same = same && found == floorFound;

        double finderTime = 1e12;
        double startTime = 1e12;
        for (int round = 0; round < kRounds; ++round)
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Read before Start: a scan that ends before main waits has already raised the count,
            // and the wait returns at once. Read afterwards, the count could include this scan and
            // the wait would never end. The mutex is released during Start so that the callback
            // can take it.
            const uint64_t before = scansEnded;
            lock.unlock();
            const Clock::time_point begin = Clock::now();
            finder.Start(bench.query, store);
            startTime = std::min(startTime, Milliseconds(Clock::now() - begin));
            lock.lock();
            ended.wait(lock, [&] { return scansEnded > before; });
            finderTime = std::min(finderTime, Milliseconds(endedAt - begin));
            lock.unlock();
            finder.Update(store);
            // Asked after Update in every round. Only the number of matches is compared here, not
            // the rows themselves.
            same = same && finder.IsComplete() && finder.GetMatchCount() == found.size();
        }
        std::printf("%-36s %-8s %8zu %10.1f %9.1f %6.2f %10.1f %9.1f\n", bench.what,
                    ("\"" + bench.query.text + "\"").c_str(), found.size(), search, floor,
                    search / floor, finderTime, startTime);
    }
    finder.Stop();
    // The table is already printed by now; the exit status tells a script that its times compare
    // unequal work.
    if (!same)
    {
        std::fprintf(stderr, "bench: the search, the floor and the finder found different rows\n");
        return 1;
    }
    return 0;
}
