// The transcript at scale, all measured in this one run:
//   - saving 1,000,000 rows of a stream (results, with a send and its
//     acknowledgement every 100 rows and an array of 100 elements every 1,000)
//     as text and as CSV, against the floor: the same bytes written with one
//     large write, to the same folder, made durable the same way (fsync,
//     rename);
//   - recording at 5,000 rows a second: what a tick of 500 rows adds to the
//     GUI thread (the snapshot of its rows and handing it to the writer), and
//     that the writer keeps up.
// Times are the best of three rounds. The folder is the first argument, else
// the system's temporary folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/SensorData.h"
#include "gui/ResultStore.h"
#include "transcript/TranscriptFormat.h"
#include "transcript/TranscriptRecorder.h"
#include "transcript/TranscriptSave.h"

namespace
{

using Clock = std::chrono::steady_clock;

constexpr size_t kRows = 1000000;
constexpr size_t kTickRows = 500;
constexpr int kRounds = 3;
// At 5,000 rows a second a tick of 500 rows stands for 100 ms, so 600 ticks are a minute of
// recording, 300,000 rows.
constexpr int kTicks = 600;

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// Appends the given number of records, choosing each kind from the row number within this call. A
// million rows give 1,000 arrays, 10,000 sends, 10,000 acknowledgements and 979,000 results; a
// call for 500 rows gives 5 sends, 5 acknowledgements and 490 results, and no array, as row 999 is
// not reached.
void Fill(CResultStore& store, size_t rows)
{
    const int64_t clockStart = 1797508800000; // 2026-12-17, noon UTC
    for (size_t row = 0; row < rows; ++row)
    {
        // Five rows share each millisecond, which is 5,000 rows a second: rows 0 to 4 get time 0,
        // row 5 gets 1.
        const int64_t time = static_cast<int64_t>(row / 5);
        if (row % 1000 == 999)
        {
            CSensorResultArray array(100, false, time);
            for (int element = 0; element < 100; ++element)
            {
                array.m_values1[element] = 0.001f * static_cast<float>(row + element);
            }
            array.SetClockStart(clockStart);
            store.AddRecord(array);
        }
        else if (row % 100 == 0)
        {
            CSensorCmdSend send("INIT:IMM", time);
            send.SetClockStart(clockStart);
            store.AddRecord(send);
        }
        else if (row % 100 == 1)
        {
            CSensorCmdAck ack(time);
            ack.SetGroupParam(3, 1);
            ack.SetClockStart(clockStart);
            store.AddRecord(ack);
        }
        else
        {
            CSensorResult result(time);
            // The values vary in sign and size: the first climbs from 1 towards 2, the second
            // repeats from -273.15 to -263.16 every 1,000 rows, the third stays between 0 and
            // 1.98e-8.
            result.m_value1 = 1.0f + 1e-6f * static_cast<float>(row);
            result.m_value2 = -273.15f + 0.01f * static_cast<float>(row % 1000);
            result.m_value3 = 3.3e-9f * static_cast<float>(row % 7);
            result.SetGroupParam(4, 2);
            result.SetClockStart(clockStart);
            store.AddRecord(result);
        }
    }
}

// The save's bytes, read back, written as the floor writes them.
double FloorSeconds(const std::string& bytes, const std::string& folder)
{
    // The temporary file lies in the same folder as the target because rename() works only within
    // one file system.
    const std::string temporary = folder + "/.bench-floor.tmp";
    const std::string path = folder + "/bench-floor.out";
    const Clock::time_point start = Clock::now();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    size_t done = 0;
    // write() may take fewer bytes than asked, so the loop goes on from where it stopped. An error
    // leaves done short of the size, which the check below catches.
    while (fd >= 0 && done < bytes.size())
    {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0)
        {
            break;
        }
        done += static_cast<size_t>(written);
    }
    // The order matters: the data is forced to the disk before the file gets its final name. Each
    // step runs only if the one before it succeeded.
    if (fd < 0 || done != bytes.size() || ::fsync(fd) != 0 || ::close(fd) != 0 ||
        ::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::fprintf(stderr, "bench: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    // Taken after the rename and before the unlink, so that tidying up is not counted.
    const double seconds = Seconds(Clock::now() - start);
    ::unlink(path.c_str());
    return seconds;
}

// Returns the whole file as it is, byte for byte, or an empty string when it cannot be opened.
std::string ReadFile(const std::string& path)
{
    std::string bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
    {
        return bytes;
    }
    char buffer[1 << 16];
    size_t read;
    while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
    {
        bytes.append(buffer, read);
    }
    std::fclose(file);
    return bytes;
}

// The rows visited and formatted into a buffer emptied every MiB, not written.
double FormatOnlySeconds(const CResultStore& store, TranscriptFormat format)
{
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round)
    {
        const Clock::time_point start = Clock::now();
        // A new writer for each round, made within the timed part, so every round does the same
        // work from the start.
        CTranscriptWriter writer(format);
        std::string buffer;
        store.VisitRows(0, store.GetRowCount(), writer.WithChildren(),
                        writer.NeedsDataTextOfValues(),
                        [&](const TranscriptRow& row)
                        {
                            writer.AppendRow(buffer, row);
                            if (buffer.size() >= (size_t(1) << 20))
                            {
                                // Emptying the string keeps its memory in practice, so after the
                                // first MiB the rounds measure formatting rather than allocation.
                                buffer.clear();
                            }
                        });
        best = std::min(best, Seconds(Clock::now() - start));
    }
    return best;
}

// Times the save first, then reads its file back and uses those very bytes for the floor, so both
// sides write the same amount. The formatting is timed on its own at the end, to show how much of
// the save it could explain.
void BenchSave(const CResultStore& store, TranscriptFormat format, const char* name,
               const std::string& folder)
{
    const std::string path = folder + "/bench-save.out";
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round)
    {
        const Clock::time_point start = Clock::now();
        // The snapshot is within the timed part, as a save cannot start without one; Wait() then
        // blocks until the outcome is known.
        CTranscriptSave save(store.Snapshot(0, store.GetRowCount()), path, format);
        const TranscriptSaveOutcome outcome = save.Wait();
        best = std::min(best, Seconds(Clock::now() - start));
        if (outcome.result != TranscriptSaveOutcome::Result::Done)
        {
            std::fprintf(stderr, "bench: save failed: %s\n", outcome.error.c_str());
            std::exit(1);
        }
    }
    // Every round saved to the same path, so this reads what the last one wrote.
    const std::string bytes = ReadFile(path);
    ::unlink(path.c_str());
    double floor = 1e9;
    for (int round = 0; round < kRounds; ++round)
    {
        floor = std::min(floor, FloorSeconds(bytes, folder));
    }
    const double formatting = FormatOnlySeconds(store, format);
    std::printf("%-5s %9.1f MB  save %7.1f ms  floor %7.1f ms  ratio %5.2f  (goal <= 2)  "
                "of which formatting %7.1f ms\n",
                name, static_cast<double>(bytes.size()) / 1e6, best * 1e3, floor * 1e3,
                best / floor, formatting * 1e3);
}

