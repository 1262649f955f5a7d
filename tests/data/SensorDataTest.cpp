// Data records: type codes and tags, Data texts, array element access, and how
// records cope with sizes the session never passes.
#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "data/SensorData.h"
#include "support/gui_test.h"
#include "support/locale_category.h"

// Checked at compile time, so a changed underlying type stops the build before a test runs.
static_assert(sizeof(SensorDataType) == 4, "type codes are stored as 32-bit values");
// With an unsigned type a code such as 0xffffffff, used below, stays a large positive number
// instead of turning into -1.
static_assert(std::is_unsigned<std::underlying_type_t<SensorDataType>>::value,
              "type codes are unsigned");

namespace
{

// Beyond 32 bits, so a time stamp narrowed anywhere shows.
constexpr int64_t kTime = INT64_C(0x100000007);

using vrxtest::LocaleCategory;

// Copies no more than the record's buffer holds, so `size` may cut the text or leave room behind
// it. It must not be negative: the cast to size_t would make it huge, while the record itself
// would hold nothing.
std::unique_ptr<CSensorString> MakeString(const std::string& bytes, int64_t size)
{
    auto record = std::make_unique<CSensorString>(size, kTime);
    std::memcpy(record->m_buffer, bytes.data(), std::min(bytes.size(), static_cast<size_t>(size)));
    return record;
}

// A text as the session delivers it: its length plus one zero byte.
std::unique_ptr<CSensorString> MakeString(const std::string& text)
{
    // "Sensor 1" has eight characters and so gets a buffer of nine bytes; the last one is not
    // written here and stays as the constructor left it.
    return MakeString(text, static_cast<int64_t>(text.size()) + 1);
}

// One row of the table: how to build a record, and the type, tag and text it must then report.
struct DataTextCase
{
    // Becomes part of the test's name, so it must be unique in the table and made of letters and
    // digits.
    const char* name;
    // A factory rather than a finished record: the record is built inside the test body, when the
    // fixture has already set the locale.
    std::function<std::unique_ptr<CSensorData>()> make;
    SensorDataType type;
    // The short type name that GetTypeName must return; empty for types that have none.
    const char* tag;
    const char* text; // UTF-8
};

// GoogleTest prints a parameter with this operator when a test fails; without it the row would
// appear as raw bytes.
std::ostream& operator<<(std::ostream& out, const DataTextCase& c)
{
    return out << c.name;
}

// Every row builds its record with kTime, because the test compares the time stamp with that one
// value. A new row must do the same and leave group and parameter alone, since both are expected
// to be zero.
const DataTextCase kDataTextCases[] = {
    {"StateIdle", [] { return std::make_unique<CSensorState>(0, kTime); }, SDT_STATE, "State",
     "State: Idle"},
    {"StateOneIsUnknown", [] { return std::make_unique<CSensorState>(1, kTime); }, SDT_STATE,
     "State", "unknown State"},
    {"StateWaitForTrigger", [] { return std::make_unique<CSensorState>(2, kTime); }, SDT_STATE,
     "State", "State: Wait for Trigger"},
    {"StateMeasuring", [] { return std::make_unique<CSensorState>(3, kTime); }, SDT_STATE, "State",
     "State: Measuring"},
    {"StateFourIsUnknown", [] { return std::make_unique<CSensorState>(4, kTime); }, SDT_STATE,
     "State", "unknown State"},
    {"StateMinusOneIsUnknown", [] { return std::make_unique<CSensorState>(-1, kTime); }, SDT_STATE,
     "State", "unknown State"},
    // Only the low bits equal a known state: the whole value must be compared.
    {"StateHighBitsIsUnknown",
     [] { return std::make_unique<CSensorState>(INT64_C(0x100000002), kTime); }, SDT_STATE, "State",
     "unknown State"},
    {"StillAliveIdle", [] { return std::make_unique<CSensorStillAlive>(0, kTime); },
     SDT_STILL_ALIVE, "SA", "State: Idle"},
    {"StillAliveOneIsUnknown", [] { return std::make_unique<CSensorStillAlive>(1, kTime); },
     SDT_STILL_ALIVE, "SA", "unknown State"},
    {"StillAliveWaitForTrigger", [] { return std::make_unique<CSensorStillAlive>(2, kTime); },
     SDT_STILL_ALIVE, "SA", "State: Wait for Trigger"},
    {"StillAliveMeasuring", [] { return std::make_unique<CSensorStillAlive>(3, kTime); },
     SDT_STILL_ALIVE, "SA", "State: Measuring"},
    {"CmdSend", [] { return std::make_unique<CSensorCmdSend>("*IDN?", kTime); }, SDT_CMD_SEND,
     "Send", "*IDN?"},
    {"CmdSendKeepsEveryCharacter",
     []
     {
         // The bytes c2 b5 are the UTF-8 form of the micro sign. The leading blanks and the final
         // tab must come back too, so trimming anywhere on the way shows.
         return std::make_unique<CSensorCmdSend>(wxString::FromUTF8("  TRIG:LEV 1.5 \xc2\xb5W\t"),
                                                 kTime);
     },
     SDT_CMD_SEND, "Send", "  TRIG:LEV 1.5 \xc2\xb5W\t"},
    {"CmdSendEmpty", [] { return std::make_unique<CSensorCmdSend>(wxString(), kTime); },
     SDT_CMD_SEND, "Send", ""},
    {"CmdAckIsEmpty", [] { return std::make_unique<CSensorCmdAck>(kTime); }, SDT_CMD_ACK, "Ack",
     ""},
    {"String", [] { return MakeString("Sensor 1"); }, SDT_STRING, "Txt", "Sensor 1"},
    {"StringKeepsLineFeeds", [] { return MakeString("first\nsecond\r\n\nlast\n"); }, SDT_STRING,
     "Txt", "first\nsecond\r\n\nlast\n"},
    {"StringStopsAtFirstZero", [] { return MakeString(std::string("ab\0cd", 5), 6); }, SDT_STRING,
     "Txt", "ab"},
    {"StringEmpty", [] { return MakeString(""); }, SDT_STRING, "Txt", ""},
    // A buffer that the library filled to the last byte must not be read beyond.
    {"StringWithoutZeroStopsAtBufferEnd", [] { return MakeString("abcd", 4); }, SDT_STRING, "Txt",
     "abcd"},
    {"Result",
     []
     {
         // The values 1.5 and -2.25 are exact in binary, so their six decimals involve no
         // rounding.
         auto r = std::make_unique<CSensorResult>(kTime);
         r->m_value1 = 1.5f;
         r->m_value2 = -2.25f;
         r->m_value3 = 0.0f;
         return r;
     },
     SDT_RESULT, "Res", "1.500000e+00; -2.250000e+00; 0.000000e+00"},
    {"ResultExtremes",
     []
     {
         // The largest float is about 3.40282347e+38, which six decimals round to 3.402823e+38.
         // The other two values check negative exponents of one and two digits, as -3 is written
         // e-03.
         auto r = std::make_unique<CSensorResult>(kTime);
         r->m_value1 = std::numeric_limits<float>::max();
         r->m_value2 = 1e-30f;
         r->m_value3 = -1e-3f;
         return r;
     },
     SDT_RESULT, "Res", "3.402823e+38; 1.000000e-30; -1.000000e-03"},
    {"ResultArray", [] { return std::make_unique<CSensorResultArray>(3, false, kTime); },
     SDT_RESULT_ARRAY, "ResArr", "Array[3]"},
    {"AuxResultArrayHasNoTag", [] { return std::make_unique<CSensorResultArray>(3, true, kTime); },
     SDT_AUX_RESULT_ARRAY, "", "Array[3]"},
    {"ResultArrayEmpty", [] { return std::make_unique<CSensorResultArray>(0, false, kTime); },
     SDT_RESULT_ARRAY, "ResArr", "Array[0]"},
    {"EnumParam",
     []
     {
         // A small value is padded with zeros to eight hexadecimal digits.
         auto r = std::make_unique<CSensorEnumParam>(kTime);
         r->m_value = 5;
         return r;
     },
     SDT_ENUM_PARAM, "ParEn", "0x00000005"},
    {"EnumParamMinusOneIsTwosComplement",
     []
     {
         // The sign is not written: -1 appears as its 64-bit pattern, sixteen digits of f. A value
         // cut to 32 bits would show only eight.
         auto r = std::make_unique<CSensorEnumParam>(kTime);
         r->m_value = -1;
         return r;
     },
     SDT_ENUM_PARAM, "ParEn", "0xffffffffffffffff"},
    {"EnumParamBeyondEightDigits",
     []
     {
         // Eleven digits are needed here, so the width of eight must act as a minimum and not cut
         // the value.
         auto r = std::make_unique<CSensorEnumParam>(kTime);
         r->m_value = INT64_C(0x123456789ab);
         return r;
     },
     SDT_ENUM_PARAM, "ParEn", "0x123456789ab"},
    {"LongParamNegative",
     []
     {
         // Long parameters are decimal with a sign, unlike the enum parameters above and the long
         // limits below.
         auto r = std::make_unique<CSensorLongParam>(kTime);
         r->m_value = -3;
         return r;
     },
     SDT_LONG_PARAM, "ParL", "-3"},
    {"LongParamMax",
     []
     {
         // This is 2^63 - 1, which a detour through double or 32 bits would not keep.
         auto r = std::make_unique<CSensorLongParam>(kTime);
         r->m_value = std::numeric_limits<int64_t>::max();
         return r;
     },
     SDT_LONG_PARAM, "ParL", "9223372036854775807"},
    {"LongParamMin",
     []
     {
         // The magnitude 2^63 has no positive int64_t, so code that negates the value before
         // writing its digits would overflow here.
         auto r = std::make_unique<CSensorLongParam>(kTime);
         r->m_value = std::numeric_limits<int64_t>::min();
         return r;
     },
     SDT_LONG_PARAM, "ParL", "-9223372036854775808"},
    {"FloatParamZero", [] { return std::make_unique<CSensorFloatParam>(kTime); }, SDT_FLOAT_PARAM,
     "ParF", "0.000000e+00"},
    {"FloatParamNegative",
     []
     {
         // -1234.5 is exact in a float and is scaled to one digit before the point: -1.2345 times
         // 10^3.
         auto r = std::make_unique<CSensorFloatParam>(kTime);
         r->m_value = -1234.5f;
         return r;
     },
     SDT_FLOAT_PARAM, "ParF", "-1.234500e+03"},
    {"EnumLimit",
     []
     {
         // An enum limit has two values where the long and float limits have three; each is
         // written in full width by itself.
         auto r = std::make_unique<CSensorEnumLimit>(kTime);
         r->m_value1 = 1;
         r->m_value2 = -1;
         return r;
     },
     SDT_ENUM_LIMIT, "LimE", "0x00000001; 0xffffffffffffffff"},
    {"LongLimitIsHexadecimal",
     []
     {
         // All three parts are hexadecimal, even the negative one: -3 is 2^64 - 3, which ends in
         // fd, and 10 becomes 0x0000000a.
         auto r = std::make_unique<CSensorLongLimit>(kTime);
         r->m_value1 = -3;
         r->m_value2 = 10;
         r->m_value3 = 0x7fffffff;
         return r;
     },
     SDT_LONG_LIMIT, "LimL", "0xfffffffffffffffd; 0x0000000a; 0x7fffffff"},
    {"FloatLimit",
     []
     {
         // The three differ in sign and size, so values written in the wrong order would give
         // another text.
         auto r = std::make_unique<CSensorFloatLimit>(kTime);
         r->m_value1 = -60.0f;
         r->m_value2 = 20.0f;
         r->m_value3 = 0.125f;
         return r;
     },
     SDT_FLOAT_LIMIT, "LimF", "-6.000000e+01; 2.000000e+01; 1.250000e-01"},
    {"BinBlock", [] { return std::make_unique<CSensorBinBlock>(4096, kTime); }, SDT_BIN_BLOCK,
     "Bin", "Binblock[4096]"},
    {"BinBlockEmpty", [] { return std::make_unique<CSensorBinBlock>(0, kTime); }, SDT_BIN_BLOCK,
     "Bin", "Binblock[0]"},
    {"Feature",
     []
     {
         // 0xa5 has two digits and gets six zeros in front, the same form as the enum parameters.
         auto r = std::make_unique<CSensorFeature>(kTime);
         r->m_value = 0xa5;
         return r;
     },
     SDT_FEATURE, "Feat", "0x000000a5"},
    {"FeatureAllBits",
     []
     {
         // With every bit set, a feature mask that lost its upper half would show eight digits
         // instead of sixteen.
         auto r = std::make_unique<CSensorFeature>(kTime);
         r->m_value = std::numeric_limits<uint64_t>::max();
         return r;
     },
     SDT_FEATURE, "Feat", "0xffffffffffffffff"},
    // Negative sizes are never passed by a session; the record then holds nothing.
    {"NegativeStringSizeHoldsNothing", [] { return std::make_unique<CSensorString>(-5, kTime); },
     SDT_STRING, "Txt", ""},
    {"NegativeArrayCountHoldsNothing",
     [] { return std::make_unique<CSensorResultArray>(-2, true, kTime); }, SDT_AUX_RESULT_ARRAY, "",
     "Array[0]"},
    {"NegativeBinLengthHoldsNothing", [] { return std::make_unique<CSensorBinBlock>(-7, kTime); },
     SDT_BIN_BLOCK, "Bin", "Binblock[0]"},
};

// The locale is a member of the fixture, so it is in force before the test body builds its record
// and until the fixture goes. With a decimal comma in force, printf itself would write
// 1,500000e+00.
class SensorDataText : public testing::TestWithParam<DataTextCase>
{
protected:
    // The expected numbers are written with the C locale's decimal point.
    LocaleCategory m_numeric{LC_NUMERIC, "C"};
};

// Runs once for each row and checks all that a record reports through its base class.
TEST_P(SensorDataText, RendersTypeTagAndData)
{
    const DataTextCase& c = GetParam();
    const std::unique_ptr<CSensorData> record = c.make();

    EXPECT_EQ(c.type, record->GetType());
    EXPECT_EQ(wxString(c.tag), record->GetTypeName());
    // The table's text is UTF-8 and must be decoded as such; a plain wxString constructor would
    // use the current locale, which may not know the micro sign.
    EXPECT_EQ(wxString::FromUTF8(c.text), record->GetDataString());
    EXPECT_EQ(kTime, record->GetTime());
    // Nobody called SetGroupParam on this record, so both numbers must still have their starting
    // value.
    EXPECT_EQ(0, record->GetGroup());
    EXPECT_EQ(0, record->GetParam());
}

// The row's name serves as the test's suffix in place of a bare index, so a failure names its
// record.
INSTANTIATE_TEST_SUITE_P(AllRecords, SensorDataText, testing::ValuesIn(kDataTextCases),
                         [](const testing::TestParamInfo<DataTextCase>& info)
                         { return std::string(info.param.name); });

// A record whose type code is set by hand, for the codes no class uses.
class RawTypeRecord : public CSensorData
{
public:
    // For SDT_UNKNOWN the type is left as the base constructor set it, so that row also checks the
    // default. Any other code is cast in unchecked, whether or not the enumeration names it.
    explicit RawTypeRecord(uint32_t code) : CSensorData(0)
    {
        if (code != SDT_UNKNOWN)
        {
            m_type = static_cast<SensorDataType>(code);
        }
    }
    ~RawTypeRecord() override {}
    wxString GetDataString() const override { return wxString(); }
};

TEST(SensorDataType, CodesWithoutClassHaveTheirTag)
{
    // Most of these codes expect an empty tag. The last two are the largest signed and the largest
    // unsigned 32-bit value, where a tag lookup that used the code as an index without a bound
    // would go astray.
    const struct
    {
        uint32_t code;
        const char* tag;
    } cases[] = {
        {0, "???"}, {9, ""},    {17, "Feat"},     {18, ""},
        {19, ""},   {1000, ""}, {0x7fffffff, ""}, {0xffffffff, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        const RawTypeRecord record(c.code);
        // Casting back shows that the code was stored unchanged, even where the enumeration has no
        // name for it.
        EXPECT_EQ(c.code, static_cast<uint32_t>(record.GetType()));
        EXPECT_EQ(wxString(c.tag), record.GetTypeName());
    }
}

TEST(SensorData, GroupAndParamKeepAll64Bits)
{
    CSensorCmdAck record(kTime);
    // Both numbers need more than 32 bits. Cut to 32, the group would read 0x34 and the parameter
    // -0x12, so either loss shows.
    record.SetGroupParam(INT64_C(0x100000034), INT64_C(-0x100000012));
    EXPECT_EQ(INT64_C(0x100000034), record.GetGroup());
    EXPECT_EQ(INT64_C(-0x100000012), record.GetParam());
    EXPECT_EQ(kTime, record.GetTime());

    // A second call replaces both numbers, and the upper bits of the first pair must not remain.
    record.SetGroupParam(11, 3);
    EXPECT_EQ(11, record.GetGroup());
    EXPECT_EQ(3, record.GetParam());
}

TEST(SensorData, NumericFieldsStartAtZero)
{
    // Nothing is assigned after construction, so the values read here are the constructor's own.
    const CSensorResult result(kTime);
    EXPECT_EQ(0.0f, result.m_value1);
    EXPECT_EQ(0.0f, result.m_value2);
    EXPECT_EQ(0.0f, result.m_value3);
    const CSensorLongLimit limit(kTime);
    EXPECT_EQ(0, limit.m_value1);
    EXPECT_EQ(0, limit.m_value2);
    EXPECT_EQ(0, limit.m_value3);
    const CSensorFeature feature(kTime);
    EXPECT_EQ(0u, feature.m_value);
}

TEST(SensorData, NegativeSizesGiveEmptyBuffers)
{
    const CSensorString text(-1, kTime);
    EXPECT_EQ(0, text.m_size);
    // The most negative count cannot be negated without overflow, so it has to be replaced by zero
    // and not turned positive.
    const CSensorResultArray array(std::numeric_limits<int64_t>::min(), false, kTime);
    EXPECT_EQ(0, array.m_count);
    // All three destinations are valid, so the refusal can only come from the index: with a count
    // of 0 even index 0 is outside.
    float a = 1, b = 2, c = 3;
    EXPECT_FALSE(array.GetValues(0, &a, &b, &c));
    const CSensorBinBlock block(-1, kTime);
    EXPECT_EQ(0, block.m_length);
}

// The session passes the text length plus one and relies on the trailing zero.
TEST(SensorString, BufferStartsZeroed)
{
    const CSensorString text(64, kTime);
    ASSERT_NE(nullptr, text.m_buffer);
    EXPECT_EQ(64, text.m_size);
    // Giving the length makes the string take all 64 bytes. Built from the pointer alone it would
    // end at the first zero and say nothing about the rest.
    EXPECT_EQ(std::string(64, '\0'), std::string(text.m_buffer, 64));
}

TEST(SensorString, ConvertsWithTheLocaleEncoding)
{
    // Only the character category is changed, as that is the one that decides how bytes become
    // text.
    LocaleCategory ctype(LC_CTYPE, "C.UTF-8");
    // Not every system has this locale installed; the test is then skipped, as its expectations
    // hold for UTF-8 only.
    if (!ctype.IsOk())
    {
        GTEST_SKIP() << "no C.UTF-8 locale";
    }
    const char* const utf8 = u8"Temperatur 23 \u00b0C";
    EXPECT_EQ(wxString::FromUTF8(utf8), MakeString(utf8)->GetDataString());
    // Bytes that are no text in the locale's encoding show as U+FFFD each.
    EXPECT_EQ(wxString(L"ok \xfffd\xfffd"), MakeString("ok \xff\xfe")->GetDataString());
}

TEST(SensorResultArray, AllocatesThreeZeroedArrays)
{
    // The auxiliary flag changes the type of the record but must not change how its arrays are
    // allocated.
    for (const bool aux : {false, true})
    {
        SCOPED_TRACE(aux);
        const CSensorResultArray array(4, aux, kTime);
        EXPECT_EQ(aux, array.m_aux);
        EXPECT_EQ(4, array.m_count);
        ASSERT_NE(nullptr, array.m_values1);
        ASSERT_NE(nullptr, array.m_values2);
        ASSERT_NE(nullptr, array.m_values3);
        for (int64_t i = 0; i < 4; ++i)
        {
            // Starting at -1 tells a copied zero from a destination that was never written.
            float a = -1, b = -1, c = -1;
            ASSERT_TRUE(array.GetValues(i, &a, &b, &c));
            EXPECT_EQ(0.0f, a);
            EXPECT_EQ(0.0f, b);
            EXPECT_EQ(0.0f, c);
        }
    }
}

TEST(SensorResultArray, GetValuesCopiesTheElementOfEachArray)
{
    CSensorResultArray array(3, true, kTime);
    for (int i = 0; i < 3; ++i)
    {
        // Each array has its own range, so a swapped array or a wrong index shows: element 2 must
        // give 3, 12 and 102.
        array.m_values1[i] = 1.0f + static_cast<float>(i);
        array.m_values2[i] = 10.0f + static_cast<float>(i);
        array.m_values3[i] = 100.0f + static_cast<float>(i);
    }
    for (int64_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        float a = 0, b = 0, c = 0;
        ASSERT_TRUE(array.GetValues(i, &a, &b, &c));
        EXPECT_EQ(1.0f + static_cast<float>(i), a);
        EXPECT_EQ(10.0f + static_cast<float>(i), b);
        EXPECT_EQ(100.0f + static_cast<float>(i), c);
    }
}

TEST(SensorResultArray, GetValuesRefusesAndLeavesDestinationsUntouched)
{
    // Names the one destination a row passes as null; NONE passes all three.
    enum NullDestination
    {
        NONE,
        FIRST,
        SECOND,
        THIRD
    };
    // The rows with a null destination use the valid indexes 0, 1 and 2, so only the null pointer
    // can be the reason for the refusal. The other rows have valid destinations and an index
    // outside 0 to count - 1.
    const struct
    {
        const char* name;
        int64_t count;
        int64_t index;
        NullDestination null;
    } cases[] = {
        {"empty array", 0, 0, NONE},
        {"index equal to count", 3, 3, NONE},
        {"index beyond count", 3, 4, NONE},
        {"index far beyond count", 3, std::numeric_limits<int64_t>::max(), NONE},
        {"negative index", 3, -1, NONE},
        {"most negative index", 3, std::numeric_limits<int64_t>::min(), NONE},
        {"first destination null", 3, 0, FIRST},
        {"second destination null", 3, 1, SECOND},
        {"third destination null", 3, 2, THIRD},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CSensorResultArray array(c.count, true, kTime);
        // The elements are filled with values unlike the destinations' starting ones, so a stray
        // copy cannot go unnoticed. For the empty array the loop does not run.
        for (int64_t i = 0; i < c.count; ++i)
        {
            array.m_values1[i] = 1.0f;
            array.m_values2[i] = 2.0f;
            array.m_values3[i] = 3.0f;
        }
        float a = -7, b = -8, c3 = -9;
        const bool copied =
            array.GetValues(c.index, c.null == FIRST ? nullptr : &a,
                            c.null == SECOND ? nullptr : &b, c.null == THIRD ? nullptr : &c3);
        EXPECT_FALSE(copied);
        // All three are checked even when one of them was not passed. With the third null, the
        // first two must still hold -7 and -8, so GetValues has to test every pointer before it
        // writes anything.
        EXPECT_EQ(-7.0f, a);
        EXPECT_EQ(-8.0f, b);
        EXPECT_EQ(-9.0f, c3);
    }
}

TEST(SensorBinBlock, HoldsLengthBytesForTheCreator)
{
    // 300 does not fit in one byte; a length cut to eight bits would read 44.
    CSensorBinBlock block(300, kTime);
    ASSERT_NE(nullptr, block.m_data);
    // The creator writes every byte; ASan flags a buffer shorter than the length.
    EXPECT_EQ(300, block.m_length);
    // Writes index 0 to 299, the whole range that the length promises to the creator.
    std::memset(block.m_data, 0xab, 300);
}

} // namespace
