// A VXI-11 server on its own loop thread with the simulated sensor behind
// it, and a libtirpc client to talk to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <memory>

#include <gtest/gtest.h>

#include "ServerFixture.h"
#include "Vxi11Server.h"
#include "vxi11.h"

namespace vxi11test
{

using namespace orvvrx::instrument;

constexpr u_long kIoTimeoutMs = 10000;
constexpr Device_Flags kEnd = 0x08;
constexpr Device_Flags kTermCharSet = 0x80;

struct ReadResult
{
    Device_ErrorCode error = -1;
    long reason = 0;
    std::string data;
};

class Vxi11Client
{
public:
    explicit Vxi11Client(uint16_t port);
    ~Vxi11Client();
    Vxi11Client(const Vxi11Client&) = delete;
    Vxi11Client& operator=(const Vxi11Client&) = delete;

    // The call's RPC status; result holds the answer when RPC_SUCCESS.
    template <typename Args, typename Result>
    clnt_stat call(u_long procedure, bool_t (*encode)(XDR*, Args*), Args& args,
                   bool_t (*decode)(XDR*, Result*), Result& result)
    {
        const timeval wait = {30, 0};
        return clnt_call(client_, procedure, reinterpret_cast<xdrproc_t>(encode),
                         reinterpret_cast<caddr_t>(&args), reinterpret_cast<xdrproc_t>(decode),
                         reinterpret_cast<caddr_t>(&result), wait);
    }

    Create_LinkResp createLink(const std::string& device, u_long lockTimeoutMs = 0,
                               bool lockDevice = false);
    Device_WriteResp write(Device_Link lid, const std::string& data, Device_Flags flags = kEnd,
                           u_long ioTimeoutMs = kIoTimeoutMs);
    ReadResult read(Device_Link lid, u_long requestSize = 4096, u_long ioTimeoutMs = kIoTimeoutMs,
                    Device_Flags flags = 0, char termChar = 0);
    Device_ReadStbResp readStatusByte(Device_Link lid);
    // trigger, clear, remote, local.
    Device_ErrorCode generic(u_long procedure, Device_Link lid);
    Device_ErrorCode lock(Device_Link lid);
    Device_ErrorCode withLink(u_long procedure, Device_Link lid); // unlock, destroy_link
    Device_ErrorCode withoutArguments(u_long procedure);          // destroy_intr_chan
    // A whole message and its whole response.
    std::string query(Device_Link lid, const std::string& message);
    int socket() const;

private:
    CLIENT* client_ = nullptr;
};

// Names parameterised cases after their name field, blanks made '_'.
template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name = info.param.name;
    for (char& c : name)
    {
        c = c == ' ' ? '_' : c;
    }
    return name;
}

// Links, asks *IDN? and unlinks: what every client must still get.
std::string identify(uint16_t port);

// A VXI-11 server on the fixture's loop.
class Vxi11Test : public instrumenttest::ServerFixture
{
protected:
    void SetUp() override;
    void startTransports() override;
    void stopTransports() override { server_.reset(); }
    void instrumentChanged() override { server_->instrumentChanged(); }

    uint16_t port() const { return port_; }

    // Set before SetUp: for the connections of the test.
    std::chrono::milliseconds stallLimit{30000};
    std::chrono::milliseconds idleLimit{Vxi11Server::kIdleLimit};

private:
    std::unique_ptr<Vxi11Server> server_;
    uint16_t port_ = 0;
};

} // namespace vxi11test
