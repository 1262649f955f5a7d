/*
 * Keeps the driver's shared state behind one mutex and turns driver, sensor and firmware-update
 * calls into changes of that state. An open reserves its device under the lock, waits without it,
 * then locks again and starts the session if the driver's generation is unchanged. A close moves
 * sessions and watches out of the shared state under the lock, then stops and joins them outside
 * it, because their threads may be waiting for that same lock. A worker stopped from its own
 * thread is parked and joined later from another one. The simulation controls at the end edit the
 * device list and inject faults, and reset() leaves the driver closed with its state set up
 * afresh.
 */
#include "runtime/Library.h"

#include <functional>
#include <stdexcept>
#include <thread>

#include "OrvVrxSim.h"
#include "control/ControlServer.h"
#include "devices/ResourceName.h"
#include "runtime/CallbackHolds.h"
#include "runtime/Callbacks.h"
#include "runtime/DeliveryCounters.h"
#include "sensor/ErrorTexts.h"
#include "runtime/LibraryThread.h"
#include "runtime/Options.h"
#include "sensor/TextUtil.h"

namespace orvvrx
{

namespace
{

// Stops the library's threads when the program ends without closing the
// driver, so that no callback runs into a program that is being torn down.
struct ExitGuard
{
    ~ExitGuard()
    {
        // exit() may be called from inside a callback, and this destructor then runs on a library
        // thread. A thread cannot join itself, so the shutdown is skipped in that case.
        if (!onLibraryThread())
        {
            Library::instance().shutdown();
        }
    }
};

ExitGuard g_exitGuard;

} // namespace

// The language runs the initialiser of a local static once, even when two threads arrive together,
// so both get the same object.
Library& Library::instance()
{
    // Never destroyed: threads parked at exit may still refer to it.
    static Library* library = new Library;
    return *library;
}

// Opening an open driver succeeds and keeps its sessions, snapshot and generation. The steps after
// the locked block run on repeated calls too, so a USB watch that could not start the first time
// is tried again.
int64_t Library::openDriver()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!driverOpen_)
        {
            driverOpen_ = true;
            // Opening and closing both advance the generation. An open that began before a close
            // therefore notices it even if the driver has been opened again in the meantime.
            ++driverGeneration_;
            watch_ = std::make_shared<DeviceWatch>();
        }
    }
    // startUsbWatch() and reapParked() lock mutex_ themselves, so the block above must have
    // released it; std::mutex is not recursive.
    startUsbWatch();
    reapParked();
    ControlServer::instance().startFromEnvironment();
    return VRX_SUCCESS;
}

// Succeeds once per open: a second close finds driverOpen_ false and gets VRX_ERR_NOT_OPEN. Of two
// threads closing at once, one detaches everything and the other gets that error.
int64_t Library::closeDriver()
{
    std::vector<std::shared_ptr<Worker>> workers;
    std::shared_ptr<real::UsbWatch> usb; // stopped outside the lock: it calls in
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!driverOpen_)
        {
            return VRX_ERR_NOT_OPEN;
        }
        detachAllLocked(workers, usb);
    }
    // The USB watch goes first, so that its thread no longer looks for lost instruments while the
    // sessions are being stopped.
    usb.reset();
    ControlServer::instance().stop();
    stopWorkers(std::move(workers));
    return VRX_SUCCESS;
}

// The caller must hold mutex_. Moving the pointers out means that later calls no longer find these
// sessions, while the vector keeps them alive until they are joined. The logs stay, so log() still
// answers for the closed handles.
void Library::detachAllLocked(std::vector<std::shared_ptr<Worker>>& workers,
                              std::shared_ptr<real::UsbWatch>& usb)
{
    usb = std::move(usb_);
    driverOpen_ = false;
    ++driverGeneration_;
    for (auto& item : sessions_)
    {
        workers.push_back(item.second);
    }
    sessions_.clear();
    for (auto& item : instruments_)
    {
        workers.push_back(item.second);
    }
    instruments_.clear();
    for (const auto& device : devices_.devices())
    {
        // Handles start at 0x10001, so a positive holder is a session. A sensor still being opened
        // is released by openSensor() itself when it sees the changed generation.
        if (device.holder > 0)
        {
            devices_.findById(device.id)->holder = 0;
        }
    }
    snapshot_.clear();
    if (watch_)
    {
        workers.push_back(watch_);
        watch_.reset();
    }
}

