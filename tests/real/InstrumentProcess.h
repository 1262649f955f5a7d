// The instrument server run as a child process, as a user starts it: a quick
// simulated sensor behind a raw socket, VXI-11 without the portmapper and a
// serial pseudo-terminal, all on free ports. A process of its own, because
// the server and the session under test would otherwise share the
// library's callbacks.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace realtest
{

class InstrumentProcess
{
public:
    // Extra arguments replace the default transports when given.
    explicit InstrumentProcess(std::vector<std::string> arguments = {});
    ~InstrumentProcess();
    InstrumentProcess(const InstrumentProcess&) = delete;
    InstrumentProcess& operator=(const InstrumentProcess&) = delete;

    // Empty when the server printed no such line.
    std::string socketResource() const { return socketResource_; }
    std::string vxi11Resource() const { return vxi11Resource_; }
    std::string serialResource() const { return serialResource_; }
    uint16_t socketPort() const { return socketPort_; }
    uint16_t vxi11Port() const { return vxi11Port_; }
    std::string serialPath() const { return serialPath_; }
    // Everything the server printed up to "ready".
    const std::string& banner() const { return banner_; }

    // Ends the server at once (SIGKILL), as a pulled cable would.
    void kill();

private:
    pid_t pid_ = -1;
    std::string banner_;
    std::string socketResource_;
    std::string vxi11Resource_;
    std::string serialResource_;
    uint16_t socketPort_ = 0;
    uint16_t vxi11Port_ = 0;
    std::string serialPath_;
};

// The identity the simulated sensor answers to *IDN?, up to its firmware.
constexpr const char kIdentityPrefix[] = "Orvelan,VRX-100,100417,";

} // namespace realtest
