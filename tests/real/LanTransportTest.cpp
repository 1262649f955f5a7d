// The raw socket and VXI-11 transports against the instrument server.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "BlockedRead.h"
#include "InstrumentProcess.h"
#include "LoopbackPort.h"
#include "OrvVrxLib.h"
#include "real/RawSocketTransport.h"
#include "real/Vxi11Transport.h"

namespace
{
using namespace std::chrono_literals;
using orvvrx::real::Clock;
using orvvrx::real::IoStatus;
using orvvrx::real::OpenResult;
using orvvrx::real::parseRealResource;
using orvvrx::real::Transport;
using realtest::InstrumentProcess;

// One link under test: the name that appears in the test's name and the function that opens it.
// The open functions share one signature, so each TEST_P body below runs unchanged over either
// link.
struct LanLink
{
    const char* name;
    OpenResult (*open)(const InstrumentProcess& server, Clock::time_point deadline);
};

// gtest finds this by argument-dependent lookup and prints a failing parameter by name instead of
// as raw bytes.
void PrintTo(const LanLink& link, std::ostream* out)
{
    *out << link.name;
}

OpenResult openSocket(const InstrumentProcess& server, Clock::time_point deadline)
{
    return orvvrx::real::openRawSocket(*parseRealResource(server.socketResource()), deadline);
}

OpenResult openVxi11(const InstrumentProcess& server, Clock::time_point deadline)
{
    // The server tells its VXI-11 port itself, so these tests need no portmapper.
    return orvvrx::real::openVxi11At(*parseRealResource(server.vxi11Resource()), server.vxi11Port(),
                                     deadline);
}

// The deadline is worked out anew at each call, so 20 s bounds one transport call, not a whole
// test.
Clock::time_point soon()
{
    return Clock::now() + 20s;
}

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

class LanTransportTest : public ::testing::TestWithParam<LanLink>
{
protected:
    void SetUp() override
    {
        // gtest builds a fresh fixture for each test, so every test has its own server and one
        // that kills it disturbs no other.
        OpenResult opened = GetParam().open(server_, soon());
        // A fatal failure here makes gtest skip the test body, which would otherwise dereference
        // an empty link_.
        ASSERT_EQ(0, opened.status);
        link_ = std::move(opened.transport);
    }

    void send(const std::vector<uint8_t>& message)
    {
        ASSERT_EQ(IoStatus::Ok, link_->write(message.data(), message.size(), true, soon()));
    }

    // Reads until the answer holds count bytes, or ends with LF when count
    // is 0. ended_ tells whether the last read marked the end.
    std::vector<uint8_t> receive(std::size_t count = 0)
    {
        std::vector<uint8_t> answer;
        bool& end = ended_;
        // With a count, LF has no meaning and only the size ends the loop; without one, the last
        // byte received decides.
        while (count == 0 ? answer.empty() || answer.back() != '\n' : answer.size() < count)
        {
            // Asking for no more than is missing leaves later bytes unread in the link. The clear
            // test relies on this: receive(1) takes one byte and the rest of the answer stays
            // behind.
            const std::size_t max = count == 0 ? 4096 : count - answer.size();
            const IoStatus status = link_->read(answer, max, end, soon());
            if (status != IoStatus::Ok)
            {
                // ASSERT macros need a void function, so the failure is recorded by hand and the
                // bytes so far are returned for the caller's checks.
                ADD_FAILURE() << "read ended with status " << static_cast<int>(status);
                break;
            }
        }
        return answer;
    }

    std::string identity()
    {
        send(bytesOf("*IDN?\n"));
        const std::vector<uint8_t> answer = receive();
        // Links that mark the end of a response mark it on its last byte.
        EXPECT_EQ(link_->marksEnd(), ended_);
        return {answer.begin(), answer.end()};
    }

