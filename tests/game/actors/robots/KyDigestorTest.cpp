// The digestor: its leaps and their lengths, the mount attempt late in a
// leap, the ride on a head and its end (a mount far away on another machine,
// a refusal, a player standing still), the pounce on a player who stands
// close, and the end of its stay.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/actors/robots/KyDigestorAiComponent.h"
#include "game/actors/robots/KyDigestorStateMachineComponent.h"
#include "game/actors/robots/KyRobots_local.h"
#include "game/flow/KyGameComponentUtils.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/game/actors/KyGenericCharacterTestSupport.h"

using Digestor = KyDigestorStateMachineComponent;
using DigestorAi = KyDigestorAiComponent;

namespace
{
// The tests count their times in ticks of this length: 30 of them are the half second before a
// mount, 60 the second of the cool-down.
constexpr float kDigestorDt = 1.0f / 60.0f;

// The fixture follows one digestor at a time: MakeDigestor overwrites the handle and the component
// pointers. The recorders read the answers from the members when they are asked, so a test can
// change them in mid-flight. Mounts share the single ride anchor.
class DigestorTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
        // Ground wide enough for the agent that is moved out to x = 20. Y grows downwards: a mount
        // of radius 0.5 placed at y = 0 reaches down to 0.5.
        BuildGround(-100.0f, 100.0f, 0.5f);
    }

    // A digestor at the point (its brain too with ai); a recorder answers
    // what the test sets and keeps the retreats asked for.
    void MakeDigestor(const Math::KyVector2& at, bool ai = false, const std::string& settings = "")
    {
        // The extra shapes are read here, so a test has to set them before this call. The
        // digestor's body collides with terrain and platforms and not with a mount's body, so it
        // can overlap a head.
        KyEntity* entity =
            Build("<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation></body>"
                  "<shapes><shape><primary>true</primary><category>enemycollide</category><mask>terrain,platform</mask>"
                  "<type>circle</type><radius>0.3</radius></shape>" + m_extraShapes + "</shapes></collision>"
                  "<character serial='2'/>"
                  "<movementstats><runspeed>3</runspeed><jumpspeed>9</jumpspeed></movementstats>"
                  "<digestorstatemachine serial='3'>" + settings + "</digestorstatemachine>" +
                      (ai ? "<digestorai serial='4'/>" : ""),
                  at);
        auto* recorder = new KyEntityTest::RecordingComponent("recorder", 100);
        recorder->m_onMessage = [this](KyEntityMessage& message) {
            const uint32_t id = message.GetId();
            // Counted before any answer is chosen, so the count includes messages that are
            // answered with not handled.
            ++m_counts[id];
            if (id == KyHash::Compute("HealthIsAlive"))
                return int32_t(m_alive ? kMsgResultHandled : kMsgResultNotHandled);
            if (id == KyHash::Compute("IsInRetreat"))
                return int32_t(m_inRetreat ? kMsgResultHandled : kMsgResultNotHandled);
            // The request is kept but reported as not handled. What stops the repeated requests is
            // the answer to IsInRetreat, which the test sets by hand.
            if (id == KyHash::Compute("RequestRetreat"))
                m_retreats.push_back(message.GetArgument<KyRetreatRequestData>());
            return int32_t(kMsgResultNotHandled);
        };
        entity->AddComponent(recorder);
        m_handle = entity->GetHandle();
        m_body = entity->GetComponent<Digestor>();
        // Null when the digestor was made without a brain; tests that use m_ai must ask for one.
        m_ai = entity->GetComponent<DigestorAi>();
    }
    // A character that can be ridden, standing at the point; its recorder
    // answers the ride questions and reports its ride position.
    KyEntityHandle MakeMount(const Math::KyVector2& at)
    {
        KyEntity* entity =
            Build("<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation></body>"
                  "<shapes><shape><primary>true</primary><category>playercollide</category><mask>terrain,platform</mask>"
                  "<type>circle</type><radius>0.5</radius></shape>"
                  "<shape><volumetype>hit</volumetype><sensor>true</sensor><category>playerhitvolume</category>"
                  "<type>circle</type><radius>0.6</radius></shape></shapes></collision><character serial='2'/>",
                  at);
        auto* recorder = new KyEntityTest::RecordingComponent("mountrecorder", 100);
        recorder->m_onMessage = [this](KyEntityMessage& message) {
            const uint32_t id = message.GetId();
            // A mount agrees to be ridden and to go on being ridden. When a ride ends in these
            // tests, the reason therefore lies elsewhere.
            if (id == KyHash::Compute("CanDuvevRide") || id == KyHash::Compute("CanDuvevContinueRide") ||
                id == KyHash::Compute("HealthIsAlive"))
                return int32_t(kMsgResultHandled);
            if (id == KyHash::Compute("QueryMountRideInfo"))
            {
                if (auto* info = message.GetArgument<KyDuvevRideMessage::tMountRideInfo*>())
                {
                    // The answer is written through the pointer into the asker's own struct. The
                    // anchor is what the test has set and need not match where the mount really
                    // stands.
                    info->anchorX = m_rideAnchor.x;
                    info->anchorY = m_rideAnchor.y;
                    info->scaleX = 1.0f;
                }
                return int32_t(kMsgResultHandled);
            }
            return int32_t(kMsgResultNotHandled);
        };
        entity->AddComponent(recorder);
        return entity->GetHandle();
    }
    void Tick(int ticks = 1, float dt = kDigestorDt)
    {
        for (int i = 0; i < ticks; ++i)
        {
            // The order of a frame: the collision component, the physics step, the state machine,
            // then the post-tick. The brain is not part of it; a test that needs it ticks it as
            // well.
            m_body->GetCollision()->Tick(dt);
            Step();
            m_body->Tick(dt);
            PostTick(m_body, dt);
        }
    }
    // A leap from where it stands, its body and post-tick followed for the ticks.
    void Leap(int ticks)
    {
        // There is no physics step here, so the digestor stays where it is while the leap's clock
        // runs. That keeps it over the head long enough for the mount attempt.
        m_body->GetStateStack().ChangeState("jump", 0.0f, true);
        for (int i = 0; i < ticks; ++i)
        {
            m_body->Tick(kDigestorDt);
            PostTick(m_body, kDigestorDt);
        }
    }
    // Goes straight to the component and not through the entity, with the frame time as argument
    // and the pause flag as result. Other components, the recorder among them, do not see it.
    static void PostTick(KyComponentBase* component, float dt, bool paused = false)
    {
        KyEntityMessage message(KyHash::Compute("PostTick"));
        message.SetArgument(dt);
        message.SetResult(paused);
        component->HandleMessage(message);
    }
    std::string Top() const { return m_body->GetTopStateName() != nullptr ? m_body->GetTopStateName() : ""; }

    KyEntityHandle m_handle;
    Digestor* m_body = nullptr;
    DigestorAi* m_ai = nullptr;
    std::map<uint32_t, int> m_counts;
    std::vector<KyRetreatRequestData> m_retreats;
    bool m_inRetreat = false;
    bool m_alive = true;
    Math::KyVector2 m_rideAnchor;
    std::string m_extraShapes;  // further shapes of the next digestor made
};
}  // namespace

