#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"

// Where a circle moving in a straight line from start to end is first stopped
// by the world: for moving enemies that pick a spot to fly or walk to and
// must not aim through a wall. Game units.
namespace KyCircleSweepQuery
{
// filter: the mover's query words as `KyComponentCollision::GetMainQueryFilter`
// gives them ([0] the solid categories it collides with, [1] its own
// category); ignoreDropDownEdges lets one-way platforms pass. True with the
// circle's centre where it first touches something in its way; false when
// the path is clear, the radius negative or the path shorter than 1e-6.
bool FindStop(const Math::KyVector2& start, const Math::KyVector2& end, float radius, const uint16_t (&filter)[2],
              bool ignoreDropDownEdges, Math::KyVector2& stop);
}  // namespace KyCircleSweepQuery
