#include "plot/PlotIndex.h"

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
        level.firstBlock = from >> level.bits;
    }
    m_gone = from;
    m_end = from;
}

void CPlotIndex::DropBefore(uint64_t row)
{
    for (Level& level : m_levels)
    {
        // A block only partly gone stays; a range never takes it whole.
        while (!level.blocks.empty() && ((level.firstBlock + 1) << level.bits) <= row)
        {
            level.blocks.pop_front();
            ++level.firstBlock;
        }
    }
}

void CPlotIndex::Add(uint64_t row, const float (&values)[kPlotChannels], unsigned count)
{
    for (Level& level : m_levels)
    {
        const uint64_t block = row >> level.bits;
        while (level.firstBlock + level.blocks.size() <= block)
        {
            level.blocks.emplace_back();
        }
        PlotSpan& span = level.blocks[block - level.firstBlock];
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
    for (; m_end < end; ++m_end)
    {
        const unsigned count = rows.GetResultValues(static_cast<size_t>(m_end - gone), values);
        if (count > 0)
        {
            Add(m_end, values, count);
        }
        changed = true;
    }
    return changed;
}

PlotSpan CPlotIndex::Span(const CPlotRows& rows, size_t first, size_t last) const
{
    PlotSpan span;
    // Numbered since the clear, as the blocks are. Blocks of another clear's
    // rows are never taken.
    const uint64_t gone = rows.GetRowsGone();
    const bool current = m_started && rows.GetClearCount() == m_clearCount;
    uint64_t row = gone + first;
    const uint64_t end = gone + last;
    float values[kPlotChannels];
    while (row < end)
    {
        bool taken = false;
        for (unsigned index = kLevels; index-- > 0;)
        {
            const Level& level = m_levels[index];
            const uint64_t size = uint64_t{1} << level.bits;
            const uint64_t block = row >> level.bits;
            if (current && (row & (size - 1)) == 0 && row + size <= end && row + size <= m_end &&
                block >= level.firstBlock && block - level.firstBlock < level.blocks.size())
            {
                span.Add(level.blocks[block - level.firstBlock]);
                row += size;
                taken = true;
                break;
            }
        }
        if (!taken)
        {
            const unsigned count = rows.GetResultValues(static_cast<size_t>(row - gone), values);
            for (unsigned channel = 0; channel < count; ++channel)
            {
                span.channels[channel].Add(values[channel]);
            }
            ++row;
        }
    }
    return span;
}
