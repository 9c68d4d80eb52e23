#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"

// Tests on polygons given as arrays of corners; the edges join each corner to
// the next and the last to the first.
namespace KyPolygonUtils
{
// Even-odd rule over a horizontal ray towards +x. An edge counts from its start
// corner's height up to (not including) its end corner's, so a point on the
// polygon's boundary answers consistently. False for fewer than 3 corners.
bool ContainsPoint(const Math::KyVector2* corners, int32_t count, const Math::KyVector2& point);
}  // namespace KyPolygonUtils
