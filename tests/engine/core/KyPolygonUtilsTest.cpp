#include "engine/core/KyPolygonUtils.h"

#include <gtest/gtest.h>

using Math::KyVector2;

namespace
{
TEST(KyPolygonUtilsTest, BordersFollowTheHalfOpenEdgeRule)
{
    // A crossing counts at or right of the point, from the edge's start height up
    // to (not including) its end height: the corner (0, 0) meets only the edge
    // (1, 0)-(1, 1), the left side at height 0.5 meets both vertical edges.
    const KyVector2 square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    struct Case
    {
        KyVector2 point;
        bool inside;
    };
    const Case cases[] = {
        {{0.5f, 0.5f}, true},  {{1.5f, 0.5f}, false}, {{-0.5f, 0.5f}, false},
        {{0.5f, 1.5f}, false}, {{0, 0}, true},        {{0.5f, 0}, true},
        {{0, 0.5f}, false},    {{1, 0.5f}, true},     {{0.5f, 1}, false},
        {{1, 1}, false},       {{0, 1}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "(" << c.point.x << ", " << c.point.y << ")");
        EXPECT_EQ(KyPolygonUtils::ContainsPoint(square, 4, c.point), c.inside);
    }
}

TEST(KyPolygonUtilsTest, ConcavePolygonUsesTheEvenOddRule)
{
    // A "U" shape open at the top: the notch between the arms is outside.
    const KyVector2 u[] = {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
    EXPECT_TRUE(KyPolygonUtils::ContainsPoint(u, 8, KyVector2(0.5f, 2)));
    EXPECT_TRUE(KyPolygonUtils::ContainsPoint(u, 8, KyVector2(2.5f, 2)));
    EXPECT_FALSE(KyPolygonUtils::ContainsPoint(u, 8, KyVector2(1.5f, 2)));
    EXPECT_TRUE(KyPolygonUtils::ContainsPoint(u, 8, KyVector2(1.5f, 0.5f)));

    // Winding order does not matter.
    const KyVector2 reversed[] = {{0, 3}, {1, 3}, {1, 1}, {2, 1}, {2, 3}, {3, 3}, {3, 0}, {0, 0}};
    EXPECT_FALSE(KyPolygonUtils::ContainsPoint(reversed, 8, KyVector2(1.5f, 2)));
    EXPECT_TRUE(KyPolygonUtils::ContainsPoint(reversed, 8, KyVector2(2.5f, 2)));
}

TEST(KyPolygonUtilsTest, FewerThanThreeCornersContainNothing)
{
    const KyVector2 line[] = {{0, 0}, {1, 1}, {0, 1}};
    EXPECT_FALSE(KyPolygonUtils::ContainsPoint(line, 2, KyVector2(0, 0)));
    EXPECT_FALSE(KyPolygonUtils::ContainsPoint(line, 0, KyVector2(0, 0)));
    EXPECT_FALSE(KyPolygonUtils::ContainsPoint(line, -5, KyVector2(0, 0)));
    EXPECT_FALSE(KyPolygonUtils::ContainsPoint(nullptr, 4, KyVector2(0, 0)));
    EXPECT_TRUE(KyPolygonUtils::ContainsPoint(line, 3, KyVector2(0.25f, 0.5f)));
}
}  // namespace
