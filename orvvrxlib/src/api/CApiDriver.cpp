// C entry points: driver, device list, sessions, commands, error texts and
// callbacks.
#include <algorithm>
#include <cstring>

#include "runtime/Callbacks.h"
#include "sensor/ErrorTexts.h"
#include "api/Guard.h"
#include "runtime/Library.h"
#include "OrvVrxLib.h"
#include "sensor/TextUtil.h"

using namespace orvvrx;

namespace
{

// VrxGetDeviceInfo takes no sizes, so each of its three text buffers must have room for this many
// bytes.
constexpr int64_t kDeviceTextSize = 128;
// Longest accepted command, 1048576 characters without the terminator.
constexpr std::size_t kMaxCommandLength = 1u << 20;
// Largest accepted binary block, 16777216 bytes. It is signed, to compare directly with the
// int64_t length of the caller.
constexpr int64_t kMaxBlockLength = 16LL << 20;

// strlen that gives up past limit, for texts that may not be terminated.
std::size_t boundedLength(const char* text, std::size_t limit)
{
    // Searches limit + 1 bytes so that a text of exactly limit characters still finds its
    // terminator, at index limit, and returns limit. A result of limit + 1 means too long, so
    // callers compare with > and not >=. memchr stops at the first zero, so a short text is not
    // read past its end.
    const void* end = std::memchr(text, '\0', limit + 1);
    return end == nullptr ? limit + 1
                          : static_cast<std::size_t>(static_cast<const char*>(end) - text);
}

// Shared by the five setters whose callback is a VrxNotifyCallback; kind selects which one is set.
// callback and user are handed on without a check, so a null callback is not refused here.
int64_t setNotify(Notify kind, VrxNotifyCallback callback, void* user)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            Callbacks::instance().set(kind, callback, user);
            return VRX_SUCCESS;
        });
}

} // namespace

int64_t VrxOpenDriver(void)
{
    return guardedStatus([]() -> int64_t { return Library::instance().openDriver(); });
}

int64_t VrxCloseDriver(void)
{
    return guardedStatus([]() -> int64_t { return Library::instance().closeDriver(); });
}

int64_t VrxLockDeviceList(void)
{
    return guardedStatus([]() -> int64_t { return Library::instance().lockDeviceList(); });
}

// count is checked here because deviceCount takes it by reference, and a null pointer must not be
// dereferenced to form one.
int64_t VrxGetDeviceListLength(int64_t* count)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            if (count == nullptr)
            {
                return VRX_ERR_NULL_POINTER;
            }
            return Library::instance().deviceCount(*count);
        });
}

int64_t VrxGetDeviceInfo(int64_t index, char* model, char* serial, char* description, int64_t* flag)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            if (model == nullptr || serial == nullptr || description == nullptr || flag == nullptr)
            {
                return VRX_ERR_NULL_POINTER;
            }
            // The entry is fetched into a local first, so a failing index returns before the
            // caller's buffers are touched.
            DeviceInfo info;
            const int64_t status = Library::instance().deviceInfo(index, info);
            if (status != VRX_SUCCESS)
            {
                return status;
            }
            // Longer texts are cut to the documented buffer size.
            copyTextTerminated(info.model, model, kDeviceTextSize);
            copyTextTerminated(info.serial, serial, kDeviceTextSize);
            copyTextTerminated(info.description, description, kDeviceTextSize);
            *flag = info.flag;
            // The results of the three copies are not passed on, so a text that had to be cut does
            // not fail the call. VrxGetResourceName differs: it returns what its copy reports.
            return VRX_SUCCESS;
        });
}

// The buffer is required even with a size of 0, so this call has no null-buffer form for asking
// the length, unlike VrxGetStringResult.
int64_t VrxGetResourceName(int64_t index, char* buffer, int64_t size)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            if (buffer == nullptr)
            {
                return VRX_ERR_NULL_POINTER;
            }
            if (size < 0)
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            DeviceInfo info;
            const int64_t status = Library::instance().deviceInfo(index, info);
            if (status != VRX_SUCCESS)
            {
                return status;
            }
            return copyTextTerminated(info.resource, buffer, size);
        });
}

// The new handle comes back through session, which openSensor receives by reference; the return
// value carries only the status.
int64_t VrxOpenSensor(const char* resource, int64_t* session)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            if (resource == nullptr || session == nullptr)
            {
                return VRX_ERR_NULL_POINTER;
            }
            return Library::instance().openSensor(resource, *session);
        });
}

