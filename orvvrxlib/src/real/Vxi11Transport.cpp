/*
 * Talks to an instrument over VXI-11, which is ONC RPC on TCP. openVxi11 asks the host's
 * portmapper for the core channel's port, connects to it, creates a link to the named device and
 * wraps socket, RPC client and link in a Vxi11Transport. Its write, read and clear each build a
 * request and send it through call(), which derives the time-outs from the deadline and sorts the
 * outcome into an IoStatus. Interrupting shuts the socket down, so a transport cannot be used
 * again afterwards.
 */
#include "real/Vxi11Transport.h"

#include <netinet/in.h>
#include <pthread.h>
#include <rpc/rpc.h>
// After rpc.h, whose types it uses.
#include <rpc/pmap_prot.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "OrvVrxLib.h"
#include "real/DeadlineWait.h"
#include "real/TcpConnect.h"
#include "vxi11.h"

namespace orvvrx::real
{

namespace
{

constexpr uint16_t kPortmapperPort = 111;
// Record buffers of the RPC client; the largest libtirpc takes.
constexpr u_int kRpcBufferSize = 64 * 1024;
// The most one device_read asks for: large, so that big blocks take few calls.
constexpr u_long kReadRequest = 4u << 20;
// A device_write's size when the instrument names none.
constexpr u_long kSmallestRecvSize = 1024;
// The instrument answers a call when its I/O time-out passes; the RPC waits
// this much longer so that the instrument's own answer is the one reported.
constexpr int kAnswerMargin = 500;
// How long the link's goodbye may take when the transport is destroyed.
constexpr int kGoodbyeTime = 1000;

// Device_ErrorCode values and flag bits of the protocol.
constexpr Device_ErrorCode kIoTimeout = 15;
constexpr Device_ErrorCode kIoError = 17;
constexpr Device_ErrorCode kDeviceNotAccessible = 3;
constexpr Device_ErrorCode kLockedByAnother = 11;
constexpr Device_Flags kFlagEnd = 0x08;
// One bit of a mask: the reason of a read may have other bits set as well, so it is tested with &
// and not compared.
constexpr long kReasonEnd = 4;

// The procedure numbers; rpcgen's lower-case macros would clash with names.
constexpr u_long kCreateLink = 10;
constexpr u_long kDeviceWrite = 11;
constexpr u_long kDeviceRead = 12;
constexpr u_long kDeviceClear = 15;
constexpr u_long kDestroyLink = 23;

// Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us.
timeval timeAllowed(int milliseconds)
{
    return timeval{milliseconds / 1000, static_cast<suseconds_t>(milliseconds % 1000) * 1000};
}

// libtirpc writes with write(), which raises SIGPIPE once the peer is gone
// or the socket was shut down: the calling thread holds the signal back
// and takes it, so the program lives on and the call reports the failure.
class PipeSignalHeld
{
public:
    PipeSignalHeld()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
        // Asked after blocking. A SIGPIPE already pending was not caused by this call and must be
        // left for whoever waits for it.
        wasPending_ = pending();
    }
    ~PipeSignalHeld()
    {
        if (!wasPending_ && pending())
        {
            // A zero time-out takes the pending signal without waiting for one.
            const timespec now{0, 0};
            sigtimedwait(&pipe_, nullptr, &now);
        }
        // Restored only after the signal was taken; unblocking with it still pending would deliver
        // it and by default end the program.
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    static bool pending()
    {
        sigset_t set;
        sigpending(&set);
        return sigismember(&set, SIGPIPE) == 1;
    }

    sigset_t pipe_;
    sigset_t previous_;
    bool wasPending_ = false;
};

// The RPCs here all go through this function, so that each is covered by PipeSignalHeld.
clnt_stat callRpc(CLIENT* client, u_long procedure, xdrproc_t encode, void* arguments,
                  xdrproc_t decode, void* result, int milliseconds)
{
    const PipeSignalHeld held;
    return clnt_call(client, procedure, encode, static_cast<char*>(arguments), decode,
                     static_cast<char*>(result), timeAllowed(milliseconds));
}

// An RPC client over a connected socket, which stays the caller's to close.
CLIENT* rpcClient(int fd, rpcprog_t program, rpcvers_t version)
{
    // Large enough for an IPv4 or an IPv6 peer; size then tells the length actually used.
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0)
    {
        return nullptr;
    }
    netbuf address{size, size, &peer};
    return clnt_vc_create(fd, &address, program, version, kRpcBufferSize, kRpcBufferSize);
}

IoStatus statusOfDeviceError(Device_ErrorCode error)
{
    if (error == 0)
    {
        return IoStatus::Ok;
    }
    return error == kIoTimeout || error == kIoError ? IoStatus::TimedOut : IoStatus::Failed;
}

class Vxi11Transport : public Transport
{
public:
    // Takes over the socket and the client. A maximum below 1024 is raised to it: with 0, write()
    // would cut chunks of no bytes and never advance.
    Vxi11Transport(int fd, CLIENT* client, Device_Link link, u_long maxRecvSize)
        : fd_(fd), client_(client), link_(link),
          maxRecvSize_(std::max(maxRecvSize, kSmallestRecvSize))
    {
    }
    ~Vxi11Transport() override
    {
        // The link is given back only while the connection can still carry a call; after an
        // interrupt or a loss it would just fail.
        if (!interrupted_ && !lost_)
        {
            Device_Link link = link_;
            Device_Error answer{};
            callRpc(client_, kDestroyLink, reinterpret_cast<xdrproc_t>(xdr_Device_Link), &link,
                    reinterpret_cast<xdrproc_t>(xdr_Device_Error), &answer, kGoodbyeTime);
        }
        // The client goes before the socket it works on, and closing that socket is left to this
        // class.
        clnt_destroy(client_);
        close(fd_);
    }
    Vxi11Transport(const Vxi11Transport&) = delete;
    Vxi11Transport& operator=(const Vxi11Transport&) = delete;

