/*
 * Opens a serial device as a raw byte stream and moves bytes over it under a deadline. openSerial
 * checks the baud rate, opens and locks the device, applies what lineSettings computes and hands
 * the descriptor to a SerialTransport, which owns it from then on. Reads and writes wait in
 * waitFor, which polls the descriptor together with a Wakeup, so that interrupt() from another
 * thread ends the wait. The descriptor is non-blocking: waiting belongs to that poll, not to the
 * system's read or write.
 */
#include "real/SerialTransport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <utility>

#include "OrvVrxLib.h"
#include "real/DeviceIo.h"
#include "real/Wakeup.h"

namespace orvvrx::real
{

namespace
{
// What arrives after a clear is discarded until the line has been quiet this
// long.
constexpr auto kQuietAfterClear = std::chrono::milliseconds(100);

// Exact matches only: 9600 gives B9600, while 9601 gives nothing, as no rate is rounded to a
// neighbour.
std::optional<speed_t> speedFor(uint32_t baud)
{
    // The B constants are termios codes that need not equal the rate in bits per second, hence a
    // table.
    static const std::array<std::pair<uint32_t, speed_t>, 30> speeds{{
        {50, B50},           {75, B75},           {110, B110},         {134, B134},
        {150, B150},         {200, B200},         {300, B300},         {600, B600},
        {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
        {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
        {3500000, B3500000}, {4000000, B4000000},
    }};
    const auto found = std::find_if(speeds.begin(), speeds.end(),
                                    [baud](const auto& speed) { return speed.first == baud; });
    if (found == speeds.end())
    {
        return std::nullopt;
    }
    return found->second;
}

tcflag_t dataBitsFlag(int dataBits)
{
    switch (dataBits)
    {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    // Eight ends here, and so would a count outside 5 to 8.
    default:
        return CS8;
    }
}

} // namespace

std::optional<termios> lineSettings(const termios& current, const ResourceOptions& options)
{
    const std::optional<speed_t> speed = speedFor(options.baud);
    if (!speed)
    {
        return std::nullopt;
    }
    // Starting from the current settings keeps every field not touched below as the line had it.
    termios settings = current;
    cfmakeraw(&settings);
    cfsetispeed(&settings, *speed);
    cfsetospeed(&settings, *speed);
    // cfmakeraw leaves stop bits, CMSPAR and CRTSCTS as an earlier user set them; the flags added
    // below would otherwise mix with old ones.
    settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // CLOCAL ignores the modem control lines, so a cable without carrier detect works; CREAD turns
    // the receiver on.
    settings.c_cflag |= dataBitsFlag(options.dataBits) | CLOCAL | CREAD;
    switch (options.parity)
    {
    case ResourceOptions::Parity::None:
        break;
    case ResourceOptions::Parity::Odd:
        settings.c_cflag |= PARENB | PARODD;
        break;
    case ResourceOptions::Parity::Even:
        settings.c_cflag |= PARENB;
        break;
    // With CMSPAR the parity bit is constant and PARODD picks its value: set for mark (1), clear
    // for space (0).
    case ResourceOptions::Parity::Mark:
        settings.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case ResourceOptions::Parity::Space:
        settings.c_cflag |= PARENB | CMSPAR;
        break;
    }
    if (options.stopBits == 2)
    {
        settings.c_cflag |= CSTOPB;
    }
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (options.flow == ResourceOptions::Flow::XonXoff)
    {
        settings.c_iflag |= IXON | IXOFF;
    }
    else if (options.flow == ResourceOptions::Flow::RtsCts)
    {
        settings.c_cflag |= CRTSCTS;
    }
    // Reads only follow poll: a byte is enough.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return settings;
}

namespace
{
class SerialTransport : public Transport
{
public:
    explicit SerialTransport(int fd) : fd_(fd) {}
    ~SerialTransport() override
    {
        // A pseudo-terminal outlives this descriptor with its flags: the
        // next session must find the line free.
        ioctl(fd_, TIOCNXCL);
        // Closing the descriptor also gives up the flock taken in openSerial.
        close(fd_);
    }
    SerialTransport(const SerialTransport&) = delete;
    SerialTransport& operator=(const SerialTransport&) = delete;

    // The unnamed flag is the end mark, which a plain byte stream has no way to carry. Waiting for
    // room obeys the same deadline and wake-up as read().
    IoStatus write(const uint8_t* data, std::size_t size, bool, Clock::time_point deadline) override
    {
        return writeEvery(fd_, data, size, [&] { return waitFor(POLLOUT, deadline); });
    }

    IoStatus read(std::vector<uint8_t>& out, std::size_t max, bool& end,
                  Clock::time_point deadline) override
    {
        end = false;
        while (true)
        {
            const IoStatus waited = waitFor(POLLIN, deadline);
            if (waited != IoStatus::Ok)
            {
                return waited;
            }
            const std::size_t start = out.size();
            // Grows out to make room, then cuts it back to what came, keeping earlier content.
            // With 10 bytes held, max 4096 and 20 received, the size goes 10, 4106, 30; a failed
            // read (-1) counts as 0 and restores 10.
            out.resize(start + max);
            const ssize_t got = ::read(fd_, out.data() + start, max);
            out.resize(start + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
            if (got > 0)
            {
                return IoStatus::Ok;
            }
            if (got == 0)
            {
                // Zero bytes after poll reported input means end of file, so the line is gone.
                // This needs max above zero, since a read of no bytes also returns 0.
                return IoStatus::Lost;
            }
            // A signal or a readiness that came to nothing goes back to waiting, still under the
            // same deadline.
            if (errno != EAGAIN && errno != EINTR)
            {
                return deviceIoStatus(errno);
            }
        }
    }

    IoStatus clear(Clock::time_point deadline) override
    {
        // Looked at before the flush, so that an interrupted transport leaves the buffers alone.
        if (wakeup_.raised())
        {
            return IoStatus::Interrupted;
        }
        tcflush(fd_, TCIOFLUSH);
        std::vector<uint8_t> discarded;
        while (true)
        {
            // Every arrival restarts the quiet period. Bytes at 30 ms move its end from 100 to 130
            // ms, but never past the deadline.
            const auto quiet = std::min(deadline, Clock::now() + kQuietAfterClear);
            bool end = false;
            discarded.clear();
            const IoStatus status = read(discarded, 4096, end, quiet);
            if (status == IoStatus::TimedOut)
            {
                // The read ran out either because the line was quiet long enough or because the
                // caller's deadline cut the period short; only the first is a success.
                return Clock::now() >= deadline ? IoStatus::TimedOut : IoStatus::Ok;
            }
            if (status != IoStatus::Ok)
            {
                return status;
            }
        }
    }

    void interrupt() override { wakeup_.raise(); }
    bool marksEnd() const override { return false; }

private:
    IoStatus waitFor(short want, Clock::time_point deadline)
    {
        short events = 0;
        switch (wakeup_.wait(fd_, want, deadline, events))
        {
        case Wakeup::Result::Raised:
            return IoStatus::Interrupted;
        case Wakeup::Result::TimedOut:
            return IoStatus::TimedOut;
        case Wakeup::Result::Failed:
            return IoStatus::Failed;
        case Wakeup::Result::Ready:
            break;
        }
        // Bytes still buffered are read before the hang-up counts.
        if ((events & want) != 0)
        {
            return IoStatus::Ok;
        }
        // A hang-up or error without the wanted event is a lost line; what remains, such as
        // POLLNVAL, is a failure.
        return (events & (POLLHUP | POLLERR)) != 0 ? IoStatus::Lost : IoStatus::Failed;
    }

    int fd_;
    Wakeup wakeup_;
};
} // namespace

OpenResult openSerial(const RealResource& resource, const ResourceOptions& options,
                      Clock::time_point)
{
    OpenResult result;
    // Refused before the device is touched; it also guarantees that lineSettings below returns a
    // value to dereference.
    if (!speedFor(options.baud))
    {
        result.status = VRX_ERR_INVALID_OPTIONS;
        return result;
    }
    // O_NONBLOCK also keeps open from waiting for a carrier, and O_NOCTTY keeps the line from
    // becoming the program's controlling terminal.
    const int fd = open(resource.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        result.status = deviceOpenStatus(errno);
        return result;
    }
    termios settings{};
    // flock keeps out other sessions even of a user TIOCEXCL lets through.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || tcgetattr(fd, &settings) != 0)
    {
        // errno is read before close, which may overwrite it. tcgetattr fails here for a path that
        // is no terminal.
        result.status = deviceOpenStatus(errno);
        close(fd);
        return result;
    }
    ioctl(fd, TIOCEXCL);
    // A pseudo-terminal keeps eight data bits and no parity whatever it is
    // told: what the line cannot take is no reason to refuse it.
    settings = *lineSettings(settings, options);
    tcsetattr(fd, TCSANOW, &settings);
    result.transport = std::make_unique<SerialTransport>(fd);
    return result;
}

} // namespace orvvrx::real
