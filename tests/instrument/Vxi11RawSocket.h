// A plain TCP client for calls the RPC library would not send: raw
// records, broken records, clients that never read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vxi11test
{

class RawSocket
{
public:
    explicit RawSocket(uint16_t port, int receiveBuffer = 0);
    ~RawSocket();
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    int fd() const { return fd_; }
    bool sendAll(const std::string& bytes);
    // One whole reply record (empty when the server closed or 10 s passed).
    std::string readRecord();
    // Whether the server closed (or reset) the connection within 10 s;
    // reads nothing.
    bool waitClosed();
    void close();

private:
    int fd_ = -1;
};

// Record marking: one last fragment.
std::string record(const std::string& body);
std::string words(const std::vector<uint32_t>& values);
// A call with AUTH_NONE credentials, before its arguments.
std::string callHeader(uint32_t xid, uint32_t rpcVersion, uint32_t program, uint32_t version,
                       uint32_t procedure);
std::vector<uint32_t> wordsOf(const std::string& bytes);

} // namespace vxi11test
