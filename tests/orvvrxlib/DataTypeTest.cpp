// Every data type reached from a command a user can type, read through the
// C getters from inside the data-available callback.
#include <cmath>
#include <cstring>
#include <numeric>

#include "SimTestSupport.h"

namespace vrxtest
{
namespace
{

// One row of the table below: the text to send, and the type, group and param that its answer has
// to carry. A row therefore checks that the command reaches the right item and that the item comes
// back in the right shape.
struct TypedQuery
{
    const char* command;
    int64_t type;
    int64_t group;
    int64_t param;
};

// Group and param name the item and type names its shape: SENSe:FREQuency? with and without LIMits
// answers under 3 and 9 both times, once as VRX_DATA_FLOAT_LIMIT and once as VRX_DATA_FLOAT_PARAM.
// INITiate:IMMediate is the one row that is no query; its measured result arrives as data too.
const TypedQuery kTypedQueries[] = {
    {"CALibration:DATA?", VRX_DATA_BINARY, 1, 1},
    {"SENSe:FUNCtion? LIMits", VRX_DATA_ENUM_LIMIT, 3, 10},
    {"SENSe:FUNCtion?", VRX_DATA_ENUM_PARAM, 3, 10},
    {"SYSTem:FEATures?", VRX_DATA_FEATURE, 8, 10},
    {"SENSe:BWIDth:VIDeo:LIST?", VRX_DATA_FLOAT_ARRAY, 2, 2},
    {"SENSe:FREQuency? LIMits", VRX_DATA_FLOAT_LIMIT, 3, 9},
    {"SENSe:FREQuency?", VRX_DATA_FLOAT_PARAM, 3, 9},
    {"INITiate:IMMediate", VRX_DATA_RESULT, 9, 3},
    {"SENSe:AVERage:COUNt? LIMits", VRX_DATA_LONG_LIMIT, 3, 1},
    {"SENSe:AVERage:COUNt?", VRX_DATA_LONG_PARAM, 3, 1},
    {"*IDN?", VRX_DATA_STRING, 11, 3},
    {"SENSe:BUFFer:INFO?", VRX_DATA_AUX_FLOAT_ARRAY, 2, 12},
};

// SimTest already brings in the googletest base class, so only the parameter interface is added
// here; TestWithParam would bring in a second one.
class DataTypeTest : public SimTest, public ::testing::WithParamInterface<TypedQuery>
{
};

TEST_P(DataTypeTest, CommandAnswersWithItsTypeGroupAndParam)
{
    const TypedQuery& q = GetParam();
    const int64_t session = openDefault();
    const Captured answer = query(session, q.command);
    EXPECT_EQ(VRX_SUCCESS, answer.status);
    EXPECT_EQ(q.type, answer.type);
    EXPECT_EQ(q.group, answer.group);
    EXPECT_EQ(q.param, answer.param);
    // The status of the getter is kept apart from that of the command: a right type alone would
    // not show that the value could be read.
    EXPECT_EQ(VRX_SUCCESS, answer.getterStatus);
    // Errors are recorded as events of their own and would not show in the captured answer.
    EXPECT_EQ(0, countKind(recorder.events(), Kind::Error)) << q.command;
}

// Without a name generator googletest numbers the tests by row, so inserting a row in the middle
// renames those after it.
INSTANTIATE_TEST_SUITE_P(AllTypes, DataTypeTest, ::testing::ValuesIn(kTypedQueries));

// Tests get at an answer in one of two ways. Normally query returns what the recorder captured.
// With recorder.readData set to false the datum is left waiting, and the test takes it with
// takeAnswer or VrxGetData and then calls the getters itself.
class DataValueTest : public SimTest
{
protected:
    // Sends command and takes its answer as the session's current datum, as
    // the program does after data-available; returns its type, -1 if none.
    // The recorder must leave the data unread.
    int64_t takeAnswer(int64_t session, const std::string& command)
    {
        // VrxGetData does not find a datum that has yet to arrive, but answers VRX_ERR_NO_DATA, so
        // the command has to settle first.
        sendAndSettle(session, command);
        int64_t type = -1, group = 0, param = 0;
        const int64_t status = VrxGetData(session, &type, &group, &param);
        EXPECT_EQ(VRX_SUCCESS, status) << command;
        // Callers compare this with the type they need in an ASSERT, so -1 ends the test before
        // getters run without a datum. The check above can only be an EXPECT, as a fatal assertion
        // needs a function returning void.
        return status == VRX_SUCCESS ? type : -1;
    }
};

TEST_F(DataValueTest, IdentityAndSystemInfoAreTexts)
{
    const int64_t session = openDefault();
    const Captured idn = query(session, "*idn?");
    EXPECT_EQ("Orvelan,VRX-100,100417,2.23.3.0", idn.text);
    // The reported length leaves out the terminating null: 31 for this text.
    EXPECT_EQ(static_cast<int64_t>(idn.text.size()), idn.textLength);

    const Captured info = query(session, "SYST:INFO?");
    // Position 0 demands that the text starts with these two lines. The later lines are only
    // searched for after a line break, so their order and whatever stands between them are left
    // open.
    EXPECT_EQ(0u, info.text.find("Manufacturer:Orvelan\nType:VRX-100\n"));
    EXPECT_NE(std::string::npos, info.text.find("\nSerial:100417"));
    EXPECT_NE(std::string::npos, info.text.find("\nFirmware:2.23.3.0"));
}

TEST_F(DataValueTest, SettingsAreAnsweredAsSet)
{
    const int64_t session = openDefault();
    // The unit is part of the argument: 2.5 GHz is read back below as 2.5e9.
    sendAndSettle(session, "SENSe:FREQuency 2.5 GHz");
    sendAndSettle(session, "sens:aver:coun 16");
    sendAndSettle(session, "SENS:FUNC TRACe");
    sendAndSettle(session, "SYST:NAME \"Bench 3\"");

    EXPECT_FLOAT_EQ(2.5e9f, query(session, "SENS:FREQ?").floats[0]);
    EXPECT_EQ(16, query(session, "SENSe:AVERage:COUNt?").longs[0]);
    // A choice set by word is answered as its number. TRACe gives 3, which is also the upper limit
    // that SENS:FUNC? LIM reports.
    EXPECT_EQ(3, query(session, "SENSe:FUNCtion?").longs[0]);
    // The name is set through SYST:NAME and read through the longer header, so both must reach the
    // same setting; the quotes are not part of the value.
    EXPECT_EQ("Bench 3", query(session, "SYSTem:SENSor:NAME?").text);
    EXPECT_EQ(0, countKind(recorder.events(), Kind::Error));
}

TEST_F(DataValueTest, LimitsAndPicks)
{
    const int64_t session = openDefault();
    const Captured frequency = query(session, "SENS:FREQ? LIM");
    EXPECT_FLOAT_EQ(1e7f, frequency.floats[0]);
    // In a limits answer index 0 holds the minimum and index 1 the maximum, the same 1.8e10 that
    // MAX picks further down.
    EXPECT_FLOAT_EQ(1.8e10f, frequency.floats[1]);
    EXPECT_FLOAT_EQ(1e9f, frequency.floats[2]);

    const Captured average = query(session, "SENS:AVER:COUN? LIMits");
    EXPECT_EQ(1, average.longs[0]);
    EXPECT_EQ(65536, average.longs[1]);
    EXPECT_EQ(4, average.longs[2]);

    const Captured function = query(session, "SENS:FUNC? LIM");
    EXPECT_EQ(0, function.longs[0]);
    EXPECT_EQ(3, function.longs[1]);

    // MAX answers a single value in floats[0] under the plain parameter type, not a set of limits.
    const Captured maximum = query(session, "SENS:FREQ? MAX");
    EXPECT_EQ(VRX_DATA_FLOAT_PARAM, maximum.type);
    EXPECT_FLOAT_EQ(1.8e10f, maximum.floats[0]);
}

TEST_F(DataValueTest, FeatureBitsAndArrays)
{
    const int64_t session = openDefault();
    const Captured features = query(session, "SYST:FEAT?");
    EXPECT_NE(0, features.longs[0]);

    const Captured bandwidths = query(session, "SENS:BWID:VID:LIST?");
    // An empty list counts as sorted, so without this the next check could pass on no data.
    ASSERT_FALSE(bandwidths.array1.empty());
    EXPECT_TRUE(std::is_sorted(bandwidths.array1.begin(), bandwidths.array1.end()));

    sendAndSettle(session, "SENS:BUFF:SIZE 5");
    const Captured buffer = query(session, "SENSe:POWer:AVG:BUFFer:INFO?");
    // All three arrays of the answer follow the buffer size, one element per entry in each.
    EXPECT_EQ(5u, buffer.array1.size());
    EXPECT_EQ(5u, buffer.array2.size());
    EXPECT_EQ(5u, buffer.array3.size());
}

TEST_F(DataValueTest, CalibrationBlockLengthMatchesItsQuery)
{
    const int64_t session = openDefault();
    const Captured block = query(session, "CAL:DATA?");
    // Two lengths of zero would agree as well, so the block must hold something before it is
    // compared with the length query.
    ASSERT_FALSE(block.bytes.empty());
    EXPECT_EQ(static_cast<int64_t>(block.bytes.size()), query(session, "CAL:DATA:LENG?").longs[0]);
}

TEST_F(DataValueTest, GettersRefuseOtherTypes)
{
    // Set before anything is sent; otherwise the recorder would read the answer in its callback
    // and leave none for takeAnswer.
    recorder.readData = false;
    const int64_t session = openDefault();
    ASSERT_EQ(VRX_DATA_STRING, takeAnswer(session, "*IDN?"));

    int64_t l1 = 0, l2 = 0, l3 = 0, count = 0, written = 0;
    float f1 = 0, f2 = 0, f3 = 0, values[4] = {};
    uint8_t bytes[4] = {};
    // The current datum is a string, so each getter for another type has to refuse it without
    // using it up: the string length is still available after all nine calls.
    EXPECT_EQ(VRX_ERR_NO_DATA, VrxGetLongResult(session, &l1, &l2, &l3));
    EXPECT_EQ(VRX_ERR_NO_DATA, VrxGetBitfieldResult(session, &l1, &l2, &l3));
    EXPECT_EQ(VRX_ERR_NO_DATA, VrxGetFloatResult(session, &f1, &f2, &f3));
    EXPECT_EQ(VRX_ERR_NO_DATA, VrxGetFloatArrayLength(session, &count));
    EXPECT_EQ(VRX_ERR_NO_DATA, VrxGetFloatArray(session, values, 4, &written));
    EXPECT_EQ(VRX_ERR_NO_DATA, VrxGetAuxFloatArrayLength(session, &count));
    EXPECT_EQ(VRX_ERR_NO_DATA, VrxGetAuxFloatArray(session, values, values, values, 1, &written));
    EXPECT_EQ(VRX_ERR_NO_DATA, VrxGetBinaryResultLength(session, &count));
    EXPECT_EQ(VRX_ERR_NO_DATA, VrxGetBinaryResult(session, bytes, 4, &written));

    // The datum stays current until the next VrxGetData, which then has none.
    EXPECT_GT(VrxGetStringResult(session, nullptr, 0), 0);
    int64_t type = 0, group = 0, param = 0;
    EXPECT_EQ(VRX_ERR_NO_DATA, VrxGetData(session, &type, &group, &param));
}

TEST_F(DataValueTest, StringResultLengthQueryAndCutting)
{
    recorder.readData = false;
    const int64_t session = openDefault();
    ASSERT_EQ(VRX_DATA_STRING, takeAnswer(session, "*IDN?"));
    const std::string expected = "Orvelan,VRX-100,100417,2.23.3.0";

    // One return value has three meanings: a length for a null buffer of size 0, VRX_SUCCESS after
    // a copy, and a negated error code on failure.
    EXPECT_EQ(static_cast<int64_t>(expected.size()), VrxGetStringResult(session, nullptr, 0));
    char small[8];
    // Filled with x so that a missing terminator would show in the comparison.
    std::memset(small, 'x', sizeof(small));
    // Cutting a string still counts as success, unlike in the array getters: 8 bytes take 7
    // characters and the null.
    EXPECT_EQ(VRX_SUCCESS, VrxGetStringResult(session, small, sizeof(small)));
    EXPECT_EQ(expected.substr(0, 7), std::string(small));
    char exact[64];
    // Reading again starts from the beginning, so the earlier cut copy has used up nothing.
    EXPECT_EQ(VRX_SUCCESS, VrxGetStringResult(session, exact, sizeof(exact)));
    EXPECT_EQ(expected, std::string(exact));

    EXPECT_LT(VrxGetStringResult(session, exact, -1), 0);
    EXPECT_LT(VrxGetStringResult(session, nullptr, 5), 0);
    // The minus sign keeps an error code from being taken for a length.
    EXPECT_EQ(-VRX_ERR_INVALID_HANDLE, VrxGetStringResult(session + 999, nullptr, 0));
}

TEST_F(DataValueTest, ArrayGettersCutToTheCallersCount)
{
    recorder.readData = false;
    const int64_t session = openDefault();
    sendAndSettle(session, "SENS:BUFF:SIZE 6");
    ASSERT_EQ(VRX_DATA_AUX_FLOAT_ARRAY, takeAnswer(session, "SENS:BUFF:INFO?"));
    int64_t written = -1;
    float a[3] = {}, b[3] = {}, c[3] = {};
    // Six entries and room for three: the first three are copied, written says 3, and the status
    // tells that more were there.
    EXPECT_EQ(VRX_ERR_BUFFER_TOO_SMALL, VrxGetAuxFloatArray(session, a, b, c, 3, &written));
    EXPECT_EQ(3, written);
    EXPECT_GT(a[0], 0.0f);
    // Room for none is allowed with null arrays, but it is no length query: written becomes 0, not
    // 6.
    EXPECT_EQ(VRX_ERR_BUFFER_TOO_SMALL,
              VrxGetAuxFloatArray(session, nullptr, nullptr, nullptr, 0, &written));
    EXPECT_EQ(0, written);
    float all[6] = {}, second[6] = {}, third[6] = {};
    EXPECT_EQ(VRX_SUCCESS, VrxGetAuxFloatArray(session, all, second, third, 6, &written));
    EXPECT_EQ(6, written);
    // Both copies come from the same datum and start at its first entry, so they can be compared
    // exactly.
    EXPECT_EQ(a[2], all[2]);
}

TEST_F(DataValueTest, InjectedAnswersOfEveryKind)
{
    const int64_t session = openDefault();
    const float v1[] = {1.0f, 2.0f};
    const float v2[] = {3.0f, 4.0f};
    const float v3[] = {5.0f, 6.0f};
    // The leading 0 shows that a zero byte does not end a binary block, and 255 that the full byte
    // range survives.
    const uint8_t bytes[] = {0, 1, 2, 255};
    // All six answers are queued before the one settle, and the indexes used below rely on their
    // being delivered in this order.
    ASSERT_EQ(VRX_SUCCESS, VrxSimInjectLongAnswer(session, VRX_DATA_FEATURE, 8, 10, 7, 8, 9));
    ASSERT_EQ(VRX_SUCCESS,
              VrxSimInjectFloatAnswer(session, VRX_DATA_RESULT, 9, 3, 1.5f, 2.5f, 3.5f));
    ASSERT_EQ(VRX_SUCCESS, VrxSimInjectStringAnswer(session, 20, 27, "abc"));
    ASSERT_EQ(VRX_SUCCESS, VrxSimInjectBinaryAnswer(session, 1, 1, bytes, 4, 0));
    ASSERT_EQ(VRX_SUCCESS, VrxSimInjectArrayAnswer(session, 2, 2, v1, 2));
    ASSERT_EQ(VRX_SUCCESS, VrxSimInjectAuxArrayAnswer(session, 2, 12, v1, v2, v3, 2));
    settle();

    const auto data = recorder.events(Kind::Data, session);
    ASSERT_EQ(6u, data.size());
    // The last of the three values is checked, which a getter filling only the first would miss.
    EXPECT_EQ(9, data[0].data.longs[2]);
    EXPECT_FLOAT_EQ(3.5f, data[1].data.floats[2]);
    EXPECT_EQ("abc", data[2].data.text);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), data[3].data.bytes);
    EXPECT_EQ(std::vector<float>(v1, v1 + 2), data[4].data.array1);
    EXPECT_EQ(std::vector<float>(v3, v3 + 2), data[5].data.array3);
    EXPECT_EQ(20, data[2].data.group);
    EXPECT_EQ(27, data[2].data.param);
}

