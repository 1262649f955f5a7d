/*
 * Builds the data records and renders each one as the text of its row. A constructor sets the type
 * code and zeroes the values or allocates the buffers; the creator then fills the public fields,
 * and GetDataString makes the text from them at each call. Number texts are appended as UTF-8 by
 * DataText helpers and converted in Text, while bytes from the library go through FromLibraryText.
 * The string, array and binary block records own their buffers and free them when they are deleted
 * through the base class.
 */
#include "data/SensorData.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>

#include <OrvVrxLib.h>
#include <wx/strconv.h>

#include "data/DataText.h"

namespace
{

// A size from the creator is never negative; should one be, the record holds
// nothing rather than an unusable buffer.
int64_t NonNegative(int64_t size)
{
    return std::max<int64_t>(size, 0);
}

// The Data texts, made by the helpers the result list's store uses too.
template <class Write> wxString Text(Write write)
{
    std::string text;
    write(text);
    return wxString::FromUTF8(text.data(), text.size());
}

wxString Hex(uint64_t value)
{
    return Text([&](std::string& out) { DataText::AppendHex(out, value); });
}

wxString Hex(int64_t value)
{
    // The cast keeps the bit pattern, so a negative value is shown in two's complement: -1 is
    // passed on as 2^64 - 1.
    return Hex(static_cast<uint64_t>(value));
}

wxString ThreeFloats(float value1, float value2, float value3)
{
    return Text([&](std::string& out)
                { DataText::AppendThreeFloats(out, value1, value2, value3); });
}

constexpr wchar_t kReplacement = 0xFFFD;

} // namespace

wxString FromLibraryText(const char* bytes, size_t length)
{
    std::wstring text;
    size_t converted = 0;
    // Tries the whole text in one conversion first. For length 0 the buffer is null as well, and
    // the fallback loop below then runs zero times and leaves the text empty.
    const wxWCharBuffer whole =
        length > 0 ? wxConvLibc.cMB2WC(bytes, length, &converted) : wxWCharBuffer();
    if (whole.data() != nullptr)
    {
        text.assign(whole.data(), converted);
    }
    else
    {
        // The whole conversion gives up at the first byte it cannot read, which
        // left the text empty: one character at a time, each such byte is one
        // replacement, and so is an unfinished character at the end.
        std::mbstate_t state{};
        // For example, in a UTF-8 locale the bytes 41 FF 42 give "A", U+FFFD, "B": the first call
        // uses one byte, the second fails and skips one, the third reads on normally.
        for (size_t at = 0; at < length;)
        {
            wchar_t character = 0;
            const size_t used = std::mbrtowc(&character, bytes + at, length - at, &state);
            // mbrtowc returns -2 when all the remaining bytes are only the start of a character.
            // Nothing is left to read after them, so the whole tail becomes one replacement and
            // the loop ends.
            if (used == static_cast<size_t>(-2))
            {
                text += kReplacement;
                break;
            }
            if (used == static_cast<size_t>(-1))
            {
                text += kReplacement;
                // After an encoding error the conversion state is unspecified, so it is reset
                // before the next call. Only one byte is skipped, because the byte after it may
                // begin a valid character.
                state = std::mbstate_t();
                ++at;
                continue;
            }
            text += character;
            // For a zero byte mbrtowc returns 0; counting it as one byte keeps the loop moving
            // past it.
            at += std::max<size_t>(used, 1);
        }
    }
    // The C library's UTF-8 reads the forms of numbers beyond U+10FFFF too
    // (up to 31 bits), which the toolkit then cannot write as UTF-8: the
    // cell, a copy, a save and a search of the row came out empty.
    for (wchar_t& character : text)
    {
        if (!DataText::NamesACharacter(static_cast<uint32_t>(character)))
        {
            character = kReplacement;
        }
    }
    return wxString(text);
}

// ---------------------------------------------------------------------------
// CSensorData

CSensorData::CSensorData(int64_t time) : m_type(SDT_UNKNOWN), m_time(time), m_group(0), m_param(0)
{
}

// The destructor is pure virtual, yet needs this body: the destructor of every derived record
// calls it.
CSensorData::~CSensorData() {}

// Both numbers stay 0 until this is called, so a record that belongs to no group or parameter
// reads as 0 and 0.
void CSensorData::SetGroupParam(int64_t group, int64_t param)
{
    m_group = group;
    m_param = param;
}

wxString CSensorData::GetTypeName() const
{
    return DataText::TypeTag(m_type);
}

// ---------------------------------------------------------------------------
// Records without values of their own to render

