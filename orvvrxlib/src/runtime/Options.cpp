/*
 * Holds the one process-wide set of simulation options behind g_mutex. The first access builds it
 * from the struct's initialisers, a seed and the environment variables. Readers get a copy, so a
 * later change does not affect work already using one, while changeOptions() edits the shared set
 * in place. Numbers from the environment pass through the bounds in the header, and a refused one
 * leaves the default standing.
 */
#include "runtime/Options.h"

#include <charconv>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <string_view>

#include "sensor/TextUtil.h"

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
            // Base 0 takes the base from the prefix: "0x10" gives 16 and "010" gives 8.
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

// The whole text as one number; from_chars ignores the program's locale.
template <typename T> std::optional<T> parseNumber(std::string_view text)
{
    text = trim(text);
    T value{};
    const char* end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), end, value);
    // Trailing text refuses the whole value: "20ms" stops at the "m", short of the end.
    if (text.empty() || parsed.ec != std::errc() || parsed.ptr != end)
    {
        return std::nullopt;
    }
    return value;
}

template <typename T> void fromEnvironment(const char* name, const Bounds<T>& bounds, T& field)
{
    const char* text = std::getenv(name);
    if (text == nullptr)
    {
        return;
    }
    if (const auto value = parseNumber<T>(text))
    {
        // A keep-alive period of 5 is raised to 10 and 0 is kept as off, but a transfer rate of 0
        // is refused.
        if (const auto kept = bounded(*value, bounds))
        {
            field = *kept;
        }
    }
}

// "N" or "MIN..MAX".
void ackLatencyFromEnvironment(Options& options)
{
    const char* text = std::getenv("ORVVRX_SIM_ACK_LATENCY");
    if (text == nullptr)
    {
        return;
    }
    const std::string_view range(text);
    const std::size_t dots = range.find("..");
    // "5..20" splits into 5 and 20. Without dots, substr() takes the whole text and both ends are
    // equal; "5.." has an empty end and is ignored.
    const auto low = parseNumber<int64_t>(range.substr(0, dots));
    const auto high =
        dots == std::string_view::npos ? low : parseNumber<int64_t>(range.substr(dots + 2));
    if (!low || !high)
    {
        return;
    }
    if (const auto kept = boundedAckLatency(*low, *high))
    {
        options.ackMinMs = kept->first;
        options.ackMaxMs = kept->second;
    }
}

Options makeDefaults()
{
    Options defaults;
    defaults.seed = defaultSeed();
    // Lets a user run the real program against a fast or slow sensor.
    ackLatencyFromEnvironment(defaults);
    fromEnvironment("ORVVRX_SIM_STREAM_RATE", kStreamRateBounds, defaults.streamRate);
    fromEnvironment("ORVVRX_SIM_KEEPALIVE_PERIOD", kKeepAliveBounds, defaults.keepAlivePeriodMs);
    fromEnvironment("ORVVRX_SIM_TRANSFER_RATE", kTransferRateBounds, defaults.transferRate);
    fromEnvironment("ORVVRX_SIM_OPEN_DELAY", kOpenDelayBounds, defaults.openDelayMs);
    fromEnvironment("ORVVRX_SIM_UPDATE_DURATION", kUpdateDurationBounds, defaults.updateDurationMs);
    return defaults;
}

std::mutex g_mutex;

Options& current()
{
    // Never deleted, so threads still running at program exit can go on reading it.
    static Options* options = new Options(makeDefaults());
    return *options;
}

} // namespace

std::optional<std::pair<int64_t, int64_t>> boundedAckLatency(int64_t minMs, int64_t maxMs)
{
    const auto low = bounded(minMs, kAckLatencyBounds);
    const auto high = bounded(maxMs, kAckLatencyBounds);
    // The order is checked on the values as given: 0..70000 becomes 0..60000, but 70000..65000 is
    // refused although both ends would clamp to 60000.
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
    // The change runs under the lock, so it must not call options() or the other functions here,
    // which take the same non-recursive mutex.
    change(current());
}

void resetOptions()
{
    // Built before locking, so the environment and the random device are not read while others
    // wait.
    const Options defaults = makeDefaults();
    std::lock_guard<std::mutex> lock(g_mutex);
    current() = defaults;
}

} // namespace orvvrx
