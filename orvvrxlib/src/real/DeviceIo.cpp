#include "real/DeviceIo.h"

#include "OrvVrxLib.h"

namespace orvvrx::real
{

int64_t deviceOpenStatus(int error)
{
    switch (error)
    {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return VRX_ERR_NOT_FOUND;
    case EBUSY:
    case EWOULDBLOCK: // the lock another session holds
        return VRX_ERR_IN_USE;
    default:
        return VRX_ERR_OPEN_FAILED;
    }
}

IoStatus deviceIoStatus(int error)
{
    switch (error)
    {
    case EIO:    // a serial line hung up
    case ENODEV: // unplugged
    case ENXIO:
    case ESHUTDOWN: // the USB device went away mid-transfer
        return IoStatus::Lost;
    case ETIMEDOUT:
        return IoStatus::TimedOut;
    default:
        return IoStatus::Failed;
    }
}

} // namespace orvvrx::real
