/*
 * Drives the physics manager through a real Box2D world and checks what comes out: body state,
 * fixtures, log lines and the order of callbacks. Most tests share a fixture that puts a counting
 * listener and a per-step counter on the manager, then advance time through a step accumulator,
 * which may run several steps, or by calling Step directly for exactly one. Listeners created with
 * new are handed to the manager, which owns them, while hooks and recorders point back at locals
 * of the running test. Bodies destroyed inside a step or query are expected to stay until it ends,
 * so many checks compare counts taken before and after. The last test builds a manager without a
 * world.
 */
#include "engine/physics/KyPhysicsManager.h"

#include <gtest/gtest.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyCollisionContactList.h"
#include "engine/physics/KyPhysicsQueryAABBCallback.h"
#include "engine/physics/KyPhysicsStepAccumulator.h"
#include "tests/engine/physics/KyPhysicsTestSupport.h"
#include "tests/platform/PlatformAllocationProbe.h"

using KyPhysicsTest::PhysicsFixture;

namespace
{
// Fed to the manager as broken input. NaN compares false with everything, itself included, so a
// plain range check such as x < 0 lets it through; the tests therefore try it apart from negative
// values.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Counts the per-body calls and the finished tick; optionally runs a hook on
// every post-step body.
class CountingStepListener : public KyIPhysicsStepWorldListener
{
public:
    void OnPreStep(b2Body*) override { ++m_preSteps; }
    void OnPostStep(b2Body* body) override
    {
        ++m_postSteps;
        // The hook is empty unless a test sets it, and calling an empty std::function throws
        // std::bad_function_call.
        if (m_onPostStep)
            m_onPostStep(body);
    }
    // Runs once for a tick that stepped at all, not once per step: a tick of 29 steps raises
    // m_finished by one, a tick of none leaves it alone.
    void OnStepsFinished() override { ++m_finished; }

    int m_preSteps = 0;
    int m_postSteps = 0;
    int m_finished = 0;
    // Tests store lambdas here that capture their locals by reference, so no step may run once the
    // test body has returned.
    std::function<void(b2Body*)> m_onPostStep;
};

class PhysicsManagerTest : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        PhysicsFixture::SetUp();
        // Never deleted here: SetStepWorldListener passes it to the manager, and m_listener is
        // just a view for reading the counters and setting the hook.
        m_listener = new CountingStepListener();
        m_physics->SetStepWorldListener(m_listener);
        // This callback fires once per step, unlike OnPreStep, which fires once per body. The
        // lambda captures nothing, so the fixture travels through the void pointer and is cast
        // back to exactly the type it was passed as.
        m_physics->GetPreStepCallbacks().Add([](void* self) { ++static_cast<PhysicsManagerTest*>(self)->m_steps; },
                                             this);
    }

    CountingStepListener* m_listener = nullptr;  // owned by the manager
    // Counts steps independently of what Advance returns, so the two can be checked against each
    // other.
    int m_steps = 0;
};
}  // namespace

TEST_F(PhysicsManagerTest, AccumulatorRunsFixedStepsAndCarriesTheRemainder)
{
    // The cases sit around the limits: exactly one step, 0.5 s which ends a rounding error short
    // of its 30th step, exactly 60 steps, 5 s which is cut to 60, and 0.01 s which is less than
    // one step.
    const struct
    {
        float dt;
        int steps;
    } cases[] = {{1.0f / 60.0f, 1}, {0.5f, 29}, {1.0f, 60}, {5.0f, 60}, {0.01f, 0}};
    for (const auto& c : cases)
    {
        // A fresh accumulator per case keeps one case's remainder out of the next.
        KyPhysicsStepAccumulator accumulator;
        m_steps = 0;
        // The listener's counter runs on over all the cases, so the difference is checked rather
        // than the total.
        const int finishedBefore = m_listener->m_finished;
        EXPECT_EQ(accumulator.Advance(m_physics, c.dt), c.steps) << c.dt;
        EXPECT_EQ(m_steps, c.steps) << c.dt;
        EXPECT_EQ(m_listener->m_finished - finishedBefore, c.steps > 0 ? 1 : 0) << c.dt;
        // This holds for the 5 s case too: 60 steps use up one second, and the other four seconds
        // are dropped instead of being carried into later ticks.
        EXPECT_LT(accumulator.GetAccumulated(), KyPhysicsStepAccumulator::kStepTime) << c.dt;
        EXPECT_GE(accumulator.GetAccumulated(), 0.0f) << c.dt;
    }

    KyPhysicsStepAccumulator accumulator;
    // 30 steps would need the full 0.5 s, but after 29 of them the float remainder is about
    // 0.0166665, just below 1/60, so the last step waits for the next tick.
    EXPECT_EQ(accumulator.Advance(m_physics, 0.5f), 29);
    EXPECT_NEAR(accumulator.GetAccumulated(), 0.0166665f, 1e-6f);

    // A short tick carries its time into the next one.
    accumulator.Reset();
    EXPECT_EQ(accumulator.Advance(m_physics, 0.01f), 0);
    // The two ticks together hold 0.02 s, which covers one step of about 0.0167 s and leaves about
    // 0.0033 s.
    EXPECT_EQ(accumulator.Advance(m_physics, 0.01f), 1);

    // Paused or held: nothing accumulates.
    accumulator.Reset();
    EXPECT_EQ(accumulator.Advance(m_physics, 0.5f, true, 0), 0);
    EXPECT_EQ(accumulator.Advance(m_physics, 0.5f, false, 1), 0);
    EXPECT_EQ(accumulator.GetAccumulated(), 0.0f);
    EXPECT_EQ(accumulator.Advance(nullptr, 0.5f), 0);
    // Broken frame times step nothing.
    EXPECT_EQ(accumulator.Advance(m_physics, kNaN), 0);
    // A negative frame time must not put the accumulator into debt, or the following ticks would
    // pay it off before any step ran. The check below confirms that it stays at exactly zero.
    EXPECT_EQ(accumulator.Advance(m_physics, -3.0f), 0);
    EXPECT_EQ(accumulator.GetAccumulated(), 0.0f);

    // Many ticks never exceed the per-tick cap.
    for (int i = 0; i < 50; ++i)
        EXPECT_LE(accumulator.Advance(m_physics, 1.0f + float(i) * 0.001f), 60);
}

