// Plain POSIX files; every failure becomes a text naming the file.
#include "transcript/TranscriptFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

// The error is passed as a value, so building the text cannot disturb the errno it reports.
std::string ErrorText(const char* what, const std::string& name, int error)
{
    return std::string(what) + " " + name + ": " + std::strerror(error);
}

// Never empty, so that a name can be appended after a slash: "a.csv" gives ".", "/a.csv" gives "/"
// and "/x/a.csv" gives "/x".
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
    {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process's umask, read without setting it: umask() would change it for
// a moment for every thread.
mode_t CurrentUmask()
{
    FILE* status = std::fopen("/proc/self/status", "re");
    if (status != nullptr)
    {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof(line), status) != nullptr)
        {
            // The mask is printed in octal: "Umask: 0022" is read as 022. A line that does not
            // match leaves found false, and the next is tried.
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        }
        std::fclose(status);
        if (found)
        {
            return static_cast<mode_t>(mask);
        }
    }
    // Reached when /proc gave no mask. umask() tells the old value only by setting a new one, so
    // the second call puts it back.
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

// A link is followed to the file it names, so that the link stays a link.
std::string ResolveLink(const std::string& path)
{
    struct stat info = {};
    // lstat looks at the link itself, where stat would look through it. A path that is missing or
    // no link is returned unchanged.
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
    {
        return path;
    }
    // Given no buffer, realpath allocates the result, which has to be freed once it is copied.
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
    {
        return path;
    }
    std::string target(resolved);
    std::free(resolved);
    return target;
}

} // namespace

// Returns the errno itself, so a caller need not read it before another call changes it. A size of
// 0 succeeds without a write.
int WriteWhole(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = write(fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return errno;
        }
        // After a partial write the rest is tried again: with 10 bytes asked and 6 written, the
        // next turn writes the last 4.
        data += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

CReplacingFile::CReplacingFile(std::string path) : m_path(std::move(path)) {}

CReplacingFile::~CReplacingFile()
{
    Abandon();
}

// Sets up one of two modes, which Commit() tells apart by m_temporary: empty means the target
// itself is open, otherwise m_fd is the temporary.
std::string CReplacingFile::Open()
{
    const std::string target = ResolveLink(m_path);
    struct stat info = {};
    // A target that does not exist yet makes stat fail and so takes the path of a regular file
    // below.
    if (stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    {
        m_fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        return m_fd < 0 ? ErrorText("Cannot open", m_path, errno) : std::string();
    }
    // The temporary goes into the target's own folder because rename() cannot cross file systems.
    const std::string folder = FolderOf(target);
    std::string pattern = folder + "/." + NameOf(target) + ".XXXXXX";
    // mkostemp writes the unique name over the X's, so it needs a writable, terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
    {
        return ErrorText("Cannot create a file in", folder, errno);
    }
    m_fd = fd;
    m_temporary = name.data();
    // From here on the path is the link's target, so Commit() renames over the file and not over
    // the link.
    m_path = target;
    // mkstemp makes it private; a save gets what a new file would.
    if (fchmod(fd, 0666 & ~CurrentUmask()) != 0)
    {
        // Saved first, since the close and unlink in Abandon() may change errno.
        const int error = errno;
        Abandon();
        return ErrorText("Cannot create a file in", folder, error);
    }
    return std::string();
}

std::string CReplacingFile::Write(const char* data, size_t size)
{
    const int error = WriteWhole(m_fd, data, size);
    return error == 0 ? std::string() : ErrorText("Cannot write", m_path, error);
}

// The order matters: data is synced and the descriptor closed before the rename, so a write error
// found late still leaves the earlier file in place.
std::string CReplacingFile::Commit()
{
    if (m_fd < 0)
    {
        return ErrorText("Cannot write", m_path, EBADF);
    }
    if (m_temporary.empty())
    {
        // Written in place: a device has nothing to sync.
        const int result = close(m_fd);
        m_fd = -1;
        // On Linux the descriptor is released even when close reports EINTR, so that counts as
        // closed and is not retried.
        return result == 0 || errno == EINTR ? std::string()
                                             : ErrorText("Cannot write", m_path, errno);
    }
    // The exchange clears m_fd before close's result is known, so Abandon() cannot close the
    // number a second time. If fsync fails, m_fd is still set and Abandon() closes it.
    if (fsync(m_fd) != 0 || close(std::exchange(m_fd, -1)) != 0)
    {
        const int error = errno;
        Abandon();
        return ErrorText("Cannot write", m_path, error);
    }
    if (rename(m_temporary.c_str(), m_path.c_str()) != 0)
    {
        const int error = errno;
        Abandon();
        return ErrorText("Cannot replace", m_path, error);
    }
    // The temporary's name no longer exists; clearing it leaves the destructor nothing to unlink.
    m_temporary.clear();
    return std::string();
}

// Clears what it releases, so it may be called repeatedly, and after a successful Commit() it does
// nothing.
void CReplacingFile::Abandon()
{
    if (m_fd >= 0)
    {
        close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty())
    {
        unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

CAppendingFile::CAppendingFile(std::string path) : m_path(std::move(path)) {}

CAppendingFile::~CAppendingFile()
{
    Close();
}

std::string CAppendingFile::Open()
{
    m_fd = open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0)
    {
        return ErrorText("Cannot open", m_path, errno);
    }
    struct stat info = {};
    // If fstat fails the file counts as not empty, so no header lands in the middle of existing
    // data.
    m_wasEmpty = fstat(m_fd, &info) == 0 && info.st_size == 0;
    return std::string();
}

std::string CAppendingFile::Write(const char* data, size_t size)
{
    const int error = WriteWhole(m_fd, data, size);
    return error == 0 ? std::string() : ErrorText("Cannot write", m_path, error);
}

// A second call finds no descriptor and returns no error, so the destructor may follow an explicit
// Close().
std::string CAppendingFile::Close()
{
    if (m_fd < 0)
    {
        return std::string();
    }
    const int result = close(m_fd);
    m_fd = -1;
    return result == 0 || errno == EINTR ? std::string() : ErrorText("Cannot write", m_path, errno);
}
