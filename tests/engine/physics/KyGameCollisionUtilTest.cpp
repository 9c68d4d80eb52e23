/*
 * Checks the collision helpers in three groups: flag names to bits and back, surface angles turned
 * into limits, and closest points, normals and edges of fixtures. The first two need no physics
 * world and use plain tests; the third makes real fixtures on bodies. The geometry is checked
 * first with round numbers on an unturned body, then on a turned and moved one under another world
 * scale, where a missing conversion or rotation would show. Angle settings and world scale are
 * static state, shared beyond a single test.
 */
#include "engine/physics/KyGameCollisionUtil.h"

#include <gtest/gtest.h>

#include "tests/engine/physics/KyCollisionTestSupport.h"

using namespace KyPhysicsTest;

// Names are split at commas and matched exactly: case counts, spaces are not trimmed and empty
// pieces are skipped in silence. An unknown name logs one failure and adds no bits, while the
// names beside it still count.
TEST(KyGameCollisionUtilTest, CollisionFlagNamesParse)
{
    KyCapturingLogListener log;
    // Opens every log channel, so that the parse failures reach the listener.
    KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~0ull);
    // Bits of the names are joined: 0x4400 is 0x4000 and 0x0400 for two names. Names kept in the
    // extra flags share category 0x8000 and differ only in the extra bits, here 0x5 for two of
    // them.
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
        // Forgets the lines of the case before, so that the count below belongs to this text
        // alone.
        log.m_lines.clear();
        const KyCollisionFlagSet flags = KyGameCollisionUtil::SerializeStringToCollisionFlag(c.text);
        EXPECT_EQ(flags.m_categoryBits, c.category) << c.text;
        EXPECT_EQ(flags.m_extraFlags, c.extra) << c.text;
        EXPECT_EQ(log.Count("Failed to parse collision flag '"), c.failures) << c.text;
    }
    // The message quotes the piece as it was split off, with its leading space, which shows why
    // the name did not match.
    log.m_lines.clear();
    KyGameCollisionUtil::SerializeStringToCollisionFlag("terrain, platform");
    ASSERT_EQ(log.m_lines.size(), 1u);
    EXPECT_EQ(log.m_lines[0].text, "Failed to parse collision flag ' platform");
}

// The writer joins the names of the set bits with commas, so 0x0011, which is 0x0001 and 0x0010,
// gives two names. Category 0x8000 has no name of its own: with extra bits their names are
// written, without them the text is empty.
TEST(KyGameCollisionUtilTest, FlagsAndImpactsWriteInTableOrder)
{
    EXPECT_STREQ(KyGameCollisionUtil::SerializeCollisionFlagToString(0x8000, 0x2).CStr(), "preventextractspawn");
    EXPECT_STREQ(KyGameCollisionUtil::SerializeCollisionFlagToString(0x0011, 0).CStr(), "terrain,playercollide");
    EXPECT_STREQ(KyGameCollisionUtil::SerializeCollisionFlagToString(0x8000, 0).CStr(), "");
    EXPECT_STREQ(KyGameCollisionUtil::SerializeImpactFlagToString(0x8003).CStr(), "impact,bullet,grenade");
    // Round trip.
    const KyCollisionFlagSet flags = KyGameCollisionUtil::SerializeStringToCollisionFlag("road,prop,bonusfort");
    // The text comes back unchanged only because its names were already in table order; the bits
    // do not remember the order they were read in.
    EXPECT_STREQ(KyGameCollisionUtil::SerializeCollisionFlagToString(flags.m_categoryBits, flags.m_extraFlags).CStr(),
                 "road,prop,bonusfort");
}

// Angles are read back as cosines. A ground normal points up, which is negative y, so 45 degrees
// gives -0.7071, while a ceiling's 60 degrees gives +0.5. A vertical loss is read back as the
// share of speed kept, one minus the loss and not below zero: a loss of 1.5 keeps 0, a loss of
// 0.25 keeps 0.75.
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

