// Real-instrument sessions through the library's C API, against the
// instrument server over each of its transports.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "InstrumentProcess.h"
#include "LoopbackPort.h"
#include "OrvVrxLib.h"
#include "Portmapper.h"
#include "SessionRecorder.h"

namespace realtest
{
namespace
{

enum class Link
{
    Socket,
    Vxi11,
    Serial,
};

// 3 in the second byte and 11 in the lowest: 768 + 11 = 779.
constexpr int64_t kIdentifyAck = 11 | (3 << 8);
constexpr int64_t kUndefinedHeader = -113;
// Long enough that only a real failure runs into it. A test that wants a time-out passes a short
// one of its own.
constexpr int64_t kTimeoutMs = 30000;
constexpr std::size_t kOneMiB = 1 << 20;

// Runs each test once per transport, with a server, recorder and session of its own. Only the
// portmapper is shared, and it outlives the servers that register with it.
class InstrumentSessionTest : public ::testing::TestWithParam<Link>
{
protected:
    static void SetUpTestSuite() { portmapper_ = std::make_unique<Portmapper>(); }
    static void TearDownTestSuite() { portmapper_.reset(); }

    void SetUp() override
    {
        // A portmapper that cannot be had fails the VXI-11 cases alone; the socket and serial ones
        // run on without it.
        if (GetParam() == Link::Vxi11 && !portmapper_->missing().empty())
        {
            GTEST_FAIL() << portmapper_->missing();
        }
        // These arguments replace the defaults, and "--no-portmap" is left out on purpose: the
        // server has to register its VXI-11 port.
        server_ = std::make_unique<InstrumentProcess>(std::vector<std::string>{
            "--socket=127.0.0.1:0", "--vxi11=127.0.0.1:0", "--serial"});
        switch (GetParam())
        {
        case Link::Socket:
            resource_ = server_->socketResource();
            break;
        case Link::Vxi11:
            // The VXI-11 resource name carries no port, so a client finds it through the
            // portmapper. Checking the registration first shows a missing one here and not as a
            // failed open.
            ASSERT_NE(std::string::npos, server_->banner().find("portmapper registered"))
                << server_->banner();
            resource_ = server_->vxi11Resource();
            break;
        case Link::Serial:
            resource_ = server_->serialResource();
            break;
        }
        // The name is empty when the server printed no line for this transport; its output then
        // tells more than a failed open would.
        ASSERT_FALSE(resource_.empty()) << server_->banner();
        // The recorder has to exist before the session opens, so that it misses none of its
        // callbacks.
        recorder_ = std::make_unique<SessionRecorder>();
        session_ = openOrFail(resource_);
        ASSERT_NE(0, session_);
    }

    void TearDown() override
    {
        // The session is 0 if the open failed or a test closed it and could not reopen it. Closing
        // must succeed even when the instrument is gone. The recorder and the server go only after
        // the session that uses them.
        if (session_ != 0)
        {
            EXPECT_EQ(VRX_SUCCESS, VrxCloseSensor(session_));
        }
        recorder_.reset();
        server_.reset();
    }

    // Sends and waits for its acknowledgement; the callbacks it brought.
    std::vector<Callback> exchange(const std::string& command, int64_t timeoutMs = kTimeoutMs)
    {
        // Both numbers are taken before the send, since the callbacks can arrive before it
        // returns. The first marks where the new callbacks begin, the second is the total of
        // acknowledgements to wait for.
        const std::size_t before = recorder_->of(session_).size();
        const std::size_t acks = ackCount() + 1;
        EXPECT_EQ(VRX_SUCCESS, VrxSendCommand(session_, command.c_str(), timeoutMs)) << command;
        EXPECT_TRUE(recorder_->waitForAcks(session_, acks)) << command;
        const auto all = recorder_->of(session_);
        return std::vector<Callback>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    }

    // Counts over the session's whole record, because waitForAcks is given a total and not an
    // increment.
    std::size_t ackCount()
    {
        std::size_t acks = 0;
        for (const auto& callback : recorder_->of(session_))
        {
            acks += callback.kind == Callback::Ack ? 1 : 0;
        }
        return acks;
    }