    InstrumentProcess server_;
    std::unique_ptr<Transport> link_;
    bool ended_ = false;
};

TEST_P(LanTransportTest, AnswersTheIdentityQuery)
{
    const std::string answer = identity();
    EXPECT_EQ(0u, answer.find(realtest::kIdentityPrefix)) << answer;
    EXPECT_EQ(1, std::count(answer.begin(), answer.end(), '\n')) << answer;
}

TEST_P(LanTransportTest, CarriesAMebibyteBlockBothWaysByteForByte)
{
    // Every byte value, LF and NUL included, in no pattern a chunking fault
    // could keep.
    std::vector<uint8_t> block(1u << 20);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(17);
    std::generate(block.begin(), block.end(), [&] { return static_cast<uint8_t>(random()); });
    // The block's size, 1048576, has seven digits, which makes the header "#71048576".
    const std::vector<uint8_t> header = bytesOf("#7" + std::to_string(block.size()));

    std::vector<uint8_t> message = bytesOf("CAL:DATA ");
    message.insert(message.end(), header.begin(), header.end());
    message.insert(message.end(), block.begin(), block.end());
    message.push_back('\n');
    send(message);
    send(bytesOf("CAL:DATA?\n"));

    std::vector<uint8_t> expected = header;
    expected.insert(expected.end(), block.begin(), block.end());
    expected.push_back('\n');
    // The block holds LF bytes, so the answer is read by size: 9 header bytes, 1048576 of data and
    // one LF make 1048586.
    const std::vector<uint8_t> answer = receive(expected.size());
    ASSERT_EQ(expected.size(), answer.size());
    EXPECT_TRUE(answer == expected) << "the block came back changed";
    EXPECT_EQ(link_->marksEnd(), ended_);
}

TEST_P(LanTransportTest, ClearDropsTheUnreadRestOfAnAnswer)
{
    send(bytesOf("*IDN?\n"));
    const std::vector<uint8_t> first = receive(1);
    ASSERT_EQ(realtest::kIdentityPrefix[0], first.at(0));
    EXPECT_FALSE(ended_);

    ASSERT_EQ(IoStatus::Ok, link_->clear(soon()));
    std::vector<uint8_t> left;
    bool end = false;
    // The timeout is the expected result and is waited out in full, hence 300 ms in place of
    // soon().
    EXPECT_EQ(IoStatus::TimedOut, link_->read(left, 4096, end, Clock::now() + 300ms));
    EXPECT_TRUE(left.empty()) << std::string(left.begin(), left.end());
    // The link must still be usable after the clear, and the new answer must start at its own
    // first byte.
    const std::string next = identity();
    EXPECT_EQ(0u, next.find(realtest::kIdentityPrefix)) << next;
}

TEST_P(LanTransportTest, InterruptEndsABlockedReadAndAllLaterCalls)
{
    realtest::BlockedRead reading(*link_);
    link_->interrupt();
    EXPECT_EQ(IoStatus::Interrupted, reading.result());

    const std::vector<uint8_t> query = bytesOf("*IDN?\n");
    EXPECT_EQ(IoStatus::Interrupted, link_->write(query.data(), query.size(), true, soon()));
    // The interrupt is not used up by the read it ended: later calls return at once with the same
    // status.
    EXPECT_EQ(IoStatus::Interrupted, link_->clear(soon()));
}

TEST_P(LanTransportTest, InstrumentGoneMidReadIsLost)
{
    realtest::BlockedRead reading(*link_);
    // The deadline is still far off, so the read has to notice the closed connection itself and
    // report Lost rather than TimedOut.
    server_.kill();
    EXPECT_EQ(IoStatus::Lost, reading.result());
}

INSTANTIATE_TEST_SUITE_P(Links, LanTransportTest,
                         ::testing::Values(LanLink{"RawSocket", openSocket},
                                           LanLink{"Vxi11", openVxi11}),
                         [](const ::testing::TestParamInfo<LanLink>& info)
                         { return std::string(info.param.name); });

// A portmapper that is not there: the open fails at once with the reason.
TEST(Vxi11PortmapperTest, NoPortmapperListeningIsRefused)
{
    // The object stays alive through the open, which keeps the port bound so that no other process
    // can start listening there.
    const realtest::LoopbackPort portmapper(realtest::LoopbackPort::Answer::Refuse);
    const auto opened = orvvrx::real::openVxi11ThroughPortmapper(
        *parseRealResource("TCPIP::127.0.0.1::inst0::INSTR"), portmapper.port(), soon());
    EXPECT_EQ(VRX_ERR_REFUSED, opened.status);
    EXPECT_EQ(nullptr, opened.transport);
}

} // namespace