// Must be called without mutex_. All workers are asked to stop before the first join, so they wind
// down side by side and the wait is nearer to the slowest one than to the sum of them all.
void Library::stopWorkers(std::vector<std::shared_ptr<Worker>> workers)
{
    for (auto& worker : workers)
    {
        worker->requestStop();
    }
    for (auto& worker : workers)
    {
        // This happens when a callback closes its own session or the driver. Joining here would
        // wait for the current thread, so the worker is kept in parked_, which also keeps the
        // object alive while its thread is still returning through it.
        if (worker->runsOnCurrentThread())
        {
            std::lock_guard<std::mutex> lock(mutex_);
            parked_.push_back(std::move(worker));
        }
        else
        {
            worker->join();
        }
    }
    reapParked();
}

// Joins workers parked by earlier calls. They are first moved to a local list, because a join
// under mutex_ would block a thread that needs the lock to finish.
void Library::reapParked()
{
    std::vector<std::shared_ptr<Worker>> ready;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = parked_.begin(); it != parked_.end();)
        {
            // The caller may itself be a parked worker's thread; that entry stays for a later call
            // from elsewhere.
            if ((*it)->runsOnCurrentThread())
            {
                ++it;
            }
            else
            {
                ready.push_back(std::move(*it));
                it = parked_.erase(it);
            }
        }
    }
    for (auto& worker : ready)
    {
        worker->join();
    }
}

// Copies the device list into snapshot_, which deviceCount() and deviceInfo() read. Devices added
// or removed afterwards do not shift the indexes until this is called again. Simulated sensors
// come first, then USB instruments.
int64_t Library::lockDeviceList()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!driverOpen_)
    {
        return VRX_ERR_NOT_OPEN;
    }
    snapshot_.clear();
    for (const auto& device : devices_.devices())
    {
        snapshot_.push_back(device.info);
    }
    appendUsbInstrumentsLocked();
    return VRX_SUCCESS;
}

// Counts the snapshot, not the attached devices: before the first lockDeviceList() of an open
// driver the count is 0.
int64_t Library::deviceCount(int64_t& count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!driverOpen_)
    {
        return VRX_ERR_NOT_OPEN;
    }
    count = static_cast<int64_t>(snapshot_.size());
    return VRX_SUCCESS;
}

int64_t Library::deviceInfo(int64_t index, DeviceInfo& info)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!driverOpen_)
    {
        return VRX_ERR_NOT_OPEN;
    }
    // With two entries, indexes 0 and 1 are valid and 2 is refused. The sign is tested before the
    // cast to std::size_t, which would turn -1 into a huge index.
    if (index < 0 || index >= static_cast<int64_t>(snapshot_.size()))
    {
        return VRX_ERR_INVALID_INDEX;
    }
    info = snapshot_[static_cast<std::size_t>(index)];
    return VRX_SUCCESS;
}

// The device keeps its update handle until updateClose(), but the hold ends by itself at
// updateUntil. A program that never closes a finished update therefore does not block the sensor.
// The caller must hold mutex_.
bool Library::heldByUpdate(const Device& device) const
{
    return device.update != 0 && DeviceMemory::Clock::now() < device.updateUntil;
}