    static std::unique_ptr<Portmapper> portmapper_;
    std::unique_ptr<InstrumentProcess> server_;
    std::unique_ptr<SessionRecorder> recorder_;
    std::string resource_;
    int64_t session_ = 0;
};

std::unique_ptr<Portmapper> InstrumentSessionTest::portmapper_;

TEST_P(InstrumentSessionTest, AnswersComeAsTextsWithOneAcknowledgementEach)
{
    const auto identity = exchange("*IDN?");
    ASSERT_EQ(2U, identity.size());
    EXPECT_EQ(Callback::Data, identity[0].kind);
    EXPECT_EQ(VRX_DATA_STRING, identity[0].type);
    EXPECT_EQ(0U, identity[0].answer.find(kIdentityPrefix)) << identity[0].answer;
    // The answer and its acknowledgement carry the same value, which ties the two together.
    EXPECT_EQ(kIdentifyAck, identity[0].value);
    EXPECT_EQ(Callback::Ack, identity[1].kind);
    EXPECT_EQ(kIdentifyAck, identity[1].value);

    // Two queries in one message make one response.
    const auto both = exchange("*CLS;SYST:NAME 'a;b';SYST:NAME?;*IDN?");
    ASSERT_EQ(2U, both.size());
    EXPECT_EQ(0U, both[0].answer.find("\"a;b\";" + std::string(kIdentityPrefix))) << both[0].answer;
    EXPECT_EQ(kIdentifyAck, both[1].value);

    // A command: nothing to read, one acknowledgement.
    const auto reset = exchange("*RST");
    ASSERT_EQ(1U, reset.size());
    EXPECT_EQ(Callback::Ack, reset[0].kind);
}

TEST_P(InstrumentSessionTest, TheInstrumentsErrorsBecomeErrorCallbacks)
{
    const auto unknown = exchange("NOSUCH:HEADER");
    // The library asks for the instrument's error by itself: the error callback comes before the
    // acknowledgement, whose value stays 0.
    ASSERT_EQ(2U, unknown.size());
    EXPECT_EQ(Callback::Error, unknown[0].kind);
    EXPECT_EQ(kUndefinedHeader, unknown[0].value);
    EXPECT_EQ(Callback::Ack, unknown[1].kind);
    EXPECT_EQ(0, unknown[1].value);
    EXPECT_EQ("Undefined header", errorText(kUndefinedHeader));

    // Switched off, the queue is left to the user.
    ASSERT_EQ(VRX_SUCCESS, VrxCloseSensor(session_));
    session_ = 0;
    ASSERT_EQ(VRX_SUCCESS, VrxSetResourceOptions(resource_.c_str(), "errors=off"));
    session_ = openOrFail(resource_);
    const auto quiet = exchange("NOSUCH:HEADER");
    ASSERT_EQ(1U, quiet.size());
    EXPECT_EQ(Callback::Ack, quiet[0].kind);
    // With the option off the error is still in the instrument's queue, and an ordinary query
    // reads it as data.
    const auto asked = exchange("SYST:ERR?");
    ASSERT_EQ(2U, asked.size());
    EXPECT_EQ(0U, asked[0].answer.find("-113,")) << asked[0].answer;
    ASSERT_EQ(VRX_SUCCESS, VrxSetResourceOptions(resource_.c_str(), ""));
}

TEST_P(InstrumentSessionTest, ATimeOutIsReportedAcknowledgedAndRecoveredFrom)
{
    // A query the instrument rejects has no response: the read times out.
    const auto timedOut = exchange("*RST?", 300);
    ASSERT_EQ(2U, timedOut.size());
    EXPECT_EQ(Callback::Error, timedOut[0].kind);
    EXPECT_EQ(VRX_ERR_IO_TIMEOUT, timedOut[0].value);
    EXPECT_EQ(Callback::Ack, timedOut[1].kind);

    const auto identity = exchange("*IDN?");
    // At least two, not exactly: the rejected query may have left an error that is reported along
    // with this one. The answer still has to come first and the acknowledgement last.
    ASSERT_GE(identity.size(), 2U);
    EXPECT_EQ(0U, identity[0].answer.find(kIdentityPrefix)) << identity[0].answer;
    EXPECT_EQ(Callback::Ack, identity.back().kind);
}

TEST_P(InstrumentSessionTest, AMebibyteBlockGoesBothWaysByteForByte)
{
    std::vector<uint8_t> data(kOneMiB);
    // A fixed seed gives the same bytes on every run. Random bytes also include newlines and other
    // characters with a meaning in messages, which a block must carry unchanged.
    std::mt19937 random(417);
    for (auto& byte : data)
    {
        byte = static_cast<uint8_t>(random());
    }
    // The block is not sent through exchange(), so its acknowledgement is counted here. It has to
    // arrive before the data is read back.
    const std::size_t acks = ackCount() + 1;
    ASSERT_EQ(VRX_SUCCESS, VrxSendBinaryBlock(session_, "CAL:DATA", data.data(),
                                              static_cast<int64_t>(data.size()), kTimeoutMs));
    ASSERT_TRUE(recorder_->waitForAcks(session_, acks));

    const auto read = exchange("CAL:DATA?");
    ASSERT_EQ(2U, read.size());
    EXPECT_EQ(VRX_DATA_BINARY, read[0].type);
    // Compared inside EXPECT_TRUE, so that a mismatch prints the size and not two texts of a
    // mebibyte.
    EXPECT_TRUE(read[0].answer == std::string(data.begin(), data.end()))
        << "read back " << read[0].answer.size() << " bytes";
    // Looks at the session's whole record, so an error from the sending half fails the test as
    // well.
    for (const auto& callback : recorder_->of(session_))
    {
        EXPECT_NE(Callback::Error, callback.kind) << callback.value;
    }
}

TEST_P(InstrumentSessionTest, AnInstrumentThatVanishesIsLostAndEveryCommandStillAcknowledged)
{
    const std::size_t acks = ackCount() + 1;
    // The instrument never answers this query, so the library is sure to be still waiting when the
    // server is killed. With 30 seconds to go, the error that follows comes from the loss and not
    // from the time-out.
    ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session_, "*RST?", kTimeoutMs));
    server_->kill(); // while the library waits for the answer
    ASSERT_TRUE(recorder_->waitForAcks(session_, acks));
    const auto callbacks = recorder_->of(session_);
    // Only the last two callbacks matter: the error of the loss, then the acknowledgement of the
    // command that was under way.
    ASSERT_GE(callbacks.size(), 2U);
    EXPECT_EQ(Callback::Error, callbacks[callbacks.size() - 2].kind);
    EXPECT_EQ(-241, callbacks[callbacks.size() - 2].value);
    // After the loss the call itself refuses a new command through its return value.
    EXPECT_EQ(VRX_ERR_NOT_FOUND, VrxSendCommand(session_, "*IDN?", kTimeoutMs));
}