TEST_F(DataValueTest, RawTypesOutsideTheKnownOnesHaveNoGetter)
{
    recorder.readData = false;
    const int64_t session = openDefault();
    // The injected answer has a type but no value. VrxGetData passes the type on unchanged, even
    // when negative, and it is the getters that refuse.
    for (int64_t rawType : {int64_t{12}, int64_t{-1}})
    {
        ASSERT_EQ(VRX_SUCCESS, VrxSimInjectRawAnswer(session, rawType, 3, 9));
        settle();
        int64_t type = 0, group = 0, param = 0;
        ASSERT_EQ(VRX_SUCCESS, VrxGetData(session, &type, &group, &param));
        EXPECT_EQ(rawType, type);
        EXPECT_EQ(3, group);
        EXPECT_EQ(9, param);
        int64_t l1 = 0, l2 = 0, l3 = 0;
        float f1 = 0, f2 = 0, f3 = 0;
        EXPECT_EQ(VRX_ERR_NO_DATA, VrxGetLongResult(session, &l1, &l2, &l3));
        EXPECT_EQ(VRX_ERR_NO_DATA, VrxGetFloatResult(session, &f1, &f2, &f3));
        EXPECT_EQ(-VRX_ERR_NO_DATA, VrxGetStringResult(session, nullptr, 0));
    }
}

