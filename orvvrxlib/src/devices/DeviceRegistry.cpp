/*
 * Builds and edits the list of simulated sensors, from the environment variable or one at a time.
 * Both ways go through add(), which checks the name, lets describe() derive model and serial from
 * it, and gives the device its own memory. Pointers from find() and findById() point into the
 * vector, so adding, removing or resetting can invalidate them.
 */
#include "devices/DeviceRegistry.h"

#include <cstdlib>
#include <functional>

#include "devices/ResourceName.h"
#include "sensor/TextUtil.h"

namespace orvvrx
{

namespace
{

struct ModelName
{
    const char* product;
    const char* model;
};

const ModelName kModels[] = {
    {"0x0142", "VRX-100"},
    {"0x0143", "VRX-200"},
    {"0x0144", "VRX-50"},
};

// Splits at "::" and keeps empty fields. "USB0::0x5652::0x0142::100417::INSTR" gives five, with
// the product at index 2 and the serial at index 3.
std::vector<std::string> splitResource(std::string_view resource)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t end = resource.find("::", start);
        fields.emplace_back(resource.substr(start, end - start));
        if (end == std::string_view::npos)
        {
            break;
        }
        start = end + 2;
    }
    return fields;
}

bool allDigits(const std::string& text)
{
    // The loop below would let an empty text through.
    if (text.empty())
    {
        return false;
    }
    for (char c : text)
    {
        if (c < '0' || c > '9')
        {
            return false;
        }
    }
    return true;
}

// A stable calibration block per sensor: header, serial, then table bytes.
std::vector<uint8_t> defaultCalibration(const std::string& serial)
{
    std::vector<uint8_t> block;
    const std::string header = "VRXCAL01" + serial;
    block.assign(header.begin(), header.end());
    // Padding depends only on the position, so equal serials give equal blocks. After a six-digit
    // serial the block holds 14 bytes, and the next one is (14 * 37 + 11) & 0xFF = 17.
    while (block.size() < 64)
    {
        block.push_back(static_cast<uint8_t>((block.size() * 37 + 11) & 0xFF));
    }
    return block;
}

} // namespace

DeviceRegistry::DeviceRegistry()
{
    resetFromEnvironment();
}

DeviceInfo DeviceRegistry::describe(std::string_view resource, int64_t flag)
{
    DeviceInfo info;
    info.resource = std::string(resource);
    info.flag = flag;
    // Stays when the name has fewer than four fields or an unlisted product.
    info.model = "VRX-100";
    const auto fields = splitResource(resource);
    if (fields.size() >= 4)
    {
        for (const auto& known : kModels)
        {
            if (equalsNoCase(fields[2], known.product))
            {
                info.model = known.model;
            }
        }
        if (allDigits(fields[3]))
        {
            info.serial = fields[3];
        }
    }
    if (info.serial.empty())
    {
        // Without a numeric serial in the name, the hash gives a six-digit one, from 100000 to
        // 999999.
        info.serial = std::to_string(100000 + std::hash<std::string_view>()(resource) % 900000);
    }
    info.description = "Orvelan " + info.model + " RF power sensor, serial " + info.serial;
    return info;
}

void DeviceRegistry::resetFromEnvironment()
{
    // nextId_ is not reset, so an id from before matches no device added afterwards.
    devices_.clear();
    const char* variable = std::getenv(kDevicesVariable);
    if (variable == nullptr)
    {
        add(kDefaultResource, 1);
        return;
    }
    // name[=flag][,busy][,failing];...
    std::string_view list(variable);
    while (!list.empty())
    {
        const std::size_t end = list.find(';');
        std::string_view item = trim(list.substr(0, end));
        // A trailing ';' makes end + 1 equal the size, which substr() accepts and returns as
        // empty, ending the loop.
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        bool busy = false;
        bool failing = false;
        std::size_t comma;
        // Options are peeled off from the right, in whatever order they stand: "X=2,busy,failing"
        // loses "failing", then "busy", and leaves "X=2". Unknown options are dropped.
        while ((comma = item.rfind(',')) != std::string_view::npos)
        {
            const std::string_view option = trim(item.substr(comma + 1));
            busy = busy || equalsNoCase(option, "busy");
            failing = failing || equalsNoCase(option, "failing");
            item = trim(item.substr(0, comma));
        }
        int64_t flag = 1;
        const std::size_t equals = item.rfind('=');
        if (equals != std::string_view::npos)
        {
            try
            {
                // Base 0 also reads prefixed numbers: "0x10" is 16.
                flag = std::stoll(std::string(trim(item.substr(equals + 1))), nullptr, 0);
            }
            catch (...)
            {
                continue; // a flag that is not a number: skip the entry
            }
            item = trim(item.substr(0, equals));
        }
        // back() is the new device only when add() succeeded; otherwise the options would land on
        // an earlier one.
        if (add(item, flag))
        {
            devices_.back().busy = busy;
            devices_.back().failing = failing;
        }
    }
}

Device* DeviceRegistry::find(std::string_view resource)
{
    for (auto& device : devices_)
    {
        if (equalsNoCase(device.info.resource, resource))
        {
            return &device;
        }
    }
    return nullptr;
}

Device* DeviceRegistry::findById(uint64_t id)
{
    for (auto& device : devices_)
    {
        if (device.id == id)
        {
            return &device;
        }
    }
    return nullptr;
}

bool DeviceRegistry::add(std::string_view resource, int64_t flag)
{
    resource = trim(resource);
    // find() ignores case, so names differing only in case count as the same sensor.
    if (resource.empty() || resourceNameFault(resource) != nullptr || find(resource) != nullptr)
    {
        return false;
    }
    Device device;
    device.id = nextId_++;
    device.info = describe(resource, flag);
    device.memory =
        std::make_shared<DeviceMemory>(defaultCalibration(device.info.serial), kDefaultFirmware,
                                       device.info.model + " " + device.info.serial);
    devices_.push_back(std::move(device));
    return true;
}

bool DeviceRegistry::remove(uint64_t id)
{
    for (auto it = devices_.begin(); it != devices_.end(); ++it)
    {
        if (it->id == id)
        {
            // Erasing invalidates the iterator, hence the return at once.
            devices_.erase(it);
            return true;
        }
    }
    return false;
}

} // namespace orvvrx
