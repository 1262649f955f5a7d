/*
 * Reads a regular file into memory up to a size limit and reports why when it can't.
 * ReadBoundedFile opens the path, checks type and length on the open descriptor, then lets
 * ReadToEnd read to the real end, as the file may grow or shrink meanwhile.
 */
#include "gui/BoundedFileRead.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gui/FileDescriptor.h"

namespace
{

BoundedFile Failed(FileRead read, int error, bool openFailed = false)
{
    BoundedFile file;
    file.read = read;
    file.error = error;
    file.openFailed = openFailed;
    return file;
}

// Reads from fd to its end into bytes, which holds the expected length and
// one byte more; grows it up to limit and one byte.
FileRead ReadToEnd(int fd, int64_t limit, std::string& bytes, int& error)
{
    // The extra byte tells a file of exactly limit bytes, which still fits, from a longer one.
    const size_t most = static_cast<size_t>(limit) + 1;
    size_t done = 0;
    for (;;)
    {
        if (done == bytes.size())
        {
            if (bytes.size() >= most)
            {
                return FileRead::TOO_LARGE;
            }
            // With limit 100 and a stated length of 10 the buffer grows 11, 22, 44, 88, 101; once
            // all 101 bytes are filled, the file is too large. The size starts at 1 or more, so
            // doubling always makes room.
            bytes.resize(std::min(bytes.size() * 2, most));
        }
        const ssize_t chunk = read(fd, &bytes[done], bytes.size() - done);
        if (chunk < 0 && errno == EINTR)
        {
            continue;
        }
        if (chunk < 0)
        {
            error = errno;
            return FileRead::UNREADABLE;
        }
        if (chunk == 0)
        {
            bytes.resize(done);
            return FileRead::OK;
        }
        done += static_cast<size_t>(chunk);
    }
}

// What a stat(2) that worked says of the path.
int WhyNotRegular(const struct stat& status)
{
    if (S_ISREG(status.st_mode))
    {
        return 0;
    }
    return S_ISDIR(status.st_mode) ? EISDIR : NOT_A_REGULAR_FILE;
}

} // namespace

BoundedFile ReadBoundedFile(const char* path, int64_t limit)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
    const CFileDescriptor fd(open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0)
    {
        const int error = errno;
        return Failed(error == ENOENT || error == ENOTDIR ? FileRead::MISSING
                                                          : FileRead::UNREADABLE,
                      error, true);
    }
    // Asks the descriptor, not the path, so that the answer concerns the very file that is read
    // even if the path is replaced.
    struct stat status = {};
    if (fstat(fd.Get(), &status) != 0)
    {
        return Failed(FileRead::UNREADABLE, errno);
    }
    if (!S_ISREG(status.st_mode))
    {
        return Failed(FileRead::MISSING, WhyNotRegular(status));
    }
    if (status.st_size > limit)
    {
        return Failed(FileRead::TOO_LARGE, 0);
    }
    BoundedFile file;
    try
    {
        // One byte more than the length: room to see the end where it is said to be.
        file.bytes.resize(static_cast<size_t>(status.st_size) + 1);
        file.read = ReadToEnd(fd.Get(), limit, file.bytes, file.error);
    }
    catch (const std::bad_alloc&)
    {
        return Failed(FileRead::UNREADABLE, ENOMEM);
    }
    if (file.read != FileRead::OK)
    {
        // Drops the partial content, so a failed read hands over no bytes.
        file.bytes.clear();
        return file;
    }
    file.lengthChanged = file.bytes.size() != static_cast<size_t>(status.st_size);
    return file;
}

int WhyNoRegularFile(const char* path)
{
    struct stat status = {};
    if (stat(path, &status) != 0)
    {
        return errno;
    }
    return WhyNotRegular(status);
}

std::string ReasonText(int error)
{
    if (error == NOT_A_REGULAR_FILE)
    {
        return "not a regular file";
    }
    return std::generic_category().message(error);
}
