/*
 * Turns the byte stream of a non-blocking TCP socket into whole RPC records and writes the answers
 * back. Input runs from readInput through parse into records_, from which deliver hands out one
 * call at a time; answers collect in output_ until flush gets them out. Socket passes that leave
 * the connection open end in updateEvents, which tells the loop what to wait for. closeNow may
 * destroy the object, so callers return at once and touch no member after it.
 */
#include "RpcConnection.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvvrx::instrument
{

namespace
{

// The top bit of a record mark flags the last fragment and the other 31 bits give its length:
// 0x80000028 is a last fragment of 40 bytes.
constexpr uint32_t kLastFragment = 0x80000000u;
constexpr size_t kReadChunk = 256u << 10;
// Reads per wake-up, so that one busy client does not starve the others.
constexpr int kReadsPerEvent = 16;

} // namespace

// Takes over fd, which must already be non-blocking: readInput and flush rely on EAGAIN to stop,
// where a blocking socket would hold up the whole loop.
RpcConnection::RpcConnection(EventLoop& loop, int fd, Handlers handlers,
                             std::chrono::milliseconds stallLimit,
                             std::chrono::milliseconds idleLimit)
    : loop_(loop), fd_(fd), handlers_(std::move(handlers)), stallLimit_(stallLimit),
      idleLimit_(idleLimit), lastActivity_(EventLoop::Clock::now())
{
    loop_.watch(fd_, POLLIN, [this](short revents) { onEvents(revents); });
    armIdleTimer(idleLimit_);
}

RpcConnection::~RpcConnection()
{
    for (const EventLoop::TimerId timer : {stallTimer_, deliverTimer_, closeTimer_, idleTimer_})
    {
        if (timer != 0)
        {
            loop_.cancel(timer);
        }
    }
    // Unwatched before the close, as the kernel may give the same number to the next socket.
    loop_.unwatch(fd_);
    ::close(fd_);
}

void RpcConnection::reply(const std::string& record)
{
    if (closed_)
    {
        return;
    }
    const uint32_t mark = htonl(kLastFragment | static_cast<uint32_t>(record.size()));
    // Only an empty queue starts the stall clock; an answer queued behind others gives a client
    // that takes nothing no more time.
    if (outputOffset_ == output_.size())
    {
        output_.clear();
        outputOffset_ = 0;
        restartStallTimer();
    }
    output_.append(reinterpret_cast<const char*>(&mark), sizeof mark);
    output_ += record;
    if (!flush())
    {
        // reply may be running inside the record handler, with deliver still to return to, so the
        // object must outlive this call.
        closeLater();
        return;
    }
    updateEvents();
}

void RpcConnection::hold()
{
    held_ = true;
}

void RpcConnection::resume()
{
    held_ = false;
    if (closed_)
    {
        return;
    }
    if (deliverTimer_ == 0 && !records_.empty())
    {
        // From the loop, not from inside whatever answered the held call.
        deliverTimer_ = loop_.after(std::chrono::milliseconds(0),
                                    [this]
                                    {
                                        deliverTimer_ = 0;
                                        if (!deliver() || !flush())
                                        {
                                            closeNow();
                                            return;
                                        }
                                        updateEvents();
                                    });
    }
    updateEvents();
}

// Writing comes first, as room made in the output lets readInput and deliver go on; deliver runs
// even when only POLLOUT came.
void RpcConnection::onEvents(short revents)
{
    if (closed_)
    {
        return;
    }
    // POLLHUP: the client closed both ways or reset; nothing it sent
    // still needs an answer.
    if ((revents & (POLLERR | POLLNVAL | POLLHUP)) != 0 || ((revents & POLLOUT) != 0 && !flush()))
    {
        closeNow();
        return;
    }
    if ((revents & POLLIN) != 0 && !readInput())
    {
        closeNow();
        return;
    }
    if (!deliver() || !flush())
    {
        closeNow();
        return;
    }
    updateEvents();
}

bool RpcConnection::readInput()
{
    // Shared by the connections of a thread, which works because parse copies the bytes out and
    // calls no handler.
    static thread_local std::string chunk(kReadChunk, '\0');
    for (int reads = 0; reads < kReadsPerEvent; ++reads)
    {
        // Bytes left in the kernel make TCP slow the client down. Tested before each read, so the
        // limits can be passed by what one read completes.
        if (recordBytes_ > kMaxRecord || output_.size() - outputOffset_ > kMaxOutput)
        {
            return true;
        }
        const ssize_t got = ::recv(fd_, chunk.data(), chunk.size(), 0);
        if (got > 0)
        {
            lastActivity_ = EventLoop::Clock::now();
            if (!parse(chunk.data(), static_cast<size_t>(got)))
            {
                return false;
            }
        }
        else if (got == 0)
        {
            return false;
        }
        else if (errno == EAGAIN || errno == EWOULDBLOCK)
        {
            return true;
        }
        else if (errno != EINTR)
        {
            return false;
        }
    }
    return true;
}

// Keeps its place between calls, since TCP may cut anywhere: if 3 bytes of the mark of a 40-byte
// record come first, headerHave_ stays 3 and the next call takes one more byte before the 40.
bool RpcConnection::parse(const char* data, size_t size)
{
    while (size > 0)
    {
        if (!inFragment_)
        {
            const size_t take = std::min(size, sizeof header_ - headerHave_);
            std::memcpy(header_ + headerHave_, data, take);
            headerHave_ += take;
            data += take;
            size -= take;
            if (headerHave_ < sizeof header_)
            {
                return true;
            }
            uint32_t word = 0;
            std::memcpy(&word, header_, sizeof word);
            word = ntohl(word);
            headerHave_ = 0;
            lastFragment_ = (word & kLastFragment) != 0;
            fragmentLeft_ = word & ~kLastFragment;
            // Refused on its announced size, before any of it is kept.
            if (record_.size() + fragmentLeft_ > kMaxRecord)
            {
                return false;
            }
            inFragment_ = true;
        }
        // Also reached when the header used up the input, so that an empty fragment is finished
        // here rather than waiting for bytes that never come.
        const size_t take = std::min(size, fragmentLeft_);
        record_.append(data, take);
        data += take;
        size -= take;
        fragmentLeft_ -= take;
        if (fragmentLeft_ == 0)
        {
            inFragment_ = false;
            if (lastFragment_)
            {
                recordBytes_ += record_.size();
                records_.push_back(std::move(record_));
                // A moved-from string has unspecified contents; the next record must start empty.
                record_.clear();
            }
        }
    }
    return true;
}

bool RpcConnection::deliver()
{
    // Calls already read wait too while the client leaves much unread.
    while (!held_ && !closed_ && !records_.empty() && output_.size() - outputOffset_ <= kMaxOutput)
    {
        std::string record = std::move(records_.front());
        records_.pop_front();
        recordBytes_ -= record.size();
        if (!handlers_.record(std::move(record)))
        {
            return false;
        }
    }
    return true;
}

bool RpcConnection::flush()
{
    bool progress = false;
    while (outputOffset_ < output_.size())
    {
        // MSG_NOSIGNAL turns a vanished client into an EPIPE error instead of a SIGPIPE, which by
        // default ends the process.
        const ssize_t sent = ::send(fd_, output_.data() + outputOffset_,
                                    output_.size() - outputOffset_, MSG_NOSIGNAL);
        if (sent > 0)
        {
            outputOffset_ += static_cast<size_t>(sent);
            progress = true;
            lastActivity_ = EventLoop::Clock::now();
        }
        else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            break;
        }
        else if (sent < 0 && errno == EINTR)
        {
            continue;
        }
        else
        {
            return false;
        }
    }
    if (outputOffset_ == output_.size())
    {
        output_.clear();
        outputOffset_ = 0;
        if (stallTimer_ != 0)
        {
            loop_.cancel(stallTimer_);
            stallTimer_ = 0;
        }
    }
    else if (progress)
    {
        // Moves the rest down only once more than half is sent: with 3 of 4 MiB gone, 1 MiB is
        // copied; with 1 of 4 gone, nothing is. This keeps the copying small against what is sent.
        if (outputOffset_ > output_.size() / 2)
        {
            output_.erase(0, outputOffset_);
            outputOffset_ = 0;
        }
        restartStallTimer();
    }
    return true;
}