// A name in the simulated list takes precedence; anything else is tried as a real instrument. The
// simulated open runs in two locked phases with the delay between them, and session is written
// only on success.
int64_t Library::openSensor(const std::string& resource, int64_t& session)
{
    bool simulated = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        simulated = devices_.find(resource) != nullptr;
    }
    if (!simulated)
    {
        return openInstrument(resource, session);
    }
    uint64_t deviceId = 0;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!driverOpen_)
        {
            return VRX_ERR_NOT_OPEN;
        }
        Device* device = devices_.find(resource);
        if (device == nullptr)
        {
            return VRX_ERR_NOT_FOUND;
        }
        if (device->info.flag <= 0)
        {
            return VRX_ERR_OPEN_FAILED;
        }
        if (device->busy || device->holder != 0 || heldByUpdate(*device))
        {
            return VRX_ERR_IN_USE;
        }
        if (device->failing)
        {
            return VRX_ERR_OPEN_FAILED;
        }
        // Reserves the sensor for the delay: a second open or an update sees a non-zero holder and
        // gets VRX_ERR_IN_USE. Later returns must clear it or replace it with the handle, unless
        // the device is gone.
        device->holder = kOpening;
        deviceId = device->id;
        generation = driverGeneration_;
    }

    // A real sensor takes a moment to answer its first request.
    std::this_thread::sleep_for(std::chrono::milliseconds(options().openDelayMs));

    const Options current = options();
    std::lock_guard<std::mutex> lock(mutex_);
    // Looked up again by id, since the pointer from the first phase may be stale once the lock has
    // been released.
    Device* device = devices_.findById(deviceId);
    if (device == nullptr)
    {
        return VRX_ERR_NOT_FOUND;
    }
    // The flag alone is not enough. If the open began at generation 1, a close and a reopen give
    // 3: the driver is open again, but this open belongs to the earlier one and is refused.
    if (!driverOpen_ || generation != driverGeneration_)
    {
        device->holder = 0;
        return VRX_ERR_NOT_OPEN;
    }
    Session::Setup setup;
    setup.handle = nextHandle_++;
    setup.identity.resource = device->info.resource;
    setup.identity.model = device->info.model;
    setup.identity.serial = device->info.serial;
    setup.memory = device->memory;
    // Mixing in the name gives sensors different random sequences from one configured seed. Upper
    // case makes the seed the same however the name was written.
    setup.seed = current.seed ^ std::hash<std::string>()(toUpper(device->info.resource));
    setup.log = std::make_shared<SessionLog>();
    // The log and the handle are copied out here because setup is moved into the session below.
    const std::shared_ptr<SessionLog> log = setup.log;
    const int64_t handle = setup.handle;
    try
    {
        // The injected fault is used up by one open and takes the same path as a thread that fails
        // to start.
        if (failNextStart_)
        {
            failNextStart_ = false;
            throw std::runtime_error("injected failure to start a session");
        }
        auto started = std::make_shared<Session>(std::move(setup));
        sessions_[handle] = std::move(started);
    }
    catch (...)
    {
        // No thread, no session: the sensor stays free for the next open.
        device->holder = 0;
        return VRX_ERR_INTERNAL;
    }
    logs_[handle] = log;
    device->holder = handle;
    session = handle;
    return VRX_SUCCESS;
}

// Simulated and real sessions draw handles from one counter, so a handle is in at most one of the
// two maps. Erasing it under the lock makes a second close return VRX_ERR_INVALID_HANDLE. The stop
// follows outside the lock, and may come from the session's own callback.
int64_t Library::closeSensor(int64_t handle)
{
    std::shared_ptr<Session> closing;
    std::shared_ptr<InstrumentSession> instrument;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto real = instruments_.find(handle);
        const auto found = sessions_.find(handle);
        if (real != instruments_.end())
        {
            instrument = std::move(real->second);
            instruments_.erase(real);
        }
        else if (found == sessions_.end())
        {
            return VRX_ERR_INVALID_HANDLE;
        }
        else
        {
            closing = std::move(found->second);
            sessions_.erase(found);
            // If the device was removed while its session was open, no holder matches and nothing
            // needs releasing.
            for (const auto& device : devices_.devices())
            {
                if (device.holder == handle)
                {
                    devices_.findById(device.id)->holder = 0;
                }
            }
        }
    }
    if (instrument)
    {
        stopWorkers({instrument});
        return VRX_SUCCESS;
    }
    stopWorkers({closing});
    // A closed session's log is kept only while it holds something, so that
    // a program that reconnects again and again leaves nothing behind.
    std::shared_ptr<SessionLog> empty;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto log = logs_.find(handle);
    if (log != logs_.end() && log->second->commandCount() == 0 && log->second->blockCount() == 0)
    {
        empty = std::move(log->second); // freed after the lock
        logs_.erase(log);
    }
    return VRX_SUCCESS;
}

// The returned pointer shares ownership, so the session object outlives a close on another thread
// while the caller is still using it.
std::shared_ptr<OpenSession> Library::openSession(int64_t handle)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = sessions_.find(handle);
    if (found != sessions_.end())
    {
        return found->second;
    }
    const auto instrument = instruments_.find(handle);
    return instrument == instruments_.end() ? nullptr : instrument->second;
}

std::shared_ptr<Session> Library::session(int64_t handle)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = sessions_.find(handle);
    return found == sessions_.end() ? nullptr : found->second;
}

std::shared_ptr<SessionLog> Library::log(int64_t handle)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = logs_.find(handle);
    return found == logs_.end() ? nullptr : found->second;
}

