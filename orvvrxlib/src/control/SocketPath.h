// The file of the control server's Unix socket: where it may be made and how
// it goes. Inline, as the socket send beside it: the library hides its
// symbols, and the tests check this on its own.
#pragma once

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace orvvrx
{

inline bool fillSocketAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
    {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size());
    return true;
}

// A socket file left by a program that ended without removing it.
inline bool isStaleSocket(const sockaddr_un& address)
{
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
    {
        return false;
    }
    const bool refused =
        connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        errno == ECONNREFUSED;
    close(probe);
    return refused;
}

// Clears the way for a socket at the path: true when nothing is there or a
// stale socket was removed; false, with the reason, for anything else.
inline bool clearSocketPath(const std::string& path, const sockaddr_un& address,
                            std::string& why)
{
    struct stat status;
    if (lstat(path.c_str(), &status) != 0)
    {
        return true;
    }
    // Only a dead socket is ever removed: never a file of the user's.
    if (!S_ISSOCK(status.st_mode) || !isStaleSocket(address))
    {
        why = "the path exists and is not a stale socket";
        return false;
    }
    unlink(path.c_str());
    return true;
}

// The file a socket was bound to, told from one another program put at the
// same path later.
struct SocketFile
{
    dev_t device = 0;
    ino_t inode = 0;
};

// Removes the socket file only while it is still the one bound here.
inline void removeSocketFile(const std::string& path, const SocketFile& bound)
{
    struct stat status;
    if (bound.inode != 0 && lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) &&
        status.st_dev == bound.device && status.st_ino == bound.inode)
    {
        unlink(path.c_str());
    }
}

// A socket listening at the path, for its owner only; -1 and the reason when
// it cannot be made. A failed bind removes nothing: what is at the path then
// belongs to someone else.
inline int listenAt(const std::string& path, const sockaddr_un& address, SocketFile& bound,
                    std::string& why)
{
    bound = SocketFile();
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        why = std::strerror(errno);
        return -1;
    }
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    {
        why = std::strerror(errno);
        close(fd);
        return -1;
    }
    struct stat status;
    if (lstat(path.c_str(), &status) == 0)
    {
        bound = {status.st_dev, status.st_ino};
    }
    // Restricted before listen(): until then no one can connect.
    if (chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || listen(fd, 8) != 0)
    {
        why = std::strerror(errno);
        close(fd);
        removeSocketFile(path, bound);
        return -1;
    }
    return fd;
}

} // namespace orvvrx
