// The hit reactions: the alien flinches, is thrown by explosions, tumbles, is
// knocked away, lands hard, freezes or is held by a heavy tractor beam, with no
// control of its own until the reaction ends.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KyTractorBeamMessage.h"
#include "game/actors/KyCharacterStateMachineComponent_local.h"
#include "game/actors/KyCharacterStates.h"
#include "game/actors/KyGameEntityUtils_display.h"
#include "game/online/KyMetricsPlayerStatsMessage.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyParticleEmitterComponent.h"

namespace KyHitReactionLocal
{
using Machine = KyCharacterStateMachineComponent;

// Asks the tractor beams that may hold the owner whether it may steer or
// jump: true unless a holding beam forbids it (and without any entities).
bool HitBeamAllows(const Machine* machine, bool (*question)(const KyEntityHandle&))
{
    return KyEntityMgr::PeekInstance() == nullptr || question(machine->GetEntityHandle());
}

// Without entities the answer is false, the opposite default of HitBeamAllows: no beam holds the
// owner, so nothing is forbidden.
bool HitInfluencedByBeam(const Machine* machine)
{
    return KyEntityMgr::PeekInstance() != nullptr &&
           KyTractorBeamMessage::InfluencedByTractorBeam(machine->GetEntityHandle()).IsValid();
}

void HitAllowRide(Machine* machine, bool allow)
{
    KyDuvevRideMessage::SetStateMachineAllowRide(machine->GetEntityHandle(), machine->GetEntityHandle(), allow);
}


float HitAccel(const Machine* machine, KyCharacterTuning::eAccel which) { return machine->GetTuning().accel[which]; }

// The entry shared by the explosion push, tumble, knockaway and heavy impact.
void HitKnockedEntry(Machine* m, bool kickback)
{
    // HitKnockedExit does not give this back. It stays off until another state turns it on, as the
    // roll's entry does.
    m->m_downShotAllowed = false;
    // The explosion push passes false and so keeps the kickback speed and flip factor it came
    // with. The other callers set them afresh.
    if (kickback)
    {
        m->m_kickbackVerticalSpeed = m->GetKickbackVerticalVelocity();
        m->m_flipSpeedFactor = 1.0f;
    }
    m->AddForcePushInvulnerability();
    HitAllowRide(m, false);
    m->m_allowRemoteInterpolationFacing = false;
    m->m_headLookDisabled = true;
    m->RequestDropCarriedObjects();
    // Control, riding, remote facing and head look are the four switches that HitKnockedExit turns
    // back. A state that uses this entry must call it on every way out, or the alien stays without
    // control.
    m->m_controlDisabled = true;
    m->SetMoveAccel(HitAccel(m, KyCharacterTuning::kAccelExplodePush));
    m->ResetSprint();
    m->EndLowerGravity();
}

// Also serves "frozen", whose entry turns the same four switches off by itself.
void HitKnockedExit(Machine* m)
{
    m->m_controlDisabled = false;
    HitAllowRide(m, true);
    m->m_allowRemoteInterpolationFacing = true;
    m->m_headLookDisabled = false;
}

// At least the tumble's minimum speed upward (y grows downward).
float HitUpward(const Machine* m, float y)
{
    // With a minimum of 5, a y of 3 or -3 gives -5, and a y of 8 gives -8. The sign of the input
    // is ignored, and a negative minimum counts as 0.
    return std::min(-std::max(m->GetTuning().tumbleMinVertSpeed, 0.0f), -std::fabs(y));
}

void HitFaceFromPush(Machine* m, float pushX, bool opposite)
{
    // Side 1 is left and 2 is right. A push of -4 with the flag off gives 2, so the alien faces
    // where the push came from. With the flag on it gives 1, along the push. A push of exactly 0
    // counts as one to the right.
    const bool left = pushX < 0.0f;
    m->FaceSide((left != opposite) ? 2 : 1, m->GetEntity());
}

// "land" or "idle" by the landing flag when alive, "death" otherwise.
const char* HitLandingState(Machine* m)
{
    // Asked first, so a dead owner goes to "death" whatever the landing flag says.
    if (!m->QueryOwnerIsAlive())
        return "death";
    return m->m_landingFlag ? "land" : "idle";
}
}  // namespace KyHitReactionLocal

namespace HRL = KyHitReactionLocal;
using Machine = KyCharacterStateMachineComponent;

bool Machine::StateBase::AnimAtEnd()
{
    if (!IsAnimOnLastFrame())
        return false;
    // The answer has a side effect: the clip is held on its last frame. A caller that then stays
    // in its state, as the knockaway does with a dead owner, keeps that pose.
    HoldAnimOnLastFrame();
    return true;
}

