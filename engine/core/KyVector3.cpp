#include "engine/core/KyVector3.h"

#include <cmath>

namespace Math
{
float KyVector3::Length() const { return float(std::sqrt(double(LengthSquared()))); }

float KyVector3::Normalize()
{
    const float length = Length();
    // A vector so short that its squared length underflows keeps its value
    // rather than turning into infinities.
    if (length == 0.0f)
        return 0.0f;
    x /= length;
    y /= length;
    z /= length;
    return length;
}

float KyVector3::Distance(const KyVector3& a, const KyVector3& b) { return (a - b).Length(); }
}  // namespace Math
