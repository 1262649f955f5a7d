/*
 * Shares a width among columns by weight in repeated rounds, each taking the minimums of the held
 * columns off first and dealing the rest out by the remaining weights, until no share falls below
 * its minimum.
 */
#include "gui/ColumnWidths.h"

#include <cstddef>
#include <numeric>

std::vector<int> DistributeColumnWidths(int width, const std::vector<int>& weights,
                                        const std::vector<int>& minimums)
{
    if (minimums.size() != weights.size() ||
        std::accumulate(weights.begin(), weights.end(), 0) <= 0)
    {
        return {};
    }
    // Columns held at their minimum; each round may hold more, as what is
    // left for the others shrinks.
    std::vector<bool> held(weights.size(), false);
    std::vector<int> widths(weights.size(), 0);
    // Width 100, weights 1, 1, 2 and minimums 40, 10, 10: the first round gives 25, 25, 50 and
    // holds the first column; the second shares 60 as 20 and 40. Each repeat holds at least one
    // more column, so the loop ends.
    for (bool changed = true; changed;)
    {
        changed = false;
        int left = width;
        int weightLeft = 0;
        for (size_t column = 0; column < weights.size(); ++column)
        {
            if (held[column])
            {
                left -= minimums[column];
            }
            else
            {
                weightLeft += weights[column];
            }
        }
        for (size_t column = 0; column < weights.size(); ++column)
        {
            if (held[column])
            {
                widths[column] = minimums[column];
                continue;
            }
            const double share =
                weightLeft > 0 ? static_cast<double>(left) * weights[column] / weightLeft : 0.0;
            widths[column] = static_cast<int>(share);
            if (widths[column] < minimums[column])
            {
                held[column] = true;
                changed = true;
            }
        }
    }
    return widths;
}
