// What a sensor keeps across sessions: its calibration block and firmware
// version. Shared by the device list, the sensor's sessions and updates.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace orvvrx
{

class DeviceMemory
{
public:
    using Clock = std::chrono::steady_clock;

    DeviceMemory(std::vector<uint8_t> calibration, std::string firmware);

    std::vector<uint8_t> calibration() const;
    void setCalibration(std::vector<uint8_t> block);

    // The running firmware; a finished update's version once its time has come.
    std::string firmware() const;
    void scheduleFirmware(std::string version, Clock::time_point at);
    void cancelFirmware();

private:
    mutable std::mutex mutex_;
    std::vector<uint8_t> calibration_;
    mutable std::string firmware_;
    mutable std::string pendingFirmware_;
    Clock::time_point pendingAt_{};
};

} // namespace orvvrx
