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

struct BoundedFile
{
    FileRead read = FileRead::UNREADABLE;
    // OK: the file's bytes, from its start to its end.
    std::string bytes;
    // OK: the end did not come where the length taken at the open said (the
    // file grew or shrank meanwhile, or its length tells nothing, as in /proc).
    bool lengthChanged = false;
    // UNREADABLE: the errno of the call that failed, and whether it was the open.
    int error = 0;
    bool openFailed = false;
};

// The file is opened without blocking, so that a FIFO put in place of a file
// that was checked is found out rather than waited on, and its length is
// checked before anything is read. It is read to its end, never more than
// limit bytes and one: a file that grows past the limit meanwhile is
// TOO_LARGE all the same.
BoundedFile ReadBoundedFile(const char* path, int64_t limit);
