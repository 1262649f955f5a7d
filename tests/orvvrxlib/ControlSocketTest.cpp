// The control socket and orvvrx-simctl: steering a running simulation from
// another process, its counters, and clients that misbehave.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

#include "SimTestSupport.h"
#include "control/SocketPath.h"

using namespace vrxtest;

namespace
{

// Talks to a running simulation over a Unix domain socket, one request line at a time, and checks
// the result twice: in the answer lines that come back, and in the callbacks or library calls seen
// by the test process itself. The fixture puts a fresh path into the environment before the base
// fixture's set-up runs, because the driver takes its socket path from there when it opens. Tests
// that need the path empty or occupied close the driver, change what is at the path and open it
// again. The command-line tool is run as a child process against the same path, which it inherits
// with the environment.
constexpr const char* kSecondResource = "USB0::0x5652::0x0143::200118::INSTR";

// One connection to the socket; every wait is bounded by a receive timeout.
class ControlClient
{
public:
    // A failed connect is kept in connected_ and not reported here, because some tests expect
    // nobody to be listening.
    explicit ControlClient(const std::string& path)
    {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and the copy stops one byte short of the field, so the path
        // stays null-terminated whatever its length.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        connected_ = connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        // The ten seconds apply to each recv. A server that falls silent makes answer() return its
        // "<connection ended>" line, so the test fails and does not hang.
        timeval timeout{10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~ControlClient() { close(fd_); }

    bool connected() const { return connected_; }

    // The kernel may accept only part of the bytes, as with the 3 MiB request further down, so the
    // loop goes on from where the last send stopped. MSG_NOSIGNAL turns a closed peer into a false
    // result; without it SIGPIPE would kill the whole test program.
    bool sendBytes(const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size())
        {
            const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
            {
                return false;
            }
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // The answer's lines up to and including "ok" or "error: ...".
    std::vector<std::string> answer()
    {
        std::vector<std::string> lines;
        for (;;)
        {
            // Lines already received are used up before the next recv, since one recv can bring
            // half a line or several answers at once. What follows the end of this answer stays in
            // buffered_ for the next call.
            const size_t end = buffered_.find('\n');
            if (end != std::string::npos)
            {
                lines.push_back(buffered_.substr(0, end));
                buffered_.erase(0, end + 1);
                // "ok" has to be the whole line, while an error needs only the prefix. A data line
                // of either form would end the answer early, and its remaining lines would be
                // taken for the next answer.
                if (lines.back() == "ok" || lines.back().rfind("error: ", 0) == 0)
                {
                    return lines;
                }
                continue;
            }
            char data[4096];
            const ssize_t n = recv(fd_, data, sizeof data, 0);
            // A closed connection, a receive error and the timeout all end here. The line added is
            // neither "ok" nor an error, so checks for either one fail and show it.
            if (n <= 0)
            {
                lines.push_back("<connection ended>");
                return lines;
            }
            buffered_.append(data, static_cast<size_t>(n));
        }
    }

    // Answers carry no mark of their request and are matched by order alone. All earlier answers
    // must have been read before this is called, or it returns an old one.
    std::vector<std::string> request(const std::string& line)
    {
        return sendBytes(line + "\n") ? answer() : std::vector<std::string>{"<send failed>"};
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    // Bytes received but not yet returned by answer(), possibly with the start of a later answer.
    std::string buffered_;
};

std::string lastLine(const std::vector<std::string>& lines)
{
    return lines.empty() ? "" : lines.back();
}

// Matches any part of a line, so a pass says nothing about the rest of that line.
bool contains(const std::vector<std::string>& lines, const std::string& part)
{
    for (const auto& line : lines)
    {
        if (line.find(part) != std::string::npos)
        {
            return true;
        }
    }
    return false;
}

class ControlSocketTest : public SimTest
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the name it chose over the X characters, so this has to be a writable
        // array and is copied to dir only after the call.
        char pattern[] = "/tmp/vrx-control-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir = pattern;
        path = dir + "/control";
        // Has to come before the base set-up. The final 1 replaces a value that the surrounding
        // environment may already have set.
        setenv("ORVVRX_SIM_CONTROL", path.c_str(), 1);
        SimTest::SetUp();
    }

    void TearDown() override
    {
        // The base goes first, so the driver is done with the path before the files go. Removing
        // the path clears what a test may have left there, such as a plain file, and does nothing
        // if it is already gone; rmdir works only on an empty directory.
        SimTest::TearDown();
        unsetenv("ORVVRX_SIM_CONTROL");
        std::remove(path.c_str());
        rmdir(dir.c_str());
    }

    // Reopens the driver, so that the server starts again on what is at path now.
    void restartDriver()
    {
        ASSERT_EQ(VRX_SUCCESS, VrxCloseDriver());
        ASSERT_EQ(VRX_SUCCESS, VrxOpenDriver());
    }

    std::string dir;
    std::string path;
};

struct AnswerCase
{
    const char* name;
    // A std::string and not a C string, because one case carries a NUL byte inside the line.
    std::string line;
    const char* expected; // the last line, or the start of an error's
};

class ControlAnswerTest : public ControlSocketTest, public ::testing::WithParamInterface<AnswerCase>
{
};

TEST_P(ControlAnswerTest, LastLineOfTheAnswer)
{
    ControlClient client(path);
    ASSERT_TRUE(client.connected());
    const std::string last = lastLine(client.request(GetParam().line));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "error: not a whole" accepts any ending of that message.
    EXPECT_EQ(0u, last.rfind(GetParam().expected, 0)) << last;
}

// The blanks case shows that spaces, tabs and a carriage return around a request are ignored.
// 1e999 overflows a double to infinity, and the twenty nines do not fit in 64 bits. The NUL case
// gives its length, 4 + 1 + 1 = 6, because the string would otherwise end after "list" and be a
// valid request.
INSTANTIATE_TEST_SUITE_P(
    Lines, ControlAnswerTest,
    ::testing::Values(
        AnswerCase{"help", "help", "ok"}, AnswerCase{"blanks around", " \t counters \r", "ok"},
        AnswerCase{"empty", "", "error: empty line"},
        AnswerCase{"unknown", "frobnicate 1", "error: unknown command: frobnicate"},
        AnswerCase{"missing resource", "plug", "error: missing resource"},
        AnswerCase{"not a rate", "stream-rate fast", "error: not a number for rate"},
        AnswerCase{"infinite rate", "stream-rate 1e999", "error: not a number for rate"},
        AnswerCase{"number with tail", "keepalive 10ms", "error: not a whole number"},
        AnswerCase{"number too big", "keepalive 99999999999999999999", "error: not a whole"},
        AnswerCase{"neither on nor off", "busy USB0::1 maybe", "error: expected on or off"},
        AnswerCase{"refused by the library", "unplug USB0::none::INSTR", "error: refused"},
        AnswerCase{"negative latency", "ack-latency -1 5", "error: refused"},
        AnswerCase{"late without delay", "ack-mode late", "error: missing delay"},
        AnswerCase{"unknown mode", "ack-mode sometimes", "error: unknown acknowledgement"},
        AnswerCase{"no session", "inject-error USB0::none 5", "error: no open session"},
        AnswerCase{"extra words", "counters now", "error: unexpected words: now"},
        AnswerCase{"wait too long", "wait-idle 70000", "error: timeout must be"},
        AnswerCase{"updates off", "stall-updates off", "ok"},
        AnswerCase{"NUL byte", std::string("list\0x", 6), "error: the line holds a NUL"}),
    caseName<AnswerCase>);

TEST_F(ControlSocketTest, HotPlugAndDeviceMarksReachTheDriver)
{
    ControlClient client(path);
    ASSERT_TRUE(client.connected());
    EXPECT_EQ("ok", lastLine(client.request(std::string("plug ") + kSecondResource)));
    // The plug request is answered on the socket, while the change reaches the recorder through a
    // callback, so the test waits for that separately.
    ASSERT_TRUE(recorder.waitForDeviceChanges(1));
    const auto listed = client.request("list");
    EXPECT_TRUE(contains(listed, std::string(kSecondResource) + " flag=1")) << listed.size();

    EXPECT_EQ("ok", lastLine(client.request(std::string("busy ") + kSecondResource + " on")));
    int64_t session = 0;
    EXPECT_EQ(VRX_ERR_IN_USE, VrxOpenSensor(kSecondResource, &session));
    // The busy mark is cleared before the failing mark is set, so the next open can fail only for
    // the second reason, with a different status.
    EXPECT_EQ("ok", lastLine(client.request(std::string("busy ") + kSecondResource + " off")));
    EXPECT_EQ("ok", lastLine(client.request(std::string("failing ") + kSecondResource + " on")));
    EXPECT_EQ(VRX_ERR_OPEN_FAILED, VrxOpenSensor(kSecondResource, &session));

    // Unplugging the open sensor ends its session as hot-plug does.
    const int64_t open = openDefault();
    const auto named = client.request(std::string("session ") + kDefaultResource);
    ASSERT_EQ(2u, named.size());
    // The first line is the session's handle in hexadecimal. Base 16 lets strtoll accept it with
    // or without a 0x prefix.
    EXPECT_EQ(open, std::strtoll(named[0].c_str(), nullptr, 16));
    EXPECT_EQ("ok", lastLine(client.request(std::string("unplug ") + kDefaultResource)));
    // The error comes as a callback of its own, so the test waits for it and then checks that it
    // was the only one for this session.
    EXPECT_TRUE(recorder.waitFor([&](const std::vector<Event>& events)
                                 { return countKind(events, Kind::Error, open) > 0; }));
    EXPECT_EQ(std::vector<int64_t>{-241}, recorder.values(Kind::Error, open));
}

TEST_F(ControlSocketTest, InjectionsArriveAsCallbacks)
{
    const int64_t session = openDefault();
    ControlClient client(path);
    const std::string resource = kDefaultResource;
    EXPECT_EQ("ok", lastLine(client.request("inject-error " + resource + " -300 Made here")));
    // The text runs to the end of the line: the two blanks between the words are kept, and the one
    // at the end is dropped.
    EXPECT_EQ("ok", lastLine(client.request("inject-text " + resource + " 3 4 two  words ")));
    // The numbers are the type, group and parameter, then three values. So 9 arrives as
    // VRX_DATA_LONG_PARAM, 0x12 as the group and 7 as the first value.
    EXPECT_EQ("ok", lastLine(client.request("inject-long " + resource + " 9 0x12 2 7 0 0")));
    // The recorder is read below without further waiting, so the injected callbacks have to be
    // delivered by the time this is answered.
    EXPECT_EQ("ok", lastLine(client.request("wait-idle")));

    EXPECT_EQ(std::vector<int64_t>{-300}, recorder.values(Kind::Error, session));
    char text[128] = {};
    // The text sent along with an injected error is what the library then returns for that code.
    EXPECT_EQ(VRX_SUCCESS, VrxGetErrorText(-300, text, sizeof text));
    EXPECT_STREQ("Made here", text);
    const auto data = recorder.events(Kind::Data, session);
    ASSERT_EQ(2u, data.size());
    EXPECT_EQ("two  words", data[0].data.text);
    EXPECT_EQ(VRX_DATA_STRING, data[0].data.type);
    EXPECT_EQ(VRX_DATA_LONG_PARAM, data[1].data.type);
    EXPECT_EQ(0x12, data[1].data.group);
    EXPECT_EQ(7, data[1].data.longs[0]);
}

TEST_F(ControlSocketTest, CountersMatchTheCallbacksDelivered)
{
    const int64_t session = openDefault();
    sendAndSettle(session, "*IDN?");
    sendAndSettle(session, "BOGUS");
    sendAndSettle(session, "INIT:IMM");
    // The session is closed before the counters are read: its counts have to outlive it, and no
    // further callback can change them during the comparison.
    ASSERT_EQ(VRX_SUCCESS, VrxCloseSensor(session));
    ASSERT_EQ(VRX_SUCCESS, VrxSimAddDevice(kSecondResource, 1));
    ASSERT_TRUE(recorder.waitForDeviceChanges(1));
    // Both sides must have come to rest, since the recorder and the library's counters are read
    // one after the other.
    settle();

    const struct
    {
        int64_t counter;
        Kind kind;
    } kinds[] = {{VRX_SIM_COUNT_COMMAND_ACCEPTED, Kind::Accepted},
                 {VRX_SIM_COUNT_DATA_AVAILABLE, Kind::Data},
                 {VRX_SIM_COUNT_ERROR_OCCURRED, Kind::Error},
                 {VRX_SIM_COUNT_STATE_CHANGED, Kind::State},
                 {VRX_SIM_COUNT_STILL_ALIVE, Kind::Alive}};
    ControlClient client(path);
    const auto lines = client.request("counters");
    for (const auto& item : kinds)
    {
        int64_t count = -1;
        ASSERT_EQ(VRX_SUCCESS, VrxSimGetCount(session, item.counter, &count));
        EXPECT_EQ(countKind(recorder.events(), item.kind, session), count) << item.counter;
    }
    int64_t changes = -1;
    // Device changes belong to no session and are counted under handle 0, which the socket shows
    // as its "library" line.
    ASSERT_EQ(VRX_SUCCESS, VrxSimGetCount(0, VRX_SIM_COUNT_DEVICE_CHANGED, &changes));
    EXPECT_EQ(recorder.deviceChanges(), changes);

    // The socket's lines say the same as the calls: one per session and a total.
    char sessionLine[160];
    // The handle is padded to eight hexadecimal digits, so 0x12 would read 0x00000012. The device
    // change made above must not appear in this line, hence device-changed=0.
    std::snprintf(sessionLine, sizeof sessionLine,
                  "session 0x%08llx accepted=%lld data=%lld error=%lld state=%lld alive=%lld "
                  "device-changed=0 data-discarded=0",
                  static_cast<unsigned long long>(session),
                  static_cast<long long>(countKind(recorder.events(), Kind::Accepted, session)),
                  static_cast<long long>(countKind(recorder.events(), Kind::Data, session)),
                  static_cast<long long>(countKind(recorder.events(), Kind::Error, session)),
                  static_cast<long long>(countKind(recorder.events(), Kind::State, session)),
                  static_cast<long long>(countKind(recorder.events(), Kind::Alive, session)));
    EXPECT_TRUE(contains(lines, sessionLine)) << sessionLine;
    EXPECT_TRUE(contains(lines, "library accepted=0 data=0 error=0 state=0 alive=0 "
                                "device-changed=" +
                                    std::to_string(changes)));

    // There is room for four, but two are expected: 0 for the library itself, which comes first,
    // and the closed session.
    int64_t sessions[4] = {};
    int64_t count = 0;
    ASSERT_EQ(VRX_SUCCESS, VrxSimGetCountedSessions(sessions, 4, &count));
    ASSERT_EQ(2, count);
    EXPECT_EQ(0, sessions[0]);
    EXPECT_EQ(session, sessions[1]);
    EXPECT_EQ(VRX_ERR_INVALID_ARGUMENT, VrxSimGetCount(session, 7, &count));
    EXPECT_EQ(VRX_ERR_NULL_POINTER, VrxSimGetCount(session, 0, nullptr));
}

TEST_F(ControlSocketTest, UnreadDataPushedOutIsCounted)
{
    // The recorder leaves the answers unread, so they pile up in the session's queue.
    recorder.readData = false;
    const int64_t session = openDefault();
    // The queue keeps 4096 unread answers. With 4100 injected, 4100 - 4096 = 4 are pushed out, and
    // each of these also raises one error callback.
    for (int i = 0; i < 4100; ++i)
    {
        ASSERT_EQ(VRX_SUCCESS, VrxSimInjectLongAnswer(session, VRX_DATA_LONG_PARAM, 1, 1, i, 0, 0));
    }
    settle();
    int64_t discarded = 0;
    ASSERT_EQ(VRX_SUCCESS,
              VrxSimGetCount(VRX_SIM_ALL_SESSIONS, VRX_SIM_COUNT_DATA_DISCARDED, &discarded));
    EXPECT_EQ(4, discarded);
    EXPECT_EQ(4, countKind(recorder.events(), Kind::Error, session));
}

TEST_F(ControlSocketTest, MisbehavingClientsDisturbNoOne)
{
    const int64_t session = openDefault();
    // Stays connected without sending anything until the test ends, so every later answer shows
    // that an idle client does not block the others.
    ControlClient silent(path);
    ASSERT_TRUE(silent.connected());

    // Megabytes without a newline are one line too long, then service goes on.
    ControlClient flood(path);
    // 3 << 20 is 3145728 bytes. The server has to keep reading past its limit for this send to
    // complete. The newline sent next ends the long line, so two answers are due: one for it and
    // one for help.
    ASSERT_TRUE(flood.sendBytes(std::string(3 << 20, 'x')));
    ASSERT_TRUE(flood.sendBytes("\nhelp\n"));
    EXPECT_EQ("error: line too long", lastLine(flood.answer()));
    EXPECT_EQ("ok", lastLine(flood.answer()));

    // Random bytes: every line gets an error or an answer, nothing more.
    ControlClient garbage(path);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated. It also
    // settles that none of the lines happens to be a valid request.
    std::mt19937 random(7);
    std::string bytes;
    for (int i = 0; i < 20000; ++i)
    {
        bytes.push_back(static_cast<char>(random() % 256));
    }
    bytes.push_back('\n');
    ASSERT_TRUE(garbage.sendBytes(bytes));
    // The random bytes contain newlines of their own, about 20000 / 256 = 78 on average, besides
    // the one added at the end. Each ends a request, so exactly this many answers are read.
    const size_t lines = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    for (size_t i = 0; i < lines; ++i)
    {
        EXPECT_EQ(0u, lastLine(garbage.answer()).rfind("error: ", 0));
    }
    {
        // Gone without reading its answers.
        ControlClient rude(path);
        // The client is destroyed at the end of this block, so the server is left with three
        // answers for a connection that is gone.
        ASSERT_TRUE(rude.sendBytes("help\nlist\ncounters\n"));
    }

    ControlClient later(path);
    EXPECT_EQ("ok", lastLine(later.request("list")));
    // Drops what was recorded so far, so the count below covers only the new query on the session
    // opened at the start.
    recorder.clear();
    sendAndSettle(session, "*IDN?");
    EXPECT_EQ(1, countKind(recorder.events(), Kind::Data, session));
}

TEST_F(ControlSocketTest, SocketIsPrivateAndGoesWithTheDriver)
{
    struct stat status;
    // lstat does not follow links, so a symbolic link to a socket would not pass the check.
    ASSERT_EQ(0, lstat(path.c_str(), &status));
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(0600u, status.st_mode & 0777);
    ASSERT_EQ(VRX_SUCCESS, VrxCloseDriver());
    EXPECT_NE(0, lstat(path.c_str(), &status));
    EXPECT_FALSE(ControlClient(path).connected());
}

TEST_F(ControlSocketTest, StaleSocketIsReplacedButNoOtherFile)
{
    // A socket left behind by a program that died.
    ASSERT_EQ(VRX_SUCCESS, VrxCloseDriver());
    {
        // bind creates the file and close leaves it there, which gives a socket file with no
        // listener. The driver had to be closed first, since bind fails on a path that exists.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(0, bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address));
        close(fd);
    }
    ASSERT_EQ(VRX_SUCCESS, VrxOpenDriver());
    EXPECT_EQ("ok", lastLine(ControlClient(path).request("list")));

    ASSERT_EQ(VRX_SUCCESS, VrxCloseDriver());
    // The stream is a temporary, so the text is written and the file closed at the end of this
    // statement, before the driver opens. The open must still succeed, only without a control
    // socket.
    std::ofstream(path) << "keep me";
    ASSERT_EQ(VRX_SUCCESS, VrxOpenDriver());
    EXPECT_FALSE(ControlClient(path).connected());
    std::ifstream kept(path);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ("keep me", text);
}

struct NameCase
{
    const char* name;
    std::string resource;
};

class ControlNameTest : public ControlSocketTest, public ::testing::WithParamInterface<NameCase>
{
};

// The list shows a sensor's name at the start of its line: a name that
// breaks the line or reads as the answer's end would end it for every client.
TEST_P(ControlNameTest, ANameThatWouldEndTheListIsRefused)
{
    const std::string& resource = GetParam().resource;
    ControlClient client(path);
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(VRX_ERR_INVALID_ARGUMENT, VrxSimAddDevice(resource.c_str(), 1));
    // A name with a line break cannot be sent as one request, because the server would read it as
    // two lines. That case is checked through the library call alone.
    if (resource.find('\n') == std::string::npos)
    {
        const auto plugged = client.request("plug " + resource);
        ASSERT_EQ(1u, plugged.size());
        EXPECT_EQ(0u, plugged[0].rfind("error: the resource name ", 0)) << plugged[0];
    }
    // The whole answer is compared, so a refused name that was added all the same would show up as
    // an extra line.
    const std::vector<std::string> listed = {std::string(kDefaultResource) + " flag=1", "ok"};
    EXPECT_EQ(listed, client.request("list"));
}

// A hexadecimal escape takes in every hex digit that follows it, so the character after \x1b or
// \x7f must not be one; here they are "[" and ":".
INSTANTIATE_TEST_SUITE_P(
    Names, ControlNameTest,
    ::testing::Values(NameCase{"error", "error:"}, NameCase{"error in capitals", "ERROR:x"},
                      NameCase{"ok", "ok"}, NameCase{"line break", "USB0::1\nerror: x"},
                      NameCase{"escape", "USB0::\x1b[2J::INSTR"},
                      NameCase{"vertical tab", "USB0::\v::INSTR"},
                      NameCase{"delete", "USB0::\x7f::INSTR"}),
    caseName<NameCase>);

// Something another program made at a path, taken away at the end: a socket
// it listens on, or a plain file.
class Occupant
{
public:
    // Uses EXPECT checks because the ASSERT macros contain a return statement that a constructor
    // does not allow.
    Occupant(const std::string& path, bool listening) : path_(path)
    {
        if (!listening)
        {
            std::ofstream(path) << "keep me";
            return;
        }
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address;
        EXPECT_TRUE(orvvrx::fillSocketAddress(path, address));
        EXPECT_EQ(0, bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address));
        // Nobody ever accepts on this socket. The connection made by intact() completes while it
        // waits in the backlog, which is enough to show that the path still leads here.
        EXPECT_EQ(0, listen(fd_, 4));
    }
    ~Occupant()
    {
        if (fd_ >= 0)
        {
            close(fd_);
        }
        // Runs before the fixture's TearDown, whose rmdir needs the directory to be empty.
        unlink(path_.c_str());
    }
    // A copy would close the same descriptor and remove the same path a second time.
    Occupant(const Occupant&) = delete;
    Occupant& operator=(const Occupant&) = delete;

    // Still at its path: the socket still reached, the file still whole.
    bool intact() const
    {
        if (fd_ >= 0)
        {
            return ControlClient(path_).connected();
        }
        std::ifstream kept(path_);
        std::string text;
        return std::getline(kept, text) && text == "keep me";
    }

private:
    std::string path_;
    // Stays -1 for a plain file, which is how the destructor and intact() tell the two kinds
    // apart.
    int fd_ = -1;
};

struct OccupantCase
{
    const char* name;
    bool listening;
};

class ControlSocketFileTest : public ControlSocketTest,
                              public ::testing::WithParamInterface<OccupantCase>
{
};

// Another program took the path after this one found it free (both started
// at once): the bind fails and what the other made stays.
TEST_P(ControlSocketFileTest, AFailedBindRemovesNothing)
{
    // A second path in the same directory keeps the driver's own socket out of this test.
    const std::string other = dir + "/other";
    Occupant occupant(other, GetParam().listening);
    sockaddr_un address;
    ASSERT_TRUE(orvvrx::fillSocketAddress(other, address));
    orvvrx::SocketFile bound;
    std::string why;
    EXPECT_EQ(-1, orvvrx::listenAt(other, address, bound, why));
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(occupant.intact());
}

// The socket was removed while the driver was open and another program put
// its own at the path: closing the driver leaves that one.
TEST_P(ControlSocketFileTest, ClosingRemovesOnlyTheSocketBoundHere)
{
    // Only the name goes away; the driver still holds its listening socket. The path is free for
    // the occupant, and on closing the driver has to notice that the file there is not the one it
    // bound.
    ASSERT_EQ(0, unlink(path.c_str()));
    Occupant occupant(path, GetParam().listening);
    ASSERT_EQ(VRX_SUCCESS, VrxCloseDriver());
    EXPECT_TRUE(occupant.intact());
}

INSTANTIATE_TEST_SUITE_P(Occupants, ControlSocketFileTest,
                         ::testing::Values(OccupantCase{"listening socket", true},
                                           OccupantCase{"plain file", false}),
                         caseName<OccupantCase>);

// Runs orvvrx-simctl with the arguments, and the input lines given on its
// standard input; its exit status and standard output.
std::pair<int, std::string> runSimctl(const std::string& arguments, const std::string& input = "")
{
    // A shell runs this line, and printf reads the input as its format, so callers pass plain text
    // without quotes or percent signs and write a newline as \\n. The pipeline's status is that of
    // its last command, the tool.
    const std::string command =
        "printf '" + input + "' | " + VRX_SIMCTL_PATH + " " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr)
    {
        out += buffer;
    }
    // pclose waits for the shell to end and returns its wait status, from which the exit code
    // still has to be taken. A pipe that could not be opened gives -1.
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST_F(ControlSocketTest, ToolPrintsAnswersAndExitsByTheirOutcome)
{
    const auto listed = runSimctl("list");
    EXPECT_EQ(0, listed.first);
    // The tool leaves out the closing "ok" and reports success by its exit status.
    EXPECT_EQ(std::string(kDefaultResource) + " flag=1\n", listed.second);

    EXPECT_EQ(1, runSimctl("unplug nothing").first);
    EXPECT_EQ(0, runSimctl(std::string("--socket ") + path + " plug " + kSecondResource).first);
    EXPECT_TRUE(recorder.waitForDeviceChanges(1));
    // Status 2 means that no request could be made, here for want of a server and below for want
    // of a command. A request that the server refuses gives 1.
    EXPECT_EQ(2, runSimctl("--socket " + dir + "/none list").first);
    EXPECT_EQ(2, runSimctl("").first);

    // Requests from standard input, one per line; the worst outcome decides.
    const auto piped = runSimctl("-", "list\\nbogus\\ncounters\\n");
    EXPECT_EQ(1, piped.first);
    EXPECT_NE(std::string::npos, piped.second.find("total accepted="));
}

} // namespace
