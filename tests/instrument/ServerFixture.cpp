/*
 * Brings the server up and down around each test and implements the blocking client that talks to
 * it. The instrument is opened before the loop thread exists, the transports are then started on
 * that thread, and the teardown goes the opposite way. The client collects received bytes in one
 * buffer and serves lines and counted bytes from its front, so what one call leaves over is there
 * for the next. Its waits run against a deadline fixed on entry, so data that trickles in cannot
 * stretch them.
 */
#include "ServerFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "OrvVrxSim.h"

namespace instrumenttest
{

void ServerFixture::SetUp()
{
    ASSERT_EQ(VrxSimReset(), VRX_SUCCESS);
    // Keep-alives and latency spread play no part on the wire.
    VrxSimSetKeepAlivePeriod(0);
    VrxSimSetAckLatency(0, 1);
    VrxSimSetOpenDelay(0);
    std::string why;
    ASSERT_TRUE(instrument_.open("", why)) << why;
    // Set before the thread starts, so the loop never runs while the callback is being replaced.
    instrument_.setOnChange([this] { instrumentChanged(); });
    thread_ = std::thread([this] { loop_.run(); });
    // Waits until the transports are up, so a test can use the port or link at once.
    onLoop([this] { startTransports(); });
}

void ServerFixture::TearDown()
{
    // A failed assertion in SetUp() can leave the thread unstarted, and work posted then would be
    // waited for without end.
    if (thread_.joinable())
    {
        onLoop([this] { stopTransports(); });
        loop_.stop();
        thread_.join();
    }
    // The loop thread has been joined, so nothing else uses the instrument here.
    instrument_.close();
}

bool ServerFixture::watchUntilFull(const std::function<void()>& sample,
                                   std::chrono::milliseconds after)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool full = false;
    while (std::chrono::steady_clock::now() < until)
    {
        sample();
        if (!full && onLoop<bool>([this] { return instrument_.outputFull(); }))
        {
            full = true;
            // Replaces the 20 s limit once: from here the sampling goes on for the given time and
            // then ends.
            until = std::chrono::steady_clock::now() + after;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return full;
}

Client::Client(uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        close(fd_);
        // With -1 here, send() and fill() return false, so a failed connection shows up in the
        // test's own checks.
        fd_ = -1;
    }
}

Client::~Client()
{
    if (fd_ >= 0)
    {
        close(fd_);
    }
}

bool Client::send(const std::string& bytes)
{
    size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size())
    {
        // A blocking send may still take only part of the data, hence the loop. MSG_NOSIGNAL turns
        // a closed peer into an error, where SIGPIPE would end the test process.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
        {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return fd_ >= 0;
}

// Reads what arrives within wait; false on time-out, close or error.
bool Client::fill(std::chrono::milliseconds wait)
{
    pollfd ready = {fd_, POLLIN, 0};
    if (fd_ < 0 || poll(&ready, 1, static_cast<int>(wait.count())) <= 0)
    {
        return false;
    }
    char data[65536];
    const ssize_t n = recv(fd_, data, sizeof data, 0);
    if (n <= 0)
    {
        return false;
    }
    buffered_.append(data, static_cast<size_t>(n));
    return true;
}

std::string Client::line(std::chrono::milliseconds wait)
{
    const auto until = std::chrono::steady_clock::now() + wait;
    size_t end;
    while ((end = buffered_.find('\n')) == std::string::npos)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !fill(left))
        {
            // An unfinished line stays in the buffer and can be completed by a later call.
            return {};
        }
    }
    std::string text = buffered_.substr(0, end + 1);
    buffered_.erase(0, end + 1);
    return text;
}

std::string Client::bytes(size_t count, std::chrono::milliseconds wait)
{
    const auto until = std::chrono::steady_clock::now() + wait;
    while (buffered_.size() < count)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !fill(left))
        {
            break;
        }
    }
    // substr() stops at the end of the buffer, so after a time-out this returns the bytes that did
    // arrive.
    std::string text = buffered_.substr(0, count);
    buffered_.erase(0, text.size());
    return text;
}

bool Client::closedByServer(std::chrono::milliseconds wait)
{
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;)
    {
        pollfd ready = {fd_, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
        {
            return false;
        }
        char data[65536];
        const ssize_t n = recv(fd_, data, sizeof data, 0);
        // The end of input is reported only after the data sent before it, so that data is read
        // and kept for line(). An error, such as a reset, counts as closed too.
        if (n <= 0)
        {
            return true;
        }
        buffered_.append(data, static_cast<size_t>(n));
    }
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    const auto until = std::chrono::steady_clock::now() + bound;
    // The condition comes before the clock, so it is checked at least once even with a bound of
    // zero.
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= until)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string blockData(size_t size)
{
    std::string data;
    for (size_t i = 0; i < size; ++i)
    {
        // Multiples of 13 repeat every 256 bytes while the added part steps every 251, so the two
        // stay out of pace.
        data.push_back(static_cast<char>(i * 13 + i / 251));
    }
    return data;
}

std::string definite(const std::string& data)
{
    const std::string length = std::to_string(data.size());
    // Two bytes "ab" become "#12ab": one length digit, the length 2, then the data.
    return "#" + std::to_string(length.size()) + length + data;
}

} // namespace instrumenttest
