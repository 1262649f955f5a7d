// SCPI over a plain TCP connection (a VISA "SOCKET" resource).
#ifndef ORVVRX_INSTRUMENT_RAW_SOCKET_SERVER_H
#define ORVVRX_INSTRUMENT_RAW_SOCKET_SERVER_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "EventLoop.h"
#include "Instrument.h"
#include "StreamClient.h"

namespace orvvrx::instrument
{

class RawSocketServer
{
public:
    // Connections kept at once; more are closed at once.
    static constexpr size_t kMaxConnections = 16;
    // A connection that has sent nothing is closed after this long.
    static constexpr std::chrono::seconds kSilentLimit{60};

    RawSocketServer(EventLoop& loop, Instrument& instrument);
    ~RawSocketServer();
    RawSocketServer(const RawSocketServer&) = delete;
    RawSocketServer& operator=(const RawSocketServer&) = delete;

    // port 0: any free port.
    bool listen(const std::string& host, uint16_t port, std::string& why);
    uint16_t port() const { return port_; }
    void instrumentChanged();
    // Bytes of responses held by the connections, not yet taken by peers.
    size_t heldBytes() const;
    // For connections accepted from now on.
    void setStallLimit(std::chrono::milliseconds limit) { stallLimit_ = limit; }

private:
    void accept();
    void drop(int fd);

    EventLoop& loop_;
    Instrument& instrument_;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::chrono::milliseconds stallLimit_ = StreamClient::kStallLimit;
    struct Connection
    {
        std::unique_ptr<StreamClient> client;
        uint64_t serial;
    };
    std::map<int, Connection> clients_;
    uint64_t nextSerial_ = 1;
    // Work left in the loop by a server that is gone sees this expired.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace orvvrx::instrument

#endif
