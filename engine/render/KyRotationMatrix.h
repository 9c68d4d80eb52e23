#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// The rotation matrices of the display nodes: a turn by an angle has the rows
// (cos, sin, 0), (-sin, cos, 0), (0, 0, 1), so that a row vector v x M turns
// by the angle; a node's world matrix is its own times its parent's.
namespace KyRotationMatrix
{
using Matrix3 = float[3][3];

inline constexpr Matrix3 kIdentity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

inline void Copy(Matrix3& to, const Matrix3& from) { std::memcpy(to, from, sizeof(Matrix3)); }

inline void Build(float degrees, Matrix3& out)
{
    if (degrees == 0.0f)
    {
        Copy(out, kIdentity);
        return;
    }
    constexpr float kDegreesToRadians = 3.1415927f / 180.0f;
    const float radians = degrees * kDegreesToRadians;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    out[0][0] = c;
    out[0][1] = s;
    out[0][2] = 0.0f;
    out[1][0] = -s;
    out[1][1] = c;
    out[1][2] = 0.0f;
    out[2][0] = 0.0f;
    out[2][1] = 0.0f;
    out[2][2] = 1.0f;
}

// out = a x b, the full product of any two 3x3 matrices (any argument may
// alias out).
inline void MultiplyGeneral(const Matrix3& a, const Matrix3& b, Matrix3& out)
{
    float r[3][3];
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            r[row][column] = a[row][0] * b[0][column] + a[row][1] * b[1][column] + a[row][2] * b[2][column];
    Copy(out, r);
}

// out = a x b for two matrices made by Build and by this product, with the
// bits MultiplyGeneral gives, from the four upper left entries alone.
// Such a matrix whose upper left entries are finite has the third row and
// column of the identity, their zeros +0: Build writes them so, and the
// product's are sums that come out +0 (or 1) when its factors' are. An upper
// left entry of the product is then the full sum of its first two terms plus
// its third, +0 x +0, added as the full sum adds it (a sum of -0 comes out
// +0). A factor with an upper left entry that is not finite (a turn by an
// angle that is not) makes one of the product's not finite: a product whose
// upper left is finite had finite factors, and one whose upper left is not
// is made in full. out must alias neither factor.
inline void Multiply(const Matrix3& a, const Matrix3& b, Matrix3& out)
{
    const float r00 = a[0][0] * b[0][0] + a[0][1] * b[1][0] + 0.0f;
    const float r01 = a[0][0] * b[0][1] + a[0][1] * b[1][1] + 0.0f;
    const float r10 = a[1][0] * b[0][0] + a[1][1] * b[1][0] + 0.0f;
    const float r11 = a[1][0] * b[0][1] + a[1][1] * b[1][1] + 0.0f;
    if (!(std::isfinite(r00) && std::isfinite(r01) && std::isfinite(r10) && std::isfinite(r11))) [[unlikely]]
    {
        MultiplyGeneral(a, b, out);
        return;
    }
    out[0][0] = r00;
    out[0][1] = r01;
    out[0][2] = 0.0f;
    out[1][0] = r10;
    out[1][1] = r11;
    out[1][2] = 0.0f;
    out[2][0] = 0.0f;
    out[2][1] = 0.0f;
    out[2][2] = 1.0f;
}
}  // namespace KyRotationMatrix