// Feeds a recorder tick by tick from a store of its own and times only what the calling thread
// does. The ticks follow one another without a pause, so the writer gets its rows faster than in a
// real stream.
void BenchRecording(const std::string& folder)
{
    const std::string path = folder + "/bench-record.csv";
    ::unlink(path.c_str());
    CResultStore store;
    CTranscriptRecorder recorder;
    // Open() returns an error text; an empty one means that recording has started.
    if (!recorder.Open(path, TranscriptFormat::Csv).empty())
    {
        std::fprintf(stderr, "bench: cannot record to %s\n", path.c_str());
        std::exit(1);
    }
    std::vector<double> ticks;
    size_t recorded = 0;
    for (int tick = 0; tick < kTicks; ++tick)
    {
        // Adding the rows happens before the clock starts, since the window would do that without
        // a recording too.
        Fill(store, kTickRows);
        const Clock::time_point start = Clock::now();
        // Hands over only the rows added since the last tick: the range starts at the count
        // reached then and ends before the present one, so no row is skipped or sent twice.
        recorder.Append(store.Snapshot(recorded, store.GetRowCount()));
        recorded = store.GetRowCount();
        ticks.push_back(Seconds(Clock::now() - start));
    }
    // Closed before the counters are read below, and outside the timed ticks.
    recorder.Close();
    // Sorted, the middle element (index 300 of 600) serves as the median and the last one is the
    // worst.
    std::sort(ticks.begin(), ticks.end());
    double sum = 0;
    for (double tick : ticks)
    {
        sum += tick;
    }
    std::printf("record %d ticks of %zu rows: GUI thread per tick mean %.3f ms, median %.3f ms, "
                "worst %.3f ms (goal < 1 ms); rows written %llu of %zu, lost %llu\n",
                kTicks, kTickRows, sum / kTicks * 1e3, ticks[ticks.size() / 2] * 1e3,
                ticks.back() * 1e3, static_cast<unsigned long long>(recorder.GetRowsWritten()),
                recorded, static_cast<unsigned long long>(recorder.GetRowsLost()));
    ::unlink(path.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    // The argument wins over TMPDIR, and /tmp serves when neither is given. The disk behind this
    // folder decides the times of save and floor alike.
    const std::string folder = argc > 1 ? argv[1] : (tmp != nullptr ? tmp : "/tmp");
    CResultStore store;
    Fill(store, kRows);
    std::printf("transcript: %zu rows, folder %s\n", store.GetRowCount(), folder.c_str());
    // Both formats save the same store, so their sizes and times can be compared directly.
    BenchSave(store, TranscriptFormat::Text, "text", folder);
    BenchSave(store, TranscriptFormat::Csv, "csv", folder);
    BenchRecording(folder);
    return 0;
}
