// The FBI sniper and shield guy on their shipped drawings (anim/fbi_units):
// the sniper's aim, laser sight and flight, its AI's shots; the shield guy's
// charge and bash states and its AI's holds, advances, charges and bashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyGameEntityUtils_lists.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/fbi/KyFbiShieldGuyAiComponent.h"
#include "game/actors/fbi/KyFbiSniperAiComponent.h"
#include "game/actors/fbi/KyFbiStateMachineComponent.h"
#include "game/actors/fbi/KyFbiStates.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/components/KyGraphicComponent.h"
#include "game/flow/KyGameComponentUtils.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/engine/ui/KyMenuAnimData.h"
#include "tests/game/actors/KyClipTestSupport.h"
#include "tests/game/actors/KyGenericCharacterTestSupport.h"

using Fbi = KyFbiStateMachineComponent;

namespace
{
// Seconds per tick; timers are checked by counting ticks, for example 18 ticks for 0.3 seconds.
constexpr float kUnitsDt = 1.0f / 60.0f;

// Shared ground for both kinds of agent. A test builds an agent with MakeAgent, gives it a player
// to notice, and then either ticks the whole agent or calls one part alone, so that nothing else
// can change the value being checked. What the agent asks of its health and armory ends up in
// Answer.
class FbiUnitsTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
        m_clips.Init();
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        KyMenuAnimData::AddFile("anim/fbi_units", "fbi_units");
        // The AIs draw random durations; a fixed seed gives every run the same draws.
        KyRandNumManager::GetInstance()->SetSeed(140u);
    }
    void TearDown() override
    {
        // Players registered by a test are kept outside the fixture and would otherwise be targets
        // in the next one.
        KyGameEntityUtils::ClearPlayerCharacters();
        ComponentCollisionFixture::TearDown();
        m_clips.Shutdown();
        KyResourceManager::GetInstance()->ClearResources();
        KyVxaReferenceTable::DestroyInstance();
    }

    // An agent on the shipped drawing standing on the ground, with its role's
    // AI and tunables and, last, a recorder that answers that it lives and
    // counts what it is sent.
    KyEntity* MakeAgent(const std::string& asset, const std::string& ai, const std::string& machine,
                        const std::string& tunables, const Math::KyVector2& at = {0.0f, 0.0f})
    {
        // Tests with several cases make several agents, but the ground is wanted once. A new
        // fixture object serves each test, so the flag starts out false again.
        if (!m_ground)
        {
            BuildGround(-100.0f, 100.0f, 0.5f);
            m_ground = true;
        }
        // The circle's radius of 0.5 matches the 0.5 given for the ground, so an agent made at y =
        // 0 is standing from the start. A run speed of 2 is the base that the charge multiplies.
        KyEntity* agent =
            Build("<graphic><asset>" + asset + "</asset></graphic>"
                  "<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation></body>"
                  "<shapes><shape><primary>true</primary><category>enemycollide</category><mask>terrain,platform</mask>"
                  "<type>circle</type><radius>0.5</radius></shape></shapes></collision>"
                  "<movementstats><runspeed>2</runspeed></movementstats>"
                  "<fbistatemachine serial='7'>" + machine + "</fbistatemachine>" + ai +
                      "<tunablevars>" + tunables + "</tunablevars>",
                  at);
        auto* recorder = new KyEntityTest::RecordingComponent("recorder", 100);
        recorder->m_onMessage = [this](KyEntityMessage& message) { return Answer(message); };
        agent->AddComponent(recorder);
        // After one physics step the agent is forced to "idle", so that a test starts from there
        // whatever state the machine had begun in.
        Step();
        Stand(agent);
        return agent;
    }
    // Being alive is told by "handled" alone, whereas permission to shoot is told by the result: a
    // refusal is still handled, with m_canShoot as false.
    int32_t Answer(KyEntityMessage& message)
    {
        const uint32_t id = message.GetId();
        ++m_counts[id];
        if (id == KyHash::Compute("HealthIsAlive"))
            return kMsgResultHandled;
        if (id == KyHash::Compute("CanRequestShoot"))
        {
            message.SetResult(m_canShoot);
            return kMsgResultHandled;
        }
        // The sweep is noted but left unhandled. A message without sweep data gives a null pointer
        // and is passed over.
        if (id == KyHash::Compute("ArmoryRequestMeleeSweepAttack"))
            if (const auto* sweep = KyArmoryMessage::GetMeleeSweepAttackInfo(message))
                m_sweeps.push_back({sweep->start, sweep->end});
        return kMsgResultNotHandled;
    }
    int Count(const char* name) const
    {
        const auto found = m_counts.find(KyHash::Compute(name));
        return found != m_counts.end() ? found->second : 0;
    }
    // A living player character the agents may choose.
    KyEntity* MakePlayer(const Math::KyVector2& at)
    {
        KyEntity* player = Build("", at);
        auto* health = new KyEntityTest::RecordingComponent("health", 10);
        // The lambda keeps the handle by value, so it does not depend on the local variable that
        // ends with this call.
        const KyEntityHandle handle = player->GetHandle();
        health->m_onMessage = [handle](KyEntityMessage& message) {
            if (message.GetId() == KyHash::Compute("FindFbiTargetEntities"))
            {
                // The candidate is appended to the asker's own list, so several players can answer
                // the same search.
                if (auto* list = message.GetArgument<KyFbiTargetCandidateList*>())
                    list->push_back({handle, 1});
                return int32_t(kMsgResultHandled);
            }
            // Handling is the whole answer to both questions: the player is alive and stands on
            // the ground, wherever a test puts it.
            const bool answered = message.GetId() == KyHash::Compute("HealthIsAlive") ||
                                  message.GetId() == KyHash::Compute("RequestIsOnGround");
            return int32_t(answered ? kMsgResultHandled : kMsgResultNotHandled);
        };
        player->AddComponent(health);
        // Agents may find a player in two ways, by the broadcast search, which needs this
        // subscription, and through the registry filled on the next line.
        KyEntityMgr::GetInstance()->SubscribeToMsg(handle, KyHash::Compute("FindFbiTargetEntities"));
        KyGameEntityUtils::RegisterPlayerCharacter(handle);
        return player;
    }
    // A solid block whose left side stands at x.
    void BuildWall(float x, float y)
    {
        // The half width is 1 and the middle is at x + 1, so the left side is at x. The block
        // reaches 4 units above and below y.
        Build("<collision serial='1'><body/><shapes><shape><category>terrain</category>"
              "<mask>playercollide,enemycollide</mask><type>box</type><halfextent><x>1</x><y>4</y></halfextent>"
              "</shape></shapes></collision>",
              Math::KyVector2(x + 1.0f, y));
    }
    // The agent's state machine, through which tests reach its states and send it orders.
    static Fbi* MachineOf(KyEntity* agent) { return agent->GetComponent<Fbi>(); }
    // Back to standing at once (the change a peer's replay makes).
    static void Stand(KyEntity* agent)
    {
        MachineOf(agent)->ApplyRemoteState("idle");
        ASSERT_EQ(Top(MachineOf(agent)), "idle");
    }
    static std::string Top(const Fbi* machine)
    {
        // Building a std::string from a null pointer is undefined, so a machine with no top state
        // gives an empty name.
        return machine->GetTopStateName() != nullptr ? machine->GetTopStateName() : "";
    }
    // Steps the world and ticks every component, AI included. It sends no "PostTick"; a test that
    // needs one calls PostTick itself.
    void Tick(KyEntity* agent, int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
        {
            Step();
            for (KyComponentBase* component : agent->GetComponents())
                component->Tick(kUnitsDt);
        }
    }
    // The PostTick of the agent's top state (the machine's "PostTick").
    static void PostTick(KyEntity* agent)
    {
        // The message goes straight to the machine, so neither the AI nor the recorder sees it.
        KyEntityMessage post(KyHash::Compute("PostTick"));
        post.SetArgument(kUnitsDt);
        post.SetResult(false);
        MachineOf(agent)->HandleMessage(post);
    }

    KyClipTestBuilder m_clips;
    bool m_ground = false;
    // What the armory answers to "CanRequestShoot"; read at the moment of asking, so it can be
    // changed from case to case.
    bool m_canShoot = true;
    std::map<uint32_t, int> m_counts;
    struct Sweep
    {
        Math::KyVector2 start;
        Math::KyVector2 end;
    };
    // The start and end of each melee sweep, in the order the agent asked for them.
    std::vector<Sweep> m_sweeps;
};

