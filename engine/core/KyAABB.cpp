/*
 * Keeps a 2-D box as four edges plus a validity flag that tells an empty box from one of zero
 * size. AddPoint and Merge let the first input replace an invalid box, so the zeros of a new box
 * never pull the bounds towards the origin. The queries read the edges alone and ignore the flag.
 * Edges are stored as given, without sorting min and max.
 */
#include "engine/core/KyAABB.h"

#include <cmath>

namespace Math
{
namespace
{
// Comparisons with NaN are false, so in both helpers a NaN in b is dropped while a NaN in a stays.
float MinF(float a, float b) { return b < a ? b : a; }
float MaxF(float a, float b) { return b > a ? b : a; }
}  // namespace

KyAABB::KyAABB() : m_minX(0.0f), m_minY(0.0f), m_maxX(0.0f), m_maxY(0.0f), m_valid(false) {}

KyAABB::KyAABB(float minX, float minY, float maxX, float maxY)
    : m_minX(minX), m_minY(minY), m_maxX(maxX), m_maxY(maxY), m_valid(true)
{
}

KyAABB::KyAABB(const KyVector2& minPoint, const KyVector2& maxPoint)
    : KyAABB(minPoint.x, minPoint.y, maxPoint.x, maxPoint.y)
{
}

bool KyAABB::Contains(const KyVector2& point) const
{
    return m_minX <= point.x && point.x <= m_maxX && m_minY <= point.y && point.y <= m_maxY;
}

bool KyAABB::ContainsPoint(const KyVector2& point) const
{
    // Rejects only on a proven miss, so a NaN coordinate, which fails every comparison, is not
    // rejected.
    return !(point.x < m_minX || point.x > m_maxX || point.y < m_minY || point.y > m_maxY);
}

bool KyAABB::Intersects(const KyAABB& other) const
{
    return !(other.m_minX > m_maxX || m_minX > other.m_maxX || other.m_minY > m_maxY ||
             m_minY > other.m_maxY);
}

KyVector2 KyAABB::ClosestPoint(const KyVector2& point) const
{
    // A coordinate inside the range is returned unchanged; NaN fails both tests and lands on the
    // max edge.
    const float x = point.x < m_minX ? m_minX : (point.x < m_maxX ? point.x : m_maxX);
    const float y = point.y < m_minY ? m_minY : (point.y < m_maxY ? point.y : m_maxY);
    return KyVector2(x, y);
}

void KyAABB::Inflate(float amount) { Inflate(amount, amount); }

void KyAABB::Inflate(float widthAmount, float heightAmount)
{
    // Halving makes the amount the total growth: 0 to 10 inflated by 4 becomes -2 to 12. An
    // invalid box grows from whatever edges it holds.
    const float halfWidth = widthAmount / 2.0f;
    const float halfHeight = heightAmount / 2.0f;
    m_minX -= halfWidth;
    m_maxX += halfWidth;
    m_minY -= halfHeight;
    m_maxY += halfHeight;
    m_valid = true;
}

void KyAABB::OffsetEdges(float top, float left, float bottom, float right)
{
    // The amounts are signed shifts, not margins: positive top and left move the min edges inward,
    // while positive bottom and right move the max edges outward.
    m_minY += top;
    m_minX += left;
    m_maxY += bottom;
    m_maxX += right;
    m_valid = true;
}

void KyAABB::InsetEdges(float top, float left, float bottom, float right)
{
    m_minY -= top;
    m_minX -= left;
    m_maxY -= bottom;
    m_maxX -= right;
    // The comparison is strict, so 0 to 10 with right = 10 collapses to 0 to 0 and turns invalid.
    // The moved edges are kept even then.
    m_valid = m_minX < m_maxX && m_minY < m_maxY;
}

void KyAABB::Translate(const KyVector2& offset) { TranslateXY(offset.x, offset.y); }

void KyAABB::TranslateXY(float dx, float dy)
{
    m_minX += dx;
    m_maxX += dx;
    m_minY += dy;
    m_maxY += dy;
}

void KyAABB::Scale(float sx, float sy)
{
    // Scaling is about the origin, so the position changes too: 2 to 4 scaled by 3 becomes 6 to
    // 12.
    m_minX *= sx;
    m_maxX *= sx;
    m_minY *= sy;
    m_maxY *= sy;
}

void KyAABB::Rotate(float degrees)
{
    if (!m_valid)
        return;
    const float radians = DegreesToRadians(degrees);
    const float c = float(std::cos(double(radians)));
    const float s = float(std::sin(double(radians)));
    // The corners are copied first because the loop overwrites the edges they come from.
    const KyVector2 corners[4] = {
        KyVector2(m_minX, m_minY),
        KyVector2(m_maxX, m_minY),
        KyVector2(m_maxX, m_maxY),
        KyVector2(m_minX, m_maxY),
    };
    for (int i = 0; i < 4; ++i)
    {
        const float x = corners[i].x * c - corners[i].y * s;
        const float y = corners[i].x * s + corners[i].y * c;
        // The first corner restarts the bounds, or the old box would stay in the union. A box from
        // (0,0) to (2,1) turned by 90 degrees spans x -1 to 0 and y 0 to 2, up to rounding.
        if (i == 0)
        {
            m_minX = m_maxX = x;
            m_minY = m_maxY = y;
            continue;
        }
        m_minX = MinF(m_minX, x);
        m_maxX = MaxF(m_maxX, x);
        m_minY = MinF(m_minY, y);
        m_maxY = MaxF(m_maxY, y);
    }
}

void KyAABB::Merge(const KyAABB& other)
{
    if (!other.m_valid)
        return;
    if (!m_valid)
    {
        *this = other;
        return;
    }
    m_minX = MinF(m_minX, other.m_minX);
    m_minY = MinF(m_minY, other.m_minY);
    m_maxX = MaxF(m_maxX, other.m_maxX);
    m_maxY = MaxF(m_maxY, other.m_maxY);
}

void KyAABB::AddPoint(const KyVector2& point) { AddPoint(point.x, point.y); }

void KyAABB::AddPoint(float x, float y)
{
    if (!m_valid)
    {
        m_minX = m_maxX = x;
        m_minY = m_maxY = y;
        m_valid = true;
        return;
    }
    m_minX = MinF(m_minX, x);
    m_minY = MinF(m_minY, y);
    m_maxX = MaxF(m_maxX, x);
    m_maxY = MaxF(m_maxY, y);
}
}  // namespace Math
