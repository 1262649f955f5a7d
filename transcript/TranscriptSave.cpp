// Header, then the rows in slices, gathered into writes of about a mebibyte.
#include "transcript/TranscriptSave.h"

#include <algorithm>
#include <utility>

#include "transcript/TranscriptFile.h"

// Formats a snapshot of rows on a worker thread and gathers them into writes to a replacing file,
// whose Commit is reached only if no write failed and no cancel was seen. The constructor starts
// the thread last, once the members Run reads are set. The worker stores Run's outcome, then
// passes it to the completion. Wait and the destructor join first, so m_outcome needs no lock.
CTranscriptSave::CTranscriptSave(std::unique_ptr<const CTranscriptSource> source, std::string path,
                                 TranscriptFormat format, Completion completion)
    : m_source(std::move(source)), m_path(std::move(path)), m_format(format),
      m_completion(std::move(completion)), m_rowsTotal(m_source->GetRowCount())
{
    m_thread = std::thread(
        [this]
        {
            m_outcome = Run();
            if (m_completion)
            {
                m_completion(m_outcome);
            }
        });
}

CTranscriptSave::~CTranscriptSave()
{
    Cancel();
    if (m_thread.joinable())
    {
        m_thread.join();
    }
}

TranscriptSaveOutcome CTranscriptSave::Wait()
{
    // A second call finds nothing to join and returns the stored outcome again.
    if (m_thread.joinable())
    {
        m_thread.join();
    }
    return m_outcome;
}

TranscriptSaveOutcome CTranscriptSave::Run()
{
    TranscriptSaveOutcome outcome;
    CReplacingFile file(m_path);
    std::string error = file.Open();
    if (!error.empty())
    {
        outcome.result = TranscriptSaveOutcome::Result::Failed;
        outcome.error = std::move(error);
        return outcome;
    }
    CTranscriptWriter writer(m_format);
    std::string buffer;
    // The size is tested only after a whole row, so the extra quarter, 1310720 bytes in all, takes
    // the overshoot without reallocating.
    buffer.reserve(kWriteSize + kWriteSize / 4);
    writer.AppendHeader(buffer);
    const bool withChildren = writer.WithChildren();
    for (size_t first = 0; first < m_rowsTotal && error.empty(); first += kSliceRows)
    {
        if (m_cancelled.load(std::memory_order_relaxed))
        {
            outcome.result = TranscriptSaveOutcome::Result::Cancelled;
            return outcome;
        }
        // With 10000 rows the slices end at 4096, 8192 and 10000.
        const size_t last = std::min(m_rowsTotal, static_cast<uint64_t>(first + kSliceRows));
        m_source->VisitRows(first, last, withChildren, writer.NeedsDataTextOfValues(),
                            [&](const TranscriptRow& row)
                            {
                                writer.AppendRow(buffer, row);
                                // The visitor cannot stop the visit: after a failed write the
                                // slice's other rows still arrive but are not written, and the
                                // loop condition ends the save.
                                if (buffer.size() >= kWriteSize && error.empty())
                                {
                                    error = file.Write(buffer.data(), buffer.size());
                                    outcome.bytesWritten += buffer.size();
                                    buffer.clear();
                                }
                            });
        m_rowsDone.store(last, std::memory_order_relaxed);
    }
    // Catches a cancel made during the last slice; a later one no longer changes the outcome.
    if (m_cancelled.load(std::memory_order_relaxed))
    {
        outcome.result = TranscriptSaveOutcome::Result::Cancelled;
        return outcome;
    }
    if (error.empty())
    {
        error = file.Write(buffer.data(), buffer.size());
        outcome.bytesWritten += buffer.size();
    }
    if (error.empty())
    {
        error = file.Commit();
    }
    if (!error.empty())
    {
        outcome.result = TranscriptSaveOutcome::Result::Failed;
        outcome.error = std::move(error);
        // The count also grew for a write that failed.
        outcome.bytesWritten = 0;
    }
    return outcome;
}
