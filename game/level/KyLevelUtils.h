#pragma once

// The current level's horizontal extent: a level that wraps joins its right
// end to its left one.
struct KyLevelRange
{
    float minimum = 0.0f;
    float maximum = 0.0f;
};

namespace KyLevelUtils
{
// The current level's range; null without a level (see KyGameServices).
const KyLevelRange* GetLevelRange();
}  // namespace KyLevelUtils

namespace KyMathUtils
{
// The shorter way between two x positions of a level that wraps around
// [minimum, maximum]; the plain distance when the range is empty.
float WrappedDistance(float a, float b, float minimum, float maximum);
}  // namespace KyMathUtils
