#include "engine/physics/KyCornerContactAngle.h"

bool KyCornerContactAngle::IsShallowNormalised(const Math::KyVector2& offset, const Math::KyVector2& bent, float limit)
{
    // Each vector times the reciprocal of its length; a length of zero (or
    // NaN) gives the zero vector.
    auto normalised = [](const Math::KyVector2& v) {
        const float length = v.Length();
        return length > 0.0f ? v * (1.0f / length) : Math::KyVector2(0.0f, 0.0f);
    };
    const Math::KyVector2 d = normalised(offset);
    if (d.x == 0.0f && d.y == 0.0f)
        return false;
    const Math::KyVector2 b = normalised(bent);
    return d.x * b.x + d.y * b.y < limit;
}
