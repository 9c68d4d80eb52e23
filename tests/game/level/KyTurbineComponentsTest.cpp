/*
 * Tests the turbine zone and turbine target components in three layers: parsing and the distance
 * law on bare tuning objects, full pulls and throws on built entities, and one shipped character
 * file. In the fixture tests a PostTick message drives an active zone, which pulls the eligible
 * targets; the outcome is read from target state, from the collision component's turbine move and
 * from a recorder standing in for the replication manager. A zone has to be switched on by message
 * before a tick has any effect, and a target stays pulled or expelled until a later tick or the
 * move-complete message changes it.
 */
#include "game/level/KyTurbineComponents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/online/KyGameServices.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/game/online/KyReplicationTestSupport.h"  // the session replication manager

namespace
{
struct TzSent
{
    tCharMotionTurbineMove move{0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    bool expulsion = false;
};

// Replaces the session replication manager so that outgoing moves are kept in order instead of
// being sent. The entity handle is dropped, so a test with several targets can only tell their
// entries apart by count and position in the list.
class TzRecordingReplication : public KyGameSessionReplicationManager
{
public:
    void SendRemoteTurbineMove(const KyEntityHandle&, const tCharMotionTurbineMove& move, bool flag) override
    {
        m_sent.push_back({move, flag});
    }
    std::vector<TzSent> m_sent;
};

// Tuning of the distance-law examples: inner 1 / 10 / 1, outer 3 / 2 / 0.5.
const char* const kBandTuning =
    "<innerrange>1</innerrange><innerpower>10</innerpower><innertime>1</innertime>"
    "<outerrange>3</outerrange><outerpower>2</outerpower><outertime>0.5</outertime>";

// Wraps the child elements in a root element and parses them as a zone would. The success check
// applies to each caller, so an empty element and one with an unreadable number must both be
// accepted by ReadXml.
KyTurbineZoneTuning ReadTuning(const std::string& children)
{
    const std::string text = "<turbinezone>" + children + "</turbinezone>";
    tinyxml2::XMLDocument document;
    document.Parse(text.c_str());
    KyTurbineZoneTuning tuning;
    EXPECT_TRUE(tuning.ReadXml(document.RootElement()));
    return tuning;
}

TEST(TurbineZoneTuningTest, DistanceLawBlendsBetweenTheBandsAndFailsOutsideThem)
{
    const KyTurbineZoneTuning band = ReadTuning(kBandTuning);
    KyTurbineZoneTuning squared = band;
    squared.useInvSquareDist = true;
    KyTurbineZoneTuning noOuter = band;
    noOuter.outerTime = 0.0f;
    struct Case
    {
        const KyTurbineZoneTuning* tuning;
        float distance;
        bool pulls;
        float power;
        float time;
    };
    const Case cases[] = {
        {&band, 2.0f, true, 6.0f, 0.75f},     // t = 0.5
        {&squared, 2.0f, true, 4.0f, 0.625f}, // t = 0.25
        {&band, 3.0f, true, 2.0f, 0.5f},      // exactly at the outer range
        {&band, 1.0f, true, 10.0f, 1.0f},     // exactly at the inner range
        {&band, 0.0f, true, 10.0f, 1.0f},
        {&noOuter, 1.0f, true, 10.0f, 1.0f},
        {&noOuter, 1.5f, false, 0.0f, 0.0f},  // an outer time of 0 turns the band off
    };
    for (const Case& c : cases)
    {
        float power = 0.0f;
        float time = 0.0f;
        EXPECT_EQ(c.tuning->Evaluate(c.distance, power, time), c.pulls) << c.distance;
        // Power and time are compared only when a pull is expected; their contents after a refusal
        // are left open.
        if (c.pulls)
        {
            EXPECT_FLOAT_EQ(power, c.power) << c.distance;
            EXPECT_FLOAT_EQ(time, c.time) << c.distance;
        }
    }
    // Distance 0 does not exceed the default inner range of 0, so range alone would not refuse it;
    // a default tuning must still report no pull.
    KyTurbineZoneTuning none;
    float power = 0.0f;
    float time = 0.0f;
    EXPECT_FALSE(none.Evaluate(0.0f, power, time));
}

// Covers the three ways a field gets its value: a missing element keeps the default, a readable
// one replaces it, and an unreadable one leaves it alone. Both "true" and "1" count as true for
// the flags.
TEST(TurbineZoneTuningTest, ReadsEveryElementAndKeepsMissingOnes)
{
    const KyTurbineZoneTuning empty = ReadTuning("");
    EXPECT_FALSE(empty.IsValid());
    EXPECT_FALSE(empty.HasExpulsion());
    EXPECT_EQ(empty.innerRange, 0.0f);

    const KyTurbineZoneTuning full = ReadTuning(std::string(kBandTuning) +
                                                "<expulsionrange>0.5</expulsionrange><expulsionpower>5</expulsionpower>"
                                                "<expulsionangle>-45</expulsionangle><expulsiontime>0.25</expulsiontime>"
                                                "<useinvsquaredist>true</useinvsquaredist><pulloffground>1</pulloffground>");
    EXPECT_TRUE(full.IsValid());
    EXPECT_TRUE(full.HasExpulsion());
    EXPECT_FLOAT_EQ(full.outerPower, 2.0f);
    EXPECT_FLOAT_EQ(full.expulsionRange, 0.5f);
    EXPECT_FLOAT_EQ(full.expulsionAngle, -45.0f);
    EXPECT_FLOAT_EQ(full.expulsionTime, 0.25f);
    EXPECT_TRUE(full.useInvSquareDist);
    EXPECT_TRUE(full.pullOffGround);

    // Expulsion power without a time is no expulsion; a bad number keeps the default.
    const KyTurbineZoneTuning halfThrow =
        ReadTuning("<innerrange>x</innerrange><expulsionpower>5</expulsionpower><expulsiontime>0</expulsiontime>");
    EXPECT_FALSE(halfThrow.HasExpulsion());
    EXPECT_EQ(halfThrow.innerRange, 0.0f);
}

// A zone (a body whose main volume is centred at (10, 0)) and characters with
// turbine targets that answer the health and underground questions as told.
class TurbineTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    // Test-side record of one target. The recorder component reads alive and underground through a
    // pointer to this record at the time of each query, so a test can flip them between ticks.
    struct Target
    {
        KyEntity* entity = nullptr;
        bool alive = true;
        bool underground = false;
        KyTurbineTargetComponent* component = nullptr;
    };

