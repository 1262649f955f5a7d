// Finding a text in the result list's rows: the search finds what a plain
// scan of every cell's text finds, and the background finder keeps its
// matches so while rows come, leave over the limit and are cleared.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/SensorData.h"
#include "gui/ResultFinder.h"
#include "gui/ResultSearch.h"
#include "gui/ResultStore.h"
#include "support/any_record.h"
#include "support/result_rows.h"

namespace
{

using vrxtest::Filled;
using vrxtest::MakeArray;
using vrxtest::MakeString;
using vrxtest::WithGroupParam;

// The child value that means the row itself. Loops over a row's lines start here and count up, so
// the row's own cells come before child 0.
constexpr int64_t kOwnRow = CResultRows::OWN_ROW;

// Turns matches into text so that a failed comparison shows both lists. Row 12's child 3 prints as
// "12/3 ", and the order of the matches counts too.
std::string Printed(const std::vector<SearchMatch>& matches)
{
    std::string text;
    for (const SearchMatch& match : matches)
    {
        text += std::to_string(match.number) + "/" + std::to_string(match.child) + " ";
    }
    return text;
}

// The plain scan: every cell of every line made and looked through.
std::vector<SearchMatch> BruteForce(const CResultRows& rows, uint64_t firstNumber,
                                    const SearchQuery& query)
{
    // Folds the ASCII letters A to Z alone, so 'I' equals 'i', while the bytes of a multi-byte
    // UTF-8 letter have to match exactly.
    const auto fold = [&query](char byte)
    { return !query.matchCase && byte >= 'A' && byte <= 'Z' ? char(byte - 'A' + 'a') : byte; };
    const auto holds = [&](const std::string& cell)
    {
        // std::search finds an empty text at the start of any cell, so without this check an empty
        // query would match every line that has a non-empty cell.
        return !query.text.empty() &&
               std::search(cell.begin(), cell.end(), query.text.begin(), query.text.end(),
                           [&](char a, char b) { return fold(a) == fold(b); }) != cell.end();
    };
    std::vector<SearchMatch> matches;
    for (size_t row = 0; row < rows.GetRowCount(); ++row)
    {
        // Leaves out the row together with its children, since a child has no kind of its own.
        if (!query.kinds.test(rows.GetRowKind(row)))
        {
            continue;
        }
        // Cast to the signed type of kOwnRow, so that the loop below compares like with like.
        const int64_t children = static_cast<int64_t>(rows.GetChildCount(row));
        for (int64_t child = kOwnRow; child < children; ++child)
        {
            for (unsigned column = 0; column < RESULT_COLUMN_COUNT; ++column)
            {
                std::string cell;
                // AppendText adds to the string it is given, so each column starts with a fresh
                // one. Otherwise a query could match across two cells.
                rows.AppendText(cell, row, child, column);
                if (holds(cell))
                {
                    // One match per line is enough, however many of its columns hold the text,
                    // hence the break. With firstNumber 1000, index 3 is reported as row 1003.
                    matches.push_back(SearchMatch{firstNumber + row, child});
                    break;
                }
            }
        }
    }
    return matches;
}

// Runs the real search over all the rows with a cancel flag that stays false, as the counterpart
// of BruteForce.
std::vector<SearchMatch> Find(const CResultRows& rows, const SearchQuery& query,
                              uint64_t firstNumber = 0)
{
    std::vector<SearchMatch> matches;
    const std::atomic<bool> cancel{false};
    FindInRows(rows, 0, rows.GetRowCount(), firstNumber, query, matches, cancel);
    return matches;
}

// The kinds of a type group, as the find bar restricts a search.
RowKindSet GroupKinds(const char* key)
{
    for (const RowTypeGroup& group : RowTypeGroups())
    {
        if (std::string(group.key) == key)
        {
            return KindsOf(group);
        }
    }
    // Marks the test as failed but lets it go on. The empty set returned allows no kind of row, so
    // a misspelt key cannot pass as a search of everything.
    ADD_FAILURE() << "no type group " << key;
    return RowKindSet();
}

// Every kind of row, with the values at the edges of what their texts show:
// negative and large times, numbers and floats that are not finite.
class ResultSearchTest : public ::testing::Test
{
protected:
    // Runs once for the whole suite. The tests share this store and just read it, so its contents
    // must not depend on which of them runs first.
    static void SetUpTestSuite()
    {
        s_store = new CResultStore();
        // The times are picked for their texts: 3723004 ms is 1 h + 2 min + 3 s + 4 ms, or
        // 01:02:03:004, and 360000000 ms is exactly 100 hours, which shows that hours run on past
        // a day.
        const std::vector<CSensorData*> records = {
            WithGroupParam(new CSensorError(-113, 3723004), 1, 1),
            new CSensorState(2, 0),
            new CSensorState(7, 1),
            new CSensorStillAlive(3, 360000000),
            WithGroupParam(new CSensorCmdSend(wxString::FromUTF8(u8"\u00b5W Gr\u00f6\u00dfe "
                                                                 u8"\u2603 INIT:imm"),
                                              -5),
                           -3, 7),
            WithGroupParam(new CSensorCmdAck(int64_t(1) << 40), 2, 9),
            MakeString("single line answer", 5),
            MakeString("Line one\n  Line TWO  \n\nlast line: 12.5e-03\n", 6),
            Filled<CSensorResult>(new CSensorResult(7),
                                  [](CSensorResult& r)
                                  {
                                      // In exponent form this value starts with 1.25, so the query
                                      // "12.5" has to find the text record's "12.5e-03" and not
                                      // this row.
                                      r.m_value1 = 12.5f;
                                      r.m_value2 = -1e-3f;
                                      // Not a number, for the query "nan"; the infinities in the
                                      // next records serve the same purpose.
                                      r.m_value3 = std::nanf("");
                                  }),
            Filled<CSensorResult>(WithGroupParam(new CSensorResult(8), 4, 2),
                                  [](CSensorResult& r)
                                  {
                                      r.m_value1 = INFINITY;
                                      r.m_value2 = -0.0f;
                                      r.m_value3 = FLT_MAX;
                                  }),
            Filled<CSensorFloatLimit>(new CSensorFloatLimit(9),
                                      [](CSensorFloatLimit& r)
                                      {
                                          r.m_value1 = -INFINITY;
                                          // The smallest float above zero, a subnormal one, which
                                          // prints as 1.401298e-45.
                                          r.m_value2 = FLT_TRUE_MIN;
                                          r.m_value3 = 1.0f;
                                      }),
            Filled<CSensorFloatParam>(new CSensorFloatParam(10),
                                      [](CSensorFloatParam& r) { r.m_value = 1.25e-3f; }),
            MakeArray({1e-3f, 2.5f, -7.0f, 0.0f}, false, 11),
            MakeArray({0.125f, 1e10f}, true, 12),
            Filled<CSensorEnumParam>(new CSensorEnumParam(13),
                                     [](CSensorEnumParam& r) { r.m_value = 0x12ab; }),
            Filled<CSensorEnumParam>(new CSensorEnumParam(14), [](CSensorEnumParam& r)
                                     { r.m_value = std::numeric_limits<int64_t>::min(); }),
            Filled<CSensorLongParam>(new CSensorLongParam(15),
                                     [](CSensorLongParam& r) { r.m_value = -9876543210; }),
            Filled<CSensorEnumLimit>(new CSensorEnumLimit(16),
                                     [](CSensorEnumLimit& r)
                                     {
                                         r.m_value1 = 1;
                                         r.m_value2 = -1;
                                     }),
            Filled<CSensorLongLimit>(new CSensorLongLimit(17),
                                     [](CSensorLongLimit& r)
                                     {
                                         r.m_value1 = 10;
                                         r.m_value2 = 200;
                                         r.m_value3 = 0xabcdef;
                                     }),
            new CSensorBinBlock(42, 18),
            Filled<CSensorFeature>(new CSensorFeature(19),
                                   [](CSensorFeature& r) { r.m_value = 0xdeadbeefcafe; }),
            new vrxtest::CAnyRecord(99, "odd type text", 20),
            new vrxtest::CAnyRecord(300, "beyond a byte", 21),
            new vrxtest::CAnyRecord(SDT_UNKNOWN, "Unknown record", 22),
        };
        for (CSensorData* record : records)
        {
            // The record is passed by reference and deleted straight after, so the store has to
            // have taken what it needs by the time AddRecord returns.
            s_store->AddRecord(*record);
            delete record;
        }
        // A note is made first and gets its text in a second step; AddNote's result tells
        // SetNoteText which note is meant.
        s_store->SetNoteText(s_store->AddNote(),
                             wxString::FromUTF8(u8"Connected to sensor #1 \u2014 Gr\u00f6\u00dfe"));
    }

