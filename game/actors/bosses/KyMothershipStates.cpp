/*
 * Runs the mothership boss from its arrival through its attacks to its death, one state class per
 * phase. "idle" is the hub: it polls the owner's pending request, and ChangeToNextState turns that
 * into an attack state. The attacks advance in PostTick, return to "idle" by themselves and report
 * their end from OnExit, so an interrupted attack reports too. The state objects are created once
 * in AddStates and reused, which is why their OnEnter methods reset what the last run left behind.
 * y grows downward throughout, so a rise lowers y.
 */
#include <cmath>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/media/KyAudioUtils.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/bosses/KyMothershipStates_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/camera/KyCameraMessages.h"
#include "game/online/KyHealthUtils.h"

namespace
{
namespace KyMothershipStatesLocal
{
using Mothership = KyBossMothershipMainStateMachineComponent;
using StateBase = Mothership::StateBase;

namespace MothershipStateMsg
{
// Ids hashed from message names; a receiver has to hash exactly the same string.
constexpr uint32_t FinishedAttacking = KyHash::Compute("AppendageFinishedAttacking");
constexpr uint32_t DraggerDragging = KyHash::Compute("DraggerIsDragging");
constexpr uint32_t DraggerNotDragging = KyHash::Compute("DraggerIsNoLongerDragging");
constexpr uint32_t PlayBossDeathEffect = KyHash::Compute("BossCommon.PlayBossDeathEffect");
}  // namespace MothershipStateMsg

// "spawn": the boss floats (no gravity) and does not push the players'
// bodies; it goes on to "arrival" at once.
class StateSpawn : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override;
    bool IsIntroAnimOver() const override { return false; }
};

void StateSpawn::OnEnter(const char*)
{
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        collision->m_gravityEnabled = false;
        collision->UpdateGravityScale();
        collision->GetInterface().SetVolumeMaskBits(kCollisionVolumePhysical, 0x2, false);
    }
    // Outside the collision check, so the boss goes on even without a collision component.
    GotoState("arrival");
}

// "arrival": the arrival clip plays once through with the body untouchable,
// then the boss idles.
class StateArrival : public StateBase
{
public:
    KY_STATE_ENTER_TICK_EXIT
    bool IsIntroAnimOver() const override { return false; }
};

void StateArrival::OnEnter(const char*)
{
    m_owner.SetBodyHitVolumes(false, true);
    m_owner.PlayAnim("arrival");
    // The turrets stay off until StateIdle::OnEnter turns them on again.
    m_owner.SetTurretsEnabled(false);
    m_owner.PlayIntroSound();
}

void StateArrival::Tick(float)
{
    if (m_owner.IsAnimAtEnd())
        GotoState("idle");
}

// Undone on exit and not at the clip's end, so the body can be hit again however the state is
// left.
void StateArrival::OnExit(const char*) { m_owner.SetBodyHitVolumes(true, true); }

// "idle": the hub. A pending request takes the boss into its attack state.
class StateIdle : public StateBase
{
public:
    KY_STATE_ENTER_TICK
    bool CanStartAttack() const override { return true; }
    bool CanLaunchProbes() const override { return true; }
    // The shudder starts from here because this state overrides ShudderBody to change state.
    void ShudderBody() override { GotoState("shudderbody"); }
};

void StateIdle::OnEnter(const char*)
{
    if (m_owner.GetEntity() == nullptr)
        return;
    m_owner.PlayAnim("idle");
    // Arrival, shudder and the slams switch the turrets off and leave it to this line to bring
    // them back, which it does for a living boss only.
    if (KyStateMachineUtils::IsOwnerAlive(m_owner))
        m_owner.SetTurretsEnabled(true);
}

void StateIdle::Tick(float)
{
    // The request is polled, so one made during another state waits for the first idle tick,
    // provided it has not been cleared by then.
    if (m_owner.StateRequest().type != Mothership::kRequestNone)
        ChangeToNextState();
}

// "shudderbody": the hit shudder, once through, back to "idle".
class StateShudderBody : public StateBase
{
public:
    KY_STATE_ENTER_TICK
};

void StateShudderBody::OnEnter(const char*)
{
    m_owner.PlayAnim("shudder");
    if (KyStateMachineUtils::IsOwnerAlive(m_owner))
        m_owner.SetTurretsEnabled(false);
}

void StateShudderBody::Tick(float)
{
    if (m_owner.IsAnimAtEnd())
        GotoState("idle");
}

// "death": the wreck tumbles and sinks while its clip plays, the arena walls
// go once, and from the clip's end on the boss asks to be despawned.
class StateDeath : public StateBase
{
public:
    KY_STATE_ENTER_TICK
    void PostTick(float dt) override;

private:
    // PostTick keeps running for as long as the boss is dead, so this flag limits the wall
    // destruction to one call for each entry.
    bool m_wallsDestroyed = false;
};

