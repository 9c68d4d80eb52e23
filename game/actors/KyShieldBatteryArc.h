#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyVector2.h"

// Where the segments of a shield battery's arc go between the battery (start)
// and its target (end). The target component owns the segment clips and
// applies these placements to them each post-tick; the layout itself needs no
// clips. Clip creation and placement on the display list come with the shield
// battery target component.
struct KyShieldBatteryArcSegment
{
    Math::KyVector2 position;
    float rotation = 0.0f;  // degrees
    float scaleX = 1.0f;
    bool visible = false;
};

namespace KyShieldBatteryArc
{
// How many segments an arc of that length needs: floor(max length / segment
// length) + 1; 0 for a segment length below 1e-6 or a count past the int range.
int32_t GetSegmentCount(float maxLength, float segmentLength);

// Places heldCount segments from start toward end, shortened by the end
// offset: whole segments along the direction, the last scaled to the
// fraction left over (1 when the arc needs more than it holds); the rest
// hidden at the start. Every segment is hidden when the length left is not
// above 1e-6 or the segment length is not above 0.
void LayoutSegments(const Math::KyVector2& start, const Math::KyVector2& end, float segmentLength, float endOffset,
                    std::vector<KyShieldBatteryArcSegment>& segments);
}  // namespace KyShieldBatteryArc