    static void TearDownTestSuite()
    {
        delete s_store;
        s_store = nullptr;
    }

    // Static because SetUpTestSuite and TearDownTestSuite run without a test object.
    static CResultStore* s_store;
};

CResultStore* ResultSearchTest::s_store = nullptr;

// One query with what is expected of it. The matches themselves come from BruteForce, so a case
// states just whether there are some.
struct QueryCase
{
    const char* name;
    std::string text;
    bool matchCase;
    RowKindSet kinds;
    // The case finds something, so that it shows what it is about.
    bool findsSome;
};

TEST_F(ResultSearchTest, FindsWhatAPlainScanOfEveryCellFinds)
{
    const RowKindSet all = AllRowKinds();
    // Cases in pairs show one rule from both sides. "0x000012AB" finds the value 0x12ab when case
    // is ignored and nothing when it counts, because the digits are shown in lower case. The sharp
    // s and the o with its dots have to match byte for byte, so "GRößE" finds "Größe" but "GRÖSSE"
    // does not.
    const std::vector<QueryCase> cases = {
        {"a word in any case", "init", false, all, true},
        {"the same word by case", "init", true, all, false},
        {"the word as written, by case", "INIT", true, all, true},
        {"a command name", "buffer:count", false, all, true},
        {"brackets of names, counts and texts", "[", false, all, true},
        {"a type tag", "resarr", false, all, true},
        {"a plain array's element", "2.500000e+00", false, all, true},
        {"an element's three values", "e-01; 2", false, all, true},
        {"a line of a text", "line two", false, all, true},
        {"a text's first line with its mark", "one [...]", false, all, true},
        {"a number in a text, not in a float", "12.5", false, all, true},
        {"an exponent", "e-03", false, all, true},
        {"not finite values", "nan", false, all, true},
        {"a negative infinity", "-inf", false, all, true},
        {"the smallest float", "1.401298e-45", false, all, true},
        {"between a row's values", "; -", false, all, true},
        {"a time", "01:02:03:004", false, all, true},
        {"a child's index", "3:", false, all, true},
        {"hours past a day", "100:00:00:000", false, all, true},
        {"a negative time", "-00:00:00:005", false, all, true},
        {"a negative group", "-3/7", false, all, true},
        {"a hex value", "0x000012AB", false, all, true},
        {"a hex value by case", "0x000012AB", true, all, false},
        {"the top of a hex value", "8000000000000000", false, all, true},
        {"a long value", "-9876543210", false, all, true},
        {"a count", "Binblock[42]", false, all, true},
        {"a state", "State: Wait", false, all, true},
        {"an unknown state", "unknown State", false, all, true},
        {"a code beyond a byte", "beyond", false, all, true},
        {"a note", "sensor #1", false, all, true},
        {"non-ASCII text in any case", u8"GR\u00f6\u00dfE", false, all, true},
        {"non-ASCII letters compare exactly", u8"GR\u00d6SSE", false, all, false},
        {"the start of a cell", u8"\u00b5W", false, all, true},
        {"the end of a cell", "imm", false, all, true},
        {"a whole cell", "Ack", true, all, true},
        {"longer than any cell", std::string(300, 'e'), false, all, false},
        {"a text that never occurs", "zebra", false, all, false},
        {"only arrays", "e+0", false, GroupKinds("Arrays"), true},
        {"only texts", "line", false, GroupKinds("Texts"), true},
        {"only results, not the text's number", "e-03", false, GroupKinds("Results"), true},
        {"no kind at all", "e", false, RowKindSet(), false},
        {"no text", "", false, all, false},
    };
    for (const QueryCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        const SearchQuery query{test.text, test.matchCase, test.kinds};
        const std::vector<SearchMatch> expected = BruteForce(*s_store, 0, query);
        // Comparing the printed lists checks the order as well: rows ascending, and a row's own
        // line before its children.
        EXPECT_EQ(Printed(Find(*s_store, query)), Printed(expected));
        // Two empty lists would also be equal, so this catches a case that has stopped finding
        // what it was written for.
        EXPECT_EQ(!expected.empty(), test.findsSome);
    }
}

TEST_F(ResultSearchTest, FindsWhatAPlainScanFindsForRandomQueries)
{
    // Pieces of the cells themselves, in either case, and strings of the
    // bytes numbers are written with, which the shapes of cells tell apart.
    std::mt19937 random(20261217);
    // The cells to cut pieces from. Empty ones are left out, because a start position could not be
    // picked in them.
    std::vector<std::string> cells;
    for (size_t row = 0; row < s_store->GetRowCount(); ++row)
    {
        const int64_t children = static_cast<int64_t>(s_store->GetChildCount(row));
        for (int64_t child = kOwnRow; child < children; ++child)
        {
            for (unsigned column = 0; column < RESULT_COLUMN_COUNT; ++column)
            {
                std::string cell;
                s_store->AppendText(cell, row, child, column);
                if (!cell.empty())
                {
                    cells.push_back(cell);
                }
            }
        }
    }
    const std::string numberBytes = "0123456789.:;/-+ exXaAbfinF[]y";
    // Gives a number from 0 to count - 1. The count must not be 0, since count - 1 would wrap
    // round to the largest size_t. The generator's seed is fixed, so a failing round comes back on
    // the next run.
    auto pick = [&random](size_t count)
    { return std::uniform_int_distribution<size_t>(0, count - 1)(random); };
    for (int round = 0; round < 3000; ++round)
    {
        SearchQuery query;
        // Even rounds use pieces of real cells, which are bound to occur when case is ignored and
        // the kinds are not restricted. Odd rounds use made-up strings, which often occur nowhere.
        if (round % 2 == 0)
        {
            const std::string& cell = cells[pick(cells.size())];
            const size_t start = pick(cell.size());
            // The piece is 1 to 12 bytes long and stays inside the cell. In a cell of 8 bytes with
            // start 6, two bytes are left, pick(2) gives 0 or 1, and the length is 1 or 2.
            query.text = cell.substr(start, 1 + pick(std::min<size_t>(12, cell.size() - start)));
            for (char& byte : query.text)
            {
                // The cast is needed because isalpha is undefined for a negative char. Flipping
                // bit 0x20 changes the case of an ASCII letter: 'a' is 0x61 and 'A' is 0x41.
                if (std::isalpha(static_cast<unsigned char>(byte)) && pick(2) == 0)
                {
                    byte = static_cast<char>(byte ^ 0x20);
                }
            }
        }
        else
        {
            const size_t length = 1 + pick(6);
            for (size_t index = 0; index < length; ++index)
            {
                query.text += numberBytes[pick(numberBytes.size())];
            }
        }
        query.matchCase = pick(3) == 0;
        // In about one round of four the kinds are restricted; otherwise the query keeps its
        // default set.
        if (pick(4) == 0)
        {
            // Some of the kinds the rows have.
            query.kinds.reset();
            for (size_t row = 0; row < s_store->GetRowCount(); ++row)
            {
                // A kind that several rows share is drawn once for each of them, and the last draw
                // stands.
                query.kinds.set(s_store->GetRowKind(row), pick(2) == 0);
            }
        }
        SCOPED_TRACE("\"" + query.text + "\" case " + std::to_string(query.matchCase));
        // ASSERT ends the test at the first query that differs, and the trace above names its text
        // and case setting.
        ASSERT_EQ(Printed(Find(*s_store, query)), Printed(BruteForce(*s_store, 0, query)));
    }
}

TEST_F(ResultSearchTest, NumbersRowsFromTheFirstNumberInARangeAndInASnapshot)
{
    const SearchQuery query{"e", false, AllRowKinds()};
    const size_t first = 5;
    const size_t last = 20;
    std::vector<SearchMatch> expected;
    for (const SearchMatch& match : BruteForce(*s_store, 0, query))
    {
        // The range is half open: row 5 is in it, row 20 is not. Row 7 gets the number 7 - 5 +
        // 1000 = 1002, and the child index stays as it is.
        if (match.number >= first && match.number < last)
        {
            expected.push_back(SearchMatch{match.number - first + 1000, match.child});
        }
    }
    ASSERT_FALSE(expected.empty());
    const std::atomic<bool> cancel{false};
    std::vector<SearchMatch> inRange;
    // The first number belongs to the first row of the range, not to row 0 of the store.
    FindInRows(*s_store, first, last, 1000, query, inRange, cancel);
    EXPECT_EQ(Printed(inRange), Printed(expected));
    // In the snapshot the rows count from 0 again, so searching all of it from 1000 has to give
    // the same numbers as the range did.
    const std::unique_ptr<CResultRows> snapshot = s_store->Snapshot(first, last);
    EXPECT_EQ(Printed(Find(*snapshot, query, 1000)), Printed(expected));
}

// The flag is set before the search begins. The query "e" does have matches in this store, so an
// empty result comes from the cancelling.
TEST_F(ResultSearchTest, ACancelledSearchAddsNothing)
{
    const std::atomic<bool> cancel{true};
    std::vector<SearchMatch> matches;
    FindInRows(*s_store, 0, s_store->GetRowCount(), 0, SearchQuery{"e"}, matches, cancel);
    EXPECT_TRUE(matches.empty());
}

// The finder over a store the test fills, waiting for its scans on the
// callback's count.
class ResultFinderTest : public ::testing::Test
{
protected:
    // Rows numbered on: mostly results, with sends, texts of three lines and
    // arrays of five elements among them.
    void AddRows(int count)
    {
        // m_next runs on from one call to the next and serves as the record's time too, so a row's
        // contents follow from its number as long as the count is not reset.
        for (int index = 0; index < count; ++index, ++m_next)
        {
            std::unique_ptr<CSensorData> record;
            if (m_next % 50 == 7)
            {
                auto* array = new CSensorResultArray(5, false, m_next);
                for (int element = 0; element < 5; ++element)
                {
                    // Array row 57 holds the values 57 to 61.
                    array->m_values1[element] = static_cast<float>(m_next + element);
                }
                record.reset(array);
            }
            else if (m_next % 30 == 3)
            {
                // Row 33 becomes the three lines "answer 33", "power 5" and "end", as 33 % 7 is 5.
                record.reset(MakeString("answer " + std::to_string(m_next) + "\npower " +
                                            std::to_string(m_next % 7) + "\nend",
                                        m_next));
            }
            else if (m_next % 7 == 0)
            {
                // Reached when neither test above applied: 14 is a send, but 7 is an array and 63
                // a text although both divide by 7.
                record.reset(
                    new CSensorCmdSend("MEASure:POWer? " + std::to_string(m_next), m_next));
            }
            else
            {
                auto* result = new CSensorResult(m_next);
                result->m_value1 = static_cast<float>(m_next);
                record.reset(result);
            }
            m_store.AddRecord(*record);
            // Checked after every record, so rows leave one by one while others are added, and
            // GetRowsGone grows with them.
            if (m_store.IsOverRowLimit())
            {
                m_store.DropRowsOverLimit();
            }
        }
    }