// The circle that finds its targets: an AI character whose body meets
// trigger volumes becomes a candidate as it comes in and stops being one as
// it leaves.
TEST_F(DigestorTest, AnAgentThatWalksIntoItsCircleBecomesItsTargetUntilItWalksOut)
{
    // The categories and masks have to match both ways: this trigger shape looks for enemycollide,
    // and the agent below lists triggervolume in its mask.
    m_extraShapes = "<shape><volumetype>trigger</volumetype><sensor>true</sensor><category>triggervolume</category>"
                    "<mask>enemycollide</mask><type>circle</type><radius>5</radius></shape>";
    MakeDigestor(Math::KyVector2(0.0f, -0.4f), true);
    KyEntity* agent = Build("<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation></body>"
                            "<shapes><shape><primary>true</primary><category>enemycollide</category>"
                            "<mask>terrain,platform,triggervolume</mask><type>circle</type><radius>0.5</radius>"
                            "</shape></shapes></collision>",
                            Math::KyVector2(12.0f, -0.6f));
    // The agent has no character or health component, so this recorder vouches that it is an AI
    // and alive.
    auto* answers = new KyEntityTest::RecordingComponent("agentanswers", 100);
    answers->m_onMessage = [](KyEntityMessage& message) {
        const uint32_t id = message.GetId();
        return int32_t(id == KyHash::Compute("CharacterIsAI") || id == KyHash::Compute("HealthIsAlive")
                           ? kMsgResultHandled
                           : kMsgResultNotHandled);
    };
    agent->AddComponent(answers);
    // Tick looks after the digestor's collision component alone, so the agent's has to be ticked
    // beside it. The physics step inside Tick serves both bodies.
    auto* agentBody = agent->GetComponent<KyComponentCollision>();
    const auto tickAll = [&](int ticks) {
        for (int i = 0; i < ticks; ++i)
        {
            agentBody->Tick(kDigestorDt);
            Tick();
            m_ai->Tick(kDigestorDt);
        }
    };
    // The agent's edge is at 12 - 0.5 = 11.5, well outside the radius of 5. At x = 3 it is inside,
    // at x = 20 outside again.
    tickAll(5);
    EXPECT_FALSE(m_ai->GetTarget().IsValid()) << "nothing in its circle yet";
    agent->Teleport(Math::KyVector2(3.0f, -0.6f), true);
    tickAll(3);
    EXPECT_EQ(m_ai->GetTarget(), agent->GetHandle()) << "the agent came into its circle";
    // Out again, it is no candidate: a new target is chosen among none.
    agent->Teleport(Math::KyVector2(20.0f, -0.6f), true);
    tickAll(3);
    KyEntityMessage newSpot(KyHash::Compute("KyDigestorAiComponent.JumpToNewGoodSpot"));
    m_ai->HandleMessage(newSpot);
    EXPECT_FALSE(m_ai->GetTarget().IsValid()) << "the agent left its circle";
}

