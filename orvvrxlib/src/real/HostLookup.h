// Host names to addresses within a deadline: the system's resolver may wait
// far longer for a name server that does not answer.
#pragma once

#include <netdb.h>

#include <cstdint>
#include <memory>
#include <string>

#include "real/Transport.h"

namespace orvvrx::real
{

using Addresses = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

// The TCP addresses of host, port; 0, VRX_ERR_NAME_NOT_FOUND, or
// VRX_ERR_CONNECT_TIMEOUT when the deadline came first.
int64_t lookUpHost(const std::string& host, uint16_t port, Clock::time_point deadline,
                   Addresses& addresses);

} // namespace orvvrx::real
