/*
 * Reads the header of a firmware file and plays an update as a function of time, without a thread.
 * The constructor settles once how and when the course ends, and each status is then computed from
 * the clock, that ending and the moment the sensor was lost. FirmwareUpdates hands out shared
 * pointers by handle, so an update already found stays usable after it is removed from the map.
 */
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

// Where each phase of a failure plan begins: at once, erasing, writing,
// verifying.
constexpr double kPhaseStart[] = {0.0, 0.0, kEraseEnd, kWriteEnd};
// Indexed by the plan's failPhase, like kPhaseStart; completes the text "Update failed ".
constexpr const char* kPhaseFailure[] = {"to start", "while erasing flash", "while writing",
                                         "while verifying"};
// Indexed by the kUpdate state constants, 0 to 3.
constexpr const char* kStateInfo[] = {"Update waiting", "Erasing flash", "Writing firmware image",
                                      "Verifying firmware image"};

int32_t progressAt(double fraction)
{
    // The cast cuts fractions off, so 99.9 percent shows as 99.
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
    // A file shorter than the header sets the stream's fail state, so the byte count decides, not
    // the stream.
    const auto count = static_cast<std::size_t>(file.gcount());
    if (count == 0)
    {
        return VRX_ERR_FILE; // empty, or a folder
    }
    const std::size_t magic = std::strlen(kFirmwareMagic);
    // A wrong magic still returns VRX_SUCCESS; the update itself reports it later. The length is
    // tested first so that only bytes read from the file are compared.
    image.valid = count >= magic && std::memcmp(header, kFirmwareMagic, magic) == 0;
    image.version.clear();
    if (image.valid)
    {
        std::size_t pos = magic;
        while (pos < count && header[pos] == ' ')
        {
            ++pos;
        }
        // Takes digits and dots up to the first other character or the end of the header: "VRXFW
        // 2.24.0" gives "2.24.0".
        while (pos < count &&
               (std::isdigit(static_cast<unsigned char>(header[pos])) || header[pos] == '.'))
        {
            image.version += header[pos++];
        }
    }
    return VRX_SUCCESS;
}

// The duration is at least 1 ms because shareAt() divides by it.
FirmwareUpdate::FirmwareUpdate(uint64_t deviceId, FirmwareImage image,
                               std::chrono::milliseconds duration, UpdatePlan plan)
    : deviceId_(deviceId), image_(std::move(image)), plan_(plan), start_(Clock::now()),
      duration_(std::max(duration, std::chrono::milliseconds(1)))
{
    // Whatever the course reaches first ends it; on a tie the plans win over
    // the image, since a test asked for them, and a failure over a stall.
    double share = 1.0;
    const auto earlier = [&](bool applies, double at, Ending ending)
    {
        // With <= a later call wins a tie, so the order of the calls below sets the precedence. A
        // stall at 50 percent still beats a failure at 0.85, as it comes first.
        if (applies && at <= share)
        {
            share = at;
            ending_ = ending;
        }
    };
    // An invalid image is noticed when writing begins.
    earlier(!image_.valid, kEraseEnd, Ending::InvalidImage);
    earlier(plan_.stallState >= 0, plan_.stallProgress / 100.0, Ending::Stalled);
    if (plan_.failPhase >= 0)
    {
        // failPhase is used as an index and must not exceed 3; a negative value means no failure.
        earlier(true, kPhaseStart[plan_.failPhase], Ending::Failed);
    }
    // A 10 s update that fails on verifying stops 8.5 s after its start.
    stopTime_ = start_ + std::chrono::duration_cast<Clock::duration>(duration_ * share);
}

FirmwareUpdate::Clock::time_point FirmwareUpdate::endTime() const
{
    return ending_ == Ending::Stalled ? Clock::time_point::max() : stopTime_;
}

double FirmwareUpdate::shareAt(Clock::time_point time) const
{
    return std::chrono::duration<double>(time - start_) / std::chrono::duration<double>(duration_);
}

