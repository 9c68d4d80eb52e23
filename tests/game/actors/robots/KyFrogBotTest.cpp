// The frog bot: its body's move events, hurt push, jumps, tumbles and death,
// and its AI's waits, leaps, shots in flight and ride hops, on an entity
// standing on a level edge with a labelled test clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/actors/robots/KyRobots_local.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/media/KyAudioManager.h"
#include "engine/media/PlatformAudio.h"
#include "engine/render/KyMovieClipRef.h"
#include "platform/audio/PlatformMixer.h"
#include "game/actors/KyStatusEffectComponent.h"
#include "game/actors/robots/KyFrogBotAiComponent.h"
#include "game/actors/robots/KyFrogBotStateMachineComponent.h"
#include "game/actors/robots/KyFrogBotStates_local.h"
#include "game/actors/robots/KyLeaperBody.h"
#include "game/flow/KyGameComponentUtils.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"
#include "tests/game/actors/KyGenericCharacterTestSupport.h"
#include "tests/game/level/KyLevelAudioTestSupport.h"

using Frog = KyFrogBotStateMachineComponent;
using FrogAi = KyFrogBotAiComponent;

namespace
{
// One frame at 60 per second, so Tick(30) is half a second and Tick(180) three seconds.
constexpr float kFrogDt = 1.0f / 60.0f;

// The helpers act through m_frog, m_ai and m_handle, which MakeFrog points at the frog it built
// last. A test therefore calls MakeFrog first and then, as a rule, Stand, which spawns the frog
// and lets it land. m_counts, m_shotTimes and m_clock are not reset by MakeFrog, so they carry
// over when a test builds a second frog.
class FrogBotTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
        m_clips.Init();
        // "guy" on every frame; the frog's labels on frames 1.. in order.
        m_clips.Sprite(20, 4);
        m_clips.Sprite(21, 12, {{20, "guy"}},
                       {"idle", "run", "jump", "die", "tumble1", "tumble2", "tumble3", "faceplant", "landing1",
                        "fbialien", "hit", "turn"});
        m_clips.Export("frogtest", 21);
        // With y growing downwards, a circle of radius 0.5 centred at y 0 has its lowest point at
        // 0.5, the value given here, so a frog built at y 0 starts right at the ground.
        BuildGround(-100.0f, 100.0f, 0.5f);
    }
    void TearDown() override
    {
        // The base fixture goes down before the clips, so the clips still exist while it tears
        // down.
        ComponentCollisionFixture::TearDown();
        m_clips.Shutdown();
    }

    // A frog standing on the ground; with ai, its brain too (its tunables in
    // tunables). A recorder answers what the test sets and counts the rest.
    KyEntity* MakeFrog(const std::string& settings = "", bool ai = false, const std::string& tunables = "",
                       const std::string& more = "")
    {
        // The serial numbers matter to the network tests: the state machine has serial 3, and 3 is
        // the kind they expect on its sent events and give to the events they store for it. The
        // circle is marked primary and gives the body its radius of 0.5; run speed 4 and jump
        // speed 10 are the figures the jump tests expect back.
        KyEntity* frog =
            Build("<graphic><asset>frogtest</asset></graphic>"
                  "<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation></body>"
                  "<shapes><shape><primary>true</primary><category>enemycollide</category>"
                  "<type>circle</type><radius>0.5</radius></shape></shapes></collision>"
                  "<movementstats><runspeed>4</runspeed><jumpspeed>10</jumpspeed></movementstats>"
                  "<tunablevars serial='5'>" + tunables + "</tunablevars>"
                  "<frogbotstatemachine serial='3'>" + settings + "</frogbotstatemachine>" +
                      (ai ? "<frogbotai serial='4'/>" : "") + more,
                  Math::KyVector2(0.0f, 0.0f));
        m_recorder = new KyEntityTest::RecordingComponent("recorder", 100);
        m_recorder->m_onMessage = [this](KyEntityMessage& message) { return Answer(message); };
        frog->AddComponent(m_recorder);
        m_frog = frog->GetComponent<Frog>();
        // Without ai there is no frogbotai in the markup, so a test that uses m_ai must pass true.
        m_ai = frog->GetComponent<FrogAi>();
        m_handle = frog->GetHandle();
        return frog;
    }
    // Stands in for the components this entity lacks. A message is counted even when it is
    // answered, and the default is "not handled", so counting alone does not change what the
    // sender sees.
    int32_t Answer(KyEntityMessage& message)
    {
        const uint32_t id = message.GetId();
        ++m_counts[id];
        if (id == KyHash::Compute("HealthIsAlive"))
            return m_alive ? kMsgResultHandled : kMsgResultNotHandled;
        // A jump time of zero means the length of the leap is not known yet: the request is then
        // counted but left unanswered.
        if (id == KyHash::Compute("GetRealJumpTime") && m_jumpTime > 0.0f)
        {
            message.SetArgument(m_jumpTime);
            return kMsgResultHandled;
        }
        // The time noted is m_clock, which Tick moves on but PostTick does not. A test that drives
        // the AI through PostTick has to advance the clock itself.
        if (id == KyHash::Compute("EnemyControlShoot"))
            m_shotTimes.push_back(m_clock);
        return kMsgResultNotHandled;
    }
    void Spawn()
    {
        KyEnemyCharacterSpawnInfo info;
        info.spawnSeed = 7;
        KyEntityMessage message(KyHash::Compute("SetSpawnInfo"));
        // The message carries a pointer to a local, which is valid because HandleMessage returns
        // before info goes out of scope.
        message.SetArgument<const KyEnemyCharacterSpawnInfo*>(&info);
        m_frog->HandleMessage(message);
    }
    // A physics step, then the body's tick.
    void Tick(int ticks = 1, float dt = kFrogDt)
    {
        for (int i = 0; i < ticks; ++i)
        {
            // The order matters: the collision component hands its motion to the world, the world
            // steps, and then the state machine sees where that step left the body. The AI is not
            // ticked here; tests that need it call m_ai->Tick or PostTick themselves.
            m_frog->GetCollision()->Tick(dt);
            Step();
            m_frog->Tick(dt);
            m_clock += dt;
        }
    }
    // Spawned and landed on the ground, idling.
    void Stand()
    {
        Spawn();
        Tick(30);
        // A failed ASSERT here leaves Stand but not the test that called it, so the test goes on
        // and may report further failures.
        ASSERT_EQ(Top(), "idle");
        ASSERT_TRUE(m_frog->GetCollision()->IsOnGround());
    }
    // An empty state stack may give a null name, which becomes an empty string so that it can be
    // compared.
    std::string Top() const { return m_frog->GetTopStateName() != nullptr ? m_frog->GetTopStateName() : ""; }
    std::string Label() const
    {
        KyStringFixed<64> label;
        KyGameEntityUtils::GetEntityCurrentFrameLabel(label, m_handle);
        return label.CStr();
    }
    // Code 1 moves left, 2 moves right and 0 stops. As in Spawn, the message points at a local
    // that has to live until HandleMessage returns.
    void Move(int32_t code)
    {
        KyControlCharacterMessage::tControlData control;
        control.move = code;
        KyEntityMessage message(KyHash::Compute("CharacterControlMove"));
        message.SetArgument<const KyControlCharacterMessage::tControlData*>(&control);
        m_frog->HandleMessage(message);
    }
    // Goes to the state machine alone and returns its answer; SendEntity sends through the entity,
    // which the ride test needs to reach the AI.
    int32_t Send(const char* name)
    {
        KyEntityMessage message(KyHash::Compute(name));
        return m_frog->HandleMessage(message);
    }
    // To every component of the frog.
    void SendEntity(const char* name)
    {
        KyEntityMessage message(KyHash::Compute(name));
        m_handle.Get()->HandleMessage(message);
    }
    // Moves the entity and its physics body together, as setting one alone would leave the two in
    // different places, then steps the world once with the body there. Up is negative, so
    // Lift(-30) raises the frog thirty units.
    void Lift(float y)
    {
        m_handle.Get()->SetPosition(m_handle.Get()->GetPosition().x, y);
        m_frog->GetCollision()->SetBodyPosition(Math::KyVector2(m_handle.Get()->GetPosition().x, y));
        Step();
    }
    // Stops the inner "guy" clip, which the turn and death states take as the end of their
    // animation. Tests use it to get past those states without playing the clip through.
    void StopGuy()
    {
        KyMovieClipRef guy;
        ASSERT_TRUE(KyGameEntityUtils::GetEntityMovieClip(guy, m_handle));
        guy.Stop();
    }
    // The launch data starts at x 0 wherever the frog stands; callers choose the start height, the
    // target and the apex. The apex is a height above the start, so it is positive for a normal
    // leap although y grows downwards.
    void AimedJump(float startY, float targetX, float targetY, float apex)
    {
        KyLaunchDataTypes::LaunchDataForLaunchCalculation leap{0.0f, startY, targetX, targetY, apex, 0};
        KyEntityMessage message(KyHash::Compute("SendAimedJump"));
        message.SetArgument(leap);
        m_frog->HandleMessage(message);
    }
    // Reaches one component directly, with the time step as the argument and the paused flag as
    // the result. Neither the world nor m_clock moves.
    void PostTick(KyComponentBase* component, float dt, bool paused = false)
    {
        KyEntityMessage message(KyHash::Compute("PostTick"));
        message.SetArgument(dt);
        message.SetResult(paused);
        component->HandleMessage(message);
    }
    // Looking up a message that was not seen adds it with a count of zero, which is why this
    // method cannot be const.
    int Count(const char* name) { return m_counts[KyHash::Compute(name)]; }

    KyClipTestBuilder m_clips;
    KyEntityHandle m_handle;
    Frog* m_frog = nullptr;
    FrogAi* m_ai = nullptr;
    KyEntityTest::RecordingComponent* m_recorder = nullptr;
    std::map<uint32_t, int> m_counts;
    std::vector<float> m_shotTimes;
    // Whether the recorder answers "HealthIsAlive"; set it to false before sending a death.
    bool m_alive = true;
    // The leap length given to "GetRealJumpTime"; zero leaves the request unanswered.
    float m_jumpTime = 0.0f;
    float m_clock = 0.0f;
};
}  // namespace

