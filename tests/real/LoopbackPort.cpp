#include "LoopbackPort.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace realtest
{

namespace
{
// Clients that fill the accept queue, more than a backlog of 0 keeps.
constexpr int kQueueFillers = 4;
} // namespace

LoopbackPort::LoopbackPort(Answer answer)
{
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        (answer != Answer::Refuse && listen(fd_, answer == Answer::Silence ? 0 : 1) != 0))
    {
        throw std::runtime_error("no loopback port");
    }
    port_ = ntohs(address.sin_port);
    for (int i = 0; answer == Answer::Silence && i < kQueueFillers; ++i)
    {
        // Not waited for: those beyond the queue stay unanswered themselves.
        const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        queued_.push_back(filler);
    }
}

LoopbackPort::~LoopbackPort()
{
    for (const int filler : queued_)
    {
        close(filler);
    }
    close(fd_);
}

} // namespace realtest
