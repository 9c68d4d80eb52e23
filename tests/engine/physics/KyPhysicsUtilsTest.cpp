/*
 * Checks the static helpers that convert between game and physics units, parse shape names, pack
 * colours, plan jumps and measure fixtures. The plain tests call helpers that work from their
 * arguments and the static scale alone. The tests on KyPhysicsUtilsWorldTest need a live manager,
 * either for its gravity or to build fixtures. Heights follow a y axis that grows downwards, so a
 * rise is negative and the lowest point has the largest y.
 */
#include "engine/physics/KyPhysicsUtils.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/KyAABB.h"
#include "engine/core/KyVector2.h"
#include "engine/core/KyVector3.h"
#include "tests/engine/physics/KyPhysicsTestSupport.h"

using KyPhysicsTest::PhysicsFixture;

TEST(KyPhysicsUtilsTest, ConversionsGoThroughTheWorldScale)
{
    // At scale 4, going to physics divides and coming back multiplies: 8 / 4 = 2 and -2 / 4 =
    // -0.5.
    KyPhysicsUtils::SetWorldScale(4.0f);
    Math::KyVector2 v;
    KyPhysicsUtils::ToPhysics(v, Math::KyVector2(8.0f, -2.0f));
    EXPECT_EQ(v, Math::KyVector2(2.0f, -0.5f));
    KyPhysicsUtils::ToPhysicsXY(v, 4.0f, 12.0f);
    EXPECT_EQ(v, Math::KyVector2(1.0f, 3.0f));
    KyPhysicsUtils::FromPhysics(v, Math::KyVector2(1.0f, 3.0f));
    EXPECT_EQ(v, Math::KyVector2(4.0f, 12.0f));
    // Starts with z at 9, so the zero checked below must have been written by the call.
    Math::KyVector3 v3(9.0f, 9.0f, 9.0f);
    KyPhysicsUtils::FromPhysicsVector3(v3, Math::KyVector2(1.0f, 2.0f));
    EXPECT_EQ(v3.x, 4.0f);
    EXPECT_EQ(v3.y, 8.0f);
    EXPECT_EQ(v3.z, 0.0f);
    EXPECT_EQ(KyPhysicsUtils::ToPhysicsScalar(10.0f), 2.5f);
    EXPECT_EQ(KyPhysicsUtils::FromPhysicsScalar(2.5f), 10.0f);
    // A scale that is not positive falls back to 1.
    KyPhysicsUtils::SetWorldScale(0.0f);
    // This also leaves the static scale at 1 for later tests, since a plain TEST has no TearDown
    // to restore it.
    EXPECT_EQ(KyPhysicsUtils::GetWorldScale(), 1.0f);
}

