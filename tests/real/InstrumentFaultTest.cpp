// A session against a scripted instrument on a raw socket, for the faults an
// honest instrument never shows: answers that trickle, never end, run past
// their announced length, or stop half-way.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "OrvVrxLib.h"
#include "SessionRecorder.h"

namespace realtest
{
namespace
{

// The instrument's end of one TCP connection, played by the test's own thread. Its calls block, so
// the order matters: construct, let the library connect to the resource, accept(), then read and
// send.
class ScriptedInstrument
{
public:
    ScriptedInstrument()
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        // The port stays 0 from the initialisation, which lets the system pick a free one.
        // getsockname below then writes the chosen port back into the same structure, and the
        // resource name is built from it.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, 1) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        {
            throw std::runtime_error("listen");
        }
        resource = "TCPIP::127.0.0.1::" + std::to_string(ntohs(address.sin_port)) + "::SOCKET";
    }
    ~ScriptedInstrument()
    {
        if (peer_ >= 0)
        {
            close(peer_);
        }
        close(listener_);
    }
    // After the library's connect, which the listen queue completed.
    void accept() { peer_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC); }
    std::string readLine()
    {
        std::string line;
        char byte = 0;
        // Reading byte by byte takes nothing beyond the newline, so a following command stays in
        // the socket for the next call. A closed connection or an error also ends the loop and
        // returns what had come.
        while (::read(peer_, &byte, 1) == 1 && byte != '\n')
        {
            line += byte;
        }
        return line;
    }
    // A short write counts as a failure too. The assertion leaves only this function; the calling
    // script goes on.
    void send(const std::string& bytes) { ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::write(peer_, bytes.data(), bytes.size())); }
    void hangUp()
    {
        close(peer_);
        // Marks the connection as closed, so that the destructor does not close the descriptor a
        // second time.
        peer_ = -1;
    }

    std::string resource;

private:
    int listener_ = -1;
    int peer_ = -1;
};

class InstrumentFaultTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The scripted instrument has no error queue to ask.
        ASSERT_EQ(VRX_SUCCESS, VrxSetResourceOptions(instrument_.resource.c_str(), "errors=off"));
        // The option goes by resource name and has to be in place before the session opens.
        // Otherwise the session could ask for errors, and the script would have no reply.
        session_ = openOrFail(instrument_.resource);
        instrument_.accept();
    }
    void TearDown() override { VrxCloseSensor(session_); }

    // Sends a query and lets the script answer it; the callbacks it brought.
    template <typename Answer> std::vector<Callback> ask(Answer&& answer, int64_t timeoutMs = 500)
    {
        // The recorder keeps the session's callbacks from its start, so this index marks where
        // those of the new query begin.
        const std::size_t before = recorder_.of(session_).size();
        // The wait is for a total, not for a new one: after two earlier queries it is for the
        // third acknowledgement.
        std::size_t acks = 1;
        for (const auto& callback : recorder_.of(session_))
        {
            acks += callback.kind == Callback::Ack ? 1 : 0;
        }
        EXPECT_EQ(VRX_SUCCESS, VrxSendCommand(session_, "MEAS?", timeoutMs));
        // Blocks until the query has arrived, so the script never answers before it was asked.
        EXPECT_EQ("MEAS?", instrument_.readLine());
        answer();
        EXPECT_TRUE(recorder_.waitForAcks(session_, acks));
        const auto all = recorder_.of(session_);
        return std::vector<Callback>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    }

    SessionRecorder recorder_;
    ScriptedInstrument instrument_;
    int64_t session_ = 0;
};

TEST_F(InstrumentFaultTest, ASlowAnswerIsWaitedForAsLongAsItKeepsComing)
{
    // Each byte comes well inside the time-out; the whole answer takes longer.
    const auto callbacks = ask([this] {
        // Ten bytes with 80 ms before each take 800 ms, twice the time-out of 400 ms. The answer
        // can only arrive whole if the time-out starts anew with the bytes received.
        for (const char byte : std::string("1.2345E-3\n"))
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
            instrument_.send(std::string(1, byte));
        }
    }, 400);
    ASSERT_EQ(2U, callbacks.size());
    EXPECT_EQ("1.2345E-3", callbacks[0].answer);
    EXPECT_EQ(Callback::Ack, callbacks[1].kind);
}

TEST_F(InstrumentFaultTest, AnAnswerWithoutTerminationTimesOut)
{
    // The newline is what ends a plain answer on a raw socket. Without it the two digits are not
    // passed on as data: the time-out's error and the acknowledgement are all that comes.
    const auto callbacks = ask([this] { instrument_.send("42"); });
    ASSERT_EQ(2U, callbacks.size());
    EXPECT_EQ(Callback::Error, callbacks[0].kind);
    EXPECT_EQ(VRX_ERR_IO_TIMEOUT, callbacks[0].value);
    EXPECT_EQ(Callback::Ack, callbacks[1].kind);
}

TEST_F(InstrumentFaultTest, ABlockLongerThanAnnouncedIsCutAndReported)
{
    // In "#15" the 1 says that one digit of length follows, and the 5 that five bytes do: "abcde".
    // The 4096 further bytes are more than the announced block, where only the newline should
    // come.
    const auto callbacks = ask([this] { instrument_.send("#15abcde" + std::string(4096, 'x') + "\n"); });
    // The announced part is still delivered, then the error, then the acknowledgement, in that
    // order.
    ASSERT_EQ(3U, callbacks.size());
    EXPECT_EQ(VRX_DATA_BINARY, callbacks[0].type);
    EXPECT_EQ("abcde", callbacks[0].answer);
    EXPECT_EQ(Callback::Error, callbacks[1].kind);
    EXPECT_EQ(VRX_ERR_IO, callbacks[1].value);
    EXPECT_EQ(Callback::Ack, callbacks[2].kind);

    // The rest was dropped: the next answer is the next one.
    const auto next = ask([this] { instrument_.send("7\n"); });
    ASSERT_EQ(2U, next.size());
    EXPECT_EQ("7", next[0].answer);
}

TEST_F(InstrumentFaultTest, ALateAnswerIsNotTakenForTheNextOne)
{
    // The script stays silent, so this query ends in its time-out after 200 ms.
    const auto late = ask([] {}, 200);
    ASSERT_EQ(2U, late.size());
    EXPECT_EQ(VRX_ERR_IO_TIMEOUT, late[0].value);
    instrument_.send("stale\n"); // the answer to the query that timed out
    // The stale line was written before this query goes out. Exactly two callbacks show that it
    // was dropped, neither returned as this answer nor delivered as an extra one.
    const auto next = ask([this] { instrument_.send("fresh\n"); });
    ASSERT_EQ(2U, next.size());
    EXPECT_EQ("fresh", next[0].answer);
}

TEST_F(InstrumentFaultTest, AnInstrumentGoneMidAnswerIsLost)
{
    const auto callbacks = ask([this] {
        // "#210" announces ten bytes, of which three come before the connection closes. The
        // incomplete block must bring an error and no data.
        instrument_.send("#210abc");
        instrument_.hangUp();
    });
    ASSERT_EQ(2U, callbacks.size());
    EXPECT_EQ(Callback::Error, callbacks[0].kind);
    EXPECT_EQ(-241, callbacks[0].value);
    EXPECT_EQ(Callback::Ack, callbacks[1].kind);
}

} // namespace
} // namespace realtest
