/*
 * Exercises the volume kinds, the ray and circle probes and the level edge connector against a
 * small real physics world. The contact tests place actors, step the world and read what probe
 * objects counted through the volumes' handlers; some call OnContact directly with a hand-made
 * record to get an exact state. The probe and edge tests query or connect edges without stepping.
 * Y grows downward, so a smaller y is higher and a normal of y = -1 points up. Tests that loop
 * over cases call TearDown and SetUp themselves, so that each case starts in a fresh world.
 */
#include <gtest/gtest.h>
#include <box2d/box2d.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/physics/KyAttackCollisionVolume.h"
#include "engine/physics/KyCircleSweepQuery.h"
#include "engine/physics/KyCollisionSweep.h"
#include "engine/physics/KyHitCollisionVolume.h"
#include "engine/physics/KyLevelEdgeConnector.h"
#include "engine/physics/KyPhysicalCollisionVolume.h"
#include "engine/physics/KyRayCastRequest.h"
#include "engine/physics/KySweptCircleRequest.h"
#include "engine/physics/KyTriggerCollisionVolume.h"
#include "engine/resource/KyResourceTestSupport.h"
#include "tests/engine/physics/KyCollisionTestSupport.h"

namespace
{
using namespace KyPhysicsTest;

// Counts what a physical volume's hooks are asked and answers the filter.
struct PhysicalProbe
{
    // The answer means "ignore this pair": true lets the bodies pass through each other, false
    // lets them collide. The centre is kept for the test that checks which point is handed over.
    bool Filter(const Math::KyVector2& centre, KyCollisionVolume*, KyCollisionVolume*, int32_t)
    {
        ++filtered;
        lastCentre = centre;
        return ignore;
    }
    void Handle(const Math::KyVector2&, KyCollisionVolume*, KyCollisionVolume*, int32_t) { ++handled; }

    bool ignore = false;
    int filtered = 0;
    int handled = 0;
    Math::KyVector2 lastCentre;
};

// Keeps the "Trigger" messages its entity receives.
class TriggerListener : public InterfaceComponent
{
public:
    // Takes "Trigger" messages for itself and passes the others on, so InterfaceComponent still
    // answers the volume and body queries. The two lists grow together: entry n of flags and entry
    // n of others come from the same message.
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        if (message.GetId() == KyHash::Compute("Trigger"))
        {
            flags.push_back(KyTriggerMessage::GetFlag(message));
            others.push_back(KyTriggerMessage::GetOtherHandle(message).GetIndex());
            return kMsgResultHandled;
        }
        return InterfaceComponent::HandleMessage(message);
    }
    std::vector<int> flags;
    std::vector<int32_t> others;
};

// Holds one floor and one falling circle for the tests that need them. BuildFloorAndFaller sets
// the raw pointers, which refer to objects of the current world, so after a TearDown they mean
// nothing until the next build.
class CollisionVolumeKindsTest : public CollisionFixture
{
protected:
    // A static floor box (physical) at y = 10 and a dynamic circle above it
    // whose physical volume the probe watches.
    void BuildFloorAndFaller(uint16_t fallerSearch, uint16_t floorAttribute, bool floorEnabled = true)
    {
        // The floor's half height is 1, so its top is at y = 9 and a circle of radius 1 rests with
        // its centre at 8. The faller starts at 7, one unit clear of the floor.
        KyCollisionInterface* floor = NewActor(Math::KyVector2(0.0f, 10.0f), false);
        m_floor = new KyPhysicalCollisionVolume();
        m_floor->SetImpactAttribute(floorAttribute);
        m_floor->SetEnabled(floorEnabled);
        floor->AddVolume(m_floor, 7, Box(50.0f, 1.0f));

        m_faller = NewActor(Math::KyVector2(0.0f, 7.0f), true);
        m_fallerVolume = new KyPhysicalCollisionVolume();
        m_fallerVolume->SetImpactSearch(fallerSearch);
        // Both hooks are bound to the probe's address, so the probe has to stay in place while the
        // volume may call it. As a fixture member it does, even when a test assigns a fresh
        // PhysicalProbe to it.
        m_fallerVolume->GetContactFilter().Set<&PhysicalProbe::Filter>(&m_probe);
        m_fallerVolume->GetContactHandler().Set<&PhysicalProbe::Handle>(&m_probe);
        m_faller->AddVolume(m_fallerVolume, 7, Circle(1.0f));
    }
    float FallerY()
    {
        return m_faller->GetBody()->GetPosition().y;
    }

    PhysicalProbe m_probe;
    KyPhysicalCollisionVolume* m_floor = nullptr;
    KyCollisionInterface* m_faller = nullptr;
    KyPhysicalCollisionVolume* m_fallerVolume = nullptr;
};