// Starts a simulated firmware update. The device is checked before the file is read, so that a
// wrong name or a sensor in use is reported ahead of a bad file, and again afterwards, because
// another thread may have taken or removed it meanwhile.
int64_t Library::updateOpen(const std::string& resource, const std::string& file, int64_t& handle)
{
    FirmwareImage image;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!driverOpen_)
        {
            return VRX_ERR_NOT_OPEN;
        }
        const Device* device = devices_.find(resource);
        if (device == nullptr)
        {
            return realInstrumentLocked(resource) ? VRX_ERR_NOT_SUPPORTED : VRX_ERR_NOT_FOUND;
        }
        if (device->busy || device->holder != 0 || heldByUpdate(*device))
        {
            return VRX_ERR_IN_USE;
        }
        if (device->info.flag <= 0 || device->failing)
        {
            return VRX_ERR_OPEN_FAILED;
        }
    }
    // The file is read without the lock; the device is checked again below.
    if (const int64_t status = readFirmwareImage(file, image); status != VRX_SUCCESS)
    {
        return status;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Device* device = devices_.find(resource);
    if (device == nullptr)
    {
        return VRX_ERR_NOT_FOUND;
    }
    if (device->busy || device->holder != 0 || heldByUpdate(*device))
    {
        return VRX_ERR_IN_USE;
    }
    // Copied before the image is moved into the update, because it is needed again below.
    const std::string version = image.version;
    const Options current = options();
    auto update = std::make_shared<FirmwareUpdate>(
        device->id, std::move(image), std::chrono::milliseconds(current.updateDurationMs),
        current.updatePlan);
    handle = updates_.add(update);
    device->update = static_cast<uint64_t>(handle);
    device->updateUntil = update->endTime();
    // The new version takes effect at the end time without further calls. An update whose plan
    // does not install, or an image without a version, leaves the firmware as it is.
    if (update->installs() && !version.empty())
    {
        device->memory->scheduleFirmware(version, update->endTime());
    }
    return VRX_SUCCESS;
}

std::shared_ptr<FirmwareUpdate> Library::update(int64_t handle)
{
    return updates_.find(handle);
}

int64_t Library::updateClose(int64_t handle)
{
    const auto update = updates_.remove(handle);
    if (!update)
    {
        return VRX_ERR_INVALID_HANDLE;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Device* device = devices_.findById(update->deviceId());
    // Once an update's time is over, another may start on the same sensor before the first is
    // closed. Closing the older handle must then neither cancel nor release the newer one.
    if (device != nullptr && device->update == static_cast<uint64_t>(handle))
    {
        // Stopping an unfinished update leaves the old firmware in place.
        if (!update->status().finished)
        {
            device->memory->cancelFirmware();
        }
        device->update = 0;
    }
    return VRX_SUCCESS;
}

// Stops the threads first, then clears callbacks, counters and options, so that no session is
// still using them. nextHandle_ is not set back, so a handle from before the reset does not come
// to mean a new session.
int64_t Library::reset()
{
    // A library thread would be parked instead of joined and would go on running over the cleared
    // state.
    if (onLibraryThread())
    {
        return VRX_ERR_IN_USE;
    }
    shutdown();
    Callbacks::instance().clearAll();
    DeliveryCounters::instance().clear();
    resetOptions();
    clearInjectedErrorTexts();
    updates_.clear();
    SessionLog::resetFromEnvironment();
    std::map<int64_t, std::shared_ptr<SessionLog>> forgotten; // dropped after the lock
    std::lock_guard<std::mutex> lock(mutex_);
    devices_.resetFromEnvironment();
    snapshot_.clear();
    resourceOptions_.clear();
    failNextStart_ = false;
    forgotten.swap(logs_);
    return VRX_SUCCESS;
}

int64_t Library::addDevice(const std::string& resource, int64_t flag)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!devices_.add(resource, flag))
    {
        // add() gives no reason for refusing, so the name is examined again: an empty or malformed
        // one is an invalid argument, and any other refusal is reported as in use.
        const std::string_view name = trim(resource);
        return name.empty() || resourceNameFault(name) != nullptr ? VRX_ERR_INVALID_ARGUMENT
                                                                  : VRX_ERR_IN_USE;
    }
    if (watch_)
    {
        watch_->notifyChange();
    }
    return VRX_SUCCESS;
}