    // Sends the data in chunks the instrument accepts. With a limit of 1024, 2500 bytes go as
    // 1024, 1024 and 452, and only the last carries END. The loop body runs at least once, so an
    // empty message with end set still sends its END. All chunks share the one deadline.
    IoStatus write(const uint8_t* data, std::size_t size, bool end,
                   Clock::time_point deadline) override
    {
        std::size_t written = 0;
        do
        {
            const std::size_t chunk = std::min<std::size_t>(size - written, maxRecvSize_);
            Device_WriteParms parms{};
            parms.lid = link_;
            parms.flags = end && written + chunk == size ? kFlagEnd : 0;
            parms.data.data_len = static_cast<u_int>(chunk);
            // The cast only satisfies the generated type; encoding reads the bytes and does not
            // change them.
            parms.data.data_val = const_cast<char*>(reinterpret_cast<const char*>(data + written));
            Device_WriteResp answer{};
            const IoStatus status =
                call(kDeviceWrite, reinterpret_cast<xdrproc_t>(xdr_Device_WriteParms), parms,
                     reinterpret_cast<xdrproc_t>(xdr_Device_WriteResp), answer, deadline);
            // Two layers can fail: the RPC itself, and the instrument's own error inside an answer
            // that arrived.
            if (status != IoStatus::Ok || answer.error != 0)
            {
                return status != IoStatus::Ok ? status : statusOfDeviceError(answer.error);
            }
            // An instrument that reports success but takes nothing would keep the loop going
            // without progress.
            if (answer.size == 0 && chunk > 0)
            {
                return IoStatus::Failed;
            }
            // The instrument may take less than was offered, and the next chunk starts where it
            // stopped. The limit keeps written from passing size if it claims more than it was
            // sent.
            written += std::min<std::size_t>(answer.size, chunk);
        } while (written < size);
        return IoStatus::Ok;
    }

