// The bounded reader behind the send file and the command list files, on
// real files of a scratch folder and on the kernel's files whose length
// tells nothing of what they hold.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "gui/BoundedFileRead.h"
#include "support/scratch_dir.h"

namespace
{

constexpr int64_t kLimit = 64;

class BoundedFileReadTest : public testing::Test
{
protected:
    BoundedFileReadTest() : m_dir("bounded-file-read") {}

    BoundedFile Read(const wxString& path, int64_t limit = kLimit) const
    {
        return ReadBoundedFile(path.fn_str(), limit);
    }

    vrxtest::ScratchDir m_dir;
};

TEST_F(BoundedFileReadTest, ReadsTheWholeFileUpToTheLimit)
{
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"one byte", "x"},
        {"every byte value", std::string("\0\r\n\xff\x80 end", 9)},
        {"exactly the limit", std::string(kLimit, 'L')},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const BoundedFile file = Read(m_dir.Write("file.bin", c.bytes));
        EXPECT_EQ(file.read, FileRead::OK);
        EXPECT_EQ(file.bytes, c.bytes);
        EXPECT_FALSE(file.lengthChanged);
    }
}

TEST_F(BoundedFileReadTest, WhatIsNoFileToReadSaysWhy)
{
    const wxString plain = m_dir.Write("plain", "a file, not a folder");
    const wxString fifo = m_dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.fn_str(), 0600), 0);
    const wxString loop = m_dir / "loop";
    ASSERT_EQ(symlink("loop", loop.fn_str()), 0);
    const wxString tooLarge = m_dir.Write("too-large", "");
    ASSERT_EQ(truncate(tooLarge.fn_str(), kLimit + 1), 0);
    const wxString huge = m_dir.Write("huge", "");
    ASSERT_EQ(truncate(huge.fn_str(), int64_t(8) << 30), 0);

    struct Case
    {
        const char* what;
        wxString path;
        FileRead read;
        int error;
        bool openFailed;
    };
    const Case cases[] = {
        {"missing", m_dir / "missing", FileRead::MISSING, ENOENT, true},
        {"below a file", plain + "/name", FileRead::MISSING, ENOTDIR, true},
        {"a folder", m_dir.Path(), FileRead::MISSING, EISDIR, false},
        // Not waited on: no writer ever comes.
        {"a FIFO", fifo, FileRead::MISSING, NOT_A_REGULAR_FILE, false},
        {"a link to itself", loop, FileRead::UNREADABLE, ELOOP, true},
        // Refused by the length alone: reading 8 GiB would take long.
        {"one byte over the limit", tooLarge, FileRead::TOO_LARGE, 0, false},
        {"far over the limit", huge, FileRead::TOO_LARGE, 0, false},
        // Every read of it fails, also for root (EIO at address 0).
        {"a file that fails its reads", "/proc/self/mem", FileRead::UNREADABLE, EIO, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto start = std::chrono::steady_clock::now();

        const BoundedFile file = Read(c.path);

        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        EXPECT_EQ(file.read, c.read);
        EXPECT_EQ(file.error, c.error);
        EXPECT_EQ(file.openFailed, c.openFailed);
        EXPECT_TRUE(file.bytes.empty());
    }
}

// What the user is told of a name that is no file to read.
TEST_F(BoundedFileReadTest, NameOfNoRegularFileSaysWhyInTheSystemsWords)
{
    const wxString plain = m_dir.Write("plain", "a file");
    const wxString fifo = m_dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.fn_str(), 0600), 0);
    struct Case
    {
        const char* what;
        wxString path;
        int error;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", m_dir / "missing", ENOENT, "No such file or directory"},
        {"blanks after a name", plain + "  ", ENOENT, "No such file or directory"},
        {"below a file", plain + "/name", ENOTDIR, "Not a directory"},
        {"a folder", m_dir.Path(), EISDIR, "Is a directory"},
        {"a FIFO", fifo, NOT_A_REGULAR_FILE, "not a regular file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int error = WhyNoRegularFile(c.path.fn_str());
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(ReasonText(error), c.reason);
    }
    EXPECT_EQ(WhyNoRegularFile(plain.fn_str()), 0);
}

// A file in /proc says it is empty and holds more: read to its end as a file
// that grew meanwhile, within the limit; past it, it is too large all the same.
TEST_F(BoundedFileReadTest, FileLongerThanItsLengthIsReadToItsEndWithinTheLimit)
{
    const char* const path = "/proc/self/status";
    struct stat status = {};
    ASSERT_EQ(stat(path, &status), 0);
    ASSERT_EQ(status.st_size, 0);

    const BoundedFile whole = ReadBoundedFile(path, int64_t(1) << 20);
    EXPECT_EQ(whole.read, FileRead::OK);
    EXPECT_TRUE(whole.lengthChanged);
    EXPECT_EQ(whole.bytes.rfind("Name:", 0), 0u) << whole.bytes;
    EXPECT_EQ(whole.bytes.back(), '\n');

    const BoundedFile over = ReadBoundedFile(path, 16);
    EXPECT_EQ(over.read, FileRead::TOO_LARGE);
    EXPECT_TRUE(over.bytes.empty());
}

// A file in /sys says it is a page long and holds less: read as a file that
// shrank meanwhile.
TEST_F(BoundedFileReadTest, FileShorterThanItsLengthIsReadToItsEnd)
{
    const char* shorter = nullptr;
    for (const char* path : {"/sys/kernel/mm/transparent_hugepage/enabled",
                             "/sys/devices/system/cpu/online", "/sys/kernel/profiling"})
    {
        struct stat status = {};
        if (stat(path, &status) == 0 && status.st_size == 4096 && access(path, R_OK) == 0)
        {
            shorter = path;
            break;
        }
    }
    if (shorter == nullptr)
    {
        GTEST_SKIP() << "no file of /sys whose length is a page here";
    }

    const BoundedFile file = ReadBoundedFile(shorter, kLimit * 1024);

    EXPECT_EQ(file.read, FileRead::OK);
    EXPECT_TRUE(file.lengthChanged);
    EXPECT_FALSE(file.bytes.empty());
    EXPECT_LT(file.bytes.size(), 4096u);
    EXPECT_EQ(file.bytes.back(), '\n');
}

} // namespace