    std::vector<SearchMatch> Expected(const SearchQuery& query) const
    {
        // The store's indexes start at 0 again after rows have left, so the count of rows gone is
        // added. With 3000 gone, index 0 is row number 3000.
        return BruteForce(m_store, m_store.GetRowsGone(), query);
    }

    // GetMatch gives the row as an index into the store. Adding the rows gone turns it into the
    // number that Expected uses, so the two lists can be compared.
    std::vector<SearchMatch> Found() const
    {
        std::vector<SearchMatch> found;
        for (size_t index = 0; index < m_finder.GetMatchCount(); ++index)
        {
            const auto [row, child] = m_finder.GetMatch(index);
            found.push_back(SearchMatch{m_store.GetRowsGone() + row, child});
        }
        return found;
    }

    uint64_t ScansEnded()
    {
        // The finder's callback changes the count under the same mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_scansEnded;
    }

    // Updates as the window does on scanEnded until every row is searched.
    bool Settle()
    {
        for (;;)
        {
            // Read before Update, so that a scan which ends between Update and the wait below is
            // still noticed. Read afterwards, its end would be missed and the wait would run into
            // the timeout.
            const uint64_t seen = ScansEnded();
            m_finder.Update(m_store);
            // One scan may not be enough: rows added while it ran are still to be searched, so the
            // loop updates and waits again until nothing is left.
            if (m_finder.IsComplete())
            {
                return true;
            }
            std::unique_lock<std::mutex> lock(m_mutex);
            // The predicate guards against spurious wake-ups. After 20 seconds without a scan
            // ending, the caller's ASSERT fails instead of the test hanging.
            if (!m_ended.wait_for(lock, std::chrono::seconds(20),
                                  [&] { return m_scansEnded > seen; }))
            {
                return false;
            }
        }
    }

