/*
 * Runs a character through a stack of named states and holds the timers, speeds and queries those
 * states share. PostInitialize builds the states, sets up the collision body and subscribes to
 * messages; RemoveEntity undoes the subscriptions and the dodge hook. Tick counts down the
 * cooldowns and updates sprint, head look, gravity and pose before it updates the stack, so a
 * state sees this frame's values. States are reached by name through the stack, and speeds are
 * worked out from the movement stats, the tuning read from XML, a rider and the sprint. The ride
 * guard and the drop request are guarded by a lock, the rest is not.
 */
#include "game/actors/KyCharacterStateMachineComponent.h"
#include "game/actors/KyCharacterStateMachineComponent_local.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>
#include <utility>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyHash.h"
#include "engine/core/KySpareVectors.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyStateStack.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/entity/messages/KyStatModifierMessage.h"
#include "engine/input/KyRumbleManager.h"
#include "engine/physics/KyTriggerCollisionVolume.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyCharacterStates.h"
#include "game/actors/KyEquipmentDisplayComponent.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyCharacterStates_flow.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyPaletteComponent.h"

KY_DEFINE_TYPE_RECORD(KyCharacterStateMachineComponent, KyComponentBase::GetStaticType())

namespace KyCharacterStateMachineLocal
{
// Bit 4 in the collision's push lock. Tick sets it when the push timer runs out, and
// ClearPushBlockTimer takes it away again.
constexpr uint32_t kMsgPushOnly = 4;  // the push-block flag the timer sets
constexpr uint32_t kMsgHealthIsAlive = KyHash::Compute("HealthIsAlive");
constexpr uint32_t kMsgLaunchPodActive = KyHash::Compute("PlayerLaunchPodModeActive");
constexpr const char* kBulletDodgerVolume = "bullet_dodger";
constexpr uint32_t kMsgKickback = KyHash::Compute("QueryDownShootKickback");
constexpr uint32_t kMsgPressure = KyHash::Compute("QueryDownShootPressurePercent");
constexpr uint32_t kMsgGravityPercent = KyHash::Compute("ChangeGravityPercent");
constexpr uint32_t kMsgImpactTint = KyHash::Compute("HealthRequestImpactTint");
constexpr uint32_t kMsgRemoteTumble = KyHash::Compute("PlayerControl.RequestRemoteTumble");
constexpr uint32_t kStatLowerFallGravity = KyHash::Compute("lowerfallgravity");

// The subscriptions of PostInitialize (the glow message's name ends in a blank).
constexpr const char* kSubscriptions[] = {
    "PostTick",          "InformMultiplierIncrease", "PlayerStartInsertBeamState", "PlayerStartAssembleState",
    "InformPalette",     "DropBonusPickupObject",    "DropCheckpointPickupObject", "InformGameplayCameraSettingsChanged",
    "RequestClearOverrideJump", "NotifyDraggerMoved", "DraggerIsDragging", "DraggerIsNoLongerDragging",
    "StorySetDragFallParent", "StoryReleaseDraggers", "InformChangeGlowIgnoresZoom ", "SetDamageDirection",
    "CancelSkyRanger"};

// The registered names, in build order.
constexpr const char* kStateNames[KyCharacterStateMachineComponent::kStateNameCount] = {
    "idle",         "land",        "run",          "roll",          "jump",
    "doublejump",   "fall",        "heavytractorbeaminfluence",     "dropdown",
    "dive",         "digroll",     "digburst",     "torpedo",       "downshoot",
    "meleeattack",  "dragfall",    "ride",         "flipalien",     "flipenemy",
    "getflipped",   "explodepush", "shieldbounce", "tumble",        "knockaway",
    "heavyimact",   "flinch",      "frozen",       "death",         "launchpodplanning",
    "rebirthlaunchpod", "setupidle", "setupdead",  "extract",       "assemble",
    "skyrangerfly", "leapkill",    "vampirebite",  "showoffpose",   "rideshowoffpose",
    "exitmothershipport", "postfailspawn", "waitendlevel", "interactwithmenu"};

// Joining and leaving use the same list, so no subscription is left behind when a name is added to
// it.
void Subscribe(const KyEntityHandle& owner, bool subscribe)
{
    KyGameEntityUtils::SubscribeToNamedMessages(owner, kSubscriptions, std::size(kSubscriptions), subscribe);
}

// Reduces degrees into [0, 360).
float Wrap360(float degrees)
{
    // fmod keeps the sign of its input: -30 stays -30 and becomes 330 by adding a turn.
    float value = std::fmod(degrees, 360.0f);
    if (value < 0.0f)
        value += 360.0f;
    // A tiny negative value plus 360 can round to exactly 360, which would lie outside the range;
    // it becomes 0.
    return value >= 360.0f ? 0.0f : value;
}
}  // namespace KyCharacterStateMachineLocal

using namespace KyCharacterStateMachineLocal;

namespace
{
// Characters come and go with the waves: the carried list is a spare of the thread's.
using CarriedLists = KySpareVectors<std::pair<KyEntityHandle, bool>, 256>;
}  // namespace

// States are not built here, since they and the collision setup need the owning entity;
// PostInitialize does that.
KyCharacterStateMachineComponent::KyCharacterStateMachineComponent(int32_t priority)
    : KyComponentBase(priority), m_states(new KyStateStack()), m_lock(new KyCriticalSection()), m_visuals(new Visuals())
{
    m_carriedObjects = CarriedLists::Take(1);
    m_lastHurtPush = Math::KyVector2(0.0f, 0.0f);
    m_pendingJumpPush = Math::KyVector2(0.0f, 0.0f);
    GetHandlerCount();  // builds the shared message table on the first construction
}

KyCharacterStateMachineComponent::~KyCharacterStateMachineComponent()
{
    // The states hold a pointer to this component, so they are shut down while its members still
    // exist.
    if (m_states)
        m_states->Shutdown();
    CarriedLists::Give(std::move(m_carriedObjects));
}

