/*
 * Builds simulated USB devices in a umockdev testbed and takes them away again. Plugging makes a
 * chain of device, interface and usbmisc node, and returns the node's sysfs path, which is the
 * handle for unplugging. Failures are thrown as exceptions that carry umockdev's own message where
 * there is one.
 */
#include "UsbTestbed.h"

#include <stdexcept>

namespace usbtest
{

namespace
{
// Takes over a string allocated by GLib and frees it; null becomes an empty string.
std::string taken(gchar* text)
{
    std::string result = text == nullptr ? std::string() : std::string(text);
    g_free(text);
    return result;
}
} // namespace

UsbTestbed::UsbTestbed() : testbed_(umockdev_testbed_new())
{
    // Without the wrapper's preloaded library, file access would go to the real /sys and /dev. The
    // reference is dropped here because a throwing constructor gets no destructor call.
    if (!umockdev_in_mock_environment())
    {
        g_object_unref(testbed_);
        throw std::runtime_error("run the USB tests under umockdev-wrapper");
    }
}

UsbTestbed::~UsbTestbed()
{
    g_object_unref(testbed_);
}

std::string UsbTestbed::plug(const UsbDeviceFacts& facts)
{
    // The counter keeps the names apart. When it reaches 2 and the interface is 0, they are 1-2
    // and 1-2:1.0, and the node gets minor 178.
    const std::string bus = "1-" + std::to_string(++devices_);
    // Two lists follow the parent, first attributes and then properties, each closed by its own
    // null.
    const std::string device = taken(umockdev_testbed_add_device(
        testbed_, "usb", bus.c_str(), nullptr, "idVendor", facts.vendor.c_str(), "idProduct",
        facts.product.c_str(), "serial", facts.serial.c_str(), "product", facts.model.c_str(),
        "manufacturer", facts.maker.c_str(), nullptr, "DEVTYPE", "usb_device", nullptr));
    char number[8];
    g_snprintf(number, sizeof number, "%02x", facts.interface);
    const std::string interfaceName = bus + ":1." + std::to_string(facts.interface);
    const std::string interface = taken(umockdev_testbed_add_device(
        testbed_, "usb", interfaceName.c_str(), device.c_str(), "bInterfaceNumber", number, nullptr,
        "DEVTYPE", "usb_interface", nullptr));
    // Only the textual form makes a device node for the transport to open.
    const std::string nodePath = interface + "/" + facts.node;
    // The P: line wants the path without its leading /sys.
    const std::string description = "P: " + nodePath.substr(std::string("/sys").size()) +
                                    "\nN: " + facts.node +
                                    "\nE: SUBSYSTEM=usbmisc\nE: DEVNAME=/dev/" + facts.node +
                                    "\nA: dev=180:" + std::to_string(176 + devices_) + "\n";
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, description.c_str(), &error))
    {
        const std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("umockdev refused " + facts.node + ": " + message);
    }
    return nodePath;
}

void UsbTestbed::unplug(const std::string& nodePath)
{
    // The remove event goes out while the device still exists, and only then is the node deleted.
    umockdev_testbed_uevent(testbed_, nodePath.c_str(), "remove");
    umockdev_testbed_remove_device(testbed_, nodePath.c_str());
}

} // namespace usbtest