    // The two component types must be registered before BuildZone or AddTarget runs, since Build
    // creates components from the XML element names. The recorder is installed here too, so that
    // it catches the first move sent.
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        KyComponentFactory::RegisterCreateFunction("turbinezone", &KyTurbineZoneComponent::Create);
        KyComponentFactory::RegisterCloneFunction("turbinezone", &KyTurbineZoneComponent::Clone);
        KyComponentFactory::RegisterCreateFunction("turbinetarget", &KyTurbineTargetComponent::Create);
        KyComponentFactory::RegisterCloneFunction("turbinetarget", &KyTurbineTargetComponent::Clone);
        KyGameServices::Get().m_replicationManager = &m_replication;
    }
    void TearDown() override
    {
        // The services object outlives the fixture while m_replication is a member of it, so the
        // pointer is cleared before the fixture is destroyed.
        KyGameServices::Get().m_replicationManager = nullptr;
        ComponentCollisionFixture::TearDown();
    }
    // The offset between entity and volume centre shows which point the zone pulls toward. A
    // target at x = 8 is 2 units from the centre and gets power 6; measured from the entity it
    // would be 1 unit away and get 10.
    KyTurbineZoneComponent* BuildZone(const std::string& tuning, bool activate = true)
    {
        // The entity stands at (9, 0); its volume's centre is one unit to the right.
        KyEntity* zone = Build("<collision serial='1'><body/><shapes><shape><category>terrain</category>"
                               "<type>circle</type><center><x>1</x><y>0</y></center><radius>0.5</radius></shape>"
                               "</shapes></collision><turbinezone>" + tuning + "</turbinezone>",
                               Math::KyVector2(9.0f, 0.0f));
        auto* component = zone->GetComponent<KyTurbineZoneComponent>();
        EXPECT_NE(component, nullptr);
        if (activate)
            Activate(zone, true);
        return component;
    }
    // Switches a zone through its entity's message handling, as game code would, and requires both
    // the return value and the handled flag to confirm that a component took the message.
    static void Activate(KyEntity* zone, bool on)
    {
        KyEntityMessage message(0);
        KyTurbineZoneMessage::MakeActivate(message, on);
        EXPECT_EQ(zone->HandleMessage(message), kMsgResultHandled);
        EXPECT_TRUE(message.HasFlag(KyEntityMessage::kFlagHandled));
    }
    // Builds a dynamic body with a turbine target, then adds a component that answers the
    // eligibility queries. By default the target is alive and above ground, so it can be pulled
    // unless the test changes that.
    Target* AddTarget(float x, float y = 0.0f, const std::string& targetXml = "<turbinetarget/>")
    {
        // Allocated on the heap because the lambda below keeps this pointer: growing m_targets
        // moves the owning pointers but not the records themselves.
        auto* target = new Target();
        m_targets.emplace_back(target);
        target->entity = Build("<collision serial='1'><body><dynamic>true</dynamic></body><shapes><shape>"
                               "<primary>true</primary><category>playercollide</category><type>circle</type>"
                               "<radius>0.25</radius></shape></shapes></collision>" + targetXml,
                               Math::KyVector2(x, y));
        auto* recorder = new KyEntityTest::RecordingComponent("answers", 0);
        // A handled result means yes and a not-handled result means no. Other messages get not
        // handled, so this component claims nothing else sent to the entity.
        recorder->m_onMessage = [target](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("HealthIsAlive"))
                return int32_t(target->alive ? kMsgResultHandled : kMsgResultNotHandled);
            if (m.GetId() == KyHash::Compute("QueryCharacterUnderground"))
                return int32_t(target->underground ? kMsgResultHandled : kMsgResultNotHandled);
            return int32_t(kMsgResultNotHandled);
        };
        target->entity->AddComponent(recorder);
        target->component = target->entity->GetComponent<KyTurbineTargetComponent>();
        EXPECT_NE(target->component, nullptr);
        return target;
    }
    // Runs one frame by broadcasting the tick to its subscribers. The frame time travels as the
    // argument and the paused flag as the result, which the zone reads before doing anything. No
    // physics step runs, so positions change only when a test sets them.
    void PostTick(float dt = 0.5f, bool paused = false)
    {
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(dt);
        tick.SetResult(paused);
        KyEntityMgr::PeekInstance()->SendMsgToSubscribers(tick);
    }
    // Returns a reference into the collision component, so the values seen through it can change
    // with the next tick or completion message.
    static const tCharMotionTurbineMove& MoveOf(const Target* target)
    {
        return CollisionOf(target->entity)->GetTurbineMove();
    }
    // Stands in for the collision component reporting that a turbine move has run out. Without
    // physics steps nothing in these tests would send it otherwise.
    static void Complete(Target* target)
    {
        KyEntityMessage done(KyHash::Compute("Collision.NotifyCharMotionTurbineMoveComplete"));
        EXPECT_EQ(target->entity->HandleMessage(done), kMsgResultHandled);
    }

    TzRecordingReplication m_replication;
    std::vector<std::unique_ptr<Target>> m_targets;
};

