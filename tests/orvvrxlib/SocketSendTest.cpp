// The socket send that the control server and orvvrx-simctl share: whole
// texts through a socket that takes them in pieces, and a peer that stops
// reading or is gone.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "control/SocketSend.h"

namespace
{

// A connected pair of stream sockets, closed at the end.
class SocketPair
{
public:
    SocketPair() { ok_ = socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) == 0; }
    ~SocketPair()
    {
        closeReader();
        close(fds_[0]);
    }
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;

    bool ok() const { return ok_; }
    int writer() const { return fds_[0]; }
    int reader() const { return fds_[1]; }
    void closeReader()
    {
        if (fds_[1] >= 0)
        {
            close(fds_[1]);
            fds_[1] = -1;
        }
    }

private:
    int fds_[2] = {-1, -1};
    bool ok_ = false;
};

// Far more than a socket buffer holds: it goes out in many pieces.
std::string LargeText()
{
    std::string text(8 << 20, '\0');
    for (size_t i = 0; i < text.size(); ++i)
    {
        text[i] = static_cast<char>('a' + i % 23);
    }
    return text;
}

TEST(SocketSendTest, WholeTextArrivesThroughAReadingPeer)
{
    const std::string text = LargeText();
    SocketPair pair;
    ASSERT_TRUE(pair.ok());
    std::string received;
    std::thread reader(
        [&]
        {
            char buffer[65536];
            ssize_t n = 0;
            while (received.size() < text.size() &&
                   (n = read(pair.reader(), buffer, sizeof buffer)) > 0)
            {
                received.append(buffer, static_cast<size_t>(n));
            }
        });

    const bool sent = orvvrx::sendAll(pair.writer(), text, 0);
    reader.join();

    EXPECT_TRUE(sent);
    EXPECT_TRUE(received == text) << received.size() << " of " << text.size() << " bytes";
}

TEST(SocketSendTest, PeerThatTakesNoMoreEndsTheSend)
{
    struct Case
    {
        const char* what;
        bool closeReader;
        int flags;
    };
    const Case cases[] = {
        // The control server's way: a full buffer is not waited on.
        {"a peer that stops reading, without waiting", false, MSG_DONTWAIT},
        // A closed peer raises no SIGPIPE, which would end the process.
        {"a closed peer", true, 0},
        {"a closed peer, without waiting", true, MSG_DONTWAIT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SocketPair pair;
        ASSERT_TRUE(pair.ok());
        if (c.closeReader)
        {
            pair.closeReader();
        }
        const auto start = std::chrono::steady_clock::now();

        EXPECT_FALSE(orvvrx::sendAll(pair.writer(), LargeText(), c.flags));

        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    }
}

} // namespace
