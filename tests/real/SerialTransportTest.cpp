/*
 * Tests the serial transport against two kinds of far end: the instrument server on its own line,
 * for real queries and large blocks, and a pseudo-terminal whose master side the test holds, for
 * stale input, silence and hang-ups. Line settings are checked twice, first as the termios
 * computed from the options and then as read back from an opened line. The remaining tests cover
 * failed opens, exclusive use and the loss of the far end.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <future>
#include <string>

#include "InstrumentProcess.h"
#include "OrvVrxLib.h"
#include "real/SerialTransport.h"

namespace
{
using namespace orvvrx::real;

// An upper bound for calls that should succeed or fail much sooner; no test here waits it out when
// the transport works.
constexpr auto kPatience = std::chrono::seconds(30);

Clock::time_point later()
{
    return Clock::now() + kPatience;
}

// Fills the resource directly, so these tests do not depend on the parsing of resource names.
RealResource lineAt(const std::string& path)
{
    RealResource resource;
    resource.kind = RealResource::Kind::Serial;
    resource.path = path;
    return resource;
}

ResourceOptions optionsFrom(const char* text)
{
    const auto options = parseResourceOptions(text);
    EXPECT_TRUE(options) << text;
    // The failure is already recorded, and the defaults let the caller go on without dereferencing
    // an empty optional.
    return options.value_or(ResourceOptions());
}

IoStatus send(Transport& link, const std::string& message)
{
    return link.write(reinterpret_cast<const uint8_t*>(message.data()), message.size(), true,
                      later());
}

// Reads until size bytes came, or to the first LF when size is 0.
std::string receive(Transport& link, std::size_t size = 0)
{
    std::vector<uint8_t> bytes;
    bool end = false;
    while (size == 0 ? (bytes.empty() || bytes.back() != '\n') : bytes.size() < size)
    {
        // The read is not capped at what is still missing, so more than size bytes can come back.
        // Callers that need an exact length must check it.
        const IoStatus status = link.read(bytes, 65536, end, later());
        EXPECT_EQ(IoStatus::Ok, status);
        // A serial line has no END mark, so end must stay false even on the last byte of an
        // answer.
        EXPECT_FALSE(end);
        if (status != IoStatus::Ok)
        {
            break;
        }
    }
    return std::string(bytes.begin(), bytes.end());
}

// A pseudo-terminal of the test's own: the test plays the instrument on the
// master side.
class OwnLine
{
public:
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process,
    // which a hang-up could then signal.
    OwnLine() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        // The slave side cannot be opened until the master has been granted and unlocked, so both
        // happen before the path is handed out.
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        {
            throw std::runtime_error("no pseudo-terminal");
        }
        // ptsname returns a static buffer that its next call overwrites, so the path is copied at
        // once.
        path_ = ptsname(master_);
        // Raw, so that what the test writes arrives as it is.
        termios settings{};
        tcgetattr(master_, &settings);
        cfmakeraw(&settings);
        tcsetattr(master_, TCSANOW, &settings);
    }
    ~OwnLine() { hangUp(); }
    OwnLine(const OwnLine&) = delete;
    OwnLine& operator=(const OwnLine&) = delete;

    const std::string& path() const { return path_; }
    int master() const { return master_; }
    void put(const std::string& bytes) const
    {
        // A short write counts as a failure too, since the reader would then wait for bytes that
        // never come.
        ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::write(master_, bytes.data(), bytes.size()));
    }
    // Closing the master is what the transport sees as a hang-up. Resetting master_ lets a test
    // call this early and the destructor call it again without closing a descriptor number that
    // has since been reused.
    void hangUp()
    {
        if (master_ >= 0)
        {
            close(master_);
            master_ = -1;
        }
    }

private:
    int master_;
    std::string path_;
};

// Returns null when the open fails, with the failure recorded, so callers assert the link before
// they use it.
std::unique_ptr<Transport> openLine(const std::string& path, const char* options = "")
{
    OpenResult opened = openSerial(lineAt(path), optionsFrom(options), later());
    EXPECT_EQ(0, opened.status);
    // A member of a local object is not moved implicitly on return, and a unique_ptr cannot be
    // copied.
    return std::move(opened.transport);
}

TEST(SerialTransportTest, QueriesTheServersLine)
{
    realtest::InstrumentProcess server;
    ASSERT_FALSE(server.serialPath().empty()) << server.banner();
    const auto link = openLine(server.serialPath());
    ASSERT_TRUE(link);
    EXPECT_FALSE(link->marksEnd());

    ASSERT_EQ(IoStatus::Ok, send(*link, "*IDN?\n"));
    // rfind with position 0 can match only at the start, so this is a prefix test that does not
    // search the whole answer.
    EXPECT_EQ(0U, receive(*link).rfind(realtest::kIdentityPrefix, 0));

    // One message with a setting and two queries: the answers come back on one line, joined by a
    // semicolon, and 2e9 is returned as "2E+09".
    ASSERT_EQ(IoStatus::Ok, send(*link, "SENS:FREQ 2e9;SENS:FREQ?;*IDN?\n"));
    EXPECT_EQ(0U, receive(*link).rfind(std::string("2E+09;") + realtest::kIdentityPrefix, 0));
}

TEST(SerialTransportTest, CarriesAMebibyteBlockBothWays)
{
    realtest::InstrumentProcess server;
    const auto link = openLine(server.serialPath());
    ASSERT_TRUE(link);
    std::string block(1U << 20, '\0');
    // 131 is odd, so each run of 256 bytes holds every value once, and i / 256 shifts each run by
    // one against the run before. Index 0 gives 0, index 1 gives 131 and index 256 gives 1, so a
    // lost or repeated run of 256 bytes shows.
    for (std::size_t i = 0; i < block.size(); ++i)
    {
        // Every byte value, the line's control characters among them.
        block[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
    }
    const std::string header = "#7" + std::to_string(block.size());
    ASSERT_EQ(IoStatus::Ok, send(*link, "CAL:DATA " + header + block + "\n"));
    ASSERT_EQ(IoStatus::Ok, send(*link, "CAL:DATA?\n"));
    // Read by size, since the block is full of LF bytes: 9 + 1048576 + 1 = 1048586.
    const std::string answer = receive(*link, header.size() + block.size() + 1);
    ASSERT_EQ(header.size() + block.size() + 1, answer.size());
    EXPECT_EQ(header, answer.substr(0, header.size()));
    EXPECT_TRUE(answer.compare(header.size(), block.size(), block) == 0);
    EXPECT_EQ('\n', answer.back());
}

TEST(SerialTransportTest, ClearDiscardsWhatWaits)
{
    OwnLine line;
    const auto link = openLine(line.path());
    ASSERT_TRUE(link);
    line.put("stale answer\n");
    ASSERT_EQ(IoStatus::Ok, link->clear(later()));
    line.put("fresh answer\n");
    // Had the clear left anything behind, the answer would begin with the stale text.
    EXPECT_EQ("fresh answer\n", receive(*link));
}

TEST(SerialTransportTest, InterruptEndsABlockedReadAndWhatFollows)
{
    OwnLine line;
    const auto link = openLine(line.path());
    ASSERT_TRUE(link);
    auto reading = std::async(std::launch::async,
                              [&link]
                              {
                                  std::vector<uint8_t> bytes;
                                  bool end = false;
                                  // Nothing ever arrives: only the interrupt ends this before the
                                  // deadline.
                                  return link->read(bytes, 64, end, later());
                              });
    // The other thread may not have reached its read yet. The result must be the same either way,
    // so an interrupt that comes first has to be remembered.
    link->interrupt();
    EXPECT_EQ(IoStatus::Interrupted, reading.get());
    // Input that arrives afterwards must not bring the link back to life.
    line.put("late\n");
    EXPECT_EQ(IoStatus::Interrupted, send(*link, "*IDN?\n"));
    EXPECT_EQ(IoStatus::Interrupted, link->clear(later()));
}

// An option text and the termios bits it must lead to. The flag fields hold the full expected
// value under the test's mask, so a bit that should be clear is checked as well as one that should
// be set.
struct LineSettingsCase
{
    const char* options;
    speed_t speed;
    tcflag_t dataBits;
    tcflag_t parity; // PARENB, PARODD, CMSPAR as expected
    bool twoStopBits;
    tcflag_t inputFlow;    // IXON | IXOFF or 0
    tcflag_t hardwareFlow; // CRTSCTS or 0
};

class SerialSettingsTest : public testing::TestWithParam<LineSettingsCase>
{
};

TEST_P(SerialSettingsTest, MadeFromTheOptions)
{
    const LineSettingsCase& expected = GetParam();
    termios current{};
    // What a line held before must not show through.
    current.c_cflag = CS8 | PARENB | CRTSCTS | HUPCL;
    // ICRNL would turn each received CR into LF and so change binary data, which is why the test
    // asks for it to be gone.
    current.c_iflag = IXON | ICRNL;
    current.c_lflag = ICANON | ECHO;
    const auto settings = lineSettings(current, optionsFrom(expected.options));
    ASSERT_TRUE(settings);
    EXPECT_EQ(expected.dataBits, settings->c_cflag & CSIZE);
    EXPECT_EQ(expected.parity, settings->c_cflag & (PARENB | PARODD | CMSPAR));
    EXPECT_EQ(expected.twoStopBits, (settings->c_cflag & CSTOPB) != 0);
    EXPECT_EQ(expected.inputFlow, settings->c_iflag & (IXON | IXOFF));
    EXPECT_EQ(expected.hardwareFlow, settings->c_cflag & CRTSCTS);
    EXPECT_EQ(expected.speed, cfgetospeed(&*settings));
    EXPECT_EQ(0U, settings->c_iflag & ICRNL);
}

TEST_P(SerialSettingsTest, ReachTheLine)
{
    const LineSettingsCase& expected = GetParam();
    OwnLine line;
    const auto link = openLine(line.path(), expected.options);
    ASSERT_TRUE(link);
    // The master's attributes are the line's. A pseudo-terminal keeps eight
    // data bits and no parity whatever it is told; the rest it holds.
    termios settings{};
    ASSERT_EQ(0, tcgetattr(line.master(), &settings));
    EXPECT_EQ(expected.speed, cfgetospeed(&settings));
    EXPECT_EQ(expected.speed, cfgetispeed(&settings));
    EXPECT_EQ(expected.parity & (PARODD | CMSPAR), settings.c_cflag & (PARODD | CMSPAR));
    EXPECT_EQ(expected.twoStopBits, (settings.c_cflag & CSTOPB) != 0);
    EXPECT_EQ(expected.inputFlow, settings.c_iflag & (IXON | IXOFF));
    EXPECT_EQ(expected.hardwareFlow, settings.c_cflag & CRTSCTS);
    // CLOCAL makes the line ignore modem control signals, and without CREAD nothing would be
    // received.
    EXPECT_EQ(static_cast<tcflag_t>(CLOCAL | CREAD), settings.c_cflag & (CLOCAL | CREAD));
    // ICANON would hold input back until a line is complete, ECHO would send answers back to the
    // instrument, and ISIG would turn bytes such as 0x03 into signals.
    EXPECT_EQ(0U, settings.c_lflag & (ICANON | ECHO | ISIG));
    // Output processing can turn LF into CR LF, which would break block data.
    EXPECT_EQ(0U, settings.c_oflag & OPOST);
}

// CMSPAR turns odd parity into mark and even parity into space, so the two differ only in PARODD.
// The last case names no baud rate and so checks the default of 9600.
INSTANTIATE_TEST_SUITE_P(
    Options, SerialSettingsTest,
    testing::Values(LineSettingsCase{"baud=19200 data=7 parity=even stop=2 flow=xonxoff", B19200,
                                     CS7, PARENB, true, IXON | IXOFF, 0},
                    LineSettingsCase{"baud=115200 parity=odd flow=rtscts", B115200, CS8,
                                     PARENB | PARODD, false, 0, CRTSCTS},
                    LineSettingsCase{"baud=9600 data=5 parity=mark", B9600, CS5,
                                     PARENB | PARODD | CMSPAR, false, 0, 0},
                    LineSettingsCase{"data=6 parity=space", B9600, CS6, PARENB | CMSPAR, false, 0,
                                     0}));

TEST(SerialTransportTest, OpenFailuresSayWhy)
{
    OwnLine line;
    // Kept open through the loop, so that the cases on this path meet a line already in use.
    const auto held = openLine(line.path());
    ASSERT_TRUE(held);
    // The third case is wrong in two ways, and the options are what must be reported although the
    // line is also held: 12345 parses as a number, but termios has no such speed. /dev/null exists
    // and opens, but is no terminal.
    const struct
    {
        std::string path;
        const char* options;
        int64_t status;
    } cases[] = {
        {"/dev/vrx-no-such-line", "", VRX_ERR_NOT_FOUND},
        {line.path(), "", VRX_ERR_IN_USE},
        {line.path(), "baud=12345", VRX_ERR_INVALID_OPTIONS},
        {"/dev/null", "", VRX_ERR_OPEN_FAILED},
    };
    for (const auto& failing : cases)
    {
        const OpenResult opened =
            openSerial(lineAt(failing.path), optionsFrom(failing.options), later());
        EXPECT_EQ(failing.status, opened.status) << failing.path << " " << failing.options;
        EXPECT_FALSE(opened.transport) << failing.path << " " << failing.options;
    }
}

TEST(SerialTransportTest, TheLineIsHeldOnlyWhileOpen)
{
    OwnLine line;
    auto link = openLine(line.path());
    ASSERT_TRUE(link);
    const auto exclusive = [&line]
    {
        // Root may open a line held exclusively, and asks whether it is.
        const int fd = open(line.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        // Starts as neither 0 nor 1, so a failed ioctl cannot pass for an answer.
        int held = -1;
        EXPECT_EQ(0, ioctl(fd, TIOCGEXCL, &held));
        close(fd);
        return held;
    };
    // An exclusive line refuses other users with EBUSY but lets root in, so each needs its own
    // check.
    if (geteuid() != 0)
    {
        EXPECT_EQ(-1, open(line.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        EXPECT_EQ(EBUSY, errno);
    }
    else
    {
        EXPECT_EQ(1, exclusive());
    }
    // The master stays open, so the line itself lives on and only the hold should end with the
    // transport.
    link.reset();
    EXPECT_EQ(0, exclusive());
    EXPECT_TRUE(openLine(line.path()));
}

TEST(SerialTransportTest, AHungUpLineIsLost)
{
    OwnLine line;
    const auto link = openLine(line.path());
    ASSERT_TRUE(link);
    line.hangUp();
    std::vector<uint8_t> bytes;
    bool end = false;
    EXPECT_EQ(IoStatus::Lost, link->read(bytes, 64, end, later()));
    // Writing must report the loss too, not just the read that met it first.
    EXPECT_EQ(IoStatus::Lost, send(*link, "*IDN?\n"));
}

TEST(SerialTransportTest, TheServerGoneIsLost)
{
    realtest::InstrumentProcess server;
    const auto link = openLine(server.serialPath());
    ASSERT_TRUE(link);
    // A full exchange first shows that the link worked, so the loss below comes from the kill.
    ASSERT_EQ(IoStatus::Ok, send(*link, "*IDN?\n"));
    EXPECT_EQ(0U, receive(*link).rfind(realtest::kIdentityPrefix, 0));
    server.kill();
    std::vector<uint8_t> bytes;
    bool end = false;
    EXPECT_EQ(IoStatus::Lost, link->read(bytes, 64, end, later()));
}

} // namespace
