#include "engine/physics/KyGameCollisionUtil.h"

#include <gtest/gtest.h>

#include "tests/engine/physics/KyCollisionTestSupport.h"

using namespace KyPhysicsTest;

TEST(KyGameCollisionUtilTest, CollisionFlagNamesParse)
{
    KyCapturingLogListener log;
    KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~0ull);
    const struct
    {
        const char* text;
        uint16_t category;
        uint32_t extra;
        int failures;
    } cases[] = {
        {"terrain,platform", 0x0003, 0, 0},
        {"bonusfort,nohazardplace", 0x8000, 0x5, 0},
        {"Terrain", 0, 0, 1},
        {"terrain, platform", 0x0001, 0, 1},
        {"terrain,,platform", 0x0003, 0, 0},
        {",,,", 0, 0, 0},
        {"", 0, 0, 0},
        {"projectile,misc,", 0x4400, 0, 0},
    };
    for (const auto& c : cases)
    {
        log.m_lines.clear();
        const KyCollisionFlagSet flags = KyGameCollisionUtil::SerializeStringToCollisionFlag(c.text);
        EXPECT_EQ(flags.m_categoryBits, c.category) << c.text;
        EXPECT_EQ(flags.m_extraFlags, c.extra) << c.text;
        EXPECT_EQ(log.Count("Failed to parse collision flag '"), c.failures) << c.text;
    }
    log.m_lines.clear();
    KyGameCollisionUtil::SerializeStringToCollisionFlag("terrain, platform");
    ASSERT_EQ(log.m_lines.size(), 1u);
    EXPECT_EQ(log.m_lines[0].text, "Failed to parse collision flag ' platform");
}

TEST(KyGameCollisionUtilTest, FlagsAndImpactsWriteInTableOrder)
{
    EXPECT_STREQ(KyGameCollisionUtil::SerializeCollisionFlagToString(0x8000, 0x2).CStr(), "preventextractspawn");
    EXPECT_STREQ(KyGameCollisionUtil::SerializeCollisionFlagToString(0x0011, 0).CStr(), "terrain,playercollide");
    EXPECT_STREQ(KyGameCollisionUtil::SerializeCollisionFlagToString(0x8000, 0).CStr(), "");
    EXPECT_STREQ(KyGameCollisionUtil::SerializeImpactFlagToString(0x8003).CStr(), "impact,bullet,grenade");
    // Round trip.
    const KyCollisionFlagSet flags = KyGameCollisionUtil::SerializeStringToCollisionFlag("road,prop,bonusfort");
    EXPECT_STREQ(KyGameCollisionUtil::SerializeCollisionFlagToString(flags.m_categoryBits, flags.m_extraFlags).CStr(),
                 "road,prop,bonusfort");
}

TEST(KyGameCollisionUtilTest, SurfaceAngleSettings)
{
    KyGameCollisionUtil::SetGroundAngle(45.0f);
    EXPECT_FLOAT_EQ(KyGameCollisionUtil::GetGroundLimit(), -0.70710677f);
    KyGameCollisionUtil::SetCeilingAngle(60.0f);
    EXPECT_NEAR(KyGameCollisionUtil::GetCeilingLimit(), 0.5f, 1e-6f);
    KyGameCollisionUtil::SetCeilingMinVertLoss(1.5f);
    EXPECT_EQ(KyGameCollisionUtil::GetCeilingMinRetainedSpeed(), 0.0f);
    KyGameCollisionUtil::SetCeilingMaxVertLoss(0.25f);
    EXPECT_EQ(KyGameCollisionUtil::GetCeilingMaxRetainedSpeed(), 0.75f);
}

class GameCollisionUtilWorldTest : public CollisionFixture
{
};

TEST_F(GameCollisionUtilWorldTest, ClosestPointsOnFixtures)
{
    b2Body* body = MakeBody(Math::KyVector2(0.0f, 0.0f), false);
    b2Fixture* circle = m_physics->AddFixtureByDefinition(Circle(10.0f, {100.0f, 0.0f}), body);
    b2Fixture* edge = m_physics->AddFixtureByDefinition(Edge({0.0f, 0.0f}, {10.0f, 0.0f}), body);
    b2Fixture* box = m_physics->AddFixtureByDefinition(Box(2.0f, 2.0f, {-50.0f, 0.0f}), body);

    KyClosestPointResult result;
    ASSERT_TRUE(KyGameCollisionUtil::GetClosestPointOnFixture(0, 42, circle, kPhysicsShapeCircle, {104.0f, 0.0f},
                                                              result));
    EXPECT_EQ(result.m_point, Math::KyVector2(102.0f, 0.0f));
    EXPECT_EQ(result.m_userValue, 42);

    for (float y : {-3.0f, 3.0f})
    {
        ASSERT_TRUE(KyGameCollisionUtil::GetClosestPointOnFixture(0, 0, edge, kPhysicsShapeEdge, {5.0f, y}, result));
        EXPECT_EQ(result.m_point, Math::KyVector2(5.0f, 0.0f));
        EXPECT_NEAR(result.m_normal.y, -1.0f, 1e-6f);
    }

    KyClosestPointResult corner;
    ASSERT_TRUE(KyGameCollisionUtil::GetClosestPointOnFixture(0, 0, box, kPhysicsShapeBox, {-45.0f, 0.5f}, corner));
    EXPECT_NEAR(corner.m_point.x, -48.0f, 1e-4f);
    EXPECT_NEAR(corner.m_normal.x, 1.0f, 1e-5f);
    ASSERT_TRUE(KyGameCollisionUtil::GetClosestPointOnFixture(0, 0, box, kPhysicsShapeBox, {-45.0f, 5.0f}, corner));
    EXPECT_TRUE(corner.m_hasSecondNormal);

    Math::KyVector2 normal;
    EXPECT_TRUE(KyGameCollisionUtil::IsFacingSurface(0, edge, kPhysicsShapeEdge, {5.0f, -3.0f}, {0.0f, 1.0f}, normal));
    EXPECT_FALSE(KyGameCollisionUtil::IsFacingSurface(0, edge, kPhysicsShapeEdge, {5.0f, 3.0f}, {0.0f, -1.0f}, normal));
    EXPECT_TRUE(KyGameCollisionUtil::IsPointWithinEdge(edge, {10.0f, 7.0f}));
    EXPECT_FALSE(KyGameCollisionUtil::IsPointWithinEdge(edge, {10.5f, 7.0f}));
    Math::KyVector2 a;
    Math::KyVector2 b;
    ASSERT_TRUE(KyGameCollisionUtil::ExtractEdgeVerticesFromFixture({}, edge, kPhysicsShapeEdge, a, b, normal));
    EXPECT_EQ(b, Math::KyVector2(10.0f, 0.0f));
    EXPECT_FALSE(KyGameCollisionUtil::ExtractEdgeVerticesFromFixture({}, circle, kPhysicsShapeCircle, a, b, normal));
    EXPECT_EQ(CountLog("Unhandled shape type 0"), 1);
}
