// Reading a whole file that the user named, within a limit: the send file of
// the "Binary Data" box and the command list files. Plain C++, so that the
// edge cases (FIFOs, huge or changing files) are tested without a window.
#pragma once

#include <cstdint>
#include <string>

// How reading a file ended.
enum class FileRead
{
    OK,
    MISSING,    // no regular file of that path (any more): gone, a folder, a FIFO
    UNREADABLE, // could not be opened or read
    TOO_LARGE,  // over the limit
    NOT_TEXT    // read, but no text: said by a caller that wants text, never by the reader
};

// The error of a path that names something other than a file or a folder.
constexpr int NOT_A_REGULAR_FILE = -1;

struct BoundedFile
{
    FileRead read = FileRead::UNREADABLE;
    // OK: the file's bytes, from its start to its end.
    std::string bytes;
    // OK: the end did not come where the length taken at the open said (the
    // file grew or shrank meanwhile, or its length tells nothing, as in /proc).
    bool lengthChanged = false;
    // UNREADABLE and MISSING: the errno of the call that failed, and whether
    // it was the open; MISSING for something that is there: EISDIR for a
    // folder, NOT_A_REGULAR_FILE for a FIFO, a device or a socket.
    int error = 0;
    bool openFailed = false;
};

// The file is opened without blocking, so that a FIFO put in place of a file
// that was checked is found out rather than waited on, and its length is
// checked before anything is read. It is read to its end, never more than
// limit bytes and one: a file that grows past the limit meanwhile is
// TOO_LARGE all the same.
BoundedFile ReadBoundedFile(const char* path, int64_t limit);

// Why the path names no regular file right now, to tell the user: 0 when it
// names one; else the errno of stat(2) (ENOENT: nothing of that name), EISDIR
// for a folder, or NOT_A_REGULAR_FILE.
int WhyNoRegularFile(const char* path);

// Such an error in the system's words ("Is a directory", "Permission
// denied"), or "not a regular file".
std::string ReasonText(int error);
