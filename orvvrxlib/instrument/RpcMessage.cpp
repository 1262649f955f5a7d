/*
 * Decodes the header of an ONC RPC version 2 call and encodes the replies, through libtirpc's XDR
 * in memory. RpcCall keeps the record and leaves its stream at the arguments for the caller to
 * decode; the reply functions fill an rpc_msg and pass it to encodeReply. The records made here
 * carry no record mark, which RpcConnection::reply puts in front.
 */
#include "RpcMessage.h"

#include <arpa/inet.h>

#include <cstring>
#include <vector>

namespace orvvrx::instrument
{

namespace
{

constexpr uint32_t kRpcVersion = 2;

// The caller must have checked the size: index 2 reads bytes 8 to 11, so the record needs 12.
uint32_t wordAt(const std::string& record, size_t index)
{
    uint32_t word = 0;
    std::memcpy(&word, record.data() + index * 4, sizeof word);
    return ntohl(word);
}

// Gives an empty string when encoding fails. An 8-byte result makes a 32-byte record: six header
// words and the result.
std::string encodeReply(rpc_msg& reply, size_t resultSize)
{
    // Header, verifier and status words: at most 24 + MAX_AUTH_BYTES.
    std::vector<char> buffer(64 + MAX_AUTH_BYTES + resultSize);
    XDR xdr;
    xdrmem_create(&xdr, buffer.data(), static_cast<u_int>(buffer.size()), XDR_ENCODE);
    std::string record;
    if (xdr_replymsg(&xdr, &reply))
    {
        record.assign(buffer.data(), xdr_getpos(&xdr));
    }
    xdr_destroy(&xdr);
    return record;
}

rpc_msg replyTo(uint32_t xid)
{
    rpc_msg reply;
    std::memset(&reply, 0, sizeof reply);
    reply.rm_xid = xid;
    reply.rm_direction = REPLY;
    return reply;
}

rpc_msg acceptedReply(uint32_t xid, accept_stat status)
{
    rpc_msg reply = replyTo(xid);
    reply.rm_reply.rp_stat = MSG_ACCEPTED;
    reply.acpted_rply.ar_verf.oa_flavor = AUTH_NONE;
    reply.acpted_rply.ar_stat = status;
    return reply;
}

} // namespace

RpcCall::RpcCall(std::string record) : record_(std::move(record))
{
    // Reads from the member, which lives as long as the stream. Set up before any return, as the
    // destructor destroys it in every case.
    xdrmem_create(&xdr_, record_.data(), static_cast<u_int>(record_.size()), XDR_DECODE);
    // xid, direction and RPC version, read first so that a wrong version
    // can still be answered.
    if (record_.size() < 12 || wordAt(record_, 1) != CALL)
    {
        return;
    }
    xid_ = wordAt(record_, 0);
    if (wordAt(record_, 2) != kRpcVersion)
    {
        header_ = Header::WrongRpcVersion;
        return;
    }
    rpc_msg call;
    std::memset(&call, 0, sizeof call);
    // Without these buffers xdr_callmsg would allocate memory that nothing here frees.
    call.rm_call.cb_cred.oa_base = credentials_;
    call.rm_call.cb_verf.oa_base = verifier_;
    if (!xdr_callmsg(&xdr_, &call))
    {
        return;
    }
    program_ = static_cast<uint32_t>(call.rm_call.cb_prog);
    version_ = static_cast<uint32_t>(call.rm_call.cb_vers);
    procedure_ = static_cast<uint32_t>(call.rm_call.cb_proc);
    header_ = Header::Ok;
}

RpcCall::~RpcCall()
{
    xdr_destroy(&xdr_);
}

// encode runs twice, first to measure and then to write, so result must not change until this
// returns; it is not needed afterwards.
std::string successReply(uint32_t xid, xdrproc_t encode, void* result)
{
    rpc_msg reply = acceptedReply(xid, SUCCESS);
    reply.acpted_rply.ar_results.where = static_cast<caddr_t>(result);
    reply.acpted_rply.ar_results.proc = encode;
    return encodeReply(reply, xdr_sizeof(encode, result));
}

// For a status that has no body; SUCCESS and PROG_MISMATCH need the fields that their own
// functions set.
std::string acceptedErrorReply(uint32_t xid, accept_stat status)
{
    rpc_msg reply = acceptedReply(xid, status);
    return encodeReply(reply, 0);
}

std::string programMismatchReply(uint32_t xid, uint32_t low, uint32_t high)
{
    rpc_msg reply = acceptedReply(xid, PROG_MISMATCH);
    reply.acpted_rply.ar_vers.low = low;
    reply.acpted_rply.ar_vers.high = high;
    return encodeReply(reply, 0);
}

std::string rpcMismatchReply(uint32_t xid)
{
    rpc_msg reply = replyTo(xid);
    reply.rm_reply.rp_stat = MSG_DENIED;
    reply.rjcted_rply.rj_stat = RPC_MISMATCH;
    reply.rjcted_rply.rj_vers.low = kRpcVersion;
    reply.rjcted_rply.rj_vers.high = kRpcVersion;
    return encodeReply(reply, 0);
}

} // namespace orvvrx::instrument