void Machine::StartPushTrail(const Math::KyVector2& push)
{
    Visuals& v = *m_visuals;
    // Players only, and a trail that is already running is not started again by a second push.
    if (!m_isPlayer || v.offScreenTimer > 0.0f)
        return;
    // One axis over its limit is enough. The small start value only has to be above zero, which
    // the check above takes as running.
    if (std::fabs(push.x) > m_tuning.pushTrailMagnitudeHorz || std::fabs(push.y) > m_tuning.pushTrailMagnitudeVert)
        v.offScreenTimer = 1.0f / 1024.0f;
}

// --- flinch -------------------------------------------------------------------------

void Machine::StateFlinch::OnEnter(const char* previous)
{
    (void)previous;
    m_component->m_downShotAllowed = false;
    m_component->m_headLookDisabled = true;
    m_component->m_kickbackVerticalSpeed = m_component->GetKickbackVerticalVelocity();
    m_component->m_flipSpeedFactor = 1.0f;
    HRL::HitAllowRide(m_component, false);
    m_component->m_controlDisabled = true;
    m_component->SetMoveAccel(HRL::HitAccel(m_component, KyCharacterTuning::kAccelFlinch));
    m_component->ResetSprint();
    PlayAnim("flinch", true, false);
}

void Machine::StateFlinch::Tick(float dt)
{
    (void)dt;
    UpdateGunArm();
    // Repeated on each tick, so no move speed from before or during the flinch carries the alien
    // along.
    m_component->SetMoveVelocity(0.0f);
    // The flinch lasts exactly as long as its clip. One that ends in the air goes on as a fall.
    if (AnimAtEnd())
        ChangeStateIfNotCurrent(m_component->IsOwnerOnGround() ? "idle" : "fall");
}

void Machine::StateFlinch::OnExit(const char* next)
{
    (void)next;
    // Undone one by one and not through HitKnockedExit, because the flinch never turned the remote
    // facing off.
    m_component->m_controlDisabled = false;
    HRL::HitAllowRide(m_component, true);
    m_component->m_headLookDisabled = false;
}

// --- explodepush ------------------------------------------------------------------------

void Machine::StateExplodePush::OnEnter(const char* previous)
{
    (void)previous;
    // Counted in unpaused PostTicks, while the control delay below runs in seconds through Tick.
    m_groundCheckDelay = kGroundCheckDelay;
    m_controlDelay = kControlDelay;
    m_effect = nullptr;
    KyEntity* owner = Owner();
    // The effect is optional. Without an owner, an emitter or a name, the push goes ahead with a
    // null effect.
    if (auto* emitter = owner != nullptr ? owner->GetComponent<KyParticleEmitterComponent>() : nullptr)
        if (!m_effectName.IsEmpty())
            m_effect = emitter->AddEffect(m_effectName.CStr(), "KyCharacterStateMachineComponent::StateBase::AttachParticle");
    HRL::HitKnockedEntry(m_component, false);
    // Caps the count without raising it: 2 becomes 1, which gives one jump back, and 0 stays 0.
    m_component->m_jumpsUsed = std::min(m_component->m_jumpsUsed, 1);
    PlayAnim("pushed", true, false);
    // The push must already be stored in the state before it is entered, because this is where it
    // reaches the collision.
    if (KyComponentCollision* collision = m_component->GetCollision())
        collision->SetPushVelocity(m_push, &m_component->GetTuning().pushDecayExplodePush);
    m_component->StartPushTrail(m_push);
}

void Machine::StateExplodePush::Tick(float dt)
{
    UpdateGunArm();
    m_controlDelay -= dt;
}

void Machine::StateExplodePush::OnControlMove(const KyControlCharacterMessage::tControlData& move)
{
    // Letting go of the stick is ignored, so the last chosen air speed stays. Input during the
    // control delay has no effect, which leaves the first moments to the blast.
    if (move.move == 0 || m_controlDelay > 0.0f)
        return;
    const float old = m_component->GetMoveVelocityX();
    const float target = GetAirMoveSpeed(move);
    m_component->SetMoveVelocity(target);
    // Reports only a start from standstill. Going from 0 to 5 is sent, turning from 5 to -5 is
    // not.
    if (std::fabs(old) < 0.001f && std::fabs(target) >= 0.001f)
        SendMoveActionMetric();
}

void Machine::StateExplodePush::OnControlJump(bool dropDown)
{
    (void)dropDown;
    if (m_controlDelay <= 0.0f)
        RequestJump();
}