// Adds nothing to the base; it gives these tests a suite of their own and the turned-world fixture
// a parent.
class GameCollisionUtilWorldTest : public CollisionFixture
{
};

TEST_F(GameCollisionUtilWorldTest, ClosestPointsOnFixtures)
{
    b2Body* body = MakeBody(Math::KyVector2(0.0f, 0.0f), false);
    b2Fixture* circle = m_physics->AddFixtureByDefinition(Circle(10.0f, {100.0f, 0.0f}), body);
    b2Fixture* edge = m_physics->AddFixtureByDefinition(Edge({0.0f, 0.0f}, {10.0f, 0.0f}), body);
    b2Fixture* box = m_physics->AddFixtureByDefinition(Box(2.0f, 2.0f, {-50.0f, 0.0f}), body);

    // The point is 4 from the circle's centre at x 100 and the expected answer is 2 from it,
    // within the 10 passed to Circle; points outside a circle are covered in the turned world
    // below. The user value comes back as it was passed.
    KyClosestPointResult result;
    ASSERT_TRUE(KyGameCollisionUtil::GetClosestPointOnFixture(0, 42, circle, kPhysicsShapeCircle, {104.0f, 0.0f},
                                                              result));
    EXPECT_EQ(result.m_point, Math::KyVector2(102.0f, 0.0f));
    EXPECT_EQ(result.m_userValue, 42);

    // Above or below, the edge answers with the same upward normal: it depends on the edge's
    // direction, not on the side the point is on.
    for (float y : {-3.0f, 3.0f})
    {
        ASSERT_TRUE(KyGameCollisionUtil::GetClosestPointOnFixture(0, 0, edge, kPhysicsShapeEdge, {5.0f, y}, result));
        EXPECT_EQ(result.m_point, Math::KyVector2(5.0f, 0.0f));
        EXPECT_NEAR(result.m_normal.y, -1.0f, 1e-6f);
    }

    // The box reaches 2 from its centre at x -50, so its right side is at x -48. The first point
    // lies straight out from that side and gets its normal; the second is beyond the corner as
    // well, where two sides meet, and a second normal is reported.
    KyClosestPointResult corner;
    ASSERT_TRUE(KyGameCollisionUtil::GetClosestPointOnFixture(0, 0, box, kPhysicsShapeBox, {-45.0f, 0.5f}, corner));
    EXPECT_NEAR(corner.m_point.x, -48.0f, 1e-4f);
    EXPECT_NEAR(corner.m_normal.x, 1.0f, 1e-5f);
    ASSERT_TRUE(KyGameCollisionUtil::GetClosestPointOnFixture(0, 0, box, kPhysicsShapeBox, {-45.0f, 5.0f}, corner));
    EXPECT_TRUE(corner.m_hasSecondNormal);

    Math::KyVector2 normal;
    // A surface is faced only from the side its normal points to: moving down from above counts,
    // moving up from below does not.
    EXPECT_TRUE(KyGameCollisionUtil::IsFacingSurface(0, edge, kPhysicsShapeEdge, {5.0f, -3.0f}, {0.0f, 1.0f}, normal));
    EXPECT_FALSE(KyGameCollisionUtil::IsFacingSurface(0, edge, kPhysicsShapeEdge, {5.0f, 3.0f}, {0.0f, -1.0f}, normal));
    // Only the position along the edge matters, not the distance from it: 7 away still passes, the
    // end at 10 is included and 10.5 is outside.
    EXPECT_TRUE(KyGameCollisionUtil::IsPointWithinEdge(edge, {10.0f, 7.0f}));
    EXPECT_FALSE(KyGameCollisionUtil::IsPointWithinEdge(edge, {10.5f, 7.0f}));
    Math::KyVector2 a;
    Math::KyVector2 b;
    ASSERT_TRUE(KyGameCollisionUtil::ExtractEdgeVerticesFromFixture({}, edge, kPhysicsShapeEdge, a, b, normal));
    EXPECT_EQ(b, Math::KyVector2(10.0f, 0.0f));
    // A circle has no edge to extract, so the call fails and logs the shape type, once.
    EXPECT_FALSE(KyGameCollisionUtil::ExtractEdgeVerticesFromFixture({}, circle, kPhysicsShapeCircle, a, b, normal));
    EXPECT_EQ(CountLog("Unhandled shape type 0"), 1);
}

