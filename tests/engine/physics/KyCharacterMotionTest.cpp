/*
 * Checks how a character body turns move speed, gravity, pushes and forced moves into a velocity,
 * and how it finds ground, walls and ceilings. Some tests write the contact state by hand and call
 * PreStepMotion or UpdateGroundFollow directly, so one calculation can be checked by its numbers;
 * others build a small level and run whole steps with Box2D. In this world y grows downwards:
 * gravity and falling speed are positive, and flat ground has the normal (0, -1). Characters have
 * a half size of 0.5, so they rest 0.5 above a surface.
 */
#include <gtest/gtest.h>
#include <box2d/box2d.h>

#include <cmath>
#include <vector>

#include "engine/entity/messages/KyStatModifier.h"
#include "engine/physics/KyLevelEdgeConnector.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"

namespace
{
using namespace KyPhysicsTest;

constexpr float kDt = 1.0f / 60.0f;

class CharacterMotionTest : public ComponentCollisionFixture
{
protected:
    // A character whose pre-step runs by hand, with a given ground normal.
    KyComponentCollision* Standing(const Math::KyVector2& groundNormal)
    {
        KyComponentCollision* c = CollisionOf(BuildCharacter(Math::KyVector2(0.0f, -50.0f)));
        // The accessor gives a const view, and the cast lets the test put in the contact state
        // that a world step would otherwise gather. A zero normal means that the body is in the
        // air.
        auto& contacts = const_cast<KyCollisionContactAccumulator&>(c->GetContacts());
        contacts.m_groundNormal = groundNormal;
        contacts.m_onGround = groundNormal.LengthSquared() > 0.0f;
        return c;
    }
};

TEST_F(CharacterMotionTest, OnFlatGroundTheMoveSpeedIsTheVelocityAndFallingPressesIntoTheGround)
{
    KyComponentCollision* c = Standing(Math::KyVector2(0.0f, -1.0f));
    c->SetMoveVelocity(Math::KyVector2(6.0f, 3.0f));
    c->PreStepMotion();
    const Math::KyVector2 v = c->GetLinearVelocity();
    EXPECT_FLOAT_EQ(v.x, 6.0f);
    // Falling speed goes along the negated normal: straight down into the ground, where it is stopped.
    EXPECT_FLOAT_EQ(v.y, 3.0f + kDt * 28.0f);

    // On a slope the move follows the surface.
    KyComponentCollision* slope = Standing(Math::KyVector2(0.6f, -0.8f));
    slope->SetMoveVelocity(Math::KyVector2(10.0f, 0.0f));
    slope->SetGravity(0.0f);
    slope->PreStepMotion();
    // The normal (0.6, -0.8) gives the surface direction (0.8, 0.6), and a move speed of 10 along
    // it becomes (8, 6). Gravity is off so that no part pressing into the ground is mixed in.
    EXPECT_NEAR(slope->GetLinearVelocity().x, 8.0f, 1e-5f);
    EXPECT_NEAR(slope->GetLinearVelocity().y, 6.0f, 1e-5f);
}

TEST_F(CharacterMotionTest, LowerFallGravityIsLimitedToMinus98)
{
    struct Case
    {
        float verticalSpeed;
        float factor;
    };
    // The asked -100 percent is held at -98, so a falling body (positive speed) keeps 2 percent of
    // gravity: 1 becomes about 1.0093. A rising body gets a third of the reduction, leaving about
    // 67 percent: -1 becomes about -0.686.
    for (const Case& c : {Case{1.0f, 0.02f}, Case{-1.0f, 1.0f - 98.0f / 300.0f}})
    {
        KyComponentCollision* collision = Standing(Math::KyVector2(0.0f, 0.0f));
        KyStatModifier modifier;
        modifier.stat = KyHash::Compute("lowerfallgravity");
        modifier.SetFloat(-100.0f);
        KyEntityMessage message(KyHash::Compute("ApplyStatModifier"));
        message.SetArgument(static_cast<const KyStatModifier*>(&modifier));
        message.SetResult(true);
        collision->HandleMessage(message);
        collision->SetVerticalSpeed(c.verticalSpeed);
        collision->PreStepMotion();
        EXPECT_NEAR(collision->GetVerticalSpeed(), c.verticalSpeed + kDt * 28.0f * c.factor, 1e-5f);
    }
}

TEST_F(CharacterMotionTest, APushOnGroundDecaysByTheGroundStandardToExactlyZero)
{
    KyComponentCollision* c = Standing(Math::KyVector2(0.0f, -1.0f));
    c->SetPushVelocity(Math::KyVector2(100.0f, 0.0f), nullptr);
    c->SetGravity(0.0f);
    c->PreStepMotion();
    // A step uses the push first and reduces it afterwards: the velocity is still 100 while the
    // stored push is already 100 - 48 / 60 = 99.2.
    EXPECT_FLOAT_EQ(c->GetPushVelocity(), 100.0f - 48.0f * kDt);
    EXPECT_NEAR(c->GetLinearVelocity().x, 100.0f, 1e-4f);
    int steps = 1;
    while (c->GetPushVelocity() != 0.0f && steps < 1000)
    {
        EXPECT_GT(c->GetPushVelocity(), 0.0f);
        c->PreStepMotion();
        ++steps;
    }
    EXPECT_EQ(c->GetPushVelocity(), 0.0f);
    // At 0.8 a step, 100 takes 125 steps. The last reduction must stop at exactly 0, since a push
    // that went below it would fail the check inside the loop.
    EXPECT_EQ(steps, int(std::ceil(100.0f / (48.0f * kDt))));
    // Against the own move it decays by the ground-against rate.
    c->SetPushVelocity(Math::KyVector2(10.0f, 0.0f), nullptr);
    c->SetMoveVelocity(Math::KyVector2(-1.0f, 0.0f));
    c->PreStepMotion();
    // The move now points against the push, so the higher rate applies: 72 / 60 = 1.2 a step, from
    // 10 to 8.8.
    EXPECT_FLOAT_EQ(c->GetPushVelocity(), 10.0f - 72.0f * kDt);
}

TEST_F(CharacterMotionTest, AForcedMoveReplacesOrAddsToTheVerticalVelocityWithoutGravity)
{
    // Upwards (-5) the move replaces the vertical speed, which is set to 0 as soon as the message
    // is handled. Downwards (5) it is added to the kept speed of 2, giving 7.
    for (float y : {-5.0f, 5.0f})
    {
        KyComponentCollision* c = Standing(Math::KyVector2(0.0f, 0.0f));
        c->SetVerticalSpeed(2.0f);
        // Lasts exactly two steps, so the flag is still set after the first and cleared by the
        // second.
        tCharMotionForceMove move(1.0f, y, 2.0f * kDt);
        KyEntityMessage message(KyHash::Compute("Collison.SetCharMotionForceMove"));
        message.SetArgument(static_cast<const tCharMotionForceMove*>(&move));
        c->HandleMessage(message);
        const float vertical = c->GetVerticalSpeed();  // 0 for y <= 0, else unchanged
        EXPECT_EQ(vertical, y > 0.0f ? 2.0f : 0.0f);
        c->PreStepMotion();
        EXPECT_EQ(c->GetVerticalSpeed(), vertical);
        EXPECT_FLOAT_EQ(c->GetLinearVelocity().x, 1.0f);
        EXPECT_FLOAT_EQ(c->GetLinearVelocity().y, y > 0.0f ? vertical + y : y);
        EXPECT_NE(c->GetDropDownFlags() & KyComponentCollision::kDropDownForcedMove, 0u);
        c->PreStepMotion();
        EXPECT_EQ(c->GetDropDownFlags() & KyComponentCollision::kDropDownForcedMove, 0u);
        // The third step is the first without the forced move, so gravity raises the vertical
        // speed again.
        c->PreStepMotion();
        EXPECT_GT(c->GetVerticalSpeed(), vertical);
    }
}

TEST_F(CharacterMotionTest, CharactersWalkAlongAnEdgeChainOnGroundAndWallsStopThem)
{
    BuildGround(-20.0f, 60.0f, 10.0f, 8);
    KyLevelEdgeConnector connector;
    connector.ConnectAll();
    // A wall: a static box from x = 40.
    Build("<collision serial='1'><body/><shapes><shape><category>terrain</category><mask>playercollide</mask>"
          "<type>box</type><halfextent><x>5</x><y>20</y></halfextent></shape></shapes></collision>",
          Math::KyVector2(45.0f, 0.0f));
    KyEntity* walker = BuildCharacter(Math::KyVector2(0.0f, 9.0f));
    KyComponentCollision* c = CollisionOf(walker);
    for (int i = 0; i < 30; ++i)
        Step();
    EXPECT_TRUE(c->IsOnGround());
    EXPECT_NEAR(c->GetContacts().m_groundNormal.y, -1.0f, 1e-4f);
    EXPECT_NEAR(walker->GetPosition().y, 9.5f, 0.05f);
    EXPECT_EQ(c->GetVerticalSpeed(), 0.0f);

    // At 12 units a second the 240 steps, 4 seconds, would cover 48 units, more than the 39.5 to
    // the wall, so the walker is sure to have time to reach it.
    c->SetMoveVelocity(Math::KyVector2(12.0f, 0.0f));
    bool sawWall = false;
    float lowest = walker->GetPosition().y;
    for (int i = 0; i < 240; ++i)
    {
        Step();
        // The larger y is the lower position, so this keeps the deepest point the walker sinks to.
        // On this ground it should stay near 9.5.
        lowest = std::max(lowest, walker->GetPosition().y);
        sawWall = sawWall || c->GetContacts().m_wallNormal.x < -0.9f;
        EXPECT_TRUE(c->IsOnGround()) << "step " << i;
    }
    // Across the seams without catching or sinking, then stopped by the wall.
    EXPECT_LT(lowest, 9.6f);
    EXPECT_TRUE(sawWall);
    // The wall's face is at x = 45 - 5 = 40, and the walker's half width of 0.5 stops its middle
    // at 39.5.
    EXPECT_NEAR(walker->GetPosition().x, 39.5f, 0.1f);
}

TEST_F(CharacterMotionTest, CeilingsTakeTheRiseAndOneWayPlatformsLetCharactersUpThrough)
{
    BuildGround(-20.0f, 20.0f, 5.0f);
    // A ceiling box whose underside is at y = -2.
    Build("<collision serial='1'><body/><shapes><shape><category>terrain</category><mask>playercollide</mask>"
          "<type>box</type><halfextent><x>20</x><y>1</y></halfextent></shape></shapes></collision>",
          Math::KyVector2(0.0f, -3.0f));
    KyEntity* jumper = BuildCharacter(Math::KyVector2(0.0f, 8.0f));
    KyComponentCollision* c = CollisionOf(jumper);
    // Without a ceiling this speed would carry the body up 30 * 30 / (2 * 28), about 16 units. Its
    // top needs 9.5 to get from 7.5 to the underside at -2, so it arrives with speed left.
    c->SetVerticalSpeed(-30.0f);
    bool sawCeiling = false;
    for (int i = 0; i < 60 && !sawCeiling; ++i)
    {
        Step();
        sawCeiling = c->GetContacts().m_ceilingNormal.y > 0.9f;
    }
    // Up through the one-way platform at y = 5, then against the ceiling.
    EXPECT_TRUE(sawCeiling);
    EXPECT_LT(jumper->GetPosition().y, 0.0f);
    // The ceiling took the upward speed (max loss 1 for a flat ceiling).
    Step();
    // The loop above ends on the step that first reports the ceiling, so one more step is run
    // before the speed is checked.
    EXPECT_GE(c->GetVerticalSpeed(), 0.0f);
    for (int i = 0; i < 120; ++i)
        Step();
    // It lands on the platform from above.
    EXPECT_TRUE(c->IsOnGround());
    EXPECT_NEAR(jumper->GetPosition().y, 4.5f, 0.05f);
}

TEST_F(CharacterMotionTest, TheGroundFollowSnapsByTheDistancesAndCountsInfrequentUpdates)
{
    struct Case
    {
        float gap;  // ground below the entity position
        bool wasOnGround;
        bool snaps;
    };
    // A body that was not on the ground snaps at 0.05 but not at 0.1. One that stood there a step
    // ago is held over a longer distance, still at 0.18 but not at 0.2. The negative gap is a body
    // slightly below the surface.
    const Case cases[] = {
        {0.05f, false, true}, {0.1f, false, false}, {0.1f, true, true}, {0.18f, true, true}, {0.2f, true, false},
        {-0.02f, false, true},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.gap << " " << k.wasOnGround);
        // The test framework has already called SetUp and will call TearDown at the end, so taking
        // the world down first keeps the calls in pairs and gives the case a fresh world.
        TearDown();
        SetUp();
        BuildGround(-20.0f, 20.0f, 10.0f);
        KyEntity* entity = BuildCharacter(Math::KyVector2(0.0f, 10.0f - k.gap), 0.5f, "<usegroundz>true</usegroundz>");
        KyComponentCollision* c = CollisionOf(entity);
        auto& contacts = const_cast<KyCollisionContactAccumulator&>(c->GetContacts());
        contacts.m_onGround = false;
        contacts.m_wasOnGround = k.wasOnGround;
        contacts.m_groundNormal = Math::KyVector2(0.0f, 0.0f);
        c->SetVerticalSpeed(3.0f);
        c->UpdateGroundFollow();
        EXPECT_EQ(c->IsOnGround(), k.snaps);
        if (k.snaps)
        {
            // The softened normal of flat ground is still straight up.
            EXPECT_NEAR(c->GetContacts().m_groundNormal.y, -1.0f, 1e-5f);
        }
        // Being on the ground does not by itself stop the fall: at gaps of 0.1 and 0.18 the body
        // can snap and still keep its speed of 3. The speed is cleared just when the gap is at
        // most 0.0625.
        EXPECT_EQ(c->GetVerticalSpeed(), k.gap <= 0.0625f ? 0.0f : 3.0f);
    }

