#include "game/actors/KyShieldBatteryArc.h"

#include <cmath>

namespace
{
constexpr float kMinLength = 1e-6f;
constexpr float kDegreesPerRadian = 180.0f / 3.14159265f;
}  // namespace

namespace KyShieldBatteryArc
{
int32_t GetSegmentCount(float maxLength, float segmentLength)
{
    if (!(segmentLength >= kMinLength) || !(maxLength >= 0.0f))
        return 0;
    const float whole = std::floor(maxLength / segmentLength);
    if (!(whole <= float(0x7FFFFFFE)))
        return 0;
    return static_cast<int32_t>(whole) + 1;
}

void LayoutSegments(const Math::KyVector2& start, const Math::KyVector2& end, float segmentLength, float endOffset,
                    std::vector<KyShieldBatteryArcSegment>& segments)
{
    const float dx = end.x - start.x;
    const float dy = end.y - start.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    const float length = distance - endOffset;
    const int32_t held = static_cast<int32_t>(segments.size());
    int32_t placed = 0;
    float fraction = 1.0f;
    float rotation = 0.0f;
    Math::KyVector2 direction;
    if (length > kMinLength && segmentLength > 0.0f)
    {
        const float ratio = length / segmentLength;
        const float whole = std::floor(ratio);
        fraction = ratio - whole;
        const float needed = whole + 1.0f;
        if (needed > float(held))
        {
            placed = held;
            fraction = 1.0f;
        }
        else
        {
            placed = static_cast<int32_t>(needed);
        }
        direction = Math::KyVector2(dx / distance, dy / distance);
        rotation = std::atan2(direction.y, direction.x) * kDegreesPerRadian;
    }
    for (int32_t k = 0; k < held; ++k)
    {
        KyShieldBatteryArcSegment& segment = segments[size_t(k)];
        if (k < placed)
        {
            const float along = float(k) * segmentLength;
            segment.position = Math::KyVector2(start.x + along * direction.x, start.y + along * direction.y);
            segment.rotation = rotation;
            segment.scaleX = (k == placed - 1) ? fraction : 1.0f;
            segment.visible = true;
        }
        else
        {
            segment.position = start;
            segment.visible = false;
        }
    }
}
}  // namespace KyShieldBatteryArc