// A world scale other than 1, so that the conversions to game units count,
// and a static body moved and turned.
class GameCollisionUtilTurnedWorldTest : public GameCollisionUtilWorldTest
{
protected:
    void SetUp() override
    {
        GameCollisionUtilWorldTest::SetUp();
        // Must be read before the new scale is set, since TearDown puts this value back for the
        // tests that follow.
        m_previousScale = KyPhysicsUtils::GetWorldScale();
        KyPhysicsUtils::SetWorldScale(12.5f);
    }
    void TearDown() override
    {
        KyPhysicsUtils::SetWorldScale(m_previousScale);
        GameCollisionUtilWorldTest::TearDown();
    }
    b2Body* TurnedBody()
    {
        b2Body* body = MakeBody(Math::KyVector2(3.0f, -2.0f), false);
        // Passes the body's own position back, already in physics units, so only the angle
        // changes. At 0.7 radians, about 40 degrees, no side of an upright box stays parallel to
        // an axis.
        body->SetTransform(body->GetPosition(), 0.7f);
        return body;
    }
    float m_previousScale = 1.0f;
};

// On a turned, moved box (world scale other than 1) the closest point of a
// point all around it lies on the side whose wedge from the centre holds the
// point, between that side's corners as the body's transform puts them, and
// the side's edge is the one the edge extraction gives, its corners bit for
// bit the corners in world game units.
TEST_F(GameCollisionUtilTurnedWorldTest, ABoxsClosestPointIsOnTheSideOfItsWedge)
{
    b2Body* body = TurnedBody();
    b2Fixture* fixture = m_physics->AddFixtureByDefinition(Box(3.0f, 1.5f, {-20.0f, 4.0f}), body);
    ASSERT_NE(fixture, nullptr);
    const auto* polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
    ASSERT_EQ(polygon->m_count, 4);
    const b2Transform& xf = body->GetTransform();
    Math::KyVector2 corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i] = KyPhysicsUtils::WorldPointInGameUnits(xf, polygon->m_vertices[i]);
    const Math::KyVector2 centre = KyPhysicsUtils::WorldPointInGameUnits(xf, polygon->m_centroid);
    const auto cross = [](const Math::KyVector2& a, const Math::KyVector2& b) { return a.x * b.y - a.y * b.x; };
    // Counts how often each side was the answer, so that the end of the test can tell that none
    // went untried.
    int sidesSeen[4] = {};
    // A grid of 13 by 13 points round the centre, up to 66 and 54 units away; the one in the
    // middle is the centre itself.
    for (int ix = -6; ix <= 6; ++ix)
        for (int iy = -6; iy <= 6; ++iy)
        {
            const Math::KyVector2 p(centre.x + 11.0f * float(ix), centre.y + 9.0f * float(iy));
            SCOPED_TRACE(testing::Message() << "at " << p.x << "," << p.y);
            KyClosestPointResult closest;
            ASSERT_TRUE(KyGameCollisionUtil::GetClosestPointOnFixture(0, 0, fixture, kPhysicsShapeBox, p, closest));
            Math::KyVector2 a;
            Math::KyVector2 b;
            Math::KyVector2 normal;
            ASSERT_TRUE(KyGameCollisionUtil::ExtractEdgeVerticesFromFixture(p, fixture, kPhysicsShapeBox, a, b, normal));
            // The ends are compared exactly, without tolerance, and the modulo joins the last
            // corner to the first. If no side matches, -1 remains and the assertion stops the test
            // before it is used as an index.
            int side = -1;
            for (int i = 0; i < 4; ++i)
                if (a == corners[i] && b == corners[(i + 1) % 4])
                    side = i;
            ASSERT_GE(side, 0) << "the edge's ends are not two neighbouring corners";
            ++sidesSeen[side];
            EXPECT_EQ(normal, closest.m_normal);
            // The point lies in the side's wedge when it is on or past the ray to a and not past
            // the ray to b. With the centre at 0,0, a at 3,-1.5, b at 3,1.5 and the point at 10,0,
            // the products are 15 and -15. The tolerance covers points on a ray.
            const Math::KyVector2 rel = p - centre;
            EXPECT_GE(cross(a - centre, rel), -1e-3f);
            EXPECT_LE(cross(b - centre, rel), 1e-3f);
            // On the segment a-b: no farther from the line than rounding, and between its ends.
            const Math::KyVector2 d = b - a;
            // The cross product over the side's length is the distance from its line.
            EXPECT_NEAR(cross(d, closest.m_point - a) / d.Length(), 0.0f, 1e-3f);
            // The place along the side, 0 at a and 1 at b. For a at 3,-1.5, b at 3,1.5 and a
            // closest point of 3,0 it is 4.5 / 9 = 0.5.
            const float t = ((closest.m_point - a).x * d.x + (closest.m_point - a).y * d.y) / d.LengthSquared();
            EXPECT_GE(t, -1e-5f);
            EXPECT_LE(t, 1.0f + 1e-5f);
        }
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(sidesSeen[i], 10) << "side " << i;
}