void StateDeath::OnEnter(const char*)
{
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        collision->GetInterface().SetVolumeCategoryBits(kCollisionVolumePhysical, 0x1, false);
        // Centres the random spin on zero: a draw of 0.5 gives none, 0 gives -0.02 and 1 gives
        // 0.02.
        collision->SetAngularVelocity(KyRandNumManager::GetInstance()->RandUnit() * 0.04f - 0.02f);
    }
    m_owner.PlayAnim("die");
    KyEntityMessage effect(KyMothershipStatesLocal::MothershipStateMsg::PlayBossDeathEffect);
    m_owner.SendMsgToEntity(effect);
    KyArmoryMessage::RequestStopBurstFire(&m_owner, m_owner.GetEntityHandle());
    m_wallsDestroyed = false;
}

void StateDeath::Tick(float dt)
{
    if (KyComponentCollision* collision = m_owner.GetCollision())
    {
        const Math::KyVector2 v = collision->GetLinearVelocity();
        // Each tick keeps nine tenths of the velocity and adds dt downward, so sideways motion
        // dies out and the sinking speed levels off at ten times dt. From rest at dt 0.02 the
        // speed goes 0.02, 0.038 and on towards 0.2.
        collision->SetMoveVelocity(Math::KyVector2(0.9f * v.x, 0.9f * v.y + dt));
    }
}

void StateDeath::PostTick(float)
{
    if (!m_owner.GetEntityHandle().IsValid())
        return;
    if (!m_wallsDestroyed)
    {
        m_owner.DestroyArenaWalls();
        m_wallsDestroyed = true;
    }
    m_owner.IsAnimAtEnd();
    if (m_owner.IsAnimStopped())
        m_owner.SendRequestDespawnDueToDeath();
}

// The moves of the two slams: seconds for a distance at a speed (a speed of
// 0 or less counts as 1 unit a second), and the boss put at a height.
float SlamDuration(float travel, float speed) { return std::fabs(travel) / (speed > 0.0f ? speed : 1.0f); }

// The share of a move done: 1 - timer / duration, and all of it for a move
// of no length (0 / 0 would teleport the boss to NaN).
float SlamProgress(float timer, float duration) { return duration > 0.0f ? 1.0f - timer / duration : 1.0f; }

// x is read from the entity at each call, so only the height changes.
void MoveBossTo(Mothership& owner, float y)
{
    if (KyEntity* entity = owner.GetEntity())
        entity->Teleport(Math::KyVector2(entity->GetPosition().x, y), true);
}

// One step of a straight rise that ends at `end`, `travel` below it at the
// start; true once there.
bool RiseStep(Mothership& owner, float end, float travel, float& timer, float duration, float dt)
{
    // r is the share of the way still to go. With travel 6, duration 2 and 0.5 seconds left it is
    // 0.25, which puts the boss 1.5 below the end.
    const float r = 1.0f - SlamProgress(timer, duration);
    if (r <= 0.0f)
    {
        // The last step sets the exact end height, so rounding in the timer leaves no remainder. A
        // duration of 0 lands here on the first call.
        MoveBossTo(owner, end);
        return true;
    }
    MoveBossTo(owner, end + travel * r);
    // The timer goes down after the move, so the first step shows the boss exactly at its starting
    // height.
    timer -= dt;
    return false;
}

// The safety lid goes onto the floor under the boss and stops anything
// falling through while the boss is down.
void PlaceSafetyLid(Mothership& owner)
{
    const KyEntity* entity = owner.GetEntity();
    float floor = 0.0f;
    // With no floor found the lid stays where it is and its collision is not switched on.
    if (entity == nullptr || !Mothership::FindFloor(entity->GetPosition().x, floor))
        return;
    owner.TeleportSafetyLid(Math::KyVector2(entity->GetPosition().x, floor));
    owner.SetSafetyLidFailsafeCollision(true);
    // Sent last, after both the position and the collision have been set.
    owner.SendSafetyLidOverNetwork();
}

// A platform formation rises when the rise's elapsed time crosses the delay.
void RiseFormation(Mothership& owner, float duration, float previousTimer, float timer, float shift)
{
    // The half-open comparison catches the crossing once, whatever the frame length. With duration
    // 2, delay 0.5 and no shift, a timer going from 1.55 to 1.45 takes the elapsed time from 0.45
    // to 0.55 and spawns; the next step starts above the delay and does not.
    const float delay = owner.GetSettings().spawnPlatformDelay;
    const float elapsed = duration - timer - shift;
    const float previousElapsed = duration - previousTimer - shift;
    if (previousElapsed < delay && delay <= elapsed)
        owner.SpawnRandomPlatformFormation();
}

// "orbitalslam": the tell, an eased drop onto the floor (the lid placed half
// way), a landing that shakes the screen and fires once, and a straight rise
// back to the idle height above the floor.
class StateOrbitalSlam : public StateBase
{
public:
    // The steps run in this order. The drop is the one that can be skipped, when there is no
    // floor.
    static constexpr int32_t kTell = 0;
    static constexpr int32_t kDrop = 1;
    static constexpr int32_t kLanded = 2;
    static constexpr int32_t kRise = 3;

