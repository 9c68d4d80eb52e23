/*
 * Checks the physics layer's ray casts against known layouts and against Box2D's own cast: the
 * simple nearest-hit cast, the callback query with its filters and clip, the attack ray with its
 * pierce count, and the vertical height probes. RayCastTest places single shapes by hand and
 * compares positions worked out from them. RayFieldTest adds a field of shapes and a large set of
 * rays, then sends the same ray down two paths, through RunQuery or Cast and through CastWhole,
 * whose answers must be exactly equal. NearestEdge and HitSequence record what each path reports.
 */
#include <gtest/gtest.h>
#include <box2d/box2d.h>

#include <cmath>
#include <limits>

#include "engine/physics/KyCollisionQueryRayCast.h"
#include "engine/physics/KyGameCollisionSimpleRayCast.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/physics/KyPhysicsQueryScope.h"
#include "engine/physics/KyQueryAttackRayCast.h"
#include "tests/engine/physics/KyCollisionTestSupport.h"

using namespace KyPhysicsTest;
using KyGameCollisionSimpleRayCastDefs::SimpleRayCastResult;

namespace
{
class RayCastTest : public CollisionFixture
{
protected:
    // A static actor with one volume of the definition; returns the volume.
    RecordingVolume* AddStatic(const KyPhysicsShapeDefinition& definition, uint16_t category = 1,
                               KyCollisionInterface** actorOut = nullptr, bool dynamic = false)
    {
        // The actor stands at the origin, so the offset in the definition is also the place in the
        // world. Passing dynamic = true gives a dynamic body in spite of the method's name.
        KyCollisionInterface* actor = NewActor(Math::KyVector2(0.0f, 0.0f), dynamic);
        auto* volume = new RecordingVolume("v", nullptr);
        KyPhysicsShapeDefinition d = definition;
        d.m_categoryBits = category;
        // The ASSERT_ macros need a function that returns void, so a failure here is only recorded
        // and the volume is returned all the same.
        EXPECT_FALSE(actor->AddVolume(volume, 7, d).IsEmpty());
        if (actorOut != nullptr)
            *actorOut = actor;
        return volume;
    }
};
}  // namespace

TEST_F(RayCastTest, SimpleCastFindsTheNearestAndFiltersCategoriesAndBodies)
{
    SimpleRayCastResult miss;
    EXPECT_FALSE(KyGameCollisionSimpleRayCast::Cast(miss, {0.0f, -10.0f}, {0.0f, 10.0f}, 0, false, false));
    // A miss keeps a fraction beyond the end of the ray, which is at 1.
    EXPECT_EQ(miss.m_fraction, 1.125f);
    EXPECT_EQ(miss.m_fixture, nullptr);

    // The ray runs from y = -10 to y = 10 and could meet faces at y = -3 (the dynamic box), y = 1
    // and y = 4. Category 0 filters nothing, so the first cast stops at -3; static only moves the
    // answer to 1; category 0x0002 leaves only the box at 4.
    AddStatic(Box(5.0f, 1.0f, {0.0f, 5.0f}), 0x0002);
    RecordingVolume* near = AddStatic(Box(5.0f, 1.0f, {0.0f, 2.0f}), 0x0001);
    RecordingVolume* moving = AddStatic(Box(5.0f, 1.0f, {0.0f, -2.0f}), 0x0001, nullptr, true);

    SimpleRayCastResult any;
    ASSERT_TRUE(KyGameCollisionSimpleRayCast::Cast(any, {0.0f, -10.0f}, {0.0f, 10.0f}, 0, false, false));
    EXPECT_EQ(any.m_fixture, moving->GetFixture());
    SimpleRayCastResult staticOnly;
    ASSERT_TRUE(KyGameCollisionSimpleRayCast::Cast(staticOnly, {0.0f, -10.0f}, {0.0f, 10.0f}, 0, true, false));
    EXPECT_EQ(staticOnly.m_fixture, near->GetFixture());
    EXPECT_NEAR(staticOnly.m_point.y, 1.0f, 0.02f);
    EXPECT_NEAR(staticOnly.GetNormal().y, -1.0f, 1e-5f);
    SimpleRayCastResult platforms;
    ASSERT_TRUE(KyGameCollisionSimpleRayCast::Cast(platforms, {0.0f, -10.0f}, {0.0f, 10.0f}, 0x0002, false, false));
    EXPECT_NEAR(platforms.m_point.y, 4.0f, 0.02f);
}

