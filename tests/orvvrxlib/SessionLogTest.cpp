// The session log: off by default, bounded by one limit for all sessions,
// oldest entries dropped first.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

#include "SimTestSupport.h"

namespace vrxtest
{
namespace
{

constexpr const char* kSecondResource = "USB0::0x5652::0x0143::200118::INSTR";
constexpr const char* kLimitVariable = "ORVVRX_SIM_LOG_LIMIT";

// Sets or removes an environment variable for its own lifetime.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
        {
            old_ = old;
        }
        set(value);
    }
    ~ScopedEnvironment() { set(old_ ? old_->c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void set(const char* value)
    {
        if (value != nullptr)
        {
            ::setenv(name_, value, 1);
        }
        else
        {
            ::unsetenv(name_);
        }
    }

    const char* name_;
    std::optional<std::string> old_;
};

int64_t logBytes()
{
    int64_t bytes = -1;
    EXPECT_EQ(VRX_SUCCESS, VrxSimGetLogBytes(&bytes));
    return bytes;
}

std::vector<std::string> loggedCommands(int64_t session)
{
    int64_t count = -1;
    EXPECT_EQ(VRX_SUCCESS, VrxSimGetCommandCount(session, &count));
    std::vector<std::string> texts;
    for (int64_t i = 0; i < count; ++i)
    {
        char text[64] = {};
        EXPECT_EQ(VRX_SUCCESS, VrxSimGetCommand(session, i, text, sizeof(text)));
        texts.emplace_back(text);
    }
    return texts;
}

// Header and bytes of a logged block, as one text for short blocks.
std::string loggedBlock(int64_t session, int64_t index)
{
    char command[64] = {};
    char data[64] = {};
    int64_t length = -1;
    EXPECT_EQ(VRX_SUCCESS, VrxSimGetBinaryBlock(session, index, command, sizeof(command), data,
                                                sizeof(data), &length));
    return std::string(command) + "|" + std::string(data, static_cast<std::size_t>(length));
}

std::vector<std::string> loggedBlocks(int64_t session)
{
    int64_t count = -1;
    EXPECT_EQ(VRX_SUCCESS, VrxSimGetBinaryBlockCount(session, &count));
    std::vector<std::string> blocks;
    for (int64_t i = 0; i < count; ++i)
    {
        blocks.push_back(loggedBlock(session, i));
    }
    return blocks;
}

class SessionLogTest : public SimTest
{
protected:
    // A fresh simulation as the fixture makes it, but with the log left as
    // the library starts it.
    void restart()
    {
        ASSERT_EQ(VRX_SUCCESS, VrxSimReset());
        ASSERT_EQ(VRX_SUCCESS, VrxSimSetAckLatency(0, 0));
        ASSERT_EQ(VRX_SUCCESS, VrxSimSetOpenDelay(0));
        ASSERT_EQ(VRX_SUCCESS, VrxSimSetKeepAlivePeriod(0));
        recorder.install();
        ASSERT_EQ(VRX_SUCCESS, VrxOpenDriver());
    }

    void send(int64_t session, const std::string& command)
    {
        ASSERT_EQ(VRX_SUCCESS, VrxSendCommand(session, command.c_str(), kWaitMs)) << command;
    }

    void sendBlock(int64_t session, const std::string& command, const std::string& bytes)
    {
        ASSERT_EQ(VRX_SUCCESS, VrxSendBinaryBlock(session, command.c_str(), bytes.data(),
                                                  static_cast<int64_t>(bytes.size()), kWaitMs));
    }
};

TEST_F(SessionLogTest, LimitComesFromTheEnvironmentAndIsOffWithoutIt)
{
    const std::string command = "SENS:FREQ 2e9"; // 13 bytes
    const struct
    {
        const char* value;
        int64_t held;
    } cases[] = {
        {nullptr, 0}, {"", 0},  {"junk", 0}, {"30x", 0},
        {"-5", 0},    {"0", 0}, {"30", 2},   {"99999999999", 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value ? c.value : "unset");
        ScopedEnvironment limit(kLimitVariable, c.value);
        restart();
        const int64_t session = openDefault();
        for (int i = 0; i < 3; ++i)
        {
            send(session, command);
        }
        settle();
        EXPECT_EQ(std::vector<std::string>(static_cast<std::size_t>(c.held), command),
                  loggedCommands(session));
        EXPECT_EQ(c.held * 13, logBytes());
    }
}

TEST_F(SessionLogTest, TurningItOffForgetsEverything)
{
    const int64_t session = openDefault();
    send(session, "*TRG");
    sendBlock(session, "CAL:DATA", "xyz");
    settle();
    EXPECT_EQ(4 + 8 + 3, logBytes());

    ASSERT_EQ(VRX_ERR_INVALID_ARGUMENT, VrxSimSetLogLimit(-1));
    EXPECT_EQ(VRX_ERR_NULL_POINTER, VrxSimGetLogBytes(nullptr));
    EXPECT_EQ(4 + 8 + 3, logBytes());

    ASSERT_EQ(VRX_SUCCESS, VrxSimSetLogLimit(0));
    send(session, "*RST");
    sendBlock(session, "CAL:DATA", "uvw");
    settle();
    EXPECT_EQ(0, logBytes());
    EXPECT_TRUE(loggedCommands(session).empty());
    EXPECT_TRUE(loggedBlocks(session).empty());

    ASSERT_EQ(VRX_SUCCESS, VrxSimSetLogLimit(100));
    send(session, "ABORt");
    settle();
    EXPECT_EQ(std::vector<std::string>{"ABORt"}, loggedCommands(session));
    EXPECT_EQ(5, logBytes());
}

// Reconnecting again and again must not leave a log behind per session.
TEST_F(SessionLogTest, ClosedSessionKeepsItsLogOnlyWhileItHoldsSomething)
{
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetLogLimit(0));
    const int64_t quiet = openDefault();
    send(quiet, "*TRG");
    settle();
    ASSERT_EQ(VRX_SUCCESS, VrxCloseSensor(quiet));
    int64_t count = -1;
    EXPECT_EQ(VRX_ERR_INVALID_HANDLE, VrxSimGetCommandCount(quiet, &count));

    ASSERT_EQ(VRX_SUCCESS, VrxSimSetLogLimit(100));
    const int64_t logged = openDefault();
    send(logged, "*TRG");
    settle();
    ASSERT_EQ(VRX_SUCCESS, VrxCloseSensor(logged));
    EXPECT_EQ(std::vector<std::string>{"*TRG"}, loggedCommands(logged));
}

// One byte limit for every session, open or closed: whatever came first goes
// first, and each session's indexes start at its oldest entry still held.
TEST_F(SessionLogTest, OldestEntriesOfAnySessionGoFirst)
{
    ASSERT_EQ(VRX_SUCCESS, VrxSimAddDevice(kSecondResource, 1));
    const int64_t a = openDefault();
    int64_t b = 0;
    ASSERT_EQ(VRX_SUCCESS, VrxOpenSensor(kSecondResource, &b));
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetLogLimit(12));

