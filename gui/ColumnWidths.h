// The result list's column widths: its width shared by the columns' weights,
// with no column narrower than what it needs to show its title and tags
// whole. Plain C++: the toolkit only measures the minimums.
#pragma once

#include <vector>

// One width for each weight. A column whose weighted share is below its
// minimum gets the minimum, and the others share what is left by their
// weights; when the minimums alone are wider than the list, each column gets
// its minimum and the list scrolls. Without a positive weight sum, or when
// minimums do not have one entry for each weight, nothing is shared: the
// result is empty.
std::vector<int> DistributeColumnWidths(int width, const std::vector<int>& weights,
                                        const std::vector<int>& minimums);
