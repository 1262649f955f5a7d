// ONC RPC calls and replies as records: the call header read with
// libtirpc's XDR, replies written with it.
#ifndef ORVVRX_INSTRUMENT_RPC_MESSAGE_H
#define ORVVRX_INSTRUMENT_RPC_MESSAGE_H

#include <rpc/rpc.h>

#include <cstdint>
#include <string>

namespace orvvrx::instrument
{

// A call's header, and an XDR stream standing at its arguments.
class RpcCall
{
public:
    enum class Header { Ok, WrongRpcVersion, Garbage };

    explicit RpcCall(std::string record);
    ~RpcCall();
    RpcCall(const RpcCall&) = delete;
    RpcCall& operator=(const RpcCall&) = delete;

    // WrongRpcVersion still has the xid; Garbage cannot be answered.
    Header header() const { return header_; }
    uint32_t xid() const { return xid_; }
    uint32_t program() const { return program_; }
    uint32_t version() const { return version_; }
    uint32_t procedure() const { return procedure_; }
    XDR& arguments() { return xdr_; }

private:
    std::string record_;
    XDR xdr_;
    Header header_ = Header::Garbage;
    uint32_t xid_ = 0;
    uint32_t program_ = 0;
    uint32_t version_ = 0;
    uint32_t procedure_ = 0;
    char credentials_[MAX_AUTH_BYTES] = {};
    char verifier_[MAX_AUTH_BYTES] = {};
};

std::string successReply(uint32_t xid, xdrproc_t encode, void* result);
// PROG_UNAVAIL, PROC_UNAVAIL, GARBAGE_ARGS or SYSTEM_ERR.
std::string acceptedErrorReply(uint32_t xid, accept_stat status);
std::string programMismatchReply(uint32_t xid, uint32_t low, uint32_t high);
std::string rpcMismatchReply(uint32_t xid);

} // namespace orvvrx::instrument

#endif