// --- body ------------------------------------------------------------------------------

TEST_F(FrogBotTest, OnlyAChangeOfMoveSendsAMoveUpdate)
{
    // Declared before the frog so that it is in place while the frog is built and when it is
    // destroyed after the test body.
    KyFakeNetChannel channel;
    MakeFrog();
    m_handle.Get()->SetAuthorityState(KyEntityAuthorityState(1));
    Stand();
    // Drops whatever was sent while the frog spawned and landed, so that the count starts with the
    // first Move.
    channel.m_sent.clear();
    // Left for three ticks, stop for three, right for three: three updates.
    for (int32_t code : {1, 1, 1, 0, 0, 0, 2, 2, 2})
    {
        Move(code);
        Tick();
    }
    ASSERT_EQ(channel.Codes(), (std::vector<uint8_t>{Frog::kEventMove, Frog::kEventMove, Frog::kEventMove}));
    // The first byte of an update is its event code; the move code sits in the low two bits of the
    // second, hence the mask with 3.
    EXPECT_EQ(channel.m_sent[0].body[1] & 3, 1);
    EXPECT_EQ(channel.m_sent[1].body[1] & 3, 0);
    EXPECT_EQ(channel.m_sent[2].body[1] & 3, 2);
    EXPECT_EQ(channel.m_sent[0].kind, 3);
}