    using Names = std::vector<std::string>;
    const struct
    {
        const char* name;
        std::function<void()> step;
        Names commandsA;
        Names commandsB;
        Names blocksB;
        int64_t bytes;
    } steps[] = {
        {"fill",
         [&]
         {
             send(a, "AAAA");
             send(b, "BBBB");
             send(a, "CCCC");
         },
         {"AAAA", "CCCC"},
         {"BBBB"},
         {},
         12},
        {"full", [&] { send(b, "DDDD"); }, {"CCCC"}, {"BBBB", "DDDD"}, {}, 12},
        {"closed session stays readable",
         [&]
         {
             ASSERT_EQ(VRX_SUCCESS, VrxCloseSensor(a));
             send(b, "EEEE");
         },
         {"CCCC"},
         {"DDDD", "EEEE"},
         {},
         12},
        {"block counts header and bytes",
         [&] { sendBlock(b, "X", "123"); },
         {},
         {"DDDD", "EEEE"},
         {"X|123"},
         12},
        {"larger than the limit: not kept, nothing dropped",
         [&] { sendBlock(b, "X", std::string(12, 'z')); },
         {},
         {"DDDD", "EEEE"},
         {"X|123"},
         12},
        {"lower limit",
         [&] { ASSERT_EQ(VRX_SUCCESS, VrxSimSetLogLimit(5)); },
         {},
         {},
         {"X|123"},
         4},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.name);
        s.step();
        settle();
        EXPECT_EQ(s.commandsA, loggedCommands(a));
        EXPECT_EQ(s.commandsB, loggedCommands(b));
        EXPECT_EQ(s.blocksB, loggedBlocks(b));
        EXPECT_EQ(s.bytes, logBytes());
    }
    char text[8];
    EXPECT_EQ(VRX_ERR_INVALID_INDEX, VrxSimGetCommand(b, 0, text, sizeof(text)));
}