// --- the sniper ------------------------------------------------------------------------------

class FbiSniperTest : public FbiUnitsTest
{
protected:
    KyEntity* MakeSniper(const std::string& machine = "", const std::string& tunables = "",
                         const Math::KyVector2& at = {0.0f, 0.0f})
    {
        return MakeAgent("agent_sniper", "<fbisniperai/>", machine, tunables, at);
    }
    static Fbi::StateSniperShoot* Shoot(KyEntity* agent)
    {
        // The cast is unchecked: it relies on the sniper's role having put a StateSniperShoot
        // under this name, so it must not be used on other agents.
        return static_cast<Fbi::StateSniperShoot*>(MachineOf(agent)->FindState("snipershoot"));
    }
};

TEST_F(FbiSniperTest, TheSniperGetsItsOwnIdleAndTheAimTimeNeverFallsUnderAFiftiethOfASecond)
{
    struct Case
    {
        const char* aimTime;
        float expected;
    };
    // The aim time has a floor of 0.05 seconds: 0.2 passes unchanged, while 0.01 and even -2
    // become 0.05, so the timer can never start at or below zero.
    const Case cases[] = {{"1.5", 1.5f}, {"0.2", 0.2f}, {"0.01", 0.05f}, {"-2", 0.05f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.aimTime);
        KyEntity* sniper = MakeSniper(std::string("<aimtime>") + c.aimTime + "</aimtime>");
        EXPECT_EQ(MachineOf(sniper)->GetRole(), Fbi::kRoleSniper);
        EXPECT_NE(dynamic_cast<Fbi::StateSniperIdle*>(MachineOf(sniper)->FindState("idle")), nullptr);
        // StartShot is called directly and nothing is ticked afterwards, so the timer still holds
        // its full starting value.
        Shoot(sniper)->StartShot();
        EXPECT_FLOAT_EQ(Shoot(sniper)->m_aimTimer, c.expected);
    }
}

