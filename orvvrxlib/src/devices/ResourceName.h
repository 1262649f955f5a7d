// Which names a simulated sensor may be attached under. The control socket
// lists the sensors one per line, before the line that ends its answer, so a
// name may neither break a line nor read as that last line.
#pragma once

#include <string_view>

namespace orvvrx
{

// Why the (trimmed) name is refused, or nullptr when it may be attached.
const char* resourceNameFault(std::string_view resource);

} // namespace orvvrx
