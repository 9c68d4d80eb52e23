#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/core/KyVector2.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The angle a particle that turns toward its path is drawn at. Only drawing
// reads it, so it need not match any math library to the bit: it is our own
// arithmetic, the same on every platform, within a few float roundings of the
// true angle (well under 1e-6 rad), and several times cheaper than the
// library's atan2 that every such particle called once a tick.
namespace KyParticleAngle
{
// 1 when the condition holds, else 0, from its bits: a compiler keeps it a
// mask where a choice between two floats may become a branch.
inline float OneIf(bool condition)
{
    const uint32_t bits = (0u - uint32_t(condition)) & 0x3f800000u;
    float one;
    std::memcpy(&one, &bits, sizeof(one));
    return one;
}

// atan2(y, x) in radians, in [-pi, pi], with the library's signs at the axes
// and zeros: the octant reduces the ratio of the smaller to the larger
// component to [0, 1], a turn of pi/4 brings it under tan(pi/8), and an odd
// polynomial (a minimax fit of atan there) does the rest. Finite inputs.
inline float Atan2(float y, float x)
{
    constexpr float kQuarterPi = 0.7853981634f;
    constexpr float kHalfPi = 1.5707963268f;
    constexpr float kTanEighthPi = 0.4142135624f;
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    const float big = std::max(ax, ay);
    const float small = std::min(ax, ay);
    // atan(s / b) = pi/4 + atan((s - b) / (s + b)) for a ratio above tan(pi/8).
    // The octant's choices are made by products with 0 or 1, not branches:
    // directions come in no order a branch could learn. Each such product is
    // exact, so the result is that of the choices made by branches.
    const float turned = OneIf(small > kTanEighthPi * big);
    // Over the least float above zero, so that both zeros give a ratio of 0
    // and the signs below place it at 0 or pi.
    const float t = (small - big * turned) /
                    std::max(big + small * turned, std::numeric_limits<float>::denorm_min());
    // The polynomial in two halves that are worked out side by side, t z
    // beside them: half the steps one after another of the nested form.
    const float z = t * t;
    const float z2 = z * z;
    const float tz = t * z;
    const float low = -3.33329491539e-1f + 1.99777106478e-1f * z;
    const float high = -1.38776856032e-1f + 8.05374449538e-2f * z;
    float a = t + tz * (low + z2 * high) + kQuarterPi * turned;
    // Above the diagonal: pi/2 - a; left of the vertical: pi - a.
    const float steep = OneIf(ay > ax);
    a = kHalfPi * steep + (1.0f - 2.0f * steep) * a;
    const float left = OneIf(std::signbit(x));
    a = Math::kPi * left + (1.0f - 2.0f * left) * a;
    return std::copysign(a, y);
}

// The rotation, in degrees as the node takes it, of a particle turned toward
// the velocity (its y negated, as the particle always turned).
inline float PathDegrees(const Math::KyVector2& velocity)
{
    constexpr float kDegreesPerRadian = 57.295779513f;
    return Atan2(-velocity.y, velocity.x) * kDegreesPerRadian;
}
// PathDegrees of four velocities at once, to the bit: the same steps in the
// same order, four to an instruction where the target has them. The
// library's max(a, b) is (a < b ? b : a), the instruction's max(b, a), and
// min(a, b) the instruction's min(b, a), NaNs included.
// The velocities are read in place, each as one pair (a pair written just
// before is read whole, not from four floats written one by one).
inline void PathDegrees4(const Math::KyVector2* const (&velocities)[4], float (&degrees)[4])
{
#if defined(__SSE2__)
    static_assert(sizeof(Math::KyVector2) == 2 * sizeof(float), "a velocity is two floats");
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 one = _mm_set1_ps(1.0f);
    const auto pair = [](const Math::KyVector2* v) {
        return reinterpret_cast<const __m64*>(v);
    };
    const __m128 v01 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(velocities[0])), pair(velocities[1]));
    const __m128 v23 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(velocities[2])), pair(velocities[3]));
    const __m128 x = _mm_shuffle_ps(v01, v23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 y = _mm_xor_ps(_mm_shuffle_ps(v01, v23, _MM_SHUFFLE(3, 1, 3, 1)), sign);
    const __m128 ax = _mm_andnot_ps(sign, x);
    const __m128 ay = _mm_andnot_ps(sign, y);
    const __m128 big = _mm_max_ps(ay, ax);
    const __m128 small = _mm_min_ps(ay, ax);
    const __m128 turned = _mm_and_ps(_mm_cmpgt_ps(small, _mm_mul_ps(_mm_set1_ps(0.4142135624f), big)), one);
    const __m128 t = _mm_div_ps(_mm_sub_ps(small, _mm_mul_ps(big, turned)),
                                _mm_max_ps(_mm_set1_ps(std::numeric_limits<float>::denorm_min()),
                                           _mm_add_ps(big, _mm_mul_ps(small, turned))));
    const __m128 z = _mm_mul_ps(t, t);
    const __m128 z2 = _mm_mul_ps(z, z);
    const __m128 tz = _mm_mul_ps(t, z);
    const __m128 low = _mm_add_ps(_mm_set1_ps(-3.33329491539e-1f), _mm_mul_ps(_mm_set1_ps(1.99777106478e-1f), z));
    const __m128 high = _mm_add_ps(_mm_set1_ps(-1.38776856032e-1f), _mm_mul_ps(_mm_set1_ps(8.05374449538e-2f), z));
    __m128 a = _mm_add_ps(_mm_add_ps(t, _mm_mul_ps(tz, _mm_add_ps(low, _mm_mul_ps(z2, high)))),
                          _mm_mul_ps(_mm_set1_ps(0.7853981634f), turned));
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 steep = _mm_and_ps(_mm_cmpgt_ps(ay, ax), one);
    a = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1.5707963268f), steep),
                   _mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(two, steep)), a));
    const __m128 left = _mm_and_ps(_mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(x), 31)), one);
    a = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(Math::kPi), left), _mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(two, left)), a));
    a = _mm_or_ps(_mm_andnot_ps(sign, a), _mm_and_ps(sign, y));
    _mm_storeu_ps(degrees, _mm_mul_ps(a, _mm_set1_ps(57.295779513f)));
#else
    for (int i = 0; i < 4; ++i)
        degrees[i] = PathDegrees(*velocities[i]);
#endif
}
}  // namespace KyParticleAngle