// Takes the device off the list at once, but its session stays in sessions_ so that the program
// can still close the handle. deviceLost() is called after the lock is released.
int64_t Library::removeDevice(const std::string& resource)
{
    std::shared_ptr<Session> lost;
    std::weak_ptr<DeviceWatch> watch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Device* device = devices_.find(resource);
        if (device == nullptr)
        {
            return VRX_ERR_NOT_FOUND;
        }
        const auto found = sessions_.find(device->holder);
        if (found != sessions_.end())
        {
            lost = found->second;
        }
        updates_.deviceRemoved(device->id);
        devices_.remove(device->id);
        // Without a session there is no error to wait for, so the change is announced immediately.
        if (watch_ && !lost)
        {
            watch_->notifyChange();
        }
        watch = watch_;
    }
    if (lost)
    {
        // A program that closes the session when it hears of the removal
        // must have heard the session's error first: the notice waits for it.
        lost->deviceLost(
            [watch]
            {
                // The weak pointer lets the driver close while the notice is pending; the notice
                // is then dropped.
                if (const auto current = watch.lock())
                {
                    current->notifyChange();
                }
            });
    }
    return VRX_SUCCESS;
}

int64_t Library::setDeviceBusy(const std::string& resource, bool busy)
{
    return setDeviceFlag(resource, &Device::busy, busy);
}

int64_t Library::setDeviceFailing(const std::string& resource, bool failing)
{
    return setDeviceFlag(resource, &Device::failing, failing);
}

// The member pointer selects which flag to set, so both setters share one lookup. An open session
// is left alone; openSensor() and updateOpen() consult the flags at their next call.
int64_t Library::setDeviceFlag(const std::string& resource, bool Device::*flag, bool value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Device* device = devices_.find(resource);
    if (device == nullptr)
    {
        return VRX_ERR_NOT_FOUND;
    }
    device->*flag = value;
    return VRX_SUCCESS;
}

std::vector<Device> Library::attachedDevices()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return devices_.devices();
}

int64_t Library::sessionOf(const std::string& resource, int64_t& session)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Device* device = devices_.find(resource);
    if (device == nullptr)
    {
        return VRX_ERR_NOT_FOUND;
    }
    // Covers a free sensor as well as one whose open has not finished.
    if (device->holder <= 0)
    {
        return VRX_ERR_INVALID_HANDLE;
    }
    session = device->holder;
    return VRX_SUCCESS;
}

// The sessions are copied out so that the restarts run without the lock; a session closed
// meanwhile stays alive through its copy.
void Library::restartKeepAlives()
{
    std::vector<std::shared_ptr<Session>> open;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& item : sessions_)
        {
            open.push_back(item.second);
        }
    }
    for (auto& session : open)
    {
        session->restartKeepAlive();
    }
}

// The handle matters only for the session-thread fault. That one is injected after the lock is
// released, while the other two are settled under it.
int64_t Library::injectFault(int64_t fault, int64_t handle)
{
    std::shared_ptr<Session> target;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        switch (fault)
        {
        case VRX_SIM_FAULT_SESSION_START:
            failNextStart_ = true;
            return VRX_SUCCESS;
        case VRX_SIM_FAULT_WATCH_THREAD:
            if (!watch_)
            {
                return VRX_ERR_NOT_OPEN;
            }
            watch_->injectFault();
            return VRX_SUCCESS;
        case VRX_SIM_FAULT_SESSION_THREAD:
        {
            const auto found = sessions_.find(handle);
            if (found == sessions_.end())
            {
                return VRX_ERR_INVALID_HANDLE;
            }
            target = found->second;
            break;
        }
        default:
            return VRX_ERR_INVALID_ARGUMENT;
        }
    }
    return target->injectFault();
}

// Also works with the driver closed: the worker list is then empty, but held callbacks are
// released, the control server is stopped and parked workers are joined.
void Library::shutdown()
{
    // A held callback would keep its thread from being joined.
    CallbackHolds::instance().releaseAll();
    std::vector<std::shared_ptr<Worker>> workers;
    std::shared_ptr<real::UsbWatch> usb;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (driverOpen_)
        {
            detachAllLocked(workers, usb);
        }
    }
    usb.reset();
    ControlServer::instance().stop();
    stopWorkers(std::move(workers));
}

} // namespace orvvrx