    CResultStore m_store;
    int64_t m_next = 0;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    uint64_t m_scansEnded = 0;
    // Declared last so that it is destroyed first. Its callback uses the mutex, the condition and
    // the count, which have to outlive a scan that is still running.
    CResultFinder m_finder{[this]
                           {
                               std::lock_guard<std::mutex> lock(m_mutex);
                               ++m_scansEnded;
                               m_ended.notify_all();
                           }};
};

TEST_F(ResultFinderTest, CatchesUpWithRowsAddedDuringAndAfterAScan)
{
    // Ignoring case, this finds the sends, which contain "POWer", and the second line of each
    // text, but not a text's own row, which shows the first line alone.
    const SearchQuery query{"power"};
    AddRows(20000);
    m_finder.Start(query, m_store);
    EXPECT_TRUE(m_finder.IsActive());
    // Its scan has only just begun; rows added now are not in it.
    EXPECT_FALSE(m_finder.IsComplete());
    AddRows(3000);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Printed(Found()), Printed(Expected(query)));

    AddRows(100);
    m_finder.Update(m_store);
    // Update has noticed the 100 new rows, so the finder is behind again although the earlier scan
    // was finished.
    EXPECT_FALSE(m_finder.IsComplete());
    ASSERT_TRUE(Settle());
    const std::vector<SearchMatch> expected = Expected(query);
    EXPECT_EQ(Printed(Found()), Printed(expected));
    // Makes sure the comparison covers many matches. Of the 23100 rows, 3300 divide by 7; less 66
    // arrays and 110 texts, that leaves 3124 sends. With one line from each of the 770 texts there
    // are 3894.
    EXPECT_GT(expected.size(), size_t(3000));
}

