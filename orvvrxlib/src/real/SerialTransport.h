// A serial line (ASRL<path>::INSTR): a plain byte stream in raw mode with the
// line settings of the resource options. No end mark: the terminations
// found in the bytes end a response.
#pragma once

#include <termios.h>

#include <optional>

#include "real/OpenResult.h"
#include "real/RealResource.h"

namespace orvvrx::real
{

// The line is held exclusively until the transport goes. A pseudo-terminal
// counts as a serial line; settings it cannot take are left as they are.
// The line's terminal settings for the options, made from its current ones;
// nothing when the baud rate is not one a line knows.
std::optional<termios> lineSettings(const termios& current, const ResourceOptions& options);

OpenResult openSerial(const RealResource& resource, const ResourceOptions& options,
                      Clock::time_point deadline);

} // namespace orvvrx::real
