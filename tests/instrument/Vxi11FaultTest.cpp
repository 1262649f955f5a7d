// Clients that break the protocol or vanish: the server drops them, frees
// what they held, and the next client is served as if nothing happened.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>

#include "Vxi11Records.h"
#include "Vxi11TestSupport.h"

namespace vxi11test
{
namespace
{

// Sends device_remote calls and takes no answer, until the server drops
// the connection (true) or a bound is reached.
bool floodUntilDropped(instrumenttest::Client& raw, Device_Link lid)
{
    std::string calls;
    for (uint32_t xid = 0; xid < 4096; ++xid)
    {
        calls += record(callHeader(xid, 2, DEVICE_CORE, 1, device_remote) +
                        words({static_cast<uint32_t>(lid), 0, 0, 1000}));
    }
    fcntl(raw.fd(), F_SETFL, fcntl(raw.fd(), F_GETFL) | O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    constexpr size_t kMostBytes = 256u << 20;
    size_t offset = 0;
    for (size_t total = 0; total < kMostBytes && std::chrono::steady_clock::now() < deadline;)
    {
        const ssize_t sent =
            ::send(raw.fd(), calls.data() + offset, calls.size() - offset, MSG_NOSIGNAL);
        if (sent > 0)
        {
            total += static_cast<size_t>(sent);
            offset = (offset + static_cast<size_t>(sent)) % calls.size();
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
        {
            return true;
        }
        pollfd polled = {raw.fd(), POLLOUT | POLLRDHUP, 0};
        if (::poll(&polled, 1, 1000) > 0 && (polled.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
        {
            return true;
        }
    }
    return false;
}

struct Fault
{
    const char* name;
    // Acts on a server at port; false when the server did not react as it must.
    std::function<bool(uint16_t port)> act;
};

const Fault kFaults[] = {
    {"garbage record",
     [](uint16_t port)
     {
         instrumenttest::Client raw(port);
         return raw.send(record("this is no call at all")) && raw.closedByServer();
     }},
    {"record of 2 GiB announced",
     [](uint16_t port)
     {
         instrumenttest::Client raw(port);
         return raw.send(words({0xFFFFFFFFu}) + std::string(64, 'x')) && raw.closedByServer();
     }},
    {"half a record then gone",
     [](uint16_t port)
     {
         instrumenttest::Client raw(port);
         const Device_Link lid = linkOver(raw);
         const std::string call =
             callHeader(2, 2, DEVICE_CORE, 1, device_remote) + words({0, 0, 0, 0});
         return lid >= 0 && raw.send(words({0x80000000u | 200u}) + call);
     }},
    {"answers never read",
     [](uint16_t port)
     {
         instrumenttest::Client raw(port);
         const Device_Link lid = linkOver(raw);
         return lid >= 0 && floodUntilDropped(raw, lid);
     }},
};

class Vxi11FaultTest : public Vxi11Test, public ::testing::WithParamInterface<Fault>
{
protected:
    Vxi11FaultTest() { stallLimit = std::chrono::milliseconds(500); }
};

TEST_P(Vxi11FaultTest, NextClientIsServed)
{
    EXPECT_TRUE(GetParam().act(port()));
    const std::string idn = identify(port());
    EXPECT_NE(std::string::npos, idn.find(',')) << idn;
}

INSTANTIATE_TEST_SUITE_P(Faults, Vxi11FaultTest, ::testing::ValuesIn(kFaults), caseName<Fault>);

} // namespace
} // namespace vxi11test