TEST_F(RayCastTest, EdgesHaveAFixedFrontForOneSidedCasts)
{
    // Front normal (dy, -dx) of (-10,0)->(10,0) is (0, -1): it faces up.
    AddStatic(Edge({-10.0f, 0.0f}, {10.0f, 0.0f}));
    const struct
    {
        Math::KyVector2 start;
        Math::KyVector2 end;
        bool oneSided;
        bool hit;
    } cases[] = {
        {{0.0f, -5.0f}, {0.0f, 5.0f}, true, true},   // from the front
        {{0.0f, 5.0f}, {0.0f, -5.0f}, true, false},  // from behind passes
        {{0.0f, 5.0f}, {0.0f, -5.0f}, false, true},  // two-sided stops
    };
    for (const auto& c : cases)
    {
        SimpleRayCastResult result;
        EXPECT_EQ(KyGameCollisionSimpleRayCast::Cast(result, c.start, c.end, 0, false, c.oneSided), c.hit);
        if (c.hit)
        {
            // Each ray is 10 long and crosses y = 0 halfway.
            EXPECT_NEAR(result.m_fraction, 0.5f, 1e-4f);
            EXPECT_NEAR(result.GetNormal().y, -1.0f, 1e-5f);  // the fixed front, whatever the side
        }
    }
}

TEST_F(RayCastTest, EdgeBoxesAreSeenOnlyOnTheirBase)
{
    // Base from (0,0) to (100,0); the box extends to y = 8 (its side-0 normal
    // points to y < 0, away from the box).
    AddStatic(EdgeBox({0.0f, 0.0f}, {100.0f, 0.0f}, 4.0f));
    // One result serves the cast that misses and then the one that hits, so the second cast must
    // not be held back by what the first left in it.
    SimpleRayCastResult result;
    // Crossing the box sideways without touching the base: passes.
    EXPECT_FALSE(KyGameCollisionSimpleRayCast::Cast(result, {-10.0f, 4.0f}, {110.0f, 4.0f}, 0, false, false));
    // From above the base: stops on it.
    ASSERT_TRUE(KyGameCollisionSimpleRayCast::Cast(result, {50.0f, -10.0f}, {50.0f, 20.0f}, 0, false, true));
    EXPECT_NEAR(result.m_point.y, 0.0f, 1e-3f);
    EXPECT_NEAR(result.GetNormal().y, -1.0f, 1e-5f);
    // From inside the box, one-sided: it comes from the box's side and passes.
    SimpleRayCastResult below;
    EXPECT_FALSE(KyGameCollisionSimpleRayCast::Cast(below, {50.0f, 20.0f}, {50.0f, -10.0f}, 0, false, true));
}

TEST_F(RayCastTest, BadPointsAreRefusedWithALog)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SimpleRayCastResult result;
    EXPECT_FALSE(KyGameCollisionSimpleRayCast::Cast(result, {1.0f, 2.0f}, {1.0f, 2.0f}, 0, false, false));
    // The simple cast prints three decimals and the query further down prints two, so each text is
    // counted separately though both refuse equal points.
    EXPECT_EQ(CountLog("Failed to ray cast because points are equal from( 1.000, 2.000 ) to( 1.000, 2.000 )"), 1);
    // NaN compares unequal to everything, itself included, so a test for equal points alone would
    // let this ray through.
    EXPECT_FALSE(KyGameCollisionSimpleRayCast::Cast(result, {nan, 2.0f}, {1.0f, 2.0f}, 0, false, false));
    EXPECT_EQ(CountLog("Failed to ray cast because points are invalid"), 1);
    KyCollisionQueryRayCast query;
    query.RunQuery({3.0f, 3.0f}, {3.0f, 3.0f});
    EXPECT_EQ(CountLog("Failed to ray cast because points are equal from( 3.00, 3.00 ) to( 3.00, 3.00 )"), 1);
    KyQueryAttackRayCast attack;
    EXPECT_FALSE(attack.FindTargets({1.0f, 1.0f}, {1.0f, 1.0f}, 0, KyEntityHandle()));
    EXPECT_EQ(CountLog("Failed to find targets with ray cast because the points are equal"), 1);
}

namespace
{
// Returning false asks the query to stop, so seen holds more than one fixture only if the query
// went on regardless.
struct StopAtFirst
{
    bool OnHit(b2Fixture* fixture, const Math::KyVector2&, const Math::KyVector2&, float)
    {
        seen.push_back(fixture);
        return false;
    }
    std::vector<b2Fixture*> seen;
};
}  // namespace

TEST_F(RayCastTest, QueryRayCastFiltersAndStopsWhenAsked)
{
    RecordingVolume* a = AddStatic(Box(1.0f, 1.0f, {5.0f, 0.0f}), 0x0010);
    RecordingVolume* b = AddStatic(Box(1.0f, 1.0f, {10.0f, 0.0f}), 0x0020);
    StopAtFirst first;
    KyCollisionQueryRayCast query;
    query.m_callback.Set<&StopAtFirst::OnHit>(&first);
    query.RunQuery({0.0f, 0.0f}, {20.0f, 0.0f});
    // Only the count is checked: Box2D reports fixtures in no fixed order, so either box may come
    // first.
    EXPECT_EQ(first.seen.size(), 1u);

    // The same recorder serves all three queries and has to be emptied between them.
    first.seen.clear();
    KyCollisionQueryRayCast filtered;
    filtered.m_callback.Set<&StopAtFirst::OnHit>(&first);
    filtered.m_categoryFilter = 0x0020;
    filtered.RunQuery({0.0f, 0.0f}, {20.0f, 0.0f});
    ASSERT_EQ(first.seen.size(), 1u);
    // b lies behind a on the ray. It can be the first and only report because a is refused before
    // the callback, which would have stopped the query at a.
    EXPECT_EQ(first.seen[0], b->GetFixture());

    first.seen.clear();
    KyCollisionQueryRayCast excluding;
    excluding.m_callback.Set<&StopAtFirst::OnHit>(&first);
    excluding.AddExcludedBody(b->GetFixture()->GetBody());
    excluding.RunQuery({0.0f, 0.0f}, {20.0f, 0.0f});
    ASSERT_EQ(first.seen.size(), 1u);
    EXPECT_EQ(first.seen[0], a->GetFixture());
}

