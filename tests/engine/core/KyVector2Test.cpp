/*
 * Checks a two-dimensional float vector: its length, angle, rotation, stepwise movement and
 * operators. Most inputs are built on the 3-4-5 triangle, so the expected lengths are whole
 * numbers and can be compared exactly. Where sines, cosines or scaling bring in rounding, a
 * tolerance is used instead. Much of the weight lies on the edges: zero vectors, negative limits
 * and steps, negative zeros and angles beyond a full turn.
 */
#include "engine/core/KyVector2.h"

#include <gtest/gtest.h>

#include <cmath>

using Math::KyVector2;

namespace
{
TEST(KyVector2Test, NormalizeReturnsOldLengthAndKeepsZeroVectors)
{
    KyVector2 v(3.0f, 4.0f);
    EXPECT_EQ(v.Normalize(), 5.0f);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);

    KyVector2 zero;
    EXPECT_EQ(zero.Normalize(), 0.0f);
    EXPECT_EQ(zero, KyVector2(0.0f, 0.0f));

    // The squared length underflows: no division by zero, the value stays.
    KyVector2 tiny(1e-30f, 0.0f);
    // 1e-30 squared is 1e-60, far below the smallest float, so the length comes out as 0 although
    // x is not zero.
    EXPECT_EQ(tiny.Normalize(), 0.0f);
    EXPECT_EQ(tiny.x, 1e-30f);
    EXPECT_FALSE(std::isnan(tiny.y));
}

TEST(KyVector2Test, ClampLengthOnlyShortens)
{
    KyVector2 longer(30.0f, 40.0f);
    longer.ClampLength(5.0f);
    // The length is 50 and the limit 5, so both components shrink to a tenth.
    EXPECT_FLOAT_EQ(longer.x, 3.0f);
    EXPECT_FLOAT_EQ(longer.y, 4.0f);

    KyVector2 shorter(0.3f, 0.4f);
    shorter.ClampLength(5.0f);
    EXPECT_EQ(shorter, KyVector2(0.3f, 0.4f));

    KyVector2 exact(3.0f, 4.0f);
    exact.ClampLength(5.0f);
    EXPECT_EQ(exact, KyVector2(3.0f, 4.0f));

    // A negative limit keeps the direction.
    KyVector2 negative(30.0f, 40.0f);
    negative.ClampLength(-5.0f);
    EXPECT_FLOAT_EQ(negative.x, 3.0f);
    EXPECT_FLOAT_EQ(negative.y, 4.0f);

    KyVector2 toZero(3.0f, 4.0f);
    toZero.ClampLength(0.0f);
    EXPECT_EQ(toZero, KyVector2(0.0f, 0.0f));
}

TEST(KyVector2Test, Distances)
{
    EXPECT_EQ(KyVector2::Distance(KyVector2(1.0f, 1.0f), KyVector2(4.0f, 5.0f)), 5.0f);
    EXPECT_EQ(KyVector2::DistanceSquared(KyVector2(1.0f, 1.0f), KyVector2(4.0f, 5.0f)), 25.0f);
    EXPECT_EQ(KyVector2(-3.0f, 4.0f).LengthSquared(), 25.0f);
    EXPECT_EQ(KyVector2(-3.0f, 4.0f).Length(), 5.0f);
}

TEST(KyVector2Test, AnglesLieInTheHalfOpenRange)
{
    struct Case
    {
        KyVector2 v;
        float degrees;
    };
    // The range runs from -180, excluded, to 180, included, so the negative x axis has a single
    // answer whichever sign its zero y carries.
    const Case cases[] = {
        {{1.0f, 0.0f}, 0.0f},    {{0.0f, 1.0f}, 90.0f},   {{-1.0f, 0.0f}, 180.0f},
        {{0.0f, -1.0f}, -90.0f}, {{1.0f, 1.0f}, 45.0f},   {{-1.0f, -1.0f}, -135.0f},
        {{-1.0f, -0.0f}, 180.0f},  // atan2 would answer -180 for a negative zero
        {{0.0f, 0.0f}, 0.0f},    {{-0.0f, -0.0f}, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "(" << c.v.x << ", " << c.v.y << ")");
        EXPECT_FLOAT_EQ(c.v.GetAngleDegrees(), c.degrees);
        EXPECT_FLOAT_EQ(c.v.GetAngle(), c.degrees * 3.1415927f / 180.0f);
    }
    EXPECT_EQ(KyVector2(0.0f, 1.0f).GetAngleDegrees(), 90.0f);
    EXPECT_EQ(KyVector2(-1.0f, 0.0f).GetAngleDegrees(), 180.0f);
}