const char* const* KyCharacterStateMachineComponent::GetStateNames() { return kStateNames; }

KyComponentBase* KyCharacterStateMachineComponent::Create()
{
    return new (std::nothrow) KyCharacterStateMachineComponent();
}

// The tuning is all that is added to the base copy. Timers and the current state belong to one
// character and are not carried over.
KyComponentBase* KyCharacterStateMachineComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* base = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (base == nullptr)
        return nullptr;
    static_cast<KyCharacterStateMachineComponent*>(base)->m_tuning =
        static_cast<const KyCharacterStateMachineComponent*>(source)->m_tuning;
    return base;
}

bool KyCharacterStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    m_tuning.Read(element);
    return true;
}

const char* KyCharacterStateMachineComponent::GetTopStateName() const { return m_states->GetTopStateName(); }

// The cast relies on every state in this stack having been added by BuildStates, which adds only
// StateBase objects.
KyCharacterStateMachineComponent::StateBase* KyCharacterStateMachineComponent::FindState(const char* name) const
{
    return static_cast<StateBase*>(m_states->FindState(name));
}

KyCharacterStateMachineComponent::StateBase* KyCharacterStateMachineComponent::GetTopState() const
{
    return static_cast<StateBase*>(m_states->GetTopState());
}

void KyCharacterStateMachineComponent::ChangeState(const char* name) { m_states->ChangeState(name, 0.0f, true); }

// A change may wait in the stack before it takes effect. Checking the pending ones too keeps a
// caller from missing a state that was requested but is not on top yet.
bool KyCharacterStateMachineComponent::IsStateActiveOrPending(const char* name) const
{
    return m_states->IsTopState(name) || m_states->IsStatePending(name);
}

bool KyCharacterStateMachineComponent::HasPendingStateChanges() const { return m_states->HasPendingTransitions(); }

// A duration of zero or less does nothing, so a tuning value of 0 switches that kind of protection
// off.
void KyCharacterStateMachineComponent::AddInvulnerability(float seconds, bool refreshHitBox)
{
    if (seconds > 0.0f)
        KyCharacterUtils::AddInvulnerability(GetEntityHandle(), seconds, refreshHitBox);
}

void KyCharacterStateMachineComponent::AddDiveInvulnerability(bool refreshHitBox)
{
    AddInvulnerability(m_tuning.diveImmunity, refreshHitBox);
}

void KyCharacterStateMachineComponent::AddForcePushInvulnerability()
{
    AddInvulnerability(m_tuning.forcePushInvincible, true);
}

void KyCharacterStateMachineComponent::ClearInvulnerability() { KyCharacterUtils::ClearInvulnerability(GetEntityHandle()); }

// Protects the character once and then refuses until the cooldown has run out.
void KyCharacterStateMachineComponent::StartScreenEdgeInvulnerability()
{
    if (m_screenEdgeCooldown > 0.0f)
        return;
    if (m_tuning.screenEdgeInvincible > 0.0f)
        AddInvulnerability(m_tuning.screenEdgeInvincible, true);
    // The cooldown runs from the same moment as the protection, so both times are added. With 2
    // seconds of protection and 3 of cooldown the next one can start after 5 seconds, 3 after the
    // first has ended. If either value is 0, no cooldown is set.
    m_screenEdgeCooldown = (m_tuning.screenEdgeInvincible > 0.0f && m_tuning.screenEdgeCooldown > 0.0f)
                               ? m_tuning.screenEdgeInvincible + m_tuning.screenEdgeCooldown
                               : 0.0f;
}

// Opens a window of an eighth of a second, which Tick counts down under the same lock. A further
// call starts the window anew and does not add to it.
void KyCharacterStateMachineComponent::StartRemoteRideGuard()
{
    KyScopedLock lock(*m_lock);
    m_remoteRideGuard = 0.125f;
}

void KyCharacterStateMachineComponent::ClearRemoteRideGuard()
{
    KyScopedLock lock(*m_lock);
    m_remoteRideGuard = 0.0f;
}

// Covers both flip states this class registers for the character, including a change that is still
// pending.
bool KyCharacterStateMachineComponent::IsBeingFlipped() const
{
    return IsStateActiveOrPending("flipalien") || IsStateActiveOrPending("getflipped");
}

bool KyCharacterStateMachineComponent::IsRemoteRideGuarded() const
{
    KyScopedLock lock(*m_lock);
    return m_remoteRideGuard > 0.0f;
}

void KyCharacterStateMachineComponent::RequestDropCarriedObjects()
{
    KyScopedLock lock(*m_lock);
    m_dropCarriedRequest = true;
}

// Reads and clears the request in one locked step, so a request is handed out once even if two
// callers ask at the same time. Requests made before that merge into one.
bool KyCharacterStateMachineComponent::TakeDropCarriedObjectsRequest()
{
    KyScopedLock lock(*m_lock);
    return std::exchange(m_dropCarriedRequest, false);
}

KyComponentCollision* KyCharacterStateMachineComponent::GetCollision() const
{
    KyEntity* owner = GetEntity();
    return owner != nullptr ? owner->GetComponent<KyComponentCollision>() : nullptr;
}

KyMovementStatsComponent* KyCharacterStateMachineComponent::GetMovementStats() const
{
    KyEntity* owner = GetEntity();
    return owner != nullptr ? owner->GetComponent<KyMovementStatsComponent>() : nullptr;
}

KyGraphicComponent* KyCharacterStateMachineComponent::GetGraphic() const
{
    KyEntity* owner = GetEntity();
    return owner != nullptr ? owner->GetComponent<KyGraphicComponent>() : nullptr;
}

KyMovieClipObject* KyCharacterStateMachineComponent::GetClip() const
{
    const KyGraphicComponent* graphic = GetGraphic();
    return graphic != nullptr ? graphic->GetClip() : nullptr;
}

