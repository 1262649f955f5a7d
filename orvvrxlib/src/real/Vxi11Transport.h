// An instrument's VXI-11 core channel: ONC RPC calls that carry program
// messages with an END mark.
#pragma once

#include <cstdint>

#include "real/OpenResult.h"
#include "real/RealResource.h"

namespace orvvrx::real
{

// Asks the host's portmapper (port 111) for the core channel's port, then
// opens a link to the resource's device.
OpenResult openVxi11(const RealResource& resource, Clock::time_point deadline);
// The same with the portmapper on another port.
OpenResult openVxi11ThroughPortmapper(const RealResource& resource, uint16_t portmapperPort,
                                      Clock::time_point deadline);
// The core channel on a known port, the portmapper left out.
OpenResult openVxi11At(const RealResource& resource, uint16_t port, Clock::time_point deadline);

} // namespace orvvrx::real
