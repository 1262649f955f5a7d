// Lowest and highest values of the result rows over any range of rows, in a
// time that does not grow with the range: a pyramid of blocks of 16, 256,
// 4096, ... rows, each keeping its rows' span. It keeps about two bytes a row
// and none of the rows' values themselves; rows at a range's ragged ends are
// read from the rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plot/PlotSpan.h"

// Rows by their time: the first row at or after `from` whose clock is at or
// after `clock`, or the row count. Rows are in time order, as they came; a
// row without a time reads as the next one with a time, or as later than
// every clock when none follows.
size_t FindRowAtClock(const CPlotRows& rows, double clock, size_t from = 0);

class CPlotIndex
{
public:
    CPlotIndex();

    // Takes in the rows added since the last call, and lets go of the blocks
    // of rows that left or were cleared. True when anything changed.
    bool CatchUp(const CPlotRows& rows);

    // The span of the result values in rows [first, last), as numbered now.
    PlotSpan Span(const CPlotRows& rows, size_t first, size_t last) const;

    // As the free FindRowAtClock (PlotColumns.h) finds it, but through the
    // blocks' newest clocks: a frame's searches then read few rows.
    size_t FindRowAtClock(const CPlotRows& rows, double clock, size_t from) const;

private:
    static constexpr unsigned kFanOutBits = 4;
    static constexpr unsigned kLevels = 7;

    struct Level
    {
        unsigned bits = 0; // a block holds 1 << bits rows
        uint64_t firstBlock = 0;
        // From blocks[dropped] on; the blocks before it left with their rows
        // and are let go in bulk.
        std::vector<PlotSpan> blocks;
        size_t dropped = 0;

        size_t Count() const { return blocks.size() - dropped; }
        const PlotSpan& At(uint64_t block) const
        {
            return blocks[dropped + static_cast<size_t>(block - firstBlock)];
        }
    };
    // Adds the span of one unit of level `level` (0: a row, else a block of
    // the pyramid's level - 1) starting at row `row`.
    void TakeUnit(const CPlotRows& rows, uint64_t gone, unsigned level, uint64_t row,
                  PlotSpan& span) const;
    void Restart(uint64_t from);
    void DropBefore(uint64_t row);
    void Add(uint64_t row, const float (&values)[kPlotChannels], unsigned count);

    std::vector<Level> m_levels;
    // Per block of the finest level, the newest clock of its rows or of any
    // block before it: never falling, as rows come in time order.
    std::vector<int64_t> m_blockClocks;
    bool m_started = false;
    uint64_t m_clearCount = 0;
    // Rows by their number since the clear: those before m_gone left, those
    // from m_end on are not taken in yet.
    uint64_t m_gone = 0;
    uint64_t m_end = 0;
};