TEST_F(PhysicsManagerTest, GravityPullsDownAndAnswersGetGravity)
{
    // Positive y is down in this world, so a falling body gains positive velocity and its y grows.
    b2Body* body = MakeBody(Math::KyVector2(0.0f, 0.0f), true);
    ASSERT_NE(m_physics->AddFixtureByDefinition(Circle(1.0f), body), nullptr);
    KyPhysicsStepAccumulator accumulator;
    accumulator.Advance(m_physics, 1.0f);
    // One second under gravity 28, stepped 60 times.
    EXPECT_NEAR(body->GetLinearVelocity().y, 28.0f, 0.01f);
    // Velocity is updated before position, so the fall is 28 * (1 + 2 + ... + 60) / 3600 = 28 *
    // 1830 / 3600, about 14.2. The bound of 13 leaves room for the solver's details.
    EXPECT_GT(body->GetPosition().y, 13.0f);
    EXPECT_EQ(body->GetPosition().x, 0.0f);

    KyEntityMessage message(KyHash::Compute("GetGravity"));
    // The argument starts at a value that is not the gravity, so an unanswered message can be told
    // from an answered one. The answer overwrites this same argument.
    message.SetArgument(Math::KyVector2(5.0f, 5.0f));
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
    EXPECT_EQ(message.GetArgument<Math::KyVector2>(), Math::KyVector2(0.0f, 28.0f));
    EXPECT_TRUE(message.HasFlag(KyEntityMessage::kFlagHandled));

    // After shutdown nobody answers any more.
    m_physics->Shutdown();
    KyEntityMgr::GetInstance()->PurgeSubscriptions();
    KyEntityMessage late(KyHash::Compute("GetGravity"));
    late.SetArgument(Math::KyVector2(5.0f, 5.0f));
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(late);
    // The argument still holds what the sender put in, which shows that no subscriber wrote to it.
    EXPECT_EQ(late.GetArgument<Math::KyVector2>(), Math::KyVector2(5.0f, 5.0f));
    m_physics->Shutdown();  // twice does nothing
}

TEST_F(PhysicsManagerTest, InitializeTwiceKeepsTheFirstWorld)
{
    b2World* world = World();
    // Both values differ from those in force, so a second call that applied either one would show
    // in the checks below.
    KyPhysicsInitParams params;
    params.m_gravity = Math::KyVector2(0.0f, -5.0f);
    params.m_worldScale = 8.0f;
    // The repeated call counts as a success, although it only logs and leaves the world, its scale
    // and its gravity as they were.
    EXPECT_TRUE(m_physics->Initialize(params));
    EXPECT_EQ(World(), world);
    EXPECT_EQ(KyPhysicsUtils::GetWorldScale(), 1.0f);
    EXPECT_EQ(CountLog("world already created"), 1);
    Math::KyVector2 gravity;
    m_physics->GetGravity(gravity);
    EXPECT_EQ(gravity, Math::KyVector2(0.0f, 28.0f));
    EXPECT_FALSE(World()->GetAllowSleeping());
    // Forces have to last over all the steps of a tick, so Box2D must not clear them after each
    // step; the manager does it when the tick ends.
    EXPECT_FALSE(World()->GetAutoClearForces());
    ASSERT_NE(m_physics->GetTerrainBody(), nullptr);
    EXPECT_EQ(m_physics->GetTerrainBody()->GetType(), b2_staticBody);
}

// A started world keeps rooms for the contact lists that outgrow their
// first: the grounds and walls of a crowded level, each touched by dozens of
// characters and shots at once, reach a new peak without the heap.
TEST_F(PhysicsManagerTest, AStartedWorldKeepsRoomForCrowdedContactLists)
{
    if (!PlatformAllocationProbe::IsAvailable())
        GTEST_SKIP() << "only sanitizer builds can watch allocations";
    // The ids differ in their owner alone, which is enough to make them distinct, so every Append
    // below adds an entry rather than meeting one already there.
    auto id = [](int32_t owner) {
        KyCollisionVolumeId volume;
        volume.m_owner = KyEntityHandle(owner, KyEntityHandle::kNoNetworkId);
        volume.m_serial = 1;
        volume.m_volumeIndex = 1;
        return volume;
    };
    constexpr int32_t kBodies = 16;
    constexpr int32_t kContacts = 60;
    std::vector<KyCollisionContactList> bodies(kBodies);
    // Fills each list up to the size where it becomes indexed. This happens before the probe
    // exists, so allocations made up to here are not counted.
    for (int32_t body = 0; body < kBodies; ++body)
        for (int32_t i = 0; i < int32_t(KyCollisionContactList::kIndexedFrom); ++i)
            bodies[size_t(body)].Append(id(body + 1), id(1000 + i), 0);
    PlatformAllocationProbe probe;
    // Takes all 16 lists from kIndexedFrom to 60 entries while the earlier ones stay full, so the
    // kept room has to serve them all at once, not one after another.
    for (int32_t body = 0; body < kBodies; ++body)
        for (int32_t i = int32_t(KyCollisionContactList::kIndexedFrom); i < kContacts; ++i)
            bodies[size_t(body)].Append(id(body + 1), id(1000 + i), 0);
    EXPECT_EQ(probe.GetCount(), 0u);
    EXPECT_EQ(bodies.back().Count(), size_t(kContacts));
}

