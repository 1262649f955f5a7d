// The core channel's entry in the local portmapper, where clients look up
// its port.
#ifndef ORVVRX_INSTRUMENT_VXI11_PORTMAP_H
#define ORVVRX_INSTRUMENT_VXI11_PORTMAP_H

#include <cstdint>

#include "Vxi11Server.h"

namespace orvvrx::instrument
{

Vxi11Server::Portmap registerAtPortmapper(uint16_t port);
void unregisterFromPortmapper();

} // namespace orvvrx::instrument

#endif