TEST_F(CollisionVolumeKindsTest, PhysicalVolumesStopOnlyPairsThatTheImpactFilterAndTheirSwitchesLetMeet)
{
    struct Case
    {
        const char* name;
        uint16_t search;
        uint16_t attribute;
        bool floorEnabled;
        bool rests;
    };
    // Masks of 0 on both sides let the pair meet. A search of 0x1 needs that bit in the attribute:
    // 0x1 & 0x8001 = 0x1 stops the faller, while 0x1 & 0x2 = 0 lets it through. The last row goes
    // back to masks that meet and turns the floor off, so the switch alone decides.
    const Case cases[] = {
        {"no impact kinds", 0, 0, true, true},
        {"search met by attribute", 0x1, 0x8001, true, true},
        {"bullet search, grenade attribute", 0x1, 0x2, true, false},
        {"disabled floor", 0, 0, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The counts of the case before have to go, as the new volumes are bound to the same
        // probe.
        m_probe = PhysicalProbe();
        BuildFloorAndFaller(c.search, c.attribute, c.floorEnabled);
        for (int i = 0; i < 90; ++i)
            Step();
        if (c.rests)
        {
            // The counts are bounded from below only, since the number of touching steps depends
            // on how long the fall takes.
            EXPECT_NEAR(FallerY(), 8.0f, 0.1f);
            EXPECT_GT(m_probe.handled, 0);
            EXPECT_GT(m_probe.filtered, 0);
        }
        else
        {
            // Beyond y = 12 the circle's top has left the floor's underside at 11, so it has
            // fallen right through. The filter count of 0 shows that the owner's filter is not
            // asked once the masks or the switch have parted the pair.
            EXPECT_GT(FallerY(), 12.0f);
            EXPECT_EQ(m_probe.handled, 0);
            EXPECT_EQ(m_probe.filtered, 0);
        }
    }
}

TEST_F(CollisionVolumeKindsTest, TheOwnersContactFilterLetsABodyPassAndIsNotReported)
{
    BuildFloorAndFaller(0, 0);
    // Masks of 0 let the pair meet, so the probe's filter alone causes the pass. It is asked, yet
    // the handler stays silent, because an ignored pair is not reported.
    m_probe.ignore = true;
    for (int i = 0; i < 90; ++i)
        Step();
    EXPECT_GT(FallerY(), 12.0f);
    EXPECT_GT(m_probe.filtered, 0);
    EXPECT_EQ(m_probe.handled, 0);
    // The filter is given the own fixture's world centre.
    EXPECT_NEAR(m_probe.lastCentre.x, 0.0f, 0.01f);
}

// A floor whose physical volume has no contact handler reports nothing, so
// the step sync leaves its records' other side alone while their contacts
// stand; yet its record of a ball resting on it goes with the ball's contact
// however that goes, reported or not, as the ball's own record does, and the
// ball's volume (with a handler) is told of the floor at every step.
TEST_F(CollisionVolumeKindsTest, ASilentFloorsRecordsGoWithTheirContactsReportedOrNot)
{
    enum class Loss
    {
        kLifted,
        kLiftedUnreported,
        kBallDestroyed,
        kFixtureRemoved,
    };
    struct Case
    {
        const char* name;
        Loss loss;
    };
    const Case cases[] = {
        {"the ball lifted away", Loss::kLifted},
        {"the ball lifted away under a listener that reports nothing", Loss::kLiftedUnreported},
        {"the ball's entity destroyed", Loss::kBallDestroyed},
        {"the ball's fixture removed", Loss::kFixtureRemoved},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        KyCollisionInterface* floor = NewActor(Math::KyVector2(0.0f, 10.0f), false);
        auto* floorVolume = new KyPhysicalCollisionVolume();
        ASSERT_FALSE(floor->AddVolume(floorVolume, 7, Box(50.0f, 1.0f)).IsEmpty());
        // With no handler bound the volume must say that it does not report, or the rest of the
        // case would test the ordinary path.
        ASSERT_FALSE(floorVolume->ReportsContacts());
        KyEntity* ballEntity = nullptr;
        // At 8.05 the circle's lowest point is at 9.05, already 0.05 into the floor's top at 9.
        // The contact exists from the first step, which is why four steps give exactly four
        // handler calls.
        KyCollisionInterface* ball = NewActor(Math::KyVector2(0.0f, 8.05f), true, &ballEntity);
        auto* ballVolume = new KyPhysicalCollisionVolume();
        PhysicalProbe probe;
        ballVolume->GetContactHandler().Set<&PhysicalProbe::Handle>(&probe);
        ASSERT_FALSE(ball->AddVolume(ballVolume, 7, Circle(1.0f)).IsEmpty());
        for (int i = 0; i < 4; ++i)
            Step();
        ASSERT_EQ(floor->GetContacts().Count(), 1u);
        ASSERT_EQ(ball->GetContacts().Count(), 1u);
        EXPECT_EQ(probe.handled, 4);

        switch (c.loss)
        {
            case Loss::kLifted:
                // This is far above the floor, so the ball cannot fall back onto it in the two
                // steps that follow.
                ball->SetPosition(Math::KyVector2(0.0f, -100.0f));
                break;
            case Loss::kLiftedUnreported:
                // The callbacks of a plain b2ContactListener are empty, so the end of this contact
                // is announced to nobody and the records have to go without that call.
                m_physics->RegisterContactListener(new b2ContactListener(), true);
                ball->SetPosition(Math::KyVector2(0.0f, -100.0f));
                break;
            case Loss::kBallDestroyed:
                // Releasing the pending entities right after Destroy makes the ball go before the
                // next step. Its interface goes with it, hence the null that skips the last check.
                ballEntity->Destroy();
                KyEntityMgr::GetInstance()->ReleasePendingEntities();
                ball = nullptr;
                break;
            case Loss::kFixtureRemoved:
                // The ball's interface remains and loses just the fixture, so the records of both
                // sides can be checked.
                ASSERT_TRUE(ball->RemoveVolumeFixture(ballVolume));
                break;
        }
        Step();
        Step();
        EXPECT_EQ(floor->GetContacts().Count(), 0u);
        if (ball != nullptr)
            EXPECT_EQ(ball->GetContacts().Count(), 0u);
    }
}

TEST_F(CollisionVolumeKindsTest, ADisabledFallerIsNeitherStoppedNorTold)
{
    BuildFloorAndFaller(0, 0);
    // The table above turns the floor off; here the moving side is off with the same result, so
    // either volume's switch is enough to part the pair.
    m_fallerVolume->SetEnabled(false);
    for (int i = 0; i < 90; ++i)
        Step();
    EXPECT_GT(FallerY(), 12.0f);
    EXPECT_EQ(m_probe.handled, 0);
}

struct HitProbe
{
    void OnHit(KyCollisionVolume*, KyCollisionVolume*, int32_t, KyCollisionContactRecord&) { ++hits; }
    int hits = 0;
};

TEST_F(CollisionVolumeKindsTest, HitVolumesReportContactsThatTheImpactFilterLetsThrough)
{
    // The target searches for 0x1, so the shot with attribute 0x1 shares the bit and gives hits,
    // while the one with 0x2 gives none.
    for (uint16_t attribute : {uint16_t(0x1), uint16_t(0x2)})
    {
        SCOPED_TRACE(attribute);
        TearDown();
        SetUp();
        KyCollisionInterface* target = NewActor(Math::KyVector2(0.0f, 0.0f), false);
        auto* hit = new KyHitCollisionVolume();
        hit->SetImpactSearch(0x1);
        HitProbe probe;
        hit->GetHitHandler().Set<&HitProbe::OnHit>(&probe);
        // Sensors create contacts without pushing bodies apart, so the overlap is not resolved.
        // With the centres only 0.5 apart the two boxes overlap from the first step.
        KyPhysicsShapeDefinition sensor = Box(2.0f, 2.0f);
        sensor.m_flags = KyPhysicsShapeDefinition::kFlagSensor;
        target->AddVolume(hit, 7, sensor);
        KyCollisionInterface* shot = NewActor(Math::KyVector2(0.5f, 0.0f), true);
        auto* shotVolume = new KyAttackCollisionVolume();
        shotVolume->SetImpactAttribute(attribute);
        shot->AddVolume(shotVolume, 7, sensor);
        Step();
        Step();
        EXPECT_EQ(probe.hits > 0, attribute == 0x1);
    }
}

// A hit volume is told of a shot it holds at every step, not only of the
// contact's first one, and a hit volume without a handler tells nobody yet
// keeps its record while the shot stays and drops it when the shot goes.
TEST_F(CollisionVolumeKindsTest, HitVolumesAreToldOfTheShotTheyHoldAtEveryStep)
{
    for (bool handled : {true, false})
    {
        SCOPED_TRACE(handled ? "with a handler" : "without a handler");
        TearDown();
        SetUp();
        KyCollisionInterface* target = NewActor(Math::KyVector2(0.0f, 0.0f), false);
        auto* hit = new KyHitCollisionVolume();
        HitProbe probe;
        if (handled)
            hit->GetHitHandler().Set<&HitProbe::OnHit>(&probe);
        KyPhysicsShapeDefinition sensor = Box(2.0f, 2.0f);
        sensor.m_flags = KyPhysicsShapeDefinition::kFlagSensor;
        target->AddVolume(hit, 7, sensor);
        KyCollisionInterface* shot = NewActor(Math::KyVector2(0.5f, 0.0f), true);
        shot->AddVolume(new KyAttackCollisionVolume(), 7, sensor);
        for (int i = 0; i < 5; ++i)
            Step();
        // Five steps give five calls, one for each step the shot is held. Without a handler the
        // count stays 0, but the contact record checked next must exist all the same.
        EXPECT_EQ(probe.hits, handled ? 5 : 0);
        EXPECT_EQ(target->GetContacts().Count(), 1u);
        // The jump separates the sensors, and a single step has to be enough to drop the record.
        shot->SetPosition(Math::KyVector2(0.0f, -100.0f));
        Step();
        EXPECT_EQ(target->GetContacts().Count(), 0u);
    }
}

// Copies the arguments of the latest call so that a test can read them afterwards. The initial
// fraction of -1 lies outside the 0 to 1 range of a hit and shows that no call has come.
struct AttackProbe
{
    void OnAttack(const KyCollisionSweepHit& hit, const KyCollisionVolumeId& other, const Math::KyVector2& direction,
                  const Math::KyVector2& position, uint16_t category)
    {
        ++calls;
        fraction = hit.m_fraction;
        otherId = other;
        lastDirection = direction;
        lastPosition = position;
        lastCategory = category;
    }
    int calls = 0;
    float fraction = -1.0f;
    KyCollisionVolumeId otherId;
    Math::KyVector2 lastDirection;
    Math::KyVector2 lastPosition;
    uint16_t lastCategory = 0;
};

TEST_F(CollisionVolumeKindsTest, AttackVolumesSweepTheStepMotionAgainstWhatTheyTouch)
{
    KyCollisionInterface* target = NewActor(Math::KyVector2(12.0f, 0.0f), false);
    auto* targetVolume = new KyHitCollisionVolume();
    KyPhysicsShapeDefinition box = Box(1.0f, 1.0f);
    // A distinct category bit lets the test trace the value given to the attack handler back to
    // this shape.
    box.m_categoryBits = 0x0100;
    const KyCollisionVolumeId targetId = target->AddVolume(targetVolume, 7, box);

    KyCollisionInterface* attacker = NewActor(Math::KyVector2(10.0f, 0.0f), true);
    auto* attack = new KyAttackCollisionVolume();
    AttackProbe probe;
    attack->GetAttackHandler().Set<&AttackProbe::OnAttack>(&probe);
    attacker->AddVolume(attack, 7, Circle(1.5f));

    // OnContact is called directly, so the motion is exact and no step shifts the bodies. The path
    // runs from (0, 0) to (10, 0), where the attacker's body stands.
    KyCollisionContactRecord record;
    KyCollisionStepMotion motion;
    motion.m_previousPosition = Math::KyVector2(0.0f, 0.0f);
    motion.m_bodyPosition = Math::KyVector2(10.0f, 0.0f);
    // The target's near face is at x = 12 - 1 = 11. A circle of radius 1.5 reaches it with its
    // centre at 9.5, which is on the path, so the fraction lies between 0 and 1, the direction is
    // (1, 0) and the reported point has x = 11.
    attack->OnContact(targetVolume, 0, record, motion);
    ASSERT_EQ(probe.calls, 1);
    EXPECT_EQ(probe.otherId, targetId);
    EXPECT_NEAR(probe.lastDirection.x, 1.0f, 1e-5f);
    EXPECT_NEAR(probe.lastDirection.y, 0.0f, 1e-5f);
    EXPECT_GE(probe.fraction, 0.0f);
    EXPECT_LE(probe.fraction, 1.0f);
    EXPECT_EQ(probe.lastCategory, 0x0100);
    // A static target reports the sweep's point, not the target's centre.
    EXPECT_NEAR(probe.lastPosition.x, 11.0f, 0.05f);

    // A disabled target or one the impact filter separates gives nothing.
    targetVolume->SetEnabled(false);
    attack->OnContact(targetVolume, 0, record, motion);
    // The target is switched on again so that the next refusal comes from the masks alone: 0x1 &
    // 0x2 = 0. The call count stays at the 1 of the first sweep.
    targetVolume->SetEnabled(true);
    attack->SetImpactSearch(0x1);
    targetVolume->SetImpactAttribute(0x2);
    attack->OnContact(targetVolume, 0, record, motion);
    EXPECT_EQ(probe.calls, 1);
}

TEST_F(CollisionVolumeKindsTest, TriggersSayEnteredWhileTouchingAndLeftWhenTheContactEnds)
{
    // Built by hand because NewActor creates a plain InterfaceComponent, while this test needs the
    // listener on the trigger's own entity. The owner handle and serial are filled in the same way
    // as there.
    auto* entity = new KyEntity();
    auto* listener = new TriggerListener();
    entity->AddComponent(listener);
    m_entities.push_back(entity->GetHandle());
    KyCollisionInterface& zone = listener->m_interface;
    zone.SetOwner(entity->GetHandle());
    zone.SetComponentSerial(listener->GetSerial());
    KyPhysicsBodyDefinition body;
    body.m_flags = KyPhysicsBodyDefinition::kFlagActive;
    zone.CreateCollisionBody(body);
    auto* trigger = new KyTriggerCollisionVolume();
    KyPhysicsShapeDefinition sensor = Box(3.0f, 3.0f);
    sensor.m_flags = KyPhysicsShapeDefinition::kFlagSensor;
    zone.AddVolume(trigger, 7, sensor);

    KyEntity* visitorEntity = nullptr;
    KyCollisionInterface* visitor = NewActor(Math::KyVector2(0.0f, 0.0f), true, &visitorEntity);
    // Without gravity the visitor stays inside the zone through both steps.
    visitor->SetGravityScale(0.0f);
    visitor->AddVolume(new KyPhysicalCollisionVolume(), 7, sensor);
    Step();
    Step();
    // Two steps give at least two messages: entered is repeated while the contact lasts, not sent
    // once at its start.
    ASSERT_GE(listener->flags.size(), 2u);
    for (int flag : listener->flags)
        EXPECT_EQ(flag, KyTriggerMessage::kFlagEntered);
    EXPECT_EQ(listener->others.back(), visitorEntity->GetHandle().GetIndex());

    listener->flags.clear();
    visitor->SetPosition(Math::KyVector2(100.0f, 0.0f));
    Step();
    // Comparing the whole list also proves that left comes exactly once and that no entered
    // precedes it.
    EXPECT_EQ(listener->flags, std::vector<int>{KyTriggerMessage::kFlagLeft});

    // A contact that began and ended within one step: entered, then left.
    listener->flags.clear();
    // Filling in the record by hand gives this state without having to time it in the world.
    KyCollisionContactRecord record;
    record.m_new = true;
    record.m_touching = false;
    KyCollisionVolume* visitorVolume = visitor->GetVolumes().begin()->second;
    trigger->OnContact(visitorVolume, 0, record, KyCollisionStepMotion());
    EXPECT_EQ(listener->flags, (std::vector<int>{KyTriggerMessage::kFlagEntered, KyTriggerMessage::kFlagLeft}));
    // A disabled trigger says left even while touching.
    listener->flags.clear();
    // With the trigger enabled, a touching record gives entered, so the left message here is due
    // to the switch alone.
    record.m_new = false;
    record.m_touching = true;
    trigger->SetEnabled(false);
    trigger->OnContact(visitorVolume, 0, record, KyCollisionStepMotion());
    EXPECT_EQ(listener->flags, std::vector<int>{KyTriggerMessage::kFlagLeft});
}

// --- Probes -----------------------------------------------------------------

class CollisionProbeTest : public CollisionFixture
{
protected:
    // A static one-sided ground edge from (-20, 0) to (20, 0) (front up) and
    // its volume.
    KyPhysicalCollisionVolume* AddGroundEdge(uint32_t volumeFlags = 0, float y = 0.0f)
    {
        // The body sits at the origin, so the edge's local points are also its world points and
        // the expected hits can be read straight from y.
        KyCollisionInterface* level = NewActor(Math::KyVector2(0.0f, 0.0f), false);
        auto* volume = new KyPhysicalCollisionVolume();
        volume->SetFlags(volumeFlags);
        level->AddVolume(volume, 7, Edge(Math::KyVector2(-20.0f, y), Math::KyVector2(20.0f, y)));
        return volume;
    }
};

TEST_F(CollisionProbeTest, RayCastsSeeEdgesFromTheFrontOnly)
{
    KyPhysicalCollisionVolume* ground = AddGroundEdge();
    KyRayCastRequest down;
    ASSERT_TRUE(down.Cast(0, 0, Math::KyVector2(1.0f, -5.0f), Math::KyVector2(1.0f, 5.0f)));
    EXPECT_EQ(down.m_hitFixture, ground->GetFixture());
    // The edge is met after 5 of 10 units, hence 0.5, and the normal points up, against the ray.
    EXPECT_NEAR(down.m_bestFraction, 0.5f, 1e-4f);
    EXPECT_NEAR(down.m_hitNormal.y, -1.0f, 1e-5f);

    KyRayCastRequest up;
    EXPECT_FALSE(up.Cast(0, 0, Math::KyVector2(1.0f, 5.0f), Math::KyVector2(1.0f, -5.0f)));
    // A ray whose ends are equal has no direction, so it gives no hit and leaves the fixture null.
    KyRayCastRequest still;
    EXPECT_FALSE(still.Cast(0, 0, Math::KyVector2(1.0f, 5.0f), Math::KyVector2(1.0f, 5.0f)));
    EXPECT_EQ(still.m_hitFixture, nullptr);

    // A disabled volume is passed over unless every volume is asked for.
    ground->SetEnabled(false);
    // The request already holds a hit from the first cast, so a new cast must not carry the old
    // result over.
    EXPECT_FALSE(down.Cast(0, 0, Math::KyVector2(1.0f, -5.0f), Math::KyVector2(1.0f, 5.0f)));
    down.m_enabledVolumesOnly = false;
    EXPECT_TRUE(down.Cast(0, 0, Math::KyVector2(1.0f, -5.0f), Math::KyVector2(1.0f, 5.0f)));
}

TEST_F(CollisionProbeTest, RayCastsKeepTheNearestHitAndAtMostFourIgnoredBodies)
{
    // The ray is 15 units long and meets y = 2 after 7 of them and y = 4 after 9. The nearer edge
    // is added second, so it cannot win just by being created first.
    AddGroundEdge(0, 4.0f);
    KyPhysicalCollisionVolume* upper = AddGroundEdge(0, 2.0f);
    KyRayCastRequest request;
    ASSERT_TRUE(request.Cast(0, 0, Math::KyVector2(0.0f, -5.0f), Math::KyVector2(0.0f, 10.0f)));
    EXPECT_EQ(request.m_hitFixture, upper->GetFixture());

    b2Body* bodies[5] = {};
    for (b2Body*& body : bodies)
        body = MakeBody(Math::KyVector2(0.0f, 0.0f), false);
    // The list has room for four bodies; the fifth is dropped and leaves the fourth in its slot.
    for (b2Body* body : bodies)
        request.AddIgnoredBody(body);
    EXPECT_EQ(request.m_ignoredCount, 4u);
    EXPECT_EQ(request.m_ignoredBodies[3], bodies[3]);
}

TEST_F(CollisionProbeTest, DropDownEdgesArePassableOnRequestExceptTransportersForTravellers)
{
    struct Case
    {
        uint32_t flags;
        bool ignoreDropDown;
        bool travelling;
        bool hit;
    };
    // Ignoring drop-down edges passes them even with the transporter flag. Inherited motion passes
    // only those without it, so a transporter still stops its traveller. The last row shows that
    // an edge without the drop-down flag stops a request whatever its switches say.
    const Case cases[] = {
        {KyCollisionVolume::kFlagDropDown, false, false, true},
        {KyCollisionVolume::kFlagDropDown, true, false, false},
        {KyCollisionVolume::kFlagDropDown, false, true, false},
        {KyCollisionVolume::kFlagDropDown | KyCollisionVolume::kFlagTransporter, false, true, true},
        {KyCollisionVolume::kFlagDropDown | KyCollisionVolume::kFlagTransporter, true, false, false},
        {0, true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.ignoreDropDown << " " << c.travelling);
        TearDown();
        SetUp();
        AddGroundEdge(c.flags);
        KyRayCastRequest ray;
        ray.m_ignoreDropDownEdges = c.ignoreDropDown;
        ray.m_travellingByInheritedMotion = c.travelling;
        EXPECT_EQ(ray.Cast(0, 0, Math::KyVector2(0.0f, -5.0f), Math::KyVector2(0.0f, 5.0f)), c.hit);
        // The swept circle has to agree with the ray for the same flags, so both are checked
        // against one expected value.
        KySweptCircleRequest sweep;
        sweep.m_ignoreDropDownEdges = c.ignoreDropDown;
        sweep.m_travellingByInheritedMotion = c.travelling;
        EXPECT_EQ(sweep.Sweep(Math::KyVector2(0.0f, -5.0f), Math::KyVector2(0.0f, 5.0f), nullptr, 1.0f, 0, 0), c.hit);
    }
}

TEST_F(CollisionProbeTest, ACirclesPathStopsWhereItFirstTouchesTheWorld)
{
    struct Case
    {
        const char* what;
        uint32_t edgeFlags;
        Math::KyVector2 from, to;
        float radius;
        bool ignoreDropDown;
        bool blocked;
        Math::KyVector2 stop;
    };
    // A blocked circle stops with its centre one radius above the edge. On the slanting path x and
    // y grow alike: y goes from -5 to -0.5, which is 4.5 units, so x goes from -4 to 0.5. The
    // level path at y = -2 keeps the circle's lowest point at -1, clear of the edge. A negative
    // radius and a path without length count as not blocked.
    const Case cases[] = {
        {"down onto the ground", 0, {2.0f, -5.0f}, {2.0f, 5.0f}, 1.0f, false, true, {2.0f, -1.0f}},
        {"slanting down", 0, {-4.0f, -5.0f}, {6.0f, 5.0f}, 0.5f, false, true, {0.5f, -0.5f}},
        {"a point", 0, {0.0f, -5.0f}, {0.0f, 5.0f}, 0.0f, false, true, {0.0f, 0.0f}},
        {"up from below", 0, {0.0f, 5.0f}, {0.0f, -5.0f}, 1.0f, false, false, {}},
        {"along above it", 0, {-5.0f, -2.0f}, {5.0f, -2.0f}, 1.0f, false, false, {}},
        {"negative radius", 0, {0.0f, -5.0f}, {0.0f, 5.0f}, -1.0f, false, false, {}},
        {"no path", 0, {0.0f, -5.0f}, {0.0f, -5.0f}, 1.0f, false, false, {}},
        {"one-way platform", KyCollisionVolume::kFlagDropDown, {0.0f, -5.0f}, {0.0f, 5.0f}, 1.0f, false, true,
         {0.0f, -1.0f}},
        {"one-way platform passed", KyCollisionVolume::kFlagDropDown, {0.0f, -5.0f}, {0.0f, 5.0f}, 1.0f, true, false,
         {}},
    };
    const uint16_t filter[2] = {0, 0};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        AddGroundEdge(c.edgeFlags);
        // None of the expected stops has this value, so an output left untouched can be
        // recognised.
        Math::KyVector2 stop(99.0f, 99.0f);
        EXPECT_EQ(KyCircleSweepQuery::FindStop(c.from, c.to, c.radius, filter, c.ignoreDropDown, stop), c.blocked);
        if (c.blocked)
        {
            EXPECT_NEAR(stop.x, c.stop.x, 1e-3f);
            EXPECT_NEAR(stop.y, c.stop.y, 1e-3f);
        }
        else
            EXPECT_EQ(stop.x, 99.0f) << "no stop is written for a clear path";
    }
}

