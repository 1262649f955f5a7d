// The driver's global state: open flag, device list and its snapshot,
// sessions, logs and firmware updates. Its lock is never held while a user
// callback runs or while a library thread is joined.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/DeviceRegistry.h"
#include "runtime/DeviceWatch.h"
#include "devices/FirmwareUpdate.h"
#include "real/RealResource.h"
#include "runtime/InstrumentSession.h"
#include "runtime/Session.h"
#include "runtime/SessionLog.h"

namespace orvvrx
{

namespace real
{
class UsbWatch;
}

class Library
{
public:
    static Library& instance();

    int64_t openDriver();
    int64_t closeDriver();

    int64_t lockDeviceList();
    int64_t deviceCount(int64_t& count);
    int64_t deviceInfo(int64_t index, DeviceInfo& info);

    int64_t openSensor(const std::string& resource, int64_t& session);
    int64_t closeSensor(int64_t session);
    // Open sessions only; nullptr for unknown or closed handles.
    std::shared_ptr<OpenSession> openSession(int64_t handle);
    // The same, of simulated sensors only.
    std::shared_ptr<Session> session(int64_t handle);
    int64_t setResourceOptions(const std::string& resource, const std::string& options);
    // Also after the session closed, until reset().
    std::shared_ptr<SessionLog> log(int64_t handle);

    int64_t updateOpen(const std::string& resource, const std::string& file, int64_t& handle);
    std::shared_ptr<FirmwareUpdate> update(int64_t handle);
    int64_t updateClose(int64_t handle);

    // Control of the simulation.
    int64_t reset();
    int64_t addDevice(const std::string& resource, int64_t flag);
    int64_t removeDevice(const std::string& resource);
    int64_t setDeviceBusy(const std::string& resource, bool busy);
    int64_t setDeviceFailing(const std::string& resource, bool failing);
    int64_t sessionOf(const std::string& resource, int64_t& session);
    // A copy of the attached devices, for the control socket's listing.
    std::vector<Device> attachedDevices();
    void restartKeepAlives();
    int64_t injectFault(int64_t fault, int64_t session);

    // Closes every session and stops every thread without calling anyone
    // back; for process exit and reset.
    void shutdown();

private:
    Library() = default;

    // Takes everything that has to stop out of the shared state; the caller
    // stops it outside the lock with stopWorkers().
    void detachAllLocked(std::vector<std::shared_ptr<Worker>>& workers,
                         std::shared_ptr<real::UsbWatch>& usb);
    void stopWorkers(std::vector<std::shared_ptr<Worker>> workers);
    void reapParked();
    bool heldByUpdate(const Device& device) const;
    int64_t setDeviceFlag(const std::string& resource, bool Device::*flag, bool value);
    // Real instruments (LibraryInstruments.cpp).
    int64_t openInstrument(const std::string& resource, int64_t& session);
    void startUsbWatch();
    void appendUsbInstrumentsLocked();
    bool realInstrumentLocked(const std::string& resource) const;
    void usbChanged();

    std::mutex mutex_;
    bool driverOpen_ = false;
    uint64_t driverGeneration_ = 0;
    DeviceRegistry devices_;
    std::vector<DeviceInfo> snapshot_;
    std::map<int64_t, std::shared_ptr<Session>> sessions_;
    std::map<int64_t, std::shared_ptr<SessionLog>> logs_;
    std::map<int64_t, std::shared_ptr<InstrumentSession>> instruments_;
    std::vector<std::string> openingInstruments_; // upper case, while their links connect
    std::map<std::string, real::ResourceOptions> resourceOptions_; // by upper-case resource
    std::shared_ptr<real::UsbWatch> usb_;
    std::shared_ptr<DeviceWatch> watch_;
    std::vector<std::shared_ptr<Worker>> parked_; // stopped from their own thread
    int64_t nextHandle_ = 0x10001;
    bool failNextStart_ = false;
    FirmwareUpdates updates_;
};

} // namespace orvvrx