TEST(KyPhysicsUtilsTest, ShapeTypeNamesAreCaseSensitive)
{
    // Only whole names match: "edgeboxes" begins with a known name and still gives -1, as does a
    // null pointer.
    const struct
    {
        const char* text;
        int32_t type;
    } cases[] = {{"box", 0},   {"circle", 1},  {"edge", 2}, {"edgebox", 3}, {"hexagon", 4},
                 {"octagon", 5}, {"Box", -1}, {"", -1},    {"edgeboxes", -1}, {nullptr, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(KyPhysicsUtils::SerializeStringToShapeType(c.text), c.type) << (c.text ? c.text : "(null)");
}

TEST(KyPhysicsUtilsTest, ColorsPackAsRgbaWithOpaqueAlpha)
{
    EXPECT_EQ(KyPhysicsUtils::ColorToRGBA(1.0f, 0.0f, 0.0f), 0xFF0000FFu);
    // Cutting 0.5 * 255 = 127.5 down would give 0x7F; the expected 0x80 is 128.
    EXPECT_EQ(KyPhysicsUtils::ColorToRGBA(0.5f, 0.5f, 0.5f), 0x808080FFu);
    EXPECT_EQ(KyPhysicsUtils::ColorToRGBA(0.0f, 0.0f, 1.0f), 0x0000FFFFu);
}

TEST(KyPhysicsUtilsTest, JumpVelocityAndApexHeightAreInverse)
{
    // The continuous formula sqrt(2 * 3600 * 100) gives only 848.5. The expected 879.1 fits motion
    // in steps of 1/60 s, with 14.65 units per step and gravity taking 1 off each step: (14.65 *
    // 14.65 - 14.65) / 2 = 100.
    const float v = KyPhysicsUtils::JumpVelocityForHeightWithGravity(-100.0f, 3600.0f);
    EXPECT_NEAR(v, -879.1f, 0.1f);
    EXPECT_NEAR(KyPhysicsUtils::JumpApexHeight(v, 3600.0f), -100.0f, 0.1f);
    // No rise needed, or no gravity: no velocity.
    EXPECT_EQ(KyPhysicsUtils::JumpVelocityForHeightWithGravity(5.0f, 3600.0f), 0.0f);
    EXPECT_EQ(KyPhysicsUtils::JumpVelocityForHeightWithGravity(-5.0f, 0.0f), 0.0f);
    // A positive velocity already points down, so there is no apex above the start.
    EXPECT_EQ(KyPhysicsUtils::JumpApexHeight(10.0f, 3600.0f), 0.0f);
    // The gravity for that height and velocity gives the gravity back.
    EXPECT_NEAR(KyPhysicsUtils::GravityForJumpHeight(-100.0f, v), 3600.0f, 1.0f);
}

class KyPhysicsUtilsWorldTest : public PhysicsFixture
{
};

TEST_F(KyPhysicsUtilsWorldTest, JumpPlansUseTheWorldGravity)
{
    KyPhysicsManager* physics = m_physics;
    physics->SetGravity(Math::KyVector2(0.0f, 3600.0f));

    // Falling to a lower target: no rise, the fall lasts as a 50-unit rise.
    KyPhysicsJumpParams down;
    down.m_startX = 0.0f;
    down.m_startY = 0.0f;
    down.m_targetX = 100.0f;
    down.m_targetY = 50.0f;
    // An apex 20 above the target would lie at y = 30, below the start at y = 0, so the plan has
    // no rise.
    down.m_height = 20.0f;
    EXPECT_FALSE(down.RequiresRise());
    KyPhysicsJumpData data;
    // A marker: CalcJumpData must leave this field as it found it.
    data.m_spare = 7.0f;
    KyPhysicsUtils::CalcJumpData(down, data);
    EXPECT_EQ(data.m_verticalVelocity, 0.0f);
    EXPECT_EQ(data.m_riseTime, 0.0f);
    EXPECT_EQ(data.m_apexY, 0.0f);
    float fallTime = 0.0f;
    KyPhysicsUtils::JumpApex(50.0f, KyPhysicsUtils::JumpVelocityForHeightWithGravity(-50.0f, 3600.0f), fallTime);
    EXPECT_GT(fallTime, 0.0f);
    EXPECT_FLOAT_EQ(data.m_fallTime, fallTime);
    EXPECT_FLOAT_EQ(data.m_horizontalSpeed, 100.0f / fallTime);
    EXPECT_EQ(data.m_middleX, 50.0f);
    EXPECT_EQ(data.m_spare, 7.0f);
    EXPECT_EQ(data.m_flaggedDifference, 0.0f);

    // Climbing to a higher target: the apex is 20 above the target.
    KyPhysicsJumpParams up;
    up.m_targetY = -30.0f;
    up.m_height = 20.0f;
    up.m_keepTimeDifference = true;
    EXPECT_TRUE(up.RequiresRise());
    // Reuses the data of the first plan, so its old horizontal speed has to be overwritten with 0
    // here.
    KyPhysicsUtils::CalcJumpData(up, data);
    EXPECT_LT(data.m_verticalVelocity, 0.0f);
    EXPECT_NEAR(data.m_apexY, -50.0f, 0.05f);
    // The rise covers 50 units, from 0 to -50, and the fall only 20, from -50 to -30.
    EXPECT_GT(data.m_riseTime, data.m_fallTime);
    EXPECT_FLOAT_EQ(data.m_flaggedDifference, data.m_riseTime - data.m_fallTime);
    EXPECT_EQ(data.m_horizontalSpeed, 0.0f);
}

TEST(KyPhysicsUtilsNoWorldTest, JumpPlansWithoutGravityStayFinite)
{
    // Nobody answers "GetGravity": a plan without gravity moves nowhere
    // instead of dividing by zero.
    KyPhysicsJumpParams params;
    params.m_targetX = 10.0f;
    params.m_targetY = -30.0f;
    params.m_height = 5.0f;
    KyPhysicsJumpData data;
    KyPhysicsUtils::CalcJumpData(params, data);
    EXPECT_TRUE(std::isfinite(data.m_horizontalSpeed));
    EXPECT_TRUE(std::isfinite(data.m_apexY));
    EXPECT_EQ(data.m_totalTime, 0.0f);
    // There is no fixture here whose TearDown would remove the entity manager singleton.
    KyEntityMgr::DestroyInstance();
}

TEST_F(KyPhysicsUtilsWorldTest, FixtureGeometryInWorldSpace)
{
    b2Body* body = MakeBody(Math::KyVector2(10.0f, 20.0f), false);
    b2Fixture* box = m_physics->AddFixtureByDefinition(Box(2.0f, 3.0f), body);
    b2Fixture* circle = m_physics->AddFixtureByDefinition(Circle(4.0f, Math::KyVector2(1.0f, 0.0f)), body);
    b2Fixture* edge = m_physics->AddFixtureByDefinition(Edge({0.0f, 0.0f}, {10.0f, 6.0f}), body);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(circle, nullptr);
    ASSERT_NE(edge, nullptr);

    Math::KyVector2 p;
    ASSERT_TRUE(KyPhysicsUtils::GetFixtureCenter(box, p));
    EXPECT_EQ(p, Math::KyVector2(10.0f, 20.0f));
    ASSERT_TRUE(KyPhysicsUtils::GetFixtureCenter(circle, p));
    EXPECT_EQ(p, Math::KyVector2(11.0f, 20.0f));
    ASSERT_TRUE(KyPhysicsUtils::GetFixtureCenter(edge, p));
    // The middle of the edge is (5, 3) from the body at (10, 20).
    EXPECT_EQ(p, Math::KyVector2(15.0f, 23.0f));

    // The box's bottom vertices tie; the first in vertex order (lower right) wins.
    ASSERT_TRUE(KyPhysicsUtils::GetFixtureLowestPoint(box, p));
    EXPECT_EQ(p, Math::KyVector2(12.0f, 23.0f));
    ASSERT_TRUE(KyPhysicsUtils::GetFixtureLowestPoint(circle, p));
    EXPECT_EQ(p, Math::KyVector2(11.0f, 24.0f));
    ASSERT_TRUE(KyPhysicsUtils::GetFixtureLowestPoint(edge, p));
    EXPECT_EQ(p, Math::KyVector2(20.0f, 26.0f));

    Math::KyAABB aabb;
    ASSERT_TRUE(KyPhysicsUtils::GetFixtureAABB(circle, aabb));
    EXPECT_TRUE(aabb.m_valid);
    EXPECT_FLOAT_EQ(aabb.m_minX, 7.0f);
    EXPECT_FLOAT_EQ(aabb.m_maxY, 24.0f);

    // Filled with a valid box first, so that the failed call is seen to invalidate it.
    aabb = Math::KyAABB(1.0f, 1.0f, 2.0f, 2.0f);
    EXPECT_FALSE(KyPhysicsUtils::GetFixtureAABB(nullptr, aabb));
    EXPECT_FALSE(aabb.m_valid);
    EXPECT_FALSE(KyPhysicsUtils::GetFixtureCenter(nullptr, p));
    EXPECT_FALSE(KyPhysicsUtils::GetFixtureLowestPoint(nullptr, p));
}
