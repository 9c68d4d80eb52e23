// Flips and melee: an alien heaves its riding alien overhead and sweeps it as
// an attack, throws a ridden enemy away, is heaved itself, or strikes in melee.
#include <algorithm>
#include <cmath>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyCharacterStateMachineComponent_local.h"
#include "game/actors/KyCharacterStates.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyGameEntityUtils_display.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/online/KySoundMessage.h"

namespace KyMeleeStatesLocal
{
using Machine = KyCharacterStateMachineComponent;

// StateMeleeAttack sends the first id when its hit frame is first shown and the second id whenever
// it is left, so a listener gets the end message even for an attack that was cut short before its
// hit.
constexpr uint32_t kMeleeMsgInflict = KyHash::Compute("ArmoryInflictMeleeAttack");
constexpr uint32_t kMeleeMsgEnd = KyHash::Compute("ArmoryEndMeleeAttack");
constexpr uint32_t kMeleeMsgIsOnGround = KyHash::Compute("RequestIsOnGround");
// Turns degrees into radians for std::cos and std::sin: 90 times this is about 1.5708.
constexpr float kMeleeDegrees = 3.14159265358979f / 180.0f;
// A remote heaved alien moves toward its mount point at most this fast.
constexpr float kMeleeRemoteFollowSpeed = 40.0f;

// Gives 0 when the owner has no movement stats, so a flip then adds no speed of its own instead of
// reading through a null pointer.
float MeleeSpeed(const Machine* m, KyMovementStatsComponent::eSpeed which)
{
    const KyMovementStatsComponent* stats = m->GetMovementStats();
    return stats != nullptr ? stats->GetSpeed(which) : 0.0f;
}

// The sign of the x scale holds the facing. A missing entity or a scale of exactly 0 counts as
// facing right.
bool MeleeFacesLeft(const KyEntity* entity) { return entity != nullptr && entity->GetScale().x < 0.0f; }

void MeleePlaySound(Machine* m, const KyStringFixed<64>& name)
{
    if (name.IsEmpty())
        return;
    KySoundPlayHandle handle;
    KySoundMessage::RequestPlaySound(handle, m->GetEntityHandle(), m->GetEntityHandle(), name.CStr(), false, false,
                                     false);
}

// StateFlipDuvev switches this off on entry and on again in OnExit; the two calls have to stay
// paired, or the owner would be left refusing rides.
void MeleeAllowRide(Machine* m, bool allow)
{
    KyDuvevRideMessage::SetStateMachineAllowRide(m->GetEntityHandle(), m->GetEntityHandle(), allow);
}

// The common start of both flips: a jump off the mount, immune for a moment.
void MeleeFlipStart(Machine* m, float verticalSpeed)
{
    // A flip gives the jumps and the dive back, as if the owner had just left the ground. The
    // speed is negated below because y grows downward: a speed of 8 becomes -8, which is up.
    m->m_jumpsUsed = 0;
    m->m_diveAvailable = true;
    m->m_downShotAllowed = false;
    m->SetVerticalVelocity(-verticalSpeed);
    m->SetMoveAccel(m->GetTuning().accel[KyCharacterTuning::kAccelJump]);
}

// A state that calls this must switch the state invulnerability off again. Both flips do so in
// OnExit, which covers an early exit as well as a finished animation.
void MeleeFlipProtect(Machine* m)
{
    m->ResetSprint();
    m->EndLowerGravity();
    m->AddDiveInvulnerability(false);
    m->SetStateInvulnerable(true);
}

// The owner gets off its mount, and the mount off its own mount.
void MeleeLeaveMount(const KyEntityHandle& owner, const KyEntityHandle& mount)
{
    // Cuts two links of the chain: with A on B on C, A leaves B and then B leaves C.
    // StateFlipDuvev mounts B on A right after this, and a link from A to B that was still there
    // would close a ring.
    KyDuvevRideMessage::PostDuvevRideEnd(mount, owner, false);
    KyCharacterUtils::Dismount(owner, mount);
    const KyEntityHandle below = KyCharacterUtils::GetMount(mount);
    if (below.IsValid())
    {
        KyDuvevRideMessage::PostDuvevRideEnd(below, mount, false);
        KyCharacterUtils::Dismount(mount, below);
    }
}

Math::KyVector2 MeleeRiderPoint(const KyEntityHandle& owner)
{
    // The position of whoever the owner carries, which is the heaved alien once it has been
    // mounted on the owner. With no rider it falls back to the owner's position, and with no owner
    // to the origin.
    const KyEntity* rider = KyCharacterUtils::GetRider(owner).Get();
    const KyEntity* at = rider != nullptr ? rider : owner.Get();
    return at != nullptr ? Math::KyVector2(at->GetPosition().x, at->GetPosition().y) : Math::KyVector2(0.0f, 0.0f);
}
}  // namespace KyMeleeStatesLocal