TEST_F(ResultFinderTest, FindsInAMillionRowsTheChildrenAndRowsThatHoldTheText)
{
    AddRows(1000000);
    // The texts' first lines, "answer n": the text's own row shows it (with
    // " [...]") and so does its first child.
    std::vector<SearchMatch> expected;
    // Lists the matches from the rule in AddRows, without BruteForce: the texts are the rows 3,
    // 33, 63 and so on.
    for (int64_t number = 3; number < 1000000; number += 30)
    {
        // rfind with position 0 tests for a beginning. Row 9993 is 333 * 30 + 3, thus a text, and
        // its "answer 9993" holds the words looked for.
        if (number % 50 != 7 && std::to_string(number).rfind("999", 0) == 0)
        {
            expected.push_back(SearchMatch{static_cast<uint64_t>(number), CResultRows::OWN_ROW});
            expected.push_back(SearchMatch{static_cast<uint64_t>(number), 0});
        }
    }
    m_finder.Start(SearchQuery{"ANSWER 999"}, m_store);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Printed(Found()), Printed(expected));
    ASSERT_FALSE(expected.empty());
    // SIZE_MAX as the row stands for no current place: forward then gives the first match, and
    // backward the last.
    EXPECT_EQ(m_finder.FindNext(SIZE_MAX, CResultRows::OWN_ROW, true), 0u);
    EXPECT_EQ(m_finder.FindNext(SIZE_MAX, CResultRows::OWN_ROW, false), expected.size() - 1);
}