TEST_F(DigestorTest, TheLeapAfterAScamperIsLongerUpCloseAndCappedFarAway)
{
    struct Case
    {
        // The distance is signed, with negative meaning behind, and the length comes back
        // positive: 3 and -3 both give 3.6. Up close it is stretched by 1.2, so 6 gives 7.2, while
        // 7 stays 7. 9 and 12 both give 8, but 20 gives 12, so the 8 is not the limit for every
        // distance.
        float d, length;
    };
    // A target 7 ahead moving away at 1 per second is 9 ahead two seconds on: 8.
    for (const Case& c : {Case{9.0f, 8.0f}, Case{3.0f, 3.6f}, Case{-3.0f, 3.6f}, Case{6.0f, 7.2f},
                          Case{7.0f, 7.0f}, Case{12.0f, 8.0f}, Case{20.0f, 12.0f}})
        EXPECT_FLOAT_EQ(DigestorAi::LeapLength(c.d), c.length) << c.d;
}

TEST_F(DigestorTest, AMountThatMovedLessThanFiveUnitsOverTheTenSamplesStandsStill)
{
    // RideTravel takes the ring and the index of the latest sample, so the oldest is the one after
    // it, wrapping at the end.
    float samples[DigestorAi::kRideSamples] = {};
    // Written in a ring: the latest at index 3, the oldest at index 4.
    for (int i = 0; i < DigestorAi::kRideSamples; ++i)
        samples[(4 + i) % DigestorAi::kRideSamples] = 0.4f * float(i);
    // The oldest sample is 0 and the latest 0.4 * 9 = 3.6. Reading the array from front to back
    // would be wrong: index 0 holds 2.4 and index 9 holds 2.0, which looks like hardly any travel.
    EXPECT_NEAR(DigestorAi::RideTravel(samples, 3), 3.6f, 1e-5f) << "moved 3.6 units: still";
    EXPECT_LT(DigestorAi::RideTravel(samples, 3), DigestorAi::kStillRideTravel);
    for (int i = 0; i < DigestorAi::kRideSamples; ++i)
        samples[(4 + i) % DigestorAi::kRideSamples] = -0.7f * float(i);
    // From 0 to -0.7 * 9 = -6.3. The travel is a size without a sign, so moving left counts as
    // much as moving right.
    EXPECT_NEAR(DigestorAi::RideTravel(samples, 3), 6.3f, 1e-5f) << "kept moving";
}

