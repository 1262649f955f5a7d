/*
 * Turns the result waiting in a library session into the text of a response. readAnswer() asks for
 * its type, group and parameter, leaves measurements out and picks the reader for the type.
 * Numbers pass through scpiNumber() and are joined by commas, while bytes and texts of several
 * lines become definite-length blocks. The number readers report failure as an empty text, the
 * binary and text readers as false.
 */
#include "ResponseFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "OrvVrxLib.h"

namespace orvvrx::instrument
{

namespace
{

// Results of INITiate (9/3) and of a stream (9/2) are the sensor's own
// measurements; a query's answers carry the query's group and parameter.
bool isMeasurement(int64_t type, int64_t group, int64_t param)
{
    return (type == VRX_DATA_RESULT || type == VRX_DATA_FLOAT_ARRAY) && group == 9 &&
           (param == 2 || param == 3);
}

// Texts settings answer as strings; the rest (identity, error queue, ...)
// are arbitrary ASCII, as instruments send them.
bool isStringSetting(int64_t group, int64_t param)
{
    return group == 20 && param == 27;
}

// The comma depends on the text so far, so items must not be empty at the front; "1" and "2" give
// "1,2".
std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
    {
        text += text.empty() ? "" : ",";
        text += item;
    }
    return text;
}

// The getter fills three values whatever the type; count says how many of them, from the first,
// are sent. With count 2, values 4, 7, 0 give "4,7".
std::string threeLongs(int64_t session, int count,
                       int64_t (*getter)(int64_t, int64_t*, int64_t*, int64_t*))
{
    int64_t values[3] = {0, 0, 0};
    if (getter(session, &values[0], &values[1], &values[2]) != VRX_SUCCESS)
    {
        return {};
    }
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i)
    {
        items.push_back(scpiNumber(values[i]));
    }
    return joined(items);
}

std::string threeFloats(int64_t session, int count)
{
    float values[3] = {0, 0, 0};
    if (VrxGetFloatResult(session, &values[0], &values[1], &values[2]) != VRX_SUCCESS)
    {
        return {};
    }
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i)
    {
        items.push_back(scpiNumber(values[i]));
    }
    return joined(items);
}

std::string floatArray(int64_t session)
{
    int64_t count = 0;
    if (VrxGetFloatArrayLength(session, &count) != VRX_SUCCESS || count < 0)
    {
        return {};
    }
    std::vector<float> values(static_cast<size_t>(count));
    int64_t written = 0;
    if (VrxGetFloatArray(session, values.data(), count, &written) != VRX_SUCCESS)
    {
        return {};
    }
    // Clamping keeps a negative count from becoming a huge size and a larger one from adding zeros
    // that were never measured: room for 5 with 3 written sends 3 numbers.
    values.resize(static_cast<size_t>(std::clamp<int64_t>(written, 0, count)));
    std::vector<std::string> items;
    for (const float value : values)
    {
        items.push_back(scpiNumber(value));
    }
    return joined(items);
}

// The three arrays one after the other.
std::string auxArrays(int64_t session)
{
    int64_t count = 0;
    if (VrxGetAuxFloatArrayLength(session, &count) != VRX_SUCCESS || count < 0)
    {
        return {};
    }
    const size_t size = static_cast<size_t>(count);
    std::vector<float> arrays[3] = {std::vector<float>(size), std::vector<float>(size),
                                    std::vector<float>(size)};
    int64_t written = 0;
    if (VrxGetAuxFloatArray(session, arrays[0].data(), arrays[1].data(), arrays[2].data(), count,
                            &written) != VRX_SUCCESS)
    {
        return {};
    }
    std::vector<std::string> items;
    // Each array is sent whole before the next: with 2 values written, the order is
    // a0,a1,b0,b1,c0,c1.
    for (const auto& array : arrays)
    {
        for (size_t i = 0; i < static_cast<size_t>(std::clamp<int64_t>(written, 0, count)); ++i)
        {
            items.push_back(scpiNumber(array[i]));
        }
    }
    return joined(items);
}

// An empty result is still an answer: zero bytes give "#10" and true.
bool binary(int64_t session, std::string& answer)
{
    int64_t length = 0;
    if (VrxGetBinaryResultLength(session, &length) != VRX_SUCCESS || length < 0)
    {
        return false;
    }
    std::string bytes(static_cast<size_t>(length), '\0');
    int64_t written = 0;
    if (VrxGetBinaryResult(session, bytes.data(), length, &written) != VRX_SUCCESS)
    {
        return false;
    }
    bytes.resize(static_cast<size_t>(std::clamp<int64_t>(written, 0, length)));
    answer = definiteBlock(bytes);
    return true;
}

