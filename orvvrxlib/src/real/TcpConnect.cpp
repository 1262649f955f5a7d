#include "real/TcpConnect.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

#include "OrvVrxLib.h"
#include "real/DeadlineWait.h"

namespace orvvrx::real
{

namespace
{

struct Lookup
{
    std::string host;
    std::string service;
    addrinfo hints{};
    gaicb request{};
};

using Addresses = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

// Lookups the resolver could not cancel when their deadline passed: glibc
// still writes into them, so they are freed only once it is done.
std::mutex abandonedMutex;
std::vector<std::unique_ptr<Lookup>>& abandoned()
{
    // Never destroyed: a lookup may still be running while the process ends.
    static auto* lookups = new std::vector<std::unique_ptr<Lookup>>;
    return *lookups;
}

void freeFinished(std::vector<std::unique_ptr<Lookup>>& lookups)
{
    lookups.erase(std::remove_if(lookups.begin(), lookups.end(),
                                 [](const std::unique_ptr<Lookup>& lookup)
                                 {
                                     if (gai_error(&lookup->request) == EAI_INPROGRESS)
                                     {
                                         return false;
                                     }
                                     freeaddrinfo(lookup->request.ar_result);
                                     return true;
                                 }),
                  lookups.end());
}

void abandon(std::unique_ptr<Lookup> lookup)
{
    const std::lock_guard<std::mutex> lock(abandonedMutex);
    freeFinished(abandoned());
    if (lookup != nullptr)
    {
        abandoned().push_back(std::move(lookup));
    }
}

int64_t lookUp(const std::string& host, uint16_t port, Clock::time_point deadline,
               Addresses& addresses)
{
    abandon(nullptr);
    auto lookup = std::make_unique<Lookup>();
    lookup->host = host;
    lookup->service = std::to_string(port);
    lookup->hints.ai_family = AF_UNSPEC;
    lookup->hints.ai_socktype = SOCK_STREAM;
    lookup->hints.ai_flags = AI_NUMERICSERV;
    lookup->request.ar_name = lookup->host.c_str();
    lookup->request.ar_service = lookup->service.c_str();
    lookup->request.ar_request = &lookup->hints;
    gaicb* requests[] = {&lookup->request};
    if (getaddrinfo_a(GAI_NOWAIT, requests, 1, nullptr) != 0)
    {
        return VRX_ERR_NAME_NOT_FOUND;
    }
    while (gai_error(&lookup->request) == EAI_INPROGRESS)
    {
        const int left = millisecondsLeft(deadline);
        if (left == 0)
        {
            if (gai_cancel(&lookup->request) == EAI_NOTCANCELED)
            {
                abandon(std::move(lookup));
            }
            else
            {
                freeaddrinfo(lookup->request.ar_result);
            }
            return VRX_ERR_CONNECT_TIMEOUT;
        }
        const timespec wait{left / 1000, static_cast<long>(left % 1000) * 1000000L};
        gai_suspend(requests, 1, &wait);
    }
    if (gai_error(&lookup->request) != 0)
    {
        return VRX_ERR_NAME_NOT_FOUND;
    }
    addresses.reset(lookup->request.ar_result);
    return 0;
}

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
    connected = fd;
    return 0;
}

} // namespace

TcpConnection connectTcp(const std::string& host, uint16_t port, Clock::time_point deadline)
{
    TcpConnection connection;
    Addresses addresses(nullptr, &freeaddrinfo);
    connection.status = lookUp(host, port, deadline, addresses);
    for (const addrinfo* address = addresses.get(); address != nullptr; address = address->ai_next)
    {
        connection.status = connectTo(*address, deadline, connection.fd);
        if (connection.status == 0 || connection.status == VRX_ERR_CONNECT_TIMEOUT)
        {
            break;
        }
    }
    return connection;
}

} // namespace orvvrx::real
