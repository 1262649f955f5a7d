/*
 * Holds one sensor's calibration, settings and firmware version behind a single mutex, so threads
 * sharing the object see each value whole. A scheduled firmware version is taken over by
 * firmware() itself, not by a timer.
 */
#include "devices/DeviceMemory.h"

namespace orvvrx
{

DeviceMemory::DeviceMemory(std::vector<uint8_t> calibration, std::string firmware, std::string name)
    : calibration_(std::make_shared<const std::vector<uint8_t>>(std::move(calibration))),
      settings_(std::move(name)), firmware_(std::move(firmware))
{
}

DeviceMemory::Block DeviceMemory::calibration() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calibration_;
}

void DeviceMemory::setCalibration(Block block)
{
    std::lock_guard<std::mutex> lock(mutex_);
    calibration_ = std::move(block);
}

void DeviceMemory::setCalibration(std::vector<uint8_t> block)
{
    // Wrapped before the other overload takes the lock; readers holding the former block keep it
    // unchanged.
    setCalibration(std::make_shared<const std::vector<uint8_t>>(std::move(block)));
}

SensorSettings DeviceMemory::settings() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

void DeviceMemory::storeSettings(const SensorSettings& settings)
{
    std::lock_guard<std::mutex> lock(mutex_);
    settings_ = settings;
}

std::string DeviceMemory::firmware() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty pendingFirmware_ means nothing is scheduled. The members are mutable because this
    // const getter makes the switch.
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
    // Drops only a version that firmware() has not taken over yet.
    pendingFirmware_.clear();
}

} // namespace orvvrx
