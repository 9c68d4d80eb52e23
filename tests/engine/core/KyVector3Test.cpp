/*
 * Checks vector length, distance, normalising and operators on values such as 2, 3, 6, whose
 * squares add up to 49, so the length 7 compares exactly.
 */
#include "engine/core/KyVector3.h"

#include <gtest/gtest.h>

using Math::KyVector3;

namespace
{
TEST(KyVector3Test, LengthDistanceAndNormalize)
{
    EXPECT_EQ(KyVector3(2.0f, 3.0f, 6.0f).LengthSquared(), 49.0f);
    EXPECT_EQ(KyVector3::Distance(KyVector3(1.0f, 1.0f, 1.0f), KyVector3(3.0f, 4.0f, 7.0f)), 7.0f);

    KyVector3 v(2.0f, 3.0f, 6.0f);
    EXPECT_EQ(v.Normalize(), 7.0f);
    EXPECT_FLOAT_EQ(v.x, 2.0f / 7.0f);
    EXPECT_FLOAT_EQ(v.y, 3.0f / 7.0f);
    EXPECT_FLOAT_EQ(v.z, 6.0f / 7.0f);

    // With no length to divide by, Normalize returns 0 and leaves the zero vector as it was.
    KyVector3 zero;
    EXPECT_EQ(zero.Normalize(), 0.0f);
    EXPECT_EQ(zero, KyVector3(0.0f, 0.0f, 0.0f));
}

TEST(KyVector3Test, Operators)
{
    KyVector3 v = KyVector3(1.0f, 2.0f, 3.0f) * 2.0f + KyVector3(1.0f, 1.0f, 1.0f) - KyVector3(0.0f, 0.0f, 7.0f);
    EXPECT_EQ(v, KyVector3(3.0f, 5.0f, 0.0f));
    v *= -1.0f;
    EXPECT_EQ(v, -KyVector3(3.0f, 5.0f, 0.0f));
}
}  // namespace
