// C entry points of the control interface: what the sessions received.
#include <algorithm>
#include <cstring>
#include "api/Guard.h"
#include "runtime/Library.h"
#include "sensor/TextUtil.h"
#include "OrvVrxSim.h"

using namespace orvvrx;

namespace
{

// A session's log stays readable after the session closed.
int64_t getLogCount(int64_t session, int64_t* count, int64_t (SessionLog::*entries)() const)
{
    // The count to read comes in as a pointer to a SessionLog member function, so commands and
    // binary blocks share these checks. On failure the caller's count is left untouched.
    if (count == nullptr)
    {
        return VRX_ERR_NULL_POINTER;
    }
    const auto log = Library::instance().log(session);
    if (!log)
    {
        return VRX_ERR_INVALID_HANDLE;
    }
    *count = ((*log).*entries)();
    return VRX_SUCCESS;
}

} // namespace

int64_t VrxSimGetCommandCount(int64_t session, int64_t* count)
{
    return guardedStatus([&]() -> int64_t
                         { return getLogCount(session, count, &SessionLog::commandCount); });
}

int64_t VrxSimGetCommand(int64_t session, int64_t index, char* buffer, int64_t size)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            // Checked even for a size of 0, so this call cannot be used with a null buffer to
            // probe an entry.
            if (buffer == nullptr)
            {
                return VRX_ERR_NULL_POINTER;
            }
            const auto log = Library::instance().log(session);
            if (!log)
            {
                return VRX_ERR_INVALID_HANDLE;
            }
            std::string command;
            // The log itself judges the index, and its refusal becomes VRX_ERR_INVALID_INDEX. The
            // text lands in a local string first, so the caller's buffer is not touched on that
            // path.
            if (!log->command(index, command))
            {
                return VRX_ERR_INVALID_INDEX;
            }
            return copyTextTerminated(command, buffer, size);
        });
}

int64_t VrxSimGetBinaryBlockCount(int64_t session, int64_t* count)
{
    return guardedStatus([&]() -> int64_t
                         { return getLogCount(session, count, &SessionLog::blockCount); });
}

int64_t VrxSimGetBinaryBlock(int64_t session, int64_t index, char* command, int64_t commandSize,
                             void* data, int64_t dataSize, int64_t* length)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            // Null data with a dataSize of 0 is allowed: it asks only for the command and the
            // block's length. The command buffer is required in any case.
            if (command == nullptr || length == nullptr || (data == nullptr && dataSize > 0))
            {
                return VRX_ERR_NULL_POINTER;
            }
            // Must come before the cast below. A dataSize of -1 would become the largest size_t,
            // the whole block would count as fitting and the copy would overrun the caller's
            // buffer.
            if (dataSize < 0)
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            const auto log = Library::instance().log(session);
            if (!log)
            {
                return VRX_ERR_INVALID_HANDLE;
            }
            SessionLog::Block block;
            if (!log->block(index, block))
            {
                return VRX_ERR_INVALID_INDEX;
            }
            // A block may come without data, which counts as length 0.
            const std::size_t size = block.data ? block.data->size() : 0;
            *length = static_cast<int64_t>(size);
            // For a block of 10 bytes and a dataSize of 4, 4 bytes are copied, length is 10 and
            // the result is VRX_ERR_BUFFER_TOO_SMALL. The caller can then repeat the call with
            // enough room.
            const std::size_t n = std::min(size, static_cast<std::size_t>(dataSize));
            // Skips memcpy when there is nothing to copy, since either pointer may then be null.
            if (n > 0)
            {
                std::memcpy(data, block.data->data(), n);
            }
            const int64_t status = copyTextTerminated(block.command, command, commandSize);
            // A command text that could not be copied and data cut short give the same status.
            // Comparing length with dataSize tells whether the data was cut.
            return status != VRX_SUCCESS || n < size ? VRX_ERR_BUFFER_TOO_SMALL : VRX_SUCCESS;
        });
}

int64_t VrxSimSetLogLimit(int64_t bytes)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            // Zero is accepted as a limit. The limit is set on the SessionLog class rather than on
            // one log, which is why no session is passed.
            if (bytes < 0)
            {
                return VRX_ERR_INVALID_ARGUMENT;
            }
            SessionLog::setLimit(bytes);
            return VRX_SUCCESS;
        });
}

int64_t VrxSimGetLogBytes(int64_t* bytes)
{
    return guardedStatus(
        [&]() -> int64_t
        {
            if (bytes == nullptr)
            {
                return VRX_ERR_NULL_POINTER;
            }
            *bytes = SessionLog::bytesHeld();
            return VRX_SUCCESS;
        });
}