// Checks the three gates in turn: zone off, tick paused, then a running tick that pulls. The decay
// of 6 / 0.75 = 8 per second uses up the strength of 6 in exactly the blended time.
TEST_F(TurbineTest, AZoneSwitchedOnPullsTargetsTowardItsVolumeCentre)
{
    KyTurbineZoneComponent* zone = BuildZone(kBandTuning, false);
    Target* near = AddTarget(8.0f);  // two units left of the centre (10, 0)
    PostTick();
    EXPECT_EQ(near->component->GetState(), KyTurbineTargetComponent::kStateFree) << "not switched on";
    Activate(zone->GetEntity(), true);
    EXPECT_TRUE(zone->IsActive());
    PostTick(0.5f, true);
    EXPECT_EQ(near->component->GetState(), KyTurbineTargetComponent::kStateFree) << "paused";

    PostTick();
    EXPECT_EQ(near->component->GetState(), KyTurbineTargetComponent::kStatePulled);
    EXPECT_FALSE(near->component->IsPulledTowardNegativeX());
    const tCharMotionTurbineMove& move = MoveOf(near);
    EXPECT_NEAR(move.directionX, 1.0f, 1e-5f);
    EXPECT_NEAR(move.directionY, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(move.strength, 6.0f);       // power at distance 2
    EXPECT_FLOAT_EQ(move.decay, 6.0f / 0.75f);  // power / time
    EXPECT_FLOAT_EQ(move.scale, 1.0f);          // no ramp time: full at once

    // The zone goes off first, so that the tick after completion cannot start a new pull and the
    // target stays free with its ramp back at 0.
    Activate(zone->GetEntity(), false);
    Complete(near);
    PostTick();
    EXPECT_EQ(near->component->GetState(), KyTurbineTargetComponent::kStateFree);
    EXPECT_EQ(near->component->GetRamp(), 0.0f);
}

TEST_F(TurbineTest, TheOuterRangeIsTheLastDistancePulledAndRefusedTargetsAreLeftAlone)
{
    BuildZone(kBandTuning);
    Target* atEdge = AddTarget(7.0f);       // exactly at the outer range
    Target* beyond = AddTarget(6.99f);
    // The refused targets at x = 9 stand 1 unit from the centre, well within reach, so only their
    // health, underground or authority state can be what keeps them free.
    Target* dead = AddTarget(9.0f);
    dead->alive = false;
    Target* underground = AddTarget(9.0f);
    underground->underground = true;
    Target* remote = AddTarget(9.0f);
    remote->entity->SetAuthorityState(kEntityAuthorityRemote);
    // Requested authority is treated like local ownership here, unlike remote authority, which
    // leaves the move to the owning peer. Standing right of the centre, this target also covers a
    // pull toward negative x.
    Target* requested = AddTarget(11.0f);
    requested->entity->SetAuthorityState(kEntityAuthorityRequested);
    PostTick();
    EXPECT_EQ(atEdge->component->GetState(), KyTurbineTargetComponent::kStatePulled);
    EXPECT_FLOAT_EQ(MoveOf(atEdge).strength, 2.0f);
    EXPECT_FLOAT_EQ(MoveOf(atEdge).decay, 2.0f / 0.5f);
    for (const Target* t : {beyond, dead, underground, remote})
    {
        EXPECT_EQ(t->component->GetState(), KyTurbineTargetComponent::kStateFree);
        EXPECT_EQ(MoveOf(t).strength, 0.0f);
    }
    EXPECT_EQ(requested->component->GetState(), KyTurbineTargetComponent::kStatePulled);
    EXPECT_TRUE(requested->component->IsPulledTowardNegativeX());
    EXPECT_FLOAT_EQ(MoveOf(requested).strength, 10.0f);  // within the inner range
}

// An inner time of 0 disables the inner band even at distance 0.5, inside the inner range. Neither
// a state change nor a replicated move may result.
TEST_F(TurbineTest, AZoneThatCannotPullBroadcastsNothing)
{
    BuildZone("<innerrange>1</innerrange><innerpower>10</innerpower><innertime>0</innertime>");
    Target* target = AddTarget(9.5f);
    PostTick();
    EXPECT_EQ(target->component->GetState(), KyTurbineTargetComponent::kStateFree);
    EXPECT_TRUE(m_replication.m_sent.empty());
}

// A ramp time of 2 seconds is stored as its inverse, 0.5 per second, so each half-second tick adds
// 0.25. The fourth tick reaches 1 and the fifth shows that the ramp is capped there.
TEST_F(TurbineTest, TheRampBuildsOverThePullRampTimeAndPullsReachPeersEverySecondFrame)
{
    BuildZone(kBandTuning);
    Target* target = AddTarget(8.0f, 0.0f, "<turbinetarget><pullramptime>2</pullramptime></turbinetarget>");
    EXPECT_FLOAT_EQ(target->component->GetRampRate(), 0.5f);
    std::vector<float> ramps;
    for (int i = 0; i < 5; ++i)
    {
        PostTick(0.5f);
        ramps.push_back(MoveOf(target).scale);
    }
    EXPECT_EQ(ramps, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f, 1.0f}));
    // Frames 1, 3 and 5 go to the peers.
    ASSERT_EQ(m_replication.m_sent.size(), 3u);
    EXPECT_FLOAT_EQ(m_replication.m_sent[0].move.scale, 0.25f);
    EXPECT_FLOAT_EQ(m_replication.m_sent[1].move.scale, 0.75f);
    EXPECT_FALSE(m_replication.m_sent[2].expulsion);

    // The clone keeps the ramp rate only.
    KyComponentBase* copy = KyTurbineTargetComponent::Clone(target->component);
    // The source has a full ramp by now, so a ramp of 0 on the copy proves that running state is
    // not carried over. The caller owns the clone and deletes it.
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(static_cast<KyTurbineTargetComponent*>(copy)->GetRampRate(), 0.5f);
    EXPECT_EQ(static_cast<KyTurbineTargetComponent*>(copy)->GetRamp(), 0.0f);
    delete copy;
}

