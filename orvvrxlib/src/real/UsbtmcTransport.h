// A USBTMC instrument through the kernel's usbtmc driver (/dev/usbtmcN): the
// driver adds and strips the message headers; a response ends where the
// instrument set EOM.
#pragma once

#include <string>

#include "real/OpenResult.h"

namespace orvvrx::real
{

OpenResult openUsbtmc(const std::string& node, Clock::time_point deadline);

} // namespace orvvrx::real