void Machine::StateExplodePush::PostTick(float dt, bool paused)
{
    (void)dt;
    if (paused)
        return;
    // An alien pushed while standing may still touch the ground for the first moments. Without
    // this wait the check below would end the push at once.
    if (m_groundCheckDelay > 0)
    {
        --m_groundCheckDelay;
        return;
    }
    if (m_component->IsOwnerOnGround())
    {
        ChangeStateIfNotCurrent(m_component->m_landingFlag ? "land" : "idle");
        return;
    }
    // A push that lands the alien on an enemy's head rides it.
    const KyComponentCollision* collision = m_component->GetCollision();
    const bool rising = collision != nullptr && collision->GetVerticalSpeed() < 0.0f;
    // While rising, TryStartRide is not called at all. The fall begins only when no ride was
    // started and the "pushed" clip has stopped.
    if ((rising || !TryStartRide()) && IsAnimStopped())
        ChangeStateIfNotCurrent("fall");
}

void Machine::StateExplodePush::OnExit(const char* next)
{
    (void)next;
    // Cleared so that a later entry cannot repeat this push.
    m_push = Math::KyVector2(0.0f, 0.0f);
    // The attached effect stays with the emitter, which ends it.
    m_effect = nullptr;
    HRL::HitKnockedExit(m_component);
}

// --- tumble -------------------------------------------------------------------------------

void Machine::StateTumble::SetPhase(int32_t phase)
{
    // Phase 0 is the flight through the air, 1 the tumbling along the ground, 2 coming to rest.
    m_phase = phase;
    if (phase == 0)
        PlayAnim("knockback", true, false);
    else if (phase == 1)
        PlayAnim("tumble", false, false);
    else
        PlayAnim("rest", true, false);
}

void Machine::StateTumble::OnEnter(const char* previous)
{
    (void)previous;
    m_phase = 0;
    PlayAnim("knockback", true, false);
    m_airTime = m_groundTime = 0.0f;
    m_earlyExit = false;
    HRL::HitKnockedEntry(m_component, true);
    HRL::HitFaceFromPush(m_component, m_startPush.x, false);
    // A jump out of the tumble therefore counts as the first one, unlike the explosion push, which
    // may leave one jump used.
    m_component->m_jumpsUsed = 0;
    KyComponentCollision* collision = m_component->GetCollision();
    if (collision == nullptr)
        return;
    // From the ground, or when a reset is asked for, the push always lifts the alien. In the air a
    // push with no vertical part keeps the speed the alien is rising with: -6 stays -6, while a
    // falling speed of 4 becomes 0.
    if (m_reset || collision->IsOnGround())
        m_startPush.y = HRL::HitUpward(m_component, m_startPush.y);
    else if (std::fabs(m_startPush.y) <= 0.000001f)
        m_startPush.y = std::min(collision->GetVerticalSpeed(), 0.0f);
    collision->ApproachMoveSpeed(0.0f, 128.0f);
    collision->SetPushVelocity(m_startPush, &m_component->GetTuning().pushDecayTumble);
    m_component->StartPushTrail(m_startPush);
}

void Machine::StateTumble::Tick(float dt)
{
    UpdateGunArm();
    const bool ground = m_component->IsOwnerOnGround();
    if (ground)
    {
        m_groundTime += dt;
        // A timer is cleared only after the opposite contact has lasted longer than kContactTime.
        // Short bounces and brief touches thus do not wipe out the time gathered so far, and the
        // phases do not flicker.
        if (m_groundTime > kContactTime)
            m_airTime = 0.0f;
    }
    else
    {
        m_airTime += dt;
        if (m_airTime > kContactTime)
            m_groundTime = 0.0f;
    }
    const KyComponentCollision* collision = m_component->GetCollision();
    // The size of the push that is left, regardless of direction. It decides between tumbling on
    // and coming to rest.
    const float push = collision != nullptr ? std::fabs(collision->GetPushVelocity()) : 0.0f;
    switch (m_phase)
    {
    case 0:
        if (ground && m_groundTime > kContactTime)
        {
            // A slow landing skips the tumbling and goes straight to rest.
            SetPhase(push < kRestPushSpeed ? 2 : 1);
            return;
        }
        // A dead owner has no way out through "fall". It stays in the tumble until it has come to
        // rest on the ground and then goes to "death".
        if (m_component->QueryOwnerIsAlive())
        {
            const bool held = m_component->m_extractionBeam ||
                              m_component->IsHeldByTargetWindowBeam();
            // Ends a flight that takes too long. A beam that holds the alien may keep it off the
            // ground, so then the end of the clip is enough.
            if (m_airTime > m_component->GetTuning().tumbleAutoExit || (IsAnimStopped() && held))
                ChangeStateIfNotCurrent("fall");
        }
        return;
    case 1:
        // Going over an edge returns to the flight, but only after more than kContactTime in the
        // air.
        if (!ground && m_airTime > kContactTime)
        {
            m_phase = 0;
            PlayAnim("knockback", true, false);
        }
        else if (ground && push < kRestPushSpeed)
        {
            m_phase = 2;
            PlayAnim("rest", true, false);
        }
        return;
    default:
        if (AnimAtEnd())
            ChangeStateIfNotCurrent(HRL::HitLandingState(m_component));
        return;
    }
}