TEST_F(DigestorTest, AMountIsTriedOnlyHalfASecondIntoALeap)
{
    // At y = -0.4 with a radius of 0.3 the digestor spans -0.7 to -0.1, and the mount's top is at
    // -0.5, so it starts out overlapping the head.
    MakeDigestor(Math::KyVector2(0.0f, -0.4f));
    const KyEntityHandle mount = MakeMount(Math::KyVector2(0.0f, 0.0f));
    Tick(2);
    m_body->GetStateStack().ChangeState("jump", 0.0f, true);
    // Held over the mount's head (no physics step): only the leap's clock runs.
    for (int i = 0; i < 29; ++i)
    {
        m_body->Tick(kDigestorDt);
        PostTick(m_body, kDigestorDt);
    }
    EXPECT_FALSE(KyCharacterUtils::GetMount(m_handle).IsValid()) << "0.48 s into the leap";
    // Two ticks and not one: 30 ticks add up to 0.5 s give or take float rounding, and 31 are
    // 0.517 s, clearly past it.
    m_body->Tick(kDigestorDt);
    PostTick(m_body, kDigestorDt);
    m_body->Tick(kDigestorDt);
    PostTick(m_body, kDigestorDt);
    EXPECT_EQ(KyCharacterUtils::GetMount(m_handle), mount);
    EXPECT_EQ(Top(), "ride");
    // The counter numbers the rides and stands at 1 after the first. A refusal quotes this number.
    EXPECT_EQ(m_body->GetMountCounter(), 1);
}

TEST_F(DigestorTest, ALocalRiderFarFromARemoteMountsRidePositionGivesUp)
{
    MakeDigestor(Math::KyVector2(0.0f, -0.4f));
    const KyEntityHandle mount = MakeMount(Math::KyVector2(0.0f, 0.0f));
    Tick(2);
    ASSERT_TRUE(KyCharacterUtils::Mount(m_handle, mount));
    // The mount and the state are set by hand here, skipping the leap, so the distance test can be
    // called directly.
    m_body->GetStateStack().ChangeState("ride", 0.0f, true);
    // Makes the mount remote while the digestor stays local. The two positions can then disagree,
    // and the distance to the reported anchor matters.
    mount.Get()->SetAuthorityState(KyEntityAuthorityState(2));
    m_rideAnchor = Math::KyVector2(2.0f, -0.4f);
    EXPECT_TRUE(m_body->HandleRideUpdate(kDigestorDt)) << "2 units away";
    EXPECT_EQ(m_log.Count("Network Abort Mount - too far away"), 0);
    // Measured from where the digestor is now, so the gap is 3 even if it has moved a little. The
    // limit lies between the 2 units accepted above and these 3.
    m_rideAnchor = Math::KyVector2(m_handle.Get()->GetPosition().x + 3.0f, -0.4f);
    EXPECT_FALSE(m_body->HandleRideUpdate(kDigestorDt)) << "3 units away";
    EXPECT_EQ(m_log.Count("Network Abort Mount - too far away"), 1);
}

