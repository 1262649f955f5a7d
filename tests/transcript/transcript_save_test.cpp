// Saving the list: the file appears whole or not at all, an earlier file
// survives a cancel or a failure, and errors name the file and the cause.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "tests/support/without_override.h"
#include "tests/transcript/FakeSource.h"
#include "tests/transcript/Hold.h"
#include "tests/transcript/TempFolder.h"
#include "transcript/TranscriptSave.h"

namespace
{

using namespace transcripttest;
using Result = TranscriptSaveOutcome::Result;

// Reads the bytes unchanged, line ends included; a missing file reads as empty.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // caller goes on. Existing content is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

// Enough rows for several slices and several writes of a mebibyte.
std::vector<FakeRow> ManyRows(size_t count)
{
    std::vector<FakeRow> rows;
    rows.reserve(count);
    for (size_t index = 0; index < count; ++index)
    {
        rows.push_back(Record(static_cast<int64_t>(index), "Res",
                              "1.000000e+00; 2.000000e+00; 3.000000e+00", 1, 2, "MEAS",
                              {Real(1), Real(2), Real(static_cast<float>(index))}));
        // Rows 0, 1000, 2000 and so on get a child, so the output is not one line per row
        // throughout.
        if (index % 1000 == 0)
        {
            rows.back().children = {Child(0, "element", {Real(0.5f)})};
        }
    }
    return rows;
}

// A save's outcome and where its completion ran.
struct Completed
{
    std::mutex mutex;
    int calls = 0;
    std::thread::id thread;
    TranscriptSaveOutcome outcome;

    CTranscriptSave::Completion Callback()
    {
        return [this](const TranscriptSaveOutcome& ended)
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Counts rather than flags, so a completion that ran twice would show.
            ++calls;
            thread = std::this_thread::get_id();
            outcome = ended;
        };
    }
};

// Covers all three formats over an earlier file. The tests read the completion's record right
// after Wait, so Wait must not return before the completion has run.
TEST(TranscriptSave, WritesWhatTheWriterMakesAndReportsOnItsOwnThread)
{
    // Three full slices and a partial one of 17 rows, so an end that falls inside a slice is
    // covered as well.
    const size_t rowCount = 3 * CTranscriptSave::kSliceRows + 17;
    for (const TranscriptFormat format :
         {TranscriptFormat::Text, TranscriptFormat::TextCompact, TranscriptFormat::Csv})
    {
        SCOPED_TRACE(GetTranscriptFormatInfo(format).settingsName);
        CTempFolder folder;
        const std::string path = folder.Path("list.txt");
        WriteFile(path, "earlier");
        auto source = std::make_unique<CFakeSource>(ManyRows(rowCount));
        // Formatted before the save starts, because the source is moved into the save and is gone
        // from here afterwards.
        const std::string expected = Format(format, *source);
        Completed completed;
        CTranscriptSave save(std::move(source), path, format, completed.Callback());
        EXPECT_EQ(save.GetRowsTotal(), rowCount);
        const TranscriptSaveOutcome outcome = save.Wait();
        EXPECT_EQ(outcome.result, Result::Done) << outcome.error;
        EXPECT_EQ(outcome.bytesWritten, expected.size());
        EXPECT_EQ(save.GetRowsDone(), rowCount);
        EXPECT_EQ(ReadFile(path), expected);
        // Only the saved file: no temporary left beside it.
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"list.txt"});
        std::lock_guard<std::mutex> lock(completed.mutex);
        EXPECT_EQ(completed.calls, 1);
        EXPECT_NE(completed.thread, std::this_thread::get_id());
        EXPECT_EQ(completed.outcome.result, Result::Done);
        EXPECT_EQ(completed.outcome.bytesWritten, expected.size());
    }
}

