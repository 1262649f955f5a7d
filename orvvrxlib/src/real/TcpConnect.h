// A TCP connection to host:port made within a deadline, failing with the
// reason the user can act on rather than after the system's own time-out.
#pragma once

#include <cstdint>
#include <string>

#include "real/Transport.h"

namespace orvvrx::real
{

struct TcpConnection
{
    int fd = -1;        // a blocking socket with TCP_NODELAY; the caller closes it
    int64_t status = 0; // 0, or VRX_ERR_REFUSED, _NO_ROUTE, _NAME_NOT_FOUND, _CONNECT_TIMEOUT, _IO
};

// Looks the host up and tries each of its addresses in turn; both the lookup
// and the connects end at the deadline.
TcpConnection connectTcp(const std::string& host, uint16_t port, Clock::time_point deadline);

} // namespace orvvrx::real
