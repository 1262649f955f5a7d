// The files the transcript writers write: one that replaces its target only
// when complete, and one that grows. Errors come back as texts that name the
// file and say why ("Cannot write /x/y.csv: No space left on device").
#pragma once

#include <cstddef>
#include <string>

// Writes whole buffers to a descriptor, looping over partial writes and
// EINTR; 0 or the errno.
int WriteWhole(int fd, const char* data, size_t size);

// A save: written beside its target under a hidden unique name, renamed over
// the target on Commit(), so that a failed or cancelled save leaves an earlier
// file as it was. A target that exists but is no regular file (a device, a
// FIFO) is written directly: a device node is never replaced by a file.
class CReplacingFile
{
public:
    explicit CReplacingFile(std::string path);
    // Abandons what was not committed.
    ~CReplacingFile();
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    // Empty, or the error text.
    std::string Open();
    std::string Write(const char* data, size_t size);
    // Flushes to the disk and puts the file in place.
    std::string Commit();
    // Removes the temporary; the target stays as it was.
    void Abandon();

    // The temporary's path while one is open, or empty.
    const std::string& GetTemporaryPath() const { return m_temporary; }

private:
    std::string m_path;
    std::string m_temporary;
    int m_fd = -1;
};

// A recording: appended to, created when missing.
class CAppendingFile
{
public:
    explicit CAppendingFile(std::string path);
    ~CAppendingFile();
    CAppendingFile(const CAppendingFile&) = delete;
    CAppendingFile& operator=(const CAppendingFile&) = delete;

    // Empty, or the error text.
    std::string Open();
    // Whether the file held nothing when opened: only then does it get a
    // header.
    bool WasEmpty() const { return m_wasEmpty; }
    std::string Write(const char* data, size_t size);
    std::string Close();

private:
    std::string m_path;
    int m_fd = -1;
    bool m_wasEmpty = false;
};
