/*
 * Pairs the owned link from an open with its status.
 */
#pragma once
#include <cstdint>
#include <memory>
#include "real/Transport.h"
namespace orvvrx::real {
struct OpenResult { std::unique_ptr<Transport> transport; int64_t status = 0; };
}