TEST_F(RayCastTest, AttackRaysKeepTheNearestTargetsWithinThePierceCount)
{
    // Four non-blocking targets at x = 10, 20, 30, 40.
    for (int i = 1; i <= 4; ++i)
        AddStatic(Box(1.0f, 1.0f, {float(i) * 10.0f, 0.0f}), 0x0100);
    // A pierce count of n allows n + 1 targets: 0 gives 1, 2 gives 3 and 3 gives 4. With a count
    // of 4 the ray would need a fifth target to be stopped, but only four exist, so it runs on and
    // there is no stop point.
    const struct
    {
        int32_t pierce;
        size_t targets;
        bool stops;
    } cases[] = {{0, 1, true}, {2, 3, true}, {3, 4, true}, {4, 4, false}, {5, 4, false}};
    for (const auto& c : cases)
    {
        KyQueryAttackRayCast attack;
        attack.m_pierceCount = c.pierce;
        EXPECT_TRUE(attack.FindTargets({0.0f, 0.0f}, {100.0f, 0.0f}, 0, KyEntityHandle()));
        ASSERT_EQ(attack.GetTargets().size(), c.targets) << c.pierce;
        // The boxes have half width 1, so the near faces are at x = 9, 19, 29 and 39. Reading them
        // by index also checks that the targets are sorted by distance.
        for (size_t i = 0; i < c.targets; ++i)
            EXPECT_NEAR(attack.GetTargets()[i].m_point.x, float(i + 1) * 10.0f - 1.0f, 0.02f) << c.pierce;
        Math::KyVector2 stop;
        EXPECT_EQ(attack.GetStopPoint(stop), c.stops) << c.pierce;
    }
}

TEST_F(RayCastTest, ABlockingWallEndsTheAttack)
{
    AddStatic(Box(1.0f, 1.0f, {10.0f, 0.0f}), 0x0100);
    AddStatic(Box(1.0f, 5.0f, {20.0f, 0.0f}), 0x0001);  // terrain blocks
    AddStatic(Box(1.0f, 1.0f, {30.0f, 0.0f}), 0x0100);
    KyQueryAttackRayCast attack;
    // Two pierces would allow three targets. The wall ends the ray as the second, so the box at x
    // = 30 is not reached, and the stop point is the wall's near face at 20 - 1 = 19.
    attack.m_pierceCount = 2;
    ASSERT_TRUE(attack.FindTargets({0.0f, 0.0f}, {100.0f, 0.0f}, 0, KyEntityHandle()));
    ASSERT_EQ(attack.GetTargets().size(), 2u);
    EXPECT_TRUE(attack.GetTargets()[1].m_blocking);
    Math::KyVector2 stop;
    ASSERT_TRUE(attack.GetStopPoint(stop));
    EXPECT_NEAR(stop.x, 19.0f, 0.02f);

    // The attacker's own body is not a target.
    KyEntity* selfEntity = nullptr;
    KyCollisionInterface* self = NewActor(Math::KyVector2(0.0f, 0.0f), false, &selfEntity);
    auto* selfVolume = new RecordingVolume("self", nullptr);
    // Its near face is at x = 4, in front of the first target's face at x = 9, so the first
    // target's position tells whether this body was counted.
    self->AddVolume(selfVolume, 7, Box(1.0f, 1.0f, {5.0f, 0.0f}));
    // One query object runs three times below, and the first target is read after each run, so
    // every FindTargets has to start from an empty list.
    KyQueryAttackRayCast second;
    second.m_pierceCount = 5;
    ASSERT_TRUE(second.FindTargets({0.0f, 0.0f}, {100.0f, 0.0f}, 0, KyEntityHandle()));
    EXPECT_NEAR(second.GetTargets()[0].m_point.x, 4.0f, 0.02f);
    ASSERT_TRUE(second.FindTargets({0.0f, 0.0f}, {100.0f, 0.0f}, 0, selfEntity->GetHandle()));
    EXPECT_NEAR(second.GetTargets()[0].m_point.x, 9.0f, 0.02f);
    // Disabled volumes are passed over.
    selfVolume->SetEnabled(false);
    ASSERT_TRUE(second.FindTargets({0.0f, 0.0f}, {100.0f, 0.0f}, 0, KyEntityHandle()));
    EXPECT_NEAR(second.GetTargets()[0].m_point.x, 9.0f, 0.02f);
}