// In the turned world a circle's closest point lies its radius (in game units)
// from its centre towards the point, and an edge's is the foot of the point's
// perpendicular, at the middle for a point above the middle.
TEST_F(GameCollisionUtilTurnedWorldTest, ACirclesAndAnEdgesClosestPointsInGameUnits)
{
    b2Body* body = TurnedBody();
    b2Fixture* circle = m_physics->AddFixtureByDefinition(Circle(4.0f, {20.0f, 0.0f}), body);
    b2Fixture* edge = m_physics->AddFixtureByDefinition(Edge({0.0f, 0.0f}, {8.0f, 6.0f}), body);
    ASSERT_NE(circle, nullptr);
    ASSERT_NE(edge, nullptr);
    const b2Transform& xf = body->GetTransform();
    // The centre is taken from the shape through the body's transform, so the expected values
    // include the turn, the move and the scale.
    const Math::KyVector2 centre =
        KyPhysicsUtils::WorldPointInGameUnits(xf, static_cast<const b2CircleShape*>(circle->GetShape())->m_p);
    // Each direction has length 1, so the point asked lies 10 units from the centre, outside the
    // radius of 4.
    for (const Math::KyVector2& direction : {Math::KyVector2(1.0f, 0.0f), Math::KyVector2(0.6f, -0.8f),
                                             Math::KyVector2(-0.8f, 0.6f)})
    {
        KyClosestPointResult closest;
        ASSERT_TRUE(KyGameCollisionUtil::GetClosestPointOnFixture(0, 0, circle, kPhysicsShapeCircle,
                                                                  centre + direction * 10.0f, closest));
        EXPECT_NEAR(closest.m_point.x, centre.x + 4.0f * direction.x, 1e-3f);
        EXPECT_NEAR(closest.m_point.y, centre.y + 4.0f * direction.y, 1e-3f);
        EXPECT_NEAR(closest.m_normal.x, direction.x, 1e-5f);
    }
    const auto* shape = static_cast<const b2EdgeShape*>(edge->GetShape());
    const Math::KyVector2 a = KyPhysicsUtils::WorldPointInGameUnits(xf, shape->m_vertex1);
    const Math::KyVector2 b = KyPhysicsUtils::WorldPointInGameUnits(xf, shape->m_vertex2);
    const Math::KyVector2 middle = (a + b) * 0.5f;
    // Half the edge turned by a right angle. Before the body's turn the edge is 8,6 and this is
    // 3,-4, whose dot product with the edge is 0, so the foot of the perpendicular stays at the
    // middle.
    const Math::KyVector2 across((b - a).y * 0.5f, -(b - a).x * 0.5f);
    KyClosestPointResult closest;
    ASSERT_TRUE(KyGameCollisionUtil::GetClosestPointOnFixture(0, 0, edge, kPhysicsShapeEdge, middle + across, closest));
    EXPECT_NEAR(closest.m_point.x, middle.x, 1e-3f);
    EXPECT_NEAR(closest.m_point.y, middle.y, 1e-3f);
}

