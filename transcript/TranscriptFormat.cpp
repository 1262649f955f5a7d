// Text lines as "Copy" makes them, and CSV lines that spreadsheets and
// Python's csv module read back exactly.
#include "transcript/TranscriptFormat.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <iterator>

namespace
{

// The order is the file dialog's, and the first entry is also what GetTranscriptFormatInfo() falls
// back to.
const TranscriptFormatInfo kFormats[] = {
    {TranscriptFormat::Text, "Text, as \"Copy\" makes it (*.txt)", "*.txt", "txt", "text", true},
    {TranscriptFormat::TextCompact,
     "Text, one line per record, as \"Copy compact\" makes it (*.txt)", "*.txt", "txt", "compact",
     false},
    {TranscriptFormat::Csv, "CSV (*.csv)", "*.csv", "csv", "csv", true},
};

// Widths count characters, not bytes, as the toolkit's own formatting does.
size_t Characters(const std::string& utf8)
{
    // Bytes of the form 10xxxxxx continue a character and are skipped: "é" is the two bytes c3 a9
    // and counts as one. The mask also makes the comparison work where char is signed.
    return static_cast<size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char byte) { return (byte & 0xc0) != 0x80; }));
}

// Fills a field to its width; a longer text is written whole.
void AppendField(std::string& out, const std::string& text, size_t width, bool rightAligned)
{
    const size_t length = Characters(text);
    // Compared before subtracting, because the sizes are unsigned and would wrap for a text longer
    // than the field.
    const size_t blanks = length < width ? width - length : 0;
    if (rightAligned)
    {
        out.append(blanks, ' ');
    }
    out += text;
    if (!rightAligned)
    {
        out.append(blanks, ' ');
    }
}

// to_chars ignores the locale, so the decimal sign is a point and cannot be taken for a CSV
// separator. The buffer has room for 64-bit integers and the shortest form of a float, so the
// error code is not looked at. No terminator is written; end.ptr marks the end.
template <typename Number> void AppendNumber(std::string& out, Number value)
{
    char buffer[64];
    const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof(buffer), value);
    out.append(buffer, end.ptr);
}

// Quoted only when it must be: a comma, a quote, CR or LF.
void AppendCsvField(std::string& out, const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
    {
        out += text;
        return;
    }
    out += '"';
    for (const char character : text)
    {
        // A quote inside a quoted field is doubled: a"b becomes "a""b".
        if (character == '"')
        {
            out += '"';
        }
        out += character;
    }
    out += '"';
}

void AppendCsvValue(std::string& out, const RowValue& value)
{
    switch (value.kind)
    {
    case RowValueKind::Float:
        // The shortest text that reads back as the same float.
        AppendNumber(out, value.real);
        break;
    case RowValueKind::Decimal:
        AppendNumber(out, static_cast<long long>(value.integer));
        break;
    case RowValueKind::Hex:
    {
        char buffer[32];
        // At least eight digits, more when the value needs them: 255 gives 0x000000ff. Sixteen
        // digits and the prefix still fit the buffer.
        const int length = std::snprintf(buffer, sizeof(buffer), "0x%08llx",
                                         static_cast<unsigned long long>(value.integer));
        out.append(buffer, static_cast<size_t>(length));
        break;
    }
    }
}

// The values' three columns and the text column.
void AppendCsvData(std::string& out, const TranscriptRow& row)
{
    // No more than the three value columns are filled, even if a row claims more.
    const unsigned count = std::min(row.valueCount, 3u);
    for (unsigned index = 0; index < 3; ++index)
    {
        if (index < count)
        {
            AppendCsvValue(out, row.values[index]);
        }
        // Written for empty columns too, so that the text stays in the last column: the values 1
        // and 2 give "1,2,," and no text.
        out += ',';
    }
    // The text stands in for missing numbers; with numbers present it would repeat them, which is
    // why NeedsDataTextOfValues() is false for CSV.
    if (count == 0)
    {
        AppendCsvField(out, row.cells[COLUMN_DATA]);
    }
    out += "\r\n";
}

// Rounds towards minus infinity for a positive divisor, where C++ rounds towards zero: -1 by 1000
// gives -1 and not 0, while -2000 gives exactly -2. Times before 1970 need this to get a
// millisecond part from 0 to 999.
int64_t FloorDivide(int64_t value, int64_t divisor)
{
    const int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

} // namespace

const TranscriptFormatInfo* TranscriptFormatsBegin()
{
    return std::begin(kFormats);
}

const TranscriptFormatInfo* TranscriptFormatsEnd()
{
    return std::end(kFormats);
}

const TranscriptFormatInfo& GetTranscriptFormatInfo(TranscriptFormat format)
{
    for (const TranscriptFormatInfo& info : kFormats)
    {
        if (info.format == format)
        {
            return info;
        }
    }
    return kFormats[0];
}

// The match is exact, including case; an unknown name gives nullopt, so the caller chooses the
// default.
std::optional<TranscriptFormat> FindTranscriptFormat(std::string_view settingsName)
{
    for (const TranscriptFormatInfo& info : kFormats)
    {
        if (settingsName == info.settingsName)
        {
            return info.format;
        }
    }
    return std::nullopt;
}

bool IsRecordTimeText(const std::string& time)
{
    return std::count(time.begin(), time.end(), ':') > 1;
}

