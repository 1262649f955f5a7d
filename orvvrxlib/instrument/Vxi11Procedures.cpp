// The core channel's procedures, one link at a time on the instrument.
#include <cstring>

#include "Vxi11Core.h"

namespace orvvrx::instrument
{

namespace
{

// The most a client should put in one device_write.
constexpr u_long kMaxRecvSize = 1u << 20;

// The abort channel is not served.
constexpr u_short kNoAbortPort = 0;

// A prefix match: "inst0" and "instrument" both pass, "gpib0" and a null name do not.
bool namesTheInstrument(const char* device)
{
    return device != nullptr && std::strncmp(device, "inst", 4) == 0;
}

// Adds a piece to the link's unfinished message. Once the sum would pass kMaxMessage, tooLong
// sticks until the message's END or a device_clear, and later pieces are dropped.
void append(Vxi11Core::Link& link, const char* data, size_t size)
{
    if (link.tooLong)
    {
        return;
    }
    if (link.partial.size() + size > kMaxMessage)
    {
        // Read on to the END, kept no longer.
        link.tooLong = true;
        // Swapping with a temporary gives the memory back, which clear() need not do.
        std::string().swap(link.partial);
        return;
    }
    link.partial.append(data, size);
}

} // namespace

// The claim is tried at once; if another owner has the instrument, the call waits up to
// lock_timeout, whether or not lockDevice is set, and is then refused with kLockedByAnother.
void Vxi11Core::createLink(const Call& call, Create_LinkParms& parms)
{
    Create_LinkResp result;
    std::memset(&result, 0, sizeof result);
    if (!namesTheInstrument(parms.device))
    {
        result.error = kDeviceNotAccessible;
        answer(call, xdr_Create_LinkResp, result);
        return;
    }
    // One id serves every retry of this call. The attempt captures its values by copy, because
    // parms is freed when the procedure returns.
    const ClientId owner = instrument.newClient();
    const bool lockDevice = parms.lockDevice != 0;
    auto attempt = [this, call, owner, lockDevice]
    {
        if (!instrument.claim(owner))
        {
            return false;
        }
        // Only a successful claim uses up a link id. The link keeps the owner id that
        // releaseLink() has to give back.
        const Device_Link lid = nextLink++;
        Link& link = links[lid];
        link.client = call.client;
        link.owner = owner;
        link.locked = lockDevice;
        Create_LinkResp linked;
        std::memset(&linked, 0, sizeof linked);
        linked.lid = lid;
        linked.abortPort = kNoAbortPort;
        linked.maxRecvSize = kMaxRecvSize;
        answer(call, xdr_Create_LinkResp, linked);
        return true;
    };
    if (attempt())
    {
        return;
    }
    auto refuse = [this, call]
    {
        Create_LinkResp refused;
        std::memset(&refused, 0, sizeof refused);
        refused.error = kLockedByAnother;
        answer(call, xdr_Create_LinkResp, refused);
    };
    if (parms.lock_timeout == 0)
    {
        refuse();
        return;
    }
    defer(call, parms.lock_timeout, attempt, refuse);
}

// Collects pieces until one carries kFlagEnd, then sends the whole. "MEA" without END is kept and
// answered with size 3; "S?" with END then sends "MEAS?" and is answered with size 2. A piece
// without END is answered as taken even when append() drops it.
void Vxi11Core::write(const Call& call, Device_WriteParms& parms)
{
    Device_WriteResp result = {kNoError, 0};
    Link* link = linkOf(call, parms.lid);
    if (link == nullptr)
    {
        result.error = kInvalidLink;
        answer(call, xdr_Device_WriteResp, result);
        return;
    }
    const u_long size = parms.data.data_len;
    if ((parms.flags & kFlagEnd) == 0)
    {
        append(*link, parms.data.data_val, size);
        result.size = size;
        answer(call, xdr_Device_WriteResp, result);
        return;
    }
    // The message is complete: it goes once the instrument takes more.
    auto attempt = [this, call, lid = parms.lid, data = std::string(parms.data.data_val, size)]
    {
        if (!instrument.canAccept())
        {
            return false;
        }
        // Looked up again, since this may run long after the first look. The client's next call
        // waits meanwhile, so no destroy_link of its own can come between.
        Link& writer = links.at(lid);
        append(writer, data.data(), data.size());
        std::string message = std::move(writer.partial);
        // Both fields are reset before send(), which may report a change from inside. An overlong
        // message goes on as an empty string with tooLong set.
        const bool tooLong = writer.tooLong;
        writer.partial.clear();
        writer.tooLong = false;
        Device_WriteResp taken = {tooLong ? kOutOfResources : kNoError, data.size()};
        answer(call, xdr_Device_WriteResp, taken);
        instrument.send(std::move(message), Instrument::Unread::Interrupt, tooLong);
        return true;
    };
    if (!attempt())
    {
        // On a time-out this last piece was never appended, while earlier pieces stay in the link.
        defer(call, parms.io_timeout, std::move(attempt),
              [this, call]
              {
                  Device_WriteResp timedOut = {kIoTimeout, 0};
                  answer(call, xdr_Device_WriteResp, timedOut);
              });
    }
}

// Tried at once, otherwise parked for up to io_timeout. A read that times out is reported to the
// instrument before the client is answered.
void Vxi11Core::read(const Call& call, Device_ReadParms& parms)
{
    Device_ReadResp result;
    std::memset(&result, 0, sizeof result);
    if (linkOf(call, parms.lid) == nullptr)
    {
        result.error = kInvalidLink;
        answer(call, xdr_Device_ReadResp, result);
        return;
    }
    const size_t requested = parms.requestSize;
    // The cast keeps a terminator of 0xFF at 255; as a signed char it would become -1, which here
    // means no terminator.
    const int termChar =
        (parms.flags & kFlagTermChar) != 0 ? static_cast<unsigned char>(parms.termChar) : -1;
    auto attempt = [this, call, requested, termChar]
    {
        // A response still being answered is read in pieces that fill the
        // request or end at termChar; a shorter one only while the rest
        // waits for room in the output queue.
        if (!instrument.canRead(requested, termChar))
        {
            return false;
        }
        bool end = false;
        bool byTerm = false;
        std::string bytes = instrument.read(requested, termChar, end, byTerm);
        Device_ReadResp taken;
        std::memset(&taken, 0, sizeof taken);
        // The reasons add up: 10 bytes for a request of 10 that also end the response give 4 + 1 =
        // 5.
        taken.reason = (end ? kReasonEnd : 0) | (byTerm ? kReasonTermChar : 0) |
                       (bytes.size() >= requested ? kReasonRequestCount : 0);
        taken.data.data_len = static_cast<u_int>(bytes.size());
        // The answer borrows the bytes, so the string must live until answer() has encoded them.
        taken.data.data_val = bytes.data();
        answer(call, xdr_Device_ReadResp, taken);
        return true;
    };
    auto expire = [this, call]
    {
        instrument.readTimedOut();
        Device_ReadResp timedOut;
        std::memset(&timedOut, 0, sizeof timedOut);
        timedOut.error = kIoTimeout;
        answer(call, xdr_Device_ReadResp, timedOut);
    };
    if (!attempt())
    {
        defer(call, parms.io_timeout, std::move(attempt), std::move(expire));
    }
}

// The status byte comes by callback. The wait is set up before the question goes out, so even an
// immediate callback finds the call open. The null attempt makes retryPending() pass it over.
void Vxi11Core::readStatusByte(const Call& call, Device_GenericParms& parms)
{
    if (linkOf(call, parms.lid) == nullptr)
    {
        Device_ReadStbResp invalid = {kInvalidLink, 0};
        answer(call, xdr_Device_ReadStbResp, invalid);
        return;
    }
    defer(call, parms.io_timeout, nullptr,
          [this, call]
          {
              Device_ReadStbResp timedOut = {kIoTimeout, 0};
              answer(call, xdr_Device_ReadStbResp, timedOut);
          });
    // Read back from the slot that defer() just filled; completeLater() compares it to recognise
    // this very call.
    const uint64_t token = clients.at(call.client).pending.token;
    instrument.statusByte(
        [alive = std::weak_ptr<Vxi11Core*>(self), call, token](bool ok, uint8_t stb)
        {
            if (const auto impl = alive.lock())
            {
                (*impl)->completeLater(
                    call.client, token,
                    [&]
                    {
                        Device_ReadStbResp read = {ok ? kNoError : kIoError, stb};
                        (*impl)->answer(call, xdr_Device_ReadStbResp, read);
                    });
            }
        });
}

// Waits in the same way as readStatusByte(); the callback's ok becomes kNoError or kIoError.
void Vxi11Core::trigger(const Call& call, Device_GenericParms& parms)
{
    if (linkOf(call, parms.lid) == nullptr)
    {
        answerError(call, kInvalidLink);
        return;
    }
    defer(call, parms.io_timeout, nullptr, [this, call] { answerError(call, kIoTimeout); });
    const uint64_t token = clients.at(call.client).pending.token;
    instrument.trigger(
        [alive = std::weak_ptr<Vxi11Core*>(self), call, token](bool ok)
        {
            if (const auto impl = alive.lock())
            {
                (*impl)->completeLater(call.client, token,
                                       [&]
                                       { (*impl)->answerError(call, ok ? kNoError : kIoError); });
            }
        });
}

// Also forgets the link's unfinished message, so the next write starts a new one instead of
// continuing the old.
void Vxi11Core::clear(const Call& call, Device_GenericParms& parms)
{
    Link* link = linkOf(call, parms.lid);
    if (link == nullptr)
    {
        answerError(call, kInvalidLink);
        return;
    }
    std::string().swap(link->partial);
    link->tooLong = false;
    instrument.clear();
    answerError(call, kNoError);
}

// Serves both device_remote and device_local: the link is checked and the instrument is not
// touched.
void Vxi11Core::remoteOrLocal(const Call& call, Device_GenericParms& parms)
{
    answerError(call, linkOf(call, parms.lid) == nullptr ? kInvalidLink : kNoError);
}

// Answered at once, with no wait. The flag matters only to lock and unlock; what keeps other
// clients out is the claim made in createLink().
void Vxi11Core::lock(const Call& call, Device_LockParms& parms)
{
    Link* link = linkOf(call, parms.lid);
    if (link == nullptr)
    {
        answerError(call, kInvalidLink);
        return;
    }
    // No other link can hold the instrument, so this link's own lock is
    // the only one that can be in the way.
    if (link->locked)
    {
        answerError(call, kLockedByAnother);
        return;
    }
    link->locked = true;
    answerError(call, kNoError);
}

// Clears the flag set by lock() or by a create_link with lockDevice. The instrument stays claimed
// until the link is released.
void Vxi11Core::unlock(const Call& call, Device_Link& lid)
{
    Link* link = linkOf(call, lid);
    if (link == nullptr)
    {
        answerError(call, kInvalidLink);
        return;
    }
    if (!link->locked)
    {
        answerError(call, kNoLockHeld);
        return;
    }
    link->locked = false;
    answerError(call, kNoError);
}

// An invalid link takes precedence over kNotSupported.
void Vxi11Core::enableSrq(const Call& call, Device_EnableSrqParms& parms)
{
    answerError(call, linkOf(call, parms.lid) == nullptr ? kInvalidLink : kNotSupported);
}

void Vxi11Core::doCommand(const Call& call, Device_DocmdParms& parms)
{
    Device_DocmdResp result;
    std::memset(&result, 0, sizeof result);
    result.error = linkOf(call, parms.lid) == nullptr ? kInvalidLink : kNotSupported;
    answer(call, xdr_Device_DocmdResp, result);
}

// Any unfinished message goes with the link. The caller is answered before waiting clients are
// tried.
void Vxi11Core::destroyLink(const Call& call, Device_Link& lid)
{
    if (linkOf(call, lid) == nullptr)
    {
        answerError(call, kInvalidLink);
        return;
    }
    releaseLink(lid);
    answerError(call, kNoError);
    // A client may be waiting to link.
    retryPending();
}

void Vxi11Core::createInterruptChannel(const Call& call, Device_RemoteFunc&)
{
    answerError(call, kNotSupported);
}

} // namespace orvvrx::instrument
