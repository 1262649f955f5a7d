// The row store as the plot reads it, in place.
#pragma once

#include "gui/ResultStore.h"
#include "plot/PlotRows.h"

// Lets the plot read a result store through the CPlotRows interface by forwarding its calls,
// without keeping rows of its own. The store is held by reference and must outlive this object.
class CResultPlotRows : public CPlotRows
{
public:
    explicit CResultPlotRows(const CResultStore& store) : m_store(store) {}

    size_t GetRowCount() const override { return m_store.GetRowCount(); }
    uint64_t GetRowsGone() const override { return m_store.GetRowsGone(); }
    uint64_t GetClearCount() const override { return m_store.GetClearCount(); }
    bool GetRowClock(size_t row, int64_t& clock) const override
    {
        return m_store.GetRowClock(row, clock);
    }
    int64_t GetRowClockStart(size_t row) const override { return m_store.GetRowClockStart(row); }
    unsigned GetResultValues(size_t row, float (&values)[kPlotChannels]) const override
    {
        return m_store.GetResultValues(row, values);
    }
    bool GetArray(size_t row, PlotArray& array) const override
    {
        // GetArrayFloats sets a byte pointer by reference, so a local takes it first. array.floats
        // is assigned only on success; after false the caller must not use the array.
        const uint8_t* floats = nullptr;
        if (!m_store.GetArrayFloats(row, floats, array.elements, array.perElement))
        {
            return false;
        }
        array.floats = floats;
        return true;
    }

private:
    const CResultStore& m_store;
};
