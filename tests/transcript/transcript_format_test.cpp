// The lines the transcript writers make: text exactly as "Copy" makes it,
// CSV that Python's csv module reads back to the same texts and bits.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <unistd.h>

#include "tests/transcript/FakeSource.h"
#include "tests/transcript/TempFolder.h"
#include "transcript/TranscriptFormat.h"

namespace
{

using namespace transcripttest;

TEST(TranscriptFormatTable, EachFormatIsFoundByItsSettingsName)
{
    const struct
    {
        TranscriptFormat format;
        const char* settingsName;
        const char* extension;
        const char* label;
        bool withChildren;
    } expected[] = {
        {TranscriptFormat::Text, "text", "txt", "Text, as \"Copy\" makes it (*.txt)", true},
        {TranscriptFormat::TextCompact, "compact", "txt",
         "Text, one line per record, as \"Copy compact\" makes it (*.txt)", false},
        {TranscriptFormat::Csv, "csv", "csv", "CSV (*.csv)", true},
    };
    // The sizes must match first, so that a format added to the table without an entry here fails
    // the test.
    ASSERT_EQ(TranscriptFormatsEnd() - TranscriptFormatsBegin(), std::size(expected));
    for (const auto& want : expected)
    {
        SCOPED_TRACE(want.settingsName);
        EXPECT_EQ(FindTranscriptFormat(want.settingsName), want.format);
        const TranscriptFormatInfo& info = GetTranscriptFormatInfo(want.format);
        EXPECT_EQ(info.format, want.format);
        EXPECT_STREQ(info.extension, want.extension);
        EXPECT_EQ(std::string(info.wildcard), std::string("*.") + want.extension);
        EXPECT_STREQ(info.label, want.label);
        EXPECT_EQ(info.withChildren, want.withChildren);
        EXPECT_EQ(CTranscriptWriter(want.format).WithChildren(), want.withChildren);
    }
    // The lookup is exact: another case, a trailing space or an empty name finds nothing.
    for (const char* unknown : {"", "Text", "tsv", "csv "})
    {
        EXPECT_FALSE(FindTranscriptFormat(unknown).has_value()) << unknown;
    }
}

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
    // which then fails the comparison with the writer's output.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The list that the window's clipboard test copies, row for row.
CFakeSource MixedList()
{
    FakeRow ack = Record(12, "Ack", "", 11, 3, "*IDN");
    FakeRow array = Record(2000, "", "Array[1]", 101, 10);
    // 360000000 ms is 100 hours, so this row's time has three digits for the hours, and "255/255"
    // is wider than the usual Grp/Par cell.
    FakeRow late = Record(360000000, "Ack", "", 255, 255);
    return CFakeSource({
        Note("Sensor Connected"),
        Record(1, "Send", "*idn?"),
        ack,
        Record(30, "Txt", "Orvelan,VRX-100,100417,2.23.3.0"),
        WithChildren(
            Record(1500, "ResArr", "Array[2]"),
            {Child(0, "1.000000e-03", {Real(0.001f)}), Child(1, "2.000000e-03", {Real(0.002f)})}),
        WithChildren(array, {Child(0, "1.000000e+00; 2.000000e+00; 3.000000e+00",
                                   {Real(1), Real(2), Real(3)})}),
        WithChildren(Record(3000, "Txt", "Type:VRX-100 [...]"),
                     {Child(0, "Type:VRX-100"), Child(1, "Serial:100417")}),
        Record(4000, "Send", "SENSe:TRACe:MEASurement:DEFine:TRANSition:LREFerence 10.5"),
        late,
        Note("Sensor Disconnected"),
    });
}

// Both formats get the same list and are compared byte for byte with stored files. Text includes
// the lines of the array elements, compact has the records alone.
TEST(TranscriptText, FullAndCompactAreTheClipboardsText)
{
    const CFakeSource list = MixedList();
    EXPECT_EQ(Format(TranscriptFormat::Text, list),
              ReadFile(std::string(VRX_TEST_DATA_DIR) + "/copy_full.txt"));
    EXPECT_EQ(Format(TranscriptFormat::TextCompact, list),
              ReadFile(std::string(VRX_TEST_DATA_DIR) + "/copy_compact.txt"));
}

TEST(TranscriptText, LinesCountCharactersAndCentreGroupAndParameter)
{
    // Four characters of two or three bytes in a text of ten characters.
    const std::string utf8 = "\xc2\xb5W Gr\xc3\xbc\xc3\x9f"
                             "e \xe2\x98\x83";
    // The expected lines show the layout: the type with its brackets is padded to 8 characters and
    // the data to 45, each followed by two spaces. The group cell is centred in 5, with an odd
    // space going to the right, as "12" shows. A longer cell is not cut but pushes the rest along.
    // The text of ten characters has 15 bytes and still gets 35 spaces, so padding by bytes would
    // fail here.
    const struct
    {
        std::array<std::string, RESULT_COLUMN_COUNT> cells;
        std::string line;
    } cases[] = {
        {{"00:00:00:007", "Send", utf8, "0/0", ""},
         "[00:00:00:007] <Send>    " + utf8 + std::string(35, ' ') + "   0/0  \n"},
        {{"00:00:00:007", "\xc2\xb5Res", "x", "7", "C"},
         "[00:00:00:007] <\xc2\xb5Res>    x" + std::string(44, ' ') + "    7   C\n"},
        {{"00:00:00:007", "Res", "x", "12", ""},
         "[00:00:00:007] <Res>     x" + std::string(44, ' ') + "   12   \n"},
        {{"00:00:00:007", "Res", "x", "1000/1000", "CMD"},
         "[00:00:00:007] <Res>     x" + std::string(44, ' ') + "  1000/1000 CMD\n"},
        {{"123:00:00:007", "LongType", std::string(50, 'd'), "1/2", ""},
         "[123:00:00:007] <LongType>  " + std::string(50, 'd') + "   1/2  \n"},
    };
    for (const auto& test : cases)
    {
        std::string line;
        AppendCopyLine(line, test.cells.data());
        EXPECT_EQ(line, test.line);
    }
}

// A CSV file as Python's csv module reads it back.
struct ReadRecord
{
    // The fields are decoded from hex, so they hold the exact bytes, line breaks and tabs
    // included.
    std::vector<std::string> fields;
    // The value columns' float32 bits as Python reads them, or empty.
    std::vector<std::string> bits;
};

std::string FromHex(const std::string& hex)
{
    std::string bytes;
    // Two digits make one byte, so "c2b5" gives the two bytes of a micro sign. An empty string
    // gives an empty field.
    for (size_t at = 0; at + 1 < hex.size(); at += 2)
    {
        bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
    }
    return bytes;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    // Starting with one piece means the result is never empty, so callers may use back() at once.
    // Empty pieces are kept: "a,,b" gives three, and a separator at the end leaves an empty last
    // piece.
    std::vector<std::string> pieces(1);
    for (const char character : text)
    {
        if (character == separator)
        {
            pieces.emplace_back();
        }
        else
        {
            pieces.back() += character;
        }
    }
    return pieces;
}

std::vector<ReadRecord> ReadBackWithPython(const std::string& path)
{
    // The script's error output is joined to its normal output, so that a failed run shows its
    // reason in the message of the pclose check below.
    const std::string command =
        std::string("/usr/bin/python3 ") + VRX_CSV_READER + " '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string output;
    if (pipe != nullptr)
    {
        char buffer[4096];
        size_t count = 0;
        while ((count = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        {
            output.append(buffer, count);
        }
        EXPECT_EQ(pclose(pipe), 0) << output;
    }
    std::vector<ReadRecord> records;
    for (const std::string& line : Split(output, '\n'))
    {
        if (line.empty())
        {
            // The newline after the last record leaves an empty piece, which is not a record.
            continue;
        }
        std::vector<std::string> pieces = Split(line, '\t');
        ReadRecord record;
        // Each line holds the fields in hex, separated by tabs, and then the float bits, separated
        // by commas. The bits are taken off first because they must not go through FromHex.
        record.bits = Split(pieces.back(), ',');
        pieces.pop_back();
        for (const std::string& piece : pieces)
        {
            record.fields.push_back(FromHex(piece));
        }
        records.push_back(std::move(record));
    }
    return records;
}

std::string Bits(float value)
{
    uint32_t bits = 0;
    // Comparing bits tells -0 from 0 and lets a NaN equal itself, which comparing floats would
    // not. 1.0f gives "3f800000" and -0.0f gives "80000000".
    std::memcpy(&bits, &value, sizeof(bits));
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", bits);
    return text;
}

// The rows go through the writer into a file, and Python reads that file back. The fields are
// compared as texts, and the floats once more by their bits, so a text that looks right but rounds
// to a neighbouring float still fails.
TEST(TranscriptCsv, PythonReadsBackEveryTextAndEveryFloatBit)
{
    // One text with all that needs quoting: a comma, quotes, a CRLF, a lone LF and a lone CR at
    // the very end, besides characters of several bytes.
    const std::string tricky = "a,b \"q\"\r\nline 2\n\xc2\xb5W Gr\xc3\xbc\xc3\x9f"
                               "e \xe2\x98\x83\r";
    // The edges of float32: the smallest normal and subnormal values, the largest one, negative
    // zero, NaN, both infinities, and 1.0000001f, the next float above 1.
    const float floats[][3] = {
        {0.1f, 16777215.0f, FLT_MIN},
        {std::numeric_limits<float>::denorm_min(), FLT_MAX, -0.0f},
        {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
         -std::numeric_limits<float>::infinity()},
        {1.0000001f, -3.3333333f, 1e-40f},
    };
    // Each text has just the digits needed to get the same float back: 0.1f is "0.1", not
    // "0.100000001". The order must match floats, as the rows and the bit check go by it.
    const char* floatTexts[][3] = {
        {"0.1", "16777215", "1.1754944e-38"},
        {"1e-45", "3.4028235e+38", "-0"},
        {"nan", "inf", "-inf"},
        {"1.0000001", "-3.3333333", "1e-40"},
    };
    std::vector<FakeRow> rows = {
        Note("Sensor \"Connected\", at last"),
        Record(1, "Send", tricky, 0, 0, "x,y"),
    };
    for (const auto& values : floats)
    {
        rows.push_back(Record(12, "Res", "ignored, as it has values", 11, 3, "SENS:X",
                              {Real(values[0]), Real(values[1]), Real(values[2])}));
    }
    // Group, parameter and decimal values are written as full 64-bit integers, so the extremes
    // must come through without passing a floating-point type.
    rows.push_back(
        Record(13, "Par", "ignored", -1, INT64_MAX, "",
               {Integer(RowValueKind::Decimal, INT64_MIN),
                Integer(RowValueKind::Decimal, INT64_MAX), Integer(RowValueKind::Decimal, -1)}));
    // Hex values are padded to at least eight digits and treated as unsigned: 0x2a becomes
    // "0x0000002a" and -1 becomes sixteen f's.
    rows.push_back(Record(14, "Par", "ignored", INT64_MIN, 0, "",
                          {Integer(RowValueKind::Hex, 0x2a), Integer(RowValueKind::Hex, -1),
                           Integer(RowValueKind::Hex, 0xdeadbeefcafe)}));
    // The second child has index 7 though it is second in the list: Element must come from the
    // child's own index, not from its position. It has no values, so its text must appear in the
    // Text column.
    rows.push_back(
        WithChildren(Record(1500, "ResArr", "Array[2]"),
                     {Child(0, "1.000000e-01", {Real(0.1f)}), Child(7, "line, \"two\"")}));
    rows.push_back(Record(1600, "Txt", ""));
    const CFakeSource source(std::move(rows));

    CTempFolder folder;
    const std::string path = folder.Path("list.csv");
    const std::string bytes = Format(TranscriptFormat::Csv, source);
    // UTF-8 without a byte order mark, CRLF at the end of every record.
    ASSERT_EQ(bytes.substr(0, 4), "Row,");
    ASSERT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // Python opens it.
    std::ofstream(path, std::ios::binary) << bytes;

    using Fields = std::vector<std::string>;
    std::vector<Fields> expected = {
        {"Row", "Element", "Time", "Elapsed", "Type", "Group", "Param", "Command", "Value1",
         "Value2", "Value3", "Text"},
        {"1", "", "", "", "", "", "", "", "", "", "", "Sensor \"Connected\", at last"},
        {"2", "", "", "00:00:00:001", "Send", "0", "0", "x,y", "", "", "", tricky},
    };
    for (const auto& texts : floatTexts)
    {
        // The header takes the first place in expected, so the size equals the number of the next
        // row: with the header and two rows in it, the first float row is 3. This works only until
        // the child records, which share a number. The last field is empty because a row with
        // values does not repeat its text.
        expected.push_back({std::to_string(expected.size()), "", "", "00:00:00:012", "Res", "11",
                            "3", "SENS:X", texts[0], texts[1], texts[2], ""});
    }
    expected.push_back({"7", "", "", "00:00:00:013", "Par", "-1", "9223372036854775807", "",
                        "-9223372036854775808", "9223372036854775807", "-1", ""});
    expected.push_back({"8", "", "", "00:00:00:014", "Par", "-9223372036854775808", "0", "",
                        "0x0000002a", "0xffffffffffffffff", "0xdeadbeefcafe", ""});
    expected.push_back(
        {"9", "", "", "00:00:01:500", "ResArr", "0", "0", "", "", "", "", "Array[2]"});
    // Children carry their parent's row number and are told apart by Element; they use up no
    // number, so the next record is 10.
    expected.push_back({"9", "0", "", "", "", "", "", "", "0.1", "", "", ""});
    expected.push_back({"9", "7", "", "", "", "", "", "", "", "", "", "line, \"two\""});
    expected.push_back({"10", "", "", "00:00:01:600", "Txt", "0", "0", "", "", "", "", ""});

    const std::vector<ReadRecord> read = ReadBackWithPython(path);
    // A wrong count must stop the test here, since the loops below index read without further
    // checks.
    ASSERT_EQ(read.size(), expected.size());
    for (size_t index = 0; index < read.size(); ++index)
    {
        EXPECT_EQ(read[index].fields, expected[index]) << "record " << index;
    }
    for (size_t index = 0; index < std::size(floats); ++index)
    {
        // The header, the note and the "Send" record come first, so the float rows start at 3.
        const ReadRecord& record = read[3 + index];
        ASSERT_EQ(record.bits.size(), 3u);
        for (size_t column = 0; column < 3; ++column)
        {
            EXPECT_EQ(record.bits[column], Bits(floats[index][column]))
                << "record " << 3 + index << " value " << column + 1;
        }
    }
}

// Sets the time zone for one test and puts the earlier one back.
class TranscriptCsvTime : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* zone = std::getenv("TZ");
        m_hadZone = zone != nullptr;
        // The text is copied because setenv may invalidate the pointer that getenv returned.
        m_zone = m_hadZone ? zone : "";
    }
    void TearDown() override
    {
        // An unset TZ and an empty one mean different things to the C library, so an unset one is
        // removed again and not set to "".
        if (m_hadZone)
        {
            setenv("TZ", m_zone.c_str(), 1);
        }
        else
        {
            unsetenv("TZ");
        }
        // The C library may keep the zone it has already read; tzset makes it read TZ again, so
        // that later tests get the earlier zone.
        tzset();
    }
    static void SetZone(const char* zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    bool m_hadZone = false;
    std::string m_zone;
};

// The Time column of each row, in order.
std::vector<std::string> TimeColumn(const std::string& csv)
{
    std::vector<std::string> times;
    for (const std::string& line : Split(csv, '\n'))
    {
        if (!line.empty())
        {
            // Time is the third column. This plain split knows nothing of quotes, so it suits only
            // rows whose fields hold no commas or line breaks.
            times.push_back(Split(line, ',')[2]);
        }
    }
    // The first entry is the header's own "Time".
    times.erase(times.begin());
    return times;
}

TEST_F(TranscriptCsvTime, LocalTimeWithMillisecondsAndOffset)
{
    // 2026-12-17T13:03:05Z and 2026-07-01T10:00:00Z.
    const int64_t winter = 1797512585000;
    const int64_t summer = 1782900000000;
    // The zones are POSIX rules, which need no zone files on the machine. Their sign is the
    // reverse of the written offset: "CET-1" is +01:00 and "3:30" is -03:30. In the case with
    // 3600001, 10:00 UTC plus an hour and a millisecond, moved by 5:45, gives 16:45:00.001.
    const struct
    {
        const char* zone;
        int64_t clockStart;
        int64_t time;
        const char* expected;
    } cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", winter, 123, "2026-12-17T14:03:05.123+01:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", summer, 7, "2026-07-01T12:00:00.007+02:00"},
        {"UTC0", winter, 0, "2026-12-17T13:03:05.000+00:00"},
        {"<-0330>3:30", winter, 999, "2026-12-17T09:33:05.999-03:30"},
        {"<+0545>-5:45", summer, 3600001, "2026-07-01T16:45:00.001+05:45"},
        // A time before the session's start: the second before, not after.
        {"UTC0", winter, -1, "2026-12-17T13:03:04.999+00:00"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.zone);
        SetZone(test.zone);
        FakeRow row = Record(test.time, "Res", "x");
        // Record leaves the clock start alone, and the Time column needs it: the written moment is
        // clockStart plus the row's time.
        row.row.clockStart = test.clockStart;
        EXPECT_EQ(TimeColumn(Format(TranscriptFormat::Csv, CFakeSource({row}))),
                  std::vector<std::string>{test.expected});
    }
}

TEST_F(TranscriptCsvTime, RowsInTheSameAndTheNextSecondsEachGetTheirTime)
{
    SetZone("CET-1CEST,M3.5.0,M10.5.0/3");
    // 2026-03-29T00:59:59Z: summer time begins at the next second.
    const int64_t start = 1774745999000;
    std::vector<FakeRow> rows;
    // The first three times share one second, 1000 begins the next, where the offset changes and
    // the clock goes from 01:59:59 to 03:00:00, and the last 0 goes back. A writer that reuses the
    // text of an earlier second must notice each of these changes.
    for (const int64_t time : {0, 500, 999, 1000, 1001, 0})
    {
        rows.push_back(Record(time, "Res", "x"));
        rows.back().row.clockStart = start;
    }
    // A note, and a record with no clock start, both get an empty Time field, even after rows that
    // had one.
    rows.push_back(Note("no time"));
    rows.push_back(Record(5, "Res", "no clock"));
    EXPECT_EQ(TimeColumn(Format(TranscriptFormat::Csv, CFakeSource(std::move(rows)))),
              (std::vector<std::string>{
                  "2026-03-29T01:59:59.000+01:00", "2026-03-29T01:59:59.500+01:00",
                  "2026-03-29T01:59:59.999+01:00", "2026-03-29T03:00:00.000+02:00",
                  "2026-03-29T03:00:00.001+02:00", "2026-03-29T01:59:59.000+01:00", "", ""}));
}

} // namespace
