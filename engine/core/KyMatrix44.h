#pragma once

#include "engine/core/KyVector2.h"
#include "engine/core/KyVector3.h"

namespace Math
{
// A homogeneous 4-component vector, as the projection math needs it.
struct KyVector4
{
    float x;
    float y;
    float z;
    float w;
};

// The 4x4 transform of the renderer and the display tree: m[row][column], points
// are row vectors multiplied on the left (p' = p x M), so the translation lies in
// row 3 and a product A x B applies A first. Constructed as the identity.
class KyMatrix44
{
public:
    KyMatrix44() { SetIdentity(); }

    KyMatrix44& SetIdentity();
    // The four values on the diagonal, zeros elsewhere.
    KyMatrix44& MakeDiagonal(float x, float y, float z, float w);
    // s on all four diagonal places, m[3][3] included.
    KyMatrix44& MakeScale(float s);
    // The identity with row 3 = (x, y, z, 1).
    KyMatrix44& MakeTranslation(float x, float y, float z);
    KyMatrix44& MakeTranslation(const KyVector3& translation);
    // Rotation about z: x' = x cos - y sin, y' = x sin + y cos.
    KyMatrix44& MakeRotationZ(float radians);
    // Rotates first, then scales, then translates (rotation x scale x translation).
    KyMatrix44& MakeTransform2D(const KyVector2& translation, const KyVector2& scale, float radians);
    // A left-handed off-centre orthographic projection with depth from 0 to 1.
    KyMatrix44& MakeOrthoOffCenter(float left, float right, float bottom, float top, float zNear, float zFar);

    // result = other x this (this applied first). Any argument may be this matrix.
    void Multiply(KyMatrix44& result, const KyMatrix44& other) const;
    // this = other x this (other applied first).
    void PreMultiply(const KyMatrix44& other);

    // (x, y, z, 1) x M, first three components.
    KyVector3 TransformPoint(const KyVector3& point) const;
    // (x, y, 0, 1) x M, first two components.
    KyVector2 TransformPoint2D(const KyVector2& point) const;
    // (x, y, z, w) x M.
    KyVector4 TransformVector4(const KyVector4& vector) const;

    // Inverts the matrix in place as an affine transform: the upper-left 3x3
    // block becomes its inverse and the translation -(t x R^-1); column 3 stays.
    // A near-singular block logs an error, leaves the matrix unchanged and
    // answers false.
    bool Inverse();

    float m[4][4];
};

// a x b: a applied first.
inline KyMatrix44 operator*(const KyMatrix44& a, const KyMatrix44& b)
{
    KyMatrix44 result;
    b.Multiply(result, a);
    return result;
}
}  // namespace Math