    IoStatus read(std::vector<uint8_t>& out, std::size_t max, bool& end,
                  Clock::time_point deadline) override
    {
        end = false;
        // Nothing is asked for, so no call is made, but an interrupt is still reported.
        if (max == 0)
        {
            return interrupted_ ? IoStatus::Interrupted : IoStatus::Ok;
        }
        Device_ReadParms parms{};
        parms.lid = link_;
        // Asking for 10 MiB requests 4 MiB; the caller reads on until end is set.
        parms.requestSize = static_cast<u_long>(std::min<std::size_t>(max, kReadRequest));
        Device_ReadResp answer{};
        IoStatus status =
            call(kDeviceRead, reinterpret_cast<xdrproc_t>(xdr_Device_ReadParms), parms,
                 reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), answer, deadline);
        if (status == IoStatus::Ok)
        {
            status = statusOfDeviceError(answer.error);
        }
        if (status == IoStatus::Ok)
        {
            const auto* bytes = reinterpret_cast<const uint8_t*>(answer.data.data_val);
            // Cut to max even if the instrument sends more than was requested.
            out.insert(out.end(), bytes, bytes + std::min<std::size_t>(answer.data.data_len, max));
            end = (answer.reason & kReasonEnd) != 0;
        }
        // Decoding allocated the data buffer, so it is freed whatever the status, after the bytes
        // were copied. When nothing was decoded, the zeroed answer leaves nothing to free.
        clnt_freeres(client_, reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp),
                     reinterpret_cast<char*>(&answer));
        return status;
    }

    IoStatus clear(Clock::time_point deadline) override
    {
        Device_GenericParms parms{};
        parms.lid = link_;
        Device_Error answer{};
        const IoStatus status =
            call(kDeviceClear, reinterpret_cast<xdrproc_t>(xdr_Device_GenericParms), parms,
                 reinterpret_cast<xdrproc_t>(xdr_Device_Error), answer, deadline);
        return status != IoStatus::Ok ? status : statusOfDeviceError(answer.error);
    }

    void interrupt() override
    {
        // Set before the shutdown: the call that wakes up then finds the flag and reports
        // Interrupted, not a lost connection.
        interrupted_ = true;
        // A waiting call sees the connection end at once; the descriptor
        // itself stays open until the transport is destroyed.
        shutdown(fd_, SHUT_RDWR);
    }

    bool marksEnd() const override { return true; }

private:
    // One call, the instrument's I/O time-out set from the deadline.
    template <typename Parms, typename Answer>
    IoStatus call(u_long procedure, xdrproc_t encode, Parms& parms, xdrproc_t decode,
                  Answer& answer, Clock::time_point deadline)
    {
        const int left = millisecondsLeft(deadline);
        if (interrupted_)
        {
            return IoStatus::Interrupted;
        }
        if (left == 0)
        {
            return IoStatus::TimedOut;
        }
        // With 2000 ms left the instrument is given 2000 and the RPC waits 2500, so a call may end
        // up to 500 ms after the deadline.
        parms.io_timeout = static_cast<u_long>(left);
        const clnt_stat result =
            callRpc(client_, procedure, encode, &parms, decode, &answer, left + kAnswerMargin);
        // Checked before the result, because the shutdown makes the call fail like a real loss.
        if (interrupted_)
        {
            return IoStatus::Interrupted;
        }
        switch (result)
        {
        case RPC_SUCCESS:
            return IoStatus::Ok;
        case RPC_TIMEDOUT:
            return IoStatus::TimedOut;
        case RPC_CANTSEND:
        case RPC_CANTRECV:
            // Remembered so that the destructor does not try to say goodbye on a dead connection.
            lost_ = true;
            return IoStatus::Lost;
        default:
            return IoStatus::Failed;
        }
    }

    const int fd_;
    CLIENT* const client_;
    const Device_Link link_;
    const u_long maxRecvSize_;
    // Atomic because interrupt() comes from other threads while a call is under way; lost_ is left
    // to the thread making the calls.
    std::atomic<bool> interrupted_{false};
    bool lost_ = false;
};

// For the calls made while opening, where running out of time counts as a connect time-out.
int64_t statusOfRpc(clnt_stat result)
{
    if (result == RPC_TIMEDOUT)
    {
        return VRX_ERR_CONNECT_TIMEOUT;
    }
    return result == RPC_SUCCESS ? 0 : VRX_ERR_IO;
}

