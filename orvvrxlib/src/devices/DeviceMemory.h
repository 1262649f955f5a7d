// What a sensor keeps across sessions while it stays plugged in: its
// settings, calibration block and firmware version. Shared by the device
// list, the sensor's sessions and updates.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sensor/SensorSettings.h"

namespace orvvrx
{

class DeviceMemory
{
public:
    using Clock = std::chrono::steady_clock;

    using Block = std::shared_ptr<const std::vector<uint8_t>>;

    DeviceMemory(std::vector<uint8_t> calibration, std::string firmware, std::string name);

    Block calibration() const;
    void setCalibration(Block block);
    void setCalibration(std::vector<uint8_t> block);

    SensorSettings settings() const;
    void storeSettings(const SensorSettings& settings);

    // The running firmware; a finished update's version once its time has come.
    std::string firmware() const;
    void scheduleFirmware(std::string version, Clock::time_point at);
    void cancelFirmware();

private:
    mutable std::mutex mutex_;
    Block calibration_;
    SensorSettings settings_;
    mutable std::string firmware_;
    mutable std::string pendingFirmware_;
    Clock::time_point pendingAt_{};
};

} // namespace orvvrx