// A throw needs two things: the target was already being pulled, and it is now inside the
// expulsion range. The first target meets only the second condition, the other one meets both.
TEST_F(TurbineTest, OnlyATargetBeingPulledIsExpelledAndAlwaysReachesThePeers)
{
    BuildZone(std::string(kBandTuning) +
              "<expulsionrange>0.5</expulsionrange><expulsionpower>8</expulsionpower>"
              "<expulsionangle>-60</expulsionangle><expulsiontime>0.5</expulsiontime>");
    // Already inside the expulsion range when the zone switches on: pulled, not thrown.
    Target* inside = AddTarget(10.25f);
    PostTick();
    EXPECT_EQ(inside->component->GetState(), KyTurbineTargetComponent::kStatePulled);
    EXPECT_FLOAT_EQ(MoveOf(inside).strength, 10.0f);
    EXPECT_FALSE(m_replication.m_sent.back().expulsion);
    inside->alive = false;  // out of the way of the counts below

    // Pulled from the left, then reaching the centre: thrown on through it, to the right.
    Target* pulled = AddTarget(8.0f);
    PostTick();
    ASSERT_EQ(pulled->component->GetState(), KyTurbineTargetComponent::kStatePulled);
    const size_t before = m_replication.m_sent.size();
    // Moves the target 0.1 past the centre, inside the expulsion range of 0.5. A fresh pull from
    // here would point left, so a throw to the right shows that the earlier pull direction is the
    // one kept.
    pulled->entity->SetPosition(10.1f, 0.0f);
    PostTick();
    EXPECT_EQ(pulled->component->GetState(), KyTurbineTargetComponent::kStateExpelled);
    ASSERT_EQ(m_replication.m_sent.size(), before + 1) << "the throw goes out although the toggle says skip";
    const TzSent& thrown = m_replication.m_sent.back();
    EXPECT_TRUE(thrown.expulsion);
    EXPECT_FLOAT_EQ(thrown.move.directionX, 1.0f);  // cos(-60) > 0, and the pull ran toward +x
    EXPECT_NEAR(thrown.move.directionY, 8.0f * std::sin(-60.0f * 3.14159265f / 180.0f), 1e-4f);
    // The 0.5 is cos(-60), not the expulsion time: strength is the horizontal part of the throw, 8
    // * 0.5 = 4. The next line divides that by the expulsion time of 0.5 to get a decay of 8.
    EXPECT_NEAR(thrown.move.strength, 8.0f * 0.5f, 1e-4f);
    EXPECT_NEAR(thrown.move.decay, 4.0f / 0.5f, 1e-4f);
    EXPECT_EQ(MoveOf(pulled).directionY, 0.0f) << "the collision component keeps a throw horizontal";

    // While expelled no pull is sent; the finished move frees the target.
    pulled->entity->SetPosition(8.0f, 0.0f);
    const size_t thrownCount = m_replication.m_sent.size();
    PostTick();
    PostTick();
    EXPECT_EQ(m_replication.m_sent.size(), thrownCount);
    EXPECT_EQ(pulled->component->GetState(), KyTurbineTargetComponent::kStateExpelled);
    Complete(pulled);
    EXPECT_EQ(pulled->component->GetState(), KyTurbineTargetComponent::kStateFree);
    EXPECT_FALSE(pulled->component->IsPulledTowardNegativeX());
    PostTick();
    EXPECT_EQ(pulled->component->GetState(), KyTurbineTargetComponent::kStatePulled);
}

