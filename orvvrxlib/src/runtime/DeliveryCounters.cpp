/*
 * Keeps a table of counts per session handle and kind, filled by add() and read as totals or as a
 * list of handles. Every access to the table takes the mutex, so callers on different threads need
 * no lock of their own.
 */
#include "runtime/DeliveryCounters.h"

namespace orvvrx
{

DeliveryCounters& DeliveryCounters::instance()
{
    // Never destroyed: library threads may still count while the process ends.
    static DeliveryCounters* counters = new DeliveryCounters;
    return *counters;
}

void DeliveryCounters::add(int64_t session, int64_t kind)
{
    // kind becomes an array index below, so with seven kinds only 0 to 6 get through.
    if (kind < 0 || kind >= kCounterKinds)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The first count of a session creates its row, zeroed by the map.
    ++counts_[session][static_cast<size_t>(kind)];
}

DeliveryCounters::Counts DeliveryCounters::counts(int64_t session) const
{
    Counts total{};
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [handle, counts] : counts_)
    {
        if (session == -1 || session == handle)
        {
            for (size_t kind = 0; kind < total.size(); ++kind)
            {
                total[kind] += counts[kind];
            }
        }
    }
    return total;
}

std::vector<int64_t> DeliveryCounters::sessions() const
{
    std::vector<int64_t> handles;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& item : counts_)
    {
        handles.push_back(item.first);
    }
    return handles;
}

void DeliveryCounters::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    counts_.clear();
}

} // namespace orvvrx