TEST_F(DigestorTest, ARefusedMountEndsTheRideAndBlocksMountingForASecond)
{
    MakeDigestor(Math::KyVector2(0.0f, -0.4f));
    const KyEntityHandle mount = MakeMount(Math::KyVector2(0.0f, 0.0f));
    Tick(2);
    // 31 ticks are 0.517 s, just past the half second before which no mount is tried.
    Leap(31);
    ASSERT_EQ(Top(), "ride");
    KyDuvevRideMessage::tRemoteRideDenyStationaryInfo refusal;
    refusal.mount = mount;
    // Taken from the digestor's own counter, so the refusal names the ride that is going on and
    // not an earlier one.
    refusal.rideNumber = m_body->GetMountCounter();
    refusal.kind = 1;
    KyEntityMessage deny(KyHash::Compute("DuvevRide.RemoteRideDenyStationary"));
    deny.SetArgument<const KyDuvevRideMessage::tRemoteRideDenyStationaryInfo*>(&refusal);
    EXPECT_EQ(m_body->HandleMessage(deny), kMsgResultHandled);
    // Checked with no tick in between: the refusal lets go of the mount and starts the cool-down
    // while the message is handled. The change of state follows on the next tick.
    EXPECT_FALSE(KyCharacterUtils::GetMount(m_handle).IsValid());
    EXPECT_GE(m_body->GetRideCooldown(), 1.0f);
    m_body->Tick(kDigestorDt);
    ASSERT_EQ(Top(), "idle");
    // A new leap over the same head does not mount while the cool-down runs.
    m_handle.Get()->Teleport(Math::KyVector2(0.0f, -0.4f), true);
    // 40 ticks are 0.667 s, so the leap itself has been ripe for a mount since its half second.
    // The cool-down is the thing that holds it back.
    Leap(40);
    EXPECT_FALSE(KyCharacterUtils::GetMount(m_handle).IsValid()) << "0.68 s after the refusal";
    // The same leap goes on and is not started again. With the tick to "idle", 1 + 40 + 25 = 66
    // ticks, 1.1 s, have passed since the refusal.
    for (int i = 0; i < 25; ++i)
    {
        m_body->Tick(kDigestorDt);
        PostTick(m_body, kDigestorDt);
    }
    EXPECT_TRUE(KyCharacterUtils::GetMount(m_handle).IsValid()) << "over a second after the refusal";
}

// A digestor killed on a head lets go of it, asks to be taken away half a
// second later, and mounts nothing more on its way out.
TEST_F(DigestorTest, ADigestorKilledWhileRidingLetsGoAndAsksToBeTakenAway)
{
    MakeDigestor(Math::KyVector2(0.0f, -0.4f));
    MakeMount(Math::KyVector2(0.0f, 0.0f));
    Tick(2);
    Leap(31);
    ASSERT_EQ(Top(), "ride");
    KyEntityMessage death(KyHash::Compute("InformDeath"));
    death.SetArgument(KyEntityHandle());
    // Sent to the entity, as a real death would be, so its other components hear of it too. The
    // mount is let go during this call, before the next tick.
    m_handle.Get()->HandleMessage(death);
    EXPECT_FALSE(KyCharacterUtils::GetMount(m_handle).IsValid());
    m_body->Tick(kDigestorDt);
    EXPECT_NE(Top(), "ride");
    const uint32_t despawn = KyHash::Compute("RequestDespawnDueToDeath");
    // The wait is counted in post-ticks: 28 make 0.467 s and the 4 further down bring it to 0.533
    // s, on either side of the half second.
    for (int i = 0; i < 28; ++i)
        PostTick(m_body, kDigestorDt);
    // Looking up an id that has not been seen adds it with a count of zero, so the check needs no
    // test for presence.
    EXPECT_EQ(m_counts[despawn], 0) << "not before half a second";
    for (int i = 0; i < 4; ++i)
        PostTick(m_body, kDigestorDt);
    EXPECT_GE(m_counts[despawn], 1);
    m_handle.Get()->Teleport(Math::KyVector2(0.0f, -0.4f), true);
    // The leap is forced and runs 0.667 s over the head, long enough for a mount. m_alive is still
    // true, so it is not the recorder's health answer that keeps the digestor off.
    Leap(40);
    EXPECT_FALSE(KyCharacterUtils::GetMount(m_handle).IsValid()) << "a dead digestor mounts no head";
}

TEST_F(DigestorTest, AStayThatRanOutAsksForARetreatOfKindFiveOnlyWhileFree)
{
    MakeDigestor(Math::KyVector2(0.0f, -0.4f));
    Tick(2);
    ASSERT_EQ(Top(), "idle");
    Tick(290);  // 4.87 s
    EXPECT_TRUE(m_retreats.empty());
    // With the first 2 ticks, 292 ticks were 4.87 s without a request, and these 10 bring the stay
    // to 302 ticks, 5.03 s.
    Tick(10);
    ASSERT_FALSE(m_retreats.empty());
    EXPECT_EQ(m_retreats.front().reason, 5);
    EXPECT_TRUE(m_retreats.front().retreat);
    const size_t asked = m_retreats.size();
    Tick();
    EXPECT_EQ(m_retreats.size(), asked + 1) << "asked again at every post-tick";
    // The requests stop because the digestor now hears that it is retreating; nothing else has
    // changed.
    m_inRetreat = true;
    Tick(3);
    EXPECT_EQ(m_retreats.size(), asked + 1) << "until it retreats";
    // Riding a character it waits.
    m_inRetreat = false;
    const KyEntityHandle mount = MakeMount(Math::KyVector2(3.0f, 0.0f));
    ASSERT_TRUE(KyCharacterUtils::Mount(m_handle, mount));
    Tick(3);
    // The retreat flag is off again, so the ride alone holds the request back. The mount agrees to
    // being ridden, so the ride lasts through these ticks.
    EXPECT_EQ(m_retreats.size(), asked + 1);
}

