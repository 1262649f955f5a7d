// Raw socket clients that misbehave on purpose: one that never reads, one
// that half-closes, one whose commands hold NUL bytes. The server stays
// bounded, answers exactly and lets the next client in.
#include <sys/socket.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "OrvVrxSim.h"
#include "RawSocketServer.h"
#include "ServerFixture.h"
#include "StreamClient.h"

using namespace orvvrx::instrument;
using instrumenttest::blockData;
using instrumenttest::Client;
using instrumenttest::definite;
using Clock = std::chrono::steady_clock;

namespace
{

const std::string kIdentity = "Orvelan,VRX-100,100417,2.23.3.0\n";

class MisbehavingClientTest : public instrumenttest::RawSocketFixture
{
protected:
    ClientId owner()
    {
        return onLoop<ClientId>([this] { return instrument_.owner(); });
    }
    // Waits, within a bound, until the sensor is free.
    bool freed(std::chrono::seconds bound)
    {
        return instrumenttest::waitUntil([this] { return owner() == 0; }, bound);
    }

    // The most the server held for its clients: the instrument's queue and
    // the connections' output.
    struct Held
    {
        size_t queued = 0;
        size_t output = 0;
        void sample(MisbehavingClientTest& test)
        {
            const auto [q, o] = test.onLoop<std::pair<size_t, size_t>>(
                [&test] {
                    return std::make_pair(test.instrument_.queuedBytes(),
                                          test.server_->heldBytes());
                });
            queued = std::max(queued, q);
            output = std::max(output, o);
        }
        // The output queue, the answers (with their separators) of the
        // queries with the sensor and the one being read; the connection's
        // output up to its limit and one read.
        void expectBounded(size_t answer, const char* when) const
        {
            EXPECT_LE(queued, Instrument::kMaxUnread + (Instrument::kQueriesAtOnce + 1) * answer)
                << when;
            EXPECT_LT(output, 2 * StreamClient::kOutputLimit) << when;
        }
    };
    // A message of count query, one after another.
    static std::string repeated(const std::string& query, int count)
    {
        std::string message = query;
        for (int i = 1; i < count; ++i)
        {
            message += ";" + query;
        }
        return message;
    }

    static constexpr std::chrono::milliseconds kStall{1000};
};

// kB of the process's resident memory.
long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key)
    {
        long value = 0;
        if (key == "VmRSS:" && status >> value)
        {
            return value;
        }
    }
    return 0;
}

} // namespace

// One message of many 1 MiB queries from a client that does not read: the
// parser waits once the output queue is full, and the answers still come
// whole, in order, once the client reads.
TEST_F(MisbehavingClientTest, AClientThatDoesNotReadHoldsABoundedQueue)
{
    VrxSimSetTransferRate(1073741824);
    constexpr int kQueries = 100;
    const std::string data = blockData(1u << 20);
    Client client(port_);
    ASSERT_GE(client.fd(), 0);
    ASSERT_TRUE(client.send("CAL:DATA " + definite(data) + "\n"));
    ASSERT_EQ(client.query("*OPC?"), "1\n");
    const std::string message = repeated("CAL:DATA?", kQueries);
    const long before = residentKb();
    ASSERT_TRUE(client.send(message + "\n"));

    // Without a bound the server makes all answers within a second or two:
    // watch for longer than that.
    Held most;
    long mostResident = before;
    EXPECT_TRUE(watchUntilFull(
        [&]
        {
            most.sample(*this);
            mostResident = std::max(mostResident, residentKb());
        },
        std::chrono::seconds(3)));
    most.expectBounded(definite(data).size() + 1, "while the client did not read");
    // Loose: the allocator may keep what was freed (a sanitizer's holds it
    // back on purpose), but without the bound the server grows by twice
    // the answers of all the queries.
    EXPECT_LT(mostResident - before, 128 * 1024) << "kB grown while the client did not read";

    const std::string answer = definite(data);
    for (int i = 0; i < kQueries; ++i)
    {
        ASSERT_TRUE(client.bytes(answer.size()) == answer) << "answer " << i;
        ASSERT_EQ(client.bytes(1), i + 1 < kQueries ? ";" : "\n") << "after answer " << i;
        if (i % 8 == 0)
        {
            most.sample(*this);
        }
    }
    most.expectBounded(answer.size() + 1, "while the client read");
    EXPECT_EQ(client.query("SYST:ERR?"), "0,\"No error\"\n");
}

