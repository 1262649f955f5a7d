#include "real/HostLookup.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "OrvVrxLib.h"

namespace orvvrx::real
{

namespace
{

// One name looked up on a thread of its own, so that the wait for it can
// end at the deadline. (glibc's getaddrinfo_a would do the same on threads
// the sanitizers cannot see.)
struct Lookup
{
    std::string host;
    std::string service;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    int error = 0;
    addrinfo* result = nullptr;
};

struct Abandoned
{
    std::shared_ptr<Lookup> lookup;
    std::thread thread;
};

// Lookups whose caller stopped waiting; their threads are joined once the
// resolver let them go.
std::mutex abandonedMutex;
std::vector<Abandoned>& abandoned()
{
    // Never destroyed: a thread may still be in the resolver while the
    // process ends.
    static auto* lookups = new std::vector<Abandoned>;
    return *lookups;
}

void abandon(std::shared_ptr<Lookup> lookup, std::thread thread)
{
    const std::lock_guard<std::mutex> lock(abandonedMutex);
    auto& lookups = abandoned();
    const auto finished =
        std::partition(lookups.begin(), lookups.end(),
                       [](Abandoned& old)
                       {
                           const std::lock_guard<std::mutex> lookupLock(old.lookup->mutex);
                           return !old.lookup->done;
                       });
    for (auto it = finished; it != lookups.end(); ++it)
    {
        it->thread.join();
    }
    lookups.erase(finished, lookups.end());
    if (lookup != nullptr)
    {
        lookups.push_back({std::move(lookup), std::move(thread)});
    }
}

addrinfo hintsFor(int flags)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | flags;
    return hints;
}

void resolve(Lookup& lookup)
{
    const addrinfo hints = hintsFor(0);
    addrinfo* result = nullptr;
    const int error = getaddrinfo(lookup.host.c_str(), lookup.service.c_str(), &hints, &result);
    const std::lock_guard<std::mutex> lock(lookup.mutex);
    if (lookup.abandoned)
    {
        freeaddrinfo(result);
        result = nullptr;
    }
    lookup.error = error;
    lookup.result = result;
    lookup.done = true;
    lookup.finished.notify_all();
}

} // namespace

int64_t lookUpHost(const std::string& host, uint16_t port, Clock::time_point deadline,
                   Addresses& addresses)
{
    const std::string service = std::to_string(port);
    // An address written out needs no resolver and no thread.
    const addrinfo numeric = hintsFor(AI_NUMERICHOST);
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), service.c_str(), &numeric, &result) == 0)
    {
        addresses.reset(result);
        return 0;
    }
    abandon(nullptr, {});
    auto lookup = std::make_shared<Lookup>();
    lookup->host = host;
    lookup->service = service;
    std::thread thread([lookup] { resolve(*lookup); });
    std::unique_lock<std::mutex> lock(lookup->mutex);
    if (!lookup->finished.wait_until(lock, deadline, [&] { return lookup->done; }))
    {
        lookup->abandoned = true;
        lock.unlock();
        abandon(std::move(lookup), std::move(thread));
        return VRX_ERR_CONNECT_TIMEOUT;
    }
    lock.unlock();
    thread.join();
    if (lookup->error != 0)
    {
        return VRX_ERR_NAME_NOT_FOUND;
    }
    addresses.reset(lookup->result);
    return 0;
}

} // namespace orvvrx::real