TEST_F(RayCastTest, VerticalProbesFindTerrainHeights)
{
    // At x = 0 there are two surfaces: the edge at y = 100 in category 0x0001, and a box from y =
    // 48 to y = 52 in category 0x0002. CastVerticalRayFromBottom and CastVerticalRayFromTop answer
    // 100 and so pass over the box, while CastVerticalRayFromBottomSolid answers with the box's
    // face at 48.
    AddStatic(Edge({-50.0f, 100.0f}, {50.0f, 100.0f}), 0x0001);
    AddStatic(Box(10.0f, 2.0f, {0.0f, 50.0f}), 0x0002);
    EXPECT_NEAR(KyGameCollisionUtil::CastVerticalRayFromBottom(0.0f), 100.0f, 1e-3f);
    EXPECT_NEAR(KyGameCollisionUtil::CastVerticalRayFromBottomSolid(0.0f), 48.0f, 0.02f);
    EXPECT_NEAR(KyGameCollisionUtil::CastVerticalRayFromTop(0.0f), 100.0f, 1e-3f);
    // x = 500 is past the edge's end at x = 50. kNoHeight is a marker, so it is compared exactly.
    EXPECT_EQ(KyGameCollisionUtil::CastVerticalRayFromBottom(500.0f), KyGameCollisionUtil::kNoHeight);
    // From 52.5 the answer is the box's lower face at 52. At x = 20 the box, which ends at x = 10,
    // is out of the way, and the edge is found even from 100 units off.
    EXPECT_NEAR(KyGameCollisionUtil::FindGroundHeightNear(0.0f, 52.5f), 52.0f, 0.02f);
    EXPECT_NEAR(KyGameCollisionUtil::FindGroundHeightNear(20.0f, 0.0f), 100.0f, 1e-3f);
    Math::KyVector2 point;
    KyRayCastPointParams params;
    params.m_start = {0.0f, -400.0f};
    params.m_end = {0.0f, 400.0f};
    params.m_outPoint = &point;
    ASSERT_TRUE(KyGameCollisionUtil::RayCastPoint(params));
    EXPECT_NEAR(point.y, 48.0f, 0.02f);
}

namespace
{
// Keeps the nearest edge, passing over the boxes and circles in front of
// it, and lowers the query's clip to each hit it keeps when asked.
struct NearestEdge
{
    bool OnHit(b2Fixture* hitFixture, const Math::KyVector2& hitPoint, const Math::KyVector2&, float f)
    {
        // Taken before the shape test, so it also covers the shapes passed over. A value below
        // fraction means that something lay in front of the edge.
        nearestAny = std::min(nearestAny, f);
        if (hitFixture->GetShape()->GetType() != b2Shape::e_edge)
            return true;
        // With <=, the later report wins among equally near edges. A query clipped to f must
        // therefore still offer other edges at exactly f, in the same order as the full cast, or
        // the two would answer differently where edges share an end point.
        if (!found || f <= fraction)
        {
            found = true;
            fixture = hitFixture;
            point = hitPoint;
            fraction = f;
            if (clip != nullptr)
                *clip = f;
        }
        return true;
    }
    bool found = false;
    b2Fixture* fixture = nullptr;
    Math::KyVector2 point;
    // Larger than any fraction on the ray, which ends at 1.
    float fraction = 2.0f;
    float nearestAny = 2.0f;
    // Points at the m_clipFraction of the query that is running, or is null for a cast that must
    // not be shortened. The query has to live as long as the cast.
    float* clip = nullptr;
};

// The same callback fed straight from Box2D, every hit along the whole ray.
struct FullRay : b2RayCastCallback
{
    float ReportFixture(b2Fixture* hitFixture, const b2Vec2& point, const b2Vec2& normal, float f) override
    {
        // Box2D reports points in physics units. They are converted here because the query hands
        // its callback game units, and the two points are compared exactly.
        Math::KyVector2 gamePoint;
        KyPhysicsUtils::FromPhysics(gamePoint, Math::KyVector2(point.x, point.y));
        nearest.OnHit(hitFixture, gamePoint, Math::KyVector2(normal.x, normal.y), f);
        // Returning 1 keeps the ray at full length, whereas returning f would clip it to this hit.
        return 1.0f;
    }
    NearestEdge nearest;
};
// A field of edges at eight angles (two sharing each end point) with boxes
// and circles in front of some, in two categories and some on dynamic
// bodies; rays from a grid of starts in sixteen directions, and rays that
// start where two surfaces meet (both hit at fraction zero).
class RayFieldTest : public RayCastTest
{
protected:
    void SetUp() override
    {
        RayCastTest::SetUp();
        for (int i = 0; i < 24; ++i)
        {
            const RayFieldCell cell(i);
            const float x = cell.corner.x;
            const float y = cell.corner.y;
            const Math::KyVector2& end = cell.end;
            // Category, body type and shape depend on i through different divisors, so the traits
            // mix instead of always falling on the same cells. For example, the second edge is
            // dynamic at i = 3, 10 and 17, and the circle at i = 1, 7, 13 and 19.
            const uint16_t category = i % 5 == 2 ? 0x0002 : 0x0001;
            AddStatic(Edge({x, y}, end), category);
            AddStatic(Edge(end, {x + 3.0f, y + 3.0f}), category, nullptr, i % 7 == 3);
            if (i % 2 == 0)
                AddStatic(Box(0.75f, 0.5f, {x + 1.5f, y - 2.0f}), i % 4 == 0 ? 0x0002 : 0x0001, nullptr, i % 3 == 0);
            if (i % 3 == 1)
                AddStatic(Circle(0.8f, {x - 1.5f, y + 2.0f}), 0x0001, nullptr, i % 2 == 1);
        }
        // The grid gives 17 * 8 = 136 starts and the shared edge ends 24 more. With sixteen
        // directions each, that makes 2560 rays.
        std::vector<Math::KyVector2> starts;
        for (int sx = -1; sx <= 31; sx += 2)
            for (int sy = -1; sy <= 21; sy += 3)
                starts.emplace_back(float(sx), float(sy));
        for (int i = 0; i < 24; ++i)
            starts.push_back(RayFieldCell(i).end);
        for (const Math::KyVector2& start : starts)
            for (int d = 0; d < 16; ++d)
            {
                // The step is an eighth of pi, so sixteen of them make a full turn.
                const float a = float(d) * 0.392699f;
                m_rays.push_back({start, {start.x + 20.0f * std::cos(a), start.y + 20.0f * std::sin(a)}});
            }
    }

