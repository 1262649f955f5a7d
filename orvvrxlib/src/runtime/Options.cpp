#include "runtime/Options.h"

#include <cstdlib>
#include <mutex>
#include <random>
#include <string>

namespace orvvrx
{

namespace
{

uint64_t defaultSeed()
{
    if (const char* text = std::getenv("ORVVRX_SIM_SEED"))
    {
        try
        {
            return std::stoull(text, nullptr, 0);
        }
        catch (...)
        {
            // Not a number: fall back to a random seed like a real sensor's noise.
        }
    }
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) ^ device();
}

Options makeDefaults()
{
    Options defaults;
    defaults.seed = defaultSeed();
    return defaults;
}

std::mutex g_mutex;

Options& current()
{
    static Options* options = new Options(makeDefaults());
    return *options;
}

} // namespace

std::optional<std::pair<int64_t, int64_t>> boundedAckLatency(int64_t minMs, int64_t maxMs)
{
    const auto low = bounded(minMs, kAckLatencyBounds);
    const auto high = bounded(maxMs, kAckLatencyBounds);
    if (!low || !high || maxMs < minMs)
    {
        return std::nullopt;
    }
    return std::make_pair(*low, *high);
}

Options options()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return current();
}

void changeOptions(const std::function<void(Options&)>& change)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    change(current());
}

void resetOptions()
{
    const Options defaults = makeDefaults();
    std::lock_guard<std::mutex> lock(g_mutex);
    current() = defaults;
}

} // namespace orvvrx
