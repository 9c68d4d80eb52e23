#include "engine/anim/KyMovieClipUtils.h"

#include <cmath>

namespace
{
constexpr float kRadiansToDegrees = 180.0f / 3.1415927f;
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
constexpr uint8_t kValidScaleX = 0x01;
constexpr uint8_t kValidScaleY = 0x02;
constexpr uint8_t kValidRotation = 0x04;
constexpr uint8_t kValidSkew = 0x08;
}  // namespace

namespace KyMovieClipUtils
{
float GetScaleX(const KyFlashMatrix& m)
{
    if ((m.m_validFlags & kValidScaleX) != 0)
        return m.m_storedScaleX;
    const float r = 5.0f * m.m_rotateSkew0;
    return std::sqrt(m.m_scaleX * m.m_scaleX + r * r);
}

float GetScaleY(const KyFlashMatrix& m)
{
    if ((m.m_validFlags & kValidScaleY) != 0)
        return m.m_storedScaleY;
    const float r = 5.0f * m.m_rotateSkew1;
    return std::sqrt(m.m_scaleY * m.m_scaleY + r * r);
}

float GetRotation(const KyFlashMatrix& m)
{
    if ((m.m_validFlags & kValidRotation) != 0)
        return m.m_storedRotation;
    // A degenerate x basis (both terms 0) has no angle; answer 0 rather than NaN.
    if (m.m_scaleX == 0.0f && m.m_rotateSkew0 == 0.0f)
        return 0.0f;
    return std::atan(m.m_rotateSkew0 / (0.2f * m.m_scaleX)) * kRadiansToDegrees;
}

float GetSkew(const KyFlashMatrix& m)
{
    if ((m.m_validFlags & kValidSkew) != 0)
        return m.m_storedSkew;
    const float yAngle = std::atan2(-m.m_rotateSkew1 / KyFlashMatrix::kRotateSkewUnit, m.m_scaleY / KyFlashMatrix::kScaleUnit);
    const float xAngle = std::atan2(m.m_rotateSkew0 / KyFlashMatrix::kRotateSkewUnit, m.m_scaleX / KyFlashMatrix::kScaleUnit);
    return yAngle * kRadiansToDegrees - xAngle * kRadiansToDegrees;
}

void ComposeMatrix(KyFlashMatrix& m, float scaleX, float scaleY, float rotation, float skew)
{
    m.m_storedScaleX = scaleX;
    m.m_storedScaleY = scaleY;
    m.m_storedRotation = rotation;
    m.m_storedSkew = skew;
    m.m_validFlags |= kValidScaleX | kValidScaleY | kValidRotation | kValidSkew;
    const float r = rotation * kDegreesToRadians;
    const float k = skew * kDegreesToRadians;
    m.m_scaleX = std::cos(r) * scaleX;
    m.m_scaleY = std::cos(r + k) * scaleY;
    m.m_rotateSkew0 = std::sin(r) * scaleX * 0.2f;
    m.m_rotateSkew1 = -std::sin(r + k) * scaleY * 0.2f;
}
}  // namespace KyMovieClipUtils
