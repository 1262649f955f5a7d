#include "real/UsbtmcTransport.h"

#include <fcntl.h>
#include <linux/usb/tmc.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "OrvVrxLib.h"
#include "real/Wakeup.h"

namespace orvvrx::real
{

namespace
{
// The driver's read cannot be woken, so a read waits in slices of this
// length and looks for an interrupt between them. The driver takes no
// shorter time-out.
constexpr auto kReadSlice = std::chrono::milliseconds(100);
// Bit 0 of the transfer attributes of the last response part: EOM.
constexpr uint8_t kEndOfMessage = 0x01;

int64_t openFailure(int error)
{
    switch (error)
    {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return VRX_ERR_NOT_FOUND;
    case EBUSY:
        return VRX_ERR_IN_USE;
    default:
        return VRX_ERR_OPEN_FAILED;
    }
}

IoStatus failure(int error)
{
    switch (error)
    {
    case ENODEV:
    case ESHUTDOWN:
    case ENXIO:
        return IoStatus::Lost;
    case ETIMEDOUT:
        return IoStatus::TimedOut;
    default:
        return IoStatus::Failed;
    }
}

class UsbtmcTransport : public Transport
{
public:
    explicit UsbtmcTransport(int fd) : fd_(fd) {}
    ~UsbtmcTransport() override { close(fd_); }
    UsbtmcTransport(const UsbtmcTransport&) = delete;
    UsbtmcTransport& operator=(const UsbtmcTransport&) = delete;

    IoStatus write(const uint8_t* data, std::size_t size, bool end,
                   Clock::time_point deadline) override
    {
        std::size_t done = 0;
        markEnd(end);
        while (done < size)
        {
            if (interrupted_)
            {
                return IoStatus::Interrupted;
            }
            if (Clock::now() >= deadline)
            {
                return IoStatus::TimedOut;
            }
            setTimeout(deadline);
            const ssize_t written = ::write(fd_, data + done, size - done);
            if (written < 0 && errno == EINTR)
            {
                continue;
            }
            if (written < 0)
            {
                return failure(errno);
            }
            done += static_cast<std::size_t>(written);
        }
        return IoStatus::Ok;
    }

    IoStatus read(std::vector<uint8_t>& out, std::size_t max, bool& end,
                  Clock::time_point deadline) override
    {
        end = false;
        while (true)
        {
            if (interrupted_)
            {
                return IoStatus::Interrupted;
            }
            if (Clock::now() >= deadline)
            {
                return IoStatus::TimedOut;
            }
            setTimeout(std::min(deadline, Clock::now() + kReadSlice));
            const std::size_t start = out.size();
            out.resize(start + max);
            const ssize_t got = ::read(fd_, out.data() + start, max);
            out.resize(start + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
            if (got >= 0)
            {
                end = endOfMessage(static_cast<std::size_t>(got), max);
                return IoStatus::Ok;
            }
            if (errno != EINTR && errno != ETIMEDOUT)
            {
                return failure(errno);
            }
        }
    }

    IoStatus clear(Clock::time_point deadline) override
    {
        if (interrupted_)
        {
            return IoStatus::Interrupted;
        }
        setTimeout(deadline);
        return ioctl(fd_, USBTMC_IOCTL_CLEAR) == 0 ? IoStatus::Ok : failure(errno);
    }

    void interrupt() override { interrupted_ = true; }
    bool marksEnd() const override { return true; }

private:
    // The driver ends a read short at EOM; it also tells the attributes of
    // the last part, which settles a response that filled the buffer
    // exactly.
    bool endOfMessage(std::size_t got, std::size_t asked) const
    {
        uint8_t attributes = 0;
        if (ioctl(fd_, USBTMC_IOCTL_MSG_IN_ATTR, &attributes) == 0)
        {
            return (attributes & kEndOfMessage) != 0;
        }
        return got < asked;
    }

    // EOM goes with the last transfer of a write only when the message ends
    // there; drivers without the switch always set it.
    void markEnd(bool end)
    {
        if (end != endMarked_)
        {
            uint8_t enable = end ? 1 : 0;
            if (ioctl(fd_, USBTMC_IOCTL_EOM_ENABLE, &enable) == 0)
            {
                endMarked_ = end;
            }
        }
    }

    // The driver refuses time-outs under 100 ms and keeps its own then.
    void setTimeout(Clock::time_point deadline)
    {
        uint32_t milliseconds = static_cast<uint32_t>(
            std::max(millisecondsUntil(deadline), static_cast<int>(kReadSlice.count())));
        ioctl(fd_, USBTMC_IOCTL_SET_TIMEOUT, &milliseconds);
    }

    int fd_;
    bool endMarked_ = true;
    std::atomic<bool> interrupted_{false};
};
} // namespace

OpenResult openUsbtmc(const std::string& node, Clock::time_point)
{
    OpenResult result;
    const int fd = open(node.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
    {
        result.status = openFailure(errno);
        return result;
    }
    result.transport = std::make_unique<UsbtmcTransport>(fd);
    return result;
}

} // namespace orvvrx::real