// The earlier file has mode 0600 and must not pass it on. A new file asks for 0666, and the umask
// 027 takes away group write and everything for others: 0666 without 027 is 0640.
TEST(TranscriptSave, NewFileGetsThePermissionsOfTheUmask)
{
    CTempFolder folder;
    const std::string path = folder.Path("list.csv");
    WriteFile(path, "earlier");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    const mode_t before = umask(027);
    CTranscriptSave save(std::make_unique<CFakeSource>(ManyRows(3)), path, TranscriptFormat::Csv);
    const TranscriptSaveOutcome outcome = save.Wait();
    // The umask belongs to the whole process and the save creates its file on another thread, so
    // it is put back only after Wait.
    umask(before);
    EXPECT_EQ(outcome.result, Result::Done) << outcome.error;
    struct stat info = {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(TranscriptSave, ALinkStaysALinkAndItsFileIsReplaced)
{
    CTempFolder folder;
    const std::string target = folder.Path("target.csv");
    const std::string link = folder.Path("link.csv");
    WriteFile(target, "earlier");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    auto source = std::make_unique<CFakeSource>(ManyRows(5));
    const std::string expected = Format(TranscriptFormat::Csv, *source);
    CTranscriptSave save(std::move(source), link, TranscriptFormat::Csv);
    EXPECT_EQ(save.Wait().result, Result::Done);
    struct stat info = {};
    // lstat looks at the link itself, where stat would follow it and report the target.
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ReadFile(target), expected);
}

// The hold stops the save at a known row, so the cancel arrives half-way every time and does not
// depend on timing.
TEST(TranscriptSave, CancelHalfWayLeavesTheEarlierFile)
{
    CTempFolder folder;
    const std::string path = folder.Path("list.csv");
    WriteFile(path, "earlier");
    auto source = std::make_unique<CFakeSource>(ManyRows(3 * CTranscriptSave::kSliceRows));
    CHold hold;
    // Set before the source is moved into the save, which starts reading rows on its own thread.
    source->beforeRow = [&](size_t row)
    {
        // Rows count from 0, so this is the sixth row of the second slice: one slice is complete
        // and the next has begun.
        if (row == CTranscriptSave::kSliceRows + 5)
        {
            hold.Arrive();
        }
    };
    Completed completed;
    CTranscriptSave save(std::move(source), path, TranscriptFormat::Csv, completed.Callback());
    ASSERT_TRUE(hold.WaitArrived());
    // Half-way: the first slice is done and its temporary lies beside the file.
    EXPECT_EQ(save.GetRowsDone(), CTranscriptSave::kSliceRows);
    EXPECT_EQ(folder.Names().size(), 2u);
    // Cancel comes before Release, so the request is already there when the save moves on. The
    // other way round it could finish first and replace the file.
    save.Cancel();
    hold.Release();
    const TranscriptSaveOutcome outcome = save.Wait();
    EXPECT_EQ(outcome.result, Result::Cancelled);
    EXPECT_EQ(ReadFile(path), "earlier");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"list.csv"});
    std::lock_guard<std::mutex> lock(completed.mutex);
    // A cancelled save also reports, and exactly once.
    EXPECT_EQ(completed.calls, 1);
    EXPECT_EQ(completed.outcome.result, Result::Cancelled);
}

TEST(TranscriptSave, FailedWriteLeavesTheEarlierFileAndSaysWhy)
{
    CTempFolder folder;
    const std::string path = folder.Path("list.csv");
    WriteFile(path, "earlier");
    // A file size limit fails a write past 64 KiB, with EFBIG rather than
    // the signal.
    struct rlimit before = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit limit = before;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
    // without privileges.
    limit.rlim_cur = 64 * 1024;
    // SIGXFSZ by default ends the process; when it is ignored, the write returns EFBIG instead.
    const auto signalBefore = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The 40-character text alone makes 1,600,000 bytes for 40000 rows, far beyond the limit of
    // 65536.
    CTranscriptSave save(std::make_unique<CFakeSource>(ManyRows(40000)), path,
                         TranscriptFormat::Csv);
    const TranscriptSaveOutcome outcome = save.Wait();
    // The limit and the signal setting hold for the whole process, so they are put back once the
    // save has ended and before any check can leave the test.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, signalBefore);
    EXPECT_EQ(outcome.result, Result::Failed);
    EXPECT_EQ(outcome.error, "Cannot write " + path + ": File too large");
    EXPECT_EQ(ReadFile(path), "earlier");
    // The partly written temporary is removed after a failure too.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"list.csv"});
}

