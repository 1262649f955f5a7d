// A session on the simulated sensor: what the library reports becomes the
// right record, in order, and binary answers land in files.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/stat.h>

#include <OrvVrxLib.h>
#include <OrvVrxSim.h>
#include <wx/filename.h>

#include "data/Result.h"
#include "data/SensorData.h"
#include "sensor/Sensor.h"
#include "support/connected_window.h"
#include "support/result_rows.h"

using vrxtest::RecordRow;
using vrxtest::TopLevelRecordRows;

namespace
{

std::string ReadFile(const wxString& path)
{
    std::ifstream in(path.fn_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

wxString TempPath(const char* name)
{
    return vrxtest::TestHomeDir() + "/" + name;
}

// The row a record shows, group and parameter set as given; takes the record.
std::string Row(CSensorData* record, int64_t group = 0, int64_t param = 0)
{
    std::unique_ptr<CSensorData> owned(record);
    owned->SetGroupParam(group, param);
    return RecordRow(*owned);
}

// A record of type Record with its value fields set by fill.
template <class Record, class Fill> Record* Make(Fill fill)
{
    auto* record = new Record(0);
    fill(*record);
    return record;
}

CSensorEnumLimit* EnumLimit(int64_t first, int64_t last)
{
    return Make<CSensorEnumLimit>(
        [&](CSensorEnumLimit& r)
        {
            r.m_value1 = first;
            r.m_value2 = last;
        });
}

template <class Record>
Record* Triple(decltype(Record::m_value1) v1, decltype(Record::m_value1) v2,
               decltype(Record::m_value1) v3)
{
    return Make<Record>(
        [&](Record& r)
        {
            r.m_value1 = v1;
            r.m_value2 = v2;
            r.m_value3 = v3;
        });
}

template <class Record> Record* Single(decltype(Record::m_value) value)
{
    return Make<Record>([&](Record& r) { r.m_value = value; });
}

} // namespace

using SensorSessionTest = ConnectedWindowTest;

// Each of the library's data types 0 to 11 becomes its record, with group and
// parameter only for the types that name a setting.
TEST_F(SensorSessionTest, EachDataTypeBecomesItsRecord)
{
    const int64_t s = m_session;
    const float values[] = {1.5f, -2.25f};
    const float aux2[] = {3.f, 4.f};
    const float aux3[] = {5.f, 6.f};
    const unsigned char bytes[] = {0, 1, 2, 255};

    auto* text = new CSensorString(6, 0);
    std::snprintf(text->m_buffer, 6, "hello");

    struct Case
    {
        int64_t type;
        std::function<void()> inject;
        std::string row;
    } cases[] = {
        {0, [&] { VrxSimInjectBinaryAnswer(s, 20, 30, bytes, sizeof bytes, 0); },
         Row(new CSensorBinBlock(4, 0), 20, 30)},
        {1, [&] { VrxSimInjectLongAnswer(s, 1, 3, 10, 0, 3, 0); }, Row(EnumLimit(0, 3), 3, 10)},
        {2, [&] { VrxSimInjectLongAnswer(s, 2, 3, 10, 2, 0, 0); },
         Row(Single<CSensorEnumParam>(2), 3, 10)},
        {3, [&] { VrxSimInjectLongAnswer(s, 3, 20, 5, 0x15, 0, 0); },
         Row(Single<CSensorFeature>(0x15), 20, 5)},
        {4, [&] { VrxSimInjectArrayAnswer(s, 3, 4, values, 2); },
         Row(new CSensorResultArray(2, false, 0))},
        {5, [&] { VrxSimInjectFloatAnswer(s, 5, 3, 4, 1.f, 2.f, 3.f); },
         Row(Triple<CSensorFloatLimit>(1.f, 2.f, 3.f), 3, 4)},
        {6, [&] { VrxSimInjectFloatAnswer(s, 6, 3, 4, 7.5f, 0.f, 0.f); },
         Row(Single<CSensorFloatParam>(7.5f), 3, 4)},
        {7, [&] { VrxSimInjectFloatAnswer(s, 7, 3, 4, 1.f, 2.f, 3.f); },
         Row(Triple<CSensorResult>(1.f, 2.f, 3.f))},
        {8, [&] { VrxSimInjectLongAnswer(s, 8, 7, 2, -5, 5, 1); },
         Row(Triple<CSensorLongLimit>(-5, 5, 1), 7, 2)},
        {9, [&] { VrxSimInjectLongAnswer(s, 9, 7, 2, -42, 0, 0); },
         Row(Single<CSensorLongParam>(-42), 7, 2)},
        {10, [&] { VrxSimInjectStringAnswer(s, 20, 27, "hello"); }, Row(text)},
        {11, [&] { VrxSimInjectAuxArrayAnswer(s, 3, 4, values, aux2, aux3, 2); },
         Row(new CSensorResultArray(2, true, 0))},
        // An empty text still makes its record.
        {10, [&] { VrxSimInjectRawAnswer(s, 10, 1, 2); }, Row(new CSensorString(1, 0))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("library data type " + std::to_string(c.type));
        Click(m_frame->m_buttonClearResults);
        c.inject();
        SettleAndDrain();
        EXPECT_EQ(TopLevelRecordRows(*m_frame), std::vector<std::string>{c.row});
    }
}

// A choice set away from its default reads back as set, through the real
// command path: each "Send" row, then the answer, then its acknowledgement.
TEST_F(SensorSessionTest, EnumeratedSettingReadsBackAsSet)
{
    for (const char* command : {"SENS:FUNC BURS", "SENS:FUNC?", "SENS:FUNC? LIM"})
    {
        EXPECT_EQ(m_sensor->SendCommand(command), 0);
        SettleAndDrain();
    }
    EXPECT_EQ(
        TopLevelRecordRows(*m_frame),
        (std::vector<std::string>{
            RecordRow(CSensorCmdSend("SENS:FUNC BURS", 0)), Row(new CSensorCmdAck(0), 3, 10),
            RecordRow(CSensorCmdSend("SENS:FUNC?", 0)), Row(Single<CSensorEnumParam>(1), 3, 10),
            Row(new CSensorCmdAck(0), 3, 10), RecordRow(CSensorCmdSend("SENS:FUNC? LIM", 0)),
            Row(EnumLimit(0, 3), 3, 10), Row(new CSensorCmdAck(0), 3, 10)}));
}

// However fast the sensor answers, a command's "Send" row comes before the
// rows its answer causes.
TEST_F(SensorSessionTest, SendRowPrecedesItsAnswers)
{
    VrxSimSetAckLatency(0, 0);
    constexpr int kCommands = 40;
    for (int i = 0; i < kCommands; ++i)
    {
        m_sensor->SendCommand("*IDN?");
    }
    SettleAndDrain();
    int sends = 0;
    int answers = 0;
    int acks = 0;
    for (const std::string& row : TopLevelRecordRows(*m_frame))
    {
        const std::string type = row.substr(0, row.find('|'));
        sends += type == "Send";
        answers += type == "Txt";
        acks += type == "Ack";
        ASSERT_LE(answers, sends) << row;
        ASSERT_LE(acks, sends) << row;
    }
    EXPECT_EQ(sends, kCommands);
    EXPECT_EQ(answers, kCommands);
    EXPECT_EQ(acks, kCommands);
}

TEST_F(SensorSessionTest, AcknowledgementValueGivesGroupAndParameter)
{
    VrxSimInjectAck(m_session, 0x1234);
    SettleAndDrain();
    EXPECT_EQ(TopLevelRecordRows(*m_frame), std::vector<std::string>{"Ack||52/18"});
}

// Characters the library cannot take reach it as "_"; the row shows the text
// as it went out.
TEST_F(SensorSessionTest, CommandTextIsEightBitWithReplacements)
{
    const wxString command = wxString::FromUTF8("SYST:NAME \"M\xC3\xA9\xE2\x82\xAC\"");
    m_sensor->SendCommand(command);
    SettleAndDrain();
    ASSERT_EQ(vrxtest::SimCommandCount(m_session), 1);
    EXPECT_EQ(vrxtest::SimCommand(m_session, 0), "SYST:NAME \"M__\"");
    EXPECT_EQ(TopLevelRecordRows(*m_frame).front(),
              RecordRow(CSensorCmdSend("SYST:NAME \"M__\"", 0)));
}

// Answers the program cannot read make no record: unknown types, and lengths
// the library fails to report.
TEST_F(SensorSessionTest, UnreadableAnswersMakeNoRecord)
{
    const unsigned char bytes[] = {1, 2, 3};
    for (int64_t type : {int64_t(12), int64_t(-1), int64_t(0x7fffffff), INT64_MIN})
    {
        VrxSimInjectRawAnswer(m_session, type, 1, 2);
    }
    VrxSimInjectBinaryAnswer(m_session, 1, 2, bytes, sizeof bytes, VRX_ERR_INTERNAL);
    VrxSimInjectState(m_session, VRX_STATE_MEASURING);
    SettleAndDrain();
    // Only the marker after them shows.
    EXPECT_EQ(TopLevelRecordRows(*m_frame),
              std::vector<std::string>{RecordRow(CSensorState(VRX_STATE_MEASURING, 0))});
}

// The sensor refuses a command (its queue stays full): the "Send" row is
// followed by an error row with the library's status, and no acknowledgement.
TEST_F(SensorSessionTest, RefusedSendsGetAnErrorRow)
{
    VrxSimFailNextSend(m_session, VRX_SIM_SEND_COMMAND, VRX_ERR_TIMEOUT);
    EXPECT_EQ(m_sensor->SendCommand("*RST"), VRX_ERR_TIMEOUT);

    const unsigned char block[] = {1, 2, 3};
    VrxSimFailNextSend(m_session, VRX_SIM_SEND_BLOCK, VRX_ERR_INTERNAL);
    testing::internal::CaptureStderr();
    EXPECT_EQ(m_sensor->SendBinaryBlock("CAL:DATA", block, sizeof block, 2000000),
              VRX_ERR_INTERNAL);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error sending binary data\n");

    VrxSimFailNextSend(m_session, VRX_SIM_SEND_COMMAND, VRX_ERR_TIMEOUT);
    EXPECT_EQ(m_sensor->ReadBinaryToFile("CAL:DATA?", TempPath("refused.bin")), VRX_ERR_TIMEOUT);
    // No answer comes for it, so no later answer may land in its file.
    EXPECT_EQ(m_sensor->GetBinFile(), "");

    SettleAndDrain();
    EXPECT_EQ(TopLevelRecordRows(*m_frame),
              (std::vector<std::string>{RecordRow(CSensorCmdSend("*RST", 0)),
                                        RecordRow(CSensorError(VRX_ERR_TIMEOUT, 0)),
                                        RecordRow(CSensorCmdSend("CAL:DATA", 0)),
                                        RecordRow(CSensorError(VRX_ERR_INTERNAL, 0)),
                                        RecordRow(CSensorCmdSend("CAL:DATA?", 0)),
                                        RecordRow(CSensorError(VRX_ERR_TIMEOUT, 0))}));
    EXPECT_EQ(vrxtest::SimCommandCount(m_session), 0);
}

// A binary answer goes to the pending file, created or truncated, exactly the
// bytes the library wrote; the name is then cleared.
TEST_F(SensorSessionTest, BinaryAnswerIsWrittenToThePendingFile)
{
    const wxString path = TempPath("answer.bin");
    {
        std::ofstream old(path.fn_str(), std::ios::binary);
        old << std::string(5000, 'x');
    }
    std::string bytes(1000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        bytes[i] = static_cast<char>(i * 7);
    }
    const mode_t oldMask = umask(022);
    EXPECT_EQ(m_sensor->ReadBinaryToFile("*CLS", path), 0);
    EXPECT_EQ(m_sensor->GetBinFile(), path);
    ASSERT_EQ(VrxSimWaitIdle(5000), 1);
    VrxSimInjectBinaryAnswer(m_session, 1, 2, bytes.data(), int64_t(bytes.size()), 0);
    SettleAndDrain();
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_EQ(m_sensor->GetBinFile(), "");
    EXPECT_EQ(TopLevelRecordRows(*m_frame).back(), Row(new CSensorBinBlock(1000, 0), 1, 2));

    // A new file is made with 0666 less the umask.
    const wxString fresh = TempPath("fresh.bin");
    m_sensor->ReadBinaryToFile("*CLS", fresh);
    VrxSimInjectBinaryAnswer(m_session, 1, 2, "ab", 2, 0);
    SettleAndDrain();
    umask(oldMask);
    struct stat info = {};
    ASSERT_EQ(stat(fresh.fn_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(ReadFile(fresh), "ab");
}

// The real sensor's calibration table arrives through the same path.
TEST_F(SensorSessionTest, CalibrationTableReceivedIntoFile)
{
    const wxString path = TempPath("cal.bin");
    m_sensor->ReadBinaryToFile("CAL:DATA?", path);
    SettleAndDrain();
    const std::vector<std::string> rows = TopLevelRecordRows(*m_frame);
    ASSERT_EQ(rows.size(), 3u);
    const std::string length = std::to_string(ReadFile(path).size());
    EXPECT_EQ(rows[1].substr(0, rows[1].find('|', 4)), "Bin|Binblock[" + length + "]");
    EXPECT_NE(length, "0");
}

// A pending name is cleared by a later plain command, kept when the answer's
// length cannot be read, and cleared even when the file cannot be made.
TEST_F(SensorSessionTest, PendingFileNameRules)
{
    const wxString cleared = TempPath("cleared.bin");
    m_sensor->ReadBinaryToFile("*CLS", cleared);
    m_sensor->SendCommand("*CLS");
    EXPECT_EQ(m_sensor->GetBinFile(), "");
    VrxSimInjectBinaryAnswer(m_session, 1, 2, "abc", 3, 0);
    SettleAndDrain();
    EXPECT_FALSE(wxFileName::FileExists(cleared));

    const wxString kept = TempPath("kept.bin");
    m_sensor->ReadBinaryToFile("*CLS", kept);
    VrxSimInjectBinaryAnswer(m_session, 1, 2, "abc", 3, VRX_ERR_INTERNAL);
    SettleAndDrain();
    // Data-available with nothing to fetch: nothing happens either.
    m_sensor->OnDataAvailable();
    EXPECT_EQ(m_sensor->GetBinFile(), kept);
    VrxSimInjectBinaryAnswer(m_session, 1, 2, "xyz", 3, 0);
    SettleAndDrain();
    EXPECT_EQ(ReadFile(kept), "xyz");

    const wxString unwritable = TempPath("no-such-folder/answer.bin");
    m_sensor->ReadBinaryToFile("*CLS", unwritable);
    ASSERT_EQ(VrxSimWaitIdle(5000), 1);
    VrxSimInjectBinaryAnswer(m_session, 1, 2, "abc", 3, 0);
    SettleAndDrain();
    EXPECT_EQ(m_sensor->GetBinFile(), "");
    EXPECT_EQ(TopLevelRecordRows(*m_frame).back(), Row(new CSensorBinBlock(3, 0), 1, 2));
}

// Records made while no target is set are deleted; once set, each record
// arrives in an event of its own.
TEST_F(SensorSessionTest, RecordsWithoutTargetAreDeleted)
{
    struct Counted : CSensorState
    {
        explicit Counted(int* deleted) : CSensorState(0, 0), m_deleted(deleted) {}
        ~Counted() override { ++*m_deleted; }
        int* m_deleted;
    };
    int deleted = 0;
    m_sensor->SetTarget(nullptr);
    m_sensor->PostData(new Counted(&deleted));
    m_sensor->PostData(new Counted(&deleted));
    EXPECT_EQ(deleted, 2);
    VrxSimInjectState(m_session, VRX_STATE_MEASURING);
    SettleAndDrain();
    EXPECT_TRUE(TopLevelRecordRows(*m_frame).empty());
}
