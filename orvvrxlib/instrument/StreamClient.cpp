#include "StreamClient.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace orvvrx::instrument
{

const char* const kInUseLine = "-200,\"Execution error; the instrument is in use by another client\"\n";

StreamClient::StreamClient(EventLoop& loop, Instrument& instrument, int fd,
                           std::function<void()> gone, std::function<bool()> stillThere)
    : loop_(loop), instrument_(instrument), fd_(fd), gone_(std::move(gone)),
      stillThere_(std::move(stillThere)), id_(instrument.newClient())
{
}

StreamClient::~StreamClient()
{
    stop();
}

void StreamClient::start()
{
    watching_ = true;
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
    output_.clear();
    sent_ = 0;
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

void StreamClient::updateEvents()
{
    short events = 0;
    if (pending_.empty() && output_.size() - sent_ < kOutputLimit)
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
    framer_.feed(data, static_cast<size_t>(n), [this](std::string&& message, bool tooLong) {
        pending_.emplace_back(std::move(message), tooLong);
    });
    return true;
}

void StreamClient::refuse()
{
    (void)!write(fd_, kInUseLine, std::char_traits<char>::length(kInUseLine));
    fail();
}

void StreamClient::passMessages()
{
    while (!pending_.empty() && instrument_.canAccept())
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
    if (sent_ > 0 && sent_ == output_.size())
    {
        output_.clear();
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
    const size_t before = sent_;
    while (sent_ < output_.size())
    {
        const ssize_t n = write(fd_, output_.data() + sent_, output_.size() - sent_);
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
    }
    if (sent_ == output_.size() || sent_ != before)
    {
        loop_.cancel(stallTimer_);
        stallTimer_ = 0;
    }
    if (sent_ < output_.size() && stallTimer_ == 0)
    {
        stallTimer_ = loop_.after(kStallLimit, [this] {
            stallTimer_ = 0;
            fail();
        });
    }
    return true;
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
