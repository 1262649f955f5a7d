/*
 * Composes ONC RPC calls as byte strings and takes their replies apart, so that tests can send
 * them over a bare instrumenttest::Client. linkOver runs the full path: createLinkCall builds the
 * record, the client sends it, readRecord fetches the reply and wordsOf makes it checkable by
 * position.
 */
#include "Vxi11Records.h"

#include <arpa/inet.h>

#include <cstring>

#include "vxi11.h"

namespace vxi11test
{

std::string words(const std::vector<uint32_t>& values)
{
    std::string bytes;
    for (const uint32_t value : values)
    {
        const uint32_t word = htonl(value);
        bytes.append(reinterpret_cast<const char*>(&word), sizeof word);
    }
    return bytes;
}

std::vector<uint32_t> wordsOf(const std::string& bytes)
{
    std::vector<uint32_t> values(bytes.size() / 4);
    for (size_t i = 0; i < values.size(); ++i)
    {
        uint32_t word = 0;
        std::memcpy(&word, bytes.data() + i * 4, 4);
        values[i] = ntohl(word);
    }
    return values;
}

std::string record(const std::string& body)
{
    return words({0x80000000u | static_cast<uint32_t>(body.size())}) + body;
}

std::string callHeader(uint32_t xid, uint32_t rpcVersion, uint32_t program, uint32_t version,
                       uint32_t procedure)
{
    return words({xid, 0, rpcVersion, program, version, procedure, 0, 0, 0, 0});
}

std::string readRecord(instrumenttest::Client& client)
{
    // Fewer than 4 bytes yield no word, so a missing mark ends here without asking for a body.
    const std::vector<uint32_t> mark = wordsOf(client.bytes(4));
    return mark.empty() ? std::string() : client.bytes(mark[0] & 0x7FFFFFFFu);
}

std::string createLinkCall(uint32_t xid, uint32_t lockTimeoutMs)
{
    // clientId, lockDevice, lock_timeout, the device's name padded to a word.
    return record(callHeader(xid, 2, DEVICE_CORE, 1, create_link) +
                  words({1, 0, lockTimeoutMs, 5}) + std::string("inst0\0\0\0", 8));
}

// Expects no other reply outstanding, as the xid is not compared. The size is checked first
// because an RPC error reply can end after six words, before error and lid.
long linkOver(instrumenttest::Client& raw)
{
    raw.send(createLinkCall(1, 0));
    const std::vector<uint32_t> reply = wordsOf(readRecord(raw));
    // xid, REPLY, accepted, verifier (2), SUCCESS, error, lid, ...
    return reply.size() >= 8 && reply[5] == 0 && reply[6] == 0 ? static_cast<long>(reply[7]) : -1;
}

} // namespace vxi11test