bool text(int64_t session, int64_t group, int64_t param, std::string& answer)
{
    // Without a buffer the call gives the text's length, or a negative value on failure. The
    // buffer has one byte more for the terminating NUL, which the resize below cuts off again.
    const int64_t length = VrxGetStringResult(session, nullptr, 0);
    if (length < 0)
    {
        return false;
    }
    std::string value(static_cast<size_t>(length) + 1, '\0');
    if (VrxGetStringResult(session, value.data(), length + 1) != VRX_SUCCESS)
    {
        return false;
    }
    value.resize(static_cast<size_t>(length));
    // Checked before the LF test, so a string setting stays a quoted string even when it holds a
    // LF.
    if (isStringSetting(group, param))
    {
        answer = quotedString(value);
    }
    else if (value.find('\n') != std::string::npos)
    {
        // A LF would end the response early: lines go as a block.
        answer = definiteBlock(value);
    }
    else
    {
        answer = value;
    }
    return true;
}

} // namespace

// NaN and the infinities have no decimal form, so they go as the numbers SCPI reserves for them.
std::string scpiNumber(float value)
{
    if (std::isnan(value))
    {
        return "9.91E+37";
    }
    if (std::isinf(value))
    {
        return value > 0 ? "9.9E+37" : "-9.9E+37";
    }
    char text[32];
    // Finds the fewest digits that read back as the same float: 0.25 gives "0.2" with one digit,
    // which differs, then "0.25" with two. Nine digits are enough for any float, so the loop
    // always ends with an exact text.
    for (int digits = 1; digits <= 9; ++digits)
    {
        std::snprintf(text, sizeof text, "%.*G", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value)
        {
            break;
        }
    }
    return text;
}

std::string scpiNumber(int64_t value)
{
    return std::to_string(value);
}

// The digit after '#' tells how many digits the length has: 12 bytes give "#212" and then the
// bytes.
std::string definiteBlock(const std::string& bytes)
{
    const std::string length = std::to_string(bytes.size());
    return "#" + std::to_string(length.size()) + length + bytes;
}

std::string quotedString(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text)
    {
        // A quote inside the string is doubled so that it does not end it: a"b becomes "a""b".
        quoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    return quoted + "\"";
}

// False means there is nothing to send: no data could be fetched, it is a measurement, its type is
// not known here, or its reader failed or found no values.
bool readAnswer(int64_t session, std::string& answer)
{
    int64_t type = 0;
    int64_t group = 0;
    int64_t param = 0;
    if (VrxGetData(session, &type, &group, &param) != VRX_SUCCESS ||
        isMeasurement(type, group, param))
    {
        return false;
    }
    switch (type)
    {
    case VRX_DATA_BINARY:
        return binary(session, answer);
    case VRX_DATA_STRING:
        return text(session, group, param, answer);
    case VRX_DATA_ENUM_LIMIT:
        answer = threeLongs(session, 2, VrxGetBitfieldResult);
        break;
    case VRX_DATA_ENUM_PARAM:
        answer = threeLongs(session, 1, VrxGetBitfieldResult);
        break;
    case VRX_DATA_FEATURE:
        answer = threeLongs(session, 3, VrxGetBitfieldResult);
        break;
    case VRX_DATA_LONG_PARAM:
        answer = threeLongs(session, 1, VrxGetLongResult);
        break;
    case VRX_DATA_LONG_LIMIT:
        answer = threeLongs(session, 3, VrxGetLongResult);
        break;
    case VRX_DATA_FLOAT_PARAM:
        answer = threeFloats(session, 1);
        break;
    // A result that is a measurement was turned away above; one that gets here answers a query.
    case VRX_DATA_FLOAT_LIMIT:
    case VRX_DATA_RESULT:
        answer = threeFloats(session, 3);
        break;
    case VRX_DATA_FLOAT_ARRAY:
        answer = floatArray(session);
        break;
    case VRX_DATA_AUX_FLOAT_ARRAY:
        answer = auxArrays(session);
        break;
    default:
        return false;
    }
    // Only number lists get here, and an empty one means a failed getter or an array without
    // values. Texts returned earlier, so an empty string still counts as an answer.
    return !answer.empty();
}

} // namespace orvvrx::instrument