TEST_F(DigestorTest, APlayerStandingCloseIsPouncedOnAfterFourTenthsUnlessAnotherDigestorRidesHim)
{
    MakeDigestor(Math::KyVector2(0.0f, -0.4f), true);
    Tick(2);
    const KyEntityHandle player = MakeMount(Math::KyVector2(0.2f, 0.0f));
    // The first call puts the player on the list with the full 0.4 s, and its own 0.2 s is not
    // taken off. The second call leaves 0.2 s, and the third, with 0.25 s, uses that up and starts
    // the leap.
    m_ai->UpdatePounce(0.2f, &player, 1);
    ASSERT_EQ(m_ai->GetPounceList().size(), 1u);
    EXPECT_NE(m_ai->GetInternalState(), DigestorAi::kStateJump);
    m_ai->UpdatePounce(0.2f, &player, 1);
    EXPECT_NE(m_ai->GetInternalState(), DigestorAi::kStateJump) << "0.2 s of the 0.4 left";
    m_ai->UpdatePounce(0.25f, &player, 1);
    EXPECT_EQ(m_ai->GetInternalState(), DigestorAi::kStateJump);
    EXPECT_EQ(m_ai->GetTarget(), player);
    EXPECT_TRUE(m_ai->GetPounceList().empty());

    // Another digestor answers that it rides him: no leap, he only becomes the target.
    m_ai->SwitchInternalState(DigestorAi::kStateWait);
    auto* other = new KyEntityTest::RecordingComponent("otherdigestor", 10);
    // The yes is given through the message's result; the return value stays not handled. The
    // question goes out to subscribers, which is why the rival, a bare entity 10 units away, is
    // subscribed below.
    other->m_onMessage = [](KyEntityMessage& message) {
        if (message.GetId() == KyHash::Compute("KyDigestorAiComponent.IsDigestorRidingPlayer"))
            message.SetResult(true);
        return int32_t(kMsgResultNotHandled);
    };
    KyEntity* rival = Build("", Math::KyVector2(10.0f, 0.0f));
    rival->AddComponent(other);
    KyEntityMgr::PeekInstance()->SubscribeToMsg(rival->GetHandle(),
                                                KyHash::Compute("KyDigestorAiComponent.IsDigestorRidingPlayer"));
    // Two calls are needed: one to list the player, one to use up the 0.4 s. The wait has run out,
    // so the rival's answer is what prevents the leap.
    m_ai->UpdatePounce(0.5f, &player, 1);
    m_ai->UpdatePounce(0.5f, &player, 1);
    EXPECT_EQ(m_ai->GetInternalState(), DigestorAi::kStateWait);
    EXPECT_EQ(m_ai->GetTarget(), player);
    // Too far away, a player leaves the list.
    const KyEntityHandle far = MakeMount(Math::KyVector2(5.0f, 0.0f));
    // Listed on his first call if he were near; at 5 units he is not kept at all.
    m_ai->UpdatePounce(0.1f, &far, 1);
    EXPECT_TRUE(m_ai->GetPounceList().empty());
}

