#include "engine/physics/KyCornerContactAngle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace
{
using Math::KyVector2;

// Contacts of a round body on a surface, decided by their angle alone, and
// the odd vectors a degenerate contact gives: each answer as the body's
// step needs it.
TEST(KyCornerContactAngleTest, ContactsAndDegenerateVectors)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* what;
        KyVector2 offset;
        KyVector2 bent;
        float limit;
        bool shallow;
    } cases[] = {
        {"on flat ground, straight above the point", {0.0f, -0.4f}, {0.0f, -2.0f}, 0.9f, false},
        {"over a corner at 45 degrees, a strict limit", {0.3f, -0.3f}, {0.0f, -2.0f}, 0.9f, true},
        {"over a corner at 45 degrees, a loose limit", {0.3f, -0.3f}, {0.0f, -2.0f}, 0.5f, false},
        {"beside the corner", {0.4f, 0.0f}, {0.0f, -2.0f}, 0.0f, false},
        {"below the corner", {0.2f, 0.35f}, {0.0f, -2.0f}, 0.0f, true},
        {"against a wall, leant sideways", {-0.4f, 0.0f}, {-2.0f, 0.0f}, 0.99f, false},
        {"a limit no cosine reaches", {0.0f, -0.4f}, {0.0f, -2.0f}, 1.5f, true},
        {"a limit every cosine passes", {0.0f, 0.4f}, {0.0f, -2.0f}, -1.5f, false},
        {"the point on the surface", {0.0f, 0.0f}, {0.0f, -2.0f}, 2.0f, false},
        {"a leant normal of zero", {0.0f, -0.4f}, {0.0f, 0.0f}, 0.5f, true},
        {"an offset whose square underflows", {1e-30f, -1e-30f}, {0.0f, -2.0f}, 2.0f, false},
        {"an offset whose square is subnormal", {3e-20f, 0.0f}, {1.0f, 0.0f}, 2.0f, true},
        {"an offset whose square overflows", {3e19f, 0.0f}, {1.0f, 0.0f}, 2.0f, false},
        {"a leant normal whose square overflows", {1.0f, 0.0f}, {3e19f, 0.0f}, 0.5f, true},
        {"an offset of NaN", {nan, 0.0f}, {0.0f, -2.0f}, 2.0f, false},
        {"an infinite offset", {inf, 0.0f}, {1.0f, 0.0f}, 2.0f, false},
        {"a limit of NaN", {0.3f, -0.3f}, {0.0f, -2.0f}, nan, false},
        {"an infinite limit", {0.3f, -0.3f}, {0.0f, -2.0f}, inf, true},
        {"a limit of minus infinity", {0.3f, -0.3f}, {0.0f, -2.0f}, -inf, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KyCornerContactAngle::IsShallowNormalised(c.offset, c.bent, c.limit), c.shallow);
        EXPECT_EQ(KyCornerContactAngle::IsShallow(c.offset, c.bent, c.limit), c.shallow);
    }
}

// The cosine the float arithmetic gives: the two vectors normalised through
// their lengths, then dotted. It places the limits of the next test.
float FloatCosine(const KyVector2& a, const KyVector2& b)
{
    const float la = a.Length();
    const float lb = b.Length();
    const KyVector2 na = a * (1.0f / la);
    const KyVector2 nb = b * (1.0f / lb);
    return na.x * nb.x + na.y * nb.y;
}

// Offsets and leant normals all round the circle and over many lengths, each
// against a limit at the float cosine itself and a float step or two either
// side of it (where the exact cosine and the float one may fall on different
// sides of the limit), and against limits far from it: the answer is the
// normalised vectors' every time.
TEST(KyCornerContactAngleTest, AnswersAsTheNormalisedVectorsAtAndAroundTheLimit)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> angle(-3.14159f, 3.14159f);
    std::uniform_real_distribution<float> exponent(-40.0f, 40.0f);
    const float lengths[] = {0.25f, 1.0f, 2.0f, 1e-12f, 1e12f};
    for (int32_t i = 0; i < 20000; ++i)
    {
        const float offsetAngle = angle(random);
        const float bentAngle = angle(random);
        const float offsetLength = i % 2 == 0 ? lengths[i / 2 % 5] : std::exp2(exponent(random));
        const float bentLength = i % 3 == 0 ? lengths[i / 3 % 5] : std::exp2(exponent(random));
        const KyVector2 offset(offsetLength * std::cos(offsetAngle), offsetLength * std::sin(offsetAngle));
        const KyVector2 bent(bentLength * std::cos(bentAngle), bentLength * std::sin(bentAngle));
        const float cosine = FloatCosine(offset, bent);
        const float up = std::nextafter(cosine, 2.0f);
        const float down = std::nextafter(cosine, -2.0f);
        const float limits[] = {cosine,          up,
                                down,            std::nextafter(up, 2.0f),
                                std::nextafter(down, -2.0f), cosine + 1e-4f,
                                cosine - 1e-4f,  cosine + 0.5f,
                                cosine - 0.5f};
        for (const float limit : limits)
        {
            ASSERT_EQ(KyCornerContactAngle::IsShallow(offset, bent, limit),
                      KyCornerContactAngle::IsShallowNormalised(offset, bent, limit))
                << "offset (" << offset.x << ", " << offset.y << ") bent (" << bent.x << ", " << bent.y
                << ") limit " << limit;
        }
    }
}
}  // namespace
