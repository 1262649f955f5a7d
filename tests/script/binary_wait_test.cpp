// Binary transfers asked for while a script awaits an acknowledgement: they
// wait in turn for it, the window going on meanwhile, and are dropped with a
// row saying so when the wait ends without it.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <OrvVrxSim.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/stopwatch.h>

#include "data/Result.h"
#include "script/ScriptEngine.h"
#include "script/script_fixture.h"
#include "sensor/ChannelAssign.h"
#include "sensor/Sensor.h"

namespace
{

const char kSecondResource[] = "USB0::0x5652::0x0143::200118::INSTR";
const char kBlockHeader[] = "CALibration:DATA";
const char kReadCommand[] = "CAL:DATA?";
// Holds zero bytes and bytes above 0x7F, so a transfer that handled it as text would cut or change
// it. There is no terminator: sizeof gives the 14 bytes to send.
const unsigned char kBlock[] = {'V', 'R', 'X', 'C', 'A', 'L', '0', '1', 0, 1, 2, 3, 0xFE, 0xFF};

int64_t BlockCount(int64_t session)
{
    int64_t count = 0;
    VrxSimGetBinaryBlockCount(session, &count);
    return count;
}

// Searches all the commands the simulator lists for the session and wants an exact match, so the
// result stays true once the command has gone out.
bool Received(int64_t session, const std::string& command)
{
    for (int64_t index = 0; index < vrxtest::SimCommandCount(session); ++index)
    {
        if (vrxtest::SimCommand(session, index) == command)
        {
            return true;
        }
    }
    return false;
}

// Adds a second open session that feeds the same result queue, so the tests can tell that a
// transfer goes to the engine's own session and not to another one.
class BinaryWaitTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so its failure has
        // to be looked for here before the frame is used.
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(VrxSimAddDevice(kSecondResource, 1), 0);
        m_second = m_frame->m_channelAssign->OpenSensor(kSecondResource);
        ASSERT_NE(m_second, nullptr);
        m_second->SetTarget(m_frame->m_resultQueue);
        m_secondSession = m_second->GetSession();
        m_file = wxFileName(vrxtest::TestHomeDir(), "calibration.bin").GetFullPath();
        // A file left by an earlier run would make the checks for its existence meaningless.
        RemoveFile();
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after SetUp has failed; m_file may then still be empty,
        // and the existence check skips the removal.
        RemoveFile();
        ScriptTest::TearDown();
    }
    void RemoveFile()
    {
        if (wxFile::Exists(m_file))
        {
            wxRemoveFile(m_file);
        }
    }

    CSensor* m_second = nullptr;
    int64_t m_secondSession = 0;
    wxString m_file;
};

// The two kinds of transfer, started and looked for on a session.
struct TransferKind
{
    const char* what;
    std::function<void(CScriptEngine&, const wxString& file)> start;
    // Looks at the session's whole history, so it can show a new transfer only while none of its
    // kind has gone out before in the same test.
    std::function<bool(int64_t session)> reached;
    std::string sendRow;
};

const TransferKind kKinds[] = {
    {"block",
     [](CScriptEngine& engine, const wxString&)
     { engine.SendBinaryBlock(kBlockHeader, kBlock, sizeof kBlock, 1000); },
     [](int64_t session) { return BlockCount(session) > 0; }, std::string("Send ") + kBlockHeader},
    {"read to file",
     [](CScriptEngine& engine, const wxString& file)
     { engine.ReadBinaryToFile(kReadCommand, file); },
     [](int64_t session) { return Received(session, kReadCommand); },
     std::string("Send ") + kReadCommand},
};

