/*
 * Each operation of the 2D box is checked on small numbers, mostly through ExpectBox, which
 * compares the four edges and the valid flag together. The flag is the common thread: some
 * operations set it, some recompute it, some leave it as it was, and Merge and AddPoint use it to
 * decide whether the old edges count. Intersects ignores it altogether.
 */
#include "engine/core/KyAABB.h"

#include <gtest/gtest.h>

#include <limits>

using Math::KyAABB;
using Math::KyVector2;

namespace
{
// The edges come in the order of the four-float constructor: minimum x and y, then maximum x and
// y. EXPECT is used so that one failure still reports the other edges.
void ExpectBox(const KyAABB& box, float minX, float minY, float maxX, float maxY, bool valid)
{
    EXPECT_FLOAT_EQ(box.m_minX, minX);
    EXPECT_FLOAT_EQ(box.m_minY, minY);
    EXPECT_FLOAT_EQ(box.m_maxX, maxX);
    EXPECT_FLOAT_EQ(box.m_maxY, maxY);
    EXPECT_EQ(box.m_valid, valid);
}

TEST(KyAABBTest, Construction)
{
    // A default box has all edges at zero but is invalid, so it is not the same as a valid box of
    // one point at the origin.
    ExpectBox(KyAABB(), 0, 0, 0, 0, false);
    ExpectBox(KyAABB(1, 2, 3, 4), 1, 2, 3, 4, true);
    ExpectBox(KyAABB(KyVector2(-1, -2), KyVector2(3, 4)), -1, -2, 3, 4, true);
}

// The two methods agree on ordinary points. Comparisons with NaN are false, so a test for being
// inside rejects such a point, while a test for being outside fails to exclude it.
TEST(KyAABBTest, ContainsIncludesBordersAndDiffersOnNaN)
{
    const KyAABB box(0, 0, 10, 5);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        KyVector2 point;
        bool contains;
        bool containsPoint;
    };
    const Case cases[] = {
        {{5, 2}, true, true},       {{0, 0}, true, true},     {{10, 5}, true, true},
        {{10.001f, 2}, false, false}, {{5, -0.001f}, false, false}, {{-1, -1}, false, false},
        {{nan, 2}, false, true},    {{5, nan}, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "(" << c.point.x << ", " << c.point.y << ")");
        EXPECT_EQ(box.Contains(c.point), c.contains);
        EXPECT_EQ(box.ContainsPoint(c.point), c.containsPoint);
    }
}

TEST(KyAABBTest, IntersectsCountsTouchingAndIgnoresValidity)
{
    const KyAABB box(0, 0, 10, 10);
    EXPECT_TRUE(box.Intersects(KyAABB(5, 5, 15, 15)));
    EXPECT_TRUE(box.Intersects(KyAABB(10, 10, 20, 20)));  // corner touch
    EXPECT_TRUE(box.Intersects(KyAABB(2, 2, 3, 3)));      // inside
    EXPECT_TRUE(KyAABB(2, 2, 3, 3).Intersects(box));
    EXPECT_FALSE(box.Intersects(KyAABB(10.5f, 0, 20, 10)));
    EXPECT_FALSE(box.Intersects(KyAABB(0, -5, 10, -0.5f)));
    EXPECT_FALSE(KyAABB(10.5f, 0, 20, 10).Intersects(box));

    // The box lies inside the other one, so only the cleared flag could make the result false, and
    // it does not.
    KyAABB invalid(1, 1, 2, 2);
    invalid.m_valid = false;
    EXPECT_TRUE(box.Intersects(invalid));
}

TEST(KyAABBTest, ClosestPointClampsEachAxis)
{
    const KyAABB box(0, 0, 10, 5);
    EXPECT_EQ(box.ClosestPoint(KyVector2(3, 4)), KyVector2(3, 4));
    // The axes are clamped separately: x goes from -3 up to 0 and y from 7 down to 5. A point
    // inside comes back unchanged.
    EXPECT_EQ(box.ClosestPoint(KyVector2(-3, 7)), KyVector2(0, 5));
    EXPECT_EQ(box.ClosestPoint(KyVector2(12, -1)), KyVector2(10, 0));
}

TEST(KyAABBTest, InflateAndOffsetMakeTheBoxValid)
{
    KyAABB box;
    // The amount is the total growth, half on each side: 4 moves the edges from 0 to -2 and 2.
    box.Inflate(4);
    ExpectBox(box, -2, -2, 2, 2, true);
    // Width grows by 2 and height shrinks by 2, so each x edge moves out by 1 and each y edge
    // moves in by 1.
    box.Inflate(2, -2);
    ExpectBox(box, -3, -1, 3, 1, true);

    KyAABB offset;
    offset.OffsetEdges(1, 2, 3, 4);  // top, left, bottom, right
    ExpectBox(offset, 2, 1, 4, 3, true);
}