TEST_F(PhysicsManagerTest, ForcesActOnEveryStepOfATickAndAreClearedAfter)
{
    // Without gravity, the applied force is the only thing that can change the velocity.
    World()->SetGravity(b2Vec2(0.0f, 0.0f));
    b2Body* body = MakeBody(Math::KyVector2(0.0f, 0.0f), true);
    ASSERT_NE(m_physics->AddFixtureByDefinition(Box(1.0f, 1.0f), body), nullptr);
    const float mass = body->GetMass();
    // A force of mass * 60 gives an acceleration of 60 whatever the box weighs, which adds exactly
    // 1 to the velocity per step of 1/60 s.
    body->ApplyForceToCenter(b2Vec2(mass * 60.0f, 0.0f), true);
    KyPhysicsStepAccumulator accumulator;
    // The extra 0.001 s keeps float rounding from losing the third step, as it does with the 30th
    // step of a 0.5 s tick.
    EXPECT_EQ(accumulator.Advance(m_physics, 3.0f / 60.0f + 0.001f), 3);
    // 60 units/s^2 for three steps of 1/60 s.
    EXPECT_NEAR(body->GetLinearVelocity().x, 3.0f, 1e-3f);
    // One more step runs here. Had the force survived the end of the first tick, the velocity
    // would now be 4 instead of 3.
    accumulator.Advance(m_physics, 1.0f / 60.0f);
    EXPECT_NEAR(body->GetLinearVelocity().x, 3.0f, 1e-3f);
}

TEST_F(PhysicsManagerTest, ShapeDefinitionsAndTheirErrors)
{
    b2Body* body = MakeBody(Math::KyVector2(0.0f, 0.0f), false);
    struct Case
    {
        KyPhysicsShapeDefinition definition;
        const char* message;  // null: a fixture results
    };
    KyPhysicsShapeDefinition unknown;
    unknown.m_type = 9;
    KyPhysicsShapeDefinition hexagonZero;
    hexagonZero.m_type = kPhysicsShapeHexagon;
    KyPhysicsShapeDefinition octagon;
    octagon.m_type = kPhysicsShapeOctagon;
    // The octagon is accepted with a second extent of 0, while the box above it in the table of
    // cases is refused for the same value: what counts as a valid extent depends on the shape
    // type.
    octagon.m_extents = Math::KyVector2(3.0f, 0.0f);
    const Case cases[] = {
        {Box(10.0f, 0.0f), "invalid extents"},
        {Box(-1.0f, 2.0f), "invalid extents"},
        {Circle(0.0f), "invalid radius"},
        {EdgeBox({5.0f, 5.0f}, {5.0f, 5.0f}, 4.0f), "edge length is 0 extents=(5.000000,5.000000) offset=(5.000000,5.000000)"},
        {hexagonZero, "invalid extents"},
        {unknown, "failed invalid shape type 9"},
        {Box(1.0f, 1.0f), nullptr},
        {Circle(1.0f), nullptr},
        {Edge({0.0f, 0.0f}, {1.0f, 0.0f}), nullptr},
        {octagon, nullptr},
    };
    for (const Case& c : cases)
    {
        m_log.m_lines.clear();
        b2Fixture* fixture = m_physics->AddFixtureByDefinition(c.definition, body);
        if (c.message == nullptr)
        {
            EXPECT_NE(fixture, nullptr);
            EXPECT_TRUE(m_log.m_lines.empty());
            continue;
        }
        EXPECT_EQ(fixture, nullptr) << c.message;
        // A failure logs two lines: first the reason found while building the shape, then the
        // general line with the shape type. ASSERT rather than EXPECT, because the indexing below
        // needs both to exist.
        ASSERT_EQ(m_log.m_lines.size(), 2u) << c.message;
        EXPECT_EQ(m_log.m_lines[0].text, c.message);
        EXPECT_EQ(m_log.m_lines[0].level, kLogError);
        EXPECT_EQ(m_log.m_lines[0].channel, "Default");
        char expected[64];
        std::snprintf(expected, sizeof(expected), "Failed to create fixture (type %d)", int(c.definition.m_type));
        EXPECT_EQ(m_log.m_lines[1].text, expected);
        EXPECT_EQ(m_log.m_lines[1].function, "KyPhysicsManager::AddFixtureByDefinition");
    }
}