int64_t VrxSetResourceOptions(const char* resource, const char* options)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            if (resource == nullptr || options == nullptr)
            {
                return VRX_ERR_NULL_POINTER;
            }
            return Library::instance().setResourceOptions(resource, options);
        });
}

int64_t VrxCloseSensor(int64_t session)
{
    return guardedStatus([&]() -> int64_t { return Library::instance().closeSensor(session); });
}

// Checks run in the order pointer, text length, handle, so an overlong command on a bad handle
// gives VRX_ERR_INVALID_ARGUMENT.
int64_t VrxSendCommand(int64_t session, const char* command, int64_t timeout)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            if (command == nullptr)
            {
                return VRX_ERR_NULL_POINTER;
            }
            const std::size_t length = boundedLength(command, kMaxCommandLength);
            if (length > kMaxCommandLength)
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            const auto target = Library::instance().openSession(session);
            if (!target)
            {
                return VRX_ERR_INVALID_HANDLE;
            }
            // The command is copied into a string of the measured length, so the session does not
            // depend on the caller's buffer. The nullptr says that no binary block goes with it;
            // VrxSendBinaryBlock passes a block even when it is empty.
            return target->submit(std::string(command, length), nullptr, timeout);
        });
}

int64_t VrxSendBinaryBlock(int64_t session, const char* command, const void* data, int64_t length,
                           int64_t timeout)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            if (command == nullptr || (data == nullptr && length > 0))
            {
                return VRX_ERR_NULL_POINTER;
            }
            const std::size_t commandLength = boundedLength(command, kMaxCommandLength);
            // The length has to be within range before bytes + length is formed below, since a
            // negative one would put the end of the range before its start. Both limits are
            // inclusive: a block of exactly 16777216 bytes passes.
            if (length < 0 || length > kMaxBlockLength || commandLength > kMaxCommandLength)
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            const auto target = Library::instance().openSession(session);
            if (!target)
            {
                return VRX_ERR_INVALID_HANDLE;
            }
            // The one copy of the block: the session, the sensor and the log share it.
            const auto* bytes = static_cast<const uint8_t*>(data);
            // With length 0 this makes an empty vector, also from a null data pointer, so submit
            // still gets a non-null block. The contents are const because several holders share
            // them.
            auto block = std::make_shared<const std::vector<uint8_t>>(bytes, bytes + length);
            return target->submit(std::string(command, commandLength), std::move(block), timeout);
        });
}

// Copies as much of the text as fits and returns VRX_SUCCESS even when it is cut.
int64_t VrxGetErrorText(int64_t code, char* buffer, int64_t size)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            if (buffer == nullptr)
            {
                return VRX_ERR_NULL_POINTER;
            }
            if (size < 0)
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            const std::string text = errorText(code);
            const std::size_t room = static_cast<std::size_t>(size);
            const std::size_t count = std::min(room, text.size());
            std::memcpy(buffer, text.data(), count);
            // The terminator is written only if a byte is left over. For a text of 10 characters,
            // a size of 11 gets the zero at index 10, while a size of 10 gets the characters
            // alone, so the caller must not rely on a terminator there.
            if (text.size() < room)
            {
                buffer[text.size()] = '\0';
            }
            return VRX_SUCCESS;
        });
}

// Has its own path instead of setNotify because its callback type differs from VrxNotifyCallback.
int64_t VrxSetNotifyCallbackDeviceChanged(VrxDeviceChangedCallback callback, void* user)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            Callbacks::instance().setDeviceChanged(callback, user);
            return VRX_SUCCESS;
        });
}

int64_t VrxSetNotifyCallbackCommandAccepted(VrxNotifyCallback callback, void* user)
{
    return setNotify(Notify::CommandAccepted, callback, user);
}

int64_t VrxSetNotifyCallbackDataAvailable(VrxNotifyCallback callback, void* user)
{
    return setNotify(Notify::DataAvailable, callback, user);
}

int64_t VrxSetNotifyCallbackErrorOccurred(VrxNotifyCallback callback, void* user)
{
    return setNotify(Notify::ErrorOccurred, callback, user);
}

int64_t VrxSetNotifyCallbackStateChanged(VrxNotifyCallback callback, void* user)
{
    return setNotify(Notify::StateChanged, callback, user);
}

int64_t VrxSetNotifyCallbackStillAlive(VrxNotifyCallback callback, void* user)
{
    return setNotify(Notify::StillAlive, callback, user);
}
