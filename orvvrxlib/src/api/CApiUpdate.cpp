// C entry points: firmware update.
#include "api/Guard.h"
#include "runtime/Library.h"
#include "OrvVrxLib.h"

using namespace orvvrx;

namespace
{

// Narrows a status for the update getters that return int32_t, keeping its low 32 bits. A status
// of 2147483649 (0x80000001) becomes -2147483647 with the same bit pattern, so callers should
// compare against the narrowed value, not the 64-bit one.
int32_t status32(int64_t status)
{
    return static_cast<int32_t>(static_cast<uint32_t>(status));
}

} // namespace

// On success the handle for the other update calls comes back through handle; resource and file
// must both be given.
int64_t VrxUpdateOpen(const char* resource, const char* file, int64_t* handle)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            if (resource == nullptr || file == nullptr || handle == nullptr)
            {
                return VRX_ERR_NULL_POINTER;
            }
            return Library::instance().updateOpen(resource, file, *handle);
        });
}

// The update's own error and a failed lookup share the one return value. VrxUpdateGetState keeps
// them apart, with the state in an output variable and the return value for the status of the
// call.
int32_t VrxUpdateGetError(int64_t handle)
{
    return guarded<int32_t>(status32(VRX_ERR_INTERNAL),
                            [&]() -> int32_t
                            {
                                const auto update = Library::instance().update(handle);
                                return update ? update->status().error
                                              : status32(VRX_ERR_INVALID_HANDLE);
                            });
}

int32_t VrxUpdateGetProgress(int64_t handle)
{
    // An exception and an unknown handle both give -1.
    return guarded<int32_t>(-1,
                            [&]() -> int32_t
                            {
                                const auto update = Library::instance().update(handle);
                                return update ? update->status().progress : -1;
                            });
}

int32_t VrxUpdateGetState(int64_t handle, int32_t* state)
{
    return guarded<int32_t>(status32(VRX_ERR_INTERNAL),
                            [&]() -> int32_t
                            {
                                // *state is written only once the handle is found, so on these
                                // failures it keeps its earlier value.
                                if (state == nullptr)
                                {
                                    return status32(VRX_ERR_NULL_POINTER);
                                }
                                const auto update = Library::instance().update(handle);
                                if (!update)
                                {
                                    return status32(VRX_ERR_INVALID_HANDLE);
                                }
                                *state = update->status().state;
                                return status32(VRX_SUCCESS);
                            });
}

const char* VrxUpdateGetInfoText(int64_t handle)
{
    // Unlike the other getters this one has no way to report a status: an unknown handle and an
    // exception both yield a string literal, which a C caller can read without a null check.
    return guarded<const char*>("",
                                [&]() -> const char*
                                {
                                    const auto update = Library::instance().update(handle);
                                    return update ? update->infoText() : "";
                                });
}

// Takes the address of the handle so that a successful close can zero the caller's variable.
int64_t VrxUpdateClose(int64_t* handle)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            if (handle == nullptr)
            {
                return VRX_ERR_NULL_POINTER;
            }
            const int64_t status = Library::instance().updateClose(*handle);
            // A failed close leaves the handle as it was, so the caller can still use it for
            // another attempt.
            if (status == VRX_SUCCESS)
            {
                *handle = 0;
            }
            return status;
        });
}
