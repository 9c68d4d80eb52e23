/*
 * Builds, combines, applies and inverts 4x4 transforms for row vectors. The Make methods overwrite
 * the whole matrix and return it, so a call can be used directly in an expression. Points are
 * multiplied on the left, which is why translations sit in row 3 and why Multiply puts its
 * argument on the left of the product. Inverse is the one operation that can fail, and it then
 * leaves the matrix as it was.
 */
#include "engine/core/KyMatrix44.h"

#include <cmath>

#include "engine/core/KyLog.h"

namespace Math
{
namespace
{
// The determinant below which the 3x3 block counts as singular.
constexpr double kMinDeterminant = 1e-11;

void SetZero(float (&m)[4][4])
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            m[row][column] = 0.0f;
}
}  // namespace

KyMatrix44& KyMatrix44::SetIdentity() { return MakeDiagonal(1.0f, 1.0f, 1.0f, 1.0f); }

KyMatrix44& KyMatrix44::MakeDiagonal(float x, float y, float z, float w)
{
    SetZero(m);
    m[0][0] = x;
    m[1][1] = y;
    m[2][2] = z;
    m[3][3] = w;
    return *this;
}

KyMatrix44& KyMatrix44::MakeScale(float s) { return MakeDiagonal(s, s, s, s); }

// Writes the three offsets over a fresh identity, so any earlier rotation or scale is lost;
// combine transforms with Multiply or PreMultiply instead.
KyMatrix44& KyMatrix44::MakeTranslation(float x, float y, float z)
{
    SetIdentity();
    m[3][0] = x;
    m[3][1] = y;
    m[3][2] = z;
    return *this;
}

KyMatrix44& KyMatrix44::MakeTranslation(const KyVector3& translation)
{
    return MakeTranslation(translation.x, translation.y, translation.z);
}

KyMatrix44& KyMatrix44::MakeRotationZ(float radians)
{
    const float c = float(std::cos(double(radians)));
    const float s = float(std::sin(double(radians)));
    SetIdentity();
    // The minus sign belongs in row 1 because points are rows. At 90 degrees c is 0 and s is 1, so
    // (1, 0) becomes (0, 1) and (0, 1) becomes (-1, 0).
    m[0][0] = c;
    m[0][1] = s;
    m[1][0] = -s;
    m[1][1] = c;
    return *this;
}

KyMatrix44& KyMatrix44::MakeTransform2D(const KyVector2& translation, const KyVector2& scale, float radians)
{
    // The product rotation x scale x translation written out: every other term
    // of the full product is a multiple of zero.
    const float c = float(std::cos(double(radians)));
    const float s = float(std::sin(double(radians)));
    SetIdentity();
    // The scale comes after the rotation, so it multiplies whole columns: scale.x column 0 and
    // scale.y column 1. With 90 degrees and scale (2, 1), the point (0, 1) first turns to (-1, 0)
    // and ends at (-2, 0).
    m[0][0] = c * scale.x;
    m[0][1] = s * scale.y;
    m[1][0] = -s * scale.x;
    m[1][1] = c * scale.y;
    // Applied last, so the translation is neither rotated nor scaled.
    m[3][0] = translation.x;
    m[3][1] = translation.y;
    return *this;
}

KyMatrix44& KyMatrix44::MakeOrthoOffCenter(float left, float right, float bottom, float top, float zNear,
                                           float zFar)
{
    SetZero(m);
    // Maps left to -1, right to 1, zNear to 0 and zFar to 1. For left 0 and right 800, m[0][0] is
    // 0.0025 and m[3][0] is -1, so x = 400 lands on 0 and x = 800 on 1. Passing a bottom greater
    // than top makes y grow downwards. Each pair of limits must differ, since their differences
    // are the divisors.
    m[0][0] = 2.0f / (right - left);
    m[1][1] = 2.0f / (top - bottom);
    m[2][2] = 1.0f / (zFar - zNear);
    m[3][0] = -(left + right) / (right - left);
    m[3][1] = -(top + bottom) / (top - bottom);
    m[3][2] = -zNear / (zFar - zNear);
    m[3][3] = 1.0f;
    return *this;
}

void KyMatrix44::Multiply(KyMatrix44& result, const KyMatrix44& other) const
{
    // Computed into a local so that result may be either operand.
    float out[4][4];
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            out[row][column] = other.m[row][0] * m[0][column] + other.m[row][1] * m[1][column] +
                               other.m[row][2] * m[2][column] + other.m[row][3] * m[3][column];
        }
    }
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            result.m[row][column] = out[row][column];
}

// Passes this matrix as both operand and result, which works only because Multiply finishes its
// local copy before writing.
void KyMatrix44::PreMultiply(const KyMatrix44& other) { Multiply(*this, other); }

KyVector3 KyMatrix44::TransformPoint(const KyVector3& p) const
{
    // Takes w as 1 and ignores column 3, so there is no perspective divide; a projection that
    // changes w needs TransformVector4.
    return KyVector3(p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
                     p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
                     p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]);
}

KyVector2 KyMatrix44::TransformPoint2D(const KyVector2& p) const
{
    return KyVector2(p.x * m[0][0] + p.y * m[1][0] + m[3][0], p.x * m[0][1] + p.y * m[1][1] + m[3][1]);
}

KyVector4 KyMatrix44::TransformVector4(const KyVector4& v) const
{
    // Returns w as computed and leaves the division by it to the caller.
    KyVector4 out;
    out.x = v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0] + v.w * m[3][0];
    out.y = v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1] + v.w * m[3][1];
    out.z = v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2] + v.w * m[3][2];
    out.w = v.x * m[0][3] + v.y * m[1][3] + v.z * m[2][3] + v.w * m[3][3];
    return out;
}

bool KyMatrix44::Inverse()
{
    // Cofactors of the upper-left 3x3 block; c[i][j] belongs to element m[i][j].
    float c[3][3];
    // The cofactor signs are already included: where the sign is negative, the two products are
    // swapped.
    c[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    c[0][1] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    c[0][2] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    c[1][0] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
    c[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    c[1][2] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
    c[2][0] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    c[2][1] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    c[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];

    // Expansion along column 0.
    const float determinant = m[0][0] * c[0][0] + m[1][0] * c[1][0] + m[2][0] * c[2][0];
    // The absolute value lets mirroring transforms with a negative determinant through. The
    // determinant of a uniform scale is its cube, so a scale of 0.001 (1e-9) is accepted and one
    // of 0.0001 (1e-12) is refused. Nothing in m has been written yet, so the failure leaves it
    // intact.
    if (std::fabs(double(determinant)) <= kMinDeterminant)
    {
        KyLog(kLogError, g_logChannelDefault, "Math::KyMatrix44::Inverse", "invalid determinant for inverse");
        return false;
    }

    // The inverse is the transposed cofactor matrix over the determinant.
    float inverse[3][3];
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            inverse[row][column] = c[column][row] / determinant;

    // Saved because the last loop overwrites row 3 column by column, while each new value needs
    // all three old ones.
    const float tx = m[3][0];
    const float ty = m[3][1];
    const float tz = m[3][2];
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m[row][column] = inverse[row][column];
    // Undoes the translation in the inverted space: a scale of 2 with translation 6 becomes a
    // scale of 0.5 with translation -3, so 1 goes to 8 and back to 1. This is the true inverse
    // only while column 3 is (0, 0, 0, 1).
    for (int column = 0; column < 3; ++column)
        m[3][column] = -(tx * inverse[0][column] + ty * inverse[1][column] + tz * inverse[2][column]);
    return true;
}
}  // namespace Math