    using StateBase::StateBase;
    void OnEnter(const char*) override;
    void PostTick(float dt) override;
    void OnExit(const char*) override;

private:
    void SwitchState(int32_t step);

    int32_t m_step = kTell;
    float m_startY = 0.0f;
    // Signed distance of the current move: end minus start for the drop, start minus end for the
    // rise, so it is positive in both when the boss slams below its idle height.
    float m_travel = 0.0f;
    float m_slamY = 0.0f;
    float m_floorY = 0.0f;
    // The timer as it was one step earlier, needed by RiseFormation to see the delay being
    // crossed.
    float m_previousTimer = 0.0f;
    float m_timer = 0.0f;
    float m_duration = 0.0f;
    int32_t m_shotsLeft = 0;
    bool m_lidPlaced = false;
    float m_idleDistance = 0.0f;
};

void StateOrbitalSlam::OnEnter(const char*)
{
    if (!m_owner.GetEntityHandle().IsValid())
        return;
    // The same object serves each slam, so without this reset the second one would place no lid.
    m_lidPlaced = false;
    SwitchState(kTell);
    m_owner.SetTurretsEnabled(false);
}

void StateOrbitalSlam::SwitchState(int32_t step)
{
    const KyEntity* entity = m_owner.GetEntity();
    // Without an entity the step does not change either, since m_step is written at the very end.
    if (entity == nullptr)
        return;
    const Mothership::Settings& settings = m_owner.GetSettings();
    switch (step)
    {
    case kTell:
        // Stored at the tell, so the rise returns to this distance even if the getter gives
        // another value by then.
        m_idleDistance = m_owner.GetIdleDistFromGround();
        m_owner.PlayAnim("os_tell");
        m_owner.PlayFirstPreSlamSound();
        m_owner.ShowGrandmaHead();
        if (!m_owner.IsInFinalPhase())
            m_owner.TriggerExpressionEvent(KyHash("desperationslam"));
        break;
    case kDrop:
        // With no floor under the boss there is nothing to slam onto.
        if (!Mothership::FindFloor(entity->GetPosition().x, m_floorY))
        {
            KyLog(kLogWarning, g_logChannelDefault, "KyBossMothershipMainStateMachineComponent::StateOrbitalSlam::SwitchState",
                  "no floor under the mothership, skipping the orbital slam");
            GotoState("idle");
            // Returns before m_step is written, so none of the drop's values are used.
            return;
        }
        m_startY = entity->GetPosition().y;
        // With the floor at 20, an offset of -2 and a start at 8, the slam height is 18 and the
        // travel 10; a speed of 20 then makes the drop last 0.5 seconds.
        m_slamY = m_floorY + settings.slamOffsetFromGround;
        m_travel = m_slamY - m_startY;
        m_duration = m_timer = SlamDuration(m_travel, settings.moveDownSpeed);
        m_owner.PlayAnim("os_drop");
        m_owner.ShowGrandmaHead();
        // This volume and the shield shape below stay active through the landing and are switched
        // off when the rise starts.
        m_owner.ActivateFixtureForVolume("platformeraser", true);
        m_owner.EnableShieldCollisionShape("dragfallshape", true);
        m_owner.PlayDownwardSlamSound();
        break;
    case kLanded:
        m_timer = settings.touchingGroundTime;
        // Restarted as a countdown for the time on the ground. Unlike the drop and the rise it
        // moves nothing, so m_duration is not needed.
        m_shotsLeft = 1;
        KyGameplayCameraMessage::ShakeCamera(0.6f * settings.touchingGroundTime, 0.5f);
        KyParticleMessageDefs::SpawnEffect(m_owner.GetEntityHandle(), KyStringFixed<64>("grandma_slam_rocks"),
                                           "KyBossMothershipMainStateMachineComponent::StateOrbitalSlam::SwitchState");
        m_owner.PlayAnim("os_land");
        m_owner.ShowGrandmaHead();
        m_owner.SendOrbitalSlamMadeGroundContact();
        m_owner.StopDownwardSlamSound();
        m_owner.PlayOrbitalSlamImpactSound();
        NotifyDraggerDragging(false);
        break;
    case kRise:
        // Back up to the idle height above the floor it slammed onto.
        m_travel = m_slamY - (m_floorY - m_idleDistance);
        // The previous timer starts equal to the timer, so RiseFormation sees an elapsed time of 0
        // at first and not a leftover from an earlier slam.
        m_duration = m_timer = m_previousTimer = SlamDuration(m_travel, settings.returnSpeed);
        m_owner.PlayAnim("os_rise");
        m_owner.ShowGrandmaHead();
        m_owner.ActivateFixtureForVolume("platformeraser", false);
        m_owner.EnableShieldCollisionShape("dragfallshape", false);
        break;
    default:
        break;
    }
    m_step = step;
}

