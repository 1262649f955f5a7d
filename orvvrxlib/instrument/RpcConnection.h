// One ONC RPC client over TCP: record marking on a non-blocking socket,
// with bounded input and output, on the event loop.
#ifndef ORVVRX_INSTRUMENT_RPC_CONNECTION_H
#define ORVVRX_INSTRUMENT_RPC_CONNECTION_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "EventLoop.h"
#include "ProgramMessage.h"

namespace orvvrx::instrument
{

class RpcConnection
{
public:
    // The largest record taken: a whole message and room for the call.
    static constexpr size_t kMaxRecord = kMaxMessage + (64u << 10);
    // Requests are not read while this much output waits for the client.
    static constexpr size_t kMaxOutput = 4u << 20;

    struct Handlers
    {
        // A whole record (a call); false drops the connection.
        std::function<bool(std::string&& record)> record;
        // The connection is gone; the owner may destroy this object now.
        std::function<void()> closed;
    };

    // stallLimit: how long answers may wait untaken; idleLimit: how long
    // the connection may carry nothing while no call of its is in hand.
    RpcConnection(EventLoop& loop, int fd, Handlers handlers, std::chrono::milliseconds stallLimit,
                  std::chrono::milliseconds idleLimit);
    ~RpcConnection();
    RpcConnection(const RpcConnection&) = delete;
    RpcConnection& operator=(const RpcConnection&) = delete;

    // Queues one record for the client. Never closes on the spot: a failed
    // write closes the connection from the loop.
    void reply(const std::string& record);
    // While held, calls that arrive wait: a call is answered before the
    // next one is looked at.
    void hold();
    void resume();

    // A call is in hand: held, read and not yet answered, or its answer
    // not yet sent.
    bool busy() const;
    // When a byte last went either way (or the connection was taken).
    EventLoop::Clock::time_point lastActivity() const { return lastActivity_; }

private:
    void onEvents(short revents);
    bool readInput();
    bool parse(const char* data, size_t size);
    bool deliver();
    bool flush();
    void updateEvents();
    void restartStallTimer();
    void armIdleTimer(std::chrono::milliseconds delay);
    void closeLater();
    void closeNow();

    EventLoop& loop_;
    int fd_;
    Handlers handlers_;
    std::chrono::milliseconds stallLimit_;
    std::chrono::milliseconds idleLimit_;
    EventLoop::Clock::time_point lastActivity_;
    bool held_ = false;
    bool closed_ = false;

    // Record marking: four header bytes, then the fragment.
    unsigned char header_[4] = {};
    size_t headerHave_ = 0;
    size_t fragmentLeft_ = 0;
    bool lastFragment_ = false;
    bool inFragment_ = false;
    std::string record_;
    std::deque<std::string> records_;
    size_t recordBytes_ = 0;

    std::string output_;
    size_t outputOffset_ = 0;
    EventLoop::TimerId stallTimer_ = 0;
    EventLoop::TimerId deliverTimer_ = 0;
    EventLoop::TimerId closeTimer_ = 0;
    EventLoop::TimerId idleTimer_ = 0;
};

} // namespace orvvrx::instrument

#endif
