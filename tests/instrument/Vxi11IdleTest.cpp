// Connections that go quiet: each is let go after the idle limit with the
// link, the sensor and the lock it held, a call in progress keeps its
// connection, and a table full of quiet ones never keeps a new client out
// for longer than the limit.
#include <dirent.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Vxi11Records.h"
#include "Vxi11TestSupport.h"

namespace vxi11test
{
namespace
{

using Clock = std::chrono::steady_clock;
using instrumenttest::waitUntil;
using std::chrono::milliseconds;

constexpr milliseconds kLimit{500};
// What a loaded machine or a sanitizer may add to the limit.
constexpr milliseconds kSlack{5000};
// The server's table of connections.
constexpr size_t kTable = 32;

milliseconds since(Clock::time_point start)
{
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

// True once the peer closed fd's connection, within wait.
bool closedByServer(int fd, milliseconds wait)
{
    pollfd polled = {fd, POLLRDHUP, 0};
    return ::poll(&polled, 1, static_cast<int>(wait.count())) > 0 &&
           (polled.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// The sockets this process has open: both ends of each loopback connection.
size_t openSockets()
{
    size_t count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    for (const dirent* entry = dir != nullptr ? ::readdir(dir) : nullptr; entry != nullptr;
         entry = ::readdir(dir))
    {
        char target[64] = {};
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        if (::readlink(path.c_str(), target, sizeof target - 1) > 0 &&
            std::string(target).rfind("socket:", 0) == 0)
        {
            ++count;
        }
    }
    if (dir != nullptr)
    {
        ::closedir(dir);
    }
    return count;
}

class Vxi11IdleTest : public Vxi11Test
{
protected:
    Vxi11IdleTest()
    {
        idleLimit = kLimit;
        // libtirpc writes without MSG_NOSIGNAL: a connection let go too
        // early must fail its call, not end the run.
        ::signal(SIGPIPE, SIG_IGN);
    }

    // A new connection's create_link answered within bound, retrying while
    // the server closes new connections at once; the client, or null. With
    // waitForLink it waits out the bound for the sensor and must get it.
    std::unique_ptr<Vxi11Client> servedWithin(milliseconds bound, bool waitForLink,
                                              Create_LinkResp& answer)
    {
        const auto until = Clock::now() + bound;
        while (Clock::now() < until)
        {
            auto client = std::make_unique<Vxi11Client>(port());
            const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
            const u_long lockTimeout = waitForLink ? std::max<long>(left.count(), 1) : 0;
            Create_LinkParms parms = {1, 0, lockTimeout, const_cast<char*>("inst0")};
            answer = {-1, 0, 0, 0};
            if (client->call(create_link, xdr_Create_LinkParms, parms, xdr_Create_LinkResp,
                             answer) == RPC_SUCCESS &&
                (!waitForLink || answer.error == 0))
            {
                return client;
            }
            ::usleep(50000);
        }
        return nullptr;
    }

    // The rest of the table beside one owner: connections that never send
    // a call, or that each wait a minute in a create_link for the sensor.
    std::vector<std::unique_ptr<instrumenttest::Client>> fillBesideTheOwner(bool waiting)
    {
        std::vector<std::unique_ptr<instrumenttest::Client>> rest;
        for (uint32_t xid = 1; xid < kTable; ++xid)
        {
            rest.push_back(std::make_unique<instrumenttest::Client>(port()));
            EXPECT_TRUE(!waiting || rest.back()->send(createLinkCall(xid, 60000)));
        }
        return rest;
    }
};

// A limit that does not pass during the test.
class Vxi11RoomTest : public Vxi11IdleTest
{
protected:
    Vxi11RoomTest() { idleLimit = std::chrono::minutes(10); }
};

bool stillOpen(int fd)
{
    pollfd polled = {fd, POLLRDHUP, 0};
    return ::poll(&polled, 1, 0) == 0;
}

struct Quiet
{
    const char* name;
    // What the connection does before it falls silent.
    std::function<void(Vxi11Client&)> before;
};

const Quiet kQuiet[] = {
    {"no call at all", [](Vxi11Client&) {}},
    {"linked and locked",
     [](Vxi11Client& client) { ASSERT_EQ(0, client.createLink("inst0", 0, true).error); }},
    {"linked with an answer unread",
     [](Vxi11Client& client)
     {
         const Create_LinkResp link = client.createLink("inst0");
         ASSERT_EQ(0, link.error);
         ASSERT_EQ(0, client.write(link.lid, "*IDN?\n").error);
     }},
};

class Vxi11QuietTest : public Vxi11IdleTest, public ::testing::WithParamInterface<Quiet>
{
};

TEST_P(Vxi11QuietTest, IsLetGoAfterTheLimitWithWhatItHeld)
{
    const size_t sockets = openSockets();
    const auto start = Clock::now();
    {
        Vxi11Client quiet(port());
        GetParam().before(quiet);
        ASSERT_TRUE(closedByServer(quiet.socket(), kLimit + kSlack));
        EXPECT_GE(since(start), kLimit);
        // The server's end is closed: only this client's is left.
        EXPECT_TRUE(waitUntil([&] { return openSockets() == sockets + 1; }, kSlack));
    }
    EXPECT_TRUE(waitUntil([&] { return openSockets() == sockets; }, kSlack));

    // The sensor is free at once, with nothing left behind on it.
    Vxi11Client next(port());
    const Create_LinkResp link = next.createLink("inst0", 0);
    ASSERT_EQ(0, link.error);
    EXPECT_EQ(15, next.read(link.lid, 4096, 100).error);
    EXPECT_NE(std::string::npos, next.query(link.lid, "*IDN?").find(','));
}

INSTANTIATE_TEST_SUITE_P(Connections, Vxi11QuietTest, ::testing::ValuesIn(kQuiet), caseName<Quiet>);

struct Filling
{
    const char* name;
    // Of the table's connections, how many linked (or tried to) before
    // they fell silent; the rest never sent a call.
    size_t linking;
};

const Filling kFillings[] = {
    {"bare connections", 0},
    {"links tried then silence", kTable},
    {"half and half", kTable / 2},
};

class Vxi11FullTableTest : public Vxi11IdleTest, public ::testing::WithParamInterface<Filling>
{
};

TEST_P(Vxi11FullTableTest, NewClientIsServedWithinTheLimit)
{
    const size_t sockets = openSockets();
    std::vector<std::unique_ptr<Vxi11Client>> table;
    for (size_t i = 0; i < kTable; ++i)
    {
        table.push_back(std::make_unique<Vxi11Client>(port()));
        if (i < GetParam().linking)
        {
            // The first one links; the sensor is taken for the others.
            EXPECT_EQ(i == 0 ? 0 : 11, table.back()->createLink("inst0").error);
        }
    }

    const auto start = Clock::now();
    Create_LinkResp link;
    auto served = servedWithin(kLimit + kSlack, true, link);
    ASSERT_NE(nullptr, served) << "locked out for " << since(start).count() << " ms";
    EXPECT_LE(since(start), kLimit + kSlack);
    EXPECT_NE(std::string::npos, served->query(link.lid, "*IDN?").find(','));
    EXPECT_EQ(0, served->withLink(destroy_link, link.lid));
    served.reset();

    // Every quiet one goes, and the server's ends of them with it.
    for (const auto& quiet : table)
    {
        EXPECT_TRUE(closedByServer(quiet->socket(), kLimit + kSlack));
    }
    table.clear();
    EXPECT_TRUE(waitUntil([&] { return openSockets() == sockets; }, kSlack))
        << openSockets() - sockets << " sockets left";
}

INSTANTIATE_TEST_SUITE_P(Fillings, Vxi11FullTableTest, ::testing::ValuesIn(kFillings),
                         caseName<Filling>);

// Room is made at once, long before the limit: by the connection without
// a link that has been quiet longest, never by the one that owns the
// sensor.
TEST_F(Vxi11RoomTest, FullTableLetsTheQuietestLinklessConnectionGoAtOnce)
{
    Vxi11Client owner(port());
    const Create_LinkResp link = owner.createLink("inst0");
    ASSERT_EQ(0, link.error);
    const auto bare = fillBesideTheOwner(false);

    const auto start = Clock::now();
    Vxi11Client next(port());
    EXPECT_EQ(11, next.createLink("inst0").error);
    EXPECT_LE(since(start), kSlack);
    EXPECT_TRUE(bare.front()->closedByServer(kSlack));
    EXPECT_NE(std::string::npos, owner.query(link.lid, "*IDN?").find(','));
}

// A table whose connections all wait on a call (or own the sensor) has no
// room before one has waited out the limit: the new connection is closed
// at once, as a full table always did.
TEST_F(Vxi11RoomTest, FullTableOfWaitingCallsRefusesANewConnection)
{
    Vxi11Client owner(port());
    const Create_LinkResp link = owner.createLink("inst0");
    ASSERT_EQ(0, link.error);
    const auto waiting = fillBesideTheOwner(true);
    // The owner's answers come after the server took in the calls sent
    // before them.
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_NE(std::string::npos, owner.query(link.lid, "*IDN?").find(','));
    }

    instrumenttest::Client refused(port());
    EXPECT_TRUE(refused.closedByServer(kSlack));
    EXPECT_NE(std::string::npos, owner.query(link.lid, "*IDN?").find(','));
    EXPECT_TRUE(std::all_of(waiting.begin(), waiting.end(),
                            [](const auto& waiter) { return stillOpen(waiter->fd()); }));
}

// The owner waits in a read and the others for the sensor, longer than the
// limit: one waiter makes room, the owner stays.
TEST_F(Vxi11IdleTest, FullTableOfLongWaitsMakesRoomWithinTheLimit)
{
    instrumenttest::Client owner(port());
    const long lid = linkOver(owner);
    ASSERT_GE(lid, 0);
    // lid, requestSize, io_timeout, lock_timeout, flags, termChar.
    ASSERT_TRUE(owner.send(record(callHeader(2, 2, DEVICE_CORE, 1, device_read) +
                                  words({static_cast<uint32_t>(lid), 4096, 60000, 0, 0, 0}))));
    const auto waiting = fillBesideTheOwner(true);

    const auto start = Clock::now();
    Create_LinkResp answer;
    const auto served = servedWithin(kLimit + kSlack, false, answer);
    ASSERT_NE(nullptr, served) << "locked out for " << since(start).count() << " ms";
    EXPECT_EQ(11, answer.error);
    const auto gone = [&]
    {
        return std::count_if(waiting.begin(), waiting.end(),
                             [](const auto& waiter) { return !stillOpen(waiter->fd()); });
    };
    EXPECT_TRUE(waitUntil([&] { return gone() > 0; }, kSlack));
    EXPECT_EQ(1, gone());
    EXPECT_TRUE(stillOpen(owner.fd())) << "the owner's waiting read was let go";
}

// A read waiting on an answer for longer than the limit is no idleness:
// it gets its time-out as an answer and the link goes on.
TEST_F(Vxi11IdleTest, ReadWaitingLongerThanTheLimitKeepsItsConnection)
{
    Vxi11Client client(port());
    const Create_LinkResp link = client.createLink("inst0");
    ASSERT_EQ(0, link.error);
    const auto start = Clock::now();
    EXPECT_EQ(15, client.read(link.lid, 4096, 4 * kLimit.count()).error);
    EXPECT_GE(since(start), 4 * kLimit);
    EXPECT_NE(std::string::npos, client.query(link.lid, "*IDN?").find(','));
}

// A create_link waiting for the sensor is no idleness either; it gets the
// sensor when the owner's quiet connection is let go.
TEST_F(Vxi11IdleTest, LinkWaitingForTheSensorGetsItFromAQuietOwner)
{
    const auto start = Clock::now();
    Vxi11Client owner(port());
    ASSERT_EQ(0, owner.createLink("inst0", 0, true).error);
    Vxi11Client waiter(port());
    const Create_LinkResp link = waiter.createLink("inst0", (kLimit + 2 * kSlack).count());
    ASSERT_EQ(0, link.error);
    EXPECT_GE(since(start), kLimit);
    EXPECT_LE(since(start), kLimit + kSlack);
    EXPECT_TRUE(closedByServer(owner.socket(), kSlack));
    EXPECT_NE(std::string::npos, waiter.query(link.lid, "*IDN?").find(','));
}

// Calls more often than the limit keep a connection, over many limits.
TEST_F(Vxi11IdleTest, ActiveClientIsNotLetGo)
{
    Vxi11Client client(port());
    const Create_LinkResp link = client.createLink("inst0");
    ASSERT_EQ(0, link.error);
    const auto until = Clock::now() + 4 * kLimit;
    while (Clock::now() < until)
    {
        ASSERT_NE(std::string::npos, client.query(link.lid, "*IDN?").find(','));
        ASSERT_FALSE(closedByServer(client.socket(), kLimit / 4));
    }
}

} // namespace
} // namespace vxi11test