// Expects an array indexed by the COLUMN_ constants. Line breaks inside a cell are copied as they
// are.
void AppendCopyLine(std::string& out, const std::string* cells)
{
    out += '[';
    AppendField(out, cells[COLUMN_TIME], 12, true);
    out += "] <";
    // The type in its angle brackets fills eight.
    const std::string& type = cells[COLUMN_TYPE];
    // The two are the angle brackets: a type of three characters counts as 5 and gets 3 blanks.
    const size_t typeLength = Characters(type) + 2;
    out += type;
    out += '>';
    out.append(typeLength < 8 ? 8 - typeLength : 0, ' ');
    out += "  ";
    AppendField(out, cells[COLUMN_DATA], 45, false);
    out += "  ";
    // Centred in five, then right-aligned in five: a shorter text gets its
    // blanks on both sides.
    const std::string& groupParam = cells[COLUMN_GROUP_PARAM];
    const size_t length = Characters(groupParam);
    if (length >= 5)
    {
        out += groupParam;
    }
    else
    {
        // An odd blank goes to the right: two characters leave 3 blanks, 1 before and 2 after.
        out.append((5 - length) / 2, ' ');
        out += groupParam;
        out.append(5 - length - (5 - length) / 2, ' ');
    }
    out += ' ';
    out += cells[COLUMN_COMMAND];
    out += '\n';
}

CTranscriptWriter::CTranscriptWriter(TranscriptFormat format) : m_format(format) {}

void CTranscriptWriter::AppendHeader(std::string& out) const
{
    if (m_format == TranscriptFormat::Csv)
    {
        out += "Row,Element,Time,Elapsed,Type,Group,Param,Command,Value1,Value2,Value3,Text\r\n";
    }
}

void CTranscriptWriter::AppendRow(std::string& out, const TranscriptRow& row)
{
    // Children do not raise the number, so in CSV they carry that of the top-level row before
    // them.
    if (!row.IsChild())
    {
        ++m_rowNumber;
    }
    switch (m_format)
    {
    case TranscriptFormat::Text:
        AppendCopyLine(out, row.cells);
        break;
    case TranscriptFormat::TextCompact:
        // Notes are top-level rows too; the time text is what tells records from them.
        if (!row.IsChild() && IsRecordTimeText(row.cells[COLUMN_TIME]))
        {
            AppendCopyLine(out, row.cells);
        }
        break;
    case TranscriptFormat::Csv:
        AppendCsvRow(out, row);
        break;
    }
}

void CTranscriptWriter::AppendCsvRow(std::string& out, const TranscriptRow& row)
{
    // Both branches below must yield the header's twelve columns, so a column added there needs a
    // change in each.
    AppendNumber(out, m_rowNumber);
    out += ',';
    if (row.IsChild())
    {
        AppendNumber(out, static_cast<long long>(row.child));
        // Time, Elapsed, Type, Group, Param and Command stay empty.
        out += ",,,,,,,";
        AppendCsvData(out, row);
        return;
    }
    out += ',';
    int64_t when = 0;
    // A sum past the range of int64 is no time at all: left empty.
    if (!row.isNote && row.clockStart != 0 &&
        !__builtin_add_overflow(row.clockStart, row.time, &when))
    {
        AppendCsvTime(out, when);
    }
    out += ',';
    AppendCsvField(out, row.cells[COLUMN_TIME]);
    out += ',';
    AppendCsvField(out, row.cells[COLUMN_TYPE]);
    out += ',';
    if (!row.isNote)
    {
        AppendNumber(out, static_cast<long long>(row.group));
        out += ',';
        AppendNumber(out, static_cast<long long>(row.param));
    }
    else
    {
        // The comma between the empty Group and Param columns of a note.
        out += ',';
    }
    out += ',';
    AppendCsvField(out, row.cells[COLUMN_COMMAND]);
    out += ',';
    AppendCsvData(out, row);
}

// Writes local time with milliseconds and offset. Rows of the same second reuse the cached texts
// and add only their own milliseconds: 1500 is second 1 and ".500", and -1 is second -1 and
// ".999".
void CTranscriptWriter::AppendCsvTime(std::string& out, int64_t milliseconds)
{
    const int64_t second = FloorDivide(milliseconds, 1000);
    // The initial INT64_MIN cannot equal a second obtained by dividing by 1000, so the first call
    // always fills the cache.
    if (second != m_cachedSecond)
    {
        m_cachedSecond = second;
        // Cleared before the conversion, so a failure leaves them empty. That is cached as well:
        // further rows of this second do not try again.
        m_cachedSecondText.clear();
        m_cachedOffsetText.clear();
        const time_t seconds = static_cast<time_t>(second);
        struct tm local = {};
        if (localtime_r(&seconds, &local) != nullptr)
        {
            char buffer[64];
            const size_t length =
                std::strftime(buffer, sizeof(buffer), "%Y-%m-%dT%H:%M:%S", &local);
            m_cachedSecondText.assign(buffer, length);
            const long offset = local.tm_gmtoff;
            // The sign is written separately, so the division works on the size: -12600 seconds
            // give 3 hours and 30 minutes, "-03:30".
            const long size = offset < 0 ? -offset : offset;
            const int written = std::snprintf(buffer, sizeof(buffer), "%c%02ld:%02ld",
                                              offset < 0 ? '-' : '+', size / 3600, size / 60 % 60);
            m_cachedOffsetText.assign(buffer, static_cast<size_t>(written));
        }
    }
    if (m_cachedSecondText.empty())
    {
        // A time localtime_r cannot represent: the column stays empty.
        return;
    }
    const unsigned millisecond = static_cast<unsigned>(milliseconds - second * 1000);
    out += m_cachedSecondText;
    out += '.';
    out += static_cast<char>('0' + millisecond / 100);
    out += static_cast<char>('0' + millisecond / 10 % 10);
    out += static_cast<char>('0' + millisecond % 10);
    out += m_cachedOffsetText;
}
