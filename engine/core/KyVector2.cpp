#include "engine/core/KyVector2.h"

#include <cmath>

namespace Math
{
namespace
{
float SqrtF(float value) { return float(std::sqrt(double(value))); }
}  // namespace

float KyVector2::Length() const { return SqrtF(LengthSquared()); }

float KyVector2::Normalize()
{
    const float length = Length();
    // A vector so short that its squared length underflows keeps its value
    // rather than turning into infinities.
    if (length == 0.0f)
        return 0.0f;
    x /= length;
    y /= length;
    return length;
}

void KyVector2::ClampLength(float maxLength)
{
    const float lengthSquared = LengthSquared();
    if (!(lengthSquared > maxLength * maxLength))
        return;
    const float scale = std::fabs(maxLength) / SqrtF(lengthSquared);
    x *= scale;
    y *= scale;
}

float KyVector2::Distance(const KyVector2& a, const KyVector2& b) { return SqrtF(DistanceSquared(a, b)); }

float KyVector2::DistanceSquared(const KyVector2& a, const KyVector2& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

float KyVector2::GetAngle() const
{
    if (x == 0.0f && y == 0.0f)
        return 0.0f;
    const float radians = float(std::atan2(double(y), double(x)));
    // atan2 answers -pi for a negative zero y; the half-open range keeps +pi.
    return radians <= -kPi ? kPi : radians;
}

float KyVector2::GetAngleDegrees() const
{
    const float degrees = RadiansToDegrees(GetAngle());
    return degrees <= -180.0f ? 180.0f : degrees;
}

KyVector2 KyVector2::FromAngleDegrees(float degrees) { return FromAngle(DegreesToRadians(degrees)); }

KyVector2 KyVector2::FromAngle(float radians)
{
    // Braces, not parentheses: with parentheses the line reads as a function
    // declaration under the language's disambiguation rule (clang refuses it).
    KyVector2 result{float(std::cos(double(radians))), float(std::sin(double(radians)))};
    if (result.Normalize() == 0.0f)
        return KyVector2();
    return result;
}

void KyVector2::Rotate(float degrees) { RotateRadians(DegreesToRadians(degrees)); }

void KyVector2::RotateRadians(float radians)
{
    const float c = float(std::cos(double(radians)));
    const float s = float(std::sin(double(radians)));
    const float rx = x * c - y * s;
    const float ry = x * s + y * c;
    x = rx;
    y = ry;
}

bool KyVector2::MoveTowards(const KyVector2& target, float step)
{
    const float dx = target.x - x;
    const float dy = target.y - y;
    const float distanceSquared = dx * dx + dy * dy;
    if (distanceSquared <= step * step)
    {
        *this = target;
        return true;
    }
    const float distance = SqrtF(distanceSquared);
    const float amount = std::fabs(step);
    x += dx / distance * amount;
    y += dy / distance * amount;
    return false;
}
}  // namespace Math