TEST_F(CollisionProbeTest, SweptCirclesStopOnEdgesTheyMoveIntoFromTheFront)
{
    // The flag makes the edge compare a given foot position with its plane. The first sweep passes
    // no foot and still hits.
    KyPhysicalCollisionVolume* ground = AddGroundEdge(KyCollisionVolume::kFlagCheckFootPlane);
    KySweptCircleRequest down;
    ASSERT_TRUE(down.Sweep(Math::KyVector2(0.0f, -5.0f), Math::KyVector2(0.0f, 5.0f), nullptr, 1.0f, 0, 0));
    EXPECT_EQ(down.m_hitFixture, ground->GetFixture());
    // The centre stops at y = -1, one radius above the edge, after 4 of 10 units, hence 0.4.
    EXPECT_NEAR(down.m_bestFraction, 0.4f, 1e-3f);
    EXPECT_NEAR(down.m_hitNormal.y, -1.0f, 1e-5f);

    KySweptCircleRequest up;
    EXPECT_FALSE(up.Sweep(Math::KyVector2(0.0f, 5.0f), Math::KyVector2(0.0f, -5.0f), nullptr, 1.0f, 0, 0));
    KySweptCircleRequest sideways;
    // At y = -1.5 a radius of 1 keeps the circle half a unit above the edge the whole way.
    EXPECT_FALSE(sideways.Sweep(Math::KyVector2(-5.0f, -1.5f), Math::KyVector2(5.0f, -1.5f), nullptr, 1.0f, 0, 0));

    // The foot-plane check: a foot already below the edge passes through it.
    const Math::KyVector2 footBelow(0.0f, 0.5f);
    KySweptCircleRequest footed;
    EXPECT_FALSE(footed.Sweep(Math::KyVector2(0.0f, -5.0f), Math::KyVector2(0.0f, 5.0f), &footBelow, 1.0f, 0, 0));
    const Math::KyVector2 footAbove(0.0f, -4.0f);
    EXPECT_TRUE(footed.Sweep(Math::KyVector2(0.0f, -5.0f), Math::KyVector2(0.0f, 5.0f), &footAbove, 1.0f, 0, 0));
    // Inherited motion turns the foot check off: the same foot at y = 0.5 that let the circle
    // through above no longer does.
    footed.m_travellingByInheritedMotion = true;
    EXPECT_TRUE(footed.Sweep(Math::KyVector2(0.0f, -5.0f), Math::KyVector2(0.0f, 5.0f), &footBelow, 1.0f, 0, 0));
}

