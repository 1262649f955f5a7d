// ONC RPC records written and read by hand, for calls the RPC library
// would not send.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ServerFixture.h"

namespace vxi11test
{

// Record marking: one last fragment.
std::string record(const std::string& body);
std::string words(const std::vector<uint32_t>& values);
std::vector<uint32_t> wordsOf(const std::string& bytes);
// A call with AUTH_NONE credentials, before its arguments.
std::string callHeader(uint32_t xid, uint32_t rpcVersion, uint32_t program, uint32_t version,
                       uint32_t procedure);
// One whole reply record's body; empty on time-out or close.
std::string readRecord(instrumenttest::Client& client);
// A create_link of inst0 that waits up to lockTimeoutMs for the sensor.
std::string createLinkCall(uint32_t xid, uint32_t lockTimeoutMs);
// Creates a link over a raw connection; its id, or -1.
long linkOver(instrumenttest::Client& raw);

} // namespace vxi11test