void StateOrbitalSlam::PostTick(float dt)
{
    if (m_owner.GetEntity() == nullptr)
        return;
    switch (m_step)
    {
    case kTell:
        m_owner.IsAnimAtEnd();
        // The drop waits until the tell clip has stopped, so the length of the tell follows the
        // clip and not a timer.
        if (m_owner.IsAnimStopped())
            SwitchState(kDrop);
        break;
    case kDrop:
    {
        m_owner.IsAnimAtEnd();
        const float s = SlamProgress(m_timer, m_duration);
        // A slow start that speeds up sharply: halfway through the time the boss has covered 0.1 +
        // 0.05 = 0.15 of the way, at 0.8 about 0.49, and at 1 exactly all of it.
        const float p = 0.2f * s + 0.8f * s * s * s * s;
        // A threshold and not an equality, so a long frame cannot jump over it. It is tested
        // before the landing, so even a step from below one half straight to the end places the
        // lid first.
        if (!m_lidPlaced && p >= 0.5f)
        {
            PlaceSafetyLid(m_owner);
            m_lidPlaced = true;
        }
        if (p >= 1.0f)
        {
            // Lands on the exact height, because a late frame can push p beyond 1 and the boss
            // below it.
            MoveBossTo(m_owner, m_startY + m_travel);
            SwitchState(kLanded);
        }
        else
        {
            MoveBossTo(m_owner, m_startY + m_travel * p);
            m_timer -= dt;
        }
        NotifyDraggerDragging(true);
        break;
    }
    case kLanded:
        m_owner.IsAnimAtEnd();
        m_timer -= dt;
        if (m_timer <= 0.0f)
            SwitchState(kRise);
        else if (m_shotsLeft > 0)
        {
            // Fires on the first landed step that still has time left; the counter then blocks
            // further shots until the next landing.
            m_owner.FireSlamShot();
            --m_shotsLeft;
        }
        break;
    case kRise:
    {
        m_owner.IsAnimAtEnd();
        // The slam height minus the travel is the floor height minus the idle distance: 18 - 8 =
        // 10 for a floor at 20 and an idle distance of 10.
        if (RiseStep(m_owner, m_slamY - m_travel, m_travel, m_timer, m_duration, dt))
            GotoState("idle");
        // Also reached on the finishing step. RiseStep leaves the timer alone there, so both
        // elapsed times are equal and nothing can spawn after the move to "idle".
        RiseFormation(m_owner, m_duration, m_previousTimer, m_timer, 0.0f);
        m_previousTimer = m_timer;
        break;
    }
    default:
        break;
    }
}

void StateOrbitalSlam::OnExit(const char*)
{
    // Stops the sound again for a slam that is cut off during the drop, before the landing could
    // do it.
    m_owner.StopDownwardSlamSound();
    // The lid is released and the change is sent however the state ends, so it does not stay solid
    // after an interrupted slam.
    m_owner.SetSafetyLidFailsafeCollision(false);
    m_owner.SendSafetyLidOverNetwork();
    SendFinishedAttacking("orbitalslam");
}

// "orbitalslamangrymodeintro": the angry transformation with the body
// untouchable: the "angry_intro" clip slams the saucer down (dragging from
// frame 332, the lid at 390, the impact at 408), then a straight rise from
// where the clip left the hull ("mamaroot") to the idle height.
class StateAngryModeIntro : public StateBase
{
public:
    static constexpr uint16_t kDragFrame = 332;
    static constexpr uint16_t kLidFrame = 390;
    static constexpr uint16_t kDragEndFrame = 407;
    static constexpr uint16_t kImpactFrame = 408;

    using StateBase::StateBase;
    void OnEnter(const char*) override;
    void PostTick(float dt) override;
    void OnExit(const char*) override;
    // Answers false for as long as this state is the current one, covering the rise as well as the
    // clip.
    bool IsAngryModeAnimOver() const override { return false; }

private:
    void SwitchState(int32_t step);
    void UpdateAnimPlay();

    // 0 while the clip plays, 1 during the rise.
    int32_t m_step = 0;
    // The clip frame seen at the previous post-tick; comparing with it turns frame numbers into
    // one-time events.
    uint16_t m_lastFrame = 1;
    float m_startY = 0.0f;
    float m_slamY = 0.0f;
    float m_travel = 0.0f;
    float m_duration = 0.0f;
    float m_timer = 0.0f;
    float m_previousTimer = 0.0f;
};

void StateAngryModeIntro::OnEnter(const char*)
{
    m_owner.SetBodyHitVolumes(false, false);
    // A value left over from an earlier run would upset the frame comparisons, so the count starts
    // again at the first frame.
    m_lastFrame = 1;
    m_startY = m_slamY = m_travel = m_duration = m_timer = m_previousTimer = 0.0f;
    m_owner.SetTurretsEnabled(false);
    SwitchState(0);
}