// --- Level edges --------------------------------------------------------------

class LevelEdgeTest : public CollisionFixture
{
protected:
    // Returns the shape held by the fixture rather than a copy, so a test sees what the connector
    // later writes into it. The pointer is good only while the fixture exists.
    b2EdgeShape* AddEdge(b2Body* body, const Math::KyVector2& a, const Math::KyVector2& b, bool oneSided)
    {
        KyPhysicsShapeDefinition edge = Edge(a, b);
        // The extra point continues the edge beyond its start by the edge's own length: a = (10,
        // 0) and b = (20, 0) give (0, 0).
        if (oneSided)
            edge.m_extraPoint1 = a + (a - b);
        b2Fixture* fixture = m_physics->AddFixtureByDefinition(edge, body);
        return static_cast<b2EdgeShape*>(fixture->GetShape());
    }
    static Math::KyVector2 V(const b2Vec2& v) { return Math::KyVector2(v.x, v.y); }
};

TEST_F(LevelEdgeTest, TouchingEdgesTakeTheirNeighboursFarEndsAsGhostPoints)
{
    b2Body* body = MakeBody(Math::KyVector2(0.0f, 0.0f), false);
    b2EdgeShape* a = AddEdge(body, {0.0f, 0.0f}, {10.0f, 0.0f}, true);
    b2EdgeShape* b = AddEdge(body, {10.0f, 0.0f}, {20.0f, 0.0f}, true);
    KyLevelEdgeConnector connector;
    connector.AddBodyEdges(body, nullptr);
    EXPECT_EQ(connector.GetEdgeCount(), 2u);
    // The first edge ends where the second starts, at (10, 0). In Box2D vertex 3 follows an edge's
    // end and vertex 0 precedes its start, so the first takes (20, 0) as vertex 3 and the second
    // takes (0, 0) as vertex 0.
    connector.Connect();
    EXPECT_EQ(V(a->m_vertex3), Math::KyVector2(20.0f, 0.0f));
    EXPECT_EQ(V(b->m_vertex0), Math::KyVector2(0.0f, 0.0f));
}

