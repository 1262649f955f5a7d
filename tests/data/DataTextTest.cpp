// The list's number texts are made without printf for speed; they must read
// exactly as the printf formats they stand for.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "data/DataText.h"

namespace
{

// Callers widen their float first, as %e takes a double. The 64 bytes hold every %e text with room
// to spare.
std::string Printf(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), format, value);
    return buffer;
}

TEST(DataTextNumbers, FloatsReadAsPrintfsScientificForm)
{
    // Bit patterns across every exponent, denormals, infinities and NaNs of
    // both signs.
    for (uint64_t bits = 0; bits <= 0xffffffffu; bits += 4093)
    {
        float value;
        const uint32_t pattern = static_cast<uint32_t>(bits);
        // Copying the bytes gives the float with exactly this bit pattern; a cast would convert
        // the number instead.
        std::memcpy(&value, &pattern, sizeof(value));
        std::string text;
        DataText::AppendFloat(text, value);
        // Widening a float to double is exact, so printf shows the float's own value.
        ASSERT_EQ(text, Printf("%e", static_cast<double>(value))) << std::hex << pattern;
    }
    std::string three;
    // The zero must keep its sign, and 1e-45f rounds to the smallest denormal, 2^-149, hence
    // 1.401298e-45.
    DataText::AppendThreeFloats(three, 0.1f, -0.0f, 1e-45f);
    EXPECT_EQ(three, "1.000000e-01; -0.000000e+00; 1.401298e-45");
}

TEST(DataTextNumbers, IntegersReadAsPrintfsDecimalAndHexForms)
{
    // The minimum is the hard decimal case: its magnitude, 2^63, does not fit in an int64_t.
    for (int64_t value : {int64_t(0), int64_t(1), int64_t(-1), int64_t(255), int64_t(1) << 32,
                          int64_t(0xfffffff), std::numeric_limits<int64_t>::min(),
                          std::numeric_limits<int64_t>::max()})
    {
        SCOPED_TRACE(value);
        char expected[64];
        std::string decimal;
        DataText::AppendDecimal(decimal, value);
        std::snprintf(expected, sizeof(expected), "%lld", static_cast<long long>(value));
        EXPECT_EQ(decimal, expected);
        std::string hex;
        DataText::AppendHex(hex, static_cast<uint64_t>(value));
        // Eight digits is a minimum width: 255 gives 0x000000ff, while 2^32 needs nine and gives
        // 0x100000000.
        std::snprintf(expected, sizeof(expected), "0x%08llx", static_cast<unsigned long long>(value));
        EXPECT_EQ(hex, expected);
    }
}

} // namespace