// Plays the frames of one label as a pose. A first frame of 0 means that no pose is active, and
// since both numbers are cleared first, every early return leaves it that way. A clip with a valid
// child called "guy" is not driven from here.
void KyCharacterStateMachineComponent::StartPose(const char* label)
{
    m_poseFirst = m_poseLast = 0;
    KyMovieClipObject* clip = GetClip();
    if (clip == nullptr || label == nullptr || label[0] == 0 || !clip->HasFrameLabel(label) ||
        clip->GetChildByName("guy").IsValid())
        return;
    m_poseFirst = clip->GetFrameNumberFromLabel(label);
    m_poseLast = clip->GetLabelSpanLast(m_poseFirst);
    // A label that covers a single frame has nothing to run, so the clip is not started.
    if (m_poseLast > m_poseFirst)
        clip->Play();
}

// Keeps a playing clip from running out of its label. For a pose on frames 10 to 20, a clip found
// on 21 is put back to 20 and stopped. If 20 is also the clip's last frame, it is stopped there
// before it can wrap round to the start.
void KyCharacterStateMachineComponent::KeepPoseInSpan()
{
    KyMovieClipObject* clip = m_poseFirst != 0 ? GetClip() : nullptr;
    if (clip == nullptr || !clip->IsPlaying())
        return;
    const uint16_t frame = clip->GetCurrentFrame();
    // Stepped onto the next label, or round from the clip's end to its start.
    if (frame > m_poseLast || frame < m_poseFirst)
        clip->GotoAndStop(m_poseLast, false);
    else if (frame == m_poseLast && frame >= clip->GetFrameCount())
        clip->Stop();
}

// True once the pose has reached its last frame, false while it is still running. It is also true
// when there is no pose or no clip, so a state waiting for the end does not wait forever.
bool KyCharacterStateMachineComponent::SettlePose()
{
    KyMovieClipObject* clip = m_poseFirst != 0 ? GetClip() : nullptr;
    if (clip == nullptr)
        return true;
    KeepPoseInSpan();
    if (clip->GetCurrentFrame() < m_poseLast)
        return false;
    clip->Stop();
    return true;
}

// True only if the running pose was started from this label and the clip is still within its
// frames. Labels are compared by their first frame.
bool KyCharacterStateMachineComponent::IsInPose(const char* label) const
{
    KyMovieClipObject* clip = m_poseFirst != 0 ? GetClip() : nullptr;
    if (clip == nullptr || label == nullptr || !clip->HasFrameLabel(label) ||
        clip->GetFrameNumberFromLabel(label) != m_poseFirst)
        return false;
    const uint16_t frame = clip->GetCurrentFrame();
    return frame >= m_poseFirst && frame <= m_poseLast;
}

// Steers the horizontal speed towards the target by at most this frame's acceleration, using the
// dt stored at the start of Tick. Braking, slowing effects and walls change the step or the target
// in that order.
void KyCharacterStateMachineComponent::SetMoveVelocity(float target)
{
    KyComponentCollision* collision = GetCollision();
    if (collision == nullptr)
        return;
    float step = m_dt * m_moveAccel;
    // Turning round on the ground is half as quick again. The product is negative only when speed
    // and target have opposite signs, and the limit of -8 leaves out slow drifts: 4 against -3
    // gives -12 and counts, 2 against -3 gives -6 and does not.
    if (std::fabs(target) > 0.000001f && collision->GetMoveSpeed() * target < -8.0f && collision->IsOnGround())
        step *= 1.5f;
    const KyMovementStatsComponent* stats = GetMovementStats();
    if (stats != nullptr && stats->GetSlowFactor() > 0.0f)
    {
        // The target takes the full factor, the step only its root. A factor of 0.25 cuts the
        // target speed to a quarter and the acceleration to half. A factor of 0 means no slowing
        // and is skipped, or the character could not move at all.
        step *= std::sqrt(stats->GetSlowFactor());
        target *= stats->GetSlowFactor();
    }
    const Math::KyVector2& side = collision->GetContacts().m_wallNormal;
    // The wall's normal points away from it, so opposite signs mean moving into the wall. The
    // target becomes 0, with a large fixed step so that the speed falls off quickly and not at the
    // normal rate.
    if (side.LengthSquared() > 0.0f && side.x * target < 0.0f)
    {
        target = 0.0f;
        step = 64.0f;
    }
    collision->ApproachMoveSpeed(target, step);
}

// Sets the speed at once, without a ramp. A slow factor counts by its root: with 0.25, a speed of
// 10 becomes 5. Without movement stats or with a factor of 0 the speed goes through unchanged.
void KyCharacterStateMachineComponent::SetVerticalVelocity(float speed)
{
    KyComponentCollision* collision = GetCollision();
    if (collision == nullptr)
        return;
    const KyMovementStatsComponent* stats = GetMovementStats();
    const float slow = stats != nullptr ? stats->GetSlowFactor() : 0.0f;
    collision->SetVerticalSpeed(slow > 0.0f ? speed * std::sqrt(slow) : speed);
}

float KyCharacterStateMachineComponent::GetMoveVelocityX() const
{
    const KyComponentCollision* collision = GetCollision();
    return collision != nullptr ? collision->GetMoveSpeed() : 0.0f;
}

// A normal of length zero stands for no ground contact. In that case the result is false and the
// output is left as it was.
bool KyCharacterStateMachineComponent::GetGroundNormal(Math::KyVector2& out) const
{
    const KyComponentCollision* collision = GetCollision();
    if (collision == nullptr || collision->GetContacts().m_groundNormal.LengthSquared() <= 0.0f)
        return false;
    out = collision->GetContacts().m_groundNormal;
    return true;
}

void KyCharacterStateMachineComponent::SetPushBlockFlags(uint32_t bits, bool set)
{
    if (KyComponentCollision* collision = GetCollision())
        collision->SetPushVectorLockBits(bits, set);
}