TEST_F(ResultFinderTest, DropsTheMatchesOfRowsThatLeftOverTheLimit)
{
    const SearchQuery query{"answer"};
    // Set before any row is added, so that rows have already left when the search starts and
    // indexes differ from row numbers from the outset.
    m_store.SetRowLimit(2000);
    AddRows(5000);
    ASSERT_GT(m_store.GetRowsGone(), 0u);
    m_finder.Start(query, m_store);
    // Rows leave while the scan runs, and after it.
    AddRows(1500);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Printed(Found()), Printed(Expected(query)));
    // Another 2500 rows push out more of those already searched, and their matches have to go with
    // them.
    AddRows(2500);
    ASSERT_TRUE(Settle());
    const std::vector<SearchMatch> expected = Expected(query);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Printed(Found()), Printed(expected));
    // Places are the store's indexes now.
    EXPECT_EQ(m_finder.GetMatch(*m_finder.FindNext(SIZE_MAX, kOwnRow, true)).first,
              expected.front().number - m_store.GetRowsGone());
}

TEST_F(ResultFinderTest, StartsOverAfterAClear)
{
    // Finds the values from 1000 to 9999: 1000 prints as 1.000000e+03.
    const SearchQuery query{"e+03"};
    AddRows(3000);
    m_finder.Start(query, m_store);
    ASSERT_TRUE(Settle());
    ASSERT_GT(m_finder.GetMatchCount(), 0u);

    m_store.Clear();
    // Numbering on from 1000 makes the new rows hold the text again, so matches kept from before
    // the clear could not be told from an empty result by luck.
    m_next = 1000;
    AddRows(40);
    // Start is not called again. The finder keeps its query and has to find out about the clear
    // from Update.
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Printed(Found()), Printed(Expected(query)));

    // A clear while a scan runs: what it finds is of rows gone.
    AddRows(30000);
    // Sets a scan going over the 30000 new rows, which the next line takes away.
    m_finder.Update(m_store);
    m_store.Clear();
    m_next = 1000;
    AddRows(2000);
    ASSERT_TRUE(Settle());
    const std::vector<SearchMatch> expected = Expected(query);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Printed(Found()), Printed(expected));
}