TEST_F(FbiSniperTest, TheAimClosesTheGapToTheTargetByTheAimSpeedEachTick)
{
    struct Case
    {
        const char* speed;
        float gapFactor;  // the gap kept by each tick
    };
    // A tick keeps 1 minus the speed of the gap. From 8, a speed of 0.5 leaves 4, 2 and 1, and
    // 0.25 leaves 6, 4.5 and 3.375. A speed of 1 is on the target at once, and 0 never moves.
    const Case cases[] = {{"0.5", 0.5f}, {"1", 0.0f}, {"0", 1.0f}, {"0.25", 0.75f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.speed);
        KyEntity* sniper = MakeSniper(std::string("<sniperaimspeed>") + c.speed + "</sniperaimspeed>");
        KyEntity* target = Build("", {10.0f, 0.0f});
        Fbi* machine = MachineOf(sniper);
        // The target has to be set before StartShot, which puts the aim straight onto it; without
        // that there would be no known starting point for the gap.
        machine->SetSniperTarget(target->GetHandle(), false);
        Fbi::StateSniperShoot* shoot = Shoot(sniper);
        shoot->StartShot();
        ASSERT_FLOAT_EQ(shoot->m_aim.x, 10.0f);
        // The target moves in height alone, so the whole gap of 8 is in y and x stays at 10.
        target->SetPosition(10.0f, -8.0f);
        float gap = 8.0f;
        for (int tick = 0; tick < 3; ++tick)
        {
            EXPECT_EQ(shoot->TrackTarget(), 0);
            gap *= c.gapFactor;
            EXPECT_NEAR(shoot->m_aim.y - (-8.0f), gap, 1e-4f) << "tick " << tick;
        }
        EXPECT_GT(sniper->GetScale().x, 0.0f) << "it faces the aim";
    }
}

TEST_F(FbiSniperTest, ATargetAtExactlyTheFleeDistanceMakesTheSniperRunTowardsItsSide)
{
    struct Case
    {
        float dx;
        int32_t code;
    };
    // Code 1 stands for a target on the right, 2 for one on the left and 0 for staying. The limit
    // itself belongs to the flight: 2.0 runs and 2.01 does not.
    const Case cases[] = {{2.0f, 1}, {-2.0f, 2}, {2.01f, 0}, {-2.01f, 0}, {0.5f, 1}};
    KyEntity* sniper = MakeSniper("", "<sniperfleedistance>2</sniperfleedistance>");
    // Read back after MakeSniper, whose physics step may have shifted the agent slightly; the
    // exact limit is then measured from where it really stands.
    const float x = sniper->GetPosition().x;
    const float y = sniper->GetPosition().y;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dx);
        EXPECT_EQ(Fbi::StateSniperIdle::FleeCode(*MachineOf(sniper), Math::KyVector2(x + c.dx, y)), c.code);
    }

    // Through the running game: the AI's player just inside the distance on
    // the left.
    MakePlayer({x - 1.9f, y});
    auto* ai = sniper->GetComponent<KyFbiSniperAiComponent>();
    // Two ticks are enough for the AI to choose the player and for the machine to go from "idle"
    // into the flight.
    Tick(sniper, 2);
    ASSERT_TRUE(ai->GetTarget().IsValid());
    EXPECT_EQ(Top(MachineOf(sniper)), "sniperflee");
    const auto* flee = static_cast<const Fbi::StateSniperFlee*>(MachineOf(sniper)->FindState("sniperflee"));
    EXPECT_FLOAT_EQ(flee->m_direction, -1.0f);
    EXPECT_LT(sniper->GetScale().x, 0.0f) << "it runs to the left, the side its target is on";
    // After "sniperfleetime" (1 s) it aims again.
    Tick(sniper, 61);
    // 61 ticks are one more than the second of flight, so the change is due even if the last tick
    // falls just short of it.
    EXPECT_EQ(Top(MachineOf(sniper)), "snipershoot");
}

