// Sharing the result list's width among its columns by weight, with no
// column below the width its title and tags need.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/ColumnWidths.h"

namespace
{

// The result list's weights: Time, Type, Data, Grp/Par, Command.
const std::vector<int> kWeights = {100, 40, 200, 40, 100};

TEST(ColumnWidthsTest, SharesByWeightWithoutColumnBelowItsMinimum)
{
    struct Case
    {
        const char* what;
        int width;
        std::vector<int> minimums;
        std::vector<int> widths;
    };
    const Case cases[] = {
        {"no minimum", 480, {0, 0, 0, 0, 0}, {100, 40, 200, 40, 100}},
        {"shares rounded down", 500, {0, 0, 0, 0, 0}, {104, 41, 208, 41, 104}},
        {"minimums below every share", 600, {50, 50, 50, 50, 50}, {125, 50, 250, 50, 125}},
        {"one column held", 480, {0, 60, 0, 0, 0}, {95, 60, 190, 38, 95}},
        {"two columns held at once", 480, {0, 60, 0, 45, 0}, {93, 60, 187, 45, 93}},
        // Holding Type leaves less for the rest, and Grp/Par's share falls
        // below its minimum only then.
        {"one held after another", 480, {0, 60, 0, 39, 0}, {95, 60, 190, 39, 95}},
        {"minimums wider than the list", 100, {50, 60, 50, 45, 50}, {50, 60, 50, 45, 50}},
        {"no width at all", 0, {10, 20, 30, 40, 50}, {10, 20, 30, 40, 50}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DistributeColumnWidths(c.width, kWeights, c.minimums), c.widths);
    }
}

TEST(ColumnWidthsTest, NothingToShareGivesNoWidths)
{
    EXPECT_TRUE(DistributeColumnWidths(480, {0, 0}, {10, 10}).empty());
    EXPECT_TRUE(DistributeColumnWidths(480, {}, {}).empty());
    EXPECT_TRUE(DistributeColumnWidths(480, kWeights, {10, 10}).empty());
}

} // namespace
