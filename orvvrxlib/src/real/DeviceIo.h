// What the links over a local device node (serial line, USBTMC node) share:
// how a refused open and a failed call read, and writing every byte.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "real/Transport.h"

namespace orvvrx::real
{

// The status of a node that would not open, from errno.
int64_t deviceOpenStatus(int error);

// What a failed read, write or ioctl on the node means, from errno.
IoStatus deviceIoStatus(int error);

// Writes every byte to fd. ready() runs before each write and stops it with
// anything but Ok; a write that would block or was cut short by a signal is
// tried again.
template <typename Ready>
IoStatus writeEvery(int fd, const uint8_t* data, std::size_t size, Ready ready)
{
    std::size_t done = 0;
    while (done < size)
    {
        const IoStatus status = ready();
        if (status != IoStatus::Ok)
        {
            return status;
        }
        const ssize_t written = ::write(fd, data + done, size - done);
        if (written < 0 && (errno == EAGAIN || errno == EINTR))
        {
            continue;
        }
        if (written < 0)
        {
            return deviceIoStatus(errno);
        }
        done += static_cast<std::size_t>(written);
    }
    return IoStatus::Ok;
}

} // namespace orvvrx::real