// The core channel's TCP port as the host's portmapper knows it.
int64_t askPortmapper(const std::string& host, uint16_t portmapperPort, Clock::time_point deadline,
                      uint16_t& port)
{
    const TcpConnection connection = connectTcp(host, portmapperPort, deadline);
    if (connection.status != 0)
    {
        return connection.status;
    }
    CLIENT* client = rpcClient(connection.fd, PMAPPROG, PMAPVERS);
    int64_t status = VRX_ERR_IO;
    if (client != nullptr)
    {
        // The port field is no part of the question and stays 0; the answer comes back separately.
        pmap wanted{DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP, 0};
        u_long answer = 0;
        status = statusOfRpc(
            callRpc(client, PMAPPROC_GETPORT, reinterpret_cast<xdrproc_t>(xdr_pmap), &wanted,
                    reinterpret_cast<xdrproc_t>(xdr_u_long), &answer, millisecondsLeft(deadline)));
        clnt_destroy(client);
        // Port 0: no VXI-11 server registered on that host.
        if (status == 0 && (answer == 0 || answer > UINT16_MAX))
        {
            status = VRX_ERR_REFUSED;
        }
        port = static_cast<uint16_t>(answer);
    }
    // This connection served only the one question; the core channel gets its own.
    close(connection.fd);
    return status;
}

int64_t statusOfLinkError(Device_ErrorCode error)
{
    switch (error)
    {
    case 0:
        return 0;
    case kDeviceNotAccessible:
        return VRX_ERR_NOT_FOUND;
    case kLockedByAnother:
        return VRX_ERR_IN_USE;
    default:
        return VRX_ERR_OPEN_FAILED;
    }
}

} // namespace

// Connects straight to a known core channel port. Socket and client are released here on each
// failure and belong to the transport once it is made.
OpenResult openVxi11At(const RealResource& resource, uint16_t port, Clock::time_point deadline)
{
    OpenResult result;
    const TcpConnection connection = connectTcp(resource.host, port, deadline);
    result.status = connection.status;
    if (connection.status != 0)
    {
        return result;
    }
    CLIENT* client = rpcClient(connection.fd, DEVICE_CORE, DEVICE_CORE_VERSION);
    if (client == nullptr)
    {
        close(connection.fd);
        result.status = VRX_ERR_IO;
        return result;
    }
    Create_LinkParms parms{};
    parms.clientId = static_cast<long>(getpid());
    parms.device = const_cast<char*>(resource.device.c_str());
    Create_LinkResp linked{};
    result.status = statusOfRpc(callRpc(
        client, kCreateLink, reinterpret_cast<xdrproc_t>(xdr_Create_LinkParms), &parms,
        reinterpret_cast<xdrproc_t>(xdr_Create_LinkResp), &linked, millisecondsLeft(deadline)));
    // The call went through, but the instrument may still have refused the link, so its own error
    // decides now.
    if (result.status == 0)
    {
        result.status = statusOfLinkError(linked.error);
    }
    if (result.status != 0)
    {
        clnt_destroy(client);
        close(connection.fd);
        return result;
    }
    result.transport =
        std::make_unique<Vxi11Transport>(connection.fd, client, linked.lid, linked.maxRecvSize);
    return result;
}

// The port query and the link creation draw on the same deadline, so a slow portmapper leaves less
// time for the instrument.
OpenResult openVxi11ThroughPortmapper(const RealResource& resource, uint16_t portmapperPort,
                                      Clock::time_point deadline)
{
    uint16_t port = 0;
    const int64_t status = askPortmapper(resource.host, portmapperPort, deadline, port);
    if (status != 0)
    {
        OpenResult failed;
        failed.status = status;
        return failed;
    }
    return openVxi11At(resource, port, deadline);
}

OpenResult openVxi11(const RealResource& resource, Clock::time_point deadline)
{
    return openVxi11ThroughPortmapper(resource, kPortmapperPort, deadline);
}

} // namespace orvvrx::real
