#include "support/sim_sensors.h"

#include <gtest/gtest.h>
#include <OrvVrxLib.h>
#include <OrvVrxSim.h>

namespace vrxtest
{

const char* const kDefaultSensor = "USB0::0x5652::0x0142::100417::INSTR";

void ResetSensors(const std::vector<std::string>& resources)
{
    ASSERT_EQ(VrxSimReset(), 0);
    // The list can be read only with the driver open; nothing is registered
    // for device changes after the reset, so removals notify no one.
    VrxOpenDriver();
    VrxLockDeviceList();
    int64_t count = 0;
    VrxGetDeviceListLength(&count);
    std::vector<std::string> attached;
    for (int64_t index = 0; index < count; ++index)
    {
        char name[128] = {};
        VrxGetResourceName(index, name, sizeof name);
        attached.emplace_back(name);
    }
    for (const std::string& name : attached)
    {
        ASSERT_EQ(VrxSimRemoveDevice(name.c_str()), 0);
    }
    VrxCloseDriver();
    for (const std::string& name : resources)
    {
        ASSERT_EQ(VrxSimAddDevice(name.c_str(), 1), 0);
    }
}

} // namespace vrxtest
