// The driver's real instruments: opening them by resource name, their
// settings, and the USBTMC instruments that come and go.
#include <algorithm>

#include "real/OpenTransport.h"
#include "real/UsbWatch.h"
#include "runtime/Callbacks.h"
#include "runtime/Library.h"
#include "sensor/TextUtil.h"

namespace orvvrx
{

namespace
{
// Bounds an open of an unreachable host, far below the system's TCP time-out.
constexpr auto kOpenLimit = std::chrono::seconds(5);

// The form in which resource names are compared and stored: "tcpip0::host" and "TCPIP0::HOST" give
// the same key.
std::string key(const std::string& resource)
{
    return toUpper(std::string(trim(resource)));
}
} // namespace

// The text is parsed before anything is stored, so invalid options leave earlier ones in force.
// The driver need not be open and the instrument need not exist. An open session keeps the copy it
// started with; new settings count from the next open.
int64_t Library::setResourceOptions(const std::string& resource, const std::string& options)
{
    const auto parsed = real::parseResourceOptions(options);
    if (!parsed)
    {
        return VRX_ERR_INVALID_OPTIONS;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    resourceOptions_[key(resource)] = *parsed;
    return VRX_SUCCESS;
}

// Lets updateOpen() tell a real instrument, which cannot be updated, from an unknown name. The
// caller must hold mutex_.
bool Library::realInstrumentLocked(const std::string& resource) const
{
    const auto parsed = real::parseRealResource(trim(resource));
    if (!parsed)
    {
        return false;
    }
    // No list of network instruments exists to check against, so a well-formed name is enough; a
    // USB instrument must be plugged in.
    if (parsed->kind != real::RealResource::Kind::Usb)
    {
        return true;
    }
    const std::string wanted = key(resource);
    const auto present = usb_ ? usb_->instruments() : std::vector<real::UsbInstrument>();
    return std::any_of(present.begin(), present.end(),
                       [&](const real::UsbInstrument& usb) { return key(usb.resource) == wanted; });
}

// Follows the same two phases as openSensor(), with a real connection in place of the delay. The
// name is reserved in openingInstruments_ because there is no device entry that could carry a
// holder.
int64_t Library::openInstrument(const std::string& resource, int64_t& session)
{
    const auto parsed = real::parseRealResource(trim(resource));
    if (!parsed)
    {
        return VRX_ERR_NOT_FOUND;
    }
    const std::string name = key(resource);
    real::ResourceOptions options;
    std::string node;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!driverOpen_)
        {
            return VRX_ERR_NOT_OPEN;
        }
        const bool open = std::any_of(instruments_.begin(), instruments_.end(), [&](const auto& item) {
            return key(item.second->resource()) == name;
        });
        // The first test finds finished opens and the second those still connecting. Without the
        // second, two threads could both connect to one instrument.
        if (open || std::count(openingInstruments_.begin(), openingInstruments_.end(), name) != 0)
        {
            return VRX_ERR_IN_USE;
        }
        if (parsed->kind == real::RealResource::Kind::Usb)
        {
            const auto present = usb_ ? usb_->instruments() : std::vector<real::UsbInstrument>();
            const auto found = std::find_if(present.begin(), present.end(), [&](const auto& usb) {
                return key(usb.resource) == name;
            });
            if (found == present.end())
            {
                return VRX_ERR_NOT_FOUND;
            }
            // The node is copied while the instrument is known to be present; if it is unplugged
            // before the connection is made, openTransport() has to report that.
            node = found->node;
        }
        const auto stored = resourceOptions_.find(name);
        if (stored != resourceOptions_.end())
        {
            options = stored->second;
        }
        openingInstruments_.push_back(name);
        generation = driverGeneration_;
    }

    // Connecting takes time and never holds the lock.
    real::OpenResult opened =
        real::openTransport(*parsed, options, node, real::Clock::now() + kOpenLimit);

