#pragma once

namespace Math
{
// A 2-D point or direction. Angles are measured from +x towards +y. All
// arithmetic is in floats; square roots and trigonometric functions are taken in
// double precision and rounded back, so every peer computes the same bits.
class KyVector2
{
public:
    constexpr KyVector2() : x(0.0f), y(0.0f) {}
    constexpr KyVector2(float xValue, float yValue) : x(xValue), y(yValue) {}

    float LengthSquared() const { return x * x + y * y; }
    float Length() const;
    // Divides both components by the length and returns the length before; a
    // vector of length 0 is left as it is and 0 is returned.
    float Normalize();
    // Scales the vector down to the given length when it is longer.
    void ClampLength(float maxLength);

    static float Distance(const KyVector2& a, const KyVector2& b);
    static float DistanceSquared(const KyVector2& a, const KyVector2& b);

    // atan2(y, x) in (-pi, pi] and (-180, 180]; the zero vector gives 0.
    float GetAngle() const;
    float GetAngleDegrees() const;

    // The unit vector of the angle (a zero length would give (0, 0)).
    static KyVector2 FromAngleDegrees(float degrees);
    static KyVector2 FromAngle(float radians);
    static KyVector2 FromAngleRadians(float radians) { return FromAngle(radians); }

    // Rotates in place by the angle.
    void Rotate(float degrees);
    void RotateRadians(float radians);

    // Steps |step| along the straight line towards the target. Lands on the
    // target and answers true when it lies within the step.
    bool MoveTowards(const KyVector2& target, float step);

    KyVector2 operator-() const { return KyVector2(-x, -y); }
    KyVector2& operator+=(const KyVector2& other)
    {
        x += other.x;
        y += other.y;
        return *this;
    }
    KyVector2& operator-=(const KyVector2& other)
    {
        x -= other.x;
        y -= other.y;
        return *this;
    }
    KyVector2& operator*=(float scale)
    {
        x *= scale;
        y *= scale;
        return *this;
    }

    float x;
    float y;
};

inline KyVector2 operator+(const KyVector2& a, const KyVector2& b) { return KyVector2(a.x + b.x, a.y + b.y); }
inline KyVector2 operator-(const KyVector2& a, const KyVector2& b) { return KyVector2(a.x - b.x, a.y - b.y); }
inline KyVector2 operator*(const KyVector2& v, float s) { return KyVector2(v.x * s, v.y * s); }
inline KyVector2 operator*(float s, const KyVector2& v) { return KyVector2(v.x * s, v.y * s); }
inline bool operator==(const KyVector2& a, const KyVector2& b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(const KyVector2& a, const KyVector2& b) { return !(a == b); }

// Degree and radian conversions over the float value of pi.
constexpr float kPi = 3.1415927f;
inline float DegreesToRadians(float degrees) { return degrees * kPi / 180.0f; }
inline float RadiansToDegrees(float radians) { return radians * 180.0f / kPi; }
}  // namespace Math