// The push is 1.5 times a force held between 1/64 and 10. A force of 20 is felt as 10 and pushes
// at 15, the same as 10 itself; 2 pushes at 3; and 0 is raised to 1/64, so even a hit without
// force gives a small push.
TEST_F(FrogBotTest, AHurtPushesAlongTheHitWithItsForceKeptWithinATenth)
{
    MakeFrog();
    Stand();
    struct Case
    {
        float force;
        float push;  // 1.5 x the force as the frog feels it
    };
    for (const Case& c : {Case{20.0f, 15.0f}, Case{10.0f, 15.0f}, Case{2.0f, 3.0f}, Case{0.0f, 1.5f * 0.015625f}})
    {
        KyDamageMessage::tApplyDamageInfo hit;
        hit.damage = c.force;
        hit.direction = Math::KyVector2(1.0f, 0.0f);
        KyEntityMessage hurt(KyHash::Compute("Damage.InformHurt"));
        hurt.SetArgument<const KyDamageMessage::tApplyDamageInfo*>(&hit);
        // No tick runs between the hits, so the move speed keeps what earlier hits added and the
        // difference has to be compared. The push vector, by contrast, holds the latest hit alone.
        const float before = m_frog->GetCollision()->GetMoveSpeed();
        EXPECT_EQ(m_frog->HandleMessage(hurt), kMsgResultHandled);
        EXPECT_FLOAT_EQ(m_frog->GetPushVector().x, c.push) << c.force;
        EXPECT_FLOAT_EQ(m_frog->GetCollision()->GetMoveSpeed() - before, c.push) << c.force;
        EXPECT_FLOAT_EQ(m_frog->GetHurtFlash(), 0.7f);
    }
}

TEST_F(FrogBotTest, APlainJumpFacingLeftLaunchesAtRunAndJumpSpeed)
{
    MakeFrog();
    Stand();
    Move(1);  // towards its back: the clip has "turn", so it turns first
    Tick();
    ASSERT_EQ(Top(), "turn");
    // The frog still faces right during the turn; its scale flips once the turn ends, as checked
    // after the next tick.
    EXPECT_GT(m_handle.Get()->GetScale().x, 0.0f);
    StopGuy();
    Tick();
    ASSERT_EQ(Top(), "idle");
    ASSERT_LT(m_handle.Get()->GetScale().x, 0.0f);
    Send("CharacterControlJump");
    Tick();
    ASSERT_EQ(Top(), "jump");
    // Run speed 4 with the sign of the facing, and jump speed 10 upwards, which is negative.
    EXPECT_FLOAT_EQ(m_frog->GetJumpResults().velocityX, -4.0f);
    EXPECT_FLOAT_EQ(m_frog->GetJumpResults().velocityY, -10.0f);
    EXPECT_EQ(Count("SendInitJumpData"), 1);
    EXPECT_EQ(Label(), "jump");
}

// The leap is accepted when it is sent, and its apex is checked when the jump state starts. An
// apex of -10 lies below the start, so the frog drops the aimed data, logs the warning and uses
// its run and jump speeds instead of failing to jump.
TEST_F(FrogBotTest, AnApexBelowTheStartWarnsOnceAndJumpsPlainly)
{
    MakeFrog();
    Stand();
    AimedJump(0.0f, 3.0f, -30.0f, -10.0f);  // the target lies high above: valid, but the apex is negative
    ASSERT_TRUE(m_frog->IsAimedJumpValid());
    Tick();
    ASSERT_EQ(Top(), "jump");
    EXPECT_EQ(m_log.Count("Something caused our apex to be lower than our start position"), 1);
    EXPECT_FALSE(m_frog->IsAimedJumpValid());
    EXPECT_FLOAT_EQ(m_frog->GetJumpResults().velocityX, 4.0f);  // plain, facing right
    EXPECT_FLOAT_EQ(m_frog->GetJumpResults().velocityY, -10.0f);
}

// Start and target share one height, and the target lies behind the frog. Unlike a plain move to
// the left, the leap goes to "jump" on the first tick without passing through "turn", and the
// scale has already flipped by then.
TEST_F(FrogBotTest, AnAimedLeapFollowsTheLaunchToItsTarget)
{
    MakeFrog();
    Stand();
    const float y = m_handle.Get()->GetPosition().y;
    AimedJump(y, -6.0f, y, 4.0f);
    Tick();
    ASSERT_EQ(Top(), "jump");
    EXPECT_EQ(m_log.Count("Something caused our apex to be lower than our start position"), 0);
    KyLaunchDataTypes::LaunchDataForLaunchCalculation leap{0.0f, y, -6.0f, y, 4.0f, 0};
    // The expected speed comes from the same launch data with 28 as the second argument, so the
    // test checks that the frog passes its data on unchanged rather than checking the launch
    // formula itself.
    const auto expected = KyLaunchDataTypes::CalcLaunch(leap, 28.0f);
    EXPECT_NEAR(m_frog->GetJumpResults().velocityX, expected.velocityX, 1e-4f);
    EXPECT_LT(m_handle.Get()->GetScale().x, 0.0f) << "faces the way it leaps";
}

