// The formats a result list is saved or recorded in, and the writer that
// turns rows into their bytes. No toolkit: it runs on the writers' threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "transcript/TranscriptRow.h"

enum class TranscriptFormat
{
    Text,        // as "Copy" makes it: every row and child
    TextCompact, // as "Copy compact" makes it: record rows only
    Csv
};

struct TranscriptFormatInfo
{
    TranscriptFormat format;
    // For a file dialog's list of types.
    const char* label;
    const char* wildcard;
    // Without the dot.
    const char* extension;
    // The name the settings keep.
    const char* settingsName;
    // Whether the source is asked for children.
    bool withChildren;
};

// Every format, in the order a file dialog lists them.
const TranscriptFormatInfo* TranscriptFormatsBegin();
const TranscriptFormatInfo* TranscriptFormatsEnd();
const TranscriptFormatInfo& GetTranscriptFormatInfo(TranscriptFormat format);
std::optional<TranscriptFormat> FindTranscriptFormat(std::string_view settingsName);

// Record rows carry a time text with three colons; children ("0:") have one
// and notes none.
bool IsRecordTimeText(const std::string& time);

// One line as "[%12s] %-8s  %-45s  %5s %s\n" would write it, widths counted
// in characters of UTF-8, Grp/Par centred in five; longer texts whole. The
// text "Copy" puts on the clipboard.
void AppendCopyLine(std::string& out, const std::string* cells);

// One per file: it numbers the top-level rows it writes, 1, 2, ...
class CTranscriptWriter
{
public:
    explicit CTranscriptWriter(TranscriptFormat format);

    TranscriptFormat GetFormat() const { return m_format; }
    bool WithChildren() const { return GetTranscriptFormatInfo(m_format).withChildren; }
    // Whether a row's Data text is written when the row has numbers.
    bool NeedsDataTextOfValues() const { return m_format != TranscriptFormat::Csv; }

    // The first line of a file: the CSV header; nothing for text.
    void AppendHeader(std::string& out) const;
    // A row's line, or nothing for a row the format leaves out.
    void AppendRow(std::string& out, const TranscriptRow& row);

    // Top-level rows numbered so far.
    uint64_t GetRowsNumbered() const { return m_rowNumber; }

private:
    void AppendCsvRow(std::string& out, const TranscriptRow& row);
    void AppendCsvTime(std::string& out, int64_t milliseconds);

    TranscriptFormat m_format;
    uint64_t m_rowNumber = 0;
    // The text of the second last written ("2026-12-17T14:03:05") and its
    // offset ("+01:00"): localtime_r for every row costs too much.
    int64_t m_cachedSecond = INT64_MIN;
    std::string m_cachedSecondText;
    std::string m_cachedOffsetText;
};
