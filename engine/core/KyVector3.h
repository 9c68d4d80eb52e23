#pragma once

namespace Math
{
// A 3-D point or direction for the animation, particle and render code. Square
// roots are taken in double precision and rounded back to float.
class KyVector3
{
public:
    constexpr KyVector3() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr KyVector3(float xValue, float yValue, float zValue) : x(xValue), y(yValue), z(zValue) {}

    float LengthSquared() const { return x * x + y * y + z * z; }
    float Length() const;
    // Divides the components by the length and returns the length before; a
    // vector of length 0 is left as it is and 0 is returned.
    float Normalize();

    static float Distance(const KyVector3& a, const KyVector3& b);

    KyVector3 operator-() const { return KyVector3(-x, -y, -z); }
    KyVector3& operator+=(const KyVector3& other)
    {
        x += other.x;
        y += other.y;
        z += other.z;
        return *this;
    }
    KyVector3& operator-=(const KyVector3& other)
    {
        x -= other.x;
        y -= other.y;
        z -= other.z;
        return *this;
    }
    KyVector3& operator*=(float scale)
    {
        x *= scale;
        y *= scale;
        z *= scale;
        return *this;
    }

    float x;
    float y;
    float z;
};

inline KyVector3 operator+(const KyVector3& a, const KyVector3& b) { return KyVector3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline KyVector3 operator-(const KyVector3& a, const KyVector3& b) { return KyVector3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline KyVector3 operator*(const KyVector3& v, float s) { return KyVector3(v.x * s, v.y * s, v.z * s); }
inline KyVector3 operator*(float s, const KyVector3& v) { return KyVector3(v.x * s, v.y * s, v.z * s); }
inline bool operator==(const KyVector3& a, const KyVector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator!=(const KyVector3& a, const KyVector3& b) { return !(a == b); }
}  // namespace Math
