#pragma once

#include <vector>

#include "engine/core/KyVector2.h"

// Lists of 1-D intervals, each a vector used as {start (x), end (y)}: the level
// code finds free spans with them. Every function replaces the output list, and
// the output may be one of the input lists.
namespace KyIntervalUtils
{
// Sorts by start and joins intervals that overlap or touch (end >= next start).
// A list of fewer than two intervals is copied unchanged.
bool MergeIntervals(const std::vector<Math::KyVector2>& list, std::vector<Math::KyVector2>& out);

// The spans covered by both lists (after merging each); spans that only touch
// give nothing.
bool IntersectIntervals(const std::vector<Math::KyVector2>& a, const std::vector<Math::KyVector2>& b,
                        std::vector<Math::KyVector2>& out);

// The gaps of the merged list within [low, high]: [low, first start] when low
// lies before it, every gap between two merged intervals (even one outside the
// range), and [last end, high] when high lies after it. Empty for an empty list.
bool ComplementIntervals(const std::vector<Math::KyVector2>& list, float low, float high,
                         std::vector<Math::KyVector2>& out);
}  // namespace KyIntervalUtils