void StateAngryModeIntro::SwitchState(int32_t step)
{
    KyEntity* entity = m_owner.GetEntity();
    if (entity == nullptr)
        return;
    if (step == 0)
    {
        m_owner.PlayAnim("angry_intro");
        KyAudioUtils::PlaySoundByName("sb_mothership_slam_sequence");
        m_owner.EnableShieldCollisionShape("dragfallshape", true);
        m_owner.PlayAngryIntroSound();
    }
    else
    {
        Math::KyVector2 offset;
        if (KyGameEntityUtils::GetChildClipOffset(m_owner.GetEntityHandle(), offset, "mamaroot"))
        {
            // The clip moves the hull inside the entity while the entity itself stays put. The
            // entity is moved to the hull before "os_rise" replaces the clip, or the boss would
            // appear to jump.
            const Math::KyVector2 root(entity->GetPosition().x + offset.x, entity->GetPosition().y + offset.y);
            entity->Teleport(root, true);
            m_startY = root.y;
        }
        float floor = 0.0f;
        // Without a floor, one is assumed an idle distance below the hull, so the rise covers just
        // the slam offset. For a hull at 18, a distance of 10 and an offset of -2 the floor is 28,
        // the end height 16 and the travel 2.
        if (!Mothership::FindFloor(entity->GetPosition().x, floor))
            floor = m_startY + m_owner.GetIdleDistFromGround();
        m_slamY = floor + m_owner.GetSettings().slamOffsetFromGround;
        // Start minus end, so that PostTick can get the end back as start minus travel.
        m_travel = m_startY - (m_slamY - m_owner.GetIdleDistFromGround());
        m_duration = m_timer = m_previousTimer = SlamDuration(m_travel, m_owner.GetSettings().returnSpeed);
        m_owner.PlayAnim("os_rise");
        m_owner.ShowGrandmaHead();
        m_owner.EnableShieldCollisionShape("dragfallshape", false);
    }
    m_step = step;
}

void StateAngryModeIntro::UpdateAnimPlay()
{
    const KyEntityHandle& own = m_owner.GetEntityHandle();
    const uint16_t f = uint16_t(KyGameEntityUtils::GetEntityCurrentFrame(own));
    // A frame can last for several post-ticks; the check against the last frame keeps the shake,
    // the effects and the shot to one each.
    if (f == kImpactFrame && m_lastFrame != kImpactFrame)
    {
        KyGameplayCameraMessage::ShakeCamera(0.25f, 0.5f);
        const char* caller = "KyBossMothershipMainStateMachineComponent::StateOrbitalSlamAngryModeIntro::UpdateAnimPlay";
        KyParticleMessageDefs::SpawnEffect(own, KyStringFixed<64>("grandma_slam_rocks"), caller);
        KyParticleMessageDefs::SpawnEffect(own, KyStringFixed<64>("grandma_shield_busted"), caller);
        m_owner.FireSlamShot();
        m_owner.SendOrbitalSlamMadeGroundContact();
    }
    else if (f == kLidFrame)
    {
        // The lid is placed once, while the dragging message below is repeated for as long as the
        // frame lasts.
        if (m_lastFrame != kLidFrame)
            PlaceSafetyLid(m_owner);
        NotifyDraggerDragging(true);
    }
    else if (f >= kDragFrame && f < kDragEndFrame)
        NotifyDraggerDragging(true);
    // Tests for a crossing, so dragging ends even if the clip jumps from 405 to 409, and it ends
    // once, since the last frame is then past the limit.
    if (m_lastFrame < kDragEndFrame && kDragEndFrame <= f)
        NotifyDraggerDragging(false);
    KyGameEntityUtils::IsEntityAnimationAtEnd(own);
    // The last frame of the clip starts the rise; from then on PostTick no longer calls this
    // method.
    if (KyGameEntityUtils::GetEntityCurrentFrame(own) == KyGameEntityUtils::GetEntityTotalFrames(own))
        SwitchState(1);
    m_lastFrame = f;
}

void StateAngryModeIntro::PostTick(float dt)
{
    if (m_owner.GetEntity() == nullptr)
        return;
    if (m_step == 0)
    {
        UpdateAnimPlay();
        // The rise begins at the post-tick after the clip's last frame, never in the same one.
        return;
    }
    m_owner.IsAnimAtEnd();
    if (RiseStep(m_owner, m_startY - m_travel, m_travel, m_timer, m_duration, dt))
    {
        m_owner.TriggerExpressionEvent(KyHash("phase2initial"));
        GotoState("idle");
    }
    // The shift of 0.2 makes the platforms come that much later: a delay of 0.5 is crossed 0.7
    // seconds into the rise.
    RiseFormation(m_owner, m_duration, m_previousTimer, m_timer, 0.2f);
    m_previousTimer = m_timer;
}

void StateAngryModeIntro::OnExit(const char*)
{
    // Already done when the rise starts; repeated here for a state that is left while the clip is
    // still playing.
    m_owner.EnableShieldCollisionShape("dragfallshape", false);
    m_owner.SetBodyHitVolumes(true, false);
    m_owner.SetSafetyLidFailsafeCollision(false);
    m_owner.SendSafetyLidOverNetwork();
}