void Machine::StateTumble::OnControlJump(bool dropDown)
{
    (void)dropDown;
    // m_earlyExit lifts the waiting time but not the need to be alive. OnEnter clears it, so it
    // counts only when set during the tumble.
    if ((m_earlyExit || m_airTime > m_component->GetTuning().tumbleJumpExit) && m_component->QueryOwnerIsAlive())
        ChangeStateIfNotCurrent("jump");
}

void Machine::StateTumble::OnExit(const char* next)
{
    (void)next;
    // The push and the reset flag belong to one tumble and must be set again before the next.
    m_startPush = Math::KyVector2(0.0f, 0.0f);
    m_reset = false;
    HRL::HitKnockedExit(m_component);
}

// --- knockaway ------------------------------------------------------------------------------

void Machine::StateKnockaway::OnEnter(const char* previous)
{
    (void)previous;
    HRL::HitKnockedEntry(m_component, true);
    // The flag fills the "opposite" parameter, so when set the alien faces along the push instead
    // of toward its source.
    HRL::HitFaceFromPush(m_component, m_push.x, m_faceAlongPush);
    PlayAnim(m_animName.IsEmpty() ? "knockaway" : m_animName.CStr(), true, false);
    m_component->m_jumpsUsed = std::min(m_component->m_jumpsUsed, 1);
    KyComponentCollision* collision = m_component->GetCollision();
    if (collision == nullptr)
        return;
    // Otherwise the vertical part is used as given, even downward. Unlike the tumble, a push
    // without one does not take over the current rising speed.
    if (m_forceUp || collision->IsOnGround())
        m_push.y = HRL::HitUpward(m_component, m_push.y);
    collision->ApproachMoveSpeed(0.0f, 128.0f);
    collision->SetPushVelocity(m_push, &m_component->GetTuning().pushDecayTumble);
    m_component->StartPushTrail(m_push);
}

void Machine::StateKnockaway::Tick(float dt)
{
    (void)dt;
    UpdateGunArm();
    // AnimAtEnd comes first, so a dead owner is also held on the last frame. It then stays in this
    // state, since only a living one moves on.
    if (AnimAtEnd() && m_component->QueryOwnerIsAlive())
        ChangeStateIfNotCurrent(m_endInHeavyImpact ? "heavyimact" : "fall");
}

void Machine::StateKnockaway::OnExit(const char* next)
{
    (void)next;
    // These are the parameters of a single knockaway. Clearing them here means each one starts
    // from the defaults: the "knockaway" clip, no forced lift, facing the source.
    m_animName = "";
    m_push = Math::KyVector2(0.0f, 0.0f);
    m_forceUp = m_endInHeavyImpact = m_faceAlongPush = false;
    HRL::HitKnockedExit(m_component);
}

// --- heavy impact ------------------------------------------------------------------------------

void Machine::StateHeavyImpact::OnEnter(const char* previous)
{
    (void)previous;
    // Phase 0 is the descent and lasts until the ground is reached, phase 1 the impact clip.
    m_phase = 0;
    m_time = 0.0f;
    PlayAnim("descend", false, false);
    HRL::HitKnockedEntry(m_component, true);
    m_component->m_jumpsUsed = 0;
}

void Machine::StateHeavyImpact::Tick(float dt)
{
    UpdateGunArm();
    if (m_phase == 0)
    {
        // Checked before the owner's life, so a dead alien also gets its impact and can reach
        // "death" afterwards.
        if (m_component->IsOwnerOnGround())
        {
            m_phase = 1;
            PlayAnim("heavyimpact", false, false);
            return;
        }
        m_time += dt;
        if (!m_component->QueryOwnerIsAlive())
            return;
        // Two ways out for a living alien that does not reach the ground: too long in the air, or
        // held by the extraction beam with the clip at a stop.
        if (m_time > m_component->GetTuning().tumbleAutoExit ||
            (m_component->m_extractionBeam && IsAnimStopped()))
            ChangeStateIfNotCurrent("fall");
        return;
    }
    if (AnimAtEnd())
        ChangeStateIfNotCurrent(HRL::HitLandingState(m_component));
}