// The direction to the centre is (1, -1) scaled to length 1, with negative y pointing up. On the
// ground only the vertical part is dropped; the horizontal part stays at about 0.707 and is not
// stretched back to 1.
TEST_F(TurbineTest, ATargetOnTheGroundIsPulledSidewaysUnlessTheZonePullsOffTheGround)
{
    for (const bool offGround : {false, true})
    {
        KyTurbineZoneComponent* zone =
            BuildZone(std::string(kBandTuning) + (offGround ? "<pulloffground>true</pulloffground>" : ""));
        Target* target = AddTarget(9.0f, 1.0f);  // below and left of the centre
        // The ground flag is written straight into the contact data, which needs no floor shape or
        // physics step.
        auto& contacts = const_cast<KyCollisionContactAccumulator&>(CollisionOf(target->entity)->GetContacts());
        contacts.m_onGround = true;
        PostTick();
        const tCharMotionTurbineMove& move = MoveOf(target);
        EXPECT_NEAR(move.directionX, std::sqrt(0.5f), 1e-4f) << offGround;
        if (offGround)
            EXPECT_NEAR(move.directionY, -std::sqrt(0.5f), 1e-4f);
        else
            EXPECT_EQ(move.directionY, 0.0f);
        // Both passes use the same spot, so the old zone is switched off and the old target marked
        // dead; otherwise the first zone could act on the second pass's target.
        Activate(zone->GetEntity(), false);
        target->alive = false;
    }
}