// Begins two seconds after which Tick blocks pushes. A running timer is not restarted, and nothing
// happens while the block is already set, so calling this every frame does not delay the block.
void KyCharacterStateMachineComponent::StartPushBlockTimer()
{
    const KyComponentCollision* collision = GetCollision();
    const bool blocked = collision != nullptr && (collision->GetPushVectorLock() & kMsgPushOnly) != 0;
    if (m_pushBlockTimer <= 0.0f && !blocked)
        m_pushBlockTimer = 2.0f;
}

// Both parts are needed: stopping the timer prevents a block to come, clearing the bit lifts one
// already set.
void KyCharacterStateMachineComponent::ClearPushBlockTimer()
{
    m_pushBlockTimer = 0.0f;
    SetPushBlockFlags(kMsgPushOnly, false);
}

void KyCharacterStateMachineComponent::DisableRideFor(float seconds)
{
    // The longer time wins, so a short request cannot cut an earlier, longer one.
    m_rideDisabledTime = std::max(m_rideDisabledTime, seconds);
}

bool KyCharacterStateMachineComponent::IsRideDisabled() const
{
    return m_tuning.disableRide || m_rideDisabledTime > 0.0f;
}

// Drops the built-up progress at once, while StopSprint leaves it to decay in UpdateSprint.
void KyCharacterStateMachineComponent::ResetSprint()
{
    m_sprintState = 0;
    m_sprintDelay = 0.0f;
    m_sprintProgress = 0.0f;
}

void KyCharacterStateMachineComponent::StopSprint()
{
    m_sprintState = 0;
    m_sprintDelay = 0.0f;
}

void KyCharacterStateMachineComponent::UpdateSprintFromMove()
{
    if (m_moveControlActive)
        m_sprintState = 1;
    else
        StopSprint();
}

// State 1 builds the sprint up and 0 lets it decay. State 2 does neither, so the progress is held
// while no move control is active, unlike in UpdateSprintFromMove.
void KyCharacterStateMachineComponent::SetSprintFromMove() { m_sprintState = m_moveControlActive ? 1 : 2; }

// Run speed with rider and sprint included, or 0 without movement stats. The rider's multiplier is
// applied before the sprint.
float KyCharacterStateMachineComponent::GetRunSpeed() const
{
    const KyMovementStatsComponent* stats = GetMovementStats();
    if (stats == nullptr)
        return 0.0f;
    float speed = stats->GetSpeed(KyMovementStatsComponent::kRun);
    if (KyCharacterUtils::GetRider(GetEntityHandle()).IsValid())
        speed *= m_tuning.mountSpeedMultiplier;
    if (m_sprintProgress > 0.0f)
    {
        // The bonus is a share either of the speed reached so far or of the base speed. With a
        // base of 10, a present speed of 8 and a bonus of 0.2, the first way gives 9.6 and the
        // second 10, so only in the second does a slowed character get the full bonus.
        if (m_tuning.sprintApplyFinalSpeed)
            speed *= 1.0f + GetSprintBonus();
        else
            speed += GetSprintBonus() * stats->GetBaseSpeed(KyMovementStatsComponent::kRun);
    }
    return speed;
}

// A base run speed of 0 would make the factor 0/0: the animation then runs at
// its normal rate.
float KyCharacterStateMachineComponent::GetRunAnimSpeed() const
{
    const KyMovementStatsComponent* stats = GetMovementStats();
    const float base = stats != nullptr ? stats->GetBaseSpeed(KyMovementStatsComponent::kRun) : 0.0f;
    // Written as a negated comparison so that NaN is caught along with zero and negative values.
    if (!(base > 0.0f) || !std::isfinite(base))
        return 1.0f;
    float speed = stats->GetSpeed(KyMovementStatsComponent::kRun);
    if (KyCharacterUtils::GetRider(GetEntityHandle()).IsValid())
        speed *= m_tuning.mountSpeedMultiplier;
    if (m_sprintProgress > 0.0f)
    {
        if (m_tuning.sprintApplyFinalSpeed)
            speed *= 1.0f + m_sprintProgress * m_tuning.sprintGain;
        else
            speed += m_sprintProgress * m_tuning.sprintGain * base;
    }
    const float factor = speed / base;
    // Only the part above normal speed is scaled. At 1.5 times the base speed and a scale of 0.5
    // the animation runs at 1.25; below the base it follows the speed directly, so a factor of 0.6
    // stays 0.6.
    return factor >= 1.0f ? (factor - 1.0f) * m_tuning.runAnimSpeedScale + 1.0f : factor;
}

// The drop multiplier and the rider's multiplier exclude each other, and the drop comes first.
// Without movement stats the speed is 0.
float KyCharacterStateMachineComponent::GetDiveSpeed() const
{
    const KyMovementStatsComponent* stats = GetMovementStats();
    float speed = stats != nullptr ? stats->GetSpeed(KyMovementStatsComponent::kDiveHorz) : 0.0f;
    if (m_tradeShowDrop)
        speed *= m_tuning.tradeShowDropSpeedMultiplier;
    else if (KyCharacterUtils::GetRider(GetEntityHandle()).IsValid())
        speed *= m_tuning.mountSpeedMultiplier;
    return speed;
}

float KyCharacterStateMachineComponent::GetTorpedoSpeed() const
{
    const KyMovementStatsComponent* stats = GetMovementStats();
    float speed = stats != nullptr ? stats->GetSpeed(KyMovementStatsComponent::kTorpedoHorz) : 0.0f;
    if (m_tradeShowDrop)
        speed *= m_tuning.tradeShowDropSpeedMultiplier;
    else if (KyCharacterUtils::GetRider(GetEntityHandle()).IsValid())
        speed *= m_tuning.mountSpeedMultiplier;
    return speed;
}

// The sentinel kNoJumpOverride marks that no override is set, which leaves every other value
// usable as an override, 0 included.
float KyCharacterStateMachineComponent::GetJumpOverride() const
{
    if (m_jumpOverride != kNoJumpOverride)
        return m_jumpOverride;
    const KyMovementStatsComponent* stats = GetMovementStats();
    return stats != nullptr ? stats->GetSpeed(KyMovementStatsComponent::kJump) : 0.0f;
}

