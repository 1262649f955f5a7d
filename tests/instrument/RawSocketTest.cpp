/*
 * Runs the instrument over a raw TCP socket and a serial line, with the simulated sensor behind
 * it, and checks the bytes a client gets. The client blocks on the test's thread while the server
 * works on the fixture's loop thread, so the sensor's owner is looked up by work posted to that
 * loop. The socket tests cover the order of answers, the single owner, recovery after a client
 * that misbehaves, messages over the limit and a sensor plugged in again. The serial test opens
 * the line through its link and checks that closing it frees the sensor.
 */
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "RawSocketServer.h"
#include "OrvVrxSim.h"
#include "SerialLine.h"
#include "ServerFixture.h"

using namespace orvvrx::instrument;
using instrumenttest::Client;

namespace
{

// Ends in LF because Client::line() returns the LF too; a test that expects the identity inside a
// longer answer cuts it off.
const std::string kIdentity = "Orvelan,VRX-100,100417,2.23.3.0\n";

class RawSocketTest : public instrumenttest::RawSocketFixture
{
};

std::string calibrationBlock()
{
    std::string data;
    for (size_t i = 0; i < (1u << 20); ++i)
    {
        // As 7 is odd, each run of 256 bytes holds every byte value once, LF and NUL included.
        // Adding i / 256 shifts each run by one, so data displaced by a whole run does not compare
        // equal.
        data.push_back(static_cast<char>(i * 7 + i / 256));
    }
    return data;
}

} // namespace

TEST_F(RawSocketTest, AnswersMessagesInOrderAndCarriesBlocksWhole)
{
    Client client(port_);
    EXPECT_EQ(client.query("*IDN?"), kIdentity);
    // The setting gives no answer of its own, so three answers come back joined by ';' with a
    // single LF at the end.
    EXPECT_EQ(client.query("SENS:FREQ 2e9;SENS:FREQ?;*IDN?;SYST:NAME?"),
              "2E+09;" + kIdentity.substr(0, kIdentity.size() - 1) + ";\"VRX-100 100417\"\n");
    // The unknown header gives no answer but queues an error, and the rest of the message still
    // runs and reports it.
    EXPECT_EQ(client.query("BOGUS;SYST:ERR?"), "-113,\"Undefined header\"\n");
    // Messages sent at once are answered one response each, in order.
    ASSERT_TRUE(client.send("*IDN?\nSYST:ERR?\n*OPC?\n"));
    EXPECT_EQ(client.line(), kIdentity);
    EXPECT_EQ(client.line(), "0,\"No error\"\n");
    EXPECT_EQ(client.line(), "1\n");

    const std::string data = calibrationBlock();
    ASSERT_TRUE(client.send("CAL:DATA #71048576" + data + "\n"));
    ASSERT_TRUE(client.send("CAL:DATA?\n"));
    // Nine bytes are the '#', the digit 7 and the seven digits of 1048576, which is 1 << 20.
    EXPECT_EQ(client.bytes(9), "#71048576");
    // Compared inside EXPECT_TRUE so that a mismatch does not print a megabyte twice.
    EXPECT_TRUE(client.bytes(data.size()) == data);
    EXPECT_EQ(client.bytes(1), "\n");
    // Lines of a text answer come as a block, so no LF ends it early.
    ASSERT_TRUE(client.send("SYST:INFO?\n"));
    ASSERT_EQ(client.bytes(2), "#3");
    // "#3" announces three length digits. They are read first and give the number of bytes to
    // take.
    const std::string info = client.bytes(std::stoul(client.bytes(3)));
    EXPECT_EQ(info.substr(0, 30), "Manufacturer:Orvelan\nType:VRX-");
    EXPECT_EQ(client.bytes(1), "\n");
    EXPECT_EQ(client.query("SYST:ERR?"), "0,\"No error\"\n");
}

TEST_F(RawSocketTest, OneClientOwnsTheSensorAndAnotherIsToldSo)
{
    Client owner(port_);
    // An answered query proves that the server has accepted this client before the other one
    // connects; connect() alone would not.
    EXPECT_EQ(owner.query("*IDN?"), kIdentity);
    Client other(port_);
    ASSERT_TRUE(other.send("*IDN?\n"));
    EXPECT_EQ(other.line(), kInUseLine);
    EXPECT_TRUE(other.closedByServer());
    EXPECT_EQ(owner.query("*IDN?"), kIdentity);
}