    // "updatezinfrequent": the counter wraps to 0 on the first follow, which probes; then every fourth.
    TearDown();
    SetUp();
    BuildGround(-20.0f, 20.0f, 10.0f);
    // The gap of 0.03 is close enough to snap without having stood before, so a follow that finds
    // no ground is one that did not probe.
    KyEntity* entity =
        BuildCharacter(Math::KyVector2(0.0f, 9.97f), 0.5f, "<usegroundz>true</usegroundz><updatezinfrequent>1</updatezinfrequent>");
    KyComponentCollision* c = CollisionOf(entity);
    auto& contacts = const_cast<KyCollisionContactAccumulator&>(c->GetContacts());
    std::vector<bool> probed;
    for (int i = 0; i < 6; ++i)
    {
        // Cleared before each call, or the ground found by an earlier probe would still be seen in
        // the calls that skip it.
        contacts.m_onGround = false;
        contacts.m_groundNormal = Math::KyVector2(0.0f, 0.0f);
        c->UpdateGroundFollow();
        probed.push_back(c->IsOnGround());
    }
    EXPECT_EQ(probed, (std::vector<bool>{true, false, false, false, true, false}));
}

// With its ground probe off (a rider on its mount) a body neither counts its
// ground contacts nor searches below itself; switched on again it stands.
TEST_F(CharacterMotionTest, WithoutTheGroundProbeABodyNeverStands)
{
    BuildGround(-20.0f, 20.0f, 10.0f);
    KyEntity* walker = BuildCharacter(Math::KyVector2(0.0f, 9.0f));
    KyComponentCollision* c = CollisionOf(walker);
    for (int i = 0; i < 30; ++i)
        Step();
    ASSERT_TRUE(c->IsOnGround());
    c->SetGroundProbeEnabled(false);
    for (int i = 0; i < 5; ++i)
    {
        Step();
        EXPECT_FALSE(c->IsOnGround()) << "step " << i;
    }
    c->SetGroundProbeEnabled(true);
    for (int i = 0; i < 30 && !c->IsOnGround(); ++i)
        Step();
    EXPECT_TRUE(c->IsOnGround());

    // The ground follow finds nothing either, however close the ground.
    KyEntity* follower = BuildCharacter(Math::KyVector2(5.0f, 9.95f), 0.5f, "<usegroundz>true</usegroundz>");
    // The gap is 0.05, which snaps when the probe is on, so the first pass fails to find ground
    // because of the switch and not the distance.
    KyComponentCollision* f = CollisionOf(follower);
    auto& contacts = const_cast<KyCollisionContactAccumulator&>(f->GetContacts());
    for (const bool probe : {false, true})
    {
        f->SetGroundProbeEnabled(probe);
        contacts.m_onGround = false;
        contacts.m_groundNormal = Math::KyVector2(0.0f, 0.0f);
        f->UpdateGroundFollow();
        EXPECT_EQ(f->IsOnGround(), probe);
    }
}