// Asks the entity for the kickback first and falls back to the tuning. An answer counts only if
// the message was handled and the hang time is not negative, so a handler can decline by leaving a
// negative time. The output is always filled, and the result is always true.
bool KyCharacterStateMachineComponent::GetDownShootKickback(KyGunKickbackData& out)
{
    KyGunKickbackData answered;
    KyEntityMessage query(kMsgKickback);
    query.SetArgument<KyGunKickbackData*>(&answered);
    if (SendMsgToEntity(query) == kMsgResultHandled && answered.hangtime >= 0.0f)
        out = answered;
    else
        out = m_tuning.downShootKickback;
    return true;
}

float KyCharacterStateMachineComponent::GetKickbackDecay()
{
    KyGunKickbackData kick;
    GetDownShootKickback(kick);
    return kick.decay;
}

float KyCharacterStateMachineComponent::GetKickbackVerticalVelocity()
{
    KyGunKickbackData kick;
    GetDownShootKickback(kick);
    return kick.velocity.y;
}

// Unlike the kickback there is no fallback: without a handler the result is false and the output
// keeps its value.
bool KyCharacterStateMachineComponent::GetDownShootPressurePercent(float& out)
{
    float percent = 0.0f;
    KyEntityMessage query(kMsgPressure);
    query.SetArgument<float*>(&percent);
    if (SendMsgToEntity(query) != kMsgResultHandled)
        return false;
    out = percent;
    return true;
}

// The message has two slots, so the slot number travels as the argument and the percentage as the
// result, though both are inputs.
void KyCharacterStateMachineComponent::SendChangeGravityPercent(int32_t slot, float percent)
{
    KyEntityMessage message(kMsgGravityPercent);
    message.SetArgument(slot);
    message.SetResult(percent);
    SendMsgToEntity(message);
}

void KyCharacterStateMachineComponent::RequestImpactTint(const KyImpactTint& tint)
{
    KyEntityMessage message(kMsgImpactTint);
    // The message carries a pointer to the caller's tint and not a copy, so a handler must not
    // keep it past the call.
    message.SetArgument<const KyImpactTint*>(&tint);
    SendMsgToEntity(message);
}

void KyCharacterStateMachineComponent::FaceSide(int32_t side, KyEntity* entity)
{
    if (entity == nullptr || (side != 1 && side != 2))
        return;
    const float x = std::fabs(entity->GetScale().x);
    entity->SetScaleX(side == 1 ? -x : x);
}

// Puts the character into the tumble with the push scaled from the direction. It is refused while
// extracting. True means that the change was requested.
bool KyCharacterStateMachineComponent::RequestTumble(const Math::KyVector2& direction, float scale, bool reset)
{
    if (m_states->IsTopState("extract"))
        return false;
    auto* tumble = static_cast<StateTumble*>(FindState("tumble"));
    if (tumble == nullptr)
        return false;
    // Push and reset flag are stored before the change is requested, because the state may read
    // them as it starts. The flag is only ever raised here: a call without reset does not take
    // back an earlier one.
    tumble->m_startPush = Math::KyVector2(direction.x * scale, direction.y * scale);
    if (reset)
        tumble->m_reset = true;
    ChangeState("tumble");
    return true;
}

void KyCharacterStateMachineComponent::SendRemoteTumble(const Math::KyVector2& direction, float scale, bool flag)
{
    // Only the side that holds authority over the entity sends this; a remote copy stays quiet.
    if (!IsOwnerLocal())
        return;
    Math::KyVector2 push(direction.x * scale, direction.y * scale);
    KyEntityMessage message(kMsgRemoteTumble);
    message.SetArgument<Math::KyVector2*>(&push);
    message.SetResult(flag);
    SendMsgToEntity(message);
}

// Both checks are needed. The argument starts as true, so without a handler it would report an
// entity with no health as alive.
bool KyCharacterStateMachineComponent::QueryOwnerIsAlive()
{
    KyEntityMessage alive(kMsgHealthIsAlive);
    alive.SetArgument(true);
    return SendMsgToEntity(alive) == kMsgResultHandled && alive.GetArgument<bool>();
}

bool KyCharacterStateMachineComponent::IsOwnerOnGround() const
{
    const KyComponentCollision* collision = GetCollision();
    return collision != nullptr && collision->IsOnGround();
}

// Authority that has been requested counts as local already, so the character keeps acting while
// the request is pending.
bool KyCharacterStateMachineComponent::IsOwnerLocal() const
{
    const KyEntity* owner = GetEntity();
    return owner != nullptr && (owner->GetAuthorityState() == kEntityAuthorityLocal ||
                                owner->GetAuthorityState() == kEntityAuthorityRequested);
}

bool KyCharacterStateMachineComponent::IsLaunchPodModeActive()
{
    KyEntityMessage query(kMsgLaunchPodActive);
    return SendMsgToEntity(query) == kMsgResultHandled;
}

// Switches the dodge volume and its contact hook together and forgets earlier hits, also when the
// dodge is ended. It sets the timer to 0, so a caller that wants a timed dodge has to set the time
// after this call and not before.
void KyCharacterStateMachineComponent::SetBulletDodgerActive(bool active)
{
    m_bulletDodgerTime = 0.0f;
    m_bulletDodgerHits.clear();
    KyComponentCollision* collision = GetCollision();
    if (collision == nullptr)
        return;
    collision->SetVolumeEnabledByName(kBulletDodgerVolume, active);
    KyCollisionVolume* volume = collision->GetVolumeById(KyHash::Compute(kBulletDodgerVolume));
    // The cast below is valid only for a trigger volume, hence the check of its kind.
    if (volume == nullptr || volume->GetKind() != kCollisionVolumeTrigger)
        return;
    auto* trigger = static_cast<KyTriggerCollisionVolume*>(volume);
    if (active)
        trigger->SetContactHook<&KyCharacterStateMachineComponent::DodgeContactCallback>(this);
    else
        trigger->ClearContactHook(this);
}