CSensorError::CSensorError(int64_t errorCode, int64_t time)
    : CSensorData(time), m_errorCode(errorCode)
{
    // The base constructor leaves SDT_UNKNOWN, so each record class sets its own code in its body.
    // Code that holds only a base pointer tells the records apart by it, as CResult does to find
    // acknowledgements.
    m_type = SDT_ERROR;
}

CSensorError::~CSensorError() {}

wxString CSensorError::GetDataString() const
{
    return LibraryText(m_errorCode);
}

wxString CSensorError::LibraryText(int64_t code)
{
    // The library writes at most 127 bytes; the last byte stays zero.
    char buffer[128];
    // Clearing the buffer first gives strlen an end to find even if the call writes nothing; the
    // text is then empty.
    std::memset(buffer, 0, sizeof(buffer));
    VrxGetErrorText(code, buffer, 127);
    return FromLibraryText(buffer, std::strlen(buffer));
}

CSensorState::CSensorState(int64_t state, int64_t time) : CSensorData(time), m_state(state)
{
    m_type = SDT_STATE;
}

CSensorState::~CSensorState() {}

wxString CSensorState::GetDataString() const
{
    return DataText::StateText(m_state);
}

CSensorStillAlive::CSensorStillAlive(int64_t state, int64_t time)
    : CSensorData(time), m_state(state)
{
    m_type = SDT_STILL_ALIVE;
}

CSensorStillAlive::~CSensorStillAlive() {}

wxString CSensorStillAlive::GetDataString() const
{
    return DataText::StateText(m_state);
}

CSensorCmdSend::CSensorCmdSend(const wxString& command, int64_t time)
    : CSensorData(time), m_command(command)
{
    m_type = SDT_CMD_SEND;
}

CSensorCmdSend::~CSensorCmdSend() {}

wxString CSensorCmdSend::GetDataString() const
{
    return m_command;
}

CSensorCmdAck::CSensorCmdAck(int64_t time) : CSensorData(time)
{
    m_type = SDT_CMD_ACK;
}

CSensorCmdAck::~CSensorCmdAck() {}

wxString CSensorCmdAck::GetDataString() const
{
    // An acknowledgement carries no value, so its Data text is empty and the type alone identifies
    // the row.
    return wxString();
}

// ---------------------------------------------------------------------------
// CSensorString

CSensorString::CSensorString(int64_t size, int64_t time)
    : CSensorData(time), m_buffer(nullptr), m_size(NonNegative(size))
{
    m_type = SDT_STRING;
    // The parentheses zero the buffer. A text of three characters arrives with size 4, so its last
    // byte stays zero after the copy. Size 0 still gives a non-null pointer that delete[] accepts.
    m_buffer = new char[static_cast<size_t>(m_size)]();
}

CSensorString::~CSensorString()
{
    delete[] m_buffer;
    m_buffer = nullptr;
    m_size = 0;
}

wxString CSensorString::GetDataString() const
{
    if (m_buffer == nullptr)
    {
        return wxString();
    }
    // Stop at the buffer's end too, in case the library filled every byte.
    const size_t size = static_cast<size_t>(m_size);
    // The text ends at the first zero byte, not at m_size: a buffer of 4 holding "OK" and two
    // zeros gives length 2. If no zero is found, all m_size bytes are text.
    const void* zero = std::memchr(m_buffer, 0, size);
    const size_t length =
        zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - m_buffer) : size;
    return FromLibraryText(m_buffer, length);
}

// ---------------------------------------------------------------------------
// Float results

CSensorResult::CSensorResult(int64_t time)
    : CSensorData(time), m_value1(0.0f), m_value2(0.0f), m_value3(0.0f)
{
    m_type = SDT_RESULT;
}

CSensorResult::~CSensorResult() {}

wxString CSensorResult::GetDataString() const
{
    return ThreeFloats(m_value1, m_value2, m_value3);
}

CSensorResultArray::CSensorResultArray(int64_t count, bool aux, int64_t time)
    : CSensorData(time), m_count(NonNegative(count)), m_values1(nullptr), m_values2(nullptr),
      m_values3(nullptr), m_aux(aux)
{
    // The type code and m_aux both come from the same argument and must agree, since readers may
    // go by either one.
    m_type = aux ? SDT_AUX_RESULT_ARRAY : SDT_RESULT_ARRAY;
    const size_t elements = static_cast<size_t>(m_count);
    // Zeroed, so that without auxiliary values the second and third arrays read as 0.0 in
    // GetValues instead of as uninitialised memory.
    m_values1 = new float[elements]();
    m_values2 = new float[elements]();
    m_values3 = new float[elements]();
}

CSensorResultArray::~CSensorResultArray()
{
    delete[] m_values1;
    delete[] m_values2;
    delete[] m_values3;
}