TEST_F(PhysicsManagerTest, EdgeBoxLiesOnOneSideOfItsSegment)
{
    b2Body* body = MakeBody(Math::KyVector2(0.0f, 0.0f), false);
    // The thickness is measured from the middle of the box: with 4, the centre lies 4 away from
    // the segment and the far side 8 away. Here n = (-dy, dx) = (0, 100), so the box extends
    // towards positive y.
    b2Fixture* fixture = m_physics->AddFixtureByDefinition(EdgeBox({0.0f, 0.0f}, {100.0f, 0.0f}, 4.0f), body);
    ASSERT_NE(fixture, nullptr);
    const auto* polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
    ASSERT_EQ(polygon->m_count, 4);
    EXPECT_NEAR(polygon->m_centroid.x, 50.0f, 1e-4f);
    EXPECT_NEAR(polygon->m_centroid.y, 4.0f, 1e-4f);
    // Vertex 0 to 1 is the segment itself.
    EXPECT_NEAR(polygon->m_vertices[0].x, 0.0f, 1e-4f);
    EXPECT_NEAR(polygon->m_vertices[0].y, 0.0f, 1e-4f);
    EXPECT_NEAR(polygon->m_vertices[1].x, 100.0f, 1e-4f);
    EXPECT_NEAR(polygon->m_vertices[2].y, 8.0f, 1e-4f);

    // Without its own thickness it takes the manager's.
    m_physics->SetEdgeBoxThickness(2.0f);
    // A thickness of 0 in the definition means that none was given, so the manager's 2 applies.
    // Swapping the two end points would put the box on the other side.
    fixture = m_physics->AddFixtureByDefinition(EdgeBox({0.0f, 0.0f}, {0.0f, 10.0f}, 0.0f), body);
    ASSERT_NE(fixture, nullptr);
    polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
    // The side of n = (-dy, dx) = (-10, 0): the box lies at negative x.
    EXPECT_NEAR(polygon->m_centroid.x, -2.0f, 1e-4f);
    EXPECT_NEAR(polygon->m_centroid.y, 5.0f, 1e-4f);
    // A negative thickness is not stored; the setting falls back to the default instead of keeping
    // the earlier 2.
    m_physics->SetEdgeBoxThickness(-1.0f);
    EXPECT_EQ(m_physics->GetEdgeBoxThickness(), KyPhysicsManager::kDefaultEdgeBoxThickness);
}

TEST_F(PhysicsManagerTest, HexagonPointsWithAndWithoutStretch)
{
    b2Body* body = MakeBody(Math::KyVector2(0.0f, 0.0f), false);
    for (float stretch : {0.0f, 2.0f})
    {
        KyPhysicsShapeDefinition hexagon;
        hexagon.m_type = kPhysicsShapeHexagon;
        // The first extent is the radius and the second the stretch. Stretch pushes the upper and
        // lower halves apart: with 10 and 2, the tip moves from y = 10 to 12 and the side points
        // from 5 to 7, while x stays at 8.66 = 10 * cos(30 degrees).
        hexagon.m_extents = Math::KyVector2(10.0f, stretch);
        hexagon.m_offset = Math::KyVector2(100.0f, 0.0f);
        b2Fixture* fixture = m_physics->AddFixtureByDefinition(hexagon, body);
        ASSERT_NE(fixture, nullptr);
        const auto* polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
        ASSERT_EQ(polygon->m_count, 6);
        const b2Vec2 expected[] = {{0.0f, 10.0f + stretch}, {-8.66f, 5.0f + stretch}, {-8.66f, -5.0f - stretch},
                                   {0.0f, -10.0f - stretch}, {8.66f, -5.0f - stretch}, {8.66f, 5.0f + stretch}};
        // Each expected point is looked up among all the vertices, so their order in the polygon
        // does not matter. Six distinct points found among exactly six vertices leave no room for
        // a stray one.
        for (const b2Vec2& e : expected)
        {
            bool found = false;
            for (int32 i = 0; i < polygon->m_count; ++i)
            {
                const b2Vec2 v = polygon->m_vertices[i];
                // The offset of 100 is taken off again, because the expected points are given
                // around the hexagon's own centre.
                found = found || (std::fabs(v.x - 100.0f - e.x) < 0.01f && std::fabs(v.y - e.y) < 0.01f);
            }
            EXPECT_TRUE(found) << e.x << "," << e.y << " stretch " << stretch;
        }
    }
}

TEST_F(PhysicsManagerTest, FixtureDefaultsDependOnTheBody)
{
    b2Body* fixedBody = MakeBody(Math::KyVector2(0.0f, 0.0f), false);
    b2Body* movingBody = MakeBody(Math::KyVector2(0.0f, 0.0f), true);
    KyPhysicsShapeDefinition d = Box(1.0f, 1.0f);
    d.m_density = 5.0f;
    b2Fixture* onStatic = m_physics->AddFixtureByDefinition(d, fixedBody);
    ASSERT_NE(onStatic, nullptr);
    // The density of 5 is ignored on a static body.
    EXPECT_EQ(onStatic->GetDensity(), 0.0f);
    EXPECT_FLOAT_EQ(onStatic->GetFriction(), 0.2f);
    EXPECT_EQ(onStatic->GetRestitution(), 0.0f);
    EXPECT_EQ(onStatic->GetFilterData().categoryBits, 1);
    EXPECT_EQ(onStatic->GetFilterData().maskBits, 0xFFFF);
    EXPECT_EQ(onStatic->GetFilterData().groupIndex, 0);
    EXPECT_FALSE(onStatic->IsSensor());
    EXPECT_EQ(onStatic->GetUserData().pointer, 0u);

    // On a dynamic body a density of 0 is replaced by 1, but a friction of 0 is a real value and
    // is kept; the 0.2 above is what a definition gets when it leaves friction alone.
    d.m_density = 0.0f;
    d.m_friction = 0.0f;
    d.m_categoryBits = 0x20;
    d.m_maskBits = 0x3;
    d.m_flags = KyPhysicsShapeDefinition::kFlagSensor;
    b2Fixture* onDynamic = m_physics->AddFixtureByDefinition(d, movingBody);
    ASSERT_NE(onDynamic, nullptr);
    EXPECT_EQ(onDynamic->GetDensity(), 1.0f);
    EXPECT_EQ(onDynamic->GetFriction(), 0.0f);
    EXPECT_EQ(onDynamic->GetFilterData().categoryBits, 0x20);
    EXPECT_EQ(onDynamic->GetFilterData().maskBits, 0x3);
    EXPECT_TRUE(onDynamic->IsSensor());

    // An edge without ghost vertices is two-sided; with one it is one-sided.
    b2Fixture* plain = m_physics->AddFixtureByDefinition(Edge({0.0f, 0.0f}, {4.0f, 0.0f}), fixedBody);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(static_cast<const b2EdgeShape*>(plain->GetShape())->m_oneSided);
    KyPhysicsShapeDefinition ghosted = Edge({0.0f, 0.0f}, {4.0f, 0.0f});
    // One ghost point is enough to make the edge one-sided.
    ghosted.m_extraPoint2 = Math::KyVector2(8.0f, 1.0f);
    b2Fixture* linked = m_physics->AddFixtureByDefinition(ghosted, fixedBody);
    ASSERT_NE(linked, nullptr);
    const auto* edge = static_cast<const b2EdgeShape*>(linked->GetShape());
    EXPECT_TRUE(edge->m_oneSided);
    EXPECT_EQ(edge->m_vertex3, b2Vec2(8.0f, 1.0f));
    // The ghost point that was not given is mirrored from the edge itself: start - (end - start) =
    // (0, 0) - (4, 0) = (-4, 0), which continues the edge in a straight line.
    EXPECT_EQ(edge->m_vertex0, b2Vec2(-4.0f, 0.0f));
}

