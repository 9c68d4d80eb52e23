#pragma once

#include <cmath>

#include "engine/core/KyVector2.h"

// Whether a round body's contact meets a surface at too shallow an angle to
// count (a character rolling over an edge's corner): the offset from the
// surface's closest point to the body's point and a direction leant from the
// surface normal toward the contact's kind are each normalised, and their dot
// product is below the limit. A zero offset (or one whose normalised form is
// zero) is never shallow. The answer is always that of the float arithmetic
// written out in Normalised below.
//
// A character's step classifies each of its contacts, and most of them lie
// far from the limit: their cosine is placed against the limit without a
// square root, from the two vectors' dot product and squared lengths in
// double (as cos * |cos| against limit * |limit|, which keeps the signs).
// The float arithmetic's cosine is within 11 float roundings of the exact
// one, far inside the margin, so an answer decided outside the margin is the
// same; a cosine inside it, or a length near the ends of the float range
// (where a normalisation could give zero or overflow), takes the full way.
namespace KyCornerContactAngle
{
// The full way: both vectors normalised through their length, then dotted.
bool IsShallowNormalised(const Math::KyVector2& offset, const Math::KyVector2& bent, float limit);

inline bool IsShallow(const Math::KyVector2& offset, const Math::KyVector2& bent, float limit)
{
    constexpr float kLeast = 0x1p-100f;  // squared lengths in this range normalise to finite,
    constexpr float kMost = 0x1p100f;    // non-zero vectors; NaN fails both tests
    constexpr double kMargin = 0x1p-16;  // over 20 times the float arithmetic's worst error
    const float offsetSquared = offset.LengthSquared();
    const float bentSquared = bent.LengthSquared();
    if (offsetSquared >= kLeast && offsetSquared <= kMost && bentSquared >= kLeast && bentSquared <= kMost)
    {
        const double dot = double(offset.x) * double(bent.x) + double(offset.y) * double(bent.y);
        const double squares = (double(offset.x) * double(offset.x) + double(offset.y) * double(offset.y)) *
                               (double(bent.x) * double(bent.x) + double(bent.y) * double(bent.y));
        const double signedDot = dot * std::fabs(dot);
        const double below = double(limit) - kMargin;
        const double above = double(limit) + kMargin;
        if (signedDot < below * std::fabs(below) * squares)
            return true;
        if (signedDot > above * std::fabs(above) * squares)
            return false;
    }
    return IsShallowNormalised(offset, bent, limit);
}
}  // namespace KyCornerContactAngle
