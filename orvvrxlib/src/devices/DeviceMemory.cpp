#include "devices/DeviceMemory.h"

namespace orvvrx
{

DeviceMemory::DeviceMemory(std::vector<uint8_t> calibration, std::string firmware)
    : calibration_(std::move(calibration)), firmware_(std::move(firmware))
{
}

std::vector<uint8_t> DeviceMemory::calibration() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calibration_;
}

void DeviceMemory::setCalibration(std::vector<uint8_t> block)
{
    std::lock_guard<std::mutex> lock(mutex_);
    calibration_ = std::move(block);
}

std::string DeviceMemory::firmware() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pendingFirmware_.empty() && Clock::now() >= pendingAt_)
    {
        firmware_ = pendingFirmware_;
        pendingFirmware_.clear();
    }
    return firmware_;
}

void DeviceMemory::scheduleFirmware(std::string version, Clock::time_point at)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pendingFirmware_ = std::move(version);
    pendingAt_ = at;
}

void DeviceMemory::cancelFirmware()
{
    std::lock_guard<std::mutex> lock(mutex_);
    pendingFirmware_.clear();
}

} // namespace orvvrx
