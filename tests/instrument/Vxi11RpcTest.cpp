// RPC-level answers of the core channel: calls it cannot serve, device
// names, links of other connections and operations it does not offer.
#include <string>
#include <vector>

#include "Vxi11Records.h"
#include "Vxi11TestSupport.h"

namespace vxi11test
{
namespace
{

// kReply is the direction word after the xid; kAccepted and kDenied are values of the word that
// follows it.
constexpr uint32_t kReply = 1;
constexpr uint32_t kAccepted = 0;
constexpr uint32_t kDenied = 1;

struct RpcCase
{
    const char* name;
    std::string call; // the record's body
    std::vector<uint32_t> reply; // the reply's words after xid and direction
};

// The calls carry xid 7, which the test puts in front of the expected words. In an accepted reply
// the two zeros are the empty verifier's flavor and length. A mismatch adds the lowest and highest
// version served, 1 and 1 for the program. A denied reply has no verifier, so RPC_MISMATCH and its
// range, 2 and 2, follow at once.
std::vector<RpcCase> rpcCases()
{
    const std::string garbledLink = words({1, 0}); // clientId, lockDevice, then nothing
    return {
        {"other program", callHeader(7, 2, 0x0607B0, 1, 10), {kAccepted, 0, 0, PROG_UNAVAIL}},
        {"other version", callHeader(7, 2, DEVICE_CORE, 2, 10), {kAccepted, 0, 0, PROG_MISMATCH, 1, 1}},
        {"unknown procedure", callHeader(7, 2, DEVICE_CORE, 1, 99), {kAccepted, 0, 0, PROC_UNAVAIL}},
        {"short arguments", callHeader(7, 2, DEVICE_CORE, 1, create_link) + garbledLink,
         {kAccepted, 0, 0, GARBAGE_ARGS}},
        {"RPC version 3", callHeader(7, 3, DEVICE_CORE, 1, 10), {kDenied, RPC_MISMATCH, 2, 2}},
        {"no procedure 0 either", callHeader(7, 2, DEVICE_CORE, 1, 0), {kAccepted, 0, 0, PROC_UNAVAIL}},
    };
}

class Vxi11RpcTest : public Vxi11Test
{
};

TEST_F(Vxi11RpcTest, CallsThatCannotBeServedGetTheirRpcError)
{
    // The cases share one connection, so an error answer must also leave it usable for the next
    // call.
    instrumenttest::Client raw(port());
    for (const RpcCase& c : rpcCases())
    {
        ASSERT_TRUE(raw.send(record(c.call))) << c.name;
        std::vector<uint32_t> expected = {7, kReply};
        expected.insert(expected.end(), c.reply.begin(), c.reply.end());
        // Whole replies are compared, so a missing or surplus word fails too. For the first case
        // that is 7, 1, 0, 0, 0, PROG_UNAVAIL.
        EXPECT_EQ(expected, wordsOf(readRecord(raw))) << c.name;
    }
}

TEST_F(Vxi11RpcTest, OnlyInstrumentNamesCanBeLinked)
{
    struct Name
    {
        const char* device;
        Device_ErrorCode error;
    };
    // Error 3 refuses a name. The empty one and "ins" show that a mere beginning of a good name is
    // not enough.
    const Name names[] = {{"inst0", 0}, {"inst1", 0}, {"gpib0,5", 3}, {"", 3}, {"ins", 3}};
    Vxi11Client client(port());
    for (const Name& name : names)
    {
        const Create_LinkResp link = client.createLink(name.device);
        EXPECT_EQ(name.error, link.error) << name.device;
        if (link.error == 0)
        {
            EXPECT_EQ(0u, link.abortPort);
            EXPECT_GE(link.maxRecvSize, 1024u);
            // Given back before the next name is tried, so that no link from an earlier name
            // affects the answer.
            EXPECT_EQ(0, client.withLink(destroy_link, link.lid));
        }
    }
}

// A link id counts only on the connection that created it: another connection using the same
// number gets error 4, even while the link is alive. The destroy_link tried by the other client
// comes last, and the owner's query after it proves that the link survived.
TEST_F(Vxi11RpcTest, LinksOfAnotherConnectionAreInvalid)
{
    Vxi11Client owner(port());
    const Create_LinkResp link = owner.createLink("inst0");
    ASSERT_EQ(0, link.error);
    Vxi11Client other(port());
    const Device_Link lid = link.lid;
    EXPECT_EQ(4, other.write(lid, "*IDN?\n").error);
    EXPECT_EQ(4, other.read(lid, 16, 10).error);
    EXPECT_EQ(4, other.readStatusByte(lid).error);
    for (const u_long procedure : {device_trigger, device_clear, device_remote, device_local})
    {
        EXPECT_EQ(4, other.generic(procedure, lid)) << procedure;
    }
    EXPECT_EQ(4, other.lock(lid));
    for (const u_long procedure : {device_unlock, destroy_link})
    {
        EXPECT_EQ(4, other.withLink(procedure, lid)) << procedure;
    }
    // The owner's link is untouched.
    EXPECT_NE(std::string::npos, owner.query(lid, "*IDN?").find(','));
    // On the owner's own connection, too, an id that is not its link gets 4.
    EXPECT_EQ(4, owner.withLink(destroy_link, lid + 1000));
}

// Error 8 is the answer to an operation the server does not offer. It arrives as a normal result,
// so the RPC call itself must still succeed.
TEST_F(Vxi11RpcTest, InterruptChannelAndCommandsAreNotSupported)
{
    Vxi11Client client(port());
    const Create_LinkResp link = client.createLink("inst0");
    ASSERT_EQ(0, link.error);
    char handle[] = "srq";
    Device_EnableSrqParms srq = {link.lid, 1, {3, handle}};
    // Starts at -1, a value no check here expects, so a result that was never filled in cannot
    // pass.
    Device_Error error = {-1};
    ASSERT_EQ(RPC_SUCCESS, client.call(device_enable_srq, xdr_Device_EnableSrqParms, srq, xdr_Device_Error, error));
    EXPECT_EQ(8, error.error);
    // An unknown link comes first.
    srq.lid = link.lid + 1000;
    ASSERT_EQ(RPC_SUCCESS, client.call(device_enable_srq, xdr_Device_EnableSrqParms, srq, xdr_Device_Error, error));
    EXPECT_EQ(4, error.error);
    Device_DocmdParms docmd = {link.lid, 0, 100, 0, 0x20000, 1, 0, {0, nullptr}};
    Device_DocmdResp docmdResult = {-1, {0, nullptr}};
    ASSERT_EQ(RPC_SUCCESS, client.call(device_docmd, xdr_Device_DocmdParms, docmd, xdr_Device_DocmdResp, docmdResult));
    EXPECT_EQ(8, docmdResult.error);
    // Decoding may have allocated the data buffer of the result, and xdr_free releases it.
    xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_DocmdResp), reinterpret_cast<char*>(&docmdResult));
    Device_RemoteFunc channel = {0x7F000001, 1234, 0x0607B1, 1, DEVICE_TCP};
    // Clears the 4 left by the call with the unknown link.
    error.error = -1;
    ASSERT_EQ(RPC_SUCCESS, client.call(create_intr_chan, xdr_Device_RemoteFunc, channel, xdr_Device_Error, error));
    EXPECT_EQ(8, error.error);
    // Refused with 8 as well, though no channel was ever created.
    EXPECT_EQ(8, client.withoutArguments(destroy_intr_chan));
}

} // namespace
} // namespace vxi11test
