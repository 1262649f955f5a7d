// Binary transfers asked for while a script awaits an acknowledgement: they
// wait for it with the window still handling events, and are dropped when the
// wait ends without it.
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
const unsigned char kBlock[] = {'V', 'R', 'X', 'C', 'A', 'L', '0', '1', 0, 1, 2, 3, 0xFE, 0xFF};

int64_t BlockCount(int64_t session)
{
    int64_t count = 0;
    VrxSimGetBinaryBlockCount(session, &count);
    return count;
}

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

class BinaryWaitTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(VrxSimAddDevice(kSecondResource, 1), 0);
        m_second = m_frame->m_channelAssign->OpenSensor(kSecondResource);
        ASSERT_NE(m_second, nullptr);
        m_second->SetTarget(m_frame->m_resultQueue);
        m_secondSession = m_second->GetSession();
        m_file = wxFileName(vrxtest::TestHomeDir(), "calibration.bin").GetFullPath();
        RemoveFile();
    }
    void TearDown() override
    {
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

TEST_F(BinaryWaitTest, WaitsWithEventsHandledThenGoesOutAfterTheAcknowledgement)
{
    for (const TransferKind& kind : kKinds)
    {
        SCOPED_TRACE(kind.what);
        ASSERT_EQ(VrxSimPlanAcks(m_session, 1, VRX_SIM_PLAN_DELAY, 600), 0);
        const size_t rowsBefore = RowTypesAndData().size();
        StartScript({"*cls", "*ese 1"});
        ASSERT_TRUE(m_engine->IsWaitingForAck());

        wxStopWatch watch;
        int ticks = 0;
        bool reachedWhileWaiting = false;
        WhenReached(
            [&]
            {
                ++ticks;
                reachedWhileWaiting = reachedWhileWaiting || kind.reached(m_session);
                return !m_engine->IsWaitingForAck();
            },
            [] {});
        kind.start(*m_engine, m_file);
        const int64_t wall = watch.Time();

        // The window's timers ran meanwhile, and nothing went out early.
        EXPECT_GT(ticks, 10);
        EXPECT_FALSE(reachedWhileWaiting);
        EXPECT_GE(wall, 550);

        EXPECT_TRUE(vrxtest::WaitFor([&] { return kind.reached(m_session); }));
        EXPECT_FALSE(kind.reached(m_secondSession));
        ASSERT_TRUE(WaitForScriptDone());
        Settle();
        ASSERT_FALSE(HasFatalFailure());

        // In the list: the acknowledgement of "*cls" comes before the transfer.
        std::vector<std::string> rows = RowTypesAndData();
        rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(rowsBefore));
        const auto ack = std::find(rows.begin(), rows.end(), "Ack ");
        const auto sent = std::find(rows.begin(), rows.end(), kind.sendRow);
        ASSERT_NE(sent, rows.end());
        EXPECT_LT(ack - rows.begin(), sent - rows.begin());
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
    ASSERT_TRUE(
        vrxtest::WaitFor([&] { return wxFile::Exists(m_file) && wxFile(m_file).Length() > 0; }));
    wxFile read(m_file);
    char start[8] = {};
    ASSERT_EQ(read.Read(start, sizeof start), ssize_t(sizeof start));
    EXPECT_EQ(std::string(start, sizeof start), "VRXCAL01");
}

TEST_F(BinaryWaitTest, DroppedWhenTheWaitEndsWithoutTheAcknowledgement)
{
    // How the wait ends; without a condition nothing is awaited at all.
    struct DropCase
    {
        const char* what;
        std::vector<std::string> script;
        bool ackDropped;
        std::function<bool()> when;
        std::function<void()> end;
    };
    const auto always = [] { return true; };
    const DropCase cases[] = {
        {"Cancel clicked",
         {"*cls", "*ese 1"},
         true,
         always,
         [this] { Click(m_frame->m_buttonCancelScript); }},
        {"engine reset", {"*cls", "*ese 1"}, true, always, [this] { m_engine->Reset(); }},
        {"session unbound",
         {"*cls", "*ese 1"},
         true,
         always,
         [this] { m_engine->SetSensor(nullptr); }},
        // Bound while the acknowledgement, already taken, runs the sleep.
        {"other session bound after the acknowledgement",
         {"*cls", ".sleep 300", "*ese 1"},
         false,
         [this] { return m_engine->GetNext() == 2; },
         [this] { m_engine->SetSensor(m_second); }},
        {"no session at all", {}, false, nullptr, [this] { m_engine->SetSensor(nullptr); }},
    };
    for (const DropCase& c : cases)
    {
        for (const TransferKind& kind : kKinds)
        {
            SCOPED_TRACE(std::string(c.what) + ", " + kind.what);
            m_engine->Reset();
            m_engine->SetSensor(m_sensor);
            bool ended = false;
            if (c.when)
            {
                if (c.ackDropped)
                {
                    ASSERT_EQ(VrxSimPlanAcks(m_session, 1, VRX_SIM_PLAN_DROP, 0), 0);
                }
                StartScript(c.script);
                ASSERT_TRUE(m_engine->IsWaitingForAck());
                WhenReached(c.when,
                            [&]
                            {
                                ended = true;
                                c.end();
                            });
            }
            else
            {
                c.end();
                ended = true;
            }
            kind.start(*m_engine, m_file);
            EXPECT_TRUE(ended);
            Settle();
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_FALSE(kind.reached(m_session));
            EXPECT_FALSE(kind.reached(m_secondSession));
            EXPECT_FALSE(wxFile::Exists(m_file));
        }
    }
}

} // namespace
