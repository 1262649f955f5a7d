// Data records: one heap object per datum that passes between the program and
// a sensor. A session creates and fills a record, the result queue holds it and
// the result display turns it into a row and deletes it.
#pragma once

#include <cstddef>
#include <cstdint>

#include <wx/string.h>

// The program's own type codes, not the driver library's data types.
enum SensorDataType : uint32_t
{
    SDT_UNKNOWN = 0,
    SDT_ERROR = 1,
    SDT_STATE = 2,
    SDT_STILL_ALIVE = 3,
    SDT_CMD_SEND = 4,
    SDT_CMD_ACK = 5,
    SDT_STRING = 6,
    SDT_RESULT = 7,
    SDT_RESULT_ARRAY = 8,
    SDT_AUX_RESULT_ARRAY = 9,
    SDT_ENUM_PARAM = 10,
    SDT_LONG_PARAM = 11,
    SDT_FLOAT_PARAM = 12,
    SDT_ENUM_LIMIT = 13,
    SDT_LONG_LIMIT = 14,
    SDT_FLOAT_LIMIT = 15,
    SDT_BIN_BLOCK = 16,
    SDT_FEATURE = 17
};

// Bytes from the library read in the C library's locale encoding, as every
// record shows them: bytes the encoding cannot read, and sequences it reads
// that name no character, become U+FFFD rather than leave the text empty.
wxString FromLibraryText(const char* bytes, size_t length);

class CSensorData
{
public:
    // Records are always deleted through this base.
    virtual ~CSensorData() = 0;

    // Text of the result list's Data column.
    virtual wxString GetDataString() const = 0;

    SensorDataType GetType() const { return m_type; }
    int64_t GetTime() const { return m_time; }
    int64_t GetGroup() const { return m_group; }
    int64_t GetParam() const { return m_param; }
    void SetGroupParam(int64_t group, int64_t param);
    // Milliseconds since 1970 (UTC) of the time zero that GetTime counts
    // from: the creating session's start; 0 when unknown.
    int64_t GetClockStart() const { return m_clockStart; }
    void SetClockStart(int64_t clockStart) { m_clockStart = clockStart; }

    // Short tag of the Type column; empty for codes without one.
    wxString GetTypeName() const;

    // Records travel by pointer only.
    CSensorData(const CSensorData&) = delete;
    CSensorData& operator=(const CSensorData&) = delete;

protected:
    explicit CSensorData(int64_t time);

    SensorDataType m_type;
    int64_t m_time;
    int64_t m_group;
    int64_t m_param;
    int64_t m_clockStart = 0;
};

class CSensorError : public CSensorData
{
public:
    CSensorError(int64_t errorCode, int64_t time);
    ~CSensorError() override;
    wxString GetDataString() const override;

    // The library's text for an error code or a status of its calls.
    static wxString LibraryText(int64_t code);

    int64_t m_errorCode;
};

class CSensorState : public CSensorData
{
public:
    CSensorState(int64_t state, int64_t time);
    ~CSensorState() override;
    wxString GetDataString() const override;

    int64_t m_state;
};

class CSensorStillAlive : public CSensorData
{
public:
    CSensorStillAlive(int64_t state, int64_t time);
    ~CSensorStillAlive() override;
    wxString GetDataString() const override;

    int64_t m_state;
};

class CSensorCmdSend : public CSensorData
{
public:
    CSensorCmdSend(const wxString& command, int64_t time);
    ~CSensorCmdSend() override;
    wxString GetDataString() const override;

    wxString m_command;
    // Set when characters of the command as typed were replaced on the way
    // to the library; m_command is the text it got.
    bool m_replaced = false;
};

class CSensorCmdAck : public CSensorData
{
public:
    explicit CSensorCmdAck(int64_t time);
    ~CSensorCmdAck() override;
    wxString GetDataString() const override;
};

// An 8-bit text from the library. The creator passes the text length plus one
// so that the zero-filled buffer always ends in a zero byte.
class CSensorString : public CSensorData
{
public:
    CSensorString(int64_t size, int64_t time);
    ~CSensorString() override;
    wxString GetDataString() const override;

    char* m_buffer;
    int64_t m_size;
};

class CSensorResult : public CSensorData
{
public:
    explicit CSensorResult(int64_t time);
    ~CSensorResult() override;
    wxString GetDataString() const override;

    float m_value1;
    float m_value2;
    float m_value3;
};

// Without auxiliary values only m_values1 is filled (type 8); with them all
// three arrays are (type 9). All three are allocated either way.
class CSensorResultArray : public CSensorData
{
public:
    CSensorResultArray(int64_t count, bool aux, int64_t time);
    ~CSensorResultArray() override;
    wxString GetDataString() const override;

    // Copies element index of the three arrays; false, with nothing written,
    // for an index out of range or a null destination.
    bool GetValues(int64_t index, float* value1, float* value2, float* value3) const;

    int64_t m_count;
    float* m_values1;
    float* m_values2;
    float* m_values3;
    bool m_aux;
};

class CSensorEnumParam : public CSensorData
{
public:
    explicit CSensorEnumParam(int64_t time);
    ~CSensorEnumParam() override;
    wxString GetDataString() const override;

    int64_t m_value;
};

class CSensorLongParam : public CSensorData
{
public:
    explicit CSensorLongParam(int64_t time);
    ~CSensorLongParam() override;
    wxString GetDataString() const override;

    int64_t m_value;
};

class CSensorFloatParam : public CSensorData
{
public:
    explicit CSensorFloatParam(int64_t time);
    ~CSensorFloatParam() override;
    wxString GetDataString() const override;

    float m_value;
};

class CSensorEnumLimit : public CSensorData
{
public:
    explicit CSensorEnumLimit(int64_t time);
    ~CSensorEnumLimit() override;
    wxString GetDataString() const override;

    int64_t m_value1;
    int64_t m_value2;
};

class CSensorLongLimit : public CSensorData
{
public:
    explicit CSensorLongLimit(int64_t time);
    ~CSensorLongLimit() override;
    wxString GetDataString() const override;

    int64_t m_value1;
    int64_t m_value2;
    int64_t m_value3;
};

class CSensorFloatLimit : public CSensorData
{
public:
    explicit CSensorFloatLimit(int64_t time);
    ~CSensorFloatLimit() override;
    wxString GetDataString() const override;

    float m_value1;
    float m_value2;
    float m_value3;
};

// A binary answer; the creator fills m_data, which is not cleared.
class CSensorBinBlock : public CSensorData
{
public:
    CSensorBinBlock(int64_t length, int64_t time);
    ~CSensorBinBlock() override;
    wxString GetDataString() const override;

    int64_t m_length;
    unsigned char* m_data;
};

class CSensorFeature : public CSensorData
{
public:
    explicit CSensorFeature(int64_t time);
    ~CSensorFeature() override;
    wxString GetDataString() const override;

    uint64_t m_value;
};
