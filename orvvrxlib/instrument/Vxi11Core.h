// The VXI-11 server's state: clients (connections), links and the one call
// per client that may wait for the instrument.
#ifndef ORVVRX_INSTRUMENT_VXI11_CORE_H
#define ORVVRX_INSTRUMENT_VXI11_CORE_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "RpcConnection.h"
#include "RpcMessage.h"
#include "Vxi11Server.h"
#include "vxi11.h"

namespace orvvrx::instrument
{

// The protocol's error codes.
enum Vxi11Error : Device_ErrorCode
{
    kNoError = 0,
    kDeviceNotAccessible = 3,
    kInvalidLink = 4,
    kNotSupported = 8,
    kOutOfResources = 9,
    kLockedByAnother = 11,
    kNoLockHeld = 12,
    kIoTimeout = 15,
    kIoError = 17,
};

// Device_Flags bits.
constexpr Device_Flags kFlagEnd = 0x08;
constexpr Device_Flags kFlagTermChar = 0x80;

// Device_ReadResp reasons.
constexpr long kReasonRequestCount = 1;
constexpr long kReasonTermChar = 2;
constexpr long kReasonEnd = 4;

struct Vxi11Core
{
    using ClientKey = uint64_t;

    // A call that is answered later; the client's next call waits for it.
    struct Pending
    {
        bool active = false;
        uint32_t xid = 0;
        uint64_t token = 0;
        EventLoop::TimerId timer = 0;
        // Answers and returns true once it can.
        std::function<bool()> attempt;
        // Answers when the call's time-out passed.
        std::function<void()> expire;
    };

    struct Client
    {
        std::unique_ptr<RpcConnection> rpc;
        Pending pending;
    };

    struct Link
    {
        ClientKey client = 0;
        ClientId owner = 0;
        bool locked = false;
        // A message whose END has not come yet.
        std::string partial;
        bool tooLong = false;
    };

    struct Call
    {
        ClientKey client;
        uint32_t xid;
    };

    Vxi11Core(EventLoop& loop, Instrument& instrument);
    ~Vxi11Core();

    void acceptClients();
    // The table is full: lets one connection go for a new one, if any may.
    bool makeRoom();
    bool onRecord(ClientKey key, std::string&& record);
    void dispatch(const Call& call, RpcCall& rpc);
    void onClosed(ClientKey key);
    void releaseLink(Device_Link lid);

    void reply(ClientKey key, const std::string& record);
    template <typename Result>
    void answer(const Call& call, bool_t (*encode)(XDR*, Result*), Result& result)
    {
        reply(call.client, successReply(call.xid, reinterpret_cast<xdrproc_t>(encode), &result));
    }
    void answerError(const Call& call, Device_ErrorCode error);

    // Waits: attempt runs again whenever the instrument changed (or a
    // link was released) until it answers, or expire runs after timeoutMs.
    void defer(const Call& call, u_long timeoutMs, std::function<bool()> attempt,
               std::function<void()> expire);
    // Answers a waiting call from the instrument's own callback, unless
    // that call is over.
    void completeLater(ClientKey key, uint64_t token, const std::function<void()>& answerIt);
    void finish(ClientKey key);
    void retryPending();

    Link* linkOf(const Call& call, Device_Link lid);

    // The procedures.
    void createLink(const Call& call, Create_LinkParms& parms);
    void write(const Call& call, Device_WriteParms& parms);
    void read(const Call& call, Device_ReadParms& parms);
    void readStatusByte(const Call& call, Device_GenericParms& parms);
    void trigger(const Call& call, Device_GenericParms& parms);
    void clear(const Call& call, Device_GenericParms& parms);
    void remoteOrLocal(const Call& call, Device_GenericParms& parms);
    void lock(const Call& call, Device_LockParms& parms);
    void unlock(const Call& call, Device_Link& lid);
    void enableSrq(const Call& call, Device_EnableSrqParms& parms);
    void doCommand(const Call& call, Device_DocmdParms& parms);
    void destroyLink(const Call& call, Device_Link& lid);
    void createInterruptChannel(const Call& call, Device_RemoteFunc& parms);

    EventLoop& loop;
    Instrument& instrument;
    int listenFd = -1;
    uint16_t port = 0;
    bool registered = false;
    std::chrono::milliseconds stallLimit{30000};
    std::chrono::milliseconds idleLimit{Vxi11Server::kIdleLimit};
    std::map<ClientKey, Client> clients;
    ClientKey nextClient = 1;
    std::map<Device_Link, Link> links;
    Device_Link nextLink = 1;
    uint64_t nextToken = 1;
    bool retrying = false;
    bool retryAgain = false;
    // The instrument's callbacks may come after this object is gone.
    std::shared_ptr<Vxi11Core*> self;
};

} // namespace orvvrx::instrument

#endif