void Machine::StateHeavyImpact::OnControlJump(bool dropDown)
{
    (void)dropDown;
    // Once the impact has begun there is no jumping out. The descent allows it only after
    // tumbleJumpExit and only for a living alien.
    if (m_phase == 0 && m_time > m_component->GetTuning().tumbleJumpExit && m_component->QueryOwnerIsAlive())
        ChangeStateIfNotCurrent("jump");
}

void Machine::StateHeavyImpact::OnExit(const char* next)
{
    (void)next;
    HRL::HitKnockedExit(m_component);
}

// --- frozen ------------------------------------------------------------------------------------

void Machine::StateFrozen::OnEnter(const char* previous)
{
    (void)previous;
    KyGameEntityUtils::StopEntityAnimation(m_component->GetEntityHandle());
    // This and the ride, facing and head look switches below are what HitKnockedExit gives back in
    // OnExit.
    m_component->m_controlDisabled = true;
    m_component->m_downShotAllowed = false;
    HRL::HitAllowRide(m_component, false);
    m_component->m_allowRemoteInterpolationFacing = false;
    m_component->m_headLookDisabled = true;
    m_component->m_landingFlag = false;
    m_component->ResetSprint();
    m_component->EndLowerGravity();
}

void Machine::StateFrozen::OnExit(const char* next)
{
    (void)next;
    KyGameEntityUtils::ResumeEntityAnimation(m_component->GetEntityHandle());
    HRL::HitKnockedExit(m_component);
}

// --- heavy tractor beam ------------------------------------------------------------------------

void Machine::StateHeavyTractorBeamInfluence::OnEnter(const char* previous)
{
    (void)previous;
    if (KyComponentCollision* collision = m_component->GetCollision())
        collision->SetDropDownFlagBits(KyComponentCollision::kDropDownIgnoreEdges, true);
    PlayAnim("descend", false, false);
    m_component->m_downShotAllowed = false;
    m_component->m_jumpsUsed = std::min(m_component->m_jumpsUsed, 1);
    m_component->SetMoveAccel(HRL::HitAccel(m_component, KyCharacterTuning::kAccelFall));
    m_component->ResetSprint();
    if (KyEntityMgr::PeekInstance() != nullptr)
        KyTractorBeamMessage::NotifyFalling(m_component->GetEntityHandle());
}

// The fall's Tick: the beam holds the character as a fall would.
void Machine::StateHeavyTractorBeamInfluence::Tick(float dt)
{
    // Borrows the fall's Tick while this state stays the current one, so a change to that Tick
    // also changes how the beam carries the alien. The comparison with this prevents endless
    // recursion.
    if (StateBase* fall = m_component->FindState("fall"); fall != nullptr && fall != this)
        fall->Tick(dt);
    else
        UpdateGunArm();
}

void Machine::StateHeavyTractorBeamInfluence::OnControlMove(const KyControlCharacterMessage::tControlData& move)
{
    // The beam can forbid moving sideways, but not turning: the facing below follows the input
    // either way.
    if (HRL::HitBeamAllows(m_component, &KyTractorBeamMessage::AllowHorizontalMovement))
        m_component->SetMoveVelocity(GetAirMoveSpeed(move));
    if (move.move == 1 || move.move == 2)
        m_component->FaceSide(move.move, Owner());
}

void Machine::StateHeavyTractorBeamInfluence::OnControlJump(bool dropDown)
{
    (void)dropDown;
    // An alien that comes in with no jump used gets the first jump, any other the double jump.
    if (HRL::HitBeamAllows(m_component, &KyTractorBeamMessage::AllowJump))
        ChangeStateIfNotCurrent(m_component->m_jumpsUsed > 0 ? "doublejump" : "jump");
}

void Machine::StateHeavyTractorBeamInfluence::PostTick(float dt, bool paused)
{
    (void)dt;
    // The beam is asked again after each unpaused tick, and the state ends as soon as none holds
    // the owner.
    if (!paused && !HRL::HitInfluencedByBeam(m_component))
        ChangeStateIfNotCurrent("fall");
}

void Machine::StateHeavyTractorBeamInfluence::OnExit(const char* next)
{
    // An angle of 0 means nothing was saved. "skyrangerfly" is left out, so the saved angle is
    // still there when that state follows. A null next counts as any other state.
    if (m_component->m_savedBodyAngle != 0.0f && std::strcmp(next != nullptr ? next : "", "skyrangerfly") != 0)
    {
        m_component->m_graphicTilt = m_component->m_savedBodyAngle;
        m_component->m_savedBodyAngle = 0.0f;
    }
}
