// Recording: batches appended in order on the recorder's own thread, a
// bounded queue that refuses and counts rather than drops in silence.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/transcript/FakeSource.h"
#include "tests/transcript/Hold.h"
#include "tests/transcript/TempFolder.h"
#include "transcript/TranscriptRecorder.h"

namespace
{

using namespace transcripttest;

// Binary mode keeps the line ends as they lie on disk, so the comparison is byte for byte. A file
// that cannot be opened gives an empty string rather than an error.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A batch of `count` rows starting at time `first`; every third one with a
// child.
std::vector<FakeRow> BatchRows(int64_t first, size_t count)
{
    std::vector<FakeRow> rows;
    for (size_t index = 0; index < count; ++index)
    {
        // Times double as row identity: they go into the text and the value too, so a lost or
        // reordered batch changes the output.
        const int64_t time = first + static_cast<int64_t>(index);
        rows.push_back(Record(time, "Res", "text, " + std::to_string(time), 1, 2, "MEAS",
                              {Real(static_cast<float>(time) / 7)}));
        // Indexes 0, 3, 6 and so on, so a batch of 4 has children on its first and last rows and
        // even a batch of 1 has one. The comma in the text and the quotes in the child's text give
        // the CSV format something to escape.
        if (index % 3 == 0)
        {
            rows.back().children = {Child(0, "line \"" + std::to_string(time) + "\"")};
        }
    }
    return rows;
}

// Makes the same rows as BatchRows for the same arguments, which is what lets Expected predict the
// file.
std::unique_ptr<CTranscriptSource> Batch(int64_t first, size_t count)
{
    return std::make_unique<CFakeSource>(BatchRows(first, count));
}

// What one writer makes of all these batches in turn, header included.
std::string Expected(TranscriptFormat format,
                     const std::vector<std::pair<int64_t, size_t>>& batches, bool withHeader = true)
{
    std::vector<FakeRow> rows;
    for (const auto& [first, count] : batches)
    {
        for (FakeRow& row : BatchRows(first, count))
        {
            rows.push_back(std::move(row));
        }
    }
    // All rows go through one source in one pass, so the expected row numbers run on across the
    // batch borders.
    std::string text = Format(format, CFakeSource(std::move(rows)));
    // The header is taken off by length: a fresh writer makes it alone, and that many characters
    // are cut from the front.
    if (!withHeader)
    {
        CTranscriptWriter writer(format);
        std::string header;
        writer.AppendHeader(header);
        text.erase(0, header.size());
    }
    return text;
}

// The batches of 4, 1, 0 and 6 rows make 11 rows written; child rows are not counted. The empty
// batch is taken but leaves no trace, so it is missing from the expected list. The byte count does
// include the header. Close comes before the checks because it returns only when the queue is on
// disk.
TEST(TranscriptRecorder, BatchesFollowEachOtherNumberedAcrossThem)
{
    for (const TranscriptFormat format :
         {TranscriptFormat::Csv, TranscriptFormat::Text, TranscriptFormat::TextCompact})
    {
        SCOPED_TRACE(GetTranscriptFormatInfo(format).settingsName);
        CTempFolder folder;
        const std::string path = folder.Path("record");
        CTranscriptRecorder recorder;
        ASSERT_EQ(recorder.Open(path, format), "");
        EXPECT_TRUE(recorder.IsOpen());
        EXPECT_TRUE(recorder.Append(Batch(0, 4)));
        EXPECT_TRUE(recorder.Append(Batch(100, 1)));
        EXPECT_TRUE(recorder.Append(Batch(200, 0)));
        EXPECT_TRUE(recorder.Append(Batch(300, 6)));
        recorder.Close();
        EXPECT_FALSE(recorder.IsOpen());
        const std::string expected = Expected(format, {{0, 4}, {100, 1}, {300, 6}});
        EXPECT_EQ(ReadFile(path), expected);
        EXPECT_EQ(recorder.GetRowsWritten(), 11u);
        EXPECT_EQ(recorder.GetBytesWritten(), expected.size());
        EXPECT_EQ(recorder.GetRowsLost(), 0u);
        EXPECT_EQ(recorder.GetError(), "");
    }
}

// Opening and closing without a batch still writes the header, and that makes the file non-empty
// for the recordings that follow.
TEST(TranscriptRecorder, HeaderGoesOnlyIntoAnEmptyFile)
{
    CTempFolder folder;
    const std::string path = folder.Path("record.csv");
    CTranscriptRecorder recorder;
    ASSERT_EQ(recorder.Open(path, TranscriptFormat::Csv), "");
    recorder.Close();
    const std::string header = Expected(TranscriptFormat::Csv, {});
    ASSERT_EQ(ReadFile(path), header);

    // A second recording into the same file: rows after rows, no header.
    ASSERT_EQ(recorder.Open(path, TranscriptFormat::Csv), "");
    EXPECT_TRUE(recorder.Append(Batch(0, 2)));
    recorder.Close();
    ASSERT_EQ(recorder.Open(path, TranscriptFormat::Csv), "");
    EXPECT_TRUE(recorder.Append(Batch(5, 3)));
    recorder.Close();
    // The two parts are formatted separately, so row numbers are expected to start over with each
    // recording, even when the same recorder object is opened again.
    EXPECT_EQ(ReadFile(path), header + Expected(TranscriptFormat::Csv, {{0, 2}}, false) +
                                  Expected(TranscriptFormat::Csv, {{5, 3}}, false));
}

TEST(TranscriptRecorder, FullQueueRefusesTheBatchAndCountsItsRows)
{
    CTempFolder folder;
    const std::string path = folder.Path("record.csv");
    CTranscriptRecorder recorder;
    CHold hold;
    recorder.SetQueueLimit(10);
    // Set before Open, so that the gate is in place when the writer comes to its first write.
    recorder.SetWriteGate([&] { hold.Arrive(); });
    ASSERT_EQ(recorder.Open(path, TranscriptFormat::Csv), "");
    // The writer waits before its first write (the header).
    ASSERT_TRUE(hold.WaitArrived());
    // The limit counts rows, not batches or children, and a refused batch leaves the queue as it
    // was. 6 rows fit; 5 more would make 11 and are refused (lost 5); 4 make exactly 10 and fit; 1
    // more is refused (lost 6); an empty batch fits even a full queue; 11 are refused (lost 17).
    const struct
    {
        int64_t first;
        size_t count;
        bool taken;
        uint64_t lost;
    } appends[] = {
        {0, 6, true, 0},   {10, 5, false, 5}, {20, 4, true, 5},
        {30, 1, false, 6}, {40, 0, true, 6},  {50, 11, false, 17},
    };
    for (const auto& append : appends)
    {
        SCOPED_TRACE(append.first);
        EXPECT_EQ(recorder.Append(Batch(append.first, append.count)), append.taken);
        EXPECT_EQ(recorder.GetRowsLost(), append.lost);
    }
    EXPECT_EQ(recorder.GetRowsWritten(), 0u);
    // Release comes before Close, since Close waits for the writer and the writer is still
    // standing in the gate.
    hold.Release();
    recorder.Close();
    // The batches on either side of a refused one are written whole and numbered without a gap.
    EXPECT_EQ(ReadFile(path), Expected(TranscriptFormat::Csv, {{0, 6}, {20, 4}}));
    EXPECT_EQ(recorder.GetRowsWritten(), 10u);
    EXPECT_EQ(recorder.GetRowsLost(), 17u);
}

// The gate keeps the writer from draining the queue early, so Close has real work left: 20 batches
// of 7 rows, 140 in all. The queue limit stays at its default, which has to hold them.
TEST(TranscriptRecorder, CloseWritesEverythingQueued)
{
    CTempFolder folder;
    const std::string path = folder.Path("record.txt");
    CTranscriptRecorder recorder;
    CHold hold;
    recorder.SetWriteGate([&] { hold.Arrive(); });
    ASSERT_EQ(recorder.Open(path, TranscriptFormat::Text), "");
    std::vector<std::pair<int64_t, size_t>> batches;
    for (int64_t batch = 0; batch < 20; ++batch)
    {
        batches.emplace_back(batch * 100, 7);
        ASSERT_TRUE(recorder.Append(Batch(batch * 100, 7)));
    }
    ASSERT_TRUE(hold.WaitArrived());
    // Nothing written while held: all twenty batches wait in the queue.
    EXPECT_EQ(recorder.GetBytesWritten(), 0u);
    hold.Release();
    recorder.Close();
    EXPECT_EQ(ReadFile(path), Expected(TranscriptFormat::Text, batches));
    EXPECT_EQ(recorder.GetRowsWritten(), 140u);
}

// Waits on a condition another thread makes true, with a generous bound.
template <typename Condition> bool WaitUntil(Condition condition)
{
    // The steady clock is not moved by changes to the system time, so the bound stays 30 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is tested before the deadline, so one that already holds returns true without
    // waiting.
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// Linux's /dev/full opens normally and fails each write with ENOSPC, so the error comes from the
// writer's thread after Open has succeeded. The 3 rows taken before the error count as lost along
// with the 2 refused after it, which makes 5.
TEST(TranscriptRecorder, FullDeviceIsReportedAndThenNothingIsTaken)
{
    CTranscriptRecorder recorder;
    ASSERT_EQ(recorder.Open("/dev/full", TranscriptFormat::Text), "");
    EXPECT_TRUE(recorder.Append(Batch(0, 3)));
    // Append only queues, so the error shows up some time later and has to be waited for.
    ASSERT_TRUE(WaitUntil([&] { return !recorder.GetError().empty(); }));
    EXPECT_EQ(recorder.GetError(), "Cannot write /dev/full: No space left on device");
    EXPECT_FALSE(recorder.Append(Batch(10, 2)));
    recorder.Close();
    EXPECT_EQ(recorder.GetRowsWritten(), 0u);
    EXPECT_EQ(recorder.GetRowsLost(), 5u);
    EXPECT_EQ(recorder.GetError(), "Cannot write /dev/full: No space left on device");
}

// The parent folder is not created on the way. Append on a recorder that is not open refuses the
// batch and still counts its 4 rows as lost.
TEST(TranscriptRecorder, OpenErrorNamesTheFileAndNothingIsTaken)
{
    CTempFolder folder;
    const std::string path = folder.Path("missing/record.csv");
    CTranscriptRecorder recorder;
    EXPECT_EQ(recorder.Open(path, TranscriptFormat::Csv),
              "Cannot open " + path + ": No such file or directory");
    EXPECT_FALSE(recorder.IsOpen());
    EXPECT_FALSE(recorder.Append(Batch(0, 4)));
    EXPECT_EQ(recorder.GetRowsLost(), 4u);
}

} // namespace