// What the fists' states share: a side is usable while its fist resolves
// and its health fraction is above 0; a fist says yes by answering 1.
class StateFistsBase : public StateBase
{
public:
    // The attack name is kept as a pointer and used again in OnExit, so it has to outlive the
    // state; both subclasses pass string literals.
    StateFistsBase(Mothership& owner, const char* attack, bool throwHands)
        : StateBase(owner), m_attack(attack), m_throwHands(throwHands)
    {
    }
    void OnEnter(const char*) override
    {
        // Entries 0, 1, 4 and 6 belong to the left fist and 2, 3, 5 and 7 to the right. They are
        // consumed on entry, so SetParameters has to be called before the state is entered.
        m_owner.ResetFist(LeftFist(), m_params[0], m_params[1], m_params[4], m_params[6]);
        m_owner.ResetFist(RightFist(), m_params[2], m_params[3], m_params[5], m_params[7]);
        m_step = 0;
    }
    void OnExit(const char*) override { SendFinishedAttacking(m_attack); }
    void SetParameters(const float (&data)[8]) override { std::memcpy(m_params, data, sizeof(m_params)); }

protected:
    const KyEntityHandle& LeftFist() const
    {
        return m_throwHands ? m_owner.GetThrowHandsLeftFist() : m_owner.GetFistsTogetherLeftFist();
    }
    const KyEntityHandle& RightFist() const
    {
        return m_throwHands ? m_owner.GetThrowHandsRightFist() : m_owner.GetFistsTogetherRightFist();
    }
    // The handle is tested first, and a fist with no health left counts as missing even while its
    // entity still exists.
    bool LeftUsable() const { return LeftFist().IsValid() && m_owner.GetLeftFistHealthFraction() > 0.0f; }
    bool RightUsable() const { return RightFist().IsValid() && m_owner.GetRightFistHealthFraction() > 0.0f; }
    // Called at the start of PostTick in both subclasses, so that the usable checks see this
    // tick's health. A side whose fist no longer resolves keeps its last known fraction.
    void RefreshHealth()
    {
        if (LeftFist().IsValid())
            m_owner.UpdateLeftFistHealth(LeftFist());
        if (RightFist().IsValid())
            m_owner.UpdateRightFistHealth(RightFist());
    }
    static bool Says(const KyEntityHandle& fist, const char* question)
    {
        KyEntityMgr* entities = KyEntityMgr::PeekInstance();
        // Without an entity manager the answer is no, which BothDone reads as a fist that is no
        // longer active.
        if (entities == nullptr)
            return false;
        KyEntityMessage message(KyHash::Compute(question));
        return entities->SendMsg(fist, message) == kMsgResultHandled;
    }
    // Both sides done (health gone, not usable, or no longer active): the
    // right side is asked only once the left is done.
    bool BothDone(bool leftUsable, bool rightUsable) const
    {
        // The order matters: the message goes out only when the side has health and is usable, so
        // an invalid fist is never asked.
        const bool leftDone = m_owner.GetLeftFistHealthFraction() <= 0.0f || !leftUsable || !Says(LeftFist(), "IsActive");
        if (!leftDone)
            return false;
        return m_owner.GetRightFistHealthFraction() <= 0.0f || !rightUsable || !Says(RightFist(), "IsActive");
    }

    const char* m_attack;
    bool m_throwHands;
    // -1 matches no step, so PostTick does nothing but refresh health until OnEnter sets 0.
    int32_t m_step = -1;
    float m_params[8] = {};
};

// "fiststogether": both fists fly at each other and smack in the middle.
class StateFistsTogether : public StateFistsBase
{
public:
    explicit StateFistsTogether(Mothership& owner) : StateFistsBase(owner, "fiststogether", false) {}
    void PostTick(float) override
    {
        RefreshHealth();
        switch (m_step)
        {
        // The first post-tick only moves on, so the freshly reset fists are first questioned one
        // tick later.
        case 0: m_step = 1; break;
        case 1: UpdateFistsTravel(); break;
        case 2: UpdateSmack(); break;
        case 3: UpdateResolve(); break;
        default: break;
        }
    }

private:
    bool AllResolving(bool left, bool right) const
    {
        // A missing side counts as resolving, so one remaining fist can finish the attack. With
        // both missing this would be true as well, so the callers rule that case out first.
        return (!left || Says(LeftFist(), "IsFistResolving")) && (!right || Says(RightFist(), "IsFistResolving"));
    }
    void UpdateFistsTravel()
    {
        const bool left = LeftUsable(), right = RightUsable();
        if (!left && !right)
        {
            KyLog(kLogWarning, g_logChannelDefault,
                  "KyBossMothershipMainStateMachineComponent::StateFistsTogether::UpdateFistsTravel",
                  "fists traveling, but fists invalid, going to idle!");
            GotoState("idle");
            return;
        }
        // One smacking fist is enough to move on. Fists that resolve without having met skip the
        // smack and go straight to step 3.
        if ((left && Says(LeftFist(), "IsSmackingFists")) || (right && Says(RightFist(), "IsSmackingFists")))
            m_step = 2;
        else if (AllResolving(left, right))
            m_step = 3;
    }
    void UpdateSmack()
    {
        const bool left = LeftUsable(), right = RightUsable();
        if (!left && !right)
        {
            KyLog(kLogWarning, g_logChannelDefault,
                  "KyBossMothershipMainStateMachineComponent::StateFistsTogether::UpdateSmack",
                  "fists smacking, but fists invalid, going to idle!");
            GotoState("idle");
            return;
        }
        if (AllResolving(left, right))
            m_step = 3;
    }
    void UpdateResolve()
    {
        // Two unusable sides count as done, so losing both fists here ends the attack without the
        // warning the earlier steps log.
        if (BothDone(LeftUsable(), RightUsable()))
            GotoState("idle");
    }
};

