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

    RpcConnection(EventLoop& loop, int fd, Handlers handlers, std::chrono::milliseconds stallLimit);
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

private:
    void onEvents(short revents);
    bool readInput();
    bool parse(const char* data, size_t size);
    bool deliver();
    bool flush();
    void updateEvents();
    void restartStallTimer();
    void closeLater();
    void closeNow();

    EventLoop& loop_;
    int fd_;
    Handlers handlers_;
    std::chrono::milliseconds stallLimit_;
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
};

} // namespace orvvrx::instrument

#endif
