#include "plot/PlotIndex.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{

// A row's clock for searching: a row without one reads as the next row that
// has one, and as later than every clock when none follows.
double SearchClock(const CPlotRows& rows, size_t row)
{
    const size_t count = rows.GetRowCount();
    for (int64_t clock = 0; row < count; ++row)
    {
        if (rows.GetRowClock(row, clock))
        {
            return static_cast<double>(clock);
        }
    }
    return HUGE_VAL;
}

} // namespace

size_t FindRowAtClock(const CPlotRows& rows, double clock, size_t from)
{
    const size_t count = rows.GetRowCount();
    if (from >= count || SearchClock(rows, from) >= clock)
    {
        return std::min(from, count);
    }
    // Galloping from `from`: the next column's rows are usually near.
    size_t low = from;
    size_t step = 1;
    size_t high = from + step;
    while (high < count && SearchClock(rows, high) < clock)
    {
        low = high;
        step *= 2;
        high = from + step;
    }
    high = std::min(high, count);
    // Now the row at low is before the clock, the row at high is not (or is the end).
    while (high - low > 1)
    {
        const size_t middle = low + (high - low) / 2;
        if (SearchClock(rows, middle) < clock)
        {
            low = middle;
        }
        else
        {
            high = middle;
        }
    }
    return high;
}

CPlotIndex::CPlotIndex() : m_levels(kLevels)
{
    for (unsigned level = 0; level < kLevels; ++level)
    {
        m_levels[level].bits = kFanOutBits * (level + 1);
    }
}

void CPlotIndex::Restart(uint64_t from)
{
    for (Level& level : m_levels)
    {
        level.blocks.clear();
        level.dropped = 0;
        level.firstBlock = from >> level.bits;
    }
    m_blockClocks.clear();
    m_gone = from;
    m_end = from;
}

void CPlotIndex::DropBefore(uint64_t row)
{
    for (Level& level : m_levels)
    {
        // A block only partly gone stays; a range never takes it whole.
        while (level.Count() > 0 && ((level.firstBlock + 1) << level.bits) <= row)
        {
            ++level.dropped;
            ++level.firstBlock;
        }
        if (level.dropped > level.blocks.size() / 2)
        {
            level.blocks.erase(level.blocks.begin(),
                               level.blocks.begin() + static_cast<std::ptrdiff_t>(level.dropped));
            if (&level == &m_levels.front())
            {
                m_blockClocks.erase(m_blockClocks.begin(),
                                    m_blockClocks.begin() + static_cast<std::ptrdiff_t>(level.dropped));
            }
            level.dropped = 0;
        }
    }
}

void CPlotIndex::Add(uint64_t row, const float (&values)[kPlotChannels], unsigned count)
{
    for (Level& level : m_levels)
    {
        const uint64_t block = row >> level.bits;
        while (level.firstBlock + level.Count() <= block)
        {
            level.blocks.emplace_back();
        }
        PlotSpan& span = level.blocks[level.dropped + static_cast<size_t>(block - level.firstBlock)];
        for (unsigned channel = 0; channel < count; ++channel)
        {
            span.channels[channel].Add(values[channel]);
        }
    }
}

bool CPlotIndex::CatchUp(const CPlotRows& rows)
{
    const uint64_t gone = rows.GetRowsGone();
    bool changed = false;
    if (!m_started || rows.GetClearCount() != m_clearCount)
    {
        m_started = true;
        m_clearCount = rows.GetClearCount();
        Restart(gone);
        changed = true;
    }
    if (gone > m_end)
    {
        // Rows left before they were taken in: begin after them.
        Restart(gone);
        changed = true;
    }
    else if (gone > m_gone)
    {
        DropBefore(gone);
        m_gone = gone;
        changed = true;
    }
    const uint64_t end = gone + rows.GetRowCount();
    float values[kPlotChannels];
    Level& finest = m_levels.front();
    for (; m_end < end; ++m_end)
    {
        const size_t row = static_cast<size_t>(m_end - gone);
        const unsigned count = rows.GetResultValues(row, values);
        if (count > 0)
        {
            Add(m_end, values, count);
        }
        // Every row has its block, so that the clocks line up with the blocks.
        const uint64_t block = m_end >> finest.bits;
        while (finest.firstBlock + finest.Count() <= block)
        {
            finest.blocks.emplace_back();
        }
        const size_t slot = finest.dropped + static_cast<size_t>(block - finest.firstBlock);
        while (m_blockClocks.size() <= slot)
        {
            m_blockClocks.push_back(m_blockClocks.empty() ? INT64_MIN : m_blockClocks.back());
        }
        int64_t clock = 0;
        if (rows.GetRowClock(row, clock))
        {
            m_blockClocks[slot] = std::max(m_blockClocks[slot], clock);
        }
        changed = true;
    }
    return changed;
}

