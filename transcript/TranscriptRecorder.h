// Recording: every batch of rows the list takes is appended to a file by a
// thread of its own, so that the window never waits on the disk.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "transcript/TranscriptFormat.h"
#include "transcript/TranscriptRow.h"

class CAppendingFile;

class CTranscriptRecorder
{
public:
    static constexpr size_t kDefaultQueueRows = 1000000;

    CTranscriptRecorder();
    // Closes.
    ~CTranscriptRecorder();
    CTranscriptRecorder(const CTranscriptRecorder&) = delete;
    CTranscriptRecorder& operator=(const CTranscriptRecorder&) = delete;

    // Before Open: the most top-level rows waiting to be written.
    void SetQueueLimit(size_t rows) { m_queueLimit = rows; }
    // Before Open: called on the writer thread before each write, so that a
    // test can hold the writer.
    void SetWriteGate(std::function<void()> gate) { m_gate = std::move(gate); }

    // Empty, or the error text. A CSV header goes only into an empty file.
    std::string Open(const std::string& path, TranscriptFormat format);
    bool IsOpen() const { return m_thread.joinable(); }
    // Never blocks; any thread. False when the batch is not taken (closed, failed, or the
    // queue has no room for it): its rows count as lost.
    bool Append(std::unique_ptr<CTranscriptSource> batch);
    // Writes what is queued, closes the file and ends the thread.
    void Close();

    // Any thread.
    uint64_t GetBytesWritten() const { return m_bytesWritten.load(std::memory_order_relaxed); }
    uint64_t GetRowsWritten() const { return m_rowsWritten.load(std::memory_order_relaxed); }
    uint64_t GetRowsLost() const { return m_rowsLost.load(std::memory_order_relaxed); }
    // The first write error, or empty; after it nothing more is taken.
    std::string GetError() const;

private:
    void Run();
    // False after an error.
    bool WriteOut(std::string& buffer);
    void Fail(std::string error);

    size_t m_queueLimit = kDefaultQueueRows;
    std::function<void()> m_gate;
    std::unique_ptr<CAppendingFile> m_file;
    std::unique_ptr<CTranscriptWriter> m_writer;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::unique_ptr<CTranscriptSource>> m_queue;
    // Top-level rows queued or being written.
    size_t m_pendingRows = 0;
    // Also while none is open: nothing is taken.
    bool m_closing = true;
    bool m_failed = false;
    std::string m_error;

    std::atomic<uint64_t> m_bytesWritten{0};
    std::atomic<uint64_t> m_rowsWritten{0};
    std::atomic<uint64_t> m_rowsLost{0};
    std::thread m_thread;
};