void RpcConnection::updateEvents()
{
    const size_t pending = output_.size() - outputOffset_;
    short events = 0;
    // The exact opposite of the stop test in readInput. If the two differed, poll could report
    // over and over input that is not read.
    if (recordBytes_ <= kMaxRecord && pending <= kMaxOutput)
    {
        events |= POLLIN;
    }
    if (pending > 0)
    {
        events |= POLLOUT;
    }
    loop_.setEvents(fd_, events);
}

void RpcConnection::restartStallTimer()
{
    if (stallTimer_ != 0)
    {
        loop_.cancel(stallTimer_);
    }
    // A client that takes none of its answers for this long is gone.
    stallTimer_ = loop_.after(stallLimit_,
                              [this]
                              {
                                  stallTimer_ = 0;
                                  closeNow();
                              });
}

bool RpcConnection::busy() const
{
    return held_ || !records_.empty() || outputOffset_ < output_.size();
}

void RpcConnection::armIdleTimer(std::chrono::milliseconds delay)
{
    // Checked when due rather than moved at every byte; a call in hand
    // (a read or a lock waiting out its time-out) is no idleness, and
    // answers left untaken are the stall timer's.
    idleTimer_ = loop_.after(
        delay,
        [this]
        {
            idleTimer_ = 0;
            const auto quiet = EventLoop::Clock::now() - lastActivity_;
            if (busy())
            {
                armIdleTimer(idleLimit_);
            }
            else if (quiet >= idleLimit_)
            {
                closeNow();
            }
            else
            {
                // With a limit of 60 s and the last byte 45 s ago, it looks again in 15 s. Rounded
                // up, or the timer could come due just before the limit.
                armIdleTimer(std::chrono::ceil<std::chrono::milliseconds>(idleLimit_ - quiet));
            }
        });
}

void RpcConnection::closeLater()
{
    if (closeTimer_ == 0)
    {
        closeTimer_ = loop_.after(std::chrono::milliseconds(0),
                                  [this]
                                  {
                                      closeTimer_ = 0;
                                      closeNow();
                                  });
    }
}

void RpcConnection::closeNow()
{
    if (closed_)
    {
        return;
    }
    // Set before the handler runs, so that reply, resume or a second closeNow from there returns
    // early.
    closed_ = true;
    // The owner destroys this object from inside the handler.
    const auto closed = handlers_.closed;
    // Called through a local copy, since destroying the object destroys handlers_ and would take
    // the running function with it.
    closed();
}

} // namespace orvvrx::instrument