TEST_F(CharacterMotionTest, DropDownEdgesArePassableWhileIgnoredOrDuringAForcedMove)
{
    // The surface runs from v1 to v2, x -20 to 20; v0 and v3 are the neighbouring points that
    // Box2D uses for smooth contacts at the ends.
    KyEntity* ground = Build("<collision serial='1'><body/><shapes><shape><allowdropdown>true</allowdropdown>"
                             "<category>platform</category><mask>playercollide</mask><type>edge</type>"
                             "<v0><x>-21</x></v0><v1><x>-20</x></v1><v2><x>20</x></v2><v3><x>21</x></v3>"
                             "</shape></shapes></collision>",
                             Math::KyVector2(0.0f, 10.0f));
    ASSERT_NE(ground, nullptr);
    KyEntity* walker = BuildCharacter(Math::KyVector2(0.0f, 9.0f));
    KyComponentCollision* c = CollisionOf(walker);
    for (int i = 0; i < 30; ++i)
        Step();
    EXPECT_TRUE(c->IsOnGround());
    EXPECT_TRUE(c->GetContacts().m_onDropDownEdge);
    // 4 units a second for 0.5 seconds moves the body down 2 units in the 30 steps below, from
    // about 9.5 to 11.5. Passing 11 shows that the edge at y = 10 did not hold it.
    tCharMotionForceMove move(0.0f, 4.0f, 0.5f);
    KyEntityMessage message(KyHash::Compute("Collison.SetCharMotionForceMove"));
    message.SetArgument(static_cast<const tCharMotionForceMove*>(&move));
    c->HandleMessage(message);
    for (int i = 0; i < 30; ++i)
        Step();
    EXPECT_GT(walker->GetPosition().y, 11.0f);
}

