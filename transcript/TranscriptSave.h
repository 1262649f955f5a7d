// Saving the result list to a file on a thread of its own: a million rows
// neither freeze the window nor become one string.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "transcript/TranscriptFormat.h"
#include "transcript/TranscriptRow.h"

struct TranscriptSaveOutcome
{
    enum class Result
    {
        Done,
        Cancelled,
        Failed
    };
    Result result = Result::Done;
    // Of the file, when done.
    uint64_t bytesWritten = 0;
    // Why it failed.
    std::string error;
};

class CTranscriptSave
{
public:
    // Called once, on the worker thread, when the save has ended.
    using Completion = std::function<void(const TranscriptSaveOutcome&)>;

    // Starts at once.
    CTranscriptSave(std::unique_ptr<const CTranscriptSource> source, std::string path,
                    TranscriptFormat format, Completion completion = nullptr);
    // Cancels and waits.
    ~CTranscriptSave();
    CTranscriptSave(const CTranscriptSave&) = delete;
    CTranscriptSave& operator=(const CTranscriptSave&) = delete;

    // Any thread.
    uint64_t GetRowsDone() const { return m_rowsDone.load(std::memory_order_relaxed); }
    uint64_t GetRowsTotal() const { return m_rowsTotal; }
    // The temporary goes and an earlier file stays; ends at the next slice.
    void Cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    // Waits for the end; from the thread that made the save.
    TranscriptSaveOutcome Wait();

    // Top-level rows formatted between looks at Cancel().
    static constexpr size_t kSliceRows = 4096;
    // Bytes gathered before a write.
    static constexpr size_t kWriteSize = 1 << 20;

private:
    TranscriptSaveOutcome Run();

    std::unique_ptr<const CTranscriptSource> m_source;
    const std::string m_path;
    const TranscriptFormat m_format;
    const Completion m_completion;
    const uint64_t m_rowsTotal;
    std::atomic<uint64_t> m_rowsDone{0};
    std::atomic<bool> m_cancelled{false};
    // Written by the worker before it ends; read after the join.
    TranscriptSaveOutcome m_outcome;
    std::thread m_thread;
};