namespace MSL = KyMeleeStatesLocal;
using Machine = KyCharacterStateMachineComponent;

// --- flipalien ---------------------------------------------------------------------

void Machine::StateFlipDuvev::OnEnter(const char* previous)
{
    (void)previous;
    const KyEntityHandle owner = m_component->GetEntityHandle();
    const KyEntityHandle mount = KyCharacterUtils::GetMount(owner);
    if (!mount.IsValid())
    {
        m_holdingFlipped = false;
        ChangeStateIfNotCurrent("idle");
        return;
    }
    PlayAnim("flip", true, false);
    m_holdingFlipped = true;
    MSL::MeleeFlipStart(m_component,
                        MSL::MeleeSpeed(m_component, KyMovementStatsComponent::kFlipAlienVert) * m_component->m_flipSpeedFactor);
    // Each further flip in a row is weaker until a landing resets the factor.
    const float decay = m_component->GetTuning().flipSpeedMultDecay;
    // The launch above has already used the old factor, so the decay counts from the next flip on:
    // with a decay of 0.8 flips in a row start at 1, 0.8 and 0.64 of the speed. A decay of zero or
    // less turns the weakening off by keeping the factor at 1.
    m_component->m_flipSpeedFactor = decay > 0.0f ? m_component->m_flipSpeedFactor * decay : 1.0f;
    m_component->m_flipCooldown = m_component->GetTuning().flipAlienCooldown;
    m_component->m_rollCooldown = m_component->GetTuning().rollCooldown;
    MSL::MeleeFlipProtect(m_component);
    const KyEntityHandle rider = KyCharacterUtils::GetRider(owner);
    // The owner's earlier rider has to go before the mount takes its place. From here on
    // GetRider(owner) must name the heaved alien, since the sweep point and the release both look
    // it up that way.
    if (rider.IsValid())
    {
        KyDuvevRideMessage::PostDuvevRideEnd(owner, rider, true);
        KyCharacterUtils::Dismount(rider, owner);
    }
    MSL::MeleeLeaveMount(owner, mount);
    KyCharacterUtils::Mount(mount, owner);
    KyCharacterUtils::SetFlippingDuvev(owner, true);
    // The machine that owns the alien tells the others about the flip. A remote copy that enters
    // this state does not send it again.
    if (m_component->IsOwnerLocal())
        if (KyEntity* entity = Owner())
            KyGameEntityUtils::SendRemoteFlipDuvev(owner, mount,
                                                   Math::KyVector2(entity->GetWorldPosition().x, entity->GetWorldPosition().y),
                                                   MSL::MeleeFacesLeft(entity));
    // Read after the mount has become the rider, so the first sweep in PostTick starts at the
    // heaved alien and not at a point left from an earlier flip.
    m_lastSweepPoint = MSL::MeleeRiderPoint(owner);
    KyDuvevRideMessage::RequestGetFlipped(mount, KyDuvevRideMessage::kGetFlippedThrown);
    MSL::MeleeAllowRide(m_component, false);
    MSL::MeleePlaySound(m_component, m_component->GetTuning().heaveAlienSound);
}

void Machine::StateFlipDuvev::Tick(float dt)
{
    (void)dt;
    UpdateGunArm();
    const float speed = MSL::MeleeSpeed(m_component, KyMovementStatsComponent::kFlipAlienHorz);
    m_component->SetMoveVelocity(MSL::MeleeFacesLeft(Owner()) ? -speed : speed);
}

// While the animation runs, each tick sweeps the attack from the heaved alien's last point to its
// present one. The segments share their ends, so a fast swing leaves no gap between ticks.
void Machine::StateFlipDuvev::PostTick(float dt, bool paused)
{
    (void)dt;
    if (paused)
        return;
    const KyEntityHandle owner = m_component->GetEntityHandle();
    if (IsAnimStopped())
    {
        // Cleared before the release so that OnExit does not ask for the same release a second
        // time.
        m_holdingFlipped = false;
        KyDuvevRideMessage::RequestGetFlipped(KyCharacterUtils::GetRider(owner), KyDuvevRideMessage::kGetFlippedRide);
        // A state change that has already happened or is queued goes before the fall.
        if (IsCurrentState("flipalien") && !m_component->HasPendingStateChanges())
            ChangeStateIfNotCurrent("fall");
        return;
    }
    const Math::KyVector2 point = MSL::MeleeRiderPoint(owner);
    KyArmoryMessage::RequestMeleeSweepAttack(owner, "alienflipalienattack", m_lastSweepPoint, point, 0.0f, false, 0.0f);
    m_lastSweepPoint = point;
}