TEST_F(PhysicsManagerTest, BodyDefinitionsAreApplied)
{
    KyPhysicsBodyDefinition d;
    d.m_position = Math::KyVector2(3.0f, 4.0f);
    d.m_angle = 0.5f;
    // Out-of-range values are replaced, not refused: the gravity scale of -2000 becomes 1 and the
    // linear damping of -1 becomes 0, while the valid angular damping of 0.25 passes through.
    d.m_gravityScale = -2000.0f;
    d.m_linearDamping = -1.0f;
    d.m_angularDamping = 0.25f;
    d.m_flags = KyPhysicsBodyDefinition::kFlagDynamic | KyPhysicsBodyDefinition::kFlagFixedRotation |
                KyPhysicsBodyDefinition::kFlagBullet;
    b2Body* body = m_physics->CreateBody(d);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetType(), b2_dynamicBody);
    EXPECT_EQ(body->GetPosition(), b2Vec2(3.0f, 4.0f));
    EXPECT_EQ(body->GetAngle(), 0.5f);
    EXPECT_EQ(body->GetGravityScale(), 1.0f);
    EXPECT_EQ(body->GetLinearDamping(), 0.0f);
    EXPECT_EQ(body->GetAngularDamping(), 0.25f);
    // kFlagActive is missing from the flags, so the body exists but takes no part in the
    // simulation.
    EXPECT_FALSE(body->IsEnabled());
    EXPECT_TRUE(body->IsFixedRotation());
    EXPECT_TRUE(body->IsBullet());
    EXPECT_FALSE(body->IsSleepingAllowed());
    EXPECT_TRUE(body->IsAwake());
    EXPECT_EQ(body->GetUserData().pointer, 0u);
}

TEST_F(PhysicsManagerTest, NonFiniteValuesNeverReachTheWorld)
{
    KyPhysicsBodyDefinition d;
    d.m_position = Math::KyVector2(kNaN, 0.0f);
    d.m_flags = KyPhysicsBodyDefinition::kFlagActive | KyPhysicsBodyDefinition::kFlagDynamic;
    // Comparing the count shows that a refused definition leaves no half-made body behind in the
    // world.
    const int32 bodies = World()->GetBodyCount();
    EXPECT_EQ(m_physics->CreateBody(d), nullptr);
    d.m_position = Math::KyVector2(0.0f, 0.0f);
    d.m_angle = kInf;
    EXPECT_EQ(m_physics->CreateBody(d), nullptr);
    EXPECT_EQ(World()->GetBodyCount(), bodies);
    EXPECT_EQ(CountLog("refused non-finite body definition"), 2);

    b2Body* body = MakeBody(Math::KyVector2(0.0f, 0.0f), true);
    KyPhysicsShapeDefinition circle = Circle(kInf);
    EXPECT_EQ(m_physics->AddFixtureByDefinition(circle, body), nullptr);
    KyPhysicsShapeDefinition edge = Edge({0.0f, 0.0f}, {1.0f, 0.0f});
    // The bad value sits in an optional ghost point while the edge itself is valid, so the check
    // has to cover every coordinate of the definition.
    edge.m_extraPoint1 = Math::KyVector2(kNaN, 0.0f);
    EXPECT_EQ(m_physics->AddFixtureByDefinition(edge, body), nullptr);
    EXPECT_EQ(CountLog("refused non-finite shape definition"), 2);
    EXPECT_EQ(body->GetFixtureList(), nullptr);

    m_physics->SetGravity(Math::KyVector2(0.0f, kNaN));
    Math::KyVector2 gravity;
    m_physics->GetGravity(gravity);
    // The refused gravity leaves both components at their former values, not just the broken one.
    EXPECT_EQ(gravity, Math::KyVector2(0.0f, 28.0f));
    EXPECT_EQ(CountLog("refused non-finite gravity"), 1);

    // Any report fails the test, so the ray has to be refused before Box2D sees it.
    struct NeverCalled : b2RayCastCallback
    {
        float ReportFixture(b2Fixture*, const b2Vec2&, const b2Vec2&, float) override
        {
            ADD_FAILURE();
            return 0.0f;
        }
    } callback;
    m_physics->RayCast(&callback, Math::KyVector2(kNaN, 0.0f), Math::KyVector2(1.0f, 0.0f));
    EXPECT_EQ(CountLog("refused non-finite ray"), 1);
}

