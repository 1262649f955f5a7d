// Firmware updates of simulated sensors. An update advances with time:
// erasing, writing, verifying, then finished, unless its plan stalls or fails
// it on the way; its state is worked out from the clock whenever it is asked
// for.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/Options.h"

namespace orvvrx
{

constexpr int32_t kUpdateIdle = 0;
constexpr int32_t kUpdateErasing = 1;
constexpr int32_t kUpdateWriting = 2;
constexpr int32_t kUpdateVerifying = 3;

constexpr int32_t kUpdateErrorInvalidImage = 1;
constexpr int32_t kUpdateErrorDisconnected = 3;

constexpr const char* kFirmwareMagic = "VRXFW";

struct FirmwareImage
{
    bool valid = false;
    std::string version; // may be empty
};

// VRX_ERR_FILE when the file cannot be read or is empty.
int64_t readFirmwareImage(const std::string& path, FirmwareImage& image);

struct UpdateStatus
{
    int32_t state = kUpdateIdle;
    int32_t progress = 0;
    int32_t error = 0;
    std::string info;
    bool finished = false;
};

class FirmwareUpdate
{
public:
    using Clock = std::chrono::steady_clock;

    FirmwareUpdate(uint64_t deviceId, FirmwareImage image, std::chrono::milliseconds duration,
                   UpdatePlan plan = UpdatePlan());

    uint64_t deviceId() const { return deviceId_; }
    // When the update stops running; never for one that stalls.
    Clock::time_point endTime() const;
    // Whether the sensor runs the image's firmware from endTime() on.
    bool installs() const { return ending_ == Ending::Complete; }
    UpdateStatus status() const;
    void deviceRemoved();
    // The text stays valid until the next call.
    const char* infoText();

private:
    enum class Ending
    {
        Complete,
        InvalidImage,
        Failed,
        Stalled,
    };

    UpdateStatus statusAt(Clock::time_point now) const;
    UpdateStatus endingStatus() const;
    double shareAt(Clock::time_point time) const;

    const uint64_t deviceId_;
    const FirmwareImage image_;
    const UpdatePlan plan_;
    const Clock::time_point start_;
    const std::chrono::milliseconds duration_;
    Ending ending_ = Ending::Complete;
    Clock::time_point stopTime_; // where the course ends or stalls
    mutable std::mutex mutex_;
    Clock::time_point lostAt_ = Clock::time_point::max();
    std::string infoText_;
};

class FirmwareUpdates
{
public:
    int64_t add(std::shared_ptr<FirmwareUpdate> update);
    std::shared_ptr<FirmwareUpdate> find(int64_t handle) const;
    std::shared_ptr<FirmwareUpdate> remove(int64_t handle);
    void deviceRemoved(uint64_t deviceId);
    void clear();

private:
    mutable std::mutex mutex_;
    std::map<int64_t, std::shared_ptr<FirmwareUpdate>> updates_;
    int64_t nextHandle_ = 0x7F0001;
};

} // namespace orvvrx