// The hit box is refreshed only on a real change, so states may set this freely.
void KyCharacterStateMachineComponent::SetStateInvulnerable(bool invulnerable)
{
    if (m_stateInvulnerable == invulnerable)
        return;
    m_stateInvulnerable = invulnerable;
    KyCharacterUtils::RefreshHitBox(GetEntityHandle());
}

// Only players with a valid index rumble. The index is tested before the conversion to unsigned,
// where -1 would turn into a huge user number.
void KyCharacterStateMachineComponent::PlayRumble(const char* name)
{
    const int32_t index = KyGameEntityUtils::GetPlayerIndex(GetEntityHandle());
    KyRumbleManager* rumble = KyRumbleManager::PeekInstance();
    if (m_isPlayer && index >= 0 && rumble != nullptr)
        rumble->PlayEffectForUser(uint32_t(index), name);
}

// The value has to match when the modifier is taken off again, which is why the applied one is
// kept in m_lowerGravityValue.
void KyCharacterStateMachineComponent::ApplyLowerGravityModifier(float value, bool apply)
{
    KyStatModifier modifier;
    modifier.stat = kStatLowerFallGravity;
    modifier.SetFloat(value);
    KyStatModifierMessage::Apply(GetEntityHandle(), &modifier, apply, true);
}

// Takes off the modifier still in force and puts all fields back to their defaults. A value near
// zero is skipped, as it changes nothing. Calling it twice is harmless, since the state is 0 by
// then.
void KyCharacterStateMachineComponent::EndLowerGravity()
{
    if (m_lowerGravityState != 0 && std::fabs(m_lowerGravityValue) > 0.000001f)
        ApplyLowerGravityModifier(m_lowerGravityValue, false);
    m_lowerGravityState = 0;
    m_lowerGravityEndOnGround = true;
    m_lowerGravityValue = m_lowerGravityTimeLeft = m_lowerGravityFade = m_lowerGravityFull = 0.0f;
}

// Creates one object per state and gives it the traits that tell how the character answers
// requests in that state, such as whether movement is ignored or an extraction is possible. The
// names and their order repeat kStateNames, so a new state has to go into both lists and
// kStateNameCount has to grow.
void KyCharacterStateMachineComponent::BuildStates()
{
    using T = KyCharacterStateTraits;
    // The standard answers of the states in which the character stands or flies freely.
    T ground;
    // Starting points for many rows below; a state that shares neither begins from plain T().
    ground.extracts = ground.skyRanger = ground.leapKill = ground.showOff = true;
    T inert;
    inert.moveInert = inert.jumpInert = true;
    // Takes the traits by value and returns the changed copy, so a row can adjust ground or inert
    // without affecting the rows after it.
    auto with = [](T traits, auto change) {
        change(traits);
        return traits;
    };
    struct Entry
    {
        const char* name;
        StateBase* state;
    };
    KyCharacterStateMachineComponent* c = this;
    const Entry entries[kStateNameCount] = {
        {"idle", new StateIdle(c, with(ground, [](T& t) { t.shopItem = true; }))},
        {"land", new StateLand(c, ground)},
        {"run", new StateRun(c, ground)},
        {"roll", new StateRoll(c, with(T(), [](T& t) { t.extracts = true; }))},
        {"jump", new StateJump(c, ground)},
        {"doublejump", new StateJump(c, ground)},
        {"fall", new StateFall(c, ground)},
        {"heavytractorbeaminfluence", new StateHeavyTractorBeamInfluence(c, with(T(), [](T& t) { t.extracts = true; }))},
        {"dropdown", new StateDropDown(c, with(inert, [](T& t) { t.extracts = true; }))},
        {"dive", new StateDive(c, with(T(), [](T& t) {
             t.moveInert = t.jumpRequestsJump = t.extracts = t.skyRanger = t.leapKill = true;
         }))},
        {"digroll", new StateDigRoll(c, with(inert, [](T& t) {
             t.pickupPermission = 2;
             t.extracts = t.dragFallRefused = true;
             t.lockboxItem = false;
         }))},
        {"digburst", new StateDigBurst(c, with(inert, [](T& t) { t.dragFallRefused = true; }))},
        {"torpedo", new StateTorpedo(c, with(T(), [](T& t) {
             t.moveInert = t.jumpRequestsJump = t.extracts = t.skyRanger = true;
         }))},
        {"downshoot", new StateDownShoot(c, with(T(), [](T& t) {
             t.moveInert = t.jumpRequestsJump = t.extracts = true;
         }))},
        {"meleeattack", new StateMeleeAttack(c, with(inert, [](T& t) { t.extracts = true; }))},
        {"dragfall", new StateDragFall(c, inert)},
        {"ride", new StateRide(c, inert)},
        {"flipalien", new StateFlipDuvev(c, inert)},
        {"flipenemy", new StateFlipEnemy(c, inert)},
        {"getflipped", new StateGetFlipped(c, inert)},
        {"explodepush", new StateExplodePush(c, inert)},
        {"shieldbounce", new StateShieldBounce(c, with(T(), [](T& t) {
             t.jumpRequestsJump = t.extracts = t.skyRanger = true;
         }))},
        {"tumble", new StateTumble(c, with(inert, [](T& t) { t.pickupPermission = 2; }))},
        {"knockaway", new StateKnockaway(c, with(inert, [](T& t) { t.pickupPermission = 2; }))},
        {"heavyimact", new StateHeavyImpact(c, inert)},
        {"flinch", new StateFlinch(c, inert)},
        {"frozen", new StateFrozen(c, inert)},
        {"death", new StateDeath(c, with(inert, [](T& t) {
             t.pickupPermission = 0;
             t.visible = t.cameraTarget = false;
             t.dragFallRefused = true;
         }))},
        {"launchpodplanning", new StateLaunchPodPlanning(c, with(inert, [](T& t) {
             t.pickupPermission = 2;
             t.visible = false;
             t.dragFallRefused = true;
         }))},
        {"rebirthlaunchpod", new StateRebirthLaunchPod(c, with(inert, [](T& t) {
             t.pickupPermission = 2;
             t.visible = false;
             t.dragFallRefused = true;
         }))},
        {"setupidle", new StateSetupIdle(c, with(T(), [](T& t) { t.moveInert = true; }))},
        {"setupdead", new StateSetupDead(c, with(T(), [](T& t) {
             t.moveInert = true;
             t.dragFallRefused = true;
         }))},
        {"extract", new StateExtract(c, with(inert, [](T& t) {
             t.pickupPermission = 0;
             t.extracted = true;
             t.cameraTarget = false;
             t.dragFallRefused = true;
         }))},
        {"assemble", new StateAssemble(c, inert)},
        {"skyrangerfly", new StateSkyRangerFly(c, with(T(), [](T& t) { t.lockboxItem = false; }))},
        {"leapkill", new StateVampireLeapKill(c, with(T(), [](T& t) {
             t.moveInert = true;
             t.extracts = true;
         }))},
        {"vampirebite", new StateVampireBite(c, with(T(), [](T& t) { t.moveInert = true; }))},
        {"showoffpose", new StateShowOffPose(c, inert)},
        {"rideshowoffpose", new StateRideShowOff(c, inert)},
        {"exitmothershipport", new StateExitMothershipPort(c, inert)},
        {"postfailspawn", new StatePostFailSpawn(c, with(inert, [](T& t) { t.lockboxItem = false; }))},
        {"waitendlevel", new StateWaitEndLevel(c, with(inert, [](T& t) { t.visible = t.cameraTarget = false; }))},
        {"interactwithmenu", new StateInteractWithMenu(c, inert)},
    };
    // The states are found by these strings later, so a name must be spelled here exactly as
    // ChangeState and FindState callers spell it.
    for (const Entry& entry : entries)
        m_states->AddState(entry.name, entry.state);
    // Comes after the loop, since "idle" has to be registered before the stack can change to it.
    // Riding is allowed from then on.
    m_states->ChangeState("idle", 0.0f, true);
    KyDuvevRideMessage::SetStateMachineAllowRide(GetEntityHandle(), GetEntityHandle(), true);
}

