// What opening a real instrument's link gives: the link, or the reason as
// one of the library's statuses.
#pragma once

#include <cstdint>
#include <memory>

#include "real/Transport.h"

namespace orvvrx::real
{

struct OpenResult
{
    std::unique_ptr<Transport> transport;
    int64_t status = 0;
};

} // namespace orvvrx::real
