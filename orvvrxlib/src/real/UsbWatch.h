// The USBTMC instruments plugged in, kept up to date from udev.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "real/Wakeup.h"

struct udev;
struct udev_device;
struct udev_monitor;

namespace orvvrx::real
{

struct UsbInstrument
{
    std::string resource;
    std::string node;
    std::string model;
    std::string serial;
    std::string description;
};

bool operator==(const UsbInstrument& left, const UsbInstrument& right);

class UsbWatch
{
public:
    // Lists the usbtmc devices present and follows plugging on a thread of its own; changed runs on
    // that thread after the list changed (never under the watch's lock).
    explicit UsbWatch(std::function<void()> changed);
    ~UsbWatch(); // stops and joins at once (eventfd), no callback after it returns
    UsbWatch(const UsbWatch&) = delete;
    UsbWatch& operator=(const UsbWatch&) = delete;

    std::vector<UsbInstrument> instruments() const;

private:
    void follow(int monitorFd);
    // Takes in one plugging event; whether the list differs from before.
    bool apply(udev_device* device);

    std::function<void()> changed_;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<UsbInstrument> instruments_;
    Wakeup stop_;
    std::thread thread_;
};

} // namespace orvvrx::real
