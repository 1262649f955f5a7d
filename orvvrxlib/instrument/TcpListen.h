// Where the server's TCP transports listen.
#ifndef ORVVRX_INSTRUMENT_TCP_LISTEN_H
#define ORVVRX_INSTRUMENT_TCP_LISTEN_H

#include <cstdint>
#include <string>

namespace orvvrx::instrument
{

// host:port or host or port; false when it is neither.
bool parseHostPort(const std::string& text, std::string& host, uint16_t& port);
// A listening TCP socket, non-blocking, and the port it took (port 0: any
// free one); -1 with the reason.
int listenTcp(const std::string& host, uint16_t port, uint16_t& bound, std::string& why);

} // namespace orvvrx::instrument

#endif