// A long script with large blocks keeps the log within its limit all along,
// and what it holds is the newest of what was sent, in order.
TEST_F(SessionLogTest, LongRunStaysWithinTheLimit)
{
    constexpr int64_t kLimit = 4LL << 20;
    constexpr int kCommands = 100000;
    constexpr int kBlocks = 100;
    constexpr std::size_t kBlockSize = 1 << 20;
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetLogLimit(kLimit));
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetAckLatency(0, 0));
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetTransferRate(1e9));
    const int64_t session = openDefault();

    const auto commandText = [](int i) { return "SENS:FREQ " + std::to_string(10000000 + i); };
    // One pattern for all blocks, each told apart by the number in its first bytes.
    std::vector<uint8_t> pattern(kBlockSize);
    for (std::size_t i = 0; i < pattern.size(); ++i)
    {
        pattern[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    const auto blockBytes = [&](int k)
    {
        std::vector<uint8_t> bytes = pattern;
        std::memcpy(bytes.data(), &k, sizeof(k));
        return bytes;
    };
    std::vector<uint8_t> block;
    int64_t highest = 0;
    for (int i = 0; i < kCommands; ++i)
    {
        send(session, commandText(i));
        if ((i + 1) % (kCommands / kBlocks) == 0)
        {
            block = blockBytes(i);
            ASSERT_EQ(VRX_SUCCESS, VrxSendBinaryBlock(session, "CALibration:DATA", block.data(),
                                                      static_cast<int64_t>(block.size()), kWaitMs));
            const int64_t bytes = logBytes();
            ASSERT_LE(bytes, kLimit) << i;
            highest = std::max(highest, bytes);
        }
    }
    settle();
    EXPECT_LE(logBytes(), kLimit);
    // Several blocks fit: the limit was reached, not left unused.
    EXPECT_GT(highest, kLimit - static_cast<int64_t>(kBlockSize));

    const auto commands = loggedCommands(session);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commandText(kCommands - 1), commands.back());
    // The commands held are the newest ones, each once and in order.
    const int first = kCommands - static_cast<int>(commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i)
    {
        ASSERT_EQ(commandText(first + static_cast<int>(i)), commands[i]) << i;
    }

    int64_t blocks = 0;
    ASSERT_EQ(VRX_SUCCESS, VrxSimGetBinaryBlockCount(session, &blocks));
    ASSERT_GE(blocks, 2);
    for (int64_t back = 1; back <= 2; ++back)
    {
        std::vector<uint8_t> held(kBlockSize);
        char command[32] = {};
        int64_t length = 0;
        ASSERT_EQ(VRX_SUCCESS,
                  VrxSimGetBinaryBlock(session, blocks - back, command, sizeof(command),
                                       held.data(), static_cast<int64_t>(held.size()), &length));
        EXPECT_STREQ("CALibration:DATA", command);
        const int sentAfter = kCommands - static_cast<int>(back - 1) * (kCommands / kBlocks) - 1;
        EXPECT_TRUE(blockBytes(sentAfter) == held) << back;
    }
    EXPECT_EQ(0, countKind(recorder.events(), Kind::Error));
}

} // namespace
} // namespace vrxtest