TEST_F(PhysicsManagerTest, BodiesDestroyedDuringAStepWaitForItsEnd)
{
    // A falling circle lands on a static box; the contact report destroys both
    // bodies, and so does the post-step walk for a third body.
    struct DestroyingContacts : b2ContactListener
    {
        void BeginContact(b2Contact* contact) override
        {
            ++m_begins;
            // Box2D locks the world during contact callbacks and cannot destroy a body there, so
            // the manager queues the request. Both bodies stay valid for the rest of the callback.
            m_physics->DestroyBody(contact->GetFixtureA()->GetBody());
            m_physics->DestroyBody(contact->GetFixtureB()->GetBody());
            m_pendingInside = m_physics->GetPendingBodyRemovalCount();
        }
        KyPhysicsManager* m_physics = nullptr;
        int m_begins = 0;
        size_t m_pendingInside = 0;
    };
    auto* contacts = new DestroyingContacts();
    contacts->m_physics = m_physics;
    // Passing true hands the listener to the manager, which deletes it, so the test must not.
    m_physics->RegisterContactListener(contacts, true);

    b2Body* ground = MakeBody(Math::KyVector2(0.0f, 10.0f), false);
    ASSERT_NE(m_physics->AddFixtureByDefinition(Box(10.0f, 1.0f), ground), nullptr);
    // The ball overlaps the ground from the start, so BeginContact arrives within the single step
    // below.
    b2Body* ball = MakeBody(Math::KyVector2(0.0f, 8.5f), true);
    ASSERT_NE(m_physics->AddFixtureByDefinition(Circle(1.0f), ball), nullptr);
    b2Body* other = MakeBody(Math::KyVector2(50.0f, 0.0f), true);
    ASSERT_NE(m_physics->AddFixtureByDefinition(Circle(1.0f), other), nullptr);
    std::vector<b2Body*> walked;
    // Destroying the third body from the post-step walk must not cut the walk short or make it
    // skip a neighbour, hence the record of each visited body.
    m_listener->m_onPostStep = [&](b2Body* body) {
        walked.push_back(body);
        if (body == other)
            m_physics->DestroyBody(other);
    };

    const int32 before = World()->GetBodyCount();
    m_physics->Step(1.0f / 60.0f, 16, 16);
    EXPECT_EQ(contacts->m_begins, 1);
    EXPECT_EQ(contacts->m_pendingInside, 2u);
    // The walk saw every body, the destroyed ones included.
    EXPECT_EQ(int32(walked.size()), before);
    // Two bodies go because of the contact and one because of the walk. All three are gone and the
    // queue is empty by the time Step returns.
    EXPECT_EQ(World()->GetBodyCount(), before - 3);
    EXPECT_EQ(m_physics->GetPendingBodyRemovalCount(), 0u);
    // Destroying twice is harmless.
    m_physics->Step(1.0f / 60.0f, 16, 16);
    EXPECT_EQ(World()->GetBodyCount(), before - 3);
}

// The walks around a step visit the bodies in the order of the world's list
// as it stood when the walk began, whatever was made or destroyed before:
// bodies made and destroyed through the manager, one made past it in the
// world itself, one made by a pre-step hook (left to the walk after the
// step) and one destroyed by a pre-step hook (visited until the step ends).
TEST_F(PhysicsManagerTest, TheStepWalksFollowTheOrderOfTheWorldsBodyList)
{
    struct OrderListener : KyIPhysicsStepWorldListener
    {
        void OnPreStep(b2Body* body) override { Visit(body, m_pre, m_preList); if (m_onPreStep) m_onPreStep(body); }
        void OnPostStep(b2Body* body) override { Visit(body, m_post, m_postList); }
        void OnStepsFinished() override {}
        // Copies the world's list when the first body of a walk arrives, before any hook has
        // changed it, then records each visit. The test compares the two sequences. It relies on
        // Clear between steps, since the copy is made only while the record is empty.
        void Visit(b2Body* body, std::vector<b2Body*>& visited, std::vector<b2Body*>& list)
        {
            if (visited.empty())
                for (b2Body* b = m_world->GetBodyList(); b != nullptr; b = b->GetNext())
                    list.push_back(b);
            visited.push_back(body);
        }
        void Clear()
        {
            m_pre.clear();
            m_post.clear();
            m_preList.clear();
            m_postList.clear();
        }
        b2World* m_world = nullptr;
        std::vector<b2Body*> m_pre, m_post, m_preList, m_postList;
        std::function<void(b2Body*)> m_onPreStep;
    };
    auto* listener = new OrderListener();
    listener->m_world = World();
    // This listener takes the place of the one from SetUp, so m_listener gets no more calls in
    // this test.
    m_physics->SetStepWorldListener(listener);

    std::vector<b2Body*> bodies;
    for (int i = 0; i < 12; ++i)
        bodies.push_back(MakeBody(Math::KyVector2(float(i) * 3.0f, 0.0f), i % 2 == 0));
    b2Body* madeByAHook = nullptr;
    // Each change is followed by one step. Box2D puts new bodies at the head of its list, so
    // bodies[5], bodies[11] and bodies[0] are removed from the middle, the head and near the tail.
    // The order matters: the check for i == 5 below belongs to the pre-step hook.
    const std::function<void()> changes[] = {
        [] {},
        [&] { m_physics->DestroyBody(bodies[5]); },
        [&] { m_physics->DestroyBody(bodies[11]); bodies.push_back(MakeBody(Math::KyVector2(-3.0f, 0.0f), true)); },
        [&] { m_physics->DestroyBody(bodies[0]); },
        [&] {
            b2BodyDef definition;
            definition.position.Set(-9.0f, 0.0f);
            World()->CreateBody(&definition);
        },
        [&] {
            listener->m_onPreStep = [&](b2Body* body) {
                // The hook runs for each body, but this guard lets it act once, on the first body
                // visited.
                if (madeByAHook == nullptr)
                {
                    madeByAHook = MakeBody(Math::KyVector2(-12.0f, 0.0f), true);
                    m_physics->DestroyBody(body);
                }
            };
        },
        [&] { listener->m_onPreStep = nullptr; },
    };
    for (size_t i = 0; i < std::size(changes); ++i)
    {
        SCOPED_TRACE(i);
        changes[i]();
        listener->Clear();
        const int32 before = World()->GetBodyCount();
        m_physics->Step(1.0f / 60.0f, 8, 8);
        EXPECT_EQ(listener->m_pre, listener->m_preList);
        EXPECT_EQ(listener->m_post, listener->m_postList);
        // Holds for the hook's step as well: the body it makes is not visited in this walk, and
        // the one it destroys still counts.
        EXPECT_EQ(int32(listener->m_pre.size()), before);
        if (madeByAHook != nullptr && i == 5)
        {
            EXPECT_EQ(std::count(listener->m_pre.begin(), listener->m_pre.end(), madeByAHook), 0);
            EXPECT_EQ(std::count(listener->m_post.begin(), listener->m_post.end(), madeByAHook), 1);
            // The hook made one body and destroyed one, so the count comes out unchanged once the
            // step has ended.
            EXPECT_EQ(World()->GetBodyCount(), before);
        }
    }
}