TEST_F(LevelEdgeTest, HeadToHeadEdgesJoinAndGhostsAreWrittenInTheBodysFrame)
{
    // The bodies stand at different places so that world and body coordinates differ. The far end
    // (20, 0) becomes (20 - 5, 0 - 1) = (15, -1) for the left body, and (0, 0) becomes (0 + 3, 0)
    // = (3, 0) for the right one.
    b2Body* left = MakeBody(Math::KyVector2(5.0f, 1.0f), false);
    b2Body* right = MakeBody(Math::KyVector2(-3.0f, 0.0f), false);
    // World (0,0)-(10,0) on the first body and (20,0)-(10,0) on the second.
    b2EdgeShape* a = AddEdge(left, {-5.0f, -1.0f}, {5.0f, -1.0f}, true);
    b2EdgeShape* b = AddEdge(right, {23.0f, 0.0f}, {13.0f, 0.0f}, true);
    // In the world this edge runs from (27, 0) to (37, 0), seven units from the nearest end of
    // another edge, so nothing joins it.
    b2EdgeShape* loose = AddEdge(right, {30.0f, 0.0f}, {40.0f, 0.0f}, true);
    const b2Vec2 looseGhost = loose->m_vertex3;
    KyLevelEdgeConnector connector;
    connector.AddBodyEdges(left, nullptr);
    connector.AddBodyEdges(right, nullptr);
    connector.Connect();
    // a's next ghost is b's far end (20,0) in a's frame; b's next ghost a's far end (0,0) in b's frame.
    EXPECT_EQ(V(a->m_vertex3), Math::KyVector2(15.0f, -1.0f));
    EXPECT_EQ(V(b->m_vertex3), Math::KyVector2(3.0f, 0.0f));
    // An edge that touches nothing keeps the ghosts it was built with.
    EXPECT_EQ(V(loose->m_vertex3), V(looseGhost));
}

TEST_F(LevelEdgeTest, TwoSidedEdgesHaveNoGhostsToConnect)
{
    b2Body* body = MakeBody(Math::KyVector2(0.0f, 0.0f), false);
    // This edge meets the next one at (10, 0) but is two-sided, so its vertex 3 stays at (0, 0)
    // instead of becoming (20, 0), and connecting must not make it one-sided.
    b2EdgeShape* a = AddEdge(body, {0.0f, 0.0f}, {10.0f, 0.0f}, false);
    b2EdgeShape* b = AddEdge(body, {10.0f, 0.0f}, {20.0f, 0.0f}, true);
    KyLevelEdgeConnector connector;
    connector.AddBodyEdges(body, nullptr);
    connector.Connect();
    EXPECT_EQ(V(a->m_vertex3), Math::KyVector2(0.0f, 0.0f));
    EXPECT_EQ(V(b->m_vertex0), Math::KyVector2(0.0f, 0.0f));
    EXPECT_FALSE(a->m_oneSided);
}

}  // namespace
