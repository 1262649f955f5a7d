// The "Timeout" field's text read as milliseconds.
#include <gtest/gtest.h>

#include "gui/CommandTimeout.h"

namespace
{

// Blanks around the number are dropped, but one inside it makes the text invalid. Leading zeros do
// not mean octal, a negative number is passed on as it is, and a number one past either end of
// int64_t gives 0 instead of the nearest limit.
TEST(CommandTimeout, WholeBaseTenNumbersOnlyEverythingElseIsZero)
{
    const struct
    {
        const char* text;
        int64_t ms;
    } cases[] = {
        {"1000", 1000},
        {"0", 0},
        {"99999", 99999},
        {"  250  ", 250},
        {"\t42\n", 42},
        {"007", 7},
        {"-5", -5},
        {"+7", 7},
        {"9223372036854775807", INT64_MAX},
        {"", 0},
        {"   ", 0},
        {"12a", 0},
        {"a12", 0},
        {"1 2", 0},
        {"1.5", 0},
        {"0x10", 0},
        {"1e3", 0},
        {"-", 0},
        {"9223372036854775808", 0},
        {"-9223372036854775809", 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ParseCommandTimeout(wxString::FromUTF8(c.text)), c.ms) << '"' << c.text << '"';
    }
}

} // namespace
