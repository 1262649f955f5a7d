// Opens the link a real instrument's resource names, within a deadline.
#pragma once

#include <string>

#include "real/OpenResult.h"
#include "real/RealResource.h"

namespace orvvrx::real
{

// usbNode: the USBTMC device node the USB resource was found at.
OpenResult openTransport(const RealResource& resource, const ResourceOptions& options,
                         const std::string& usbNode, Clock::time_point deadline);

} // namespace orvvrx::real
