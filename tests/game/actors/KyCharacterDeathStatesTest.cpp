/*
 * Drives a character's state machine frame by frame through death, revival, respawn after a failed
 * spawn and assembly, and checks its tilt, meters, tint, glow and trails. DeathStatesTest builds
 * the entity; damage enters through the health component, other events mostly through the
 * machine's HandleMessage, and a recorder on the same entity counts the messages the tests look
 * for. Time moves when a test calls Frame or Tick, so time limits are checked by stepping to just
 * before and just after them. CharacterTrailsTest adds a particle manager and an emitter to that
 * entity. Some tests store pointers in shared services, and these must be reset before the objects
 * they point to are gone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyCompassMessage.h"
#include "engine/input/KyGameUserBase.h"
#include "game/actors/KyCharacterStateMachineComponent.h"
#include "game/actors/KyCharacterStateMachineComponent_local.h"
#include "game/actors/KyCharacterStates.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/online/KySoundMessage.h"
#include "game/actors/KyCharacterTypedMessages.h"
#include "game/components/KyParticleEmitterComponent.h"
#include "engine/anim/KyParticleEffect.h"
#include "tests/engine/anim/KyParticleTestSupport.h"
#include "engine/entity/gameplay/KyProjectileShotUtils.h"
#include <tuple>
#include "engine/ui/KyMenuBase.h"
#include "engine/ui/KyMenuManager.h"
#include "game/level/camera/KyGameplayCameraControllerV2Component.h"
#include "game/camera/KyGameplayCameraSettings.h"
#include "tests/game/actors/KyPlayerPlayTestSupport.h"

using namespace KyPlayerCharacterTest;
using Machine = KyCharacterStateMachineComponent;

namespace
{
// One frame at 60 a second. Times in the tests turn into frame counts through it: 2 s is 120
// frames, 2.25 s is 135.
constexpr float kDt = 1.0f / 60.0f;

// A registered player character (health, links, state machine, recorder)
// whose frames run Tick then "PostTick", as the game does.
class DeathStatesTest : public PlayerFixture
{
protected:
    // Has to run before the other helpers, which use the pointers it sets. Without the player flag
    // the entity gets no control component and is not registered, which is how a test gets a
    // character that is not a player.
    void Build(KyEntityAuthorityState authority = kEntityAuthorityLocal, bool player = true)
    {
        m_entity = new KyEntity();
        m_entity->SetAuthorityState(authority);
        m_entity->AddComponent(new KyMovementStatsComponent());
        m_entity->AddComponent(new KyCharacterComponent());
        if (player)
            m_entity->AddComponent(new KyPlayerControlComponent());
        m_health = new KyHealthComponent();
        // Ten points of health, so the 100 damage in Die kills with one hit.
        ReadFrom(*m_health, "<health><maxhealth>10</maxhealth></health>");
        m_entity->AddComponent(m_health);
        m_machine = new Machine();
        m_entity->AddComponent(m_machine);
        m_recorder = new RecorderComponent();
        m_entity->AddComponent(m_recorder);
        // Registered before the components are initialized, so the registry already holds the
        // character when their initialization runs.
        if (player)
            KyGameEntityUtils::RegisterPlayerCharacter(m_entity->GetHandle());
        m_entity->InitializeComponents();
    }
    std::string Top() const { return m_machine->GetTopStateName(); }
    // The cast is unchecked and relies on the state named "death" being a StateDeath. It finds the
    // state by name, so its fields can be read even after the machine has moved on to another
    // state.
    Machine::StateDeath* Death() const { return static_cast<Machine::StateDeath*>(m_machine->FindState("death")); }
    // Hits the health component directly with ten times the maximum health. The state changes
    // within this call: the tests find "death" on top before they run a frame. The kind becomes
    // the damage source type, which decides between an ordinary death and one at creation.
    void Die(int32_t kind = 0)
    {
        KyDamageMessage::tApplyDamageInfo hit;
        hit.victim = m_entity->GetHandle();
        hit.damage = 100.0f;
        hit.sourceType = eKyDamageSourceType(kind);
        m_health->ApplyDamage(hit);
    }
    // Both halves get the same time step. Tests that need one long step call Tick by itself
    // instead.
    void Frame(float dt = kDt)
    {
        m_machine->Tick(dt);
        PostTick(*m_machine, dt);
    }
    // Runs frames until the death timer reaches the time.
    void RunDeathTo(float seconds)
    {
        // Stops before the frame that would pass the time, with 1e-5 of slack for rounding. For
        // 1.99 s it ends after 119 frames at about 1.983 s, since one more would reach 2 s. The
        // check on the top state ends the loop if the character leaves death early, when the timer
        // may no longer advance.
        while (Death()->m_deathTime + kDt <= seconds + 1e-5f && Top() == "death")
            Frame();
    }
    int Count(const char* name) const { return m_recorder->Count(name); }

    KyEntity* m_entity = nullptr;
    KyHealthComponent* m_health = nullptr;
    Machine* m_machine = nullptr;
    RecorderComponent* m_recorder = nullptr;
};
}  // namespace

TEST_F(DeathStatesTest, APlayerAsksForRevivalFromTwoSecondsAndGivesUpAtTwoAndAQuarter)
{
    Build();
    Die();
    ASSERT_EQ(Top(), "death");
    EXPECT_FALSE(m_entity->IsVisible());
    EXPECT_TRUE(Death()->m_corpseWanted);
    EXPECT_TRUE(m_machine->m_controlDisabled);
    RunDeathTo(1.99f);
    EXPECT_EQ(Count("RequestSelfRevive"), 0);
    RunDeathTo(2.2f);
    const int asked = Count("RequestSelfRevive");
    // From 2 s to 2.2 s are frames 120 to 132, 13 in all if both ends count. Asking for at least
    // 12 leaves room for one lost to rounding at the edges.
    EXPECT_GE(asked, 12);  // every tick from 2 s
    EXPECT_FALSE(m_machine->m_inDeathNoReviveState);
    // Frame 138, three frames past the 2.25 s limit at frame 135.
    RunDeathTo(2.3f);
    EXPECT_TRUE(m_machine->m_inDeathNoReviveState);
    EXPECT_TRUE(Death()->m_noReviveHandled);
    EXPECT_GE(Count("InformNoReviveState"), 1);
    // Kept as a base, because the exact number of requests so far depends on rounding. The checks
    // below compare against it.
    const int before = Count("RequestSelfRevive");
    Frame();
    EXPECT_EQ(Count("RequestSelfRevive"), before);  // no more asking in the no-revive state

    // A heart takes it back to asking at once.
    KyEntityMessage heart(KyHash::Compute("InformHeartAcquired"));
    m_machine->HandleMessage(heart);
    EXPECT_FALSE(m_machine->m_inDeathNoReviveState);
    // The timer has to go back to 2 s or less. Left beyond 2.25 s, the next frame would enter the
    // no-revive state again instead of asking.
    EXPECT_LE(Death()->m_deathTime, 2.0f);
    Frame();
    EXPECT_EQ(Count("RequestSelfRevive"), before + 1);
    EXPECT_FALSE(m_machine->m_inDeathNoReviveState);  // the step does not repeat

    // Healed: back to idle, shown, in control.
    KyEntityMessage heal(KyHash::Compute("RequestHealPercent"));
    heal.SetArgument(100.0f);
    // The heal goes to the health component, not to the machine. The state is checked after the
    // following frame, in which the machine can react to the restored health.
    m_health->HandleMessage(heal);
    Frame();
    EXPECT_EQ(Top(), "idle");
    EXPECT_TRUE(m_entity->IsVisible());
    EXPECT_FALSE(m_machine->m_controlDisabled);
    // Bit 2 of the flags has to be set after the return from death. It is separate from bit 4,
    // which the tests below use for a death without revival.
    EXPECT_NE(m_machine->m_deathFlags & 2, 0);
}

TEST_F(DeathStatesTest, ADeathAtCreationEntersNoReviveAtOnceWithoutACorpse)
{
    Build();
    Die(kDamageSourceCreatedDead);
    ASSERT_EQ(Top(), "death");
    // Checked before a frame has run: the damage source alone must lead here, without the 2.25 s
    // wait of an ordinary death.
    EXPECT_TRUE(m_machine->m_inDeathNoReviveState);
    EXPECT_NE(m_machine->m_deathFlags & 4, 0);
    EXPECT_FALSE(Death()->m_corpseWanted);
    Frame();
    EXPECT_FALSE(Death()->m_corpse.IsValid());
    // The no-revive state is there from the start, so the asking that begins at 2 s in an ordinary
    // death must not take place.
    EXPECT_EQ(Count("RequestSelfRevive"), 0);
    // Once the death state was left, a later death is an ordinary one.
    KyEntityMessage back(KyHash::Compute("RequestHealPercent"));
    back.SetArgument(100.0f);
    m_health->HandleMessage(back);
    Frame();
    ASSERT_EQ(Top(), "idle");
    m_machine->m_deathFlags = uint8_t(m_machine->m_deathFlags & ~4);
    Die();
    EXPECT_FALSE(m_machine->m_inDeathNoReviveState);
}

TEST_F(DeathStatesTest, ARemoteCopyLeavesDeathOnlyAfterThreeSeconds)
{
    Build(kEntityAuthorityRemote);
    // Put into the state by hand with full health, so health never keeps the copy in death. What
    // holds it there is the three-second wait.
    m_machine->ChangeState("death");
    Frame();
    EXPECT_EQ(Top(), "death");  // alive, but too early
    // Frame 174, well past the 2.25 s at which a local player gives up. The copy must not have
    // done so by itself.
    RunDeathTo(2.9f);
    EXPECT_EQ(Top(), "death");
    EXPECT_FALSE(Death()->m_noReviveHandled);  // waits for the owner's word
    // Ten frames lead from 2.9 s to about 3.07 s, just over the limit.
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(Top(), "idle");

    // The owner's no-revive word: set remotely, ignored locally.
    KyEntityMessage word(KyHash::Compute("PlayerControl.ApplyRemoteSetNoRevive"));
    word.SetArgument(true);
    m_machine->HandleMessage(word);
    EXPECT_NE(m_machine->m_deathFlags & 4, 0);
    m_entity->SetAuthorityState(kEntityAuthorityLocal);
    // Cleared first, since the remote half has just set bit 4 and would hide whether the local
    // character ignored the message.
    m_machine->m_deathFlags = 0;
    m_machine->HandleMessage(word);
    EXPECT_EQ(m_machine->m_deathFlags & 4, 0);
}

TEST_F(DeathStatesTest, ANonPlayerIsDestroyedAfterTwoAndAQuarterSeconds)
{
    Build(kEntityAuthorityLocal, false);
    Die();
    ASSERT_EQ(Top(), "death");
    RunDeathTo(2.2f);
    EXPECT_FALSE(Death()->m_destroyRequested);
    EXPECT_EQ(Count("RequestSelfRevive"), 0);
    // One step of four frames, about 0.067 s, goes from 2.2 s to about 2.27 s and so crosses 2.25
    // s in a single Tick.
    m_machine->Tick(kDt * 4);
    EXPECT_TRUE(Death()->m_destroyRequested);
}

TEST_F(DeathStatesTest, PostFailSpawnGravityGrowsToFullOverTwoSeconds)
{
    Build();
    KyEntityMessage request(KyHash::Compute("RequestPostFailSpawn"));
    m_machine->HandleMessage(request);
    ASSERT_EQ(Top(), "postfailspawn");
    EXPECT_FALSE(m_entity->IsVisible());
    // The cast holds because the check above has made sure that "postfailspawn" is on top.
    auto* state = static_cast<Machine::StatePostFailSpawn*>(m_machine->GetTopState());
    KyEntityMessage spawn(KyHash::Compute("RequestSpawnAnim"));
    EXPECT_EQ(m_machine->HandleMessage(spawn), kMsgResultHandled);
    EXPECT_TRUE(m_entity->IsVisible());
    // Without a body nothing descends; a character without "guy" is at the end of "born".
    Frame();
    EXPECT_FALSE(state->m_descending);
    // Set by hand because the fixture has no body to start the descent. From here the gravity
    // factor grows with time.
    state->m_descending = true;
    for (int i = 0; i < 60; ++i)
        Frame();
    // 60 frames are 1 s of the 2 s rise, so half. The tolerance covers one frame's growth, 1/120
    // or about 0.0083.
    EXPECT_NEAR(state->m_gravityFactor, 0.5f, 0.01f);
    for (int i = 0; i < 90; ++i)
        Frame();
    // In all 150 frames, or 2.5 s, have run. Unlimited growth would give 1.25, so this also checks
    // that the factor stops at 1.
    EXPECT_FLOAT_EQ(state->m_gravityFactor, 1.0f);
    const auto gravity = m_recorder->Named("ChangeGravityPercent");
    ASSERT_FALSE(gravity.empty());
    EXPECT_FLOAT_EQ(gravity.back().GetResult<float>(), 1.0f);
    m_machine->ChangeState("idle");
    // Leaving the state must send -1 as the last gravity message, or the character would keep the
    // value set during the descent. The recorder is asked again because the list above was taken
    // before the state change.
    EXPECT_FLOAT_EQ(m_recorder->Named("ChangeGravityPercent").back().GetResult<float>(), -1.0f);
    // Counted over the whole test, from building the character to leaving the state.
    EXPECT_EQ(m_recorder->Count("RequestEnablePlayerControl"), 2);
}

TEST_F(DeathStatesTest, AssemblyPlaysItsSoundOnceAndNoneForSetUp)
{
    Build();
    // The character plays no other sound here (the recorded payloads point
    // to the sender's stack, so only the count is kept).
    const auto sounds = [this]() { return Count("RequestPlaySound"); };
    KyEntityMessage start(KyHash::Compute("PlayerStartAssembleState"));
    m_machine->HandleMessage(start);
    Frame();
    EXPECT_EQ(sounds(), 1);
    // Without the skull animation it ends at once, in its follow-up state.
    EXPECT_EQ(Top(), "idle");
    Frame();
    EXPECT_EQ(sounds(), 1);

    KyEntityMessage setup(KyHash::Compute("CharacterControlGotoSetupAssemble"));
    m_machine->HandleMessage(setup);
    EXPECT_EQ(Top(), "assemble");
    Frame();
    EXPECT_EQ(sounds(), 1);
    EXPECT_EQ(Top(), "setupidle");
}

// The body does not form behind a video: the sound and the rest wait until
// the video menu has gone.
TEST_F(DeathStatesTest, AssemblyWaitsWhileAVideoPlays)
{
    Build();
    KyMenuManager* menus = KyMenuManager::GetInstance();
    // The menu manager is a single shared instance, so the menus may already be registered from an
    // earlier run in the same process. They are registered only when the video menu is not found.
    if (menus->FindRegisteredMenu("VideoMenu") == nullptr)
    {
        ASSERT_TRUE(menus->RegisterMenu("RootMenu", new KyMenuBase(nullptr, nullptr, 100.0f, 100.0f), 0));
        ASSERT_TRUE(menus->RegisterMenu("VideoMenu", new KyMenuBase(nullptr, nullptr, 100.0f, 100.0f), 0));
        menus->PushMenu("RootMenu");
    }
    // Pushing and removing a menu is followed by a few manager ticks, so the change has taken
    // effect before the character looks at the menus.
    const auto settle = [menus]() {
        for (int pass = 0; pass < 3; ++pass)
            menus->Tick(kDt);
    };
    menus->PushMenu("VideoMenu");
    settle();
    ASSERT_TRUE(menus->IsMenuActive("VideoMenu"));
    KyEntityMessage start(KyHash::Compute("PlayerStartAssembleState"));
    m_machine->HandleMessage(start);
    Frame();
    Frame();
    EXPECT_EQ(Count("RequestPlaySound"), 0);
    EXPECT_EQ(Top(), "assemble");
    // Ends the wait, and also leaves the shared manager without an active video menu for the tests
    // that follow.
    menus->RemoveMenu("VideoMenu");
    settle();
    Frame();
    EXPECT_EQ(Count("RequestPlaySound"), 1);
    EXPECT_EQ(Top(), "idle");
}

// --- post-physics visuals ----------------------------------------------------------------

TEST(CharacterVisualsTest, TiltDecaysByThreeEighthsUntilBelowTwoDegrees)
{
    float tilt = 0.1f;
    // Each step multiplies by 0.375: 0.1 gives 0.0375, then 0.0140625. Two degrees are about
    // 0.0349 radians, and the limit applies to the value coming in: 0.0375 is still above it and
    // decays once more, while 0.0140625 is below it and becomes 0 instead of 0.0053.
    const float expected[] = {0.0375f, 0.0140625f, 0.0f, 0.0f};
    for (float e : expected)
    {
        tilt = KyCharacterVisuals::StepTilt(tilt);
        EXPECT_FLOAT_EQ(tilt, e);
    }
    // The sign survives the step, so a tilt to either side decays alike.
    EXPECT_FLOAT_EQ(KyCharacterVisuals::StepTilt(-0.1f), -0.0375f);
}

TEST(CharacterVisualsTest, AMeterAtHalfOnElevenFramesSettlesOnSix)
{
    // Frames count from 1, so 50 percent of the 10 steps between 1 and 11 gives 1 + 5 = 6. The
    // next two checks show values beyond 0 to 100 percent held at the last and first frame.
    EXPECT_EQ(KyCharacterVisuals::MeterTargetFrame(11, 50.0f), 6);
    EXPECT_EQ(KyCharacterVisuals::MeterTargetFrame(11, 250.0f), 11);
    EXPECT_EQ(KyCharacterVisuals::MeterTargetFrame(11, -5.0f), 1);
    uint16_t counted = 1;
    float timer = 0.0f;
    bool moved = false;
    int steps = 0;
    // Zero is no valid frame, so the loop runs at least once. The limit of 100 steps keeps a meter
    // that never arrives from hanging the test.
    uint16_t shown = 0;
    while (shown != 6 && steps < 100)
    {
        // The counted frame and the timer carry the progress from one call to the next, so the
        // same variables have to be passed each time.
        shown = KyCharacterVisuals::StepMeter(6, counted, timer, 1.0f / 60.0f, moved);
        ++steps;
    }
    EXPECT_EQ(steps, 10);  // 5/30 s at 60 updates a second
    // A whole second would be enough for 30 frames. The meter must still stay on its target and
    // report no movement.
    shown = KyCharacterVisuals::StepMeter(6, counted, timer, 1.0f, moved);
    EXPECT_EQ(shown, 6);
    EXPECT_FALSE(moved);
    // No frame counted yet: straight to the target.
    counted = 0;
    EXPECT_EQ(KyCharacterVisuals::StepMeter(6, counted, timer, 0.0f, moved), 6);
}

TEST_F(DeathStatesTest, TheExtractionTintJumpsUpAndFallsAtOnePerSecond)
{
    Build();
    KyEntityMessage in(KyHash::Compute("InformInExtractBeam"));
    KyExtractMessageDefs::ExtractData data;
    data.progress = 0.8f;
    // The message carries a pointer to the local data, which therefore has to live until the
    // message has been handled.
    in.SetArgument(&data);
    m_machine->HandleMessage(in);
    Frame();
    // A reference, so the checks after the later ticks read the machine's current values and not a
    // copy.
    Machine::Visuals& v = m_machine->GetVisuals();
    EXPECT_FLOAT_EQ(v.extractTint, 0.8f);
    EXPECT_TRUE(v.extractTransformApplied);
    // At full tint the first channel would be multiplied by 1 - 0.375 = 0.625. At 0.8 it is 1 -
    // 0.3 = 0.7.
    EXPECT_NEAR(v.extractTransform.m_multiply[0], 1.0f - 0.375f * 0.8f, 1e-5f);
    KyEntityMessage out(KyHash::Compute("InformExitedExtractBeam"));
    m_machine->HandleMessage(out);
    // Half a second at one per second takes 0.8 down to 0.3. The second half would give -0.2, so
    // the tint must stop at 0 and the transform must be dropped with it.
    m_machine->Tick(0.5f);
    EXPECT_NEAR(v.extractTint, 0.3f, 1e-5f);
    m_machine->Tick(0.5f);
    EXPECT_FLOAT_EQ(v.extractTint, 0.0f);
    EXPECT_FALSE(v.extractTransformApplied);
}

namespace
{
// The gameplay camera's answer: its zoom fraction.
class GlowCameraZoom : public KyComponentBase
{
public:
    GlowCameraZoom() : KyComponentBase(50) {}
    const char* GetTypeName() const override { return "camerazoom"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        // Other messages are passed over untouched, so this component answers the camera query and
        // nothing else.
        if (message.GetId() != KyHash::Compute("QueryGameplayCameraState"))
            return kMsgResultNoMatch;
        // The answer is written into the structure the sender's message points to, not into the
        // message result.
        message.GetArgument<KyGameplayCameraState*>()->zoomFraction = zoom;
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultHandled;
    }
    float zoom = 0.0f;
};
}  // namespace

// Zoomed out the glow fades between the level camera's glow zooms; with no
// camera the zoom counts as 1.
TEST_F(DeathStatesTest, TheGlowFadesWithTheCamerasZoom)
{
    Build();
    KyEntity* other = new KyEntity();
    // The glow needs a second registered player. Without one the alpha would stay at 0 whatever
    // the zoom.
    KyGameEntityUtils::RegisterPlayerCharacter(other->GetHandle());
    KyGameplayCameraSettings settings;
    settings.playerGlowMinZoomFraction = 0.25f;
    settings.playerGlowMaxZoomFraction = 0.75f;
    KyEntityMessage changed(KyHash::Compute("InformGameplayCameraSettingsChanged"));
    changed.SetArgument<const KyGameplayCameraSettings*>(&settings);
    m_machine->HandleMessage(changed);
    EXPECT_LE(m_machine->GetGlowAlpha(), 0.0f);  // no camera: zoom 1
    KyEntity* camera = new KyEntity();
    auto* zoom = new GlowCameraZoom();
    camera->AddComponent(zoom);
    // The query is not addressed to this entity, so the camera has to subscribe to receive it.
    KyEntityMgr::GetInstance()->SubscribeToMsg(camera->GetHandle(), KyHash::Compute("QueryGameplayCameraState"));
    // Full glow up to 0.25 and none from 0.75, with a straight line between: at 0.5 the alpha is
    // (0.75 - 0.5) / 0.5 = 0.5.
    for (const auto& [fraction, alpha] : {std::pair{0.0f, 1.0f}, {0.25f, 1.0f}, {0.5f, 0.5f}, {0.75f, 0.0f}, {1.0f, 0.0f}})
    {
        zoom->zoom = fraction;
        EXPECT_NEAR(m_machine->GetGlowAlpha(), alpha, 1e-5f) << fraction;
    }
    // The subscription sits in the shared entity manager, so it is ended here and this camera
    // stops answering the query.
    KyEntityMgr::GetInstance()->UnSubscribeToMsg(camera->GetHandle(), KyHash::Compute("QueryGameplayCameraState"));
}

TEST_F(DeathStatesTest, TheGlowShowsOnlyWithTwoPlayers)
{
    Build();
    // With no camera the zoom counts as 1, which could hide the glow by itself. Ignoring the zoom
    // leaves the number of players as the reason for the first two results.
    m_machine->GetVisuals().glowIgnoresZoom = true;
    EXPECT_LE(m_machine->GetGlowAlpha(), 0.0f);
    KyEntity* other = new KyEntity();
    KyGameEntityUtils::RegisterPlayerCharacter(other->GetHandle());
    EXPECT_FLOAT_EQ(m_machine->GetGlowAlpha(), 1.0f);
    KyEntityMessage hide(KyHash::Compute("HideGlow"));
    hide.SetArgument(true);
    m_machine->HandleMessage(hide);
    EXPECT_LE(m_machine->GetGlowAlpha(), 0.0f);
    // The hiding is taken back first, so that death is what suppresses the glow in the last check.
    hide.SetArgument(false);
    m_machine->HandleMessage(hide);
    Die();  // the death state suppresses it
    EXPECT_LE(m_machine->GetGlowAlpha(), 0.0f);
}

namespace
{
// The player with a particle emitter on a manager that knows the effects the
// character spawns.
class CharacterTrailsTest : public DeathStatesTest
{
protected:
    void SetUp() override
    {
        DeathStatesTest::SetUp();
        m_particles = new KyParticleManager(nullptr);
        // Each effect is told apart by its spawn count.
        uint32_t tag = 11;
        for (const char* name : kEffects)
        {
            auto* effect = new KyParticleEffectTemplate();
            effect->numPerSpawn.m_base = tag++;
            ASSERT_TRUE(m_particles->AddEffectTemplate(name, effect));
        }
        Build();
        m_emitter = new KyParticleEmitterComponent();
        m_emitter->SetParticleManager(m_particles);
        m_entity->AddComponent(m_emitter);
    }
    void TearDown() override
    {
        // The entity goes first and the manager last, because the emitter on the entity holds a
        // pointer to the manager.
        m_entity->Destroy();
        DeathStatesTest::TearDown();
        delete m_particles;
    }
    // The live effects of that name on the emitter.
    int Live(const char* name) const
    {
        // Finds the tag by the same walk as SetUp. A name not in the list ends at 15, which no
        // template has, so the count is 0.
        uint32_t tag = 11;
        for (const char* known : kEffects)
        {
            if (std::strcmp(known, name) == 0)
                break;
            ++tag;
        }
        int count = 0;
        for (const KyParticleEffect* effect : m_emitter->GetActiveEffects())
            count += effect->IsAlive() && effect->GetTemplate().numPerSpawn.m_base == tag ? 1 : 0;
        return count;
    }
    static constexpr const char* kEffects[] = {"offscreen_trail", "smoke", "sparks", "multiplier"};
    // Counts the whole active list of the manager, whatever the effect and without asking whether
    // it is alive. The multiplier test uses it because its effect is spawned through the
    // projectile utilities' manager, not looked up on the emitter.
    int LiveInManager() const
    {
        int count = 0;
        for (const KyParticleEffect* e = m_particles->GetEffectPool().GetActiveHead(); e != nullptr; e = e->m_next)
            ++count;
        return count;
    }
    KyParticleManager* m_particles = nullptr;
    KyParticleEmitterComponent* m_emitter = nullptr;
};
}  // namespace

// A player pushed out of view trails "offscreen_trail" once the compass has
// shown it for 1/30 s, only while another user plays; the arrow goes with
// the effect.
TEST_F(CharacterTrailsTest, APlayerOutOfViewTrailsOnlyWithAnotherUser)
{
    KyGameUserManagerBase users;
    KyGameUserBase first, second;
    users.m_users[0] = &first;
    // The services keep a pointer to this local object, so it is set back to null before the test
    // ends.
    KyGameServices::Get().m_userManager = &users;
    KyEntityMessage compass(KyHash::Compute("InformPlayerCompassVisible"));
    compass.SetArgument(true);
    m_machine->HandleMessage(compass);
    Frame(0.02f);
    // Together 0.04 s, more than 1/30 s, so the missing trail is due to the missing second user
    // and not to the time.
    Frame(0.02f);
    EXPECT_EQ(Live("offscreen_trail"), 0);  // the only user
    users.m_users[1] = &second;
    m_machine->HandleMessage(compass);
    // The wait starts anew with the second message: 0.02 s is too short although 0.04 s passed
    // before it, and the next frame brings it to 0.04 s.
    Frame(0.02f);
    EXPECT_EQ(Live("offscreen_trail"), 0);
    Frame(0.02f);
    EXPECT_EQ(Live("offscreen_trail"), 1);
    EXPECT_TRUE(m_machine->GetVisuals().arrow);
    m_machine->HandleMessage(compass);
    Frame(0.05f);
    EXPECT_EQ(Live("offscreen_trail"), 1);  // still alive: not spawned twice
    m_particles->KillAllEffects();
    // Killing the effects alone does not remove the arrow. The machine drops it in the next frame,
    // when it finds the effect gone.
    Frame();
    EXPECT_FALSE(m_machine->GetVisuals().arrow);
    KyGameServices::Get().m_userManager = nullptr;
}

// The trail counts the users taking part, not the player characters: a
// second character without a second user trails nothing, a second user whose
// character is not there yet does, and a leaving user no longer counts.
TEST_F(CharacterTrailsTest, TheTrailCountsUsersNotCharacters)
{
    struct Case
    {
        const char* name;
        int characters;
        int users;
        bool secondLeaving;
        int trails;
    };
    const Case cases[] = {
        {"one user, one character", 1, 1, false, 0},
        {"one user, two characters", 2, 1, false, 0},
        {"two users, one character", 1, 2, false, 1},
        {"two users, the second leaving", 2, 2, true, 0},
    };
    for (const Case& c : cases)
    {
        KyGameUserManagerBase users;
        KyGameUserBase first, second;
        second.m_leaving = c.secondLeaving;
        users.m_users[0] = &first;
        users.m_users[1] = c.users > 1 ? &second : nullptr;
        KyGameServices::Get().m_userManager = &users;
        KyEntity* other = new KyEntity();
        if (c.characters > 1)
            KyGameEntityUtils::RegisterPlayerCharacter(other->GetHandle());
        KyEntityMessage compass(KyHash::Compute("InformPlayerCompassVisible"));
        compass.SetArgument(true);
        m_machine->HandleMessage(compass);
        Frame(0.05f);
        EXPECT_EQ(Live("offscreen_trail"), c.trails) << c.name;
        // A trail left alive would be counted in the next case. The frame after it lets the
        // machine notice that its effect has ended.
        m_particles->KillAllEffects();
        Frame();
        // The registry outlasts the loop pass, so a character left in it would raise the number of
        // characters in the next case.
        if (c.characters > 1)
            KyGameEntityUtils::UnregisterPlayerCharacter(other->GetHandle());
        KyGameServices::Get().m_userManager = nullptr;
    }
}

// A smoke trail lives for its time; the next one replaces it.
TEST_F(CharacterTrailsTest, ASmokeTrailEndsWithItsTime)
{
    KyEntityMessage trail(KyHash::Compute("ParticleAddTrail"));
    trail.SetArgument<const char*>("smoke");
    // The name travels as the argument and the lifetime, half a second, in the result slot.
    trail.SetResult(0.5f);
    m_machine->HandleMessage(trail);
    EXPECT_EQ(Live("smoke"), 1);
    m_machine->HandleMessage(trail);
    EXPECT_EQ(Live("smoke"), 1);
    Frame(0.25f);
    EXPECT_EQ(Live("smoke"), 1);
    // 0.25 + 0.3 = 0.55 s, just past the lifetime of 0.5 s.
    Frame(0.3f);
    EXPECT_EQ(Live("smoke"), 0);
}

// A carried backpack shows its trail while the character is visible and
// slows it; the next backpack lifts the slow.
TEST_F(CharacterTrailsTest, ABackpackTrailsAndSlowsWhileCarried)
{
    KyPickMeUpMessage::SetBackpackData(m_entity->GetHandle(), "intel", "sparks", 50);
    EXPECT_EQ(m_machine->GetVisuals().intelFrame, 1);
    EXPECT_EQ(Live("sparks"), 1);
    const auto slows = m_recorder->Named("StatusEffectSlowCharacterMove");
    ASSERT_EQ(slows.size(), 1u);
    m_entity->SetVisible(false);
    Frame();
    EXPECT_EQ(Live("sparks"), 0);
    m_entity->SetVisible(true);
    Frame();
    EXPECT_EQ(Live("sparks"), 1);
    KyPickMeUpMessage::SetBackpackData(m_entity->GetHandle(), "crate", "", 0);
    EXPECT_EQ(m_machine->GetVisuals().intelFrame, 0);
    EXPECT_EQ(Live("sparks"), 0);
    // One message from picking up the first backpack and one from the change to the second. Hiding
    // and showing the character in between must not send another.
    EXPECT_EQ(m_recorder->Count("StatusEffectSlowCharacterMove"), 2);  // lifted
}

// A raised score multiplier shows over the player unless the HUD hides it.
TEST_F(CharacterTrailsTest, ARaisedMultiplierShowsOverThePlayerUnlessHidden)
{
    // A shared pointer to the fixture's manager. It is reset at the end of the test, before
    // TearDown deletes that manager.
    KyProjectileUtil::SetParticleManager(m_particles);
    KyEntityMessage raised(KyHash::Compute("InformMultiplierIncrease"));
    // The first case has no multiplier to show, the second has one but the display is off, and
    // only the third meets both conditions.
    for (const auto& [multiplier, shown, expected] : {std::tuple{0, true, 0}, {2, false, 0}, {3, true, 1}})
    {
        m_particles->KillAllEffects();
        m_machine->m_showScoreMultiplier = shown;
        raised.SetArgument(int32_t(multiplier));
        m_machine->HandleMessage(raised);
        EXPECT_EQ(LiveInManager(), expected) << multiplier << shown;
    }
    KyProjectileUtil::SetParticleManager(nullptr);
}