TEST_F(ResultFinderTest, ACancelledStartGivesWayToTheNext)
{
    AddRows(60000);
    {
        // Gone while it scans: the scan is cancelled and its thread joined.
        CResultFinder gone(nullptr);
        // Without a callback nobody is told of the scan's end, and nothing here waits for one.
        gone.Start(SearchQuery{"power"}, m_store);
        // Still incomplete, so the destructor at the end of this block meets a running scan.
        EXPECT_FALSE(gone.IsComplete());
    }
    m_finder.Start(SearchQuery{"power"}, m_store);
    const SearchQuery query{"answer 1"};
    // Replaces the query while the scan for "power" is under way. Matches of the first query must
    // not turn up among those of the second.
    m_finder.Start(query, m_store);
    ASSERT_TRUE(Settle());
    const std::vector<SearchMatch> expected = Expected(query);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Printed(Found()), Printed(expected));

    m_finder.Stop();
    EXPECT_FALSE(m_finder.IsActive());
    EXPECT_EQ(m_finder.GetMatchCount(), 0u);
    AddRows(100);
    // Rows added after Stop are not searched: the update brings back neither the query nor its
    // matches.
    m_finder.Update(m_store);
    EXPECT_EQ(m_finder.GetMatchCount(), 0u);
    EXPECT_FALSE(m_finder.FindNext(SIZE_MAX, kOwnRow, true).has_value());
}