// The surface normal alone is the closest-point query's normal, bit for bit,
// on every kind of shape, turned and moved, at points all around it; where
// the closest-point query finds nothing, neither does it.
TEST_F(GameCollisionUtilTurnedWorldTest, TheSurfaceNormalIsTheClosestPointsNormal)
{
    b2Body* body = TurnedBody();
    KyPhysicsShapeDefinition turnedBox = Box(2.0f, 1.0f, {-20.0f, 0.0f});
    turnedBox.m_extraPoint1.x = 0.4f;
    KyPhysicsShapeDefinition octagon;
    octagon.m_type = kPhysicsShapeOctagon;
    octagon.m_extents = Math::KyVector2(3.0f, 0.0f);
    octagon.m_offset = Math::KyVector2(0.0f, 20.0f);
    const KyPhysicsShapeDefinition definitions[] = {Circle(4.0f, {20.0f, 0.0f}), Edge({0.0f, 0.0f}, {7.0f, 3.0f}),
                                                    Edge({5.0f, 9.0f}, {-2.0f, 8.0f}), turnedBox, octagon,
                                                    EdgeBox({-10.0f, -15.0f}, {10.0f, -12.0f}, 1.0f)};
    int compared = 0;
    int refused = 0;
    for (const KyPhysicsShapeDefinition& definition : definitions)
    {
        b2Fixture* fixture = m_physics->AddFixtureByDefinition(definition, body);
        ASSERT_NE(fixture, nullptr);
        // The bounding box is in physics units and has to be converted before it can be mixed with
        // points in game units.
        const b2AABB box = fixture->GetAABB(0);
        Math::KyVector2 low;
        Math::KyVector2 high;
        KyPhysicsUtils::FromPhysics(low, Math::KyVector2(box.lowerBound.x, box.lowerBound.y));
        KyPhysicsUtils::FromPhysics(high, Math::KyVector2(box.upperBound.x, box.upperBound.y));
        for (int ix = -2; ix <= 8; ++ix)
            for (int iy = -2; iy <= 8; ++iy)
            {
                // Steps 0 to 6 span the bounding box and the others go a third of its size beyond.
                // For a box from 0 to 6 the points run from -2 to 8.
                const Math::KyVector2 p(low.x + (high.x - low.x) * float(ix) / 6.0f,
                                        low.y + (high.y - low.y) * float(iy) / 6.0f);
                KyClosestPointResult closest;
                const bool found = KyGameCollisionUtil::GetClosestPointOnFixture(
                    0, 0, fixture, KyGameCollisionUtil::GetFixtureShapeType(fixture), p, closest);
                // No unit normal has these values, so a call that reports success without writing
                // the normal fails the comparison below.
                Math::KyVector2 normal(-7.0f, -7.0f);
                SCOPED_TRACE(testing::Message() << definition.m_type << " at " << p.x << "," << p.y);
                ASSERT_EQ(KyGameCollisionUtil::GetSurfaceNormalOnFixture(0, fixture, p, normal), found);
                if (!found)
                {
                    ++refused;
                    continue;
                }
                // Exact equality on purpose: both queries must give the same bits, not merely
                // close values.
                EXPECT_EQ(normal.x, closest.m_normal.x);
                EXPECT_EQ(normal.y, closest.m_normal.y);
                ++compared;
            }
    }
    // Six shapes with 121 points each make 726 questions, so the comparison cannot pass by having
    // most of them refused.
    EXPECT_GT(compared, 500);
    Math::KyVector2 normal;
    // A null fixture is allowed here and gives false.
    EXPECT_FALSE(KyGameCollisionUtil::GetSurfaceNormalOnFixture(0, nullptr, {}, normal));
}
