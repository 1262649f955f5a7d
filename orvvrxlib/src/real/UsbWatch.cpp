/*
 * Keeps a list of the USB instruments udev knows and reports changes to it. The constructor starts
 * the monitor, fills the list with enumerate and starts a thread running follow, which passes each
 * event to apply and calls the callback if the list changed. Both paths build entries with
 * describe, so that they can be compared field by field. The mutex guards the list between that
 * thread and callers of instruments().
 */
#include "real/UsbWatch.h"

#include <libudev.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <tuple>

namespace orvvrx::real
{

namespace
{
// A null device and a missing attribute both give an empty string, so callers need no null checks
// of their own.
std::string attribute(udev_device* device, const char* name)
{
    const char* value = device == nullptr ? nullptr : udev_device_get_sysattr_value(device, name);
    return value == nullptr ? std::string() : std::string(value);
}

// An absent attribute reads as 0, because strtoul finds no digits in an empty string.
unsigned long hexAttribute(udev_device* device, const char* name)
{
    return std::strtoul(attribute(device, name).c_str(), nullptr, 16);
}

// The resource name a user types for the device; nothing when the device
// lacks what the name needs.
std::optional<UsbInstrument> describe(udev_device* node)
{
    const char* path = udev_device_get_devnode(node);
    const char* name = udev_device_get_sysname(node);
    // The parent belongs to node and carries no reference of its own: it must not be unreferenced,
    // nor used after node is released.
    udev_device* usbDevice =
        udev_device_get_parent_with_subsystem_devtype(node, "usb", "usb_device");
    if (path == nullptr || name == nullptr || std::string(name).rfind("usbtmc", 0) != 0 ||
        usbDevice == nullptr)
    {
        return std::nullopt;
    }
    UsbInstrument instrument;
    instrument.node = path;
    instrument.serial = attribute(usbDevice, "serial");
    instrument.model = attribute(usbDevice, "product");
    instrument.description = attribute(usbDevice, "manufacturer");
    if (instrument.description.empty())
    {
        instrument.description = "USB instrument";
    }
    // Vendor, product and serial are all parts of the resource name, so a device without one of
    // them cannot be listed.
    if (instrument.serial.empty() || attribute(usbDevice, "idVendor").empty() ||
        attribute(usbDevice, "idProduct").empty())
    {
        return std::nullopt;
    }
    const unsigned long interface =
        hexAttribute(udev_device_get_parent_with_subsystem_devtype(node, "usb", "usb_interface"),
                     "bInterfaceNumber");
    char ids[64];
    // sysfs gives the ids as hexadecimal text: "0a1b" is read as 0xa1b and printed, padded again,
    // as 0x0A1B.
    std::snprintf(ids, sizeof ids, "USB0::0x%04lX::0x%04lX::", hexAttribute(usbDevice, "idVendor"),
                  hexAttribute(usbDevice, "idProduct"));
    instrument.resource = ids + instrument.serial;
    // Interface 0 is left out of the name; interface 1 makes it end in "::1::INSTR".
    if (interface != 0)
    {
        instrument.resource += "::" + std::to_string(interface);
    }
    instrument.resource += "::INSTR";
    return instrument;
}

std::vector<UsbInstrument> enumerate(udev* context)
{
    std::vector<UsbInstrument> found;
    udev_enumerate* listing = udev_enumerate_new(context);
    if (listing == nullptr)
    {
        return found;
    }
    // This subsystem holds other kinds of device too; describe drops those whose name does not
    // start with usbtmc.
    udev_enumerate_add_match_subsystem(listing, "usbmisc");
    udev_enumerate_scan_devices(listing);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(listing))
    {
        udev_device* device =
            udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
        if (device == nullptr)
        {
            continue;
        }
        if (auto instrument = describe(device))
        {
            found.push_back(std::move(*instrument));
        }
        // The entry holds copies of the strings, so the device can go at once.
        udev_device_unref(device);
    }
    udev_enumerate_unref(listing);
    return found;
}
} // namespace

bool operator==(const UsbInstrument& left, const UsbInstrument& right)
{
    return std::tie(left.resource, left.node, left.model, left.serial, left.description) ==
           std::tie(right.resource, right.node, right.model, right.serial, right.description);
}

UsbWatch::UsbWatch(std::function<void()> changed) : changed_(std::move(changed)), udev_(udev_new())
{
    // Without udev the list stays empty and no thread starts.
    if (udev_ == nullptr)
    {
        return;
    }
    // The monitor first, so that no plugging between listing and following
    // goes unseen.
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_ != nullptr &&
        (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usbmisc", nullptr) < 0 ||
         udev_monitor_enable_receiving(monitor_) < 0))
    {
        // Without a working monitor the list is still filled once below, but nothing follows later
        // changes.
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
    }
    // No lock is needed, as the thread does not run yet. A device plugged in meanwhile may be
    // listed here and also arrive as an event; apply finds it by node and adds no second entry.
    instruments_ = enumerate(udev_);
    if (monitor_ != nullptr)
    {
        thread_ = std::thread([this, fd = udev_monitor_get_fd(monitor_)] { follow(fd); });
    }
}

// The thread must end before the monitor it reads from is released. Must not run from inside the
// callback, since a thread cannot join itself.
UsbWatch::~UsbWatch()
{
    stop_.raise();
    if (thread_.joinable())
    {
        thread_.join();
    }
    if (monitor_ != nullptr)
    {
        udev_monitor_unref(monitor_);
    }
    if (udev_ != nullptr)
    {
        udev_unref(udev_);
    }
}

std::vector<UsbInstrument> UsbWatch::instruments() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return instruments_;
}

void UsbWatch::follow(int monitorFd)
{
    while (true)
    {
        short events = 0;
        // There is no deadline: the wait ends with an event or with stop_, and anything but
        // readable input ends the thread.
        if (stop_.wait(monitorFd, POLLIN, Clock::time_point::max(), events) !=
                Wakeup::Result::Ready ||
            (events & POLLIN) == 0)
        {
            return;
        }
        udev_device* device = udev_monitor_receive_device(monitor_);
        if (device == nullptr)
        {
            continue;
        }
        const bool differs = apply(device);
        udev_device_unref(device);
        // apply has released the mutex by now, so the callback may call instruments().
        if (differs && changed_)
        {
            changed_();
        }
    }
}

// Entries are matched by device node. describe runs before the mutex is taken, so reading sysfs
// does not hold up instruments().
bool UsbWatch::apply(udev_device* device)
{
    const char* action = udev_device_get_action(device);
    const char* node = udev_device_get_devnode(device);
    if (action == nullptr || node == nullptr)
    {
        return false;
    }
    // A device removed has left sysfs already: only its node names it.
    const std::optional<UsbInstrument> present =
        std::string(action) == "remove" ? std::nullopt : describe(device);
    std::lock_guard<std::mutex> lock(mutex_);
    const auto known =
        std::find_if(instruments_.begin(), instruments_.end(),
                     [node](const UsbInstrument& held) { return held.node == node; });
    // Covers a removal as well as a device that describe turns down; either way a known entry
    // goes, and an unknown node changes nothing.
    if (!present)
    {
        if (known == instruments_.end())
        {
            return false;
        }
        instruments_.erase(known);
        return true;
    }
    if (known == instruments_.end())
    {
        instruments_.push_back(*present);
        return true;
    }
    // An event that brings the same data again counts as no change and causes no callback.
    if (*known == *present)
    {
        return false;
    }
    *known = *present;
    return true;
}

} // namespace orvvrx::real
