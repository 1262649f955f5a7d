/*
 * Carries bytes over a connected TCP socket without ever blocking in the socket calls themselves.
 * Reads, writes and clear() alternate such calls with waitFor(), which sleeps until the socket is
 * ready, the deadline passes or interrupt() is called. The flag interrupt() sets is not reset, so
 * an interrupted transport stays that way. openRawSocket() connects and hands the descriptor to
 * the transport, which closes it on destruction.
 */
#include "real/RawSocketTransport.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "OrvVrxLib.h"
#include "real/DeadlineWait.h"
#include "real/TcpConnect.h"

namespace orvvrx::real
{

namespace
{
// How long the line must stay silent before clear() counts it as drained.
constexpr auto kQuietTime = std::chrono::milliseconds(100);
// What a read makes room for when the socket does not say what it holds.
constexpr std::size_t kReadChunk = 64 * 1024;

IoStatus statusOfError(int error)
{
    return error == ECONNRESET || error == EPIPE || error == ENOTCONN || error == ETIMEDOUT
               ? IoStatus::Lost
               : IoStatus::Failed;
}
} // namespace

RawSocketTransport::RawSocketTransport(int fd) : fd_(fd)
{
}

RawSocketTransport::~RawSocketTransport()
{
    close(fd_);
}

IoStatus RawSocketTransport::waitFor(short events, Clock::time_point deadline) const
{
    // Looked at before waiting, so a call that begins after interrupt() returns at once.
    if (interrupted_)
    {
        return IoStatus::Interrupted;
    }
    short ready = 0;
    switch (wake_.wait(fd_, events, deadline, ready))
    {
    case Wakeup::Result::Ready:
        return IoStatus::Ok;
    case Wakeup::Result::TimedOut:
        return IoStatus::TimedOut;
    case Wakeup::Result::Raised:
        return IoStatus::Interrupted;
    case Wakeup::Result::Failed:
        break;
    }
    return IoStatus::Failed;
}

// A 0 from recv() means the peer closed, so it is turned into -1 with Lost; that leaves 0 free to
// mean "try again", with status untouched.
ssize_t RawSocketTransport::receive(uint8_t* buffer, std::size_t size, IoStatus& status) const
{
    const ssize_t got = recv(fd_, buffer, size, MSG_DONTWAIT);
    if (got > 0)
    {
        return got;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
    {
        return 0;
    }
    // The peer closed the connection, or it broke.
    status = got == 0 ? IoStatus::Lost : statusOfError(errno);
    return -1;
}

IoStatus RawSocketTransport::write(const uint8_t* data, std::size_t size, bool /*end*/,
                                   Clock::time_point deadline)
{
    // One deadline covers all the bytes. If the socket takes 600 of 1000, the loop waits for room
    // and goes on at offset 600; on a failure the caller does not learn how many went out.
    std::size_t written = 0;
    while (true)
    {
        if (interrupted_)
        {
            return IoStatus::Interrupted;
        }
        // MSG_NOSIGNAL turns a closed connection into EPIPE instead of a signal that would end the
        // process.
        const ssize_t sent = size == written ? 0
                                             : send(fd_, data + written, size - written,
                                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        {
            return statusOfError(errno);
        }
        // A full socket gives -1, which must count as no progress rather than move written back by
        // one.
        written += static_cast<std::size_t>(std::max<ssize_t>(sent, 0));
        if (written == size)
        {
            return IoStatus::Ok;
        }
        if (const IoStatus waited = waitFor(POLLOUT, deadline); waited != IoStatus::Ok)
        {
            return waited;
        }
    }
}

IoStatus RawSocketTransport::read(std::vector<uint8_t>& out, std::size_t max, bool& end,
                                  Clock::time_point deadline)
{
    end = false;
    if (max == 0)
    {
        return interrupted_ ? IoStatus::Interrupted : IoStatus::Ok;
    }
    const std::size_t start = out.size();
    while (true)
    {
        if (const IoStatus waited = waitFor(POLLIN, deadline); waited != IoStatus::Ok)
        {
            return waited;
        }
        // Straight into the caller's vector, all that has arrived in one
        // call, so that a large block costs little more than copying it.
        int waiting = 0;
        // If the call fails, waiting stays 0 and the chunk size is used. With 3000 bytes waiting
        // and a max of 65536, room is 3000.
        ioctl(fd_, FIONREAD, &waiting);
        const std::size_t room =
            std::min(max, waiting > 0 ? static_cast<std::size_t>(waiting) : kReadChunk);
        out.resize(start + room);
        IoStatus status = IoStatus::Ok;
        const ssize_t got = receive(out.data() + start, room, status);
        // Cuts the vector back to what really arrived; after 0 or -1 that is exactly what the
        // caller had in it.
        out.resize(start + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got > 0)
        {
            return IoStatus::Ok;
        }
        if (status != IoStatus::Ok)
        {
            return status;
        }
    }
}

IoStatus RawSocketTransport::clear(Clock::time_point deadline)
{
    std::vector<uint8_t> discarded(kReadChunk);
    while (true)
    {
        // With 2 s left, silence of 100 ms gives Ok. With only 60 ms left, quiet equals the
        // deadline and the result is TimedOut, because the full silence was not observed.
        const auto quiet = std::min(deadline, Clock::now() + kQuietTime);
        const IoStatus waited = waitFor(POLLIN, quiet);
        if (waited == IoStatus::TimedOut && quiet < deadline)
        {
            return IoStatus::Ok;
        }
        if (waited != IoStatus::Ok)
        {
            return waited;
        }
        IoStatus status = IoStatus::Ok;
        if (receive(discarded.data(), discarded.size(), status) < 0)
        {
            return status;
        }
    }
}

void RawSocketTransport::interrupt()
{
    // The flag goes first, so a waiter that wakes up and calls again finds it set.
    interrupted_ = true;
    wake_.raise();
}

OpenResult openRawSocket(const RealResource& resource, Clock::time_point deadline)
{
    OpenResult result;
    const TcpConnection connection = connectTcp(resource.host, resource.port, deadline);
    result.status = connection.status;
    // The descriptor is taken over only on success; otherwise transport stays null and status
    // tells why.
    if (connection.status == 0)
    {
        result.transport = std::make_unique<RawSocketTransport>(connection.fd);
    }
    return result;
}

} // namespace orvvrx::real
