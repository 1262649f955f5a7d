/*
 * Picks the opener for the resource's kind and passes its result on unchanged. The USB opener gets
 * only the node, not the resource, so the device must have been found before; the serial opener
 * alone gets the options.
 */
#include "real/OpenTransport.h"

#include "real/RawSocketTransport.h"
#include "real/SerialTransport.h"
#include "real/UsbtmcTransport.h"
#include "real/Vxi11Transport.h"

namespace orvvrx::real
{

OpenResult openTransport(const RealResource& resource, const ResourceOptions& options,
                         const std::string& usbNode, Clock::time_point deadline)
{
    switch (resource.kind)
    {
    case RealResource::Kind::Socket:
        return openRawSocket(resource, deadline);
    case RealResource::Kind::Vxi11:
        return openVxi11(resource, deadline);
    case RealResource::Kind::Serial:
        return openSerial(resource, options, deadline);
    case RealResource::Kind::Usb:
        return openUsbtmc(usbNode, deadline);
    }
    return OpenResult();
}

} // namespace orvvrx::real
