#include "Vxi11Portmap.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <rpc/pmap_clnt.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vxi11.h"

namespace orvvrx::instrument
{

namespace
{

constexpr uint16_t kPortmapperPort = 111;
constexpr int kProbeMs = 500;

// Whether anything takes connections on the portmapper's port: without
// one, libtirpc's calls would only give up after their long time-out.
bool portmapperListens()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        return false;
    }
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(kPortmapperPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool listens = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!listens && errno == EINPROGRESS)
    {
        pollfd polled = {fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        listens = ::poll(&polled, 1, kProbeMs) == 1 &&
                  getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    ::close(fd);
    return listens;
}

} // namespace

Vxi11Server::Portmap registerAtPortmapper(uint16_t port)
{
    if (port == 0)
    {
        return Vxi11Server::Portmap::Failed;
    }
    if (!portmapperListens())
    {
        return Vxi11Server::Portmap::NotRunning;
    }
    // An entry left by a server that did not end cleanly would refuse ours.
    pmap_unset(DEVICE_CORE, DEVICE_CORE_VERSION);
    return pmap_set(DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP, port)
               ? Vxi11Server::Portmap::Registered
               : Vxi11Server::Portmap::Failed;
}

void unregisterFromPortmapper()
{
    pmap_unset(DEVICE_CORE, DEVICE_CORE_VERSION);
}

} // namespace orvvrx::instrument