// A step runs two collision passes: the timed world step, whose pre-solves
// see the bodies before they move, and a zero-time one at the positions the
// step syncs then read. Only the second counts as the final pass, and the
// answers kept there are what the characters' contact classification reuses.
TEST_F(PhysicsManagerTest, OnlyTheZeroTimeWorldStepIsTheFinalCollisionPass)
{
    struct PassRecorder : b2ContactListener
    {
        void PreSolve(b2Contact*, const b2Manifold*) override
        {
            m_passes.push_back(m_physics->IsInFinalCollisionPass());
        }
        KyPhysicsManager* m_physics = nullptr;
        std::vector<bool> m_passes;
    };
    auto* recorder = new PassRecorder();
    recorder->m_physics = m_physics;
    m_physics->RegisterContactListener(recorder, true);
    b2Body* ground = MakeBody(Math::KyVector2(0.0f, 10.0f), false);
    ASSERT_NE(m_physics->AddFixtureByDefinition(Box(10.0f, 1.0f), ground), nullptr);
    // The ball just touches the box, so its contact already exists in the first step and all three
    // steps give the same pattern.
    b2Body* ball = MakeBody(Math::KyVector2(0.0f, 8.0f), true);
    ASSERT_NE(m_physics->AddFixtureByDefinition(Circle(1.0f), ball), nullptr);

    // Starts as true and turns false with the first post-step call outside the final pass, so the
    // check would also fail if the hook never ran.
    bool finalInPostStep = true;
    m_listener->m_onPostStep = [&](b2Body*) { finalInPostStep = finalInPostStep && m_physics->IsInFinalCollisionPass(); };
    for (int i = 0; i < 3; ++i)
        m_physics->Step(1.0f / 60.0f, 16, 16);
    // The ball rests on the box from the first step: each step pre-solves its
    // contact once in each pass, the timed pass first.
    EXPECT_EQ(recorder->m_passes, (std::vector<bool>{false, true, false, true, false, true}));
    EXPECT_FALSE(finalInPostStep);
    EXPECT_FALSE(m_physics->IsInFinalCollisionPass());
}

// The world-step observer brackets Box2D's own work and nothing else: the
// bodies' pre-step work comes before it opens, both passes' contact callbacks
// inside it, the post-step work after it closes; one pair per step, none
// without a world or once the observer is taken away.
namespace
{
// The observer is a plain function pointer that gets nothing but the finished flag, so the list it
// writes to has to be reachable from namespace scope. It is null except while the test below runs.
std::vector<std::string>* s_stepEvents = nullptr;
void RecordWorldStep(bool finished)
{
    if (s_stepEvents != nullptr)
        s_stepEvents->push_back(finished ? "end" : "begin");
}
}  // namespace

TEST_F(PhysicsManagerTest, TheWorldStepObserverBracketsOnlyBox2DsSteps)
{
    std::vector<std::string> events;
    s_stepEvents = &events;
    struct ContactRecorder : b2ContactListener
    {
        void PreSolve(b2Contact*, const b2Manifold*) override { m_events->push_back("contact"); }
        std::vector<std::string>* m_events = nullptr;
    };
    auto* contacts = new ContactRecorder();
    contacts->m_events = &events;
    m_physics->RegisterContactListener(contacts, true);
    b2Body* ground = MakeBody(Math::KyVector2(0.0f, 10.0f), false);
    ASSERT_NE(m_physics->AddFixtureByDefinition(Box(10.0f, 1.0f), ground), nullptr);
    b2Body* ball = MakeBody(Math::KyVector2(0.0f, 8.0f), true);
    ASSERT_NE(m_physics->AddFixtureByDefinition(Circle(1.0f), ball), nullptr);
    // Runs once per step, so it gives one "pre" however many bodies there are. The void pointer
    // must be the address of the same vector type it is cast back to.
    m_physics->GetPreStepCallbacks().Add(
        [](void* recorded) { static_cast<std::vector<std::string>*>(recorded)->push_back("pre"); }, &events);
    m_listener->m_onPostStep = [&](b2Body* body)
    {
        // The post-step walk visits every body in the world, so it is narrowed to the ball to get
        // one event per step.
        if (body == ball)
            events.push_back("post");
    };

    KyPhysicsManager::SetWorldStepObserver(&RecordWorldStep);
    m_physics->Step(1.0f / 60.0f, 16, 16);
    m_physics->Step(1.0f / 60.0f, 16, 16);
    KyPhysicsManager::SetWorldStepObserver(nullptr);
    m_physics->Step(1.0f / 60.0f, 16, 16);
    // The events vector dies with this test, so the pointer to it must not outlive it.
    s_stepEvents = nullptr;

    // The contact appears twice because each step solves in two passes, and one begin and end pair
    // encloses both.
    const std::vector<std::string> step = {"pre", "begin", "contact", "contact", "end", "post"};
    std::vector<std::string> expected = step;
    expected.insert(expected.end(), step.begin(), step.end());
    // The third step, unobserved: its own work without the brackets.
    expected.insert(expected.end(), {"pre", "contact", "contact", "post"});
    EXPECT_EQ(events, expected);
}

