// Lowest and highest values of the result rows over any range of rows, in a
// time that does not grow with the range: a pyramid of blocks of 16, 256,
// 4096, ... rows, each keeping its rows' span. It keeps about two bytes a row
// and none of the rows' values themselves; rows at a range's ragged ends are
// read from the rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "plot/PlotSpan.h"

class CPlotIndex
{
public:
    CPlotIndex();

    // Takes in the rows added since the last call, and lets go of the blocks
    // of rows that left or were cleared. True when anything changed.
    bool CatchUp(const CPlotRows& rows);

    // The span of the result values in rows [first, last), as numbered now.
    PlotSpan Span(const CPlotRows& rows, size_t first, size_t last) const;

private:
    static constexpr unsigned kFanOutBits = 4;
    static constexpr unsigned kLevels = 7;

    struct Level
    {
        unsigned bits = 0; // a block holds 1 << bits rows
        uint64_t firstBlock = 0;
        std::deque<PlotSpan> blocks;
    };
    void Restart(uint64_t from);
    void DropBefore(uint64_t row);
    void Add(uint64_t row, const float (&values)[kPlotChannels], unsigned count);

    std::vector<Level> m_levels;
    bool m_started = false;
    uint64_t m_clearCount = 0;
    // Rows by their number since the clear: those before m_gone left, those
    // from m_end on are not taken in yet.
    uint64_t m_gone = 0;
    uint64_t m_end = 0;
};
