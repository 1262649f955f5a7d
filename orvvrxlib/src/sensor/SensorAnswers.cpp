// Answers of the query-only commands, and the calibration block.
#include "sensor/SensorEngine.h"

#include <algorithm>

#include "sensor/ErrorTexts.h"
#include "OrvVrxLib.h"
#include "sensor/ScpiParser.h"
#include "sensor/TextUtil.h"

namespace orvvrx
{

namespace
{

constexpr const char* kMaker = "Orvelan";
// systemInfo spells the same floor out as -70 dBm, so the two have to change together.
constexpr double kMinPower = 1e-10; // W, -70 dBm
// 1048576 bytes; a block of exactly this size is still accepted.
constexpr std::size_t kMaxBlock = 1u << 20;

// Feature bits of SYSTem:FEATures?, first word: what the sensor measures.
constexpr int64_t kFeatureAverage = 1 << 0;
constexpr int64_t kFeatureBurst = 1 << 1;
constexpr int64_t kFeatureTimeslot = 1 << 2;
constexpr int64_t kFeatureTrace = 1 << 3;
constexpr int64_t kFeatureBuffer = 1 << 4;
constexpr int64_t kFeatureZeroing = 1 << 5;
// Second word: trigger sources.
constexpr int64_t kTriggerImmediate = 1 << 0;
constexpr int64_t kTriggerBus = 1 << 1;
constexpr int64_t kTriggerInternal = 1 << 2;

const float kVideoBandwidths[] = {1e5f, 3e5f, 1.5e6f, 5e6f, 3e7f};

// The header as a user writes it: without the numeric suffix marks.
std::string displayHeader(const char* pattern)
{
    std::string header(pattern);
    // std::remove only moves the kept characters forward, so erase has to cut off the leftover
    // tail.
    header.erase(std::remove(header.begin(), header.end(), '#'), header.end());
    return header;
}

} // namespace

// Builds the datum for the query and hands it to answer at the end. The fetch and read cases fill
// the reply through methods of their own and return early, as does the error case, because result
// is still null there.
void SensorEngine::answerQuery(const CommandEntry& entry, Reply& reply)
{
    std::shared_ptr<Datum> result;
    switch (entry.id())
    {
    case cmd::kIdentify:
        result = datum(VRX_DATA_STRING, entry);
        result->text = std::string(kMaker) + "," + identity_.model + "," + identity_.serial + "," +
                       memory_->firmware();
        break;
    case cmd::kSelfTest:
        result = datum(VRX_DATA_LONG_PARAM, entry);
        result->longs[0] = 0; // passed
        break;
    case cmd::kCalibrationData:
        result = datum(VRX_DATA_BINARY, entry);
        // Both calibration queries dereference the stored pointer, so they rely on calibration()
        // returning one.
        result->bytes = *memory_->calibration();
        break;
    case cmd::kCalibrationLength:
        result = datum(VRX_DATA_LONG_PARAM, entry);
        result->longs[0] = static_cast<int64_t>(memory_->calibration()->size());
        break;
    case cmd::kVideoBandwidths:
        result = datum(VRX_DATA_FLOAT_ARRAY, entry);
        result->array1.assign(std::begin(kVideoBandwidths), std::end(kVideoBandwidths));
        break;
    case cmd::kBufferInfo:
    {
        result = datum(VRX_DATA_AUX_FLOAT_ARRAY, entry);
        const int64_t size = settings_.integer(cmd::kBufferSize);
        // One setup serves the whole buffer, and each pass adds one value to each of the three
        // arrays, so an index means the same reading in all of them.
        const MeasurementSetup setup = measurementSetup();
        for (int64_t i = 0; i < size; ++i)
        {
            const Reading reading = model_.read(setup);
            result->array1.push_back(static_cast<float>(reading.power));
            result->array2.push_back(static_cast<float>(reading.deviation));
            // Start time of the reading: with the default aperture of 0.025 s and 4 averages one
            // reading takes 0.1 s, so index 3 gets 0.3.
            result->array3.push_back(
                static_cast<float>(static_cast<double>(i) * setup.aperture * setup.averages));
        }
        break;
    }
    case cmd::kSystemInfo:
        result = datum(VRX_DATA_STRING, entry);
        result->text = systemInfo();
        break;
    case cmd::kMinPower:
        result = datum(VRX_DATA_FLOAT_PARAM, entry);
        result->floats[0] = static_cast<float>(kMinPower);
        break;
    case cmd::kFeatures:
        result = datum(VRX_DATA_FEATURE, entry);
        // Bits 0 to 5 are all set, which gives 63; the trigger word below gives 7.
        result->longs[0] = kFeatureAverage | kFeatureBurst | kFeatureTimeslot | kFeatureTrace |
                           kFeatureBuffer | kFeatureZeroing;
        result->longs[1] = kTriggerImmediate | kTriggerBus | kTriggerInternal;
        result->longs[2] = 0;
        break;
    case cmd::kLimits:
        result = datum(VRX_DATA_STRING, entry);
        result->text = limitsText();
        break;
    case cmd::kFetch:
        answerFetch(entry, reply);
        return;
    case cmd::kRead:
        answerRead(reply);
        return;
    default:
        raise(code::kUndefinedHeader, reply);
        return;
    }
    answer(reply, std::move(result));
}

std::string SensorEngine::systemInfo() const
{
    // Model, serial number and resource come from identity_, the firmware from memory_, and the
    // rest is fixed text.
    return std::string("Manufacturer:") + kMaker + "\nType:" + identity_.model +
           "\nSerial:" + identity_.serial + "\nFirmware:" + memory_->firmware() +
           "\nHardware:1.4\nFrequency:10 MHz to 18 GHz\nPower:-70 dBm to 23 dBm" +
           "\nCalibrated:2024-03-11\nResource:" + identity_.resource;
}

// Writes one line for each Float or Long command, in table order: header, a blank, then minimum,
// maximum and fallback joined by commas. These are the kinds whose numbers setValue checks against
// the range.
std::string SensorEngine::limitsText() const
{
    std::string text;
    for (const auto& entry : commandTable())
    {
        if (entry.kind != CommandKind::Float && entry.kind != CommandKind::Long)
        {
            continue;
        }
        if (!text.empty())
        {
            text += '\n';
        }
        text += displayHeader(entry.pattern) + " " + formatNumber(entry.range.minimum) + "," +
                formatNumber(entry.range.maximum) + "," + formatNumber(entry.range.fallback);
    }
    return text;
}

// Takes the calibration bytes either from the separate block or from the argument text, and
// refuses both together. setCalibration comes last on each path, so a refused command leaves the
// stored block as it was.
void SensorEngine::storeBlock(const Block& block, const std::string& argument, Reply& reply)
{
    std::vector<uint8_t> data;
    if (block != nullptr)
    {
        if (!argument.empty())
        {
            raise(code::kParameterNotAllowed, reply);
            return;
        }
        if (block->size() > kMaxBlock)
        {
            raise(code::kTooMuchData, reply);
            return;
        }
        memory_->setCalibration(block);
        return;
    }
    if (argument.empty())
    {
        raise(code::kMissingParameter, reply);
        return;
    }
    if (const int64_t error = parseBlock(argument, data); error != 0)
    {
        raise(error, reply);
        return;
    }
    // Checked after parsing, so the limit counts the payload and not the '#' header.
    if (data.size() > kMaxBlock)
    {
        raise(code::kTooMuchData, reply);
        return;
    }
    memory_->setCalibration(std::move(data));
}

} // namespace orvvrx