// A client that reads, but more slowly than the sensor answers: the
// connection lets go of what the peer took, so the server stays bounded
// while the answers trickle out, and they come exactly.
TEST_F(MisbehavingClientTest, AClientThatReadsSlowlyHoldsABoundedQueue)
{
    VrxSimSetTransferRate(1073741824);
    constexpr int kQueries = 24;
    constexpr size_t kPiece = 16u << 10;
    const std::string data = blockData(1u << 20);
    Client client(port_);
    ASSERT_GE(client.fd(), 0);
    // A small window, so that the kernel takes little more than the reader.
    const int window = 64 << 10;
    ASSERT_EQ(setsockopt(client.fd(), SOL_SOCKET, SO_RCVBUF, &window, sizeof window), 0);
    ASSERT_TRUE(client.send("CAL:DATA " + definite(data) + "\n"));
    ASSERT_EQ(client.query("*OPC?"), "1\n");
    ASSERT_TRUE(client.send(repeated("CAL:DATA?", kQueries) + "\n"));
    const std::string expected = repeated(definite(data), kQueries) + "\n";
    std::string got;
    Held most;
    for (size_t piece = 0; got.size() < expected.size(); ++piece)
    {
        const std::string bytes = client.bytes(std::min(kPiece, expected.size() - got.size()));
        ASSERT_FALSE(bytes.empty()) << "after " << got.size() << " bytes";
        got += bytes;
        if (piece % 32 == 0)
        {
            most.sample(*this);
        }
        // The pace of the reader, not a wait for the server.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    most.expectBounded(definite(data).size() + 1, "while the client read slowly");
    EXPECT_TRUE(got == expected);
    EXPECT_EQ(client.query("SYST:ERR?"), "0,\"No error\"\n");
}

// The kernel grows a socket's send queue for a client that does not read;
// only what the client takes counts, so it is dropped after the stall limit
// and another client gets the sensor.
TEST_F(MisbehavingClientTest, AnOwnerThatNeverReadsIsDroppedAfterTheStallLimit)
{
    VrxSimSetTransferRate(1073741824);
    onLoop([this] { server_->setStallLimit(kStall); });
    const std::string data = blockData(16u << 10);
    Client stalled(port_);
    ASSERT_GE(stalled.fd(), 0);
    ASSERT_TRUE(stalled.send("CAL:DATA " + definite(data) + "\n"));
    ASSERT_EQ(stalled.query("*OPC?"), "1\n");
    // Queries trickle in, as from a client that writes on and never reads,
    // so that the server always has a little more to write.
    const auto start = Clock::now();
    const auto bound = kStall + std::chrono::seconds(3);
    while (owner() != 0 && Clock::now() < start + std::chrono::seconds(20))
    {
        stalled.send("CAL:DATA?\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const auto held = Clock::now() - start;
    EXPECT_EQ(owner(), 0u);
    EXPECT_LT(held, bound) << std::chrono::duration_cast<std::chrono::milliseconds>(held).count()
                           << " ms";
    EXPECT_GE(held, kStall);
    Client next(port_);
    EXPECT_EQ(next.query("*IDN?"), kIdentity);
}

// A client that shuts down its sending side is answered everything it sent
// whole, then closed; a message without its LF is dropped.
TEST_F(MisbehavingClientTest, AHalfCloseIsAnsweredThenClosed)
{
    struct Case
    {
        const char* what;
        std::string sent;
        std::string answers;
    };
    const Case cases[] = {
        {"one query", "*IDN?\n", kIdentity},
        {"several messages", "SENS:FREQ 2e9\nSENS:FREQ?\n*IDN?;*OPC?\n",
         "2E+09\n" + kIdentity.substr(0, kIdentity.size() - 1) + ";1\n"},
        {"an unterminated message is not carried out", "*OPC?\nSENS:FREQ 3e9", "1\n"},
        {"nothing", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(freed(std::chrono::seconds(10)));
        {
            Client client(port_);
            ASSERT_TRUE(client.send(c.sent));
            ASSERT_EQ(shutdown(client.fd(), SHUT_WR), 0);
            EXPECT_EQ(client.bytes(c.answers.size() + 1, std::chrono::seconds(10)), c.answers);
            EXPECT_TRUE(client.closedByServer());
        }
        ASSERT_TRUE(freed(std::chrono::seconds(10)));
        Client check(port_);
        EXPECT_EQ(check.query("SENS:FREQ?;SENS:FREQ 1e9"),
                  c.sent.find("2e9") == std::string::npos ? "1E+09\n" : "2E+09\n");
    }
}

// -101 for a command holding a NUL byte takes its place among the errors
// of the messages around it, however slowly the sensor carries them out.
TEST_F(MisbehavingClientTest, AnInvalidCharacterKeepsTheOrderOfItsMessage)
{
    VrxSimSetAckLatency(20, 20);
    const std::string nul("BAD\0CMD", 7);
    struct Case
    {
        const char* what;
        std::string messages; // each ends in LF
        std::string errors;   // SYST:ERR? answers until 0
    };
    const Case cases[] = {
        {"after the error of an earlier message", "BOGUS\n" + nul + "\n",
         "-113,\"Undefined header\"\n-101,\"Invalid character\"\n"},
        {"after an earlier error of its own message", "BOGUS;CAL:DATA #15hello;" + nul + "\n",
         "-113,\"Undefined header\"\n-101,\"Invalid character\"\n"},
        {"not cleared by an earlier *CLS", "BOGUS\n*CLS\n" + nul + "\n",
         "-101,\"Invalid character\"\n"},
        {"cleared by a later *CLS", nul + "\n*CLS\nBOGUS\n", "-113,\"Undefined header\"\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(freed(std::chrono::seconds(10)));
        Client client(port_);
        ASSERT_EQ(client.query("*CLS;*OPC?"), "1\n");
        ASSERT_TRUE(client.send(c.messages));
        std::string errors;
        for (int i = 0; i < 5; ++i)
        {
            const std::string error = client.query("SYST:ERR?");
            if (error.empty() || error == "0,\"No error\"\n")
            {
                break;
            }
            errors += error;
        }
        EXPECT_EQ(errors, c.errors);
    }
}