// The states come first, so that a message arriving after the subscription finds a complete stack.
void KyCharacterStateMachineComponent::PostInitialize()
{
    BuildStates();
    if (KyComponentCollision* collision = GetCollision())
    {
        // The character moves by its own motion: the body's gravity is off.
        collision->m_characterMotion = true;
        collision->UpdateGravityScale();
        collision->m_snapshotEnabled = false;
        if (const KyMovementStatsComponent* stats = GetMovementStats())
        {
            // Speed limits come from the movement stats; without that component the collision
            // keeps its own.
            collision->m_maxFallSpeed = stats->GetMaxFallSpeed();
            collision->m_maxRiseSpeed = stats->GetMaxUpSpeed();
            collision->m_maxMoveSpeed = stats->GetMaxHorzSpeed();
        }
    }
    SetUpGlowForLevel();
    Subscribe(GetEntityHandle(), true);
    m_isPlayer = KyGameEntityUtils::IsPlayerEntity(GetEntityHandle());
    // A new character starts with its full digging time, which Tick refills up to the same limit.
    m_digTimeBudget = m_tuning.digMaxTime;
    m_showScoreMultiplier = false;
    if (m_isPlayer)
    {
        // Players show the multiplier unless a subscriber writes false through the pointer.
        // Without an entity manager nobody is asked and the default stands.
        m_showScoreMultiplier = true;
        KyEntityMessage show(KyHash::Compute("QueryShowScoreMultiplier"));
        show.SetArgument<bool*>(&m_showScoreMultiplier);
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            entities->SendMsgToSubscribers(show);
    }
    // The dodge volume stays off until SetBulletDodgerActive turns it on.
    if (KyComponentCollision* collision = GetCollision())
        collision->SetVolumeEnabledByName(kBulletDodgerVolume, false);
    ReserveCorpseLists();
}

// Takes a list with room for the maximum number of palettes and gives it straight back. This
// leaves one among the spares, so that a later death can take it without allocating at that
// moment.
void KyCharacterStateMachineComponent::ReserveCorpseLists()
{
    KySpareVectors<KyPaletteHandle>::Give(KySpareVectors<KyPaletteHandle>::Take(KyPaletteComponent::kMaxPalettes));
}

void KyCharacterStateMachineComponent::StateDeath::TakeCorpseLists()
{
    m_equipment = KyEquipmentDisplayComponent::SpareItemLists::Take();
    m_palettes = KySpareVectors<KyPaletteHandle>::Take(KyPaletteComponent::kMaxPalettes);
}

void KyCharacterStateMachineComponent::StateDeath::GiveCorpseLists()
{
    KyEquipmentDisplayComponent::SpareItemLists::Give(std::move(m_equipment));
    KySpareVectors<KyPaletteHandle>::Give(std::move(m_palettes));
    // After the move the members hold whatever Give left in them. Fresh vectors make sure that
    // they are empty and share nothing with the lists handed back.
    m_equipment = std::vector<KyEquipmentDisplayData>();
    m_palettes = std::vector<KyPaletteHandle>();
}

void KyCharacterStateMachineComponent::RemoveEntity()
{
    RemoveVisuals();
    m_dragFallContacts.clear();
    m_ignoredDraggers.clear();
    // Unsubscribing and switching the volume both work through the entity, so they are skipped if
    // it is already gone. They run before the base class removes the component.
    if (GetEntityHandle().Get() != nullptr)
    {
        Subscribe(GetEntityHandle(), false);
        // The dodger volume may outlive this component: take the hook out.
        SetBulletDodgerActive(false);
    }
    KyComponentBase::RemoveEntity();
}

