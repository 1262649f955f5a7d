/*
 * Makes a TCP connection within one deadline and turns system errors into VRX_ERR codes.
 * connectTcp looks the host up and passes its addresses one by one to connectTo, which starts a
 * non-blocking connect and lets finishConnect wait for the outcome. A socket that connects is
 * switched back to blocking and handed to the caller; one that fails is closed here.
 */
#include "real/TcpConnect.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "OrvVrxLib.h"
#include "real/DeadlineWait.h"
#include "real/HostLookup.h"

namespace orvvrx::real
{

namespace
{

int64_t statusOfError(int error)
{
    switch (error)
    {
    case ECONNREFUSED:
        return VRX_ERR_REFUSED;
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
    case ENETDOWN:
        return VRX_ERR_NO_ROUTE;
    case ETIMEDOUT:
        return VRX_ERR_CONNECT_TIMEOUT;
    default:
        return VRX_ERR_IO;
    }
}

// The error of a connect that is in progress once it ended, or ETIMEDOUT
// when the deadline came first.
int finishConnect(int fd, Clock::time_point deadline)
{
    pollfd waiting{fd, POLLOUT, 0};
    const int ready = pollUntil(&waiting, 1, deadline);
    if (ready < 0)
    {
        return errno;
    }
    if (ready == 0)
    {
        return ETIMEDOUT;
    }
    // The socket turns writable when the connect ends, whether well or badly; SO_ERROR tells
    // which, with 0 for connected.
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
    {
        return errno;
    }
    return error;
}

int64_t connectTo(const addrinfo& address, Clock::time_point deadline, int& connected)
{
    const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          address.ai_protocol);
    if (fd < 0)
    {
        return statusOfError(errno);
    }
    int error = 0;
    if (connect(fd, address.ai_addr, address.ai_addrlen) != 0)
    {
        error = errno == EINPROGRESS ? finishConnect(fd, deadline) : errno;
    }
    // Every round trip waits for the instrument's answer, never for Nagle.
    const int on = 1;
    if (error == 0 && (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
                       setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0))
    {
        error = errno;
    }
    if (error != 0)
    {
        close(fd);
        return statusOfError(error);
    }
    // Set only on success, so the caller's fd stays -1 after a failure.
    connected = fd;
    return 0;
}

} // namespace

TcpConnection connectTcp(const std::string& host, uint16_t port, Clock::time_point deadline)
{
    TcpConnection connection;
    Addresses addresses(nullptr, &freeaddrinfo);
    connection.status = lookUpHost(host, port, deadline, addresses);
    // A lookup that yields no address skips the loop and its status stands. Otherwise the last
    // address tried decides: refused, then no route, reports no route.
    for (const addrinfo* address = addresses.get(); address != nullptr; address = address->ai_next)
    {
        connection.status = connectTo(*address, deadline, connection.fd);
        // The addresses share one deadline, so after a time-out there is no point in trying the
        // next.
        if (connection.status == 0 || connection.status == VRX_ERR_CONNECT_TIMEOUT)
        {
            break;
        }
    }
    return connection;
}

} // namespace orvvrx::real
