// One writer thread per recording; a batch is written as soon as it is
// formatted, so a crash loses at most what is queued.
#include "transcript/TranscriptRecorder.h"

#include <algorithm>
#include <utility>

#include "transcript/TranscriptFile.h"

CTranscriptRecorder::CTranscriptRecorder() = default;

CTranscriptRecorder::~CTranscriptRecorder()
{
    // Joins the thread; destroying a std::thread that is still joinable would end the program.
    Close();
}

// An earlier recording is finished first, even if the new file then fails to open. In that case no
// thread is started and Append() has no new recording to feed.
std::string CTranscriptRecorder::Open(const std::string& path, TranscriptFormat format)
{
    Close();
    auto file = std::make_unique<CAppendingFile>(path);
    std::string error = file->Open();
    if (!error.empty())
    {
        return error;
    }
    m_file = std::move(file);
    m_writer = std::make_unique<CTranscriptWriter>(format);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.clear();
        m_pendingRows = 0;
        m_closing = false;
        m_failed = false;
        m_error.clear();
    }
    m_bytesWritten = 0;
    m_rowsWritten = 0;
    m_rowsLost = 0;
    // Started last: Run() uses the file, the writer and the state set above from its first step.
    m_thread = std::thread(&CTranscriptRecorder::Run, this);
    return std::string();
}

// Never waits for the disk: a batch that does not fit is refused and its rows are counted as lost.
// A missing or empty batch is accepted without being queued while the recording is open.
bool CTranscriptRecorder::Append(std::unique_ptr<CTranscriptSource> batch)
{
    const size_t rows = batch ? batch->GetRowCount() : 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const bool open = !m_closing && !m_failed;
        if (open && rows == 0)
        {
            return true;
        }
        // With a limit of 100 and 90 rows pending, a batch of 10 fits and one of 11 does not. The
        // min keeps the unsigned subtraction from wrapping.
        if (open && rows <= m_queueLimit - std::min(m_pendingRows, m_queueLimit))
        {
            m_pendingRows += rows;
            m_queue.push_back(std::move(batch));
            m_wake.notify_one();
            return true;
        }
    }
    m_rowsLost.fetch_add(rows, std::memory_order_relaxed);
    return false;
}

void CTranscriptRecorder::Close()
{
    if (!m_thread.joinable())
    {
        return;
    }
    {
        // Set under the lock, so that the change cannot fall between the writer's test of it and
        // its sleep, where the wake-up would be lost.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_one();
    // Returns once the queue has been drained. Only then may the file be closed, since the thread
    // writes to it without a lock.
    m_thread.join();
    const std::string error = m_file->Close();
    if (!error.empty())
    {
        Fail(error);
    }
    m_file.reset();
    m_writer.reset();
}

std::string CTranscriptRecorder::GetError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

void CTranscriptRecorder::Fail(std::string error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The first error is kept, as later ones tend to follow from it.
    if (!m_failed)
    {
        m_failed = true;
        m_error = std::move(error);
    }
}

// Called without m_mutex held, so Append() can go on queueing during a slow write. On failure the
// buffer keeps its content and Run() discards it.
bool CTranscriptRecorder::WriteOut(std::string& buffer)
{
    if (buffer.empty())
    {
        return true;
    }
    if (m_gate)
    {
        m_gate();
    }
    std::string error = m_file->Write(buffer.data(), buffer.size());
    if (!error.empty())
    {
        Fail(std::move(error));
        return false;
    }
    m_bytesWritten.fetch_add(buffer.size(), std::memory_order_relaxed);
    buffer.clear();
    return true;
}

void CTranscriptRecorder::Run()
{
    // Large batches go out in pieces of about this size.
    constexpr size_t kWriteSize = 1 << 20;
    std::string buffer;
    bool ok = true;
    if (m_file->WasEmpty())
    {
        m_writer->AppendHeader(buffer);
        ok = WriteOut(buffer);
    }
    const bool withChildren = m_writer->WithChildren();
    for (;;)
    {
        std::unique_ptr<CTranscriptSource> batch;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            // Closing alone does not end the loop: batches still queued are taken first.
            if (m_queue.empty())
            {
                return;
            }
            batch = std::move(m_queue.front());
            m_queue.pop_front();
        }
        const size_t rows = batch->GetRowCount();
        // After a failure the loop goes on without writing, so the queue still empties and its
        // rows are counted as lost.
        if (ok)
        {
            batch->VisitRows(0, rows, withChildren, m_writer->NeedsDataTextOfValues(),
                             [&](const TranscriptRow& row)
                             {
                                 m_writer->AppendRow(buffer, row);
                                 // Once a piece has failed, ok stops further writes for the rest
                                 // of the batch.
                                 if (buffer.size() >= kWriteSize && ok)
                                 {
                                     ok = WriteOut(buffer);
                                 }
                             });
            ok = ok && WriteOut(buffer);
            buffer.clear();
        }
        if (ok)
        {
            m_rowsWritten.fetch_add(rows, std::memory_order_relaxed);
        }
        else
        {
            // Counted by whole batches, even if an earlier piece of this one was written.
            m_rowsLost.fetch_add(rows, std::memory_order_relaxed);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // Lowered only now, so the batch being written still counts against the queue's limit.
        m_pendingRows -= rows;
    }
}