TEST_F(BinaryWaitTest, WaitsInTurnThenGoesOutAtTheAcknowledgement)
{
    for (const TransferKind& kind : kKinds)
    {
        SCOPED_TRACE(kind.what);
        // Losing the acknowledgement of "*cls" keeps the script waiting for as long as the test
        // needs; the injected one below releases it.
        ASSERT_EQ(VrxSimPlanAcks(m_session, 1, VRX_SIM_PLAN_DROP, 0), 0);
        // The list is not emptied between the two kinds, so the rows of this round are those after
        // this count.
        const size_t rowsBefore = RowTypesAndData().size();
        StartScript({"*cls", "*ese 1"});
        ASSERT_TRUE(m_engine->IsWaitingForAck());

        // Asked for, it returns at once and waits without holding the window.
        kind.start(*m_engine, m_file);
        // The transfer is held by the engine; after Settle() it must still not have reached the
        // session, which shows that it is waiting and not just slow.
        EXPECT_EQ(m_engine->GetWaitingTransferCount(), 1u);
        Settle();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_FALSE(kind.reached(m_session));

        ASSERT_EQ(VrxSimInjectAck(m_session, 0), 0);
        EXPECT_TRUE(vrxtest::WaitFor([&] { return kind.reached(m_session); }));
        EXPECT_FALSE(kind.reached(m_secondSession));
        ASSERT_TRUE(WaitForScriptDone());
        Settle();
        ASSERT_FALSE(HasFatalFailure());

        // In the list: the acknowledgement of "*cls", the script's next
        // command, then the transfer, which a plain command after it would
        // keep from its file.
        std::vector<std::string> rows = RowTypesAndData();
        rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(rowsBefore));
        const auto ack = std::find(rows.begin(), rows.end(), "Ack ");
        const auto next = std::find(rows.begin(), rows.end(), "Send *ese 1");
        const auto sent = std::find(rows.begin(), rows.end(), kind.sendRow);
        // Only the transfer's row needs this check. A missing "Ack " or "Send *ese 1" would give
        // the position past the last row, and one of the two comparisons below would fail.
        ASSERT_NE(sent, rows.end());
        EXPECT_LT(ack - rows.begin(), next - rows.begin());
        EXPECT_LT(next - rows.begin(), sent - rows.begin());
        // The count of done signals starts over, so that the next kind waits for its own.
        m_scriptDone = 0;
    }

    // What went out is what was asked for.
    ASSERT_EQ(BlockCount(m_session), 1);
    char header[64] = {};
    unsigned char data[64] = {};
    int64_t length = 0;
    ASSERT_EQ(VrxSimGetBinaryBlock(m_session, 0, header, sizeof header, data, sizeof data, &length),
              0);
    EXPECT_STREQ(header, kBlockHeader);
    ASSERT_EQ(length, int64_t(sizeof kBlock));
    EXPECT_EQ(std::vector<unsigned char>(data, data + length),
              std::vector<unsigned char>(kBlock, kBlock + sizeof kBlock));
    // The end of the script does not mean that the answer has been written, so this waits until
    // the file exists and has content.
    ASSERT_TRUE(
        vrxtest::WaitFor([&] { return wxFile::Exists(m_file) && wxFile(m_file).Length() > 0; }));
    wxFile read(m_file);
    char start[8] = {};
    ASSERT_EQ(read.Read(start, sizeof start), ssize_t(sizeof start));
    EXPECT_EQ(std::string(start, sizeof start), "VRXCAL01");
}

TEST_F(BinaryWaitTest, DroppedWithARowWhenTheWaitEndsWithoutTheAcknowledgement)
{
    // How the wait ends; without a session nothing is awaited or sent at all.
    struct DropCase
    {
        const char* what;
        // False where the session is taken away first: no script is started then, and the transfer
        // is asked for afterwards.
        bool scriptWaits;
        std::function<void()> end;
    };
    const DropCase cases[] = {
        {"Cancel clicked", true, [this] { Click(m_frame->m_buttonCancelScript); }},
        {"engine reset", true, [this] { m_engine->Reset(); }},
        {"session unbound", true, [this] { m_engine->SetSensor(nullptr); }},
        {"no session at all", false, [this] { m_engine->SetSensor(nullptr); }},
    };
    for (const DropCase& c : cases)
    {
        for (const TransferKind& kind : kKinds)
        {
            SCOPED_TRACE(std::string(c.what) + ", " + kind.what);
            // The round before may have left the engine without a sensor, so each of the eight
            // rounds starts from an empty, bound engine.
            m_engine->Reset();
            m_engine->SetSensor(m_sensor);
            Settle();
            ASSERT_FALSE(HasFatalFailure());
            const size_t rowsBefore = RowTypesAndData().size();
            if (c.scriptWaits)
            {
                // With the acknowledgement dropped, it cannot arrive by itself and let the
                // transfer out before the wait is ended.
                ASSERT_EQ(VrxSimPlanAcks(m_session, 1, VRX_SIM_PLAN_DROP, 0), 0);
                StartScript({"*cls", "*ese 1"});
                ASSERT_TRUE(m_engine->IsWaitingForAck());
                kind.start(*m_engine, m_file);
                c.end();
            }
            else
            {
                c.end();
                kind.start(*m_engine, m_file);
            }
            Settle();
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_EQ(m_engine->GetWaitingTransferCount(), 0u);
            EXPECT_FALSE(kind.reached(m_session));
            EXPECT_FALSE(kind.reached(m_secondSession));
            EXPECT_FALSE(wxFile::Exists(m_file));
            std::vector<std::string> rows = RowTypesAndData();
            rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(rowsBefore));
            // Rows read as type, blank, data, and this one has no type, hence the leading blank.
            // substr(5) cuts "Send " off, so "Send CAL:DATA?" gives the name "CAL:DATA?".
            const std::string dropped = " Binary transfer \"" + kind.sendRow.substr(5) +
                                        "\" dropped: the script it waited for ended first";
            // Exactly one row for a transfer that was waiting, neither lost nor doubled; without a
            // session none was waiting, so there is no row.
            EXPECT_EQ(std::count(rows.begin(), rows.end(), dropped), c.scriptWaits ? 1 : 0);
        }
    }
}

} // namespace