    // Box2D's own cast of the ray, every fixture offered to the callback.
    void CastWhole(b2RayCastCallback* callback, const Math::KyVector2& start, const Math::KyVector2& end)
    {
        Math::KyVector2 p1;
        Math::KyVector2 p2;
        KyPhysicsUtils::ToPhysics(p1, start);
        KyPhysicsUtils::ToPhysics(p2, end);
        // KyCollisionQueryRayCast and the simple cast's callback can be passed here too, as both
        // are Box2D callbacks. That lets a test run the same filter code without the path that
        // RunQuery or Cast takes.
        World()->RayCast(callback, b2Vec2(p1.x, p1.y), b2Vec2(p2.x, p2.y));
    }

    struct Ray
    {
        Math::KyVector2 start;
        Math::KyVector2 end;
    };
    std::vector<Ray> m_rays;
};

// Records every hit in the order of the reports and never stops the ray, so comparing two
// sequences also compares their order.
struct HitSequence
{
    bool OnHit(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2&, float fraction)
    {
        hits.push_back({fixture, fraction, point.x, point.y});
        return true;
    }
    struct Hit
    {
        b2Fixture* fixture;
        float fraction;
        float x;
        float y;
        // The floats are compared without tolerance: both paths have to give identical bits, not
        // merely close results.
        bool operator==(const Hit& o) const
        {
            return fixture == o.fixture && fraction == o.fraction && x == o.x && y == o.y;
        }
    };
    std::vector<Hit> hits;
};
}  // namespace

TEST_F(RayFieldTest, AClippedNearestHitCastGivesTheAnswersOfTheFullCast)
{
    int hits = 0;
    int atStart = 0;
    int behind = 0;
    for (const Ray& ray : m_rays)
    {
        FullRay fullRay;
        CastWhole(&fullRay, ray.start, ray.end);
        const NearestEdge& full = fullRay.nearest;
        NearestEdge clipped;
        KyCollisionQueryRayCast clippedQuery;
        clippedQuery.m_callback.Set<&NearestEdge::OnHit>(&clipped);
        // Each edge the callback keeps now shortens the running query, so farther shapes may be
        // skipped. The box or circle in front of an edge does not shorten it, because OnHit
        // returns before it touches the clip.
        clipped.clip = &clippedQuery.m_clipFraction;
        clippedQuery.RunQuery(ray.start, ray.end);
        hits += full.found ? 1 : 0;
        atStart += full.found && full.fraction == 0.0f ? 1 : 0;
        // Counts the rays where clipping to the nearest shape of any kind would have lost the edge
        // behind it.
        behind += full.found && full.nearestAny < full.fraction ? 1 : 0;
        SCOPED_TRACE(testing::Message() << ray.start.x << "," << ray.start.y << " to " << ray.end.x << "," << ray.end.y);
        ASSERT_EQ(clipped.found, full.found);
        EXPECT_EQ(clipped.fixture, full.fixture);
        EXPECT_EQ(clipped.fraction, full.fraction);
        EXPECT_EQ(clipped.point.x, full.point.x);
        EXPECT_EQ(clipped.point.y, full.point.y);
    }
    // The grid is worth its name: most rays find something, not all, some
    // find their edge where they start and some behind a box or circle.
    const int cases = int(m_rays.size());
    EXPECT_GT(hits, cases / 2);
    EXPECT_LT(hits, cases);
    EXPECT_GT(atStart, 0);
    EXPECT_GT(behind, 0);
}

