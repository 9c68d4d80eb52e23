/*
 * Merges, intersects and complements interval lists. Each function first passes its inputs through
 * Merged, which returns a new list sorted by start with overlaps joined, and the single passes
 * that follow rely on that order. Because the inputs are copied before the output is cleared, the
 * output may be one of them.
 */
#include "engine/core/KyIntervalUtils.h"

#include <algorithm>
#include <cmath>

namespace KyIntervalUtils
{
namespace
{
using IntervalList = std::vector<Math::KyVector2>;

// Ascending start with starts that are not a number last: a strict weak order
// even for such input, which the sort needs to stay inside the list.
bool StartsBefore(const Math::KyVector2& a, const Math::KyVector2& b)
{
    if (std::isnan(a.x))
        return false;
    if (std::isnan(b.x))
        return true;
    return a.x < b.x;
}

IntervalList Merged(const IntervalList& list)
{
    IntervalList sorted(list);
    if (sorted.size() < 2)
        return sorted;
    std::sort(sorted.begin(), sorted.end(), StartsBefore);
    IntervalList result;
    result.reserve(sorted.size());
    result.push_back(sorted[0]);
    for (size_t i = 1; i < sorted.size(); ++i)
    {
        Math::KyVector2& last = result.back();
        const Math::KyVector2& next = sorted[i];
        // The larger end is kept, so {0, 10} followed by {2, 3} stays {0, 10}, while {0, 2} and
        // {2, 5} become {0, 5}.
        if (last.y >= next.x)
            last.y = next.y > last.y ? next.y : last.y;
        else
            result.push_back(next);
    }
    return result;
}
}  // namespace

bool MergeIntervals(const IntervalList& list, IntervalList& out)
{
    out = Merged(list);
    return true;
}

bool IntersectIntervals(const IntervalList& a, const IntervalList& b, IntervalList& out)
{
    const IntervalList mergedA = Merged(a);
    const IntervalList mergedB = Merged(b);
    out.clear();
    size_t i = 0;
    size_t j = 0;
    while (i < mergedA.size() && j < mergedB.size())
    {
        const Math::KyVector2& spanA = mergedA[i];
        const Math::KyVector2& spanB = mergedB[j];
        const float lo = spanA.x > spanB.x ? spanA.x : spanB.x;
        const float hi = spanA.y < spanB.y ? spanA.y : spanB.y;
        if (hi > lo)
            out.push_back(Math::KyVector2(lo, hi));
        // The span that ends first cannot meet any later span of the other list, so it is passed
        // over. With {0, 5}, {6, 9} against {3, 7} this gives {3, 5}, then {6, 7}.
        if (spanA.y < spanB.y)
            ++i;
        else
            ++j;
    }
    return true;
}

bool ComplementIntervals(const IntervalList& list, float low, float high, IntervalList& out)
{
    const IntervalList merged = Merged(list);
    out.clear();
    if (merged.empty())
        return true;
    // For {1, 2} and {4, 5} with low 0 and high 6 the result is {0, 1}, {2, 4}, {5, 6}.
    if (low < merged.front().x)
        out.push_back(Math::KyVector2(low, merged.front().x));
    for (size_t i = 1; i < merged.size(); ++i)
        out.push_back(Math::KyVector2(merged[i - 1].y, merged[i].x));
    if (high > merged.back().y)
        out.push_back(Math::KyVector2(merged.back().y, high));
    return true;
}
}  // namespace KyIntervalUtils
