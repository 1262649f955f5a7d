#include "devices/FirmwareUpdate.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>

#include "OrvVrxLib.h"

namespace orvvrx
{

namespace
{

// Shares of the duration: erasing, then writing, then verifying.
constexpr double kEraseEnd = 0.10;
constexpr double kWriteEnd = 0.85;
constexpr std::size_t kHeaderBytes = 64;

int32_t progressAt(double fraction)
{
    return static_cast<int32_t>(std::clamp(fraction * 100.0, 0.0, 100.0));
}

} // namespace

int64_t readFirmwareImage(const std::string& path, FirmwareImage& image)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        return VRX_ERR_FILE;
    }
    char header[kHeaderBytes] = {};
    file.read(header, sizeof(header));
    const auto count = static_cast<std::size_t>(file.gcount());
    if (count == 0)
    {
        return VRX_ERR_FILE; // empty, or a folder
    }
    const std::size_t magic = std::strlen(kFirmwareMagic);
    image.valid = count >= magic && std::memcmp(header, kFirmwareMagic, magic) == 0;
    image.version.clear();
    if (image.valid)
    {
        std::size_t pos = magic;
        while (pos < count && header[pos] == ' ')
        {
            ++pos;
        }
        while (pos < count &&
               (std::isdigit(static_cast<unsigned char>(header[pos])) || header[pos] == '.'))
        {
            image.version += header[pos++];
        }
    }
    return VRX_SUCCESS;
}

FirmwareUpdate::FirmwareUpdate(uint64_t deviceId, FirmwareImage image,
                               std::chrono::milliseconds duration)
    : deviceId_(deviceId), image_(std::move(image)), start_(Clock::now()),
      duration_(std::max(duration, std::chrono::milliseconds(1)))
{
}

FirmwareUpdate::Clock::time_point FirmwareUpdate::endTime() const
{
    // An invalid image is noticed when writing begins.
    const double share = image_.valid ? 1.0 : kEraseEnd;
    return start_ + std::chrono::duration_cast<Clock::duration>(duration_ * share);
}

UpdateStatus FirmwareUpdate::status() const
{
    return statusAt(Clock::now());
}

void FirmwareUpdate::deviceRemoved()
{
    std::lock_guard<std::mutex> lock(mutex_);
    lostAt_ = std::min(lostAt_, Clock::now());
}

const char* FirmwareUpdate::infoText()
{
    UpdateStatus current = status();
    std::lock_guard<std::mutex> lock(mutex_);
    infoText_ = std::move(current.info);
    return infoText_.c_str();
}

UpdateStatus FirmwareUpdate::statusAt(Clock::time_point now) const
{
    Clock::time_point lostAt;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lostAt = lostAt_;
    }
    const Clock::time_point end = endTime();
    const Clock::time_point seen = std::min(now, lostAt);
    const double fraction =
        std::chrono::duration<double>(seen - start_) / std::chrono::duration<double>(duration_);

    UpdateStatus status;
    if (lostAt < end && now >= lostAt)
    {
        status.finished = true;
        status.progress = std::max(1, progressAt(fraction));
        status.error = kUpdateErrorDisconnected;
        status.info = "Sensor disconnected during the update";
        return status;
    }
    if (now >= end)
    {
        status.finished = true;
        if (!image_.valid)
        {
            status.progress = progressAt(kEraseEnd);
            status.error = kUpdateErrorInvalidImage;
            status.info =
                std::string("Firmware file invalid: it does not start with ") + kFirmwareMagic;
            return status;
        }
        status.progress = 100;
        status.info = image_.version.empty() ? std::string("Update complete")
                                             : "Update complete, firmware " + image_.version;
        return status;
    }
    status.progress = progressAt(fraction);
    if (fraction < kEraseEnd)
    {
        status.state = kUpdateErasing;
        status.info = "Erasing flash";
    }
    else if (fraction < kWriteEnd)
    {
        status.state = kUpdateWriting;
        status.info = "Writing firmware image";
    }
    else
    {
        status.state = kUpdateVerifying;
        status.info = "Verifying firmware image";
    }
    return status;
}

int64_t FirmwareUpdates::add(std::shared_ptr<FirmwareUpdate> update)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const int64_t handle = nextHandle_++;
    updates_[handle] = std::move(update);
    return handle;
}

std::shared_ptr<FirmwareUpdate> FirmwareUpdates::find(int64_t handle) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = updates_.find(handle);
    return found == updates_.end() ? nullptr : found->second;
}

std::shared_ptr<FirmwareUpdate> FirmwareUpdates::remove(int64_t handle)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = updates_.find(handle);
    if (found == updates_.end())
    {
        return nullptr;
    }
    auto update = std::move(found->second);
    updates_.erase(found);
    return update;
}

void FirmwareUpdates::deviceRemoved(uint64_t deviceId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& item : updates_)
    {
        if (item.second->deviceId() == deviceId)
        {
            item.second->deviceRemoved();
        }
    }
}

void FirmwareUpdates::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    updates_.clear();
}

} // namespace orvvrx