TEST_F(RayFieldTest, FilteringBeforeTheShapeCastReportsWhatTheCallbackWouldHaveKept)
{
    b2Body* someBody = nullptr;
    // Runs to the end of the list and so keeps the last dynamic body; any one would do for the
    // exclusion.
    for (b2Body* body = World()->GetBodyList(); body != nullptr; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody)
            someBody = body;
    ASSERT_NE(someBody, nullptr);
    // Query filters: category, mask, an excluded body, and all three.
    const struct
    {
        uint16_t category;
        uint16_t mask;
        // In the filters 0 means that nothing is filtered, so each of the first four rows tries
        // one filter alone and the last sets all three.
        bool exclude;
    } kQueries[] = {{0x0001, 0, false}, {0x0002, 0, false}, {0, 0x0002, false}, {0, 0, true}, {0x0001, 0xFFFF, true}};
    int filteredOut = 0;
    for (const auto& q : kQueries)
        for (const Ray& ray : m_rays)
        {
            // Both queries get the same filters. wholeQuery is handed to Box2D directly and
            // refuses fixtures as they are reported, while filteredQuery goes through RunQuery,
            // which can refuse them before the shape is cast against.
            HitSequence whole;
            KyCollisionQueryRayCast wholeQuery;
            HitSequence filtered;
            KyCollisionQueryRayCast filteredQuery;
            wholeQuery.m_callback.Set<&HitSequence::OnHit>(&whole);
            filteredQuery.m_callback.Set<&HitSequence::OnHit>(&filtered);
            for (KyCollisionQueryRayCast* query : {&wholeQuery, &filteredQuery})
            {
                query->m_categoryFilter = q.category;
                query->m_maskFilter = q.mask;
                if (q.exclude)
                    query->AddExcludedBody(someBody);
            }
            CastWhole(&wholeQuery, ray.start, ray.end);
            filteredQuery.RunQuery(ray.start, ray.end);
            HitSequence all;
            KyCollisionQueryRayCast allQuery;
            allQuery.m_callback.Set<&HitSequence::OnHit>(&all);
            CastWhole(&allQuery, ray.start, ray.end);
            // allQuery has no filters, so whole.hits can never be the longer list and the
            // difference is the number of hits refused.
            filteredOut += int(all.hits.size() - whole.hits.size());
            ASSERT_EQ(filtered.hits, whole.hits) << q.category << " " << q.mask << " " << q.exclude;
            // The query that filtered before its shape casts filters in its
            // reports again when Box2D's own cast reaches it afterwards.
            HitSequence again;
            // Binds a fresh recorder, so that the hits of the second run do not pile up on those
            // of the first.
            filteredQuery.m_callback.Set<&HitSequence::OnHit>(&again);
            CastWhole(&filteredQuery, ray.start, ray.end);
            ASSERT_EQ(again.hits, whole.hits) << q.category << " " << q.mask << " " << q.exclude;
        }
    // Simple casts: category and static-only, one- and two-sided.
    for (uint16_t category : {uint16_t(0), uint16_t(0x0001), uint16_t(0x0002)})
        for (bool staticOnly : {false, true})
            for (bool oneSided : {false, true})
                for (const Ray& ray : m_rays)
                {
                    SimpleRayCastResult filtered;
                    KyGameCollisionSimpleRayCast::Cast(filtered, ray.start, ray.end, category, staticOnly, oneSided);
                    SimpleRayCastResult whole;
                    KyGameCollisionSimpleRayCastDefs::SimpleRayCastCallback callback;
                    // Setup ties the callback to whole, which then collects the nearest hit while
                    // Box2D walks the full ray. It gets the same arguments as Cast, so any
                    // difference comes from the path alone.
                    callback.Setup(whole, ray.start, ray.end, category, staticOnly, oneSided);
                    CastWhole(&callback, ray.start, ray.end);
                    SCOPED_TRACE(testing::Message() << category << " " << staticOnly << " " << oneSided << " from "
                                                    << ray.start.x << "," << ray.start.y);
                    ASSERT_EQ(filtered.m_fixture, whole.m_fixture);
                    EXPECT_EQ(filtered.m_fraction, whole.m_fraction);
                    EXPECT_EQ(filtered.m_point.x, whole.m_point.x);
                    EXPECT_EQ(filtered.m_point.y, whole.m_point.y);
                    EXPECT_EQ(filtered.GetNormal().x, whole.GetNormal().x);
                    EXPECT_EQ(filtered.GetNormal().y, whole.GetNormal().y);
                }
    // The filters had something to refuse.
    EXPECT_GT(filteredOut, 100);
}

