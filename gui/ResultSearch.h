// Finding a text in the result list's rows: in the cells' texts exactly as
// the list shows them, without making the texts of cells that cannot hold it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/ResultRows.h"
#include "gui/RowTypes.h"

struct SearchQuery
{
    // UTF-8 as typed; empty finds nothing.
    std::string text;
    // Without it ASCII letters compare without case; other bytes exactly.
    bool matchCase = false;
    // Only rows of these kinds (with their children) are searched.
    RowKindSet kinds = AllRowKinds();
};

struct SearchMatch
{
    // The row's number since the last clear: the store's GetRowsGone() at
    // the snapshot plus the row's index there.
    uint64_t number;
    // CResultRows::OWN_ROW for the row itself.
    int64_t child;

    bool operator==(const SearchMatch& other) const
    {
        return number == other.number && child == other.child;
    }
    bool operator<(const SearchMatch& other) const
    {
        return number != other.number ? number < other.number : child < other.child;
    }
};

// Whether a text holds the query's text, prepared once for many texts: a
// Horspool scan over bytes folded as the query compares them.
class CSearchMatcher
{
public:
    CSearchMatcher(const std::string& text, bool matchCase);

    bool Matches(const char* data, size_t size) const;
    bool Matches(const std::string& text) const { return Matches(text.data(), text.size()); }

    // The query's text, folded.
    const std::string& GetText() const { return m_text; }
    bool GetMatchCase() const { return m_matchCase; }
    // The byte a text's byte compares as.
    uint8_t Fold(uint8_t byte) const { return m_fold[byte]; }

private:
    template <bool Folded> bool Scan(const uint8_t* data, size_t size) const;

    std::string m_text;
    bool m_matchCase;
    uint8_t m_fold[256];
    // How far the scan moves on when the byte under the query's last one is
    // this (folded) byte.
    uint32_t m_shift[256];
};

// Appends the matches among rows [first, last) of rows in list order: the row
// itself when any of its five cells holds the text, then each child line
// whose cells hold it. firstNumber is the number of row first. Stops early
// when cancel is set.
void FindInRows(const CResultRows& rows, size_t first, size_t last, uint64_t firstNumber,
                const SearchQuery& query, std::vector<SearchMatch>& out,
                const std::atomic<bool>& cancel);
