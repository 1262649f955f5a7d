/*
 * Drives a VXI-11 server over a real loopback TCP connection, so the tests see what a remote
 * client would see. The fixture starts the server on a port chosen by the system, and a client
 * built with that port makes blocking RPC calls on it. The client methods fill an argument struct,
 * preset the result to an error and pass both through the call template, which pairs them with
 * their XDR routines. A link must be created first, since its id goes into the later reads, writes
 * and locks. RPC failures are reported as test failures, while device errors are returned for the
 * test to judge.
 */
#include "Vxi11TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "OrvVrxSim.h"

namespace vxi11test
{

namespace
{

// Encodes nothing and reports success, which is how XDR expresses a void argument. Returning FALSE
// would make the call fail while encoding.
bool_t noArguments(XDR*, void*)
{
    return TRUE;
}

} // namespace

Vxi11Client::Vxi11Client(uint16_t port)
{
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // RPC_ANYSOCK lets the library open and connect the socket itself. As the port is already set,
    // the portmapper is not asked, and the two zero sizes select default buffers.
    int sock = RPC_ANYSOCK;
    client_ = clnttcp_create(&address, DEVICE_CORE, DEVICE_CORE_VERSION, &sock, 0, 0);
    if (client_ == nullptr)
    {
        // ADD_FAILURE marks the test as failed but does not leave the constructor, so client_ can
        // stay null and the destructor has to check for it.
        ADD_FAILURE() << "no RPC client: " << clnt_spcreateerror("127.0.0.1");
    }
}

Vxi11Client::~Vxi11Client()
{
    if (client_ != nullptr)
    {
        clnt_destroy(client_);
    }
}

int Vxi11Client::socket() const
{
    int fd = -1;
    // Hands out the descriptor the RPC client works on. It still belongs to client_ and is closed
    // by clnt_destroy, so callers must not keep it beyond the client.
    clnt_control(client_, CLGET_FD, reinterpret_cast<char*>(&fd));
    return fd;
}

Create_LinkResp Vxi11Client::createLink(const std::string& device, u_long lockTimeoutMs,
                                        bool lockDevice)
{
    Create_LinkParms parms = {1, lockDevice, lockTimeoutMs, const_cast<char*>(device.c_str())};
    Create_LinkResp result;
    std::memset(&result, 0, sizeof result);
    // Zero means success in VXI-11, so the preset -1 keeps a call that never got an answer from
    // passing as a good link.
    result.error = -1;
    EXPECT_EQ(RPC_SUCCESS,
              call(create_link, xdr_Create_LinkParms, parms, xdr_Create_LinkResp, result));
    return result;
}

Device_WriteResp Vxi11Client::write(Device_Link lid, const std::string& data, Device_Flags flags,
                                    u_long ioTimeoutMs)
{
    Device_WriteParms parms;
    std::memset(&parms, 0, sizeof parms);
    parms.lid = lid;
    parms.io_timeout = ioTimeoutMs;
    parms.flags = flags;
    parms.data.data_len = static_cast<u_int>(data.size());
    // Encoding only reads the bytes, which makes the const_cast harmless. The length travels
    // separately, so data may contain zero bytes.
    parms.data.data_val = const_cast<char*>(data.data());
    Device_WriteResp result = {-1, 0};
    EXPECT_EQ(RPC_SUCCESS,
              call(device_write, xdr_Device_WriteParms, parms, xdr_Device_WriteResp, result));
    return result;
}

ReadResult Vxi11Client::read(Device_Link lid, u_long requestSize, u_long ioTimeoutMs,
                             Device_Flags flags, char termChar)
{
    Device_ReadParms parms = {lid, requestSize, ioTimeoutMs, 0, flags, termChar};
    Device_ReadResp result;
    // A null data_val tells the XDR decoder to allocate the buffer for the answer itself.
    std::memset(&result, 0, sizeof result);
    ReadResult read;
    EXPECT_EQ(RPC_SUCCESS,
              call(device_read, xdr_Device_ReadParms, parms, xdr_Device_ReadResp, result));
    read.error = result.error;
    read.reason = result.reason;
    read.data.assign(result.data.data_val != nullptr ? result.data.data_val : "",
                     result.data.data_len);
    // Releases the buffer the decoder allocated. This must follow the copy into read.data above.
    xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), reinterpret_cast<char*>(&result));
    return read;
}