// Rays cast in one batch (one hold of the physics lock) answer as rays cast
// one by one and as Box2D's own cast does, with and without filters, nearest
// hit clipping included; rays that start inside a box or circle of the field
// are among them, their own body excluded or not. A body destroyed while the
// batch is open goes when the batch ends, and the batch's later rays still
// see it.
TEST_F(RayFieldTest, RaysInOneBatchAnswerAsRaysCastOneByOne)
{
    std::vector<Ray> rays = m_rays;
    std::vector<b2Body*> insideBodies;
    for (b2Body* body = World()->GetBodyList(); body != nullptr; body = body->GetNext())
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        {
            const b2Shape::Type type = fixture->GetShape()->GetType();
            // Only shapes with an inside are wanted, so the edges are skipped.
            if (type != b2Shape::e_polygon && type != b2Shape::e_circle)
                continue;
            b2MassData mass;
            // The mass itself is not used. This is a way to get the centre of either shape type in
            // body coordinates, which b2Mul then moves into the world.
            fixture->GetShape()->ComputeMass(&mass, 1.0f);
            const b2Vec2 centre = b2Mul(body->GetTransform(), mass.center);
            Math::KyVector2 start;
            KyPhysicsUtils::FromPhysics(start, Math::KyVector2(centre.x, centre.y));
            for (int d = 0; d < 16; ++d)
            {
                const float a = float(d) * 0.392699f;
                rays.push_back({start, {start.x + 20.0f * std::cos(a), start.y + 20.0f * std::sin(a)}});
                // One entry is added for each ray, so that insideBodies[i - firstInside] is the
                // body in which rays[i] starts.
                insideBodies.push_back(body);
            }
        }
    // The field has 12 boxes and 8 circles, which with sixteen rays each makes 320.
    ASSERT_GT(insideBodies.size(), 100u);
    const size_t firstInside = m_rays.size();

    // Query filters: none, category and mask, and the body the ray starts in.
    const struct
    {
        uint16_t category;
        uint16_t mask;
        bool excludeOwnBody;
    } kQueries[] = {{0, 0, false}, {0x0001, 0xFFFF, false}, {0, 0, true}};
    int startsInsideWithHits = 0;
    for (const auto& q : kQueries)
    {
        // Sized before the loop because the callbacks take pointers to the elements, which a
        // growing vector would move.
        std::vector<HitSequence> single(rays.size());
        std::vector<HitSequence> whole(rays.size());
        std::vector<NearestEdge> singleNearest(rays.size());
        // Shared by the single, whole and batched queries, so that all of them filter alike. Rays
        // below firstInside do not start in a known body and exclude nothing.
        auto setUp = [&](KyCollisionQueryRayCast& query, size_t i) {
            query.m_categoryFilter = q.category;
            query.m_maskFilter = q.mask;
            if (q.excludeOwnBody && i >= firstInside)
                query.AddExcludedBody(insideBodies[i - firstInside]);
        };
        for (size_t i = 0; i < rays.size(); ++i)
        {
            KyCollisionQueryRayCast query;
            setUp(query, i);
            query.m_callback.Set<&HitSequence::OnHit>(&single[i]);
            query.RunQuery(rays[i].start, rays[i].end);
            KyCollisionQueryRayCast wholeQuery;
            setUp(wholeQuery, i);
            wholeQuery.m_callback.Set<&HitSequence::OnHit>(&whole[i]);
            CastWhole(&wholeQuery, rays[i].start, rays[i].end);
            KyCollisionQueryRayCast nearestQuery;
            setUp(nearestQuery, i);
            nearestQuery.m_callback.Set<&NearestEdge::OnHit>(&singleNearest[i]);
            // The query lives for one turn of the loop only, so this pointer must not be followed
            // later. Below, only the found, fixture and fraction fields of singleNearest are read.
            singleNearest[i].clip = &nearestQuery.m_clipFraction;
            nearestQuery.RunQuery(rays[i].start, rays[i].end);
        }
        // Opened after the single casts have finished and closed at the end of this turn, so the
        // single casts of the next setting again run outside a batch.
        const KyPhysicsQueryScope batch(m_physics);
        for (size_t i = 0; i < rays.size(); ++i)
        {
            SCOPED_TRACE(testing::Message() << q.category << " " << q.excludeOwnBody << " ray " << i << " from "
                                            << rays[i].start.x << "," << rays[i].start.y);
            HitSequence batched;
            KyCollisionQueryRayCast query;
            setUp(query, i);
            query.m_callback.Set<&HitSequence::OnHit>(&batched);
            // Passing the open scope selects the overload that works under the batch's hold.
            query.RunQuery(batch, rays[i].start, rays[i].end);
            ASSERT_EQ(batched.hits, single[i].hits);
            ASSERT_EQ(batched.hits, whole[i].hits);
            NearestEdge nearest;
            KyCollisionQueryRayCast nearestQuery;
            setUp(nearestQuery, i);
            nearestQuery.m_callback.Set<&NearestEdge::OnHit>(&nearest);
            nearest.clip = &nearestQuery.m_clipFraction;
            nearestQuery.RunQuery(batch, rays[i].start, rays[i].end);
            ASSERT_EQ(nearest.found, singleNearest[i].found);
            EXPECT_EQ(nearest.fixture, singleNearest[i].fixture);
            EXPECT_EQ(nearest.fraction, singleNearest[i].fraction);
            startsInsideWithHits += i >= firstInside && !batched.hits.empty() ? 1 : 0;
        }
    }
    EXPECT_GT(startsInsideWithHits, 0);

    // A removal asked for inside a batch waits for its end.
    b2Body* doomed = insideBodies.front();
    // From outside, through the centre the first inside rays start at.
    const Math::KyVector2 centre = rays[firstInside].start;
    // A Box2D ray that starts inside a box or circle does not hit it, so this one starts 10 units
    // to the side, well clear of a shape less than 1 unit in half width.
    const Ray through{{centre.x - 10.0f, centre.y}, {centre.x + 10.0f, centre.y}};
    {
        const KyPhysicsQueryScope batch(m_physics);
        m_physics->DestroyBody(doomed);
        EXPECT_EQ(m_physics->GetPendingBodyRemovalCount(), 1u);
        HitSequence stillThere;
        KyCollisionQueryRayCast query;
        query.m_callback.Set<&HitSequence::OnHit>(&stillThere);
        query.RunQuery(batch, through.start, through.end);
        bool seen = false;
        // The fixture and its body can still be read here because the removal is only pending
        // while the scope is open.
        for (const HitSequence::Hit& hit : stillThere.hits)
            seen = seen || hit.fixture->GetBody() == doomed;
        EXPECT_TRUE(seen);
    }
    EXPECT_EQ(m_physics->GetPendingBodyRemovalCount(), 0u);
    // The body no longer exists, so doomed serves only as an address to compare and must not be
    // dereferenced.
    for (b2Body* body = World()->GetBodyList(); body != nullptr; body = body->GetNext())
        EXPECT_NE(body, doomed);
}