TEST_F(DataValueTest, BinaryAnswerWhoseLengthQueryFails)
{
    recorder.readData = false;
    const int64_t session = openDefault();
    const uint8_t bytes[] = {1, 2, 3};
    // The last argument is the status that the length query will return; the data itself is still
    // announced and taken as usual.
    ASSERT_EQ(VRX_SUCCESS, VrxSimInjectBinaryAnswer(session, 1, 1, bytes, 3, VRX_ERR_NO_DATA));
    settle();
    int64_t type = -1, group = 0, param = 0, length = -1, written = -1;
    ASSERT_EQ(VRX_SUCCESS, VrxGetData(session, &type, &group, &param));
    EXPECT_EQ(VRX_DATA_BINARY, type);
    EXPECT_EQ(VRX_ERR_NO_DATA, VrxGetBinaryResultLength(session, &length));
    // Large enough for all three bytes, so the refusal below cannot come from the size.
    uint8_t buffer[3];
    EXPECT_EQ(VRX_ERR_NO_DATA, VrxGetBinaryResult(session, buffer, 3, &written));
}

TEST_F(DataValueTest, InjectionsCheckTheirArguments)
{
    const int64_t session = openDefault();
    // Each injector accepts only types of its own value kind: a float type is refused here and a
    // long type in the next call.
    EXPECT_EQ(VRX_ERR_INVALID_ARGUMENT,
              VrxSimInjectLongAnswer(session, VRX_DATA_FLOAT_PARAM, 3, 9, 1, 2, 3));
    EXPECT_EQ(VRX_ERR_INVALID_ARGUMENT,
              VrxSimInjectFloatAnswer(session, VRX_DATA_LONG_PARAM, 3, 1, 1, 2, 3));
    EXPECT_EQ(VRX_ERR_NULL_POINTER, VrxSimInjectBinaryAnswer(session, 1, 1, nullptr, 3, 0));
    // Pointer and count are both bad here, and it is the negative count that gets reported; the
    // null pointer with a valid length above has its own code.
    EXPECT_EQ(VRX_ERR_INVALID_ARGUMENT, VrxSimInjectArrayAnswer(session, 2, 2, nullptr, -1));
    EXPECT_EQ(VRX_ERR_INVALID_HANDLE, VrxSimInjectRawAnswer(session + 1000, 12, 0, 0));
}

} // namespace
} // namespace vrxtest
