// umockdev's testbed for one test: a mock sysfs, udev and /dev in which the
// test plugs and unplugs USB instruments. The test binary runs under
// umockdev-wrapper, whose preload library redirects the calls.
#pragma once

#include <umockdev.h>

#include <string>

namespace usbtest
{

struct UsbDeviceFacts
{
    std::string vendor = "f00d"; // as sysfs shows them: hex without 0x
    std::string product = "0a1b";
    std::string serial = "SN123";
    std::string model = "Fake meter";
    std::string maker = "Fake Instruments";
    int interface = 0;
    std::string node = "usbtmc0"; // the usbmisc device's name
};

class UsbTestbed
{
public:
    UsbTestbed();
    ~UsbTestbed();
    UsbTestbed(const UsbTestbed&) = delete;
    UsbTestbed& operator=(const UsbTestbed&) = delete;

    UMockdevTestbed* get() const { return testbed_; }
    // The usb_device, its interface and the usbmisc node under it; gives the
    // node's sysfs path. Announced by an "add" uevent.
    std::string plug(const UsbDeviceFacts& facts);
    // Announced by a "remove" uevent first, as the kernel does.
    void unplug(const std::string& nodePath);

private:
    UMockdevTestbed* testbed_;
    int devices_ = 0;
};

} // namespace usbtest