// The shipped jump sound (a bank event that holds at its sustain point until
// keyed off, with an "attack" parameter between 0.6 and 1) through the audio
// manager: an aimed leap sets the parameter to 1, a plain hop to 0 (kept at
// the bank's 0.6), and the landing keys the sound off, so it plays out.
TEST_F(FrogBotTest, TheJumpSoundMarksAnAimedLeapThroughItsAttackParameterAndTheLandingKeysItOff)
{
    KyAudioManager* audio = KyLevelAudioTest::StartShippedAudio();
    ASSERT_NE(audio, nullptr);
    MakeFrog("<jumpsound>frogbot_jump</jumpsound><attackcue>attack</attackcue><landcue>land</landcue>", false, "",
             "<soundemitter serial='6'/>");
    Stand();
    const PlatformMixer* mixer = audio->GetPlatformAudio()->GetMixer();
    // A sound handle names a slot, the slot names a mixer voice, and the voice has the playback
    // state; the lambda follows that chain anew on each call.
    auto playback = [&](const KySoundPlayHandle& handle) {
        return mixer->GetEventPlaybackState(audio->GetPlatformAudio()->GetSlotVoice(handle.m_slot));
    };
    struct Case
    {
        bool aimed;
        float attack;
    };
    // The aimed leap comes first, so the plain hop also shows that the value 1 is not left over
    // from the sound before it.
    for (const Case& c : {Case{true, 1.0f}, Case{false, 0.6f}})
    {
        SCOPED_TRACE(c.aimed ? "aimed leap" : "plain hop");
        const float y = m_handle.Get()->GetPosition().y;
        if (c.aimed)
            AimedJump(y, m_handle.Get()->GetPosition().x + 4.0f, y, 3.0f);
        else
            Send("CharacterControlJump");
        Tick();
        ASSERT_EQ(Top(), "jump");
        // A copy, because the test asks about this sound again after the landing, when the frog
        // may have let go of its own handle.
        const KySoundPlayHandle sound = m_frog->GetJumpSoundHandle();
        ASSERT_FALSE(sound.IsEmpty()) << "the jump sound plays";
        // Starts outside the parameter's range, so a call that wrote nothing could not pass for a
        // real value.
        float attack = -1.0f;
        EXPECT_TRUE(audio->GetSoundParameter(sound, "attack", attack));
        EXPECT_FLOAT_EQ(attack, c.attack);
        EXPECT_EQ(playback(sound), PlatformMixer::kStateSustaining) << "held while the frog is in the air";
        // The limit of 180 ticks, three seconds, keeps a frog that does not land from hanging the
        // test; the check after the loop then fails instead.
        for (int i = 0; i < 180 && Top() == "jump"; ++i)
            Tick();
        ASSERT_EQ(Top(), "idle");
        EXPECT_EQ(playback(sound), PlatformMixer::kStatePlaying) << "keyed off at the landing, it plays out";
        Tick(30);
    }
    KyLevelAudioTest::StopShippedAudio();
}

// A death first throws the frog into a tumble, and "death" follows once that has ended, within the
// 300 ticks allowed. The countdown to removal runs from the end of the "die" clip, which StopGuy
// brings about.
TEST_F(FrogBotTest, ADeadFrogTumblesToItsDeathAndAsksForRemovalFourTenthsAfterDie)
{
    MakeFrog();
    Stand();
    m_alive = false;
    KyEntityMessage death(KyHash::Compute("InformDeath"));
    // An empty handle: this death has no attacker.
    death.SetArgument(KyEntityHandle());
    m_frog->HandleMessage(death);
    ASSERT_EQ(Top(), "tumble");
    for (int i = 0; i < 300 && Top() != "death"; ++i)
        Tick();
    ASSERT_EQ(Top(), "death");
    EXPECT_EQ(Label(), "die");
    StopGuy();
    Tick(1, 0.2f);
    // Two steps of 0.2 reach 0.4 without passing it, so no request is due. The next 0.05 passes
    // it, and the tick after that asks again.
    Tick(1, 0.2f);
    EXPECT_EQ(Count("RequestDespawnDueToDeath"), 0) << "0.4 s is not yet past";
    Tick(1, 0.05f);
    EXPECT_EQ(Count("RequestDespawnDueToDeath"), 1);
    Tick(1, 0.05f);
    EXPECT_EQ(Count("RequestDespawnDueToDeath"), 2) << "asked again until removed";
}

TEST_F(FrogBotTest, ATumbleFliesOnlyWhenEnteredRisingAndBouncesOnAHardLanding)
{
    MakeFrog();
    Stand();
    // The cast relies on the state called "tumble" being a StateTumble. The pointer is kept across
    // the state changes below, since the machine uses the same state object again on each entry.
    auto* tumble = static_cast<Frog::StateTumble*>(m_frog->FindState("tumble"));
    // Entry vy = vertical speed - |push y| - 5: +4 gives -1 (a slide), 0 gives -5 (a flight).
    m_frog->GetCollision()->SetVerticalSpeed(4.0f);
    m_frog->GetStateStack().ChangeState("tumble", 0.0f, true);
    EXPECT_FLOAT_EQ(tumble->GetEntryVelocity().y, -1.0f);
    EXPECT_EQ(Label(), "tumble2");
    EXPECT_FALSE(tumble->IsAirborne());
    // Back to idle in between, so that the next change enters the tumble afresh and works out its
    // entry speed again.
    m_frog->GetStateStack().ChangeState("idle", 0.0f, true);
    m_frog->GetCollision()->SetVerticalSpeed(0.0f);
    m_frog->GetStateStack().ChangeState("tumble", 0.0f, true);
    EXPECT_FLOAT_EQ(tumble->GetEntryVelocity().y, -5.0f);
    // Either flying label may be chosen, so the test accepts both.
    EXPECT_TRUE(Label() == "tumble1" || Label() == "tumble3") << Label();
    EXPECT_TRUE(tumble->IsAirborne());

    // A landing at 6 bounces at -3; one at 4 does not.
    for (float landing : {6.0f, 4.0f})
    {
        m_frog->GetStateStack().ChangeState("idle", 0.0f, true);
        // Thirty units up, three ticks of falling cannot reach the ground, so the landing speed
        // set below is not disturbed by a real landing.
        Lift(-30.0f);
        m_frog->GetStateStack().ChangeState("tumble", 0.0f, true);
        // In the air for a while, then a body held still counts as a touch.
        Tick(3);
        m_frog->GetCollision()->SetMoveVelocity(Math::KyVector2(0.0f, landing));
        // The state machine is ticked without a world step, so the body has not moved since the
        // last look at it. The tumble takes that as a touch: at 6 it turns the speed round and
        // halves it to -3, while 4 is left as it was. Neither case tests 5 itself.
        m_frog->Tick(0.2f);
        const float bounced = m_frog->GetCollision()->GetVerticalSpeed();
        if (landing >= 5.0f)
            EXPECT_FLOAT_EQ(bounced, -3.0f);
        else
            EXPECT_FLOAT_EQ(bounced, landing);
    }
}

