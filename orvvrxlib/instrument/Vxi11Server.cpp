/*
 * Runs the VXI-11 server: records from accepted connections become RPC calls, calls become
 * procedures, and answers go back through the client's connection. A call that cannot be answered
 * yet is parked in its client with a timer, and the connection is held. Instrument changes and
 * freed links run parked attempts again; a callback or the timer ends the other waits. Client keys
 * and link ids are counted upward, so a late event looks its key up and finds nothing once the
 * entry is gone. listen() must come before portmapper registration, which needs the port.
 */
#include "Vxi11Server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "TcpListen.h"
#include "Vxi11Portmap.h"
#include "Vxi11Core.h"

namespace orvvrx::instrument
{

namespace
{

// Clients at once; one of them at a time holds the instrument.
constexpr size_t kMaxClients = 32;

// The zeroed struct makes the decoder allocate strings and arrays itself, and xdr_free releases
// them even after a failed decode. Since they are gone on return, a procedure that waits has to
// copy what it needs.
template <typename Args>
bool decodeAndRun(XDR& xdr, bool_t (*decode)(XDR*, Args*), Vxi11Core& impl,
                  void (Vxi11Core::*procedure)(const Vxi11Core::Call&, Args&),
                  const Vxi11Core::Call& call)
{
    Args args;
    std::memset(&args, 0, sizeof args);
    const bool decoded = decode(&xdr, &args) != 0;
    if (decoded)
    {
        (impl.*procedure)(call, args);
    }
    xdr_free(reinterpret_cast<xdrproc_t>(decode), reinterpret_cast<char*>(&args));
    return decoded;
}

} // namespace

Vxi11Core::Vxi11Core(EventLoop& loop_, Instrument& instrument_)
    : loop(loop_), instrument(instrument_), self(std::make_shared<Vxi11Core*>(this))
{
}

// The order matters: timers hold this object's address, so they are cancelled before it goes, and
// clients are dropped before links, so a change reported during release() finds no call to retry.
Vxi11Core::~Vxi11Core()
{
    if (registered)
    {
        unregisterFromPortmapper();
    }
    for (auto& [key, client] : clients)
    {
        if (client.pending.timer != 0)
        {
            loop.cancel(client.pending.timer);
        }
    }
    clients.clear();
    for (const auto& [lid, link] : links)
    {
        instrument.release(link.owner);
    }
    links.clear();
    if (listenFd >= 0)
    {
        // The loop lets go of the descriptor while the number is still ours; after close() it
        // could belong to another file.
        loop.unwatch(listenFd);
        ::close(listenFd);
    }
}

Vxi11Server::Vxi11Server(EventLoop& loop, Instrument& instrument)
    : core_(std::make_unique<Vxi11Core>(loop, instrument))
{
}

// Defined here because destroying core_ needs the complete Vxi11Core.
Vxi11Server::~Vxi11Server() = default;

// Handed to connections as they are accepted; those already open keep the limit they got.
void Vxi11Server::setStallLimit(std::chrono::milliseconds limit)
{
    core_->stallLimit = limit;
}

// Open connections keep the limit they got, but makeRoom() uses the new one at once.
void Vxi11Server::setIdleLimit(std::chrono::milliseconds limit)
{
    core_->idleLimit = limit;
}

bool Vxi11Server::listen(const std::string& host, uint16_t port, std::string& why)
{
    core_->listenFd = listenTcp(host, port, core_->port, why);
    if (core_->listenFd < 0)
    {
        return false;
    }
    Vxi11Core* impl = core_.get();
    impl->loop.watch(impl->listenFd, POLLIN, [impl](short) { impl->acceptClients(); });
    return true;
}

uint16_t Vxi11Server::port() const
{
    return core_->port;
}

// Only an entry made by this server is marked, so the destructor removes no other.
Vxi11Server::Portmap Vxi11Server::registerWithPortmapper()
{
    const Portmap result = registerAtPortmapper(port());
    core_->registered = result == Portmap::Registered;
    return result;
}

void Vxi11Server::instrumentChanged()
{
    core_->retryPending();
}

// Takes connections until accept4 fails, which on this non-blocking socket includes having none
// left.
void Vxi11Core::acceptClients()
{
    for (;;)
    {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
        {
            return;
        }
        // Refused as ever (closed at once) only when no one can make room.
        if (clients.size() >= kMaxClients && !makeRoom())
        {
            ::close(fd);
            continue;
        }
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const ClientKey key = nextClient++;
        RpcConnection::Handlers handlers;
        handlers.record = [this, key](std::string&& record)
        { return onRecord(key, std::move(record)); };
        handlers.closed = [this, key] { onClosed(key); };
        clients[key].rpc =
            std::make_unique<RpcConnection>(loop, fd, std::move(handlers), stallLimit, idleLimit);
    }
}

bool Vxi11Core::makeRoom()
{
    // The one link can do the sensor's work; every other connection could
    // at most wait for it. So the one that goes early is one without a
    // link: quiet with no call in hand, longest first; failing that, one
    // whose call (a create_link waiting for the sensor) has waited out the
    // idle limit. The link's own connection goes only by its idle limit.
    const auto now = EventLoop::Clock::now();
    const auto linked = [this](ClientKey key)
    {
        for (const auto& [lid, link] : links)
        {
            if (link.client == key)
            {
                return true;
            }
        }
        return false;
    };
    const Client* quietest = nullptr;
    ClientKey victim = 0;
    for (const auto& [key, client] : clients)
    {
        const bool busy = client.rpc->busy();
        if (linked(key) || (busy && now - client.rpc->lastActivity() < idleLimit))
        {
            continue;
        }
        // Pairs compare busy first, false before true, then the older activity. With A idle since
        // 20, B idle since 10, and C busy since 1 and past the limit, B goes.
        if (quietest == nullptr ||
            std::make_pair(busy, client.rpc->lastActivity()) <
                std::make_pair(quietest->rpc->busy(), quietest->rpc->lastActivity()))
        {
            quietest = &client;
            victim = key;
        }
    }
    if (quietest == nullptr)
    {
        return false;
    }
    onClosed(victim);
    return true;
}

// A record without a usable header gets no reply, only the false return. Mismatches are then
// answered in order: RPC version, program, program version.
bool Vxi11Core::onRecord(ClientKey key, std::string&& record)
{
    RpcCall rpc(std::move(record));
    switch (rpc.header())
    {
    case RpcCall::Header::Garbage:
        return false;
    case RpcCall::Header::WrongRpcVersion:
        reply(key, rpcMismatchReply(rpc.xid()));
        return true;
    case RpcCall::Header::Ok:
        break;
    }
    if (rpc.program() != DEVICE_CORE)
    {
        reply(key, acceptedErrorReply(rpc.xid(), PROG_UNAVAIL));
    }
    else if (rpc.version() != DEVICE_CORE_VERSION)
    {
        reply(key, programMismatchReply(rpc.xid(), DEVICE_CORE_VERSION, DEVICE_CORE_VERSION));
    }
    else
    {
        dispatch({key, rpc.xid()}, rpc);
    }
    return true;
}

// The procedures answer for themselves, now or later. A failed decode means the procedure never
// ran, so GARBAGE_ARGS is the call's one reply.
void Vxi11Core::dispatch(const Call& call, RpcCall& rpc)
{
    XDR& xdr = rpc.arguments();
    bool decoded = true;
    switch (rpc.procedure())
    {
    case create_link:
        decoded = decodeAndRun(xdr, xdr_Create_LinkParms, *this, &Vxi11Core::createLink, call);
        break;
    case device_write:
        decoded = decodeAndRun(xdr, xdr_Device_WriteParms, *this, &Vxi11Core::write, call);
        break;
    case device_read:
        decoded = decodeAndRun(xdr, xdr_Device_ReadParms, *this, &Vxi11Core::read, call);
        break;
    case device_readstb:
        decoded =
            decodeAndRun(xdr, xdr_Device_GenericParms, *this, &Vxi11Core::readStatusByte, call);
        break;
    case device_trigger:
        decoded = decodeAndRun(xdr, xdr_Device_GenericParms, *this, &Vxi11Core::trigger, call);
        break;
    case device_clear:
        decoded = decodeAndRun(xdr, xdr_Device_GenericParms, *this, &Vxi11Core::clear, call);
        break;
    case device_remote:
    case device_local:
        decoded =
            decodeAndRun(xdr, xdr_Device_GenericParms, *this, &Vxi11Core::remoteOrLocal, call);
        break;
    case device_lock:
        decoded = decodeAndRun(xdr, xdr_Device_LockParms, *this, &Vxi11Core::lock, call);
        break;
    case device_unlock:
        decoded = decodeAndRun(xdr, xdr_Device_Link, *this, &Vxi11Core::unlock, call);
        break;
    case device_enable_srq:
        decoded = decodeAndRun(xdr, xdr_Device_EnableSrqParms, *this, &Vxi11Core::enableSrq, call);
        break;
    case device_docmd:
        decoded = decodeAndRun(xdr, xdr_Device_DocmdParms, *this, &Vxi11Core::doCommand, call);
        break;
    case destroy_link:
        decoded = decodeAndRun(xdr, xdr_Device_Link, *this, &Vxi11Core::destroyLink, call);
        break;
    case create_intr_chan:
        decoded = decodeAndRun(xdr, xdr_Device_RemoteFunc, *this,
                               &Vxi11Core::createInterruptChannel, call);
        break;
    case destroy_intr_chan:
        answerError(call, kNotSupported);
        break;
    default:
        reply(call.client, acceptedErrorReply(call.xid, PROC_UNAVAIL));
        break;
    }
    if (!decoded)
    {
        reply(call.client, acceptedErrorReply(call.xid, GARBAGE_ARGS));
    }
}

// Tolerates a key that is already gone. The timer has to be cancelled because its handler uses
// clients.at(), which would throw for an erased client.
void Vxi11Core::onClosed(ClientKey key)
{
    const auto found = clients.find(key);
    if (found == clients.end())
    {
        return;
    }
    if (found->second.pending.timer != 0)
    {
        loop.cancel(found->second.pending.timer);
    }
    // Ids are collected first, since releaseLink() erases from the map being walked.
    std::vector<Device_Link> gone;
    for (const auto& [lid, link] : links)
    {
        if (link.client == key)
        {
            gone.push_back(lid);
        }
    }
    for (const Device_Link lid : gone)
    {
        releaseLink(lid);
    }
    // Erased before the retry, so the closed client's own parked call cannot claim the instrument.
    clients.erase(found);
    // The instrument may be free for a client that waits to link.
    retryPending();
}

// Does not retry waiting clients; the callers do that after their own work.
void Vxi11Core::releaseLink(Device_Link lid)
{
    const auto found = links.find(lid);
    if (found != links.end())
    {
        instrument.release(found->second.owner);
        links.erase(found);
    }
}

// The answer is dropped when the client has gone or the record is empty.
void Vxi11Core::reply(ClientKey key, const std::string& record)
{
    const auto found = clients.find(key);
    if (found != clients.end() && !record.empty())
    {
        found->second.rpc->reply(record);
    }
}

void Vxi11Core::answerError(const Call& call, Device_ErrorCode error)
{
    Device_Error result = {error};
    answer(call, xdr_Device_Error, result);
}

// Parks the call in its client's single slot and holds the connection, so a second call cannot
// overwrite it. The attempt is not run here: callers with one try it first, and a null one means
// that a callback will answer.
void Vxi11Core::defer(const Call& call, u_long timeoutMs, std::function<bool()> attempt,
                      std::function<void()> expire)
{
    Client& client = clients.at(call.client);
    Pending& pending = client.pending;
    pending.active = true;
    pending.xid = call.xid;
    pending.token = nextToken++;
    pending.attempt = std::move(attempt);
    pending.expire = std::move(expire);
    const ClientKey key = call.client;
    pending.timer = loop.after(std::chrono::milliseconds(timeoutMs),
                               [this, key]
                               {
                                   Pending& timedOut = clients.at(key).pending;
                                   // The timer has fired, so finish() must not cancel it.
                                   timedOut.timer = 0;
                                   const auto expireIt = std::move(timedOut.expire);
                                   expireIt();
                                   finish(key);
                               });
    client.rpc->hold();
}

// Say token 7 timed out: the slot is now empty or holds a newer token such as 8, and the late
// result for 7 is dropped.
void Vxi11Core::completeLater(ClientKey key, uint64_t token, const std::function<void()>& answerIt)
{
    const auto found = clients.find(key);
    if (found != clients.end() && found->second.pending.active &&
        found->second.pending.token == token)
    {
        answerIt();
        finish(key);
    }
}

void Vxi11Core::finish(ClientKey key)
{
    const auto found = clients.find(key);
    if (found == clients.end())
    {
        return;
    }
    Pending& pending = found->second.pending;
    if (pending.timer != 0)
    {
        loop.cancel(pending.timer);
    }
    // Emptied before resume(), which may let in the next call, and that one may need the same
    // slot.
    pending = Pending{};
    found->second.rpc->resume();
}

// Runs the parked attempts in order of client key. With two create_link calls waiting for a freed
// instrument, the first claims it and the second stays parked.
void Vxi11Core::retryPending()
{
    // An answer may send to the instrument, which tells of the change
    // again from inside: that only asks for one more round.
    if (retrying)
    {
        // A nested round would run the attempt still in progress a second time, as its slot stays
        // active until finish().
        retryAgain = true;
        return;
    }
    retrying = true;
    do
    {
        retryAgain = false;
        // Keys are copied and looked up again, as an attempt may change the client table.
        std::vector<ClientKey> waiting;
        for (const auto& [key, client] : clients)
        {
            if (client.pending.active && client.pending.attempt)
            {
                waiting.push_back(key);
            }
        }
        for (const ClientKey key : waiting)
        {
            const auto found = clients.find(key);
            if (found != clients.end() && found->second.pending.active &&
                found->second.pending.attempt && found->second.pending.attempt())
            {
                finish(key);
            }
        }
    } while (retryAgain);
    retrying = false;
}

// Another client's link looks the same as an unknown one: null, which callers answer with
// kInvalidLink. The pointer is good until that link is erased.
Vxi11Core::Link* Vxi11Core::linkOf(const Call& call, Device_Link lid)
{
    const auto found = links.find(lid);
    return found != links.end() && found->second.client == call.client ? &found->second : nullptr;
}

} // namespace orvvrx::instrument
