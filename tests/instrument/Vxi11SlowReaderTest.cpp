// A VXI-11 client that asks many 1 MiB queries in one message and then
// reads slowly, or not at all: the server holds a bounded queue, and the
// bytes read end to end are the whole response, END on its last byte only.
#include <algorithm>
#include <memory>
#include <string>

#include "OrvVrxSim.h"
#include "Vxi11Core.h"
#include "Vxi11TestSupport.h"

namespace vxi11test
{
namespace
{

using instrumenttest::blockData;
using instrumenttest::definite;

constexpr int kQueries = 40;
constexpr size_t kPiece = 8u << 10;

class Vxi11SlowReaderTest : public Vxi11Test
{
protected:
    void SetUp() override
    {
        Vxi11Test::SetUp();
        VrxSimSetTransferRate(1073741824);
        client = std::make_unique<Vxi11Client>(port());
        const Create_LinkResp link = client->createLink("inst0");
        ASSERT_EQ(0, link.error);
        lid = link.lid;
        ASSERT_EQ(0, client->write(lid, "CAL:DATA " + definite(data) + "\n").error);
        ASSERT_EQ("1\n", client->query(lid, "*OPC?"));
    }

    size_t queued()
    {
        return onLoop<size_t>([this] { return instrument_.queuedBytes(); });
    }

    // Asks kQueries CAL:DATA? in one message and reads nothing until the
    // output queue is full; the most it queued.
    size_t askWithoutReading()
    {
        std::string message = "CAL:DATA?";
        for (int i = 1; i < kQueries; ++i)
        {
            message += ";CAL:DATA?";
        }
        EXPECT_EQ(0, client->write(lid, message + "\n").error);
        size_t most = 0;
        EXPECT_TRUE(watchUntilFull([&] { most = std::max(most, queued()); }));
        return most;
    }

    // The output queue, the answers (with their separators) of the queries
    // with the sensor and the one being read.
    size_t bound() const
    {
        return Instrument::kMaxUnread + (Instrument::kQueriesAtOnce + 1) * (answer.size() + 1);
    }

    const std::string data = blockData(1u << 20);
    const std::string answer = definite(data);
    std::unique_ptr<Vxi11Client> client;
    Device_Link lid = 0;
};

struct PieceCase
{
    const char* name;
    u_long requestSize;
};

class Vxi11PieceTest : public Vxi11SlowReaderTest, public ::testing::WithParamInterface<PieceCase>
{
};

TEST_P(Vxi11PieceTest, AResponseOfManyQueriesIsHeldBoundedAndReadExactlyInPieces)
{
    const u_long requestSize = GetParam().requestSize;
    EXPECT_LE(askWithoutReading(), bound());

    std::string expected;
    for (int i = 0; i < kQueries; ++i)
    {
        expected += (i == 0 ? "" : ";") + answer;
    }
    expected += '\n';
    std::string got;
    size_t mostQueued = 0;
    int ends = 0;
    for (int reads = 0; ends == 0 && got.size() < expected.size(); ++reads)
    {
        const ReadResult piece = client->read(lid, requestSize);
        ASSERT_EQ(0, piece.error) << "after " << got.size() << " bytes";
        ASSERT_FALSE(piece.data.empty());
        ASSERT_LE(piece.data.size(), requestSize);
        got += piece.data;
        if ((piece.reason & kReasonEnd) != 0)
        {
            ++ends;
        }
        else
        {
            // Without END a piece is cut only where the request is full, or
            // where the server's queue waits for this read.
            EXPECT_TRUE(piece.data.size() == requestSize ||
                        piece.data.size() >= Instrument::kMaxUnread)
                << piece.data.size() << " bytes without END";
        }
        if (reads % 64 == 0)
        {
            mostQueued = std::max(mostQueued, queued());
        }
    }
    EXPECT_LE(mostQueued, bound()) << "while the client read";
    EXPECT_EQ(1, ends);
    ASSERT_EQ(expected.size(), got.size());
    const auto differ = std::mismatch(expected.begin(), expected.end(), got.begin());
    EXPECT_TRUE(differ.first == expected.end())
        << "first different byte at " << differ.first - expected.begin();
    EXPECT_EQ("0,\"No error\"\n", client->query(lid, "SYST:ERR?"));
    EXPECT_EQ(0u, queued());
}

const PieceCase kPieceCases[] = {
    {"pieces of 8 KiB", kPiece},
    {"pieces larger than the queue", 16u << 20},
};

INSTANTIATE_TEST_SUITE_P(Sizes, Vxi11PieceTest, ::testing::ValuesIn(kPieceCases),
                         caseName<PieceCase>);

// A response partly read and partly still coming: a new message or a
// device clear drops it whole, and what comes next is the next response's.
TEST_F(Vxi11SlowReaderTest, ANewMessageOrAClearDropsTheRestStillComing)
{
    struct Case
    {
        const char* what;
        bool clear;
        std::string firstError;
    };
    const Case cases[] = {
        {"a new message", false, "-410,\"Query INTERRUPTED\"\n"},
        {"a device clear", true, "0,\"No error\"\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        askWithoutReading();
        const ReadResult part = client->read(lid, kPiece);
        ASSERT_EQ(0, part.error);
        EXPECT_EQ(0, part.reason & kReasonEnd);
        EXPECT_EQ(answer.substr(0, kPiece), part.data);
        if (c.clear)
        {
            ASSERT_EQ(0, client->generic(device_clear, lid));
        }
        EXPECT_EQ(c.firstError, client->query(lid, "SYST:ERR?"));
        EXPECT_EQ("0,\"No error\"\n", client->query(lid, "SYST:ERR?"));
        const ReadResult idn = client->read(lid, 4096, 50);
        EXPECT_EQ(15, idn.error) << "left over: " << idn.data.substr(0, 64);
        EXPECT_EQ(-420, std::stoi(client->query(lid, "SYST:ERR?")));
        EXPECT_EQ(0u, queued());
    }
}

} // namespace
} // namespace vxi11test
