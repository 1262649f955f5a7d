// Loopback ports that answer a connect in known ways.
#pragma once

#include <cstdint>
#include <vector>

namespace realtest
{

class LoopbackPort
{
public:
    enum class Answer
    {
        Refuse,  // bound, not listening
        Accept,  // listening; the connection is never taken further
        Silence, // listening with a full accept queue, so that the kernel
                 // drops the SYN: no answer at all, as from a host that does
                 // not reply
    };
    explicit LoopbackPort(Answer answer);
    ~LoopbackPort();
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    std::vector<int> queued_;
};

} // namespace realtest
