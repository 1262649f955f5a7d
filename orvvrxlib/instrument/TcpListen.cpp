/*
 * Reads a listen address from text, writing only the parts the text names, and opens a
 * non-blocking listener on the first resolved address that takes one.
 */
#include "TcpListen.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvvrx::instrument
{

// "lab:5025" gives both parts, "5025" the port alone, and "lab" the host alone with port left as
// it was. ":5025" and "" are refused. host may already be overwritten when the result is false.
bool parseHostPort(const std::string& text, std::string& host, uint16_t& port)
{
    const size_t colon = text.rfind(':');
    std::string portText = text;
    if (colon != std::string::npos)
    {
        host = text.substr(0, colon);
        portText = text.substr(colon + 1);
    }
    else if (text.find_first_not_of("0123456789") != std::string::npos)
    {
        host = text;
        return !host.empty();
    }
    // Five digits at most keep stoul within range; 99999 still gets that far and is refused by the
    // 65535 check.
    if (portText.empty() || portText.size() > 5 ||
        portText.find_first_not_of("0123456789") != std::string::npos)
    {
        return false;
    }
    const unsigned long value = std::stoul(portText);
    if (value > 65535 || (host.empty() && colon != std::string::npos))
    {
        return false;
    }
    port = static_cast<uint16_t>(value);
    return true;
}

int listenTcp(const std::string& host, uint16_t port, uint16_t& bound, std::string& why)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int lookup = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (lookup != 0)
    {
        why = host + ": " + gai_strerror(lookup);
        return -1;
    }
    int fd = -1;
    // The loop ends at the first address that listens. why may still hold an earlier address's
    // failure then, so it counts only with -1.
    for (addrinfo* address = found; address != nullptr && fd < 0; address = address->ai_next)
    {
        fd = socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
        {
            why = std::strerror(errno);
            continue;
        }
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(fd, address->ai_addr, address->ai_addrlen) != 0 || ::listen(fd, 8) != 0)
        {
            // errno is read before close(), which may change it.
            why = host + ":" + service + ": " + std::strerror(errno);
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd >= 0)
    {
        // With port 0 the system picks the port, so the real one is asked of the socket.
        sockaddr_storage address{};
        socklen_t size = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        bound = ntohs(address.ss_family == AF_INET6
                          ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                          : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    }
    return fd;
}

} // namespace orvvrx::instrument