// Undoes what OnEnter set up, however the state ends. If the flag is still set, the flip was
// broken off before its animation stopped, and the heaved alien is released here instead of in
// PostTick.
void Machine::StateFlipDuvev::OnExit(const char* next)
{
    (void)next;
    const KyEntityHandle owner = m_component->GetEntityHandle();
    KyArmoryMessage::EndMeleeSweepAttack(owner, owner);
    m_component->SetStateInvulnerable(false);
    MSL::MeleeAllowRide(m_component, true);
    KyCharacterUtils::SetFlippingDuvev(owner, false);
    if (m_holdingFlipped)
    {
        m_holdingFlipped = false;
        KyDuvevRideMessage::RequestGetFlipped(KyCharacterUtils::GetRider(owner), KyDuvevRideMessage::kGetFlippedRide);
    }
}

// --- flipenemy -----------------------------------------------------------------------

Math::KyVector2 Machine::StateFlipEnemy::ComputeLaunch(int32_t aim, bool mountOnGround) const
{
    // The angle is negated because y grows downward: 45 degrees at magnitude 10 gives about (7.07,
    // -7.07), which is up and to the right. A downward aim counts only while the mount is in the
    // air; on the ground it falls back to the normal throw.
    const KyCharacterTuning& t = m_component->GetTuning();
    float magnitude = t.flipNormalMagnitude;
    float angle = t.flipNormalAngle;
    if (aim == 2)
    {
        magnitude = t.flipUpMagnitude;
        angle = t.flipUpAngle;
    }
    else if (aim == 1 && !mountOnGround)
    {
        magnitude = t.flipDownMagnitude;
        angle = t.flipDownAngle;
    }
    const float radians = -angle * MSL::kMeleeDegrees;
    return Math::KyVector2(std::cos(radians) * magnitude, std::sin(radians) * magnitude);
}

void Machine::StateFlipEnemy::OnEnter(const char* previous)
{
    (void)previous;
    const KyEntityHandle owner = m_component->GetEntityHandle();
    const KyEntityHandle mount = KyCharacterUtils::GetMount(owner);
    if (!mount.IsValid())
    {
        ChangeStateIfNotCurrent("idle");
        return;
    }
    m_component->FaceSide(MSL::MeleeFacesLeft(mount.Get()) ? 1 : 2, Owner());
    PlayAnim("flipenemy", true, false);
    MSL::MeleeFlipStart(m_component, MSL::MeleeSpeed(m_component, KyMovementStatsComponent::kFlipEnemyVert));
    m_component->m_flipCooldown = m_component->GetTuning().flipCooldown;
    MSL::MeleeFlipProtect(m_component);
    MSL::MeleeLeaveMount(owner, mount);
    KyEntity* mountEntity = mount.Get();
    KyEntityMessage onGround(MSL::kMeleeMsgIsOnGround);
    // The mount answers yes by handling the message. A mount that no longer exists counts as
    // airborne.
    const bool mountOnGround = mountEntity != nullptr && mountEntity->HandleMessage(onGround) == kMsgResultHandled;
    Math::KyVector2 launch = ComputeLaunch(m_aim, mountOnGround);
    // The owner turns to the chosen side before its facing decides the mirroring, so the throw
    // follows the player's choice and not the facing taken from the mount above.
    m_component->FaceSide(m_side, Owner());
    if (MSL::MeleeFacesLeft(Owner()))
        launch.x = -launch.x;
    const KyCharacterTuning& t = m_component->GetTuning();
    // The unsigned frame count is capped at 1024 before the cast, because a huge value could turn
    // negative as int32_t and slip under the second cap. 4000000000 becomes 1024 and then 255.
    KyDuvevRideMessage::RequestGetFlipped(mount, owner, launch,
                                          std::min<int32_t>(int32_t(std::min<uint32_t>(t.flipLaunchFrames, 1024u)),
                                                            kMaxLaunchFrames),
                                          std::clamp(t.flipGravityAdjust, -kMaxGravityAdjust, kMaxGravityAdjust));
    MSL::MeleePlaySound(m_component, t.heaveEnemySound);
}

