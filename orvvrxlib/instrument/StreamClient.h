// A client on a byte stream (a raw socket connection or the serial line):
// LF-terminated messages in, responses out, both bounded.
#ifndef ORVVRX_INSTRUMENT_STREAM_CLIENT_H
#define ORVVRX_INSTRUMENT_STREAM_CLIENT_H

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "EventLoop.h"
#include "Instrument.h"
#include "ProgramMessage.h"

namespace orvvrx::instrument
{

// What a client that is not the owner is told.
extern const char* const kInUseLine;

class StreamClient
{
public:
    // Past this much unsent output the client's input is not read.
    static constexpr size_t kOutputLimit = 1u << 20;
    // A client that takes none of its output for this long, while more
    // waits, is dropped.
    static constexpr std::chrono::seconds kStallLimit{30};

    // gone: the peer closed, vanished, stopped reading or was refused, or
    // ended its input and was answered; the owner of this object decides
    // what follows. stillThere, when given, is asked before each read and
    // write of the peer's events: a false answer means the owner has
    // stopped this client meanwhile.
    StreamClient(EventLoop& loop, Instrument& instrument, int fd, std::function<void()> gone,
                 std::function<bool()> stillThere = nullptr,
                 std::chrono::milliseconds stallLimit = kStallLimit);
    ~StreamClient();
    StreamClient(const StreamClient&) = delete;
    StreamClient& operator=(const StreamClient&) = delete;

    void start();
    // Stops watching and gives the sensor up; start() begins afresh.
    void stop();
    bool claimed() const { return instrument_.owner() == id_; }
    // Bytes of responses taken from the instrument and held here.
    size_t heldBytes() const { return output_.size(); }
    void instrumentChanged();

private:
    void onEvents(short revents);
    bool readInput();
    void refuse();
    void passMessages();
    void pullOutput();
    bool pump();
    bool flush();
    ssize_t writeSome(const char* data, size_t size) const;
    uint64_t unsentInKernel() const;
    void watchStall();
    bool answeredAll() const;
    void updateEvents();
    void fail();

    EventLoop& loop_;
    Instrument& instrument_;
    int fd_;
    std::function<void()> gone_;
    std::function<bool()> stillThere_;
    ClientId id_;
    bool watching_ = false;
    MessageFramer framer_;
    std::deque<std::pair<std::string, bool>> pending_; // message, too long
    std::chrono::milliseconds stallLimit_;
    const bool socket_;
    // The peer ended its input (a half-close): it is answered, then closed.
    bool inputEnded_ = false;
    std::string output_;
    size_t sent_ = 0;
    // Bytes written to the descriptor since start, and of them the most
    // the peer had taken at one look, and when that last grew.
    uint64_t written_ = 0;
    uint64_t taken_ = 0;
    EventLoop::Clock::time_point takenAt_;
    EventLoop::TimerId stallTimer_ = 0;
};

} // namespace orvvrx::instrument

#endif
