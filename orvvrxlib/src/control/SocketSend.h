// Sending a whole text on a stream socket, for the control server and for
// orvvrx-simctl on the other end. Inline: the tool does not link the library.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string>

namespace orvvrx
{

// Sends every byte, again after an interruption; false once the socket takes
// no more: closed, failed, or full when flags hold MSG_DONTWAIT. A peer that
// is gone raises no SIGPIPE.
inline bool sendAll(int fd, const std::string& text, int flags)
{
    size_t sent = 0;
    while (sent < text.size())
    {
        const ssize_t n = send(fd, text.data() + sent, text.size() - sent, flags | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

} // namespace orvvrx