// A status effect that knocks the frog away (the effect component itself
// sending its request) hands it the effect's push, away from the attacker
// (up without one) at the larger of its force and minimum, and tumbles it.
TEST_F(FrogBotTest, AStatusKnockAwayTumblesTheFrogWithTheEffectsPush)
{
    // The force is 2 and the minimum 6, so the larger, 6, is the length of the push in both cases.
    // The attacker stands three units to the left at the same height, which sends the frog right
    // at (6, 0); without an attacker the push is (0, -6), straight up.
    struct Case
    {
        bool attacker;
        float expectX, expectY;
    };
    for (const Case& c : {Case{true, 6.0f, 0.0f}, Case{false, 0.0f, -6.0f}})
    {
        SCOPED_TRACE(c.attacker);
        MakeFrog();
        Stand();
        const KyEntity* frog = m_handle.Get();
        KyEntity* attacker = Build("", Math::KyVector2(frog->GetPosition().x - 3.0f, frog->GetPosition().y));
        KyStatusEffectTemplate knock;
        knock.stateChange.stateName = "knockaway";
        knock.stateChange.tumbleForce = 2.0f;
        knock.stateChange.minMagnitude = 6.0f;
        knock.duration = 1.0f;
        // The effect sits on an entity of its own and reaches the frog through the handle given to
        // Setup, so its request has to travel from one entity to the other.
        KyEntity* holder = Build("");
        auto* effect = new KyStatusEffectComponent();
        effect->Setup(m_handle, c.attacker ? attacker->GetHandle() : KyEntityHandle(), KyHash(), 0.0f, 0.0f, knock);
        holder->AddComponent(effect);
        // Setup has to come before this call, which starts the effect and makes it send the
        // request. The frog tumbles at once, without a tick.
        effect->PostInitialize();
        EXPECT_EQ(Top(), "tumble");
        EXPECT_NEAR(m_frog->GetPushVector().x, c.expectX, 1e-4f);
        EXPECT_NEAR(m_frog->GetPushVector().y, c.expectY, 1e-4f);
    }
}

// --- AI ----------------------------------------------------------------------------------

TEST_F(FrogBotTest, LeapApexIsCappedAtTheHeightAllowedAboveTheFrog)
{
    struct Case
    {
        float rolled, startY, targetY, expected;
    };
    // The cap is 20 less the climb to the target. A climb of 18 leaves 2, below the rolled 4; a
    // climb of 30 leaves -10, the kind of apex for which the body falls back to a plain jump. For
    // a target level with the frog or below it the cap is 20 or more, and the rolled 4 stands.
    for (const Case& c : {Case{4, 0, 30, 4}, Case{4, 0, -18, 2}, Case{4, 0, -30, -10}, Case{4, 0, 0, 4}})
        EXPECT_FLOAT_EQ(KyLeaperBody::CapApexHeight(c.rolled, c.startY, c.targetY, 20.0f), c.expected)
            << c.targetY;
}

TEST_F(FrogBotTest, TheWaitLastsThreeToFiveSecondsAndTheLeapLandsThreeToFivePastTheTarget)
{
    MakeFrog("", true);
    Stand();
    ASSERT_NE(m_ai, nullptr);
    // The wait and the overshoot are random, so forty rolls check the bounds rather than one exact
    // value.
    for (int i = 0; i < 40; ++i)
    {
        m_ai->SwitchInternalState(FrogAi::kStateWait);
        EXPECT_GE(m_ai->GetIdleTimer(), 3.0f);
        EXPECT_LE(m_ai->GetIdleTimer(), 5.0f);
        for (float side : {-10.0f, 10.0f})
        {
            const Math::KyVector2 landing = m_ai->LeapPastTarget(Math::KyVector2(side, -2.0f));
            // Multiplying by the side's sign makes "beyond" positive both ways: for a target at
            // -10 and a landing at -14, the difference of -4 becomes 4.
            const float past = (landing.x - side) * (side > 0.0f ? 1.0f : -1.0f);
            EXPECT_GE(past, 3.0f) << "beyond the target, on its side";
            EXPECT_LE(past, 5.0f);
            EXPECT_FLOAT_EQ(landing.y, -2.0f);
        }
    }
}