// The last argument names the cases after their transport, so a failure reads ".../Vxi11" and not
// ".../1".
INSTANTIATE_TEST_SUITE_P(Links, InstrumentSessionTest,
                         ::testing::Values(Link::Socket, Link::Vxi11, Link::Serial),
                         [](const ::testing::TestParamInfo<Link>& info) {
                             switch (info.param)
                             {
                             case Link::Socket:
                                 return "Socket";
                             case Link::Vxi11:
                                 return "Vxi11";
                             case Link::Serial:
                                 return "Serial";
                             }
                             return "";
                         });

TEST(InstrumentOpenTest, UnreachableHostsFailWithTheirReasonInBoundedTime)
{
    SessionRecorder recorder;
    // Takes the place of a host that never responds, without leaving the machine. It lives to the
    // end of the test, so the port stays silent throughout.
    const LoopbackPort silent(LoopbackPort::Answer::Silence);
    const std::string silence = "TCPIP::127.0.0.1::" + std::to_string(silent.port()) + "::SOCKET";
    struct Case
    {
        std::string resource;
        // The statuses that are accepted, of which one must match. The unknown host name has two,
        // because a resolver may either deny the name or not reply in time.
        std::vector<int64_t> reasons;
    };
    const std::vector<Case> cases = {
        {silence, {VRX_ERR_CONNECT_TIMEOUT}},
        {"TCPIP::127.0.0.1::1::SOCKET", {VRX_ERR_REFUSED}},
        {"TCPIP::nosuchhost.invalid::5025::SOCKET", {VRX_ERR_NAME_NOT_FOUND, VRX_ERR_CONNECT_TIMEOUT}},
        {"ASRL/dev/nosuchline::INSTR", {VRX_ERR_NOT_FOUND}},
        {"GPIB0::5::INSTR", {VRX_ERR_NOT_FOUND}},
    };
    for (const auto& item : cases)
    {
        // A steady clock, so that a change of the system's time cannot distort the measured
        // duration.
        const auto started = std::chrono::steady_clock::now();
        int64_t session = 0;
        const int64_t status = VrxOpenSensor(item.resource.c_str(), &session);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_NE(item.reasons.end(), std::find(item.reasons.begin(), item.reasons.end(), status))
            << item.resource << ": " << errorText(status);
        // A failed open must leave the caller's id at 0, which the tests take to mean that there
        // is nothing to close.
        EXPECT_EQ(0, session) << item.resource;
        // Bounded far below the system's two-minute TCP time-out.
        EXPECT_LT(took, std::chrono::seconds(15)) << item.resource;
    }
}

TEST(InstrumentOpenTest, ARealInstrumentRefusesTheFirmwareUpdateAndOptionsAreChecked)
{
    SessionRecorder recorder;
    // Starts at 0 and must still be 0 after the refused call, so no update handle was given out.
    int64_t update = 0;
    EXPECT_EQ(VRX_ERR_NOT_SUPPORTED,
              VrxUpdateOpen("TCPIP::127.0.0.1::5025::SOCKET", "/dev/null", &update));
    EXPECT_EQ(0, update);
    EXPECT_EQ(VRX_ERR_INVALID_OPTIONS, VrxSetResourceOptions("ASRL/dev/ttyS0::INSTR", "baud=fast"));
    EXPECT_EQ(VRX_ERR_NULL_POINTER, VrxSetResourceOptions(nullptr, ""));
}

} // namespace
} // namespace realtest