// Whatever one client did, the next one finds the server as it should be.
TEST_F(RawSocketTest, NoClientDisturbsTheNext)
{
    struct Case
    {
        const char* what;
        std::function<void(Client&)> misbehave;
        std::string check; // a query for the next client and its answer
        std::string expected;
    };
    // The cases share one server, so their order counts: the last one stores a megabyte, after
    // which a length of 64 could no longer be expected. "SENS:FREQ 3e9" lacks its LF and must not
    // run, so the frequency stays at 1E+09. "#9300000000" has nine length digits and declares
    // 300,000,000 bytes, of which 20 MiB are sent.
    const Case cases[] = {
        {"garbage", [](Client& c) { c.send(std::string("\0\xff\x01;;?#9\x80\n", 11)); }, "*IDN?",
         kIdentity},
        {"nothing sent while another works",
         [this](Client&)
         {
             Client second(port_);
             EXPECT_EQ(second.query("*IDN?"), kIdentity);
         },
         "*IDN?", kIdentity},
        {"vanished mid-message", [](Client& c) { c.send("SENS:FREQ 3e9"); }, "SENS:FREQ?",
         "1E+09\n"},
        {"a block of hundreds of megabytes declared, part sent, then gone",
         [](Client& c) { c.send("CAL:DATA #9300000000" + std::string(20u << 20, 'z')); },
         "CAL:DATA:LENG?", "64\n"},
        {"stopped reading",
         [this](Client& c)
         {
             c.send("CAL:DATA #71048576" + std::string(1u << 20, 'r') + "\n");
             // Forty unread answers of a megabyte each make about 40 MiB, so output piles up on
             // the server's side.
             for (int i = 0; i < 40; ++i)
             {
                 c.send("CAL:DATA?\n");
             }
             // The server goes on serving: another client is answered.
             Client other(port_);
             other.send("*IDN?\n");
             EXPECT_EQ(other.line(), kInUseLine);
         },
         "*IDN?", kIdentity},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        {
            // The inner scope closes this client's socket before the next one tries.
            Client bad(port_);
            c.misbehave(bad);
        }
        // Closing is seen by the server a moment later, or only once it
        // writes an answer to what the client left (its end of input looks
        // like a half-close): the next client may be refused until then.
        std::string answer;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (answer != c.expected && std::chrono::steady_clock::now() < until)
        {
            // Each try needs a new connection, because the server closes one that it refuses.
            Client next(port_);
            answer = next.query(c.check);
            if (answer != c.expected)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        EXPECT_EQ(answer, c.expected);
    }
}

TEST_F(RawSocketTest, AMessageTooLongIsDroppedAndReported)
{
    Client client(port_);
    // The text alone fills the limit, so the header and the quotes take the message over it.
    ASSERT_TRUE(client.send("SYST:NAME '" + std::string(kMaxMessage, 'n') + "'\n"));
    EXPECT_EQ(client.query("SYST:ERR?"), "-223,\"Too much data\"\n");
    // The old name shows that the message was dropped whole and not cut to fit.
    EXPECT_EQ(client.query("SYST:NAME?"), "\"VRX-100 100417\"\n");
}

namespace
{

class SerialLineTest : public instrumenttest::ServerFixture
{
protected:
    void startTransports() override
    {
        // Runs on the loop thread, as the fixture calls this hook there, and the line is destroyed
        // on that thread too.
        line_ = std::make_unique<SerialLine>(loop_, instrument_);
        std::string why;
        ASSERT_TRUE(line_->open(link_, why)) << why;
        path_ = line_->path();
    }
    // Does no harm when a test has already destroyed the line, since resetting an empty pointer
    // does nothing.
    void stopTransports() override { line_.reset(); }
    void instrumentChanged() override { line_->instrumentChanged(); }

    // A client's end of the line, raw as a serial port is.
    int openLine()
    {
        // O_NOCTTY keeps the terminal from becoming the controlling one of the test process. The
        // caller checks for -1 and closes the descriptor.
        const int fd = open(link_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios mode{};
        tcgetattr(fd, &mode);
        // Raw mode turns off echo, line editing and the translation of CR and LF, which would
        // alter the bytes.
        cfmakeraw(&mode);
        tcsetattr(fd, TCSANOW, &mode);
        return fd;
    }
    static std::string readLine(int fd)
    {
        std::string text;
        char c = 0;
        // Reading single bytes leaves anything behind the LF for the next call. An end or error
        // returns what has come so far.
        while (read(fd, &c, 1) == 1)
        {
            text.push_back(c);
            if (c == '\n')
            {
                break;
            }
        }
        return text;
    }

    std::string link_ = ::testing::TempDir() + "vrx-serial-test";
    std::string path_;
    std::unique_ptr<SerialLine> line_;
};

} // namespace

TEST_F(SerialLineTest, ServesTheLineAtItsLinkAndFreesTheSensorWhenClosed)
{
    char target[256] = {};
    // readlink() adds no NUL, so the buffer is zeroed and its last byte held back.
    ASSERT_GT(readlink(link_.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(path_, target);
    // The second round shows that the line can be opened again after a client has closed it.
    for (int round = 0; round < 2; ++round)
    {
        const int fd = openLine();
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "*IDN?;SENS:FREQ?\n", 17), 17);
        EXPECT_EQ(readLine(fd), "Orvelan,VRX-100,100417,2.23.3.0;1E+09\n");
        close(fd);
        // Closed, the line leaves the sensor to others.
        for (int i = 0; i < 1000 && onLoop<ClientId>([this] { return instrument_.owner(); }) != 0;
             ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(onLoop<ClientId>([this] { return instrument_.owner(); }), 0u);
    }
    // Destroyed on the loop thread, where the line does its work.
    onLoop([this] { line_.reset(); });
    EXPECT_NE(access(link_.c_str(), F_OK), 0) << "the link outlives the line";
}

TEST_F(RawSocketTest, StreamedResultsStayOffTheWireAndAReplugIsOpenedAgain)
{
    Client client(port_);
    VrxSimSetStreamRate(2000);
    EXPECT_EQ(client.query("INIT:CONT ON;*IDN?"), kIdentity);
    // A streamed result that slipped onto the socket would turn up in place of one of these
    // answers.
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ(client.query("INIT:CONT?"), "1\n");
    }
    EXPECT_EQ(client.query("ABOR;INIT:CONT?"), "0\n");

    const char* resource = "USB0::0x5652::0x0142::100417::INSTR";
    ASSERT_EQ(VrxSimRemoveDevice(resource), VRX_SUCCESS);
    ASSERT_EQ(VrxSimAddDevice(resource, 1), VRX_SUCCESS);
    // The client has kept its connection while the sensor went and came back, and needs no new one
    // to be answered.
    EXPECT_EQ(client.query("*IDN?"), kIdentity);
}
