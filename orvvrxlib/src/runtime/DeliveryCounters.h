// How many callbacks the library delivered, per kind and per session, and how
// much unread data a full queue pushed out. Testers compare these with what
// the program shows, so a callback counts only once the program's function
// was actually called.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace orvvrx
{

// The VRX_SIM_COUNT_... numbers of OrvVrxSim.h.
constexpr int64_t kCounterKinds = 7;

class DeliveryCounters
{
public:
    using Counts = std::array<int64_t, kCounterKinds>;

    static DeliveryCounters& instance();

    void add(int64_t session, int64_t kind);
    // Session -1 sums every session.
    Counts counts(int64_t session) const;
    // Every session with a count, session 0 (device changes) included.
    std::vector<int64_t> sessions() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::map<int64_t, Counts> counts_;
};

} // namespace orvvrx