// The simple cast's normal: an edge's is made unit length when read (its
// fixed front, whichever side the ray comes from); a box's is Box2D's own,
// untouched.
TEST_F(RayCastTest, TheSimpleCastsNormalIsUnitLengthAndOtherwiseBox2DsOwn)
{
    // The front normal (dy, -dx) is (4, -3) with length 5, which gives the (0.8, -0.6) expected
    // below.
    AddStatic(Edge({0.0f, 0.0f}, {3.0f, 4.0f}));
    KyPhysicsShapeDefinition turned = Box(1.0f, 1.0f, {20.0f, 0.0f});
    // Turning the box gives normals with two nonzero parts. Scaling such a normal to unit length a
    // second time could change its last bits, which an axis-aligned normal would not show.
    turned.m_extraPoint1.x = 0.3f;
    AddStatic(turned);
    const struct
    {
        Math::KyVector2 start;
        Math::KyVector2 end;
        bool edge;
    } kCases[] = {
        {{0.0f, 3.0f}, {3.0f, 1.0f}, true},      // from the front
        {{3.0f, 1.0f}, {0.0f, 3.0f}, true},      // from behind: still the front
        {{14.0f, -4.0f}, {22.0f, 2.0f}, false},  // the turned box
        {{28.0f, 2.0f}, {18.0f, -1.0f}, false},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.start.x << "," << c.start.y);
        SimpleRayCastResult result;
        ASSERT_TRUE(KyGameCollisionSimpleRayCast::Cast(result, c.start, c.end, 0, false, false));
        const Math::KyVector2 normal = result.GetNormal();
        if (c.edge)
        {
            EXPECT_NEAR(normal.x, 0.8f, 1e-6f);
            EXPECT_NEAR(normal.y, -0.6f, 1e-6f);
            continue;
        }
        struct Nearest : b2RayCastCallback
        {
            float ReportFixture(b2Fixture*, const b2Vec2&, const b2Vec2& n, float fraction) override
            {
                normal = n;
                // Returning the fraction clips the ray to this hit, so the last report is the
                // nearest and its normal is the one that remains.
                return fraction;
            }
            b2Vec2 normal{0.0f, 0.0f};
        } nearest;
        Math::KyVector2 p1;
        Math::KyVector2 p2;
        KyPhysicsUtils::ToPhysics(p1, c.start);
        KyPhysicsUtils::ToPhysics(p2, c.end);
        // This cast filters nothing, but the box rays stay at x = 14 and beyond, far from the
        // edge, so only the box can answer.
        World()->RayCast(&nearest, b2Vec2(p1.x, p1.y), b2Vec2(p2.x, p2.y));
        EXPECT_EQ(normal.x, nearest.normal.x);
        EXPECT_EQ(normal.y, nearest.normal.y);
    }
    SimpleRayCastResult miss;
    EXPECT_FALSE(KyGameCollisionSimpleRayCast::Cast(miss, {-50.0f, -50.0f}, {-40.0f, -50.0f}, 0, false, false));
    // With no hit there is no direction to scale, so the normal has to be exactly zero and not the
    // NaN that dividing by a zero length would give.
    EXPECT_EQ(miss.GetNormal().x, 0.0f);
    EXPECT_EQ(miss.GetNormal().y, 0.0f);
}