TEST_F(TurbineTest, ZoneTuningIsClonedAndSubscriptionsEndWithTheEntity)
{
    KyTurbineZoneComponent* zone = BuildZone(kBandTuning);
    KyComponentBase* copy = KyTurbineZoneComponent::Clone(zone);
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(static_cast<KyTurbineZoneComponent*>(copy)->GetTuning().outerTime, 0.5f);
    // The source zone is active at this point, so the copy takes the tuning but has to be switched
    // on itself.
    EXPECT_FALSE(static_cast<KyTurbineZoneComponent*>(copy)->IsActive());
    delete copy;

    // A zone without a body pulls toward its own position.
    KyEntity* bare = Build(std::string("<turbinezone>") + kBandTuning + "</turbinezone>", Math::KyVector2(20.0f, 0.0f));
    zone = bare->GetComponent<KyTurbineZoneComponent>();
    ASSERT_NE(zone, nullptr);
    Activate(bare, true);
    // Two units right of the bare zone, but 12 from the centre of the first zone, which is still
    // active and out of reach. The pull measured here can therefore only come from the bare one.
    Target* right = AddTarget(22.0f);
    PostTick();
    EXPECT_NEAR(MoveOf(right).directionX, -1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(MoveOf(right).strength, 6.0f);
    EXPECT_TRUE(right->component->IsPulledTowardNegativeX());

    Target* target = AddTarget(9.0f);
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // The two subscriptions form the chain behind a pull: zones listen to the tick, targets listen
    // to the zones' broadcast. RemoveEntity must end each one, or messages would still be routed
    // to an entity that has left.
    EXPECT_TRUE(entities->IsSubscribed(zone->GetEntityHandle(), KyHash::Compute("PostTick")));
    EXPECT_TRUE(entities->IsSubscribed(target->entity->GetHandle(), KyHash::Compute("TurbineZone.AffectTargets")));
    target->component->RemoveEntity();
    EXPECT_FALSE(entities->IsSubscribed(target->entity->GetHandle(), KyHash::Compute("TurbineZone.AffectTargets")));
    zone->RemoveEntity();
    EXPECT_FALSE(entities->IsSubscribed(bare->GetHandle(), KyHash::Compute("PostTick")));
}
}  // namespace

namespace
{
// The player's alien ships with a turbine target whose pull builds over a
// quarter of a second.
TEST(TurbineShippedTest, ThePlayersAlienIsATurbineTarget)
{
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile((std::string(KY_SOURCE_DIR) + "/data/design/character/duvev.xml").c_str()),
              tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* entity = document.RootElement()->FirstChildElement("entity");
    ASSERT_NE(entity, nullptr);
    const tinyxml2::XMLElement* element = entity->FirstChildElement("turbinetarget");
    ASSERT_NE(element, nullptr);
    // The component is read without an owning entity, so ReadXml must not depend on one.
    KyTurbineTargetComponent target;
    EXPECT_TRUE(target.ReadXml(element));
    EXPECT_FLOAT_EQ(target.GetRampRate(), 4.0f);
}
}  // namespace