TEST_F(FbiSniperTest, ALaserBlockedThreeUnitsAheadIsDrawn288PixelsLong)
{
    KyEntity* sniper = MakeSniper();
    KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(sniper->GetHandle());
    ASSERT_NE(clip, nullptr);
    const KyMovieClipRef sight = clip->FindDescendantByName("lasersight");
    ASSERT_TRUE(sight.IsValid()) << "agent_sniper has its laser point";
    // The laser's own point in the world, not the agent's position: the wall is placed and the
    // length measured from here.
    Math::KyVector3 from;
    sight.GetWorldPosition(from);
    Fbi::StateSniperShoot* shoot = Shoot(sniper);
    // Sets by hand what a running shot would have: a level aim, time left on the timer and no
    // bullet gone yet. No target is needed that way.
    shoot->m_aimAngle = 0.0f;
    shoot->m_aimTimer = 1.0f;
    shoot->m_fired = false;
    shoot->UpdateLaserSight();
    EXPECT_NEAR(shoot->m_beamLength, Fbi::StateSniperShoot::kLaserReach, 1e-3f) << "nothing in the way";

    BuildWall(from.x + 3.0f, from.y);
    // The wall was built after the last step, so the world is stepped once before the laser is
    // measured again.
    Step();
    shoot->UpdateLaserSight();
    EXPECT_NEAR(shoot->m_beamLength, 3.0f, 1e-3f);
    // The drawn length follows from the scale: 3 units at 96 pixels each are 288 pixels, and 288
    // is 0.48 of 600, the length at a scale of 1.
    EXPECT_NEAR(Fbi::StateSniperShoot::LaserScale(shoot->m_beamLength), 0.48f, 1e-4f);
    // The state was never entered, so no leaving of it will give the laser up; the test has to do
    // so itself.
    shoot->ReleaseLaserSight();
}

TEST_F(FbiSniperTest, TheAiShootsOnlyBetweenTheFireAndAimDistancesAndWaitsLessAfterARefusal)
{
    struct Case
    {
        float dx;
        bool canShoot;
        int shots;
        float timer;  // the shot timer after the attempt
    };
    const Case cases[] = {
        {5.0f, true, 1, 2.5f},     // in range: the state machine's "shotcooldown"
        {20.0f, true, 0, 0.3f},    // beyond "aimmaxdistance" (14): checks again in 0.3 s
        {5.0f, false, 0, 0.15f},   // the armory refuses: again in 0.15 s
    };
    // One player serves all cases and is moved to the wanted distance from each new sniper.
    KyEntity* player = MakePlayer({0.0f, 0.0f});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dx);
        m_canShoot = c.canShoot;
        KyEntity* sniper = MakeSniper("<aimmaxdistance>14</aimmaxdistance><shotcooldown>2.5</shotcooldown>");
        player->SetPosition(sniper->GetPosition().x + c.dx, sniper->GetPosition().y);
        auto* ai = sniper->GetComponent<KyFbiSniperAiComponent>();
        // The first attempt comes 0.3 s after the start.
        for (int i = 0; i < 17; ++i)
            ai->Tick(kUnitsDt);
        // 17 ticks come to 0.283 seconds, just short of 0.3; the 18th reaches it. Only the AI is
        // ticked, so neither the distance nor the machine's state can change on the way.
        EXPECT_EQ(ai->GetShotCount(), 0u);
        ai->Tick(kUnitsDt);
        EXPECT_EQ(int(ai->GetShotCount()), c.shots);
        // No tick follows the attempt, so the timer shows exactly the wait it chose: the full
        // cooldown after a shot, 0.3 seconds when out of range, and 0.15 when the armory refused.
        EXPECT_NEAR(ai->GetShotTimer(), c.timer, 1e-4f);
        // The order to shoot changes the state inside the AI's own Tick; the machine has not been
        // ticked at all.
        EXPECT_EQ(Top(MachineOf(sniper)), c.shots > 0 ? "snipershoot" : "idle");
    }
}

