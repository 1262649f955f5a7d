// Binary blocks: stored by the sensor, answered byte for byte, logged.
#include <numeric>

#include "SimTestSupport.h"

namespace vrxtest
{
namespace
{

class BinaryBlockTest : public SimTest
{
};

// Gives a repeatable block in which neighbouring bytes differ: 7, 138, 13 and so on. As 131 is
// odd, 256 bytes in a row contain every byte value once. The first zero byte is at index 211 (211
// * 131 + 7 = 27648 = 108 * 256), so the short blocks of 10 and 33 bytes hold none.
std::vector<uint8_t> pattern(std::size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
    {
        bytes[i] = static_cast<uint8_t>((i * 131 + 7) & 0xFF); // includes zero bytes
    }
    return bytes;
}

TEST_F(BinaryBlockTest, RoundTripsByteForByte)
{
    const int64_t session = openDefault();
    // The sizes cover the empty block, a single byte, every byte value once and a length that does
    // not fit in 16 bits.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{256}, std::size_t{70000}})
    {
        const auto block = pattern(size);
        ASSERT_EQ(VRX_SUCCESS, VrxSendBinaryBlock(session, "CALibration:DATA", block.data(),
                                                  static_cast<int64_t>(size), 1000));
        // The send returns before the sensor has handled the block, so wait for that before
        // reading it back.
        settle();
        EXPECT_EQ(block, query(session, "CAL:DATA?").bytes) << size;
        EXPECT_EQ(static_cast<int64_t>(size), query(session, "CAL:DATA:LENG?").longs[0]);
    }
    EXPECT_EQ(0, countKind(recorder.events(), Kind::Error));
}

TEST_F(BinaryBlockTest, AcknowledgedLikeACommandAndLogged)
{
    const int64_t session = openDefault();
    const auto block = pattern(10);
    ASSERT_EQ(VRX_SUCCESS, VrxSendBinaryBlock(session, "cal:data", block.data(), 10, 1000));
    settle();
    const auto acks = recorder.events(Kind::Accepted, session);
    ASSERT_EQ(1u, acks.size());
    // The group is in the low byte and the parameter in the next one, so group 1 with parameter 1
    // gives 257, the same value a text CAL:DATA command gets.
    EXPECT_EQ(1 | (1 << 8), acks[0].value);

    int64_t count = 0;
    ASSERT_EQ(VRX_SUCCESS, VrxSimGetBinaryBlockCount(session, &count));
    ASSERT_EQ(1, count);
    char command[32] = {};
    uint8_t data[16] = {};
    int64_t length = -1;
    ASSERT_EQ(VRX_SUCCESS, VrxSimGetBinaryBlock(session, 0, command, sizeof(command), data,
                                                sizeof(data), &length));
    EXPECT_STREQ("cal:data", command);
    EXPECT_EQ(10, length);
    EXPECT_EQ(block, std::vector<uint8_t>(data, data + 10));
    // A buffer of 4 bytes cannot take the 10 stored ones. The call fails but still reports the
    // full length, from which a caller can size its next try.
    EXPECT_EQ(VRX_ERR_BUFFER_TOO_SMALL,
              VrxSimGetBinaryBlock(session, 0, command, sizeof(command), data, 4, &length));
    EXPECT_EQ(10, length);
}

TEST_F(BinaryBlockTest, TextFormOfABlock)
{
    const int64_t session = openDefault();
    // In #15 the 1 says that one length digit follows and the 5 that five bytes do. The comma and
    // the quote are therefore payload, not a separator and the start of a string.
    sendAndSettle(session, "CAL:DATA #15a,b\"c");
    EXPECT_EQ((std::vector<uint8_t>{'a', ',', 'b', '"', 'c'}), query(session, "CAL:DATA?").bytes);
}

TEST_F(BinaryBlockTest, BlockOnACommandThatTakesNone)
{
    const int64_t session = openDefault();
    const uint8_t byte = 1;
    ASSERT_EQ(VRX_SUCCESS, VrxSendBinaryBlock(session, "SENS:FREQ", &byte, 1, 1000));
    ASSERT_EQ(VRX_SUCCESS, VrxSendBinaryBlock(session, "NOPE", &byte, 1, 1000));
    settle();
    const auto errors = recorder.events(Kind::Error, session);
    ASSERT_EQ(2u, errors.size());
    // Both sends succeed because the header is judged later, on the sensor's side. A known header
    // that takes no block raises -168 and keeps its own acknowledgement, 3 | (9 << 8) = 2307,
    // while an unknown one raises -113 and is acknowledged with 0.
    EXPECT_EQ(-168, errors[0].value);
    EXPECT_EQ(-113, errors[1].value);
    const auto acks = recorder.events(Kind::Accepted, session);
    ASSERT_EQ(2u, acks.size());
    EXPECT_EQ(3 | (9 << 8), acks[0].value);
    EXPECT_EQ(0, acks[1].value);
}

TEST_F(BinaryBlockTest, BadArgumentsAreRefusedAtOnce)
{
    const int64_t session = openDefault();
    const uint8_t byte = 1;
    EXPECT_EQ(VRX_ERR_NULL_POINTER, VrxSendBinaryBlock(session, "CAL:DATA", nullptr, 4, 100));
    EXPECT_EQ(VRX_ERR_NULL_POINTER, VrxSendBinaryBlock(session, nullptr, &byte, 1, 100));
    EXPECT_EQ(VRX_ERR_INVALID_ARGUMENT, VrxSendBinaryBlock(session, "CAL:DATA", &byte, -1, 100));
    EXPECT_EQ(VRX_ERR_INVALID_HANDLE, VrxSendBinaryBlock(session + 77, "CAL:DATA", &byte, 1, 100));
    // A null pointer is accepted when the size is 0. This is the only call here that gets through,
    // which is why the log below counts one block.
    EXPECT_EQ(VRX_SUCCESS, VrxSendBinaryBlock(session, "CAL:DATA", nullptr, 0, 100));
    settle();
    int64_t count = 0;
    ASSERT_EQ(VRX_SUCCESS, VrxSimGetBinaryBlockCount(session, &count));
    EXPECT_EQ(1, count);
}

TEST_F(BinaryBlockTest, BlockOutlivesTheSession)
{
    int64_t session = openDefault();
    const auto block = pattern(33);
    ASSERT_EQ(VRX_SUCCESS, VrxSendBinaryBlock(session, "CAL:DATA", block.data(), 33, 1000));
    // Without this wait the session could close before the block was handled. The block is kept by
    // the sensor and not by the session, so a new session reads it back.
    settle();
    ASSERT_EQ(VRX_SUCCESS, VrxCloseSensor(session));
    session = openDefault();
    EXPECT_EQ(block, query(session, "CAL:DATA?").bytes);
}

} // namespace
} // namespace vrxtest