TEST(KyAABBTest, InsetEdgesValidOnlyWithPositiveExtent)
{
    KyAABB big(0, 0, 10, 10);
    // The order is top, left, bottom, right, and every value is subtracted from its edge: top 0 -
    // (-2) = 2, left 3, bottom 10 - 2 = 8, right 7.
    big.InsetEdges(-2, -3, 2, 3);
    ExpectBox(big, 3, 2, 7, 8, true);

    KyAABB small(0, 0, 4, 4);
    // The same insets cross the edges of the smaller box: right becomes 4 - 3 = 1, left of 3. The
    // edges are kept as computed and only the flag reports it.
    small.InsetEdges(-2, -3, 2, 3);
    ExpectBox(small, 3, 2, 1, 2, false);

    // Zero width is not a box.
    KyAABB flat(0, 0, 4, 4);
    flat.InsetEdges(0, 0, 0, 4);
    EXPECT_FALSE(flat.m_valid);

    KyAABB invalid;
    // With edges from 0 to 5 the box has a positive extent, and an inset of nothing turns it
    // valid: the flag is worked out anew from the edges.
    invalid.m_maxX = invalid.m_maxY = 5;
    invalid.InsetEdges(0, 0, 0, 0);
    EXPECT_TRUE(invalid.m_valid);
}

TEST(KyAABBTest, TranslateAndScaleKeepValidity)
{
    KyAABB box(1, 2, 3, 4);
    box.Translate(KyVector2(1, -1));
    ExpectBox(box, 2, 1, 4, 3, true);
    box.TranslateXY(-2, 0.5f);
    ExpectBox(box, 0, 1.5f, 2, 3.5f, true);
    // Every coordinate is multiplied, so scaling is about the origin and moves the box: y goes
    // from 1.5 and 3.5 to 3 and 7. The maximum x ends up at -2, below the minimum, with the flag
    // still set.
    box.Scale(-1, 2);  // no reordering for a negative factor
    ExpectBox(box, -0.0f, 3, -2, 7, true);

    KyAABB invalid;
    // The edges of an invalid box move as well; only the flag stays.
    invalid.TranslateXY(1, 1);
    ExpectBox(invalid, 1, 1, 1, 1, false);
}

TEST(KyAABBTest, RotateBoundsTheRotatedCorners)
{
    KyAABB box(0, 0, 2, 1);
    // The angle is in degrees and the turn is about the origin: corner (2, 0) goes to (0, 2) and
    // (0, 1) to (-1, 0). A tolerance is used because the sine and cosine are rounded.
    box.Rotate(90);
    EXPECT_NEAR(box.m_minX, -1, 1e-6f);
    EXPECT_NEAR(box.m_minY, 0, 1e-6f);
    EXPECT_NEAR(box.m_maxX, 0, 1e-6f);
    EXPECT_NEAR(box.m_maxY, 2, 1e-6f);
    EXPECT_TRUE(box.m_valid);

    KyAABB square(-1, -1, 1, 1);
    // Corner (1, 1) lies at distance 1.4142135 from the origin, so the upright box around the
    // turned square is larger than the square.
    square.Rotate(45);
    EXPECT_NEAR(square.m_minX, -1.4142135f, 1e-6f);
    EXPECT_NEAR(square.m_maxY, 1.4142135f, 1e-6f);

    KyAABB invalid(0, 0, 2, 1);
    invalid.m_valid = false;
    // Unlike a translation, a rotation leaves the edges of an invalid box untouched.
    invalid.Rotate(90);
    ExpectBox(invalid, 0, 0, 2, 1, false);
}

TEST(KyAABBTest, MergeTreatsInvalidBoxesAsEmpty)
{
    const KyAABB valid(1, 1, 2, 2);
    // The invalid box is far larger than the valid one, so its edges would show in the result if a
    // merge used them.
    KyAABB invalid(-100, -100, 100, 100);
    invalid.m_valid = false;

    KyAABB a = invalid;
    a.Merge(valid);
    ExpectBox(a, 1, 1, 2, 2, true);

    KyAABB b = valid;
    b.Merge(invalid);
    ExpectBox(b, 1, 1, 2, 2, true);

    KyAABB c = valid;
    c.Merge(KyAABB(-1, 1.5f, 1.5f, 5));
    ExpectBox(c, -1, 1, 2, 5, true);
}

TEST(KyAABBTest, AddPointStartsFromThePointWhenInvalid)
{
    // The old edges would enclose the point; the result shrinks to (3, 4) because an invalid box
    // starts over from the first point.
    KyAABB box(-10, -10, 10, 10);
    box.m_valid = false;
    box.AddPoint(KyVector2(3, 4));
    ExpectBox(box, 3, 4, 3, 4, true);
    box.AddPoint(-1, 6);
    ExpectBox(box, -1, 4, 3, 6, true);
    box.AddPoint(0, 5);
    ExpectBox(box, -1, 4, 3, 6, true);
}
}  // namespace