TEST_F(DigestorTest, AReplayedLeapPassesTheValidityAndLifeTestsOfTheFrogs)
{
    KyFakeNetChannel channel;
    MakeDigestor(Math::KyVector2(0.0f, -0.4f));
    Tick(2);
    // Done after the digestor has settled. As a remote copy it leaps by the events the channel
    // plays back.
    m_handle.Get()->SetAuthorityState(KyEntityAuthorityState(2));
    const float y = m_handle.Get()->GetPosition().y;
    auto leapEvent = [](float startY, float targetY, float apex) {
        // The event is a kind byte, five floats (start x and y, target x and y, apex) and a
        // closing byte, 1 + 20 + 1 = 22 bytes. The floats are written lowest byte first through
        // their bit pattern, so the layout does not depend on the byte order of the machine
        // running the test.
        std::vector<uint8_t> body = {Digestor::kEventAimedJump};
        for (float value : {0.0f, startY, 4.0f, targetY, apex})
        {
            uint32_t bits = 0;
            std::memcpy(&bits, &value, 4);
            for (int shift = 0; shift < 32; shift += 8)
                body.push_back(uint8_t(bits >> shift));
        }
        body.push_back(0);
        return body;
    };
    // Dead: no leap.
    m_alive = false;
    channel.Store(1, 3, leapEvent(y, y, 3.0f));
    channel.m_playback = 1;
    Tick(2);
    EXPECT_EQ(Top(), "idle");
    // Alive, with a leap whose top would lie below its start: a plain jump.
    m_alive = true;
    channel.Store(2, 3, leapEvent(y, y, -2.0f));
    channel.m_playback = 2;
    // A single tick without a physics step or post-tick, so the checks see the leap as it starts.
    m_body->Tick(kDigestorDt);
    EXPECT_EQ(Top(), "jump");
    EXPECT_FALSE(m_body->IsAimedJumpValid());
    // The jumpspeed of 9 from the movement stats, negative because up is negative y. The aimed
    // values of the event are not used.
    EXPECT_FLOAT_EQ(m_body->GetJumpResults().velocityY, -9.0f) << "the plain jump's speed";
}

// Standing and running settle before they change: a move of one tick (a turn
// on the spot) turns the digestor without a run, a move held on starts the
// run once it has lasted the settle time, and a tick without a move in
// mid-run keeps the run.
TEST_F(DigestorTest, AOneTickMoveTurnsItOnTheSpotAndOnlyAHeldMoveRuns)
{
    MakeDigestor(Math::KyVector2(0.0f, -0.5f));
    Tick(5);
    ASSERT_EQ(Top(), "idle");
    // One call is one control message and one full tick, so the number of calls in a row is the
    // number of ticks a move is held.
    const auto move = [&](int32_t code) {
        KyControlCharacterMessage::tControlData control;
        control.move = code;
        KyEntityMessage message(KyHash::Compute("CharacterControlMove"));
        message.SetArgument<const KyControlCharacterMessage::tControlData*>(&control);
        m_body->HandleMessage(message);
        Tick();
    };
    const float scale = m_handle.Get()->GetScale().x;
    // Picks the side the digestor does not face, whichever way it starts, so the move has to turn
    // it.
    move(scale > 0.0f ? 1 : 2);
    EXPECT_EQ(Top(), "idle");
    move(0);
    EXPECT_EQ(Top(), "idle");
    // The product is negative exactly when the sign of the scale has changed, so the check works
    // for either starting side.
    EXPECT_LT(m_handle.Get()->GetScale().x * scale, 0.0f) << "it turned";
    for (int i = 0; i < 6; ++i)
        move(0);
    EXPECT_EQ(Top(), "idle");

    int ran = -1;
    // Notes the first tick on which the run shows. After 20 ticks, a third of a second, the search
    // gives up and ran stays -1.
    for (int i = 0; i < 20 && ran < 0; ++i)
    {
        move(2);
        if (Top() == "run")
            ran = i;
    }
    ASSERT_GE(ran, 0) << "a held move never ran";
    // The index counts from 0, so ran + 1 ticks of the move had passed. The small slack absorbs
    // rounding in the product.
    EXPECT_GE(float(ran + 1) * kDigestorDt, Digestor::kWalkSettleTime - 1e-4f) << "it ran before the move settled";
    // The state is read after the move has come back, so the check is that one tick's stop leaves
    // no trace.
    move(0);
    move(2);
    EXPECT_EQ(Top(), "run") << "one tick's stop ended the run";
}
