/*
 * Puts a new particle just beyond the left, right or bottom edge of a rectangle and turns it back
 * toward the inside. Each placer fixes the coordinate across its edge from the margin and an
 * extent, draws the one along the edge unless the caller keeps it, then sets the sign of the
 * inward velocity component and leaves the other component alone.
 */
#include "game/components/KyParticleEdgeSpawn.h"

#include <cmath>

#include "engine/core/KyRandNumManager.h"

namespace
{
// lo + (draw / mask) x (hi - lo), both ends included; lo without a draw when
// the range is empty.
float AlongEdge(float lo, float hi) { return KyRandNonDetNumManager::GetInstance()->RandRange(lo, hi); }

// Only the sign is replaced, so both -3 and 3 give 3 and a particle already heading inward is
// unchanged.
float Positive(float value) { return std::copysign(value, 1.0f); }
float Negative(float value) { return std::copysign(value, -1.0f); }

void PlaceVertically(const KyParticleUtil::EdgeRect& rect, const float (&margin)[2], bool keepPosition,
                     const float (&highExtent)[2], const float (&lowExtent)[2], float (&position)[2])
{
    if (!keepPosition)
        position[1] = AlongEdge(rect.top - margin[1] - lowExtent[1], rect.bottom + margin[1] - highExtent[1]);
}
}  // namespace

namespace KyParticleUtil
{
void PlaceOnLeftEdge(const EdgeRect& rect, const float (&margin)[2], bool keepPosition, const float (&highExtent)[2],
                     const float (&lowExtent)[2], float (&position)[2], float (&velocity)[2])
{
    // The point at position + lowExtent lands exactly on the margin line: left 0, margin 10 and
    // lowExtent 5 give -15, and -15 + 5 = -10.
    position[0] = rect.left - margin[0] - lowExtent[0];
    PlaceVertically(rect, margin, keepPosition, highExtent, lowExtent, position);
    velocity[0] = Positive(velocity[0]);
}

void PlaceOnRightEdge(const EdgeRect& rect, const float (&margin)[2], bool keepPosition, const float (&highExtent)[2],
                      const float (&lowExtent)[2], float (&position)[2], float (&velocity)[2])
{
    position[0] = rect.right + margin[0] - highExtent[0];
    PlaceVertically(rect, margin, keepPosition, highExtent, lowExtent, position);
    velocity[0] = Negative(velocity[0]);
}

void PlaceOnBottomEdge(const EdgeRect& rect, const float (&margin)[2], bool keepPosition,
                       const float (&highExtent)[2], const float (&lowExtent)[2], float (&position)[2],
                       float (&velocity)[2])
{
    // With y growing downward, outside is the larger y: bottom 600, margin 10 and highExtent -5
    // give 615.
    position[1] = rect.bottom + margin[1] - highExtent[1];
    if (!keepPosition)
        position[0] = AlongEdge(rect.left - margin[0] - lowExtent[0], rect.right + margin[0] - highExtent[0]);
    velocity[1] = Negative(velocity[1]);
}
}  // namespace KyParticleUtil
