// An instrument's raw SCPI socket: a byte stream with no end marks.
#pragma once

#include <atomic>

#include "real/OpenResult.h"
#include "real/RealResource.h"
#include "real/Transport.h"
#include "real/Wakeup.h"

namespace orvvrx::real
{

class RawSocketTransport : public Transport
{
public:
    // Takes over a connected socket.
    explicit RawSocketTransport(int fd);
    ~RawSocketTransport() override;
    RawSocketTransport(const RawSocketTransport&) = delete;
    RawSocketTransport& operator=(const RawSocketTransport&) = delete;

    IoStatus write(const uint8_t* data, std::size_t size, bool end,
                   Clock::time_point deadline) override;
    IoStatus read(std::vector<uint8_t>& out, std::size_t max, bool& end,
                  Clock::time_point deadline) override;
    IoStatus clear(Clock::time_point deadline) override;
    void interrupt() override;
    bool marksEnd() const override { return false; }

private:
    // Until the socket is ready for events (Ok), the deadline passes or
    // interrupt() is called.
    IoStatus waitFor(short events, Clock::time_point deadline) const;
    // recv() without waiting: the bytes taken, 0 when none are there yet, -1
    // with the status in status once the link failed.
    ssize_t receive(uint8_t* buffer, std::size_t size, IoStatus& status) const;

    const int fd_;
    Wakeup wake_;
    std::atomic<bool> interrupted_{false};
};

OpenResult openRawSocket(const RealResource& resource, Clock::time_point deadline);

} // namespace orvvrx::real