void Machine::StateFlipEnemy::Tick(float dt)
{
    (void)dt;
    UpdateGunArm();
    if (AnimAtEnd())
    {
        ChangeStateIfNotCurrent("fall");
        return;
    }
    const float speed = MSL::MeleeSpeed(m_component, KyMovementStatsComponent::kFlipEnemyHorz);
    m_component->SetMoveVelocity(MSL::MeleeFacesLeft(Owner()) ? -speed : speed);
}

void Machine::StateFlipEnemy::OnExit(const char* next)
{
    (void)next;
    // StateRide::PostTick writes side and aim just before it changes to this state. Clearing them
    // here keeps one throw's choice out of the next.
    m_side = m_aim = 0;
    m_component->SetStateInvulnerable(false);
}

// --- getflipped -------------------------------------------------------------------------

void Machine::StateGetFlipped::OnEnter(const char* previous)
{
    (void)previous;
    m_pendingThrow = 0;
    PlayAnim("flipee", true, false);
    m_component->m_downShotAllowed = false;
    m_component->m_flipCooldown = m_component->GetTuning().flipAlienCooldown;
    m_component->AddDiveInvulnerability(false);
    m_component->SetStateInvulnerable(true);
    const KyEntityHandle owner = m_component->GetEntityHandle();
    const KyEntity* mount = KyCharacterUtils::GetMount(owner).Get();
    if (mount != nullptr)
        m_component->FaceSide(MSL::MeleeFacesLeft(mount) ? 1 : 2, Owner());
    KyCharacterUtils::SetGettingFlipped(owner, true);
    m_component->StartRemoteRideGuard();
}

void Machine::StateGetFlipped::OnControlMove(const KyControlCharacterMessage::tControlData& move)
{
    // The first accepted press is kept and later ones are ignored. The cooldown set in OnEnter
    // also delays it, so a press made right at the heave does nothing.
    if (!m_component->IsOwnerLocal() || move.roll == 0 || m_pendingThrow != 0 || m_component->m_flipCooldown > 0.0f)
        return;
    // A held direction wins over the roll's own: roll 2 with move 1 gives 1, while roll 2 with no
    // move gives 2.
    m_pendingThrow = move.move == 0 ? move.roll : (move.move == 1 ? 1 : 2);
}

// Puts the owner on its mount's anchor with the mount's facing and rotation. False means there is
// no owner or no ride information, and both callers then leave the state for idle.
bool Machine::StateGetFlipped::FollowMount(float dt)
{
    const KyEntityHandle owner = m_component->GetEntityHandle();
    const KyEntityHandle mount = KyCharacterUtils::GetMount(owner);
    KyDuvevRideMessage::tMountRideInfo info;
    KyEntity* entity = Owner();
    if (entity == nullptr || !KyDuvevRideMessage::QueryMountRideInfo(mount, &info))
        return false;
    m_component->FaceSide(info.scaleX < 0.0f ? 1 : 2, entity);
    if (KyComponentCollision* collision = m_component->GetCollision())
        collision->SetVerticalSpeed(0.0f);
    Visuals& v = m_component->GetVisuals();
    v.depth = entity->GetDepth() - 1;
    v.depthPending = true;
    entity->SetRotation(info.rotation);
    Math::KyVector2 target(info.anchorX, info.anchorY);
    // A remote copy glides to the anchor instead of jumping there. At 40 units a second and a dt
    // of 0.05 it covers at most 2 units, so a gap of 5 takes three ticks if the anchor stands
    // still.
    if (!m_component->IsOwnerLocal())
    {
        const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
        const Math::KyVector2 delta(target.x - at.x, target.y - at.y);
        const float length = delta.Length();
        const float step = MSL::kMeleeRemoteFollowSpeed * dt;
        if (length > step && length > 0.0f)
            target = Math::KyVector2(at.x + delta.x / length * step, at.y + delta.y / length * step);
    }
    entity->Teleport(target, false);
    const KyEntity* rider = KyCharacterUtils::GetRider(owner).Get();
    // The rider is told after the owner has moved, so a stack is placed from the bottom up within
    // one tick and its upper members do not trail behind.
    if (rider != nullptr)
    {
        KyEntityMessage update(KyHash::Compute("InformMountPositionUpdate"));
        update.SetArgument(dt);
        const_cast<KyEntity*>(rider)->HandleMessage(update);
    }
    return true;
}