UpdateStatus FirmwareUpdate::status() const
{
    return statusAt(Clock::now());
}

void FirmwareUpdate::deviceRemoved()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The earliest loss counts; repeated calls do not move it.
    lostAt_ = std::min(lostAt_, Clock::now());
}

const char* FirmwareUpdate::infoText()
{
    // Must come before the lock: status() takes the same mutex, which is not recursive.
    UpdateStatus current = status();
    std::lock_guard<std::mutex> lock(mutex_);
    infoText_ = std::move(current.info);
    return infoText_.c_str();
}

UpdateStatus FirmwareUpdate::statusAt(Clock::time_point now) const
{
    Clock::time_point lostAt;
    {
        // Only lostAt_ needs the lock here; the other members read below do not change after
        // construction.
        std::lock_guard<std::mutex> lock(mutex_);
        lostAt = lostAt_;
    }
    UpdateStatus status;
    // A loss counts only before the end. Unplugged 5 s into a full 10 s update, it shows 50
    // percent and the disconnect error; unplugged after 10 s, it stays complete. For a stall
    // endTime() is the maximum, so a loss counts at any time.
    if (lostAt < endTime() && now >= lostAt)
    {
        status.finished = true;
        // A stall keeps what it showed, even "not started".
        status.progress = ending_ == Ending::Stalled && lostAt >= stopTime_
                              ? plan_.stallProgress
                              : std::max(1, progressAt(shareAt(lostAt)));
        status.error = kUpdateErrorDisconnected;
        status.info = "Sensor disconnected during the update";
        return status;
    }
    // Past this test the fraction is below 1, as stopTime_ is never later than the full duration.
    if (now >= stopTime_)
    {
        return endingStatus();
    }
    const double fraction = shareAt(now);
    status.progress = progressAt(fraction);
    // A boundary belongs to the phase it starts: exactly 0.10 is already writing.
    status.state = fraction < kEraseEnd   ? kUpdateErasing
                   : fraction < kWriteEnd ? kUpdateWriting
                                          : kUpdateVerifying;
    status.info = kStateInfo[status.state];
    return status;
}

UpdateStatus FirmwareUpdate::endingStatus() const
{
    UpdateStatus status;
    switch (ending_)
    {
    // finished stays false, so a stalled update looks as if it were still running.
    case Ending::Stalled:
        status.state = plan_.stallState;
        status.progress = plan_.stallProgress;
        status.info = kStateInfo[plan_.stallState];
        return status;
    case Ending::Failed:
        status.finished = true;
        // Shows the start of the failed phase: failPhase 2 gives 10 percent and "while writing".
        status.progress = progressAt(kPhaseStart[plan_.failPhase]);
        status.error = plan_.failError;
        status.info = std::string("Update failed ") + kPhaseFailure[plan_.failPhase] + ", error " +
                      std::to_string(plan_.failError);
        return status;
    case Ending::InvalidImage:
        status.finished = true;
        status.progress = progressAt(kEraseEnd);
        status.error = kUpdateErrorInvalidImage;
        status.info =
            std::string("Firmware file invalid: it does not start with ") + kFirmwareMagic;
        return status;
    case Ending::Complete:
        break;
    }
    // state keeps its default, kUpdateIdle, as in the other finished endings.
    status.finished = true;
    status.progress = 100;
    status.info = image_.version.empty() ? std::string("Update complete")
                                         : "Update complete, firmware " + image_.version;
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
    // Moved out before the erase, so the caller can still use the update.
    auto update = std::move(found->second);
    updates_.erase(found);
    return update;
}

void FirmwareUpdates::deviceRemoved(uint64_t deviceId)
{
    // Locks the map first, then each update's own mutex; FirmwareUpdate never calls back into the
    // map, so the order cannot reverse.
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
    // nextHandle_ goes on counting, so old handles do not match later updates.
    updates_.clear();
}

} // namespace orvvrx