    std::lock_guard<std::mutex> lock(mutex_);
    // Comes before every return below, so that a failed open can be retried. The name is present
    // exactly once, because a duplicate was refused above.
    openingInstruments_.erase(
        std::find(openingInstruments_.begin(), openingInstruments_.end(), name));
    // A missing transport must never be reported as success, so a status that claims it is
    // replaced by VRX_ERR_OPEN_FAILED.
    if (!opened.transport)
    {
        return opened.status != VRX_SUCCESS ? opened.status : VRX_ERR_OPEN_FAILED;
    }
    // The driver was closed while the link was connecting, and perhaps opened again. The link is
    // dropped with opened, which is destroyed after the lock because it was declared before it.
    if (!driverOpen_ || generation != driverGeneration_)
    {
        return VRX_ERR_NOT_OPEN;
    }
    InstrumentSession::Setup setup;
    setup.handle = nextHandle_++;
    setup.resource = std::string(trim(resource));
    setup.link = std::move(opened.transport);
    setup.options = options;
    try
    {
        // C++17 evaluates the right side first, so a constructor that throws leaves no empty entry
        // in the map. The move does not change the handle, a plain integer.
        instruments_[setup.handle] = std::make_shared<InstrumentSession>(std::move(setup));
    }
    catch (...)
    {
        return VRX_ERR_INTERNAL;
    }
    // The lock has been held since the handle was taken, so the counter is still exactly one past
    // it: after 0x10001 was given out it stands at 0x10002.
    session = nextHandle_ - 1;
    return VRX_SUCCESS;
}

// The watch is created before locking, since its callback takes mutex_ on the watch's thread. It
// is kept only if the driver is still open and has none yet, so a repeated openDriver() discards
// the extra one.
void Library::startUsbWatch()
{
    std::shared_ptr<real::UsbWatch> started;
    try
    {
        started = std::make_shared<real::UsbWatch>([this] { usbChanged(); });
    }
    catch (...)
    {
        return; // no udev here: no USB instruments, the rest works
    }
    std::shared_ptr<real::UsbWatch> unused; // stopped after the lock
    std::lock_guard<std::mutex> lock(mutex_);
    if (driverOpen_ && !usb_)
    {
        usb_ = std::move(started);
    }
    else
    {
        unused = std::move(started);
    }
}

// The caller must hold mutex_ and have filled in the simulated sensors already. Network
// instruments are not listed; they are opened by name alone.
void Library::appendUsbInstrumentsLocked()
{
    if (!usb_)
    {
        return;
    }
    for (const auto& usb : usb_->instruments())
    {
        DeviceInfo info;
        info.resource = usb.resource;
        info.model = usb.model;
        info.serial = usb.serial;
        info.description = usb.description;
        info.flag = 1;
        snapshot_.push_back(std::move(info));
    }
}

// On the watch's thread. A session of an unplugged instrument says so before
// the program hears that the list changed, as a simulated sensor's does.
void Library::usbChanged()
{
    // Shared pointers keep these sessions alive after the lock is released, even if the program
    // closes one meanwhile.
    std::vector<std::shared_ptr<InstrumentSession>> lost;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!driverOpen_ || !usb_)
        {
            return;
        }
        const auto present = usb_->instruments();
        for (const auto& item : instruments_)
        {
            const std::string name = key(item.second->resource());
            const bool usb = real::parseRealResource(name)->kind == real::RealResource::Kind::Usb;
            const bool gone = std::none_of(present.begin(), present.end(), [&](const auto& found) {
                return key(found.resource) == name;
            });
            // Network sessions are never in the USB list, so absence alone proves nothing about
            // them.
            if (usb && gone)
            {
                lost.push_back(item.second);
            }
        }
    }
    if (lost.empty())
    {
        Callbacks::instance().deviceChanged();
        return;
    }
    // Set to the full number before the first session is told, so that one that finishes early
    // cannot bring it to zero. With two lost sessions the first leaves 1 and the second reaches 0
    // and sends the single notice. It is atomic because the sessions run on separate threads, and
    // shared because it outlives this call.
    auto left = std::make_shared<std::atomic<std::size_t>>(lost.size());
    for (const auto& session : lost)
    {
        session->deviceLost([left] {
            if (--*left == 0)
            {
                Callbacks::instance().deviceChanged();
            }
        });
    }
}

} // namespace orvvrx