TEST(KyVector2Test, FromAngleGivesUnitVectors)
{
    // 725 degrees is two full turns and 5 degrees; no reduction by the caller is needed.
    const float angles[] = {0.0f, 30.0f, 90.0f, 135.0f, 180.0f, -60.0f, 725.0f};
    for (float degrees : angles)
    {
        SCOPED_TRACE(degrees);
        const KyVector2 v = KyVector2::FromAngleDegrees(degrees);
        EXPECT_NEAR(v.Length(), 1.0f, 1e-7f);
        // The product is formed in float and only then widened, so float(radians) below hands the
        // radian functions the same value again.
        const double radians = double(degrees * 3.1415927f / 180.0f);
        EXPECT_NEAR(v.x, std::cos(radians), 1e-6);
        EXPECT_NEAR(v.y, std::sin(radians), 1e-6);
        const KyVector2 r = KyVector2::FromAngle(float(radians));
        EXPECT_EQ(r, v);
        EXPECT_EQ(KyVector2::FromAngleRadians(float(radians)), v);
    }
}

TEST(KyVector2Test, RotateTurnsFromXTowardsY)
{
    KyVector2 v(1.0f, 0.0f);
    v.Rotate(90.0f);
    // A float can't hold a quarter turn exactly, so x keeps a tiny remainder. EXPECT_FLOAT_EQ
    // allows only a few units in the last place, which is next to nothing around zero.
    EXPECT_NEAR(v.x, 0.0f, 1e-7f);
    EXPECT_FLOAT_EQ(v.y, 1.0f);

    KyVector2 w(2.0f, 1.0f);
    w.RotateRadians(3.1415927f);
    EXPECT_NEAR(w.x, -2.0f, 1e-6f);
    EXPECT_NEAR(w.y, -1.0f, 1e-6f);

    // Both components are computed from the old values.
    KyVector2 u(1.0f, 1.0f);
    // x becomes 0.707 + 0.707 = 1.414. Had y been computed from that new x, it would be -1 + 0.707
    // = -0.293 instead of 0.
    u.Rotate(-45.0f);
    EXPECT_NEAR(u.x, std::sqrt(2.0f), 1e-6f);
    EXPECT_NEAR(u.y, 0.0f, 1e-6f);
}

TEST(KyVector2Test, MoveTowardsStepsOrLands)
{
    struct Case
    {
        float step;
        bool arrived;
        KyVector2 expected;
    };
    // The target is 5 away from the origin. A step of 5 or more lands exactly on it, a step of 1
    // covers a fifth of the way, and the sign of the step is ignored.
    const Case cases[] = {
        {5.0f, true, {3.0f, 4.0f}},  {6.0f, true, {3.0f, 4.0f}},   {-5.0f, true, {3.0f, 4.0f}},
        {1.0f, false, {0.6f, 0.8f}}, {-1.0f, false, {0.6f, 0.8f}}, {0.0f, false, {0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.step);
        KyVector2 v;
        EXPECT_EQ(v.MoveTowards(KyVector2(3.0f, 4.0f), c.step), c.arrived);
        EXPECT_FLOAT_EQ(v.x, c.expected.x);
        EXPECT_FLOAT_EQ(v.y, c.expected.y);
    }

    KyVector2 atTarget(2.0f, 2.0f);
    // At distance zero even a step of 0 counts as arrived, unlike the zero step in the table,
    // which starts 5 away.
    EXPECT_TRUE(atTarget.MoveTowards(KyVector2(2.0f, 2.0f), 0.0f));
}

TEST(KyVector2Test, Operators)
{
    KyVector2 v = KyVector2(1.0f, 2.0f) + KyVector2(3.0f, 5.0f) * 2.0f - KyVector2(1.0f, 1.0f);
    EXPECT_EQ(v, KyVector2(6.0f, 11.0f));
    // Traced from (6, 11): the subtraction gives (0, 10), halving gives (0, 5), and adding the
    // negated vector gives (-1, 4).
    v -= KyVector2(6.0f, 1.0f);
    v *= 0.5f;
    v += -KyVector2(1.0f, 1.0f);
    EXPECT_EQ(v, KyVector2(-1.0f, 4.0f));
    EXPECT_NE(v, 2.0f * v);
}
}  // namespace