TEST_F(FbiSniperTest, ASniperTakesASpotOnlyAfterLanding)
{
    // It stands at x = 3 so that an untouched spot, still at 0, can be told from one taken where
    // it stands.
    KyEntity* grounded = MakeSniper("", "", {3.0f, 0.0f});
    auto* ai = grounded->GetComponent<KyFbiSniperAiComponent>();
    Tick(grounded, 30);
    EXPECT_FLOAT_EQ(ai->GetSpot().x, 0.0f) << "spawned on the ground, it takes no spot";
    EXPECT_FALSE(ai->IsWalkingToSpot());

    // This one starts 4 units above the others, so it is in the air although its state is "idle".
    // Two seconds give it time to fall and land.
    KyEntity* dropped = MakeSniper("", "", {6.0f, -4.0f});
    auto* droppedAi = dropped->GetComponent<KyFbiSniperAiComponent>();
    Tick(dropped, 120);
    EXPECT_NEAR(droppedAi->GetSpot().x, 6.0f, 0.25f) << "the spot is where it came down";
    EXPECT_NEAR(droppedAi->GetSpot().y, dropped->GetPosition().y, 0.25f);
    EXPECT_FALSE(droppedAi->IsWalkingToSpot()) << "a spot within a quarter unit is reached at once";
}

// --- the shield guy -----------------------------------------------------------------------------

class FbiShieldGuyTest : public FbiUnitsTest
{
protected:
    KyEntity* MakeShieldGuy(const std::string& tunables = "", const Math::KyVector2& at = {0.0f, 0.0f})
    {
        // The view is set by hand, 60 units wide and 40 high around the origin and marked valid,
        // so the AI's decisions do not depend on a camera. The top is the smaller y because y
        // grows downwards.
        KyEntity* agent = MakeAgent("agent_shieldguy", "<fbishieldguyai/>", "", tunables, at);
        KyBounds2D view;
        view.m_left = -30.0f;
        view.m_right = 30.0f;
        view.m_top = -20.0f;
        view.m_bottom = 20.0f;
        view.m_valid = true;
        agent->GetComponent<KyFbiShieldGuyAiComponent>()->SetViewBounds(view);
        return agent;
    }
    // "EnemyTackleCharge": the wind-up, played out, leads into the charge.
    void StartCharge(KyEntity* agent)
    {
        // The order goes to the machine and not to the AI, so the AI's own count of charges and
        // its mode are left alone.
        KyEntityMessage charge(KyHash::Compute("EnemyTackleCharge"));
        MachineOf(agent)->HandleMessage(charge);
        ASSERT_EQ(Top(MachineOf(agent)), "shieldguychargetell");
        // Stopping the "guy" clip stands for the wind-up having played to its end; the next tick
        // of the machine sees this and moves on to the charge.
        KyGameEntityUtils::GetEntityMovieClipObject(agent->GetHandle())->GetChildByName("guy").Stop();
        Step();
        MachineOf(agent)->Tick(kUnitsDt);
        ASSERT_EQ(Top(MachineOf(agent)), "shieldguycharge");
    }
    // Where the agent's front stands in x, with no extra distance added; the bash measures its
    // reach from here.
    static float FrontEdge(KyEntity* agent) { return KyStateMachineUtils::GetFrontEdge(agent->GetHandle(), 0.0f); }
};

