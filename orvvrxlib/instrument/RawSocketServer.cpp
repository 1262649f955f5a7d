/*
 * Listens on one TCP port and gives each accepted connection a StreamClient on the shared
 * instrument, kept by descriptor. The loop calls accept() when the listening socket is readable;
 * drop() ends a connection, whether its client asked for it, its time to speak ran out or the
 * server is going. Instrument changes are passed on to every client.
 */
#include "RawSocketServer.h"

#include "TcpListen.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace orvvrx::instrument
{

RawSocketServer::RawSocketServer(EventLoop& loop, Instrument& instrument)
    : loop_(loop), instrument_(instrument)
{
}

RawSocketServer::~RawSocketServer()
{
    // drop() erases the entry, so the first one is looked up afresh each time.
    while (!clients_.empty())
    {
        drop(clients_.begin()->first);
    }
    if (listenFd_ >= 0)
    {
        loop_.unwatch(listenFd_);
        close(listenFd_);
    }
}

bool RawSocketServer::listen(const std::string& host, uint16_t port, std::string& why)
{
    listenFd_ = listenTcp(host, port, port_, why);
    if (listenFd_ < 0)
    {
        return false;
    }
    loop_.watch(listenFd_, POLLIN, [this](short) { accept(); });
    return true;
}

void RawSocketServer::accept()
{
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
    {
        return;
    }
    // Accepting first takes the connection off the listen queue; left there, it would keep the
    // listening socket readable.
    if (clients_.size() >= kMaxConnections)
    {
        close(fd);
        return;
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const std::weak_ptr<int> alive = alive_;
    auto client = std::make_unique<StreamClient>(
        loop_, instrument_, fd,
        [this, fd, alive]
        {
            // Not from inside the client's own handler.
            loop_.post(
                [this, fd, alive]
                {
                    if (!alive.expired())
                    {
                        drop(fd);
                    }
                });
        },
        nullptr, stallLimit_);
    client->start();
    // The system reuses descriptor numbers: without the serial, a timer started for an earlier
    // connection 7 could close a newer one that got 7 again.
    const uint64_t serial = nextSerial_++;
    clients_[fd] = {std::move(client), serial};
    loop_.after(kSilentLimit,
                [this, fd, serial, alive]
                {
                    if (alive.expired())
                    {
                        return;
                    }
                    const auto found = clients_.find(fd);
                    if (found != clients_.end() && found->second.serial == serial &&
                        !found->second.client->claimed())
                    {
                        drop(fd);
                    }
                });
}

void RawSocketServer::drop(int fd)
{
    const auto found = clients_.find(fd);
    if (found == clients_.end())
    {
        return;
    }
    // The client goes while its descriptor is still open, so the number cannot yet belong to
    // another connection.
    clients_.erase(found);
    close(fd);
}

void RawSocketServer::instrumentChanged()
{
    for (auto& [fd, connection] : clients_)
    {
        connection.client->instrumentChanged();
    }
}

size_t RawSocketServer::heldBytes() const
{
    size_t bytes = 0;
    for (const auto& [fd, connection] : clients_)
    {
        bytes += connection.client->heldBytes();
    }
    return bytes;
}

} // namespace orvvrx::instrument