void CPlotIndex::TakeUnit(const CPlotRows& rows, uint64_t gone, unsigned level, uint64_t row,
                          PlotSpan& span) const
{
    if (level > 0)
    {
        const Level& blocks = m_levels[level - 1];
        span.Add(blocks.At(row >> blocks.bits));
        return;
    }
    float values[kPlotChannels];
    const unsigned count = rows.GetResultValues(static_cast<size_t>(row - gone), values);
    for (unsigned channel = 0; channel < count; ++channel)
    {
        span.channels[channel].Add(values[channel]);
    }
}

size_t CPlotIndex::FindRowAtClock(const CPlotRows& rows, double clock, size_t from) const
{
    const uint64_t gone = rows.GetRowsGone();
    const Level& finest = m_levels.front();
    if (!m_started || rows.GetClearCount() != m_clearCount || gone != m_gone)
    {
        return ::FindRowAtClock(rows, clock, from);
    }
    // The blocks from the one holding `from` to the last taken in.
    const uint64_t fromBlock = (gone + from) >> finest.bits;
    if (fromBlock < finest.firstBlock)
    {
        return ::FindRowAtClock(rows, clock, from);
    }
    const size_t begin = finest.dropped + static_cast<size_t>(fromBlock - finest.firstBlock);
    const size_t end = std::min(m_blockClocks.size(), finest.blocks.size());
    if (begin >= end)
    {
        return ::FindRowAtClock(rows, clock, from);
    }
    // Galloping, then halving: the first block whose newest clock reaches it.
    size_t low = begin;
    size_t step = 1;
    size_t high = begin;
    while (high < end && static_cast<double>(m_blockClocks[high]) < clock)
    {
        low = high;
        high = begin + step;
        step *= 2;
    }
    high = std::min(high, end);
    while (low < high)
    {
        const size_t middle = low + (high - low) / 2;
        if (static_cast<double>(m_blockClocks[middle]) < clock)
        {
            low = middle + 1;
        }
        else
        {
            high = middle;
        }
    }
    // Its rows, or those after the last block, are searched one by one.
    const uint64_t blockStart = (finest.firstBlock + (low - finest.dropped)) << finest.bits;
    // Past the last block taken in, the rows after it.
    size_t start = static_cast<size_t>(
        std::min<uint64_t>(std::max<uint64_t>(blockStart, gone + from) - gone, rows.GetRowCount()));
    // Rows without a time just before it read as its clock too.
    for (int64_t ignored = 0; start > from && !rows.GetRowClock(start - 1, ignored);)
    {
        --start;
    }
    return ::FindRowAtClock(rows, clock, start);
}

PlotSpan CPlotIndex::Span(const CPlotRows& rows, size_t first, size_t last) const
{
    PlotSpan span;
    // Numbered since the clear, as the blocks are. Blocks of another clear's
    // rows are never taken.
    const uint64_t gone = rows.GetRowsGone();
    uint64_t low = gone + first;
    uint64_t high = gone + last;
    // Rows not taken in yet are read one by one.
    const bool current = m_started && rows.GetClearCount() == m_clearCount;
    const uint64_t indexed = current ? std::max(low, std::min(high, m_end)) : low;
    for (uint64_t row = indexed; row < high; ++row)
    {
        TakeUnit(rows, gone, 0, row, span);
    }
    high = indexed;
    // From single rows upwards: at each level, the units up to the next
    // larger block's edge at both ends, then the larger blocks between.
    for (unsigned level = 0; low < high; ++level)
    {
        const uint64_t unit = uint64_t{1} << (kFanOutBits * level);
        if (level == kLevels)
        {
            for (; low < high; low += unit)
            {
                TakeUnit(rows, gone, level, low, span);
            }
            break;
        }
        const uint64_t larger = unit << kFanOutBits;
        const uint64_t lowEdge = (low + larger - 1) & ~(larger - 1);
        const uint64_t highEdge = high & ~(larger - 1);
        if (lowEdge >= highEdge)
        {
            // No larger block fits: the rest in units of this level.
            for (; low < high; low += unit)
            {
                TakeUnit(rows, gone, level, low, span);
            }
            break;
        }
        for (; low < lowEdge; low += unit)
        {
            TakeUnit(rows, gone, level, low, span);
        }
        for (uint64_t row = highEdge; row < high; row += unit)
        {
            TakeUnit(rows, gone, level, row, span);
        }
        high = highEdge;
    }
    return span;
}
