/*
 * Looks up the text for a sensor error code or a library status. Three sources are asked in turn:
 * texts set by setInjectedErrorText, the fixed table, and texts handed in through learnErrorText;
 * a code found in none of them gets a generic text. The two changeable maps share one lock, while
 * the table is constant and read without it.
 */
#include "sensor/ErrorTexts.h"

#include <map>
#include <mutex>

#include "OrvVrxLib.h"

namespace orvvrx
{

namespace
{

struct KnownText
{
    int64_t code;
    const char* text;
};

// Sensor codes and library statuses share one number space here, and the first entry with a code
// wins. These texts are returned without being cut, so a new one has to stay within
// kMaxErrorTextLength.
const KnownText kKnownTexts[] = {
    {code::kCommandError, "Command error"},
    {code::kInvalidCharacter, "Invalid character"},
    {code::kSyntaxError, "Syntax error"},
    {code::kParameterNotAllowed, "Parameter not allowed; too many parameters"},
    {code::kMissingParameter, "Missing parameter"},
    {code::kHeaderTooLong, "Program mnemonic too long"},
    {code::kUndefinedHeader, "Undefined header"},
    {code::kSuffixOutOfRange, "Header suffix out of range"},
    {code::kNumericDataError, "Numeric data error"},
    {code::kInvalidCharacterData, "Invalid character data"},
    {code::kBlockDataError, "Block data error"},
    {code::kBlockNotAllowed, "Block data not allowed"},
    {code::kInitIgnored, "Init ignored; a measurement is already running"},
    {code::kDataOutOfRange, "Data out of range"},
    {code::kTooMuchData, "Too much data"},
    {code::kIllegalParameterValue, "Illegal parameter value"},
    {code::kDataStale, "Data corrupt or stale"},
    {code::kDataQuestionable, "Data questionable; input power above the sensor's range"},
    {code::kHardwareMissing, "Hardware missing; the sensor was disconnected"},
    {code::kDeviceError, "Device-specific error"},
    {code::kQueueOverflow, "Queue overflow; unread data was discarded"},
    {code::kQueryInterrupted, "Query INTERRUPTED"},
    {code::kQueryUnterminated, "Query UNTERMINATED"},
    {VRX_SUCCESS, "No error"},
    {VRX_ERR_IN_USE, "Sensor in use by another session or program"},
    {VRX_ERR_INVALID_HANDLE, "Invalid handle"},
    {VRX_ERR_NULL_POINTER, "Null pointer argument"},
    {VRX_ERR_INVALID_INDEX, "Index outside the device list"},
    {VRX_ERR_NOT_FOUND, "No such sensor resource"},
    {VRX_ERR_OPEN_FAILED, "The sensor did not answer"},
    {VRX_ERR_NO_DATA, "No data of the requested kind"},
    {VRX_ERR_BUFFER_TOO_SMALL, "Buffer too small"},
    {VRX_ERR_NOT_OPEN, "Driver not opened"},
    {VRX_ERR_FILE, "Firmware file missing, unreadable or invalid"},
    {VRX_ERR_INVALID_ARGUMENT, "Invalid argument"},
    {VRX_ERR_TIMEOUT, "Timeout; the sensor's input queue stayed full"},
    {VRX_ERR_INTERNAL, "Internal error in the driver library"},
    {VRX_ERR_REFUSED, "Connection refused by the instrument's host"},
    {VRX_ERR_NO_ROUTE, "No route to the instrument's host"},
    {VRX_ERR_NAME_NOT_FOUND, "Host name not found"},
    {VRX_ERR_CONNECT_TIMEOUT, "Timed out connecting to the instrument"},
    {VRX_ERR_IO_TIMEOUT, "Timeout; the instrument did not answer in time"},
    {VRX_ERR_IO, "Input/output error on the instrument's link"},
    {VRX_ERR_NOT_SUPPORTED, "Not supported by this instrument"},
    {VRX_ERR_INVALID_OPTIONS, "Resource options not understood"},
};

// Guards g_learned as well as g_injected.
std::mutex g_injectedMutex;
std::map<int64_t, std::string> g_injected;
std::map<int64_t, std::string> g_learned; // from instruments' error queues
// Caps the number of learned codes, so that an instrument sending ever new codes cannot make the
// map grow without end.
constexpr std::size_t kMaxLearnedTexts = 1024;

std::string bounded(std::string text)
{
    if (text.size() > kMaxErrorTextLength)
    {
        text.resize(kMaxErrorTextLength);
    }
    return text;
}

} // namespace

// Returns a copy, since a reference into a map could be invalidated by another thread once the
// lock is released.
std::string errorText(int64_t errorCode)
{
    {
        std::lock_guard<std::mutex> lock(g_injectedMutex);
        const auto found = g_injected.find(errorCode);
        if (found != g_injected.end())
        {
            return found->second;
        }
    }
    for (const auto& known : kKnownTexts)
    {
        if (known.code == errorCode)
        {
            return known.text;
        }
    }
    {
        std::lock_guard<std::mutex> lock(g_injectedMutex);
        const auto found = g_learned.find(errorCode);
        if (found != g_learned.end())
        {
            return found->second;
        }
    }
    // A code of -999 that no source knows gives "Unknown error -999".
    return bounded("Unknown error " + std::to_string(errorCode));
}

// A text for a code in the fixed table is stored too, but errorText finds the fixed one first.
void learnErrorText(int64_t errorCode, std::string text)
{
    std::lock_guard<std::mutex> lock(g_injectedMutex);
    // With 1024 codes held, a new code is dropped while one already held still gets its newer
    // text.
    if (g_learned.size() < kMaxLearnedTexts || g_learned.count(errorCode) != 0)
    {
        g_learned[errorCode] = bounded(std::move(text));
    }
}

void setInjectedErrorText(int64_t errorCode, std::string text)
{
    std::lock_guard<std::mutex> lock(g_injectedMutex);
    // Replaces an earlier text for the code. An empty text counts as well and hides the fixed one.
    g_injected[errorCode] = bounded(std::move(text));
}

// Brings back the fixed or learned texts; what was learned is kept.
void clearInjectedErrorTexts()
{
    std::lock_guard<std::mutex> lock(g_injectedMutex);
    g_injected.clear();
}

} // namespace orvvrx