// A body whose position is its middle, dropping through a one-way platform,
// reaches it with its middle while its foot is already below: the ground
// follow takes no ground there, as the contacts let it through. With its foot
// on the platform it stands; solid ground snaps whatever the foot.
TEST_F(CharacterMotionTest, TheGroundFollowTakesNoOneWayPlatformAboveTheFoot)
{
    struct Case
    {
        bool oneWay;
        float gap;  // the surface below the body's middle
        bool snaps;
    };
    // All three gaps are within the distance that would snap, so the foot decides. At a gap of
    // 0.03 the middle is at 9.97 and the foot at 10.47, already below the surface at 10: the
    // one-way edge is refused, while the solid one is taken.
    const Case cases[] = {{true, 0.03f, false}, {true, -0.02f, false}, {false, 0.03f, true}};
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.oneWay << " " << k.gap);
        TearDown();
        SetUp();
        // The two kinds of ground differ in the drop-down element alone, so the different results
        // come from that setting.
        Build(std::string("<collision serial='1'><body/><shapes><shape>") +
                  (k.oneWay ? "<allowdropdown>true</allowdropdown>" : "") +
                  "<category>platform</category><mask>playercollide</mask><type>edge</type>"
                  "<v0><x>-21</x></v0><v1><x>-20</x></v1><v2><x>20</x></v2><v3><x>21</x></v3>"
                  "</shape></shapes></collision>",
              Math::KyVector2(0.0f, 10.0f));
        KyEntity* entity = BuildCharacter(Math::KyVector2(0.0f, 10.0f - k.gap), 0.5f, "<usegroundz>true</usegroundz>");
        KyComponentCollision* c = CollisionOf(entity);
        auto& contacts = const_cast<KyCollisionContactAccumulator&>(c->GetContacts());
        contacts.m_onGround = false;
        contacts.m_groundNormal = Math::KyVector2(0.0f, 0.0f);
        // A falling speed that tells the results apart: taking the ground clears it, and being let
        // through leaves it at 3.
        c->SetVerticalSpeed(3.0f);
        c->UpdateGroundFollow();
        EXPECT_EQ(c->IsOnGround(), k.snaps);
        EXPECT_EQ(c->GetVerticalSpeed(), k.snaps ? 0.0f : 3.0f) << "it falls on through";
    }
    // Its foot on the platform, it stands.
    TearDown();
    SetUp();
    Build("<collision serial='1'><body/><shapes><shape><allowdropdown>true</allowdropdown>"
          "<category>platform</category><mask>playercollide</mask><type>edge</type>"
          "<v0><x>-21</x></v0><v1><x>-20</x></v1><v2><x>20</x></v2><v3><x>21</x></v3>"
          "</shape></shapes></collision>",
          Math::KyVector2(0.0f, 10.0f));
    // The foot starts at 9.5, above the platform, so the body falls onto it and comes to rest with
    // its middle at 9.5.
    KyEntity* stander = BuildCharacter(Math::KyVector2(0.0f, 9.0f), 0.5f, "<usegroundz>true</usegroundz>");
    for (int i = 0; i < 40; ++i)
        Step();
    EXPECT_TRUE(CollisionOf(stander)->IsOnGround());
    EXPECT_NEAR(stander->GetPosition().y, 9.5f, 0.05f);
}
}  // namespace
