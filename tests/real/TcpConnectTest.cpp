// TCP connects within a deadline, failing with the reason.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>

#include "LoopbackPort.h"
#include "OrvVrxLib.h"
#include "real/TcpConnect.h"

namespace
{
using namespace std::chrono_literals;
using orvvrx::real::Clock;
using orvvrx::real::connectTcp;

// What a wait for the deadline may overrun it by on a busy machine.
constexpr auto kLateness = 2s;

TEST(TcpConnectTest, FailsWithTheReasonByTheDeadline)
{
    const realtest::LoopbackPort refusing(realtest::LoopbackPort::Answer::Refuse);
    const realtest::LoopbackPort silent(realtest::LoopbackPort::Answer::Silence);
    struct Case
    {
        const char* what;
        std::string host;
        uint16_t port;
        // Only the silent port should use up its time, so it gets a short limit; the other cases
        // should fail long before their ten seconds.
        std::chrono::milliseconds allowed;
        std::set<int64_t> statuses;
    };
    const Case cases[] = {
        {"nothing listening", "127.0.0.1", refusing.port(), 10s, {VRX_ERR_REFUSED}},
        {"no answer", "127.0.0.1", silent.port(), 300ms, {VRX_ERR_CONNECT_TIMEOUT}},
        {"unknown name", "nosuchhost.invalid", 5025, 10s, {VRX_ERR_NAME_NOT_FOUND}},
    };
    for (const Case& c : cases)
    {
        const auto started = Clock::now();
        const auto connection = connectTcp(c.host, c.port, started + c.allowed);
        // The silent case has to return in under 300 ms + 2 s = 2.3 s. A connect left to the
        // system's own timeout would normally take far longer.
        EXPECT_LT(Clock::now() - started, c.allowed + kLateness) << c.what;
        EXPECT_EQ(1u, c.statuses.count(connection.status))
            << c.what << ": status 0x" << std::hex << connection.status;
        // A failed connect hands over no descriptor, so there is nothing to close here.
        EXPECT_EQ(-1, connection.fd) << c.what;
    }
}

TEST(TcpConnectTest, GivesABlockingSocketThatSendsAtOnce)
{
    // On 127.0.0.1 only: where localhost names ::1 too, that address is
    // refused and the next one tried.
    const realtest::LoopbackPort listening(realtest::LoopbackPort::Answer::Accept);
    const auto connection = connectTcp("localhost", listening.port(), Clock::now() + 10s);
    // Fatal, because the checks below need an open descriptor.
    ASSERT_EQ(0, connection.status);
    int noDelay = 0;
    socklen_t optionSize = sizeof noDelay;
    // TCP_NODELAY turns off the gathering of small writes, which could hold a short command back
    // until earlier data is acknowledged.
    ASSERT_EQ(0, getsockopt(connection.fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &optionSize));
    EXPECT_NE(0, noDelay);
    EXPECT_EQ(0, fcntl(connection.fd, F_GETFL) & O_NONBLOCK);
    // FD_CLOEXEC is a descriptor flag, read with F_GETFD and not with the status flags above; it
    // keeps the socket from programs started by exec.
    EXPECT_NE(0, fcntl(connection.fd, F_GETFD) & FD_CLOEXEC);
    close(connection.fd);
}

} // namespace
