// Texts of the sensor's error codes and of the library's statuses.
#pragma once

#include <cstdint>
#include <string>

namespace orvvrx
{

// Sensor error codes raised through the error callback (SCPI style).
namespace code
{
constexpr int64_t kCommandError = -100;
constexpr int64_t kInvalidCharacter = -101;
constexpr int64_t kSyntaxError = -102;
constexpr int64_t kParameterNotAllowed = -108;
constexpr int64_t kMissingParameter = -109;
constexpr int64_t kHeaderTooLong = -112;
constexpr int64_t kUndefinedHeader = -113;
constexpr int64_t kSuffixOutOfRange = -114;
constexpr int64_t kNumericDataError = -120;
constexpr int64_t kInvalidCharacterData = -141;
constexpr int64_t kBlockDataError = -160;
constexpr int64_t kBlockNotAllowed = -168;
constexpr int64_t kInitIgnored = -213;
constexpr int64_t kDataOutOfRange = -222;
constexpr int64_t kTooMuchData = -223;
constexpr int64_t kIllegalParameterValue = -224;
constexpr int64_t kDataStale = -230;
constexpr int64_t kDataQuestionable = -231;
constexpr int64_t kHardwareMissing = -241;
constexpr int64_t kDeviceError = -300;
constexpr int64_t kQueueOverflow = -350;
constexpr int64_t kQueryInterrupted = -410;
constexpr int64_t kQueryUnterminated = -420;
} // namespace code

constexpr std::size_t kMaxErrorTextLength = 127;

// The text of a sensor error code, a VRX_ERR_ status or an injected code;
// never longer than kMaxErrorTextLength.
std::string errorText(int64_t code);

// An instrument's own text of a code that has none here.
void learnErrorText(int64_t code, std::string text);

void setInjectedErrorText(int64_t code, std::string text);
void clearInjectedErrorTexts();

} // namespace orvvrx