// "throwhands": each fist is hurled across the screen; the boss idles again
// once neither is still flying.
class StateThrowHands : public StateFistsBase
{
public:
    explicit StateThrowHands(Mothership& owner) : StateFistsBase(owner, "throwhands", true) {}
    void PostTick(float) override
    {
        RefreshHealth();
        // As with the other attack, the tick after entry only advances the step.
        if (m_step == 0)
            m_step = 1;
        else if (m_step == 1)
            UpdateFistsTravel();
    }

private:
    void UpdateFistsTravel()
    {
        const bool left = LeftUsable(), right = RightUsable();
        if (!left && !right)
        {
            KyLog(kLogWarning, g_logChannelDefault,
                  "KyBossMothershipMainStateMachineComponent::StateThrowHands::UpdateFistsTravel",
                  "fists traveling, but fists invalid, going to idle!");
            GotoState("idle");
            return;
        }
        if (left)
            m_owner.UpdateLeftFistHealth(LeftFist());
        if (right)
            m_owner.UpdateRightFistHealth(RightFist());
        // There is no separate resolve step: the attack lasts while either usable fist with health
        // says it is active.
        if (BothDone(left, right))
            GotoState("idle");
    }
};

// "extractsmack": the tractor beams go up on the first PostTick; after at
// least a second the boss idles again once the last beam is gone.
class StateExtractSmack : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override;
    void OnExit(const char* nextState) override;
    void PostTick(float dt) override;
    bool CanLaunchProbes() const override { return true; }

private:
    bool m_beamsSpawned = false;
    // The shortest time the state lasts, counted from entry. It gives the beams time to appear, so
    // a tick without beams right after the spawn does not end the attack.
    float m_timer = 1.0f;
};

void StateExtractSmack::OnEnter(const char*)
{
    m_beamsSpawned = false;
    m_timer = 1.0f;
    m_owner.TriggerExpressionEvent(KyHash("tractorbeam"));
}

void StateExtractSmack::PostTick(float dt)
{
    if (!m_beamsSpawned)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyBossMothershipMainStateMachineComponent::StateExtractSmack::PostTick",
              "[ GMA ] Attempting to spawn Tractor beams");
        // Tried once per entry. If no beam comes up, the state ends after the minimum second
        // instead of trying again.
        m_owner.SpawnTractorBeams();
        m_beamsSpawned = true;
    }
    if (m_timer > 0.0f)
        m_timer -= dt;
    // Both conditions are needed: beams gone after 0.4 seconds still mean waiting out the second,
    // and beams that last five seconds hold the state that long.
    if (m_timer <= 0.0f && !m_owner.HasTractorBeams())
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyBossMothershipMainStateMachineComponent::StateExtractSmack::PostTick",
              "[ GMA ] tractor beams no longer present, exiting to idle!");
        GotoState("idle");
    }
}

void StateExtractSmack::OnExit(const char*) { SendFinishedAttacking("extractsmack"); }

// "ingamesequencedeath": the story's death, held on its clip; the boss drags
// the players' characters along while it is on top.
class StateInGameSequenceDeath : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previousState) override;
    void OnExit(const char* nextState) override;
    void PostTick(float dt) override;
};

void StateInGameSequenceDeath::OnEnter(const char*)
{
    m_owner.PlayAnim("death1");
    m_owner.EnableShieldCollisionShape("dragfallshape", true);
}

void StateInGameSequenceDeath::PostTick(float)
{
    // Repeated at each post-tick while the clip is held; OnExit sends the matching end. The state
    // never leaves by itself, so another caller has to change it.
    NotifyDraggerDragging(true);
    m_owner.IsAnimAtEnd();
}

void StateInGameSequenceDeath::OnExit(const char*) { NotifyDraggerDragging(false); }
}  // namespace KyMothershipStatesLocal
}  // namespace