TEST_F(ResultFinderTest, NextAndPreviousWrapRoundBothWays)
{
    const std::vector<CSensorData*> records = {
        new CSensorCmdSend("xyz", 0),         new CSensorResult(1),
        MakeString("a\nxyz here\nb\nxyz", 2), new CSensorResult(3),
        new CSensorCmdSend("xyz", 4),
    };
    for (CSensorData* record : records)
    {
        m_store.AddRecord(*record);
        delete record;
    }
    // The query is in capitals, so the matches also rely on case being ignored by default.
    m_finder.Start(SearchQuery{"XYZ"}, m_store);
    ASSERT_TRUE(Settle());
    // Matches: row 0, row 2's children 1 and 3, row 4.
    ASSERT_EQ(m_finder.GetMatchCount(), 4u);
    // The text's own row shows just its first line, "a", so its matches are the children 1, "xyz
    // here", and 3, "xyz".
    EXPECT_EQ(m_finder.GetMatch(1), std::make_pair(size_t(2), int64_t(1)));
    EXPECT_EQ(m_finder.GetMatch(2), std::make_pair(size_t(2), int64_t(3)));

    // The place to search from, the direction, and the index of the match expected next, counted
    // among the finder's matches.
    struct Step
    {
        size_t row;
        int64_t child;
        bool forward;
        size_t next;
    };
    // The place itself does not count as next: from row 0, a match, forward gives 1. From row 4
    // forward wraps to 0. Child 2 of row 2 has no match, so backward gives child 1, which is match
    // 1. A row's own line comes before its children, so from row 2 itself backward gives 0, not 1
    // or 2.
    const Step steps[] = {
        {SIZE_MAX, kOwnRow, true, 0},
        {SIZE_MAX, kOwnRow, false, 3},
        {0, kOwnRow, true, 1},
        {0, kOwnRow, false, 3},
        {4, kOwnRow, true, 0},
        {4, kOwnRow, false, 2},
        {2, kOwnRow, true, 1},
        {2, kOwnRow, false, 0},
        {2, 1, true, 2},
        {2, 2, false, 1},
        {2, 3, true, 3},
        {3, kOwnRow, false, 2},
        {1, kOwnRow, true, 1},
        {1, kOwnRow, false, 0},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(std::to_string(step.row) + "/" + std::to_string(step.child) +
                     (step.forward ? " forward" : " back"));
        EXPECT_EQ(m_finder.FindNext(step.row, step.child, step.forward), std::optional(step.next));
    }

    m_finder.Start(SearchQuery{"absent"}, m_store);
    ASSERT_TRUE(Settle());
    // With no matches there is nothing to wrap round to, so the result is empty from no place as
    // well as from a given row.
    EXPECT_FALSE(m_finder.FindNext(SIZE_MAX, kOwnRow, true).has_value());
    EXPECT_FALSE(m_finder.FindNext(2, kOwnRow, false).has_value());
}

} // namespace
