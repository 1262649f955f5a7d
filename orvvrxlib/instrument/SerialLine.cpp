#include "SerialLine.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace orvvrx::instrument
{

SerialLine::SerialLine(EventLoop& loop, Instrument& instrument)
    : loop_(loop), instrument_(instrument)
{
}

SerialLine::~SerialLine()
{
    loop_.cancel(retry_);
    client_.reset();
    if (opensWatch_ >= 0)
    {
        loop_.unwatch(opensWatch_);
        close(opensWatch_);
    }
    if (master_ >= 0)
    {
        close(master_);
    }
    // Only our own link: someone may have put another there meanwhile.
    char target[4096] = {};
    if (!link_.empty() && readlink(link_.c_str(), target, sizeof target - 1) > 0 && path_ == target)
    {
        unlink(link_.c_str());
    }
}

bool SerialLine::open(const std::string& link, std::string& why)
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
    {
        why = std::string("no pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    char name[256] = {};
    if (ptsname_r(master_, name, sizeof name) != 0)
    {
        why = std::string("no pseudo-terminal name: ") + std::strerror(errno);
        return false;
    }
    path_ = name;
    watchOpens();
    // Raw bytes both ways: no echo, no line editing, no CR/LF translation.
    termios mode{};
    tcgetattr(master_, &mode);
    cfmakeraw(&mode);
    tcsetattr(master_, TCSANOW, &mode);
    if (!link.empty())
    {
        // A stale link of an earlier run is replaced; anything else is kept.
        struct stat existing
        {
        };
        if (lstat(link.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode))
        {
            unlink(link.c_str());
        }
        if (symlink(path_.c_str(), link.c_str()) != 0)
        {
            why = link + ": " + std::strerror(errno);
            return false;
        }
        link_ = link;
    }
    const std::weak_ptr<int> alive = alive_;
    client_ = std::make_unique<StreamClient>(
        loop_, instrument_, master_,
        [this, alive] {
            // The client closed the line (or was refused): the line waits
            // for the next one.
            loop_.post([this, alive] {
                if (!alive.expired())
                {
                    watchLater();
                }
            });
        },
        [this] { return takeInOpensAndCloses(); });
    watchLater();
    return true;
}

// Without a watch (no inotify instance left to this user), hang-ups are
// still seen by polling, only not those of a reopen in a busy moment.
void SerialLine::watchOpens()
{
    opensWatch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (opensWatch_ >= 0 && inotify_add_watch(opensWatch_, path_.c_str(), IN_OPEN | IN_CLOSE) < 0)
    {
        close(opensWatch_);
        opensWatch_ = -1;
    }
    if (opensWatch_ >= 0)
    {
        loop_.watch(opensWatch_, POLLIN, [this](short) { takeInOpensAndCloses(); });
    }
}

bool SerialLine::takeInOpensAndCloses()
{
    bool gone = false;
    alignas(inotify_event) char events[4096];
    ssize_t n = 0;
    while (opensWatch_ >= 0 && (n = read(opensWatch_, events, sizeof events)) > 0)
    {
        for (ssize_t at = 0; at < n;)
        {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if ((event->mask & IN_OPEN) != 0)
            {
                ++opens_;
            }
            if ((event->mask & IN_CLOSE) != 0 && opens_ > 0 && --opens_ == 0)
            {
                gone = true;
            }
        }
    }
    if (!gone)
    {
        return true;
    }
    client_->stop();
    // What the client left unread is not the next one's; nor is what it sent
    // and the server had not read, unless someone opened the line since:
    // their first message may stand behind it.
    tcflush(master_, opens_ == 0 ? TCIOFLUSH : TCOFLUSH);
    watchLater();
    return false;
}

// A pseudo-terminal that no one holds open reports a hang-up at every
// poll, so it is looked at again after a pause rather than at once.
void SerialLine::watchLater()
{
    loop_.cancel(retry_);
    retry_ = loop_.after(kHangupRetry, [this] {
        retry_ = 0;
        pollfd probe = {master_, POLLIN, 0};
        if (poll(&probe, 1, 0) >= 0 && (probe.revents & POLLHUP) != 0 &&
            (probe.revents & POLLIN) == 0)
        {
            watchLater();
            return;
        }
        client_->start();
    });
}

void SerialLine::instrumentChanged()
{
    // Answers of a client gone are not written to the next.
    if (client_ && takeInOpensAndCloses())
    {
        client_->instrumentChanged();
    }
}

} // namespace orvvrx::instrument