TEST_F(FbiShieldGuyTest, TheChargeRampsFromHalfToTenTimesTheRunSpeedOverTwoAndAHalfSeconds)
{
    struct Case
    {
        float seconds;
        float multiplier;
    };
    const Case cases[] = {{0.0f, 0.5f}, {1.25f, 5.25f}, {2.5f, 10.0f}, {3.0f, 10.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        // The first argument is the time left, not the time gone. Halfway, with 1.25 of 2.5
        // seconds left, the result is 0.5 + 0.5 * (10 - 0.5) = 5.25. After 3 seconds the time left
        // is held at 0, which gives 10.
        EXPECT_NEAR(Fbi::StateShieldGuyCharge::Multiplier(2.5f - std::min(c.seconds, 2.5f), 2.5f, 0.5f, 10.0f),
                    c.multiplier, 1e-4f);
    }
    // In the running state: the multiplier of the tick at 1.25 s.
    KyEntity* agent = MakeShieldGuy("<chargefulldistance>1000</chargefulldistance>");
    // With a full distance of 1000 the charge cannot end by distance while the ramp is being read.
    StartCharge(agent);
    const auto* state = static_cast<const Fbi::StateShieldGuyCharge*>(MachineOf(agent)->FindState("shieldguycharge"));
    Tick(agent);
    // The first tick still shows 0.5, because the multiplier is worked out from the time left
    // before that tick is taken off. The 75 ticks that follow therefore land on 1.25 seconds
    // exactly.
    EXPECT_NEAR(state->m_multiplier, 0.5f, 1e-4f);
    Tick(agent, 75);
    EXPECT_NEAR(state->m_multiplier, 5.25f, 1e-3f);
}

TEST_F(FbiShieldGuyTest, AChargeEndsAfterItsFullDistanceOrAQuarterSecondWithoutProgress)
{
    // Free: it ends once it has come 8.5 units.
    KyEntity* free = MakeShieldGuy();
    StartCharge(free);
    const float start = free->GetPosition().x;
    int ticks = 0;
    // The limit of 600 ticks, ten seconds, ends the loop if the charge never does; the check of
    // the state then fails.
    while (Top(MachineOf(free)) == "shieldguycharge" && ticks < 600)
    {
        Tick(free);
        ++ticks;
    }
    EXPECT_EQ(Top(MachineOf(free)), "shieldguychargeend");
    EXPECT_GE(free->GetPosition().x - start, 8.5f);
    // The end is noticed by the tick that crosses 8.5, so some overshoot is allowed. At the top
    // speed of 2 * 10 = 20 units a second, one tick covers a third of a unit.
    EXPECT_LT(free->GetPosition().x - start, 9.5f);

    // Against a wall: 0.25 s after it stops gaining ground.
    KyEntity* blocked = MakeShieldGuy("", {40.0f, 0.0f});
    // The wall's side is one unit ahead of the agent's middle. With a radius of 0.5 it can gain
    // about half a unit, far too little for the full distance to end the charge.
    BuildWall(41.0f, 0.0f);
    StartCharge(blocked);
    int stuckTicks = 0;
    float last = blocked->GetPosition().x;
    ticks = 0;
    while (Top(MachineOf(blocked)) == "shieldguycharge" && ticks < 600)
    {
        Tick(blocked);
        ++ticks;
        // Any gain sets the count back to 0, so what remains at the end is the last unbroken run
        // without progress.
        stuckTicks = blocked->GetPosition().x - last <= 0.0f ? stuckTicks + 1 : 0;
        last = blocked->GetPosition().x;
    }
    EXPECT_EQ(Top(MachineOf(blocked)), "shieldguychargeend");
    EXPECT_LT(blocked->GetPosition().x, 41.0f);
    // A quarter second is 15 ticks; two ticks either way are allowed, since the test and the state
    // may not count the same first tick.
    EXPECT_NEAR(float(stuckTicks) * kUnitsDt, 0.25f, 2.0f * kUnitsDt);
}

TEST_F(FbiShieldGuyTest, TheBashSweepsOnFramesTwentyToTwentyTwoEachHalfAUnitHigher)
{
    KyEntity* agent = MakeShieldGuy();
    KyEntityMessage bash(KyHash::Compute("EnemyMeleeAttack"));
    MachineOf(agent)->HandleMessage(bash);
    ASSERT_EQ(Top(MachineOf(agent)), "shieldguymelee");
    // The bash is the "guy" child's clip: the frames the state reads.
    KyMovieClipRef guy = KyGameEntityUtils::GetEntityMovieClipObject(agent->GetHandle())->GetChildByName("guy");
    // The loop below jumps as far as frame 24, so the clip must have that many.
    ASSERT_GE(guy.GetTotalFrames(), 24);
    for (uint16_t frame = 18; frame <= 24; ++frame)
    {
        // The frame is set by hand and followed by one PostTick, so the state sees every frame
        // from 18 to 24 exactly once. Frames 18, 19, 23 and 24 must add no sweep.
        guy.GotoAndPlay(frame);
        PostTick(agent);
    }
    ASSERT_EQ(m_sweeps.size(), 3u);

    const float y = agent->GetPosition().y;
    EXPECT_NEAR(m_sweeps[0].start.x, agent->GetPosition().x, 1e-4f) << "the first starts at the agent";
    for (size_t k = 0; k < m_sweeps.size(); ++k)
    {
        SCOPED_TRACE(k);
        // Up is negative: the three sweeps end 1, 1.5 and 2 units above the agent's position.
        EXPECT_NEAR(m_sweeps[k].end.y, y - 1.0f - 0.5f * float(k), 1e-4f);
        // Sweeps end 1.5 units behind the front edge. That edge is read now, with the clip at
        // frame 24 and not at the sweep's own frame, so the tolerance is wide.
        EXPECT_NEAR(m_sweeps[k].end.x, FrontEdge(agent) - 1.5f, 0.3f);
        if (k > 0)
        {
            // The sweeps join up: each starts where the one before it ended, so the path has no
            // gap between frames.
            EXPECT_FLOAT_EQ(m_sweeps[k].start.x, m_sweeps[k - 1].end.x);
            EXPECT_FLOAT_EQ(m_sweeps[k].start.y, m_sweeps[k - 1].end.y);
        }
    }
}

// The shield guy carries no gun: an order to shoot (from whatever sends one)
// leaves it standing behind its shield.
TEST_F(FbiShieldGuyTest, AnOrderToShootLeavesTheShieldGuyWhereItIs)
{
    KyEntity* agent = MakeShieldGuy();
    ASSERT_EQ(Top(MachineOf(agent)), "idle");
    KyEntityMessage shoot(KyHash::Compute("EnemyControlStartShoot"));
    // The refusal shows twice: the machine does not report the order as handled, and its state is
    // the same afterwards.
    EXPECT_NE(MachineOf(agent)->HandleMessage(shoot), kMsgResultHandled);
    EXPECT_EQ(Top(MachineOf(agent)), "idle");
}

TEST_F(FbiShieldGuyTest, HoldingLastsOneAndAHalfToFourSecondsAndAdvancingHalfToSevenTenths)
{
    KyEntity* agent = MakeShieldGuy();
    auto* ai = agent->GetComponent<KyFbiShieldGuyAiComponent>();
    struct Case
    {
        int32_t mode;
        float least;
        float most;
    };
    const Case cases[] = {{KyFbiShieldGuyAiComponent::kModeHold, 1.5f, 4.0f},
                          {KyFbiShieldGuyAiComponent::kModeAdvance, 0.5f, 0.7f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // Both start beyond any possible draw, so the first one replaces them.
        float low = 1e9f;
        float high = -1e9f;
        for (int i = 0; i < 400; ++i)
        {
            // Entering a mode draws a new time even if the AI is already in that mode, so 400
            // draws need no ticks between them.
            ai->ChangeMode(c.mode);
            low = std::min(low, ai->GetModeTimer());
            high = std::max(high, ai->GetModeTimer());
        }
        EXPECT_GE(low, c.least);
        EXPECT_LE(high, c.most);
        // The lowest draw has to lie in the bottom twentieth of the range, which is under 1.625
        // seconds for holding and under 0.51 for advancing. Were the range narrower than intended,
        // the two checks above would still pass.
        EXPECT_LT(low, c.least + 0.05f * (c.most - c.least)) << "the draws reach the bottom of the range";
        EXPECT_GT(high, c.most - 0.05f * (c.most - c.least)) << "and the top";
    }
}

TEST_F(FbiShieldGuyTest, AChargeComesAfterTwentyDeflectedOrNineSecondsEngagedUnhurt)
{
    struct Case
    {
        float deflected;
        float chargeAfter;  // seconds; < 0: none within 3 s
    };
    // 20 deflected is enough and 19.5 is not. With nothing deflected, the nine seconds without
    // being hurt must bring the charge.
    const Case cases[] = {{20.0f, 0.0f}, {19.5f, -1.0f}, {0.0f, 9.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.deflected);
        KyGameEntityUtils::ClearPlayerCharacters();
        // With no cooldown, the first charge depends on the deflected amount or the time alone.
        KyEntity* agent = MakeShieldGuy("<chargecooldown>0</chargecooldown>");
        MakePlayer({agent->GetPosition().x + 4.0f, agent->GetPosition().y});
        auto* ai = agent->GetComponent<KyFbiShieldGuyAiComponent>();
        ai->ChangeMode(KyFbiShieldGuyAiComponent::kModeHold);
        if (c.deflected > 0.0f)
        {
            // Given straight to the AI, as one message holding the whole amount, before the first
            // tick.
            KyEntityMessage deflected(KyHash::Compute("DeflectedDamageAmount"));
            deflected.SetArgument(c.deflected);
            ai->HandleMessage(deflected);
        }
        // A charge expected after 9 seconds gets 10 to happen in. The immediate one and the one
        // that must not come both get 3 seconds.
        const int limit = c.chargeAfter > 0.0f ? int((c.chargeAfter + 1.0f) * 60.0f) : 180;
        int ticks = 0;
        while (ai->GetCharges() == 0 && ticks < limit)
        {
            Tick(agent);
            ++ticks;
        }
        if (c.chargeAfter < 0.0f)
        {
            EXPECT_EQ(ai->GetCharges(), 0u);
            continue;
        }
        ASSERT_EQ(ai->GetCharges(), 1u);
        EXPECT_NEAR(float(ticks) * kUnitsDt, c.chargeAfter, 3.0f * kUnitsDt);
        // The AI has only ordered the charge in this tick, so the machine is still in the wind-up.
        EXPECT_EQ(Top(MachineOf(agent)), "shieldguychargetell");
        EXPECT_EQ(ai->GetMode(), KyFbiShieldGuyAiComponent::kModeCharge);
    }
}

TEST_F(FbiShieldGuyTest, APlayerTooCloseInFrontForASecondDrawsABashAtMostOnceInFiveSeconds)
{
    struct Case
    {
        float fromFront;
        bool bashes;
        bool copy;  // a copy on a peer without authority: its agent's AI decides
    };
    // The reach in front lies between 1.4 and 1.6 units. The last case repeats the first on an
    // agent without authority, whose AI must leave the decision to the host.
    const Case cases[] = {{1.4f, true, false}, {1.6f, false, false}, {1.4f, false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.fromFront << (c.copy ? " copy" : ""));
        KyGameEntityUtils::ClearPlayerCharacters();
        // A limit of 100 seconds keeps the charge for going unhurt from taking the place of a
        // bash.
        KyEntity* agent = MakeShieldGuy("<nodamagechargetime>100</nodamagechargetime>", {0.0f, 0.0f});
        if (c.copy)
            agent->SetAuthorityState(kEntityAuthorityRemote);
        // The distance counts from the agent's front edge and not from its middle.
        MakePlayer({FrontEdge(agent) + c.fromFront, agent->GetPosition().y});
        auto* ai = agent->GetComponent<KyFbiShieldGuyAiComponent>();
        ai->ChangeMode(KyFbiShieldGuyAiComponent::kModeHold);
        std::vector<int> bashTicks;
        uint32_t bashes = 0;
        // Seven seconds hold a bash at about 1 second and another at about 6; a third would come
        // at about 11, so exactly two are expected.
        for (int tick = 1; tick <= 60 * 7; ++tick)
        {
            // Only the AI is ticked, so nothing moves and the player stays at the same distance
            // throughout.
            ai->Tick(kUnitsDt);
            if (ai->GetBashes() != bashes)
            {
                bashes = ai->GetBashes();
                // The machine gets no ticks here and would stay in the bash for good, so it is put
                // back to standing for the AI to order the next one.
                bashTicks.push_back(tick);
                // The bash plays out at once.
                Stand(agent);
            }
        }
        if (!c.bashes)
        {
            EXPECT_TRUE(bashTicks.empty());
            continue;
        }
        ASSERT_EQ(bashTicks.size(), 2u);
        EXPECT_NEAR(float(bashTicks[0]) * kUnitsDt, 1.0f, 2.0f * kUnitsDt);
        EXPECT_NEAR(float(bashTicks[1] - bashTicks[0]) * kUnitsDt, 5.0f, 3.0f * kUnitsDt);
    }
}
}  // namespace

namespace
{
// What a peer without authority sees: the host's events through a fake
// channel, replayed one frame behind into the copy's own states.
TEST_F(FbiSniperTest, ACopyAimsAtTheSameTargetAndFleesTheSameWayAsTheSniper)
{
    KyFakeNetChannel channel;
    // The flee distance is given to the host alone, and the copy stands 40 units to its left, so a
    // flight by the copy has to come from the channel.
    KyEntity* sniper = MakeSniper("", "<sniperfleedistance>2</sniperfleedistance>");
    KyEntity* copyEntity = MakeSniper("", "", {-40.0f, 0.0f});
    copyEntity->SetAuthorityState(kEntityAuthorityRemote);
    Fbi* host = MachineOf(sniper);
    Fbi* copy = MachineOf(copyEntity);
    KyEntity* player = MakePlayer({sniper->GetPosition().x + 6.0f, sniper->GetPosition().y});
    bool copyAimed = false;
    bool copyFled = false;
    for (uint32_t frame = 1; frame <= 90; ++frame)
    {
        if (frame == 60)
            // The player comes within the flee distance on the left.
            player->SetPosition(sniper->GetPosition().x - 1.5f, sniper->GetPosition().y);
        // Marks where this tick's events begin, so that they are filed under this frame and
        // earlier ones are not filed twice.
        const size_t sent = channel.m_sent.size();
        Tick(sniper);
        // The events keep the kind they were sent with; both machines are built with serial 7, so
        // the copy picks up what the host's machine sent.
        for (size_t i = sent; i < channel.m_sent.size(); ++i)
            channel.Store(frame, channel.m_sent[i].kind, channel.m_sent[i].body);
        channel.m_playback = frame;
        // The copy's AI and body are not ticked: its machine alone runs, and what it enters is
        // what it has replayed.
        copy->Tick(kUnitsDt);
        // Looked at once, on the first frame in which the copy aims, while the host still has the
        // player as its target.
        if (Top(copy) == "snipershoot" && !copyAimed)
        {
            copyAimed = true;
            EXPECT_EQ(host->GetSniperTarget(), player->GetHandle());
        }
        // Remembered from frame to frame, so the check does not depend on the state the copy is in
        // at the last frame.
        copyFled = copyFled || Top(copy) == "sniperflee";
    }
    EXPECT_TRUE(copyAimed);
    ASSERT_TRUE(copyFled);
    // The player is on the host's left but on the copy's right, so -1 shows that the side was
    // taken from the host and not worked out from the copy's own position.
    EXPECT_FLOAT_EQ(static_cast<const Fbi::StateSniperFlee*>(copy->FindState("sniperflee"))->m_direction, -1.0f);
}
}  // namespace
