// The core channel's message exchange: writes, reads and their reasons,
// time-outs, interrupted queries, status byte and trigger.
#include <future>
#include <string>

#include "OrvVrxSim.h"
#include "Vxi11TestSupport.h"

namespace vxi11test
{
namespace
{

// VXI-11 defines the reasons as bits that may be combined. The tests compare for equality, so a
// read must stop for exactly the one named.
constexpr long kReasonRequestCount = 1;
constexpr long kReasonTermChar = 2;
constexpr long kReasonEnd = 4;

// Each test starts with one client whose link already holds the sensor, so a further link has to
// wait or is refused.
class Vxi11ExchangeTest : public Vxi11Test
{
protected:
    void SetUp() override
    {
        Vxi11Test::SetUp();
        // The base class must have started the server first, or there would be no port to connect
        // to.
        client = std::make_unique<Vxi11Client>(port());
        const Create_LinkResp link = client->createLink("inst0");
        ASSERT_EQ(0, link.error);
        lid = link.lid;
    }

    // Takes one entry from the sensor's error queue. std::stoi() stops at the comma, so it gives
    // just the code of an answer like 0,"No error".
    std::string nextError() { return client->query(lid, "SYST:ERR?"); }

    std::unique_ptr<Vxi11Client> client;
    Device_Link lid = 0;
};

TEST_F(Vxi11ExchangeTest, IdentifyIsAnsweredWholeWithEnd)
{
    ASSERT_EQ(6u, client->write(lid, "*IDN?\n").size);
    const ReadResult read = client->read(lid);
    EXPECT_EQ(0, read.error);
    EXPECT_EQ(kReasonEnd, read.reason);
    EXPECT_NE(std::string::npos, read.data.find(','));
    EXPECT_EQ('\n', read.data.back());
}

TEST_F(Vxi11ExchangeTest, MessageInTwoWritesIsSentOnItsEnd)
{
    const std::string whole = client->query(lid, "*IDN?");
    // Without the END flag the server may not take these three bytes for a message; it has to hold
    // them until the next write completes them.
    ASSERT_EQ(3u, client->write(lid, "*ID", 0).size);
    ASSERT_EQ(3u, client->write(lid, "N?\n", kEnd).size);
    EXPECT_EQ(whole, client->read(lid).data);
    // Had "*ID" been run by itself, an error would be queued here.
    EXPECT_EQ(0, std::stoi(nextError()));
}

struct ReadCase
{
    const char* name;
    u_long requestSize;
    bool termChar;
    long reason;
};

class Vxi11ReadTest : public Vxi11ExchangeTest, public ::testing::WithParamInterface<ReadCase>
{
};

TEST_P(Vxi11ReadTest, ReadStopsForItsReasonAndTheRestFollows)
{
    const ReadCase& c = GetParam();
    // The full answer is learned first, so the expected pieces can be cut from it without fixing
    // the identity text here.
    const std::string whole = client->query(lid, "*IDN?");
    const size_t comma = whole.find(',');
    ASSERT_NE(std::string::npos, comma);
    ASSERT_EQ(0, client->write(lid, "*IDN?\n").error);
    const ReadResult first = client->read(lid, c.requestSize, kIoTimeoutMs,
                                          c.termChar ? kTermCharSet : 0, ',');
    EXPECT_EQ(0, first.error);
    EXPECT_EQ(c.reason, first.reason);
    // The terminator belongs to the data, hence comma + 1: a comma at index 7 gives 8 bytes. With
    // a request size of 2 the count is reached first and decides the reason.
    const size_t expected = std::min<size_t>(c.termChar ? comma + 1 : whole.size(), c.requestSize);
    EXPECT_EQ(whole.substr(0, expected), first.data);
    // No terminator is set this time, so the read passes any further comma and runs to the end of
    // the response.
    const ReadResult rest = client->read(lid);
    EXPECT_EQ(kReasonEnd, rest.reason);
    EXPECT_EQ(whole.substr(expected), rest.data);
}

const ReadCase kReadCases[] = {
    {"request count", 3, false, kReasonRequestCount},
    {"term char", 4096, true, kReasonTermChar},
    {"term char after the count", 2, true, kReasonRequestCount},
};

INSTANTIATE_TEST_SUITE_P(Reasons, Vxi11ReadTest, ::testing::ValuesIn(kReadCases), caseName<ReadCase>);

TEST_F(Vxi11ExchangeTest, ReadOfNothingTimesOutAndLeavesQueryUnterminated)
{
    const ReadResult read = client->read(lid, 4096, 50);
    // VXI-11 error 15 is an I/O time-out. The read without a query also leaves SCPI error -420 in
    // the queue.
    EXPECT_EQ(15, read.error);
    EXPECT_TRUE(read.data.empty());
    EXPECT_EQ(-420, std::stoi(nextError()));
}

TEST_F(Vxi11ExchangeTest, NewMessageDiscardsAnUnreadResponse)
{
    ASSERT_EQ(0, client->write(lid, "*IDN?\n").error);
    ASSERT_EQ(0, client->write(lid, "SYST:ERR?\n").error);
    // The only response left is that of the second message, and it reports the interruption of the
    // first as -410.
    EXPECT_EQ(-410, std::stoi(client->read(lid).data));
}

TEST_F(Vxi11ExchangeTest, StatusByteShowsAWaitingResponse)
{
    const Device_ReadStbResp before = client->readStatusByte(lid);
    EXPECT_EQ(0, before.error);
    // Bit 0x10 is the message-available bit of the status byte.
    EXPECT_EQ(0, before.stb & 0x10);
    ASSERT_EQ(0, client->write(lid, "*IDN?\n").error);
    // The status is asked after the query, so its answer is there by then.
    const Device_ReadStbResp after = client->readStatusByte(lid);
    EXPECT_EQ(0, after.error);
    EXPECT_EQ(0x10, after.stb & 0x10);
}

TEST_F(Vxi11ExchangeTest, TriggerReachesTheSensor)
{
    EXPECT_EQ(0, client->generic(device_trigger, lid));
    int64_t session = 0;
    ASSERT_EQ(VRX_SUCCESS, VrxSimGetSession(instrument_.resource().c_str(), &session));
    int64_t count = 0;
    ASSERT_EQ(VRX_SUCCESS, VrxSimGetCommandCount(session, &count));
    ASSERT_GT(count, 0);
    char command[64] = {};
    // Commands are counted from 0, so count - 1 is the latest one the simulator got.
    ASSERT_EQ(VRX_SUCCESS, VrxSimGetCommand(session, count - 1, command, sizeof command));
    EXPECT_STREQ("*TRG", command);
}

TEST_F(Vxi11ExchangeTest, ClearDropsAPartlyWrittenMessage)
{
    ASSERT_EQ(0, client->write(lid, "*ID", 0).error);
    EXPECT_EQ(0, client->generic(device_clear, lid));
    // Had the clear left "*ID" in place, the next message would reach the sensor as "*ID*IDN?".
    EXPECT_NE(std::string::npos, client->query(lid, "*IDN?").find(','));
    EXPECT_EQ(0, std::stoi(nextError()));
}

TEST_F(Vxi11ExchangeTest, MessageOverTheLimitIsReadToItsEndAndRefused)
{
    const std::string chunk(1u << 20, 'A');
    // The <= sends one more chunk once the limit is reached, so the total exceeds it even when the
    // limit is a multiple of 1 MiB. The chunks are all accepted, as the refusal waits for the end
    // of the message.
    for (size_t sent = 0; sent <= kMaxMessage; sent += chunk.size())
    {
        ASSERT_EQ(chunk.size(), client->write(lid, chunk, 0).size);
    }
    EXPECT_EQ(9, client->write(lid, "\n").error);
    EXPECT_EQ(-223, std::stoi(nextError()));
    // The second query finds an empty queue, so the long message was reported once and not once
    // per chunk.
    EXPECT_EQ(0, std::stoi(nextError()));
}

TEST_F(Vxi11ExchangeTest, WriteTimesOutWhileTheSensorTakesNoMore)
{
    // Without acknowledgements no command completes, so each write below occupies one of the
    // places in flight for good.
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetAckMode(VRX_SIM_ACK_NEVER, 0));
    for (size_t i = 0; i < Instrument::kMaxInFlight; ++i)
    {
        ASSERT_EQ(0, client->write(lid, "*CLS\n").error);
    }
    const Device_WriteResp refused = client->write(lid, "*CLS\n", kEnd, 50);
    EXPECT_EQ(15, refused.error);
    // The size of 0 tells the client that none of the message was taken.
    EXPECT_EQ(0u, refused.size);
}

TEST_F(Vxi11ExchangeTest, LockAndUnlockFollowTheLinksLock)
{
    struct Step
    {
        const char* what;
        bool lock;
        Device_ErrorCode error;
    };
    // The steps build on each other, as they share one link. Error 12 means that no lock is held,
    // and 11 that the lock is taken, here even though the same link holds it.
    const Step steps[] = {
        {"unlock without a lock", false, 12},
        {"lock", true, 0},
        {"lock again", true, 11},
        {"unlock", false, 0},
        {"unlock again", false, 12},
    };
    for (const Step& step : steps)
    {
        EXPECT_EQ(step.error, step.lock ? client->lock(lid) : client->withLink(device_unlock, lid))
            << step.what;
    }
}

TEST_F(Vxi11ExchangeTest, SecondLinkIsRefusedWhileTheFirstHoldsTheSensor)
{
    Vxi11Client other(port());
    EXPECT_EQ(11, other.createLink("inst0").error);
    // A second link on the same connection is refused as well, so the sensor belongs to a link and
    // not to a connection.
    EXPECT_EQ(11, client->createLink("inst0").error);
}

TEST_F(Vxi11ExchangeTest, LinkWaitsForTheSensorUpToItsLockTimeout)
{
    Vxi11Client other(port());
    EXPECT_EQ(11, other.createLink("inst0", 50).error);
}

TEST_F(Vxi11ExchangeTest, WaitingLinkGetsTheSensorWhenTheFirstIsDestroyed)
{
    // createLink() blocks while it waits, so it needs a thread of its own. The port is captured by
    // value and thus read on the test's thread.
    auto waiting = std::async(std::launch::async, [port = port()] {
        Vxi11Client other(port);
        const Create_LinkResp link = other.createLink("inst0", kIoTimeoutMs);
        return link.error == 0 ? other.query(link.lid, "*IDN?") : "error " + std::to_string(link.error);
    });
    // Whether the other client asks before or after the unlink, it must
    // end up linked.
    EXPECT_EQ(0, client->withLink(destroy_link, lid));
    // get() waits for the other client to finish. An "error" text has no comma and fails the
    // check.
    EXPECT_NE(std::string::npos, waiting.get().find(','));
}

TEST_F(Vxi11ExchangeTest, LinkIsFreedWhenItsConnectionDrops)
{
    ASSERT_EQ(0, client->write(lid, "*IDN?\n").error);
    // Closes the connection without destroy_link and with an answer still unread, so the server
    // has to clean up both by itself.
    client.reset();
    // The new client waits for the link (lock_timeout) instead of racing
    // the server's notice of the closed connection.
    const std::string idn = identify(port());
    EXPECT_NE(std::string::npos, idn.find(',')) << idn;
    Vxi11Client fresh(port());
    const Create_LinkResp link = fresh.createLink("inst0");
    ASSERT_EQ(0, link.error);
    // The dropped client's response was not left behind.
    EXPECT_EQ(15, fresh.read(link.lid, 4096, 50).error);
}

} // namespace
} // namespace vxi11test
