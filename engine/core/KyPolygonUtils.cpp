/*
 * Flips the answer at each edge the ray crosses, so the winding order of the corners does not
 * matter.
 */
#include "engine/core/KyPolygonUtils.h"

namespace KyPolygonUtils
{
bool ContainsPoint(const Math::KyVector2* corners, int32_t count, const Math::KyVector2& point)
{
    if (corners == nullptr || count < 3)
        return false;
    bool inside = false;
    for (int32_t i = 0; i < count; ++i)
    {
        const Math::KyVector2& from = corners[i];
        const Math::KyVector2& to = corners[i + 1 < count ? i + 1 : 0];
        const float dy = to.y - from.y;
        // A level edge has no single crossing, and would divide by zero below.
        if (dy == 0.0f)
            continue;
        const float t = (point.y - from.y) / dy;
        // The negated test also skips a NaN t.
        if (!(t >= 0.0f && t < 1.0f))
            continue;
        const float crossingX = from.x + (point.y - from.y) * (to.x - from.x) / dy;
        if (crossingX >= point.x)
            inside = !inside;
    }
    return inside;
}
}  // namespace KyPolygonUtils
