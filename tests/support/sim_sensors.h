// Sets up the simulated sensors a test starts with.
#pragma once

#include <string>
#include <vector>

namespace vrxtest
{

// The sensor the simulated library lists after a reset.
extern const char* const kDefaultSensor;

// Resets the simulated library and leaves exactly these sensors attached, in
// this order, with flag 1. The driver is left closed.
void ResetSensors(const std::vector<std::string>& resources);

} // namespace vrxtest
