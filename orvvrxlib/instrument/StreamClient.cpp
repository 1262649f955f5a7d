#include "StreamClient.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace orvvrx::instrument
{

const char* const kInUseLine =
    "-200,\"Execution error; the instrument is in use by another client\"\n";

namespace
{

bool isSocket(int fd)
{
    struct stat info = {};
    return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

} // namespace

StreamClient::StreamClient(EventLoop& loop, Instrument& instrument, int fd,
                           std::function<void()> gone, std::function<bool()> stillThere,
                           std::chrono::milliseconds stallLimit)
    : loop_(loop), instrument_(instrument), fd_(fd), gone_(std::move(gone)),
      stillThere_(std::move(stillThere)), id_(instrument.newClient()), stallLimit_(stallLimit),
      socket_(isSocket(fd))
{
}

// A peer gone makes a socket fail with EPIPE rather than end the server; a
// serial line has no such flag.
ssize_t StreamClient::writeSome(const char* data, size_t size) const
{
    return socket_ ? send(fd_, data, size, MSG_NOSIGNAL) : write(fd_, data, size);
}

StreamClient::~StreamClient()
{
    stop();
}

void StreamClient::start()
{
    watching_ = true;
    takenAt_ = EventLoop::Clock::now();
    updateEvents();
}

void StreamClient::stop()
{
    if (watching_)
    {
        loop_.unwatch(fd_);
        watching_ = false;
    }
    loop_.cancel(stallTimer_);
    stallTimer_ = 0;
    instrument_.release(id_);
    framer_.reset();
    pending_.clear();
    inputEnded_ = false;
    output_.clear();
    sent_ = 0;
    written_ = taken_ = 0;
}

void StreamClient::instrumentChanged()
{
    if (!watching_)
    {
        return;
    }
    passMessages();
    if (pump())
    {
        updateEvents();
    }
}

// Moves responses to the client until it takes no more; false when it is
// gone.
bool StreamClient::pump()
{
    do
    {
        pullOutput();
        if (!flush())
        {
            return false;
        }
    } while (sent_ == output_.size() && claimed() && instrument_.unreadBytes() > 0);
    return true;
}

bool StreamClient::answeredAll() const
{
    return pending_.empty() && !instrument_.busy() && instrument_.unreadBytes() == 0 &&
           sent_ == output_.size();
}

void StreamClient::updateEvents()
{
    if (inputEnded_ && answeredAll())
    {
        // What the kernel still holds reaches the peer after the close.
        fail();
        return;
    }
    short events = 0;
    if (!inputEnded_ && pending_.empty() && output_.size() - sent_ < kOutputLimit)
    {
        events |= POLLIN;
    }
    if (sent_ < output_.size())
    {
        events |= POLLOUT;
    }
    loop_.watch(fd_, events, [this](short revents) { onEvents(revents); });
}

void StreamClient::onEvents(short revents)
{
    if (stillThere_ && !stillThere_())
    {
        return;
    }
    if ((revents & POLLIN) != 0 && !readInput())
    {
        return;
    }
    if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (revents & POLLIN) == 0)
    {
        fail();
        return;
    }
    passMessages();
    if (pump())
    {
        updateEvents();
    }
}

// False when the client is gone.
bool StreamClient::readInput()
{
    char data[65536];
    const ssize_t n = read(fd_, data, sizeof data);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
    {
        return true;
    }
    if (n == 0 && claimed())
    {
        // End of input (the peer may have shut down only its sending side):
        // what came whole is answered. A message without its LF is dropped,
        // as from a peer that vanished in the middle of it.
        inputEnded_ = true;
        framer_.reset();
        return true;
    }
    if (n <= 0)
    {
        fail();
        return false;
    }
    // The sensor is claimed by the first byte a client sends.
    if (!instrument_.claim(id_))
    {
        refuse();
        return false;
    }
    framer_.feed(data, static_cast<size_t>(n),
                 [this](std::string&& message, bool tooLong)
                 { pending_.emplace_back(std::move(message), tooLong); });
    return true;
}

void StreamClient::refuse()
{
    (void)!writeSome(kInUseLine, std::char_traits<char>::length(kInUseLine));
    fail();
}

void StreamClient::passMessages()
{
    // The parser waits while the output queue is full.
    while (!pending_.empty() && instrument_.canAccept() && !instrument_.outputFull())
    {
        auto [message, tooLong] = std::move(pending_.front());
        pending_.pop_front();
        instrument_.send(std::move(message), Instrument::Unread::Keep, tooLong);
    }
}

void StreamClient::pullOutput()
{
    if (!claimed())
    {
        return;
    }
    // What the peer took goes before more comes: a peer that reads slowly
    // never takes all, and the output would keep all it took.
    if (sent_ > 0 && (sent_ == output_.size() ||
                      (instrument_.unreadBytes() > 0 && output_.size() - sent_ < kOutputLimit)))
    {
        output_.erase(0, sent_);
        sent_ = 0;
    }
    while (instrument_.unreadBytes() > 0 && output_.size() - sent_ < kOutputLimit)
    {
        bool end = false;
        bool byTerm = false;
        output_ += instrument_.read(kOutputLimit, -1, end, byTerm);
    }
}

// False when the client is gone.
bool StreamClient::flush()
{
    if (taken_ == written_)
    {
        // All taken at the last look: a stall can only start now.
        takenAt_ = EventLoop::Clock::now();
    }
    while (sent_ < output_.size())
    {
        const ssize_t n = writeSome(output_.data() + sent_, output_.size() - sent_);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n < 0 && errno == EAGAIN)
        {
            break;
        }
        if (n <= 0)
        {
            fail();
            return false;
        }
        sent_ += static_cast<size_t>(n);
        written_ += static_cast<uint64_t>(n);
    }
    watchStall();
    return true;
}

// Bytes written that still sit in the kernel's queue, not taken by the
// peer. TIOCOUTQ is SIOCOUTQ on a socket: for TCP, bytes the peer has not
// acknowledged, which it does once they are in its receive buffer. A
// pseudo-terminal says 0: its buffer does not grow, so a write it takes is
// progress.
uint64_t StreamClient::unsentInKernel() const
{
    int queued = 0;
    if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued < 0)
    {
        return 0;
    }
    return std::min<uint64_t>(written_, static_cast<uint64_t>(queued));
}

// While output waits, here or in the kernel's queue, the peer must take
// some of it within the stall limit of the last time it did: a kernel that
// grows its send queue takes bytes that the peer has not.
void StreamClient::watchStall()
{
    const uint64_t unsent = unsentInKernel();
    if (written_ - unsent > taken_)
    {
        taken_ = written_ - unsent;
        takenAt_ = EventLoop::Clock::now();
    }
    loop_.cancel(stallTimer_);
    stallTimer_ = 0;
    if (sent_ == output_.size() && unsent == 0)
    {
        return;
    }
    const auto left = std::max(EventLoop::Clock::duration::zero(),
                               takenAt_ + stallLimit_ - EventLoop::Clock::now());
    stallTimer_ = loop_.after(std::chrono::ceil<std::chrono::milliseconds>(left),
                              [this]
                              {
                                  stallTimer_ = 0;
                                  const uint64_t before = taken_;
                                  watchStall();
                                  if (taken_ == before && stallTimer_ != 0)
                                  {
                                      fail();
                                  }
                              });
}

void StreamClient::fail()
{
    stop();
    if (gone_)
    {
        gone_();
    }
}

} // namespace orvvrx::instrument