TEST_F(FrogBotTest, ShotsComeEveryTenthBetweenTenAndNinetyPercentOfTheLeapOnlyOnceItsLengthIsKnown)
{
    MakeFrog("", true, "<forceshootangle>30</forceshootangle>");
    Stand();
    m_handle.Get()->SetAuthorityState(KyEntityAuthorityState(0));
    // The target is set before the switch to the jump attack, which leaps towards it.
    m_ai->SetJumpTarget(Math::KyVector2(6.0f, m_handle.Get()->GetPosition().y));
    m_ai->SwitchInternalState(FrogAi::kStateJumpAttack);
    Tick();
    ASSERT_EQ(Top(), "jump");
    // Before "GetRealJumpTime" answers nothing is fired.
    m_clock = 0.0f;
    // Half a second in the air with the request for the leap's length unanswered, so the AI has no
    // span to place its shots in.
    for (int i = 0; i < 10; ++i)
    {
        PostTick(m_ai, 0.05f);
        m_clock += 0.05f;
    }
    EXPECT_TRUE(m_shotTimes.empty());
    // A one-second leap from now: shots at 0.1 s steps from 10 % to 90 %.
    m_ai->SwitchInternalState(FrogAi::kStateJumpAttack);
    // Enters the jump again even though the frog is already in it, so the leap starts from zero
    // together with the AI's attack state and the test's clock.
    m_frog->GetStateStack().ChangeState("jump", 0.0f, true);
    m_jumpTime = 1.0f;
    m_clock = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        // The clock moves before the message, so a shot is noted at the end of the step that fired
        // it.
        m_clock += 0.01f;
        PostTick(m_ai, 0.01f);
    }
    ASSERT_FALSE(m_shotTimes.empty());
    EXPECT_GE(m_shotTimes.front(), 0.1f - 1e-4f);
    EXPECT_LE(m_shotTimes.back(), 0.9f + 1e-4f);
    // Shots can fall only on steps of 0.01, so a gap may differ from 0.1 by one step; the extra
    // 0.001 allows for rounding.
    for (size_t i = 1; i < m_shotTimes.size(); ++i)
        EXPECT_NEAR(m_shotTimes[i] - m_shotTimes[i - 1], 0.1f, 0.011f);
    // Steps of 0.1 from 0.1 to 0.9 make nine shots. Rounding at either end of the span may cost
    // one, so eight are accepted too.
    EXPECT_GE(m_shotTimes.size(), 8u);
    EXPECT_LE(m_shotTimes.size(), 9u);
}

TEST_F(FrogBotTest, TheRideEndsWithAJumpOnlyAfterTheWholeNumberOfHops)
{
    MakeFrog("", true, "<alienridehopfrequency>4.9</alienridehopfrequency>");
    Stand();
    m_handle.Get()->SetAuthorityState(KyEntityAuthorityState(0));
    SendEntity("DuvevRideStart");
    ASSERT_TRUE(m_ai->IsRidden());
    KyEntityMessage hop(KyHash::Compute("DuvevRideFrogSmallHopComplete"));
    hop.SetArgument(int32_t(3));
    m_ai->HandleMessage(hop);
    EXPECT_FALSE(m_ai->AreRideHopsDone()) << "3 hops of 4.9";
    hop.SetArgument(int32_t(4));
    m_ai->HandleMessage(hop);
    EXPECT_TRUE(m_ai->AreRideHopsDone()) << "4.9 counts as 4";
    // Puts the frog in idle on the ground, from where the AI can make it jump off.
    m_frog->GetStateStack().ChangeState("idle", 0.0f, true);
    // The AI asks for the jump and clears its hop count on its own tick; the state machine changes
    // to "jump" on its tick below.
    m_ai->Tick(kFrogDt);
    EXPECT_FALSE(m_ai->AreRideHopsDone()) << "the grounded frog jumps off and the count starts again";
    Tick();
    EXPECT_EQ(Top(), "jump");
}

// Authority state 2 makes the frog a copy that acts on stored events. Bad leaps must leave it
// idle, a good one must still work afterwards, and bad landings must not move its landing point.
TEST_F(FrogBotTest, AReplayedLeapIsTakenOnlyWhenItsValuesAreFiniteAndInsideTheLevel)
{
    KyFakeNetChannel channel;
    MakeFrog();
    Stand();
    m_handle.Get()->SetAuthorityState(KyEntityAuthorityState(2));
    // Builds the event as 22 bytes: the code, five floats (start x, start y, target x, target y,
    // apex) with the low byte first, and a closing zero. The target takes the start's height, and
    // the start x is 0.
    auto leapEvent = [](float startY, float targetX, float apex) {
        std::vector<uint8_t> body = {Frog::kEventAimedJump};
        for (float value : {0.0f, startY, targetX, startY, apex})
        {
            uint32_t bits = 0;
            // Copies the float's bits as they are, so NaN and infinity reach the frog unchanged.
            std::memcpy(&bits, &value, 4);
            for (int shift = 0; shift < 32; shift += 8)
                body.push_back(uint8_t(bits >> shift));
        }
        body.push_back(0);
        return body;
    };
    const float y = m_handle.Get()->GetPosition().y;
    // Each event gets a frame number of its own, and playback is moved to that frame before the
    // ticks, so an earlier event does not stand in for a later one.
    uint32_t frame = 1;
    // One value that is not a number, one that is infinite, and one that is finite but far outside
    // the level, since a check for finite values alone would let the last one through.
    for (const std::vector<uint8_t>& bad : {leapEvent(y, std::nanf(""), 4.0f), leapEvent(y, 3.0f, INFINITY),
                                            leapEvent(y, 1e9f, 4.0f)})
    {
        channel.Store(frame, 3, bad);
        channel.m_playback = frame++;
        Tick(2);
        EXPECT_EQ(Top(), "idle") << "a leap from a peer that is not a number or far outside is dropped";
    }
    channel.Store(frame, 3, leapEvent(y, 3.0f, 4.0f));
    channel.m_playback = frame;
    Tick(2);
    EXPECT_EQ(Top(), "jump");
    EXPECT_TRUE(m_frog->IsAimedJumpValid());
    EXPECT_GT(m_frog->GetJumpResults().velocityX, 0.0f);
    // So is such a landing (update 8, its x and y): the copy, down on the
    // ground, waits for the authority's landing a second, then ends its
    // jump by itself.
    auto landingEvent = [](float x, float landingY) {
        // Nine bytes: the code 8, then x and y with the low byte first.
        std::vector<uint8_t> body = {8};
        for (float value : {x, landingY})
        {
            uint32_t bits = 0;
            std::memcpy(&bits, &value, 4);
            for (int shift = 0; shift < 32; shift += 8)
                body.push_back(uint8_t(bits >> shift));
        }
        return body;
    };
    Tick(10);
    ++frame;
    // Both bad landings are due on the same frame, while the frog is still in the air, so both
    // have been offered to it before it comes down.
    channel.Store(frame, 3, landingEvent(std::nanf(""), y));
    channel.Store(frame, 3, landingEvent(3.0f, -1e9f));
    channel.m_playback = frame;
    for (int i = 0; i < 180 && !m_frog->IsGrounded(); ++i)
        Tick();
    ASSERT_TRUE(m_frog->IsGrounded());
    // Fifty ticks are about 0.83 s, still within the second of waiting; the fifteen after them
    // bring it to about 1.08 s, past it.
    Tick(50);
    EXPECT_EQ(Top(), "jump") << "waits for the authority's landing";
    Tick(15);
    EXPECT_EQ(Top(), "idle");
    // The landing point is where the frog itself came down, not a value from either dropped event.
    EXPECT_NEAR(m_frog->GetLandingPoint().x, m_handle.Get()->GetPosition().x, 0.2f);
}

