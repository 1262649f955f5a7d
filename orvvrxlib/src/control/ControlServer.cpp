/*
 * Serves the control socket on one background thread, which accepts local clients, cuts their
 * bytes into lines and sends back what runControlLine answers. startFromEnvironment opens the
 * socket and starts the thread if the environment names a path; stop wakes the thread through a
 * pipe, joins it and then releases the descriptors and the socket file. The mutex guards starting
 * and stopping, while the client list belongs to serve alone. Commands run one after another, so a
 * slow one delays every client.
 */
#include "control/ControlServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "control/ControlCommands.h"
#include "control/SocketPath.h"
#include "control/SocketSend.h"

namespace orvvrx
{

namespace
{

// Beyond these a client is turned away or dropped, so that no client can
// hold the server or grow its memory.
constexpr size_t kMaxClients = 16;
// Measured from the last time the client was heard. poll returns at least about once a second, so
// a silent client goes shortly after the limit.
constexpr auto kIdleLimit = std::chrono::seconds(60);

// Has no destructor that closes fd, so serve must close it on each path that drops a client.
struct Client
{
    int fd = -1;
    std::string pending;   // bytes of a line not yet complete
    bool overlong = false; // skipping to the end of a line too long
    std::chrono::steady_clock::time_point lastHeard;
};

void report(const std::string& path, const char* what)
{
    std::fprintf(stderr, "OrvVrxLib: control socket %s: %s\n", path.c_str(), what);
}

// Asks the kernel who is at the other end and accepts the user this process runs as, or root. If
// the question fails, the client is refused.
bool sameUser(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
    {
        return false;
    }
    return peer.uid == geteuid() || peer.uid == 0;
}

// Handles what a client sent; false when it is to be dropped.
bool takeInput(Client& client, const char* data, size_t size)
{
    // A read may end inside a line or hold several. "li" followed by "st\n" is answered once,
    // after the second read, because pending keeps the first part.
    for (size_t i = 0; i < size; ++i)
    {
        const char c = data[i];
        if (c != '\n')
        {
            if (!client.overlong)
            {
                client.pending.push_back(c);
                // Tested after the byte is added, so a line of exactly kMaxControlLine bytes still
                // passes and the next byte makes it overlong. From then on bytes are skipped until
                // the newline, which brings a single error answer.
                client.overlong = client.pending.size() > kMaxControlLine;
            }
            continue;
        }
        const std::string answer =
            client.overlong ? "error: line too long\n" : runControlLine(client.pending);
        client.pending.clear();
        client.overlong = false;
        // A client that stops reading is dropped rather than waited for.
        if (!sendAll(client.fd, answer, MSG_DONTWAIT))
        {
            return false;
        }
    }
    // The flag alone is enough to skip the remainder, so the memory of the collected bytes is
    // given back at once.
    if (client.overlong && !client.pending.empty())
    {
        client.pending.clear();
        client.pending.shrink_to_fit();
    }
    return true;
}

} // namespace

ControlServer& ControlServer::instance()
{
    // Never destroyed: the library's exit guard stops it.
    static ControlServer* server = new ControlServer;
    return *server;
}

void ControlServer::startFromEnvironment()
{
    const char* path = std::getenv(kControlVariable);
    if (path == nullptr || *path == '\0')
    {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // A joinable thread means the server already runs, so a second call does nothing. After a
    // failed open no thread exists and a later call may try again.
    if (thread_.joinable() || !openSocket(path))
    {
        return;
    }
    thread_ = std::thread([this] { serve(); });
}

bool ControlServer::openSocket(const std::string& path)
{
    sockaddr_un address;
    if (!fillSocketAddress(path, address))
    {
        report(path, "the path is empty or too long");
        return false;
    }
    std::string why;
    if (!clearSocketPath(path, address, why))
    {
        report(path, why.c_str());
        return false;
    }
    const int fd = listenAt(path, address, bound_, why);
    if (fd < 0)
    {
        report(path, why.c_str());
        return false;
    }
    // Non-blocking, so the write in stop cannot hang. On failure the listening socket and its file
    // are already there and must be undone here.
    if (pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        report(path, std::strerror(errno));
        close(fd);
        removeSocketFile(path, bound_);
        return false;
    }
    // The members are set only when all steps have succeeded, so a failed open leaves nothing for
    // stop to release.
    listenFd_ = fd;
    path_ = path;
    return true;
}

void ControlServer::stop()
{
    // Held during the join as well, which keeps a new start out until everything is released.
    // serve itself does not take this mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable())
    {
        return;
    }
    const char wake = 1;
    (void)!write(wakeFds_[1], &wake, 1);
    // The join comes before the closes because serve still polls these descriptors. Once closed,
    // their numbers could be given to unrelated files.
    thread_.join();
    close(listenFd_);
    close(wakeFds_[0]);
    close(wakeFds_[1]);
    listenFd_ = wakeFds_[0] = wakeFds_[1] = -1;
    // Someone may have put a file of their own there meanwhile.
    removeSocketFile(path_, bound_);
    path_.clear();
}

void ControlServer::serve()
{
    std::vector<Client> clients;
    for (;;)
    {
        // Built anew in each pass: slot 0 is the wake pipe, slot 1 the listening socket, and
        // client i is at slot i + 2.
        std::vector<pollfd> polled = {{wakeFds_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
        for (const Client& client : clients)
        {
            polled.push_back({client.fd, POLLIN, 0});
        }
        // The timeout lets the idle limit be checked without traffic. After an interrupted poll
        // the events are still 0, so the pass does nothing but that check.
        if (poll(polled.data(), polled.size(), 1000) < 0 && errno != EINTR)
        {
            break;
        }
        // The byte is never read; any event on the pipe ends the loop.
        if (polled[0].revents != 0)
        {
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        std::vector<Client> kept;
        for (size_t i = 0; i < clients.size(); ++i)
        {
            Client& client = clients[i];
            bool keep = now - client.lastHeard < kIdleLimit;
            if (polled[i + 2].revents != 0)
            {
                char data[4096];
                const ssize_t n = recv(client.fd, data, sizeof data, MSG_DONTWAIT);
                // Zero bytes means the client has closed its end, and it is dropped. EAGAIN and
                // EINTR only mean there is nothing to read now, so the client stays.
                keep = n > 0 ? takeInput(client, data, static_cast<size_t>(n))
                             : n < 0 && (errno == EAGAIN || errno == EINTR);
                client.lastHeard = now;
            }
            if (keep)
            {
                kept.push_back(std::move(client));
            }
            else
            {
                close(client.fd);
            }
        }
        clients.swap(kept);
        // New clients are added only after the loop above, whose indexes must match the polled
        // list. One is accepted per pass; if more are waiting, the next poll returns at once.
        if (polled[1].revents != 0)
        {
            const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
            {
                // A client over the limit or of another user is closed without an answer.
                if (clients.size() < kMaxClients && sameUser(fd))
                {
                    clients.push_back({fd, {}, false, now});
                }
                else
                {
                    close(fd);
                }
            }
        }
    }
    // Reached on a stop or a failed poll. The descriptors of the remaining clients are closed
    // here; the listening socket and the pipe are left to stop.
    for (const Client& client : clients)
    {
        close(client.fd);
    }
}

} // namespace orvvrx
