/*
 * Opens a loopback TCP connection and carries hand-built RPC records over it, with helpers that
 * turn 32-bit values into network-order bytes and back. A call is composed inside out, callHeader
 * plus argument words wrapped by record, then written by sendAll; readRecord strips the mark from
 * the answer and wordsOf splits it. The descriptor is the one state the methods share, and -1 in
 * it means not connected.
 */
#include "Vxi11RawSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace vxi11test
{

namespace
{

constexpr auto kWait = std::chrono::seconds(10);

// Waits for events on fd until the deadline; false when it passed.
bool pollUntil(int fd, short events, std::chrono::steady_clock::time_point deadline, short& revents)
{
    // The cast drops fractions, so 0.9 ms left counts as passed. The test for zero or less also
    // matters because poll takes a negative time-out as no time-out at all.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd polled = {fd, events, 0};
    if (left.count() <= 0 || ::poll(&polled, 1, static_cast<int>(left.count())) <= 0)
    {
        return false;
    }
    revents = polled.revents;
    return true;
}

} // namespace

RawSocket::RawSocket(uint16_t port, int receiveBuffer)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before connect, because the handshake fixes the window scale from the buffer size. 0
    // keeps the system's default.
    if (receiveBuffer > 0)
    {
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    {
        close();
    }
}

RawSocket::~RawSocket()
{
    close();
}

void RawSocket::close()
{
    if (fd_ >= 0)
    {
        ::close(fd_);
        fd_ = -1;
    }
}

bool RawSocket::sendAll(const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size())
    {
        // send may take just part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished peer
        // into an error here instead of a SIGPIPE that ends the process.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
        {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

std::string RawSocket::readRecord()
{
    // One deadline for the whole record: a server that trickles bytes does not extend it.
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    std::string bytes;
    for (;;)
    {
        if (bytes.size() >= 4)
        {
            uint32_t mark = 0;
            std::memcpy(&mark, bytes.data(), 4);
            // The top bit flags the last fragment and is masked off. A mark of 0x8000001C means 28
            // bytes, returned once 32 are buffered.
            const size_t size = ntohl(mark) & 0x7FFFFFFFu;
            if (bytes.size() >= 4 + size)
            {
                return bytes.substr(4, size);
            }
        }
        short revents = 0;
        char chunk[4096];
        if (!pollUntil(fd_, POLLIN, deadline, revents))
        {
            return {};
        }
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0)
        {
            return {};
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
}

bool RawSocket::waitClosed()
{
    // Without reading: a client that reads would keep a stalled
    // connection alive.
    short revents = 0;
    // POLLHUP and POLLERR are reported unasked, POLLRDHUP must be requested.
    return pollUntil(fd_, POLLRDHUP, std::chrono::steady_clock::now() + kWait, revents) &&
           (revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

std::string words(const std::vector<uint32_t>& values)
{
    std::string bytes;
    for (const uint32_t value : values)
    {
        const uint32_t word = htonl(value);
        bytes.append(reinterpret_cast<const char*>(&word), sizeof word);
    }
    return bytes;
}

std::string record(const std::string& body)
{
    // A body of 40 bytes gets the mark 0x80000028. The size must stay below 2 GiB to leave the top
    // bit to the flag.
    return words({0x80000000u | static_cast<uint32_t>(body.size())}) + body;
}

std::string callHeader(uint32_t xid, uint32_t rpcVersion, uint32_t program, uint32_t version,
                       uint32_t procedure)
{
    return words({xid, 0, rpcVersion, program, version, procedure, 0, 0, 0, 0});
}

std::vector<uint32_t> wordsOf(const std::string& bytes)
{
    std::vector<uint32_t> values(bytes.size() / 4);
    for (size_t i = 0; i < values.size(); ++i)
    {
        uint32_t word = 0;
        std::memcpy(&word, bytes.data() + i * 4, 4);
        values[i] = ntohl(word);
    }
    return values;
}

} // namespace vxi11test
