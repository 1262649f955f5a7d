// Runs the instrument's event loop on a thread of its own, with the real
// library and a freshly reset simulated sensor behind it, and gives the
// test plain blocking client sockets.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "EventLoop.h"
#include "Instrument.h"
#include "RawSocketServer.h"

namespace instrumenttest
{

class ServerFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs work on the loop thread and waits for it.
    template <typename Result> Result onLoop(std::function<Result()> work)
    {
        std::promise<Result> done;
        loop_.post([&] { done.set_value(work()); });
        return done.get_future().get();
    }
    void onLoop(std::function<void()> work)
    {
        onLoop<int>(
            [&]
            {
                work();
                return 0;
            });
    }
    // For a client that does not read: runs sample every 10 ms until the
    // output queue is full and for after that (the queries already with
    // the sensor still answer); false if the queue did not fill within 20 s.
    bool watchUntilFull(const std::function<void()>& sample,
                        std::chrono::milliseconds after = std::chrono::seconds(1));
    // Started on the loop thread once the instrument is open.
    virtual void startTransports() {}
    virtual void stopTransports() {}
    virtual void instrumentChanged() {}

    orvvrx::instrument::EventLoop loop_;
    orvvrx::instrument::Instrument instrument_{loop_};

private:
    std::thread thread_;
};

// The instrument on a raw socket at a free loopback port.
class RawSocketFixture : public ServerFixture
{
protected:
    void startTransports() override
    {
        server_ = std::make_unique<orvvrx::instrument::RawSocketServer>(loop_, instrument_);
        std::string why;
        ASSERT_TRUE(server_->listen("127.0.0.1", 0, why)) << why;
        port_ = server_->port();
    }
    void stopTransports() override { server_.reset(); }
    void instrumentChanged() override { server_->instrumentChanged(); }

    std::unique_ptr<orvvrx::instrument::RawSocketServer> server_;
    uint16_t port_ = 0;
};

// A blocking TCP client with a time-out on every wait.
class Client
{
public:
    explicit Client(uint16_t port);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool send(const std::string& bytes);
    // One line with its LF; empty on time-out or close.
    std::string line(std::chrono::milliseconds wait = std::chrono::seconds(10));
    // Exactly count bytes; fewer on time-out or close.
    std::string bytes(size_t count, std::chrono::milliseconds wait = std::chrono::seconds(10));
    // True once the server closed the connection (within wait).
    bool closedByServer(std::chrono::milliseconds wait = std::chrono::seconds(10));
    std::string query(const std::string& message) { return send(message + "\n") ? line() : ""; }
    int fd() const { return fd_; }

private:
    bool fill(std::chrono::milliseconds wait);
    int fd_ = -1;
    std::string buffered_;
};

// size bytes of every value, in no simple pattern: a block for CAL:DATA.
// Polls condition until it holds or bound passes; whether it held.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound);

std::string blockData(size_t size);
// data as a definite-length block, #<n><length><data>.
std::string definite(const std::string& data);

} // namespace instrumenttest