// Replacing the path by renaming a temporary over it would turn the device into a plain file, so a
// device has to be written in place. The character device check afterwards shows that it was.
TEST(TranscriptSave, FullDeviceSaysSoAndStaysADevice)
{
    Completed completed;
    CTranscriptSave save(std::make_unique<CFakeSource>(ManyRows(10)), "/dev/full",
                         TranscriptFormat::Csv, completed.Callback());
    const TranscriptSaveOutcome outcome = save.Wait();
    EXPECT_EQ(outcome.result, Result::Failed);
    EXPECT_EQ(outcome.error, "Cannot write /dev/full: No space left on device");
    struct stat info = {};
    ASSERT_EQ(lstat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    std::lock_guard<std::mutex> lock(completed.mutex);
    EXPECT_EQ(completed.calls, 1);
    EXPECT_EQ(completed.outcome.error, outcome.error);
}

TEST(TranscriptSave, UnwritableFolderSaysSo)
{
    CTempFolder folder;
    const std::string locked = folder.Path("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
    const std::string path = locked + "/list.csv";
    WriteFile(path, "earlier");
    // Mode 0555 allows listing and entering the folder but not creating files in it. The earlier
    // file is itself writable, yet the save needs a temporary beside it and fails there.
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    TranscriptSaveOutcome outcome;
    {
        // A privileged user passes over permission bits and the save would succeed, so the save is
        // both started and awaited inside this scope.
        vrxtest::WithoutOverride withoutOverride;
        ASSERT_TRUE(withoutOverride.Ready());
        CTranscriptSave save(std::make_unique<CFakeSource>(ManyRows(10)), path,
                             TranscriptFormat::Csv);
        outcome = save.Wait();
    }
    // Write permission comes back before the checks, so the folder's content can be deleted again
    // whatever they find.
    chmod(locked.c_str(), 0755);
    EXPECT_EQ(outcome.result, Result::Failed);
    EXPECT_EQ(outcome.error, "Cannot create a file in " + locked + ": Permission denied");
    EXPECT_EQ(ReadFile(path), "earlier");
}

// The error names the folder rather than the file, and the save does not create the missing
// folder.
TEST(TranscriptSave, MissingFolderSaysSo)
{
    CTempFolder folder;
    const std::string missing = folder.Path("missing");
    CTranscriptSave save(std::make_unique<CFakeSource>(ManyRows(3)), missing + "/list.txt",
                         TranscriptFormat::Text);
    const TranscriptSaveOutcome outcome = save.Wait();
    EXPECT_EQ(outcome.result, Result::Failed);
    EXPECT_EQ(outcome.error, "Cannot create a file in " + missing + ": No such file or directory");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{});
}

// An empty list is a success, not an error: the file holds just the header line with its CRLF.
TEST(TranscriptSave, EmptyListGivesTheHeaderAlone)
{
    CTempFolder folder;
    const std::string path = folder.Path("list.csv");
    CTranscriptSave save(std::make_unique<CFakeSource>(std::vector<FakeRow>{}), path,
                         TranscriptFormat::Csv);
    EXPECT_EQ(save.Wait().result, Result::Done);
    EXPECT_EQ(save.GetRowsTotal(), 0u);
    EXPECT_EQ(ReadFile(path),
              "Row,Element,Time,Elapsed,Type,Group,Param,Command,Value1,Value2,Value3,Text\r\n");
}

} // namespace