namespace
{
// The authority's frog with its AI and, twenty units on, the copy another
// peer shows (drifted away; sharing this test's world, it passes through the
// authority's body). The copy's inputs are the authority's updates, due on
// the frame they were sent.
class FrogBotCopyTest : public FrogBotTest
{
protected:
    void MakePair()
    {
        MakeFrog("", true);
        // m_frog stays on the authority's frog, because the copy is built without MakeFrog. Spawn,
        // Top, Move and the other helpers therefore act on the host alone.
        m_host = m_frog;
        m_hostHandle = m_handle;
        m_hostHandle.Get()->SetAuthorityState(KyEntityAuthorityState(0));
        m_copyEntity = Build("<graphic><asset>frogtest</asset></graphic>"
                             "<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation>"
                             "</body><shapes><shape><primary>true</primary><category>enemycollide</category>"
                             "<mask>terrain,platform</mask><type>circle</type><radius>0.5</radius></shape>"
                             "</shapes></collision>"
                             "<movementstats><runspeed>4</runspeed><jumpspeed>10</jumpspeed></movementstats>"
                             "<frogbotstatemachine serial='3'/>",
                             Math::KyVector2(20.0f, 0.0f));
        m_copy = m_copyEntity->GetComponent<Frog>();
        m_copyEntity->SetAuthorityState(KyEntityAuthorityState(2));
        // The copy needs its own answer to "HealthIsAlive". It does not go through Answer, so
        // m_alive and m_counts concern the host alone.
        auto* copyHealth = new KyEntityTest::RecordingComponent("health", 100);
        copyHealth->m_onMessage = [](KyEntityMessage& message) {
            return int32_t(message.GetId() == KyHash::Compute("HealthIsAlive") ? kMsgResultHandled
                                                                                : kMsgResultNotHandled);
        };
        m_copyEntity->AddComponent(copyHealth);
        Spawn();
        KyEntityMessage spawn(KyHash::Compute("SetSpawnInfo"));
        m_copy->HandleMessage(spawn);
        // Twenty-nine frames, 1 to 29, for both frogs to settle. m_frame goes on from 30, so frame
        // numbers keep rising into the leap.
        for (; m_frame < 30; ++m_frame)
            TickBoth();
    }
    // Both bodies share one world, so there is a single Step after both collision ticks. The host
    // then ticks first and its updates are stored for the current frame before the copy ticks,
    // which lets the copy act on them in the same frame. The caller advances m_frame.
    void TickBoth()
    {
        m_host->GetCollision()->Tick(kFrogDt);
        m_copy->GetCollision()->Tick(kFrogDt);
        Step();
        m_host->Tick(kFrogDt);
        // What the authority sent this frame is due on the other peer.
        for (const KyFakeNetChannel::Sent& sent : m_channel.m_sent)
            m_channel.Store(m_frame, sent.kind, sent.body);
        // Without this, the same updates would be stored again on later frames.
        m_channel.m_sent.clear();
        m_channel.m_playback = m_frame;
        m_copy->Tick(kFrogDt);
    }
    static bool Jumping(const Frog* frog) { return std::string(frog->GetTopStateName()) == "jump"; }
    Math::KyVector2 HostPosition() const
    {
        return Math::KyVector2(m_hostHandle.Get()->GetPosition().x, m_hostHandle.Get()->GetPosition().y);
    }
    Math::KyVector2 CopyPosition() const
    {
        return Math::KyVector2(m_copyEntity->GetPosition().x, m_copyEntity->GetPosition().y);
    }
    // The AI leaps six units to the right; the frames run on until both
    // have landed (at most 150).
    void Leap(const std::function<void()>& eachFrame)
    {
        m_ai->SetJumpTarget(Math::KyVector2(HostPosition().x + 6.0f, HostPosition().y));
        m_ai->SwitchInternalState(FrogAi::kStateJumpAttack);
        // The loop runs its full 150 frames, 2.5 seconds, with no early exit, so callers can
        // compare resting positions afterwards.
        for (int i = 0; i < 150; ++i, ++m_frame)
        {
            // Comes before TickBoth so that the host's state machine acts on the AI's request in
            // the same frame. The callback comes last and sees both frogs after their ticks.
            m_ai->Tick(kFrogDt);  // its moves, as in the game
            TickBoth();
            eachFrame();
        }
    }

