#include "real/UsbtmcTransport.h"

#include <fcntl.h>
#include <linux/usb/tmc.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "real/DeadlineWait.h"
#include "real/DeviceIo.h"
#include "real/Wakeup.h"

namespace orvvrx::real
{

namespace
{
// Bit 0 of the transfer attributes of the last response part: EOM.
constexpr uint8_t kEndOfMessage = 0x01;
// The driver refuses shorter time-outs.
constexpr uint32_t kShortestTimeoutMs = 100;

// What the transport shares with a read still under way: the node stays
// open until both let go.
struct Device
{
    explicit Device(int descriptor) : fd(descriptor) {}
    ~Device() { close(fd); }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const int fd;
    std::mutex mutex;
    std::condition_variable settled;
    bool interrupted = false;
};

struct PendingRead
{
    std::vector<uint8_t> bytes;
    ssize_t got = 0;
    int error = 0;
    bool done = false;
};

class UsbtmcTransport : public Transport
{
public:
    explicit UsbtmcTransport(int fd) : device_(std::make_shared<Device>(fd)) {}

    IoStatus write(const uint8_t* data, std::size_t size, bool end,
                   Clock::time_point deadline) override
    {
        markEnd(end);
        return writeEvery(device_->fd, data, size,
                          [&]
                          {
                              if (interrupted())
                              {
                                  return IoStatus::Interrupted;
                              }
                              if (Clock::now() >= deadline)
                              {
                                  return IoStatus::TimedOut;
                              }
                              setTimeout(deadline);
                              return IoStatus::Ok;
                          });
    }

    // The driver's read sleeps where no signal reaches it, and a read given
    // up before the instrument answered leaves that answer to the next
    // request, which the driver then refuses. So the read waits out the
    // whole deadline on a thread of its own, and an interrupt leaves it
    // there to end by itself.
    IoStatus read(std::vector<uint8_t>& out, std::size_t max, bool& end,
                  Clock::time_point deadline) override
    {
        end = false;
        if (interrupted())
        {
            return IoStatus::Interrupted;
        }
        if (Clock::now() >= deadline)
        {
            return IoStatus::TimedOut;
        }
        setTimeout(deadline);
        auto pending = std::make_shared<PendingRead>();
        pending->bytes.resize(max);
        try
        {
            std::thread(
                [device = device_, pending]
                {
                    ssize_t got = 0;
                    do
                    {
                        got = ::read(device->fd, pending->bytes.data(), pending->bytes.size());
                    } while (got < 0 && errno == EINTR);
                    const int error = errno;
                    std::lock_guard<std::mutex> lock(device->mutex);
                    pending->got = got;
                    pending->error = error;
                    pending->done = true;
                    device->settled.notify_all();
                })
                .detach();
        }
        catch (const std::system_error&)
        {
            return IoStatus::Failed;
        }
        std::unique_lock<std::mutex> lock(device_->mutex);
        device_->settled.wait(lock, [&] { return pending->done || device_->interrupted; });
        if (!pending->done)
        {
            return IoStatus::Interrupted;
        }
        lock.unlock();
        if (pending->got < 0)
        {
            return deviceIoStatus(pending->error);
        }
        const auto got = static_cast<std::size_t>(pending->got);
        out.insert(out.end(), pending->bytes.begin(),
                   pending->bytes.begin() + static_cast<std::ptrdiff_t>(got));
        end = endOfMessage(got, max);
        return IoStatus::Ok;
    }

    IoStatus clear(Clock::time_point deadline) override
    {
        if (interrupted())
        {
            return IoStatus::Interrupted;
        }
        setTimeout(deadline);
        return ioctl(device_->fd, USBTMC_IOCTL_CLEAR) == 0 ? IoStatus::Ok : deviceIoStatus(errno);
    }

    void interrupt() override
    {
        std::lock_guard<std::mutex> lock(device_->mutex);
        device_->interrupted = true;
        device_->settled.notify_all();
    }

    bool marksEnd() const override { return true; }

private:
    bool interrupted() const
    {
        std::lock_guard<std::mutex> lock(device_->mutex);
        return device_->interrupted;
    }

    // The driver ends a read short at EOM; it also tells the attributes of
    // the last part, which settles a response that filled the buffer
    // exactly.
    bool endOfMessage(std::size_t got, std::size_t asked) const
    {
        uint8_t attributes = 0;
        if (ioctl(device_->fd, USBTMC_IOCTL_MSG_IN_ATTR, &attributes) == 0)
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
            if (ioctl(device_->fd, USBTMC_IOCTL_EOM_ENABLE, &enable) == 0)
            {
                endMarked_ = end;
            }
        }
    }

    // A driver without the switch keeps its own time-out.
    void setTimeout(Clock::time_point deadline)
    {
        uint32_t milliseconds =
            std::max(static_cast<uint32_t>(millisecondsLeft(deadline)), kShortestTimeoutMs);
        ioctl(device_->fd, USBTMC_IOCTL_SET_TIMEOUT, &milliseconds);
    }

    std::shared_ptr<Device> device_;
    bool endMarked_ = true;
};
} // namespace

OpenResult openUsbtmc(const std::string& node, Clock::time_point)
{
    OpenResult result;
    const int fd = open(node.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
    {
        result.status = deviceOpenStatus(errno);
        return result;
    }
    result.transport = std::make_unique<UsbtmcTransport>(fd);
    return result;
}

} // namespace orvvrx::real