// Turns the head towards the up or down angle at a limited rate. Mode 1 looks up and any other
// mode except 0 looks down; mode 0, a disabled look or a dead owner turns it back to 0.
void KyCharacterStateMachineComponent::UpdateHeadLook(float dt)
{
    float target = 0.0f;
    if (m_headLookMode != 0 && !m_headLookDisabled && QueryOwnerIsAlive())
        target = m_headLookMode == 1 ? m_tuning.headLook.upAngle : m_tuning.headLook.downAngle;
    target = Wrap360(target);
    const float current = Wrap360(m_headLookAngle);
    // The shorter way round is taken. From 350 to 10 the plain difference is -340; adding 360
    // makes it 20, so the head goes on through 0 and not back through half a circle.
    float difference = target - current;
    if (difference > 180.0f)
        difference -= 360.0f;
    else if (difference < -180.0f)
        difference += 360.0f;
    // At 180 degrees per second and a frame of 0.1 seconds the head turns by at most 18 degrees.
    const float limit = dt * m_tuning.headLook.turnRate;
    difference = std::clamp(difference, -limit, limit);
    m_headLookAngle = Wrap360(current + difference);
}

void KyCharacterStateMachineComponent::UpdateSprint(float dt)
{
    // Without a gain or a build rate there is no sprint, and the progress is left untouched.
    if (!(m_tuning.sprintGain > 0.0f && m_tuning.sprintBuildRate > 0.0f))
        return;
    if (m_sprintState == 1)
    {
        // A progress of 0 marks a new sprint and starts its delay. The tiny value set here keeps
        // the next frame from seeing 0 again, which would restart the delay for ever. A sprint
        // resumed before it has fully decayed is not at 0 and goes on without this fresh delay.
        if (m_sprintProgress == 0.0f)
        {
            m_sprintDelay = m_tuning.sprintStartDelay;
            m_sprintProgress = 1.0f / 2048.0f;
        }
        if (m_sprintDelay > 0.0f)
            m_sprintDelay -= dt;
        else
            m_sprintProgress = std::min(1.0f, m_sprintProgress + dt * m_tuning.sprintBuildRate);
    }
    else if (m_sprintState == 0)
    {
        m_sprintProgress = std::max(0.0f, m_sprintProgress - dt * m_tuning.sprintDecayRate);
    }
}

// Advances everything timed by one frame. The states are updated last, after the cooldowns and
// flags they ask about.
void KyCharacterStateMachineComponent::Tick(float dt)
{
    // Kept for SetMoveVelocity, which gets no dt of its own.
    m_dt = dt;
    // These timers may end slightly below zero, which is harmless because they are only compared
    // with "greater than 0" here.
    for (float* timer : {&m_rollCooldown, &m_diveCooldown, &m_flipCooldown})
        if (*timer > 0.0f)
            *timer -= dt;
    if (m_pushBlockTimer > 0.0f)
    {
        m_pushBlockTimer -= dt;
        if (m_pushBlockTimer <= 0.0f)
        {
            m_pushBlockTimer = 0.0f;
            SetPushBlockFlags(kMsgPushOnly, true);
        }
    }
    // Digging time refills only outside the dig roll, pending ones included, and the cooldown
    // waits as well.
    if (!IsStateActiveOrPending("digroll"))
    {
        if (m_digCooldown > 0.0f)
            m_digCooldown -= dt;
        // The regeneration is a percentage of the maximum per second: 25 with a maximum of 2
        // seconds returns 0.5 seconds each second, so an empty budget is full after 4. The lower
        // bound of 1/64 per second keeps it refilling when the tuning says 0.
        const float step = std::max(m_tuning.digTimeRegen * 0.01f * m_tuning.digMaxTime, 0.015625f) * dt;
        m_digTimeBudget = std::min(m_tuning.digMaxTime, m_digTimeBudget + step);
    }
    if (m_screenEdgeCooldown > 0.0f)
        m_screenEdgeCooldown -= dt;
    m_rideDisabledTime = std::max(0.0f, m_rideDisabledTime - dt);
    const KyComponentCollision* collision = GetCollision();
    // Taken from the speed before the states run, because a state may change it during the update.
    m_landingFlag = collision != nullptr && collision->GetVerticalSpeed() > m_tuning.landingCheckSpeed;
    if (m_downShotCooldown > 0.0f)
        m_downShotCooldown -= dt;
    {
        KyScopedLock lock(*m_lock);
        m_remoteRideGuard = std::max(0.0f, m_remoteRideGuard - dt);
    }
    UpdateHeadLook(dt);
    UpdateSprint(dt);
    if (m_bulletDodgerTime > 0.0f)
    {
        m_bulletDodgerTime -= dt;
        // This also removes the contact hook and clears the hits, so it does more than switch the
        // volume off.
        if (m_bulletDodgerTime <= 0.0f)
            SetBulletDodgerActive(false);
    }
    // Only state 2 counts down. It ends when the time is up or, if so set, on touching the ground.
    if (m_lowerGravityState == 2)
    {
        m_lowerGravityTimeLeft -= dt;
        if (m_lowerGravityTimeLeft <= 0.0f || (m_lowerGravityEndOnGround && IsOwnerOnGround()))
            EndLowerGravity();
        else if (m_lowerGravityTimeLeft < m_lowerGravityFade)
        {
            // The old modifier is taken off with the very value it was applied with, and only then
            // is the new one worked out and applied. With a fade of 2 seconds, 0.5 seconds left
            // and a full value of 0.8, the new value is 0.2. Changing the order would leave part
            // of the old modifier on the character.
            ApplyLowerGravityModifier(m_lowerGravityValue, false);
            m_lowerGravityValue = (m_lowerGravityTimeLeft / m_lowerGravityFade) * m_lowerGravityFull;
            ApplyLowerGravityModifier(m_lowerGravityValue, true);
        }
    }
    if (m_revengeTimer > 0.0f)
        m_revengeTimer -= dt;
    UpdateSmokeTrail(dt);
    UpdateExtractionTint(dt);
    // Checked every frame, as a clip that has left its label would otherwise go on into the next
    // animation. It runs before the states, which may start a new pose.
    KeepPoseInSpan();
    m_states->Update(dt);
}
