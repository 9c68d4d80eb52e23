/*
 * Validates a circle's path, sweeps it through the world and turns the best fraction into a
 * stopping point.
 */
#include "engine/physics/KyCircleSweepQuery.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/KySweptCircleRequest.h"

bool KyCircleSweepQuery::FindStop(const Math::KyVector2& start, const Math::KyVector2& end, float radius,
                                  const uint16_t (&filter)[2], bool ignoreDropDownEdges, Math::KyVector2& stop)
{
    if (!(radius >= 0.0f) || !std::isfinite(start.x) || !std::isfinite(start.y) || !std::isfinite(end.x) ||
        !std::isfinite(end.y))
        return false;
    const Math::KyVector2 path = end - start;
    // Also catches a NaN length. The output stop is left untouched on every false return.
    if (!(path.Length() >= 1e-6f))
        return false;
    KySweptCircleRequest request;
    request.m_ignoreDropDownEdges = ignoreDropDownEdges;
    if (!request.Sweep(start, end, nullptr, radius, filter[0], filter[1]))
        return false;
    // From (0, 0) to (10, 0), a fraction of 0.25 stops at (2.5, 0).
    stop = start + path * std::clamp(request.m_bestFraction, 0.0f, 1.0f);
    return true;
}