    KyFakeNetChannel m_channel;
    Frog* m_host = nullptr;
    Frog* m_copy = nullptr;
    KyEntityHandle m_hostHandle;
    KyEntity* m_copyEntity = nullptr;
    uint32_t m_frame = 1;
};
}  // namespace

TEST_F(FrogBotCopyTest, ACopyReplayingTheLeapLandsWhereTheAuthorityLands)
{
    MakePair();
    ASSERT_EQ(Top(), "idle");
    // Both landings are measured from the host's start, although the copy was built twenty units
    // away, because the replayed leap starts from the authority's start point.
    const Math::KyVector2 hostStart = HostPosition();
    ASSERT_NEAR(hostStart.y, CopyPosition().y, 1e-4f);
    // Each leap's landing: where it stands when its jump state ends. The copy
    // leaps from where the authority leapt, and lands where it lands.
    // In flight the copy keeps step with the authority frame by frame.
    float hostLanding = 0.0f;
    float copyLanding = 0.0f;
    float flightGap = 0.0f;
    int flightFrames = 0;
    bool hostWasJumping = false;
    bool copyWasJumping = false;
    Leap([&] {
        const bool hostJumping = Jumping(m_host);
        const bool copyJumping = Jumping(m_copy);
        // Frames in which just one of them jumps count too, so a copy that starts late or lands
        // early shows up as a gap.
        if (hostJumping || copyJumping)
        {
            ++flightFrames;
            flightGap = std::max({flightGap, std::fabs(CopyPosition().x - HostPosition().x),
                                  std::fabs(CopyPosition().y - HostPosition().y)});
        }
        // The landing is read in the frame the jump state ends, found by comparing with the frame
        // before.
        if (hostWasJumping && !hostJumping)
            hostLanding = HostPosition().x - hostStart.x;
        if (copyWasJumping && !copyJumping)
            copyLanding = CopyPosition().x - hostStart.x;
        hostWasJumping = hostJumping;
        copyWasJumping = copyJumping;
    });
    // Guards against an empty pass: without a leap, both landings would stay at 0 and agree.
    EXPECT_GT(hostLanding, 3.0f);
    EXPECT_GT(flightFrames, 20);
    EXPECT_LE(flightGap, 1.0f / 64.0f) << "the copy's leap is out of step with the authority's";
    EXPECT_NEAR(copyLanding, hostLanding, 1.0f / 64.0f) << "host " << hostLanding << ", copy " << copyLanding;
    const float hostLeap = HostPosition().x - hostStart.x;
    const float copyLeap = CopyPosition().x - hostStart.x;
    EXPECT_NEAR(copyLeap, hostLeap, 1.0f / 64.0f) << "host " << hostLeap << ", copy " << copyLeap;
}

// A copy whose body was put off the authority's arc in flight (on another
// peer the authority's snapshots place it, a few frames old and now and
// then, so that it comes down a frame early or late, a frame's slide away)
// still ends its jump when the authority's does, at the authority's
// landing point.
TEST_F(FrogBotCopyTest, ACopyPutOffTheArcInFlightEndsItsLeapAtTheAuthoritysLandingPoint)
{
    MakePair();
    int hostEnded = -1;
    int copyEnded = -1;
    bool hostWasJumping = false;
    bool copyWasJumping = false;
    int frame = 0;
    // The landing point from before the leap; a change in its x later marks the frame in which the
    // host comes down.
    Math::KyVector2 hostLanding = m_host->GetLandingPoint();
    Leap([&] {
        // True on the twenty-first call, and the count is already 21 for the rest of it. The copy
        // is put 0.3 to the right and 0.4 up, far more than the 1/64 allowed when the host lands.
        if (frame++ == 20 && Jumping(m_copy))
            m_copyEntity->Teleport(Math::KyVector2(CopyPosition().x + 0.3f, CopyPosition().y - 0.4f), true);
        if (hostWasJumping && !Jumping(m_host))
            hostEnded = frame;
        if (copyWasJumping && !Jumping(m_copy))
            copyEnded = frame;
        // The frame the authority comes down, the copy is put where it is.
        if (m_host->GetLandingPoint().x != hostLanding.x)
        {
            // Remembering the new point makes the check run once per landing.
            hostLanding = m_host->GetLandingPoint();
            EXPECT_NEAR(CopyPosition().x, HostPosition().x, 1.0f / 64.0f);
            EXPECT_NEAR(CopyPosition().y, HostPosition().y, 1.0f / 64.0f);
        }
        hostWasJumping = Jumping(m_host);
        copyWasJumping = Jumping(m_copy);
    });
    // Both counters start at -1, so this also fails if the host did not jump. Past 20, the leap
    // lasted long enough for the copy to have been moved in flight.
    ASSERT_GT(hostEnded, 20);
    EXPECT_EQ(copyEnded, hostEnded);
    const Math::KyVector2 landing = m_host->GetLandingPoint();
    // Compared exactly, without a tolerance: the copy has to take over the landing point it was
    // sent, not work out one of its own.
    EXPECT_EQ(m_copy->GetLandingPoint().x, landing.x);
    EXPECT_EQ(m_copy->GetLandingPoint().y, landing.y);
}