Device_ReadStbResp Vxi11Client::readStatusByte(Device_Link lid)
{
    Device_GenericParms parms = {lid, 0, 0, kIoTimeoutMs};
    Device_ReadStbResp result = {-1, 0};
    EXPECT_EQ(RPC_SUCCESS,
              call(device_readstb, xdr_Device_GenericParms, parms, xdr_Device_ReadStbResp, result));
    return result;
}

Device_ErrorCode Vxi11Client::generic(u_long procedure, Device_Link lid)
{
    Device_GenericParms parms = {lid, 0, 0, kIoTimeoutMs};
    Device_Error result = {-1};
    EXPECT_EQ(RPC_SUCCESS,
              call(procedure, xdr_Device_GenericParms, parms, xdr_Device_Error, result));
    return result.error;
}

Device_ErrorCode Vxi11Client::lock(Device_Link lid)
{
    Device_LockParms parms = {lid, 0, 0};
    Device_Error result = {-1};
    EXPECT_EQ(RPC_SUCCESS,
              call(device_lock, xdr_Device_LockParms, parms, xdr_Device_Error, result));
    return result.error;
}

Device_ErrorCode Vxi11Client::withLink(u_long procedure, Device_Link lid)
{
    Device_Error result = {-1};
    EXPECT_EQ(RPC_SUCCESS, call(procedure, xdr_Device_Link, lid, xdr_Device_Error, result));
    return result.error;
}

Device_ErrorCode Vxi11Client::withoutArguments(u_long procedure)
{
    Device_Error result = {-1};
    const timeval wait = {30, 0};
    // Calls clnt_call directly because the call template needs an argument object to point at, and
    // here there is none.
    EXPECT_EQ(RPC_SUCCESS, clnt_call(client_, procedure, reinterpret_cast<xdrproc_t>(noArguments),
                                     nullptr, reinterpret_cast<xdrproc_t>(xdr_Device_Error),
                                     reinterpret_cast<caddr_t>(&result), wait));
    return result.error;
}

// Adds the newline and sends the message with the END flag that write sets by default. One read
// fetches the response, so an answer beyond the default 4096 bytes would come back cut.
std::string Vxi11Client::query(Device_Link lid, const std::string& message)
{
    EXPECT_EQ(0, write(lid, message + "\n").error) << message;
    const ReadResult read = this->read(lid);
    EXPECT_EQ(0, read.error) << message;
    return read.data;
}

std::string identify(uint16_t port)
{
    Vxi11Client client(port);
    const Create_LinkResp link = client.createLink("inst0", kIoTimeoutMs);
    if (link.error != 0)
    {
        // Returns the error as text instead of failing here, so the caller's comparison with the
        // expected identity shows what went wrong.
        return "create_link error " + std::to_string(link.error);
    }
    const std::string idn = client.query(link.lid, "*IDN?");
    EXPECT_EQ(0, client.withLink(destroy_link, link.lid));
    return idn;
}

void Vxi11Test::SetUp()
{
    ServerFixture::SetUp();
    // port_ leaves 0 only when listen succeeded, so this stops the test before a client tries to
    // connect to nothing.
    ASSERT_NE(0, port_);
    // The tests read back what the sensor received; the log is off by default.
    ASSERT_EQ(VRX_SUCCESS, VrxSimSetLogLimit(64LL << 20));
}

void Vxi11Test::startTransports()
{
    server_ = std::make_unique<Vxi11Server>(loop_, instrument_);
    server_->setStallLimit(stallLimit);
    server_->setIdleLimit(idleLimit);
    std::string why;
    // Port 0 asks the system for a free one, which lets test programs run side by side. The limits
    // are set before listening so that they hold from the first connection.
    if (server_->listen("127.0.0.1", 0, why))
    {
        port_ = server_->port();
    }
}

} // namespace vxi11test
