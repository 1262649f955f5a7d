// The simulated sensors attached to the machine.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devices/DeviceMemory.h"

namespace orvvrx
{

struct DeviceInfo
{
    std::string resource;
    std::string model;
    std::string serial;
    std::string description;
    int64_t flag = 0;
};

struct Device
{
    uint64_t id = 0; // unique for the life of the process
    DeviceInfo info;
    bool busy = false;    // held by another program
    bool failing = false; // does not answer
    int64_t holder = 0;   // open session, kOpening while an open is under way
    DeviceMemory::Clock::time_point updateUntil{}; // held by a firmware update until then
    uint64_t update = 0;                           // that update's handle
    std::shared_ptr<DeviceMemory> memory;
};

constexpr int64_t kOpening = -1;
constexpr const char* kDefaultResource = "USB0::0x5652::0x0142::100417::INSTR";
constexpr const char* kDefaultFirmware = "2.23.3.0";
constexpr const char* kDevicesVariable = "ORVVRX_SIM_DEVICES";

// Not thread-safe: the library guards it with its own lock.
class DeviceRegistry
{
public:
    DeviceRegistry();

    // ORVVRX_SIM_DEVICES when set (even empty), otherwise the default sensor.
    void resetFromEnvironment();

    Device* find(std::string_view resource);
    Device* findById(uint64_t id);
    // False when the name is empty, refused (ResourceName.h) or already attached.
    bool add(std::string_view resource, int64_t flag);
    bool remove(uint64_t id);
    const std::vector<Device>& devices() const { return devices_; }

    static DeviceInfo describe(std::string_view resource, int64_t flag);

private:
    std::vector<Device> devices_;
    uint64_t nextId_ = 1;
};

} // namespace orvvrx