wxString CSensorResultArray::GetDataString() const
{
    // Only the number of elements goes into the text; the values themselves are read through
    // GetValues.
    return Text([&](std::string& out) { DataText::AppendCount(out, "Array", m_count); });
}

bool CSensorResultArray::GetValues(int64_t index, float* value1, float* value2, float* value3) const
{
    // With a count of 3, indexes 0 to 2 pass and 3 is refused; an empty array refuses every index.
    // All checks come before the first write, so a refused call leaves the destinations untouched.
    if (index < 0 || index >= m_count)
    {
        return false;
    }
    if (m_values1 == nullptr || m_values2 == nullptr || m_values3 == nullptr)
    {
        return false;
    }
    if (value1 == nullptr || value2 == nullptr || value3 == nullptr)
    {
        return false;
    }
    *value1 = m_values1[index];
    *value2 = m_values2[index];
    *value3 = m_values3[index];
    return true;
}

CSensorFloatParam::CSensorFloatParam(int64_t time) : CSensorData(time), m_value(0.0f)
{
    m_type = SDT_FLOAT_PARAM;
}

CSensorFloatParam::~CSensorFloatParam() {}

wxString CSensorFloatParam::GetDataString() const
{
    return Text([&](std::string& out) { DataText::AppendFloat(out, m_value); });
}

CSensorFloatLimit::CSensorFloatLimit(int64_t time)
    : CSensorData(time), m_value1(0.0f), m_value2(0.0f), m_value3(0.0f)
{
    m_type = SDT_FLOAT_LIMIT;
}

CSensorFloatLimit::~CSensorFloatLimit() {}

wxString CSensorFloatLimit::GetDataString() const
{
    return ThreeFloats(m_value1, m_value2, m_value3);
}

// ---------------------------------------------------------------------------
// Integer results

CSensorEnumParam::CSensorEnumParam(int64_t time) : CSensorData(time), m_value(0)
{
    m_type = SDT_ENUM_PARAM;
}

CSensorEnumParam::~CSensorEnumParam() {}

wxString CSensorEnumParam::GetDataString() const
{
    // Enumerated values are shown in hexadecimal, whereas CSensorLongParam shows its value in
    // decimal.
    return Hex(m_value);
}

CSensorLongParam::CSensorLongParam(int64_t time) : CSensorData(time), m_value(0)
{
    m_type = SDT_LONG_PARAM;
}

CSensorLongParam::~CSensorLongParam() {}

wxString CSensorLongParam::GetDataString() const
{
    return Text([&](std::string& out) { DataText::AppendDecimal(out, m_value); });
}

CSensorEnumLimit::CSensorEnumLimit(int64_t time) : CSensorData(time), m_value1(0), m_value2(0)
{
    m_type = SDT_ENUM_LIMIT;
}

CSensorEnumLimit::~CSensorEnumLimit() {}

wxString CSensorEnumLimit::GetDataString() const
{
    return Hex(m_value1) + "; " + Hex(m_value2);
}

CSensorLongLimit::CSensorLongLimit(int64_t time)
    : CSensorData(time), m_value1(0), m_value2(0), m_value3(0)
{
    m_type = SDT_LONG_LIMIT;
}

CSensorLongLimit::~CSensorLongLimit() {}

// Shown in hexadecimal like the enumerated limits.
wxString CSensorLongLimit::GetDataString() const
{
    return Hex(m_value1) + "; " + Hex(m_value2) + "; " + Hex(m_value3);
}

CSensorFeature::CSensorFeature(int64_t time) : CSensorData(time), m_value(0)
{
    m_type = SDT_FEATURE;
}

CSensorFeature::~CSensorFeature() {}

wxString CSensorFeature::GetDataString() const
{
    // The value is unsigned here, so it takes the uint64_t overload of Hex directly, without a
    // cast.
    return Hex(m_value);
}

// ---------------------------------------------------------------------------
// CSensorBinBlock

CSensorBinBlock::CSensorBinBlock(int64_t length, int64_t time)
    : CSensorData(time), m_length(NonNegative(length)), m_data(nullptr)
{
    m_type = SDT_BIN_BLOCK;
    // Not cleared: the creator overwrites it with the library's bytes.
    m_data = new unsigned char[static_cast<size_t>(m_length)];
}

CSensorBinBlock::~CSensorBinBlock()
{
    // Must stay the array form of delete, to match the new[] in the constructor; that one
    // allocates even for length 0.
    delete[] m_data;
    m_data = nullptr;
    m_length = 0;
}

wxString CSensorBinBlock::GetDataString() const
{
    // The text gives the length only; the bytes stay in m_data, which remains valid just as long
    // as the record.
    return Text([&](std::string& out) { DataText::AppendCount(out, "Binblock", m_length); });
}