void Machine::StateGetFlipped::PostTick(float dt, bool paused)
{
    if (paused)
        return;
    const KyEntityHandle mount = KyCharacterUtils::GetMount(m_component->GetEntityHandle());
    if (mount.IsValid() && KyCharacterUtils::GetMount(mount).IsValid())
        return;  // the mount itself rides: its ride moves us
    if (mount.IsValid() && FollowMount(dt))
        return;
    m_component->StartRemoteRideGuard();
    ChangeStateIfNotCurrent("idle");
}

// Moves the owner when its mount rides something itself. PostTick leaves that case alone, so the
// owner is not moved before its mount has been placed.
void Machine::StateGetFlipped::OnMountPositionUpdate(float dt)
{
    if (FollowMount(dt))
        return;
    m_component->StartRemoteRideGuard();
    ChangeStateIfNotCurrent("idle");
}

// FollowMount copied the mount's rotation, so the owner is set upright again here.
void Machine::StateGetFlipped::OnExit(const char* next)
{
    (void)next;
    m_pendingThrow = 0;
    m_component->SetStateInvulnerable(false);
    if (KyEntity* entity = Owner())
        entity->SetRotation(0.0f);
    KyCharacterUtils::SetGettingFlipped(m_component->GetEntityHandle(), false);
}

// --- meleeattack -----------------------------------------------------------------------------

void Machine::StateMeleeAttack::OnEnter(const char* previous)
{
    (void)previous;
    // Both are reset for each attack: the highest frame so that the hit can be dealt again, and
    // the label frame because 0 makes AnimFrame report the end at once when the clip lacks the
    // label.
    m_highestFrame = 0;
    m_labelFrame = 0;
    PlayAnim(m_animName.CStr(), true, false);
    // A pose is held on its label; an attack plays through its frames.
    KyMovieClipObject* clip = m_component->GetClip();
    if (clip != nullptr && !m_animName.IsEmpty() && clip->HasFrameLabel(m_animName.CStr()))
    {
        m_labelFrame = clip->GetFrameNumberFromLabel(m_animName.CStr());
        clip->Play();
    }
    m_component->m_controlDisabled = true;
    m_component->ResetSprint();
}

int32_t Machine::StateMeleeAttack::AnimFrame(bool& atEnd)
{
    // The end is assumed until the clip proves otherwise. A missing clip, a missing label or a
    // clip standing before the label therefore lets Tick finish the attack instead of leaving the
    // owner without control.
    atEnd = true;
    KyMovieClipObject* clip = m_component->GetClip();
    if (clip == nullptr || m_labelFrame <= 0)
        return 0;
    const int32_t current = clip->GetCurrentFrame();
    if (current < m_labelFrame)
        return 0;  // the clip looped round or was moved elsewhere
    KyStringFixed<64> label;
    clip->GetFrameLabelText(label);
    if (current > m_labelFrame && !(label == m_animName))
    {
        // Stepped onto the next animation's label: back to our last frame.
        clip->GotoAndStop(uint16_t(current - 1), false);
        // With the label on frame 10 and the next label on 16, a clip at 16 goes back to 15 and
        // this gives 6, the same number the last line gives for frame 15. The end flag is still
        // true here.
        return current - m_labelFrame;
    }
    atEnd = current >= clip->GetFrameCount() || !clip->IsPlaying();
    if (atEnd)
        clip->Stop();
    // With the label on frame 10, clip frame 10 is 1 and clip frame 12 is 3, the hit frame.
    return current - m_labelFrame + 1;
}

void Machine::StateMeleeAttack::OnFrame(int32_t frame)
{
    // A frame that stays up for several ticks, or comes up again, does nothing, so one attack
    // sends at most one hit.
    if (frame <= m_highestFrame)
        return;
    m_highestFrame = frame;
    if (frame == kHitFrame)
    {
        KyEntityMessage inflict(MSL::kMeleeMsgInflict);
        m_component->SendMsgToEntity(inflict);
    }
}

void Machine::StateMeleeAttack::Tick(float dt)
{
    (void)dt;
    UpdateGunArm();
    bool atEnd = true;
    // The frame is handled before the end is looked at, so an animation whose last frame is the
    // hit frame still deals its hit.
    OnFrame(AnimFrame(atEnd));
    if (atEnd)
        ChangeStateIfNotCurrent("idle");
}

void Machine::StateMeleeAttack::OnExit(const char* next)
{
    (void)next;
    m_component->m_controlDisabled = false;
    KyEntityMessage end(MSL::kMeleeMsgEnd);
    m_component->SendMsgToEntity(end);
}
