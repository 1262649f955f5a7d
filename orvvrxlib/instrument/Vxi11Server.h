// The VXI-11 core channel (ONC RPC over TCP) in front of the instrument.
#ifndef ORVVRX_INSTRUMENT_VXI11_SERVER_H
#define ORVVRX_INSTRUMENT_VXI11_SERVER_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "EventLoop.h"
#include "Instrument.h"

namespace orvvrx::instrument
{

struct Vxi11Core;

class Vxi11Server
{
public:
    // A connection that carries no call for this long, with no call of its
    // own waiting, is closed and its links destroyed: as a raw socket's
    // silent one, it would otherwise keep its place (and the sensor).
    static constexpr std::chrono::seconds kIdleLimit{60};

    Vxi11Server(EventLoop& loop, Instrument& instrument);
    ~Vxi11Server(); // unregisters from the portmapper, closes every link
    Vxi11Server(const Vxi11Server&) = delete;
    Vxi11Server& operator=(const Vxi11Server&) = delete;

    // port 0: any free port.
    bool listen(const std::string& host, uint16_t port, std::string& why);
    uint16_t port() const;

    enum class Portmap
    {
        Registered,
        NotRunning,
        Failed
    };
    Portmap registerWithPortmapper();

    // The instrument's output or progress changed: waiting reads and
    // writes may now be answered.
    void instrumentChanged();

    // How long a client may leave its answers untaken before it is
    // dropped (30 s); for connections accepted after the call.
    void setStallLimit(std::chrono::milliseconds limit);
    // The idle limit above, for connections accepted after the call.
    void setIdleLimit(std::chrono::milliseconds limit);

private:
    std::unique_ptr<Vxi11Core> core_;
};

} // namespace orvvrx::instrument

#endif