bool KyBossMothershipMainStateMachineComponent::StateBase::RequestAngryMode()
{
    // Changes state directly, without going through the pending request, so it need not wait for
    // "idle".
    GotoState("orbitalslamangrymodeintro");
    return true;
}

bool KyBossMothershipMainStateMachineComponent::StateBase::StartInGameSequenceDeath()
{
    GotoState("ingamesequencedeath");
    return true;
}

void KyBossMothershipMainStateMachineComponent::StateBase::GotoState(const char* name) { KyStateMachineUtils::GotoState(m_owner.GetStateStack(), name); }

void KyBossMothershipMainStateMachineComponent::StateBase::ChangeToNextState()
{
    static constexpr const char* kFunction = "KyBossMothershipMainStateMachineComponent::KyBossMothershipMainStateMachineComponent::StateBase::ChangeToNextState";
    // A reference to the owner's own request, so Clear empties the original. Each branch clears
    // it, otherwise "idle" would start the same attack again on its next tick.
    KyBossMothershipMainStateMachineComponent::tStateRequest& request = m_owner.StateRequest();
    switch (request.type)
    {
    case KyBossMothershipMainStateMachineComponent::kRequestIdle:
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "[ GMA ] Changing state to next state kIdle");
        GotoState("idle");
        request.Clear();
        return;
    case KyBossMothershipMainStateMachineComponent::kRequestOrbitalSlam:
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "[ GMA ] Changing state to next state kOrbitalSlam");
        GotoState("orbitalslam");
        request.Clear();
        return;
    case KyBossMothershipMainStateMachineComponent::kRequestExtractSmack:
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "[ GMA ] Changing state to next state kExtractSmack");
        GotoState("extractsmack");
        request.Clear();
        return;
    case KyBossMothershipMainStateMachineComponent::kRequestFistsTogether:
    case KyBossMothershipMainStateMachineComponent::kRequestThrowHands:
    {
        // The name has to be worked out before Clear wipes the type.
        const char* name = request.type == KyBossMothershipMainStateMachineComponent::kRequestFistsTogether ? "fiststogether" : "throwhands";
        // The parameters go in before GotoState because the fists are reset with them in OnEnter.
        // The cast relies on the states in this stack deriving from StateBase, as those from
        // AddStates do.
        if (auto* state = static_cast<StateBase*>(m_owner.GetStateStack().FindState(name)))
            state->SetParameters(request.data);
        GotoState(name);
        request.Clear();
        return;
    }
    default:
        // An unknown type is dropped and not kept, so it cannot send the boss back into "idle"
        // tick after tick.
        request.Clear();
        GotoState("idle");
        return;
    }
}

void KyBossMothershipMainStateMachineComponent::StateBase::NotifyDraggerDragging(bool dragging)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    namespace Msg = KyMothershipStatesLocal::MothershipStateMsg;
    // Sent to subscribers of either message, with the boss as the argument so that a receiver can
    // tell who is dragging.
    KyEntityMessage message(dragging ? Msg::DraggerDragging : Msg::DraggerNotDragging);
    message.SetArgument(m_owner.GetEntityHandle());
    entities->SendMsgToSubscribers(message);
}

void KyBossMothershipMainStateMachineComponent::StateBase::SendFinishedAttacking(const char* attack)
{
    KyEntityMessage message(KyMothershipStatesLocal::MothershipStateMsg::FinishedAttacking);
    message.SetArgument(m_owner.GetEntityHandle());
    // The result slot carries the attack's hashed name as a second input; no reply is read from
    // it.
    message.SetResult(KyHash(attack));
    m_owner.SendMsgToEntity(message);
}

void KyMothershipStates::AddStates(KyBossMothershipMainStateMachineComponent& machine, KyStateStack& stack)
{
    // The order must match kStateNames, because the loop pairs name and object by index. A swapped
    // pair would still compile, but GotoState would then enter the wrong state. Each object keeps
    // a reference to the machine, so the machine has to outlive the stack's use of them.
    IBaseState* states[KyBossMothershipMainStateMachineComponent::kStateCount] = {
        new KyMothershipStatesLocal::StateSpawn(machine),
        new KyMothershipStatesLocal::StateArrival(machine),
        new KyMothershipStatesLocal::StateIdle(machine),
        new KyMothershipStatesLocal::StateShudderBody(machine),
        new KyMothershipStatesLocal::StateDeath(machine),
        new KyMothershipStatesLocal::StateAngryModeIntro(machine),
        new KyMothershipStatesLocal::StateOrbitalSlam(machine),
        new KyMothershipStatesLocal::StateExtractSmack(machine),
        new KyMothershipStatesLocal::StateFistsTogether(machine),
        new KyMothershipStatesLocal::StateThrowHands(machine),
        new KyMothershipStatesLocal::StateInGameSequenceDeath(machine),
    };
    for (int32_t i = 0; i < KyBossMothershipMainStateMachineComponent::kStateCount; ++i)
        stack.AddState(KyBossMothershipMainStateMachineComponent::kStateNames[i], states[i]);
}