TEST_F(PhysicsManagerTest, WorldStepsReadNoClock)
{
    // A pile of boxes falling onto a ground: islands, contacts and
    // time-of-impact searches in every step, each of which Box2D would time.
    b2Body* ground = MakeBody(Math::KyVector2(0.0f, 10.0f), false);
    ASSERT_NE(m_physics->AddFixtureByDefinition(Box(40.0f, 1.0f), ground), nullptr);
    for (int i = 0; i < 100; ++i)
    {
        // Lays out 20 columns and 5 rows with 2 units between centres. For i = 25, the column is 5
        // and the row 1, which gives x = -10 and y = 6. Higher rows have a smaller y.
        b2Body* box = MakeBody(Math::KyVector2(float(i % 20) * 2.0f - 20.0f, 8.0f - float(i / 20) * 2.0f), true);
        ASSERT_NE(m_physics->AddFixtureByDefinition(Box(0.5f, 0.5f), box), nullptr);
    }
    float total = 0.0f;
    for (int i = 0; i < 30; ++i)
    {
        m_physics->Step(1.0f / 60.0f, 16, 16);
        const b2Profile& profile = World()->GetProfile();
        // Box2D fills these fields from its timers during a step. They are never negative, so a
        // sum of exactly 0 means that each of them was 0 in all 30 steps.
        total += profile.step + profile.collide + profile.solve + profile.solveInit + profile.solveVelocity +
                 profile.solvePosition + profile.broadphase + profile.solveTOI;
    }
    EXPECT_EQ(total, 0.0f);
    // Shows that the boxes really met, so the zero above does not come from a world with nothing
    // to solve.
    EXPECT_GT(World()->GetContactCount(), 100);
}

TEST_F(PhysicsManagerTest, BodiesDestroyedInsideQueriesWaitForTheirEnd)
{
    b2Body* a = MakeBody(Math::KyVector2(0.0f, 0.0f), false);
    b2Body* b = MakeBody(Math::KyVector2(2.0f, 0.0f), false);
    ASSERT_NE(m_physics->AddFixtureByDefinition(Box(1.0f, 1.0f), a), nullptr);
    ASSERT_NE(m_physics->AddFixtureByDefinition(Box(1.0f, 1.0f), b), nullptr);
    struct DestroyingQuery : KyPhysicsQueryAABBCallback
    {
        bool ReportFixture(b2Fixture* fixture) override
        {
            ++m_reports;
            // Removing the body at once would change the broad-phase tree while the query walks
            // it. The manager holds the request until the query is over, which is why the second
            // body is still reported.
            m_physics->DestroyBody(fixture->GetBody());
            return true;
        }
        bool GetAABB(b2AABB& out) override
        {
            out.lowerBound = b2Vec2(-5.0f, -5.0f);
            out.upperBound = b2Vec2(5.0f, 5.0f);
            return true;
        }
        KyPhysicsManager* m_physics = nullptr;
        int m_reports = 0;
    } query;
    query.m_physics = m_physics;
    const int32 before = World()->GetBodyCount();
    m_physics->QueryAABB(&query);
    EXPECT_EQ(query.m_reports, 2);
    // Both bodies are gone as soon as QueryAABB returns; no step is needed to carry out the
    // removal.
    EXPECT_EQ(World()->GetBodyCount(), before - 2);

    struct NoBox : KyPhysicsQueryAABBCallback
    {
        bool ReportFixture(b2Fixture*) override { return true; }
        // Returning false means there is no box to search, so the query is dropped with a log
        // line.
        bool GetAABB(b2AABB&) override { return false; }
    } noBox;
    m_physics->QueryAABB(&noBox);
    EXPECT_EQ(CountLog("failed to make AABB"), 1);
    m_physics->QueryAABB(nullptr);
    EXPECT_EQ(CountLog("requires valid callback"), 1);
    m_physics->RayCast(nullptr, {}, {1.0f, 0.0f});
    EXPECT_EQ(CountLog("invalid callback"), 1);
}

TEST(KyPhysicsManagerNoWorldTest, OperationsWithoutAWorldDoNothing)
{
    // Declared before the manager, so it is already listening when the manager is built and is
    // destroyed after it.
    KyCapturingLogListener log;
    KyPhysicsManager physics;
    EXPECT_EQ(physics.CreateBody(KyPhysicsBodyDefinition()), nullptr);
    // Starts away from zero to show that GetGravity writes a zero vector without a world, rather
    // than leaving the argument as it was.
    Math::KyVector2 gravity(1.0f, 1.0f);
    physics.GetGravity(gravity);
    EXPECT_EQ(gravity, Math::KyVector2(0.0f, 0.0f));
    physics.Step(1.0f / 60.0f, 16, 16);
    physics.FinishSteps();
    auto* listener = new b2ContactListener();
    physics.RegisterContactListener(listener, true);  // still owned and deleted at shutdown
    EXPECT_EQ(log.Count("failed! world not created"), 1);
    // With no world to tear down, this still has to release the contact listener registered above.
    physics.Shutdown();
}
