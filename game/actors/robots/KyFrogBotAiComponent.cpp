/*
 * Runs the frog's decisions as a small state machine that talks to the body by message. Tick
 * measures how far off the target is, then the current state picks a move code, starts a leap or
 * switches to another state; a ride or a retreat takes the place of that choice. Shooting is
 * worked out apart from this, when the PostTick message arrives, by comparing the time spent in
 * the air with the leap's length. Both passes share the jump timers and m_wasJumping, and
 * SwitchInternalState resets the timers, so a leap has to start through it.
 */
#include "game/actors/robots/KyFrogBotAiComponent.h"

#include <cmath>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/robots/KyLeaperBody.h"
#include "game/actors/robots/KyRobots_local.h"

KY_DEFINE_TYPE_RECORD(KyFrogBotAiComponent, KyComponentBase::GetStaticType())

namespace
{
namespace FrogAiMsg
{
// The hashes are compile-time constants, which lets HandleMessage use them as case labels. Two
// handled names with the same hash would fail to compile as duplicate cases.
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t RequestEnableDespawn = KyHash::Compute("RequestEnableDespawn");
constexpr uint32_t RequestDespawn = KyHash::Compute("RequestDespawn");
constexpr uint32_t IsWalking = KyHash::Compute("IsWalking");
constexpr uint32_t RideStart = KyHash::Compute("DuvevRideStart");
constexpr uint32_t RideEnd = KyHash::Compute("DuvevRideEnd");
constexpr uint32_t HopComplete = KyHash::Compute("DuvevRideFrogSmallHopComplete");
constexpr uint32_t ShootAllowance = KyHash::Compute("ForceEnableShootWeaponAllowance");
constexpr uint32_t CommandRetreat = KyHash::Compute("CommandRetreat");
constexpr uint32_t IsOkayToShoot = KyHash::Compute("IsOkayToShoot");
constexpr uint32_t GetRealJumpTime = KyHash::Compute("GetRealJumpTime");
constexpr uint32_t ExtractionSafe = KyHash::Compute("RequestCheckForExtractionBeamSafeDestination");
}  // namespace FrogAiMsg

constexpr int32_t kFrogMoveNone = 0;
constexpr int32_t kFrogMoveLeft = 1;
constexpr int32_t kFrogMoveRight = 2;
}  // namespace

// The base gets the address of the id, not its value. The constant has static storage, so the
// pointer holds for the component's whole life.
KyFrogBotAiComponent::KyFrogBotAiComponent() : KyLeaperAiComponent(&FrogAiMsg::PostTick, 1) {}

KyFrogBotAiComponent::~KyFrogBotAiComponent() = default;

// Returns null when the allocation fails, because of std::nowthrow, so the caller has to test the
// result.
KyComponentBase* KyFrogBotAiComponent::Create() { return new (std::nothrow) KyFrogBotAiComponent(); }

KyComponentBase* KyFrogBotAiComponent::Clone(const KyComponentBase* source)
{
    // Its tuning comes from the entity's tunables at PostInitialize.
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

// --- life -------------------------------------------------------------------------------

void KyFrogBotAiComponent::PostInitialize()
{
    // The tuning is read before the first state is entered, because entering the wait already
    // rolls the idle time.
    SubscribeHeard(true);
    KyControlEnemyMessage::Spawn(m_owner, "spawn");
    ReadTuning();
    KyGameEntityUtils::ChooseFbiTarget(m_target);
    if (m_owner.IsValid() && m_owner.Get() != nullptr)
        SwitchInternalState(kStateWait);
}

void KyFrogBotAiComponent::ReadTuning()
{
    // The fallback values below repeat the member initialisers in the class, so a changed default
    // has to be changed in both places.
    ReadLeapTuning();
    m_rideHopCount = KyLeaperBody::TunableScalar(m_owner, "alienridehopfrequency", 4.0f);
    m_fireFrequency = KyLeaperBody::TunableScalar(m_owner, "jumpattackfirefrequency", 0.1f);
    m_distancePastTarget = KyLeaperBody::TunableRange(m_owner, "distancepasttargetrange", KyRandomRange{3.0f, 2.0f});
    // The tunables are percentages of the leap, the members fractions: 10 becomes 0.1 and 90
    // becomes 0.9, ready to compare with elapsed time over duration in HandlePostTick.
    m_fireStart = KyLeaperBody::TunableScalar(m_owner, "jumpattackstartpercent", 10.0f) / 100.0f;
    m_fireEnd = KyLeaperBody::TunableScalar(m_owner, "jumpattackendpercent", 90.0f) / 100.0f;
    m_useBeam = KyLeaperBody::TunableFlag(m_owner, "usebeam", false);
    m_shootWhileNotJumping = KyLeaperBody::TunableFlag(m_owner, "shootwhilenotjumping", false);
    m_shootWhileJumping = KyLeaperBody::TunableFlag(m_owner, "shootwhilejumping", true);
    m_forceShootAngle = KyLeaperBody::TunableScalar(m_owner, "forceshootangle", 0.0f);
    m_stopExtraShots = KyLeaperBody::TunableFlag(m_owner, "stopextrashotsonstopshooting", false);
}

// --- small helpers ------------------------------------------------------------------------

Math::KyVector2 KyFrogBotAiComponent::OwnPosition() const { return KyStateMachineUtils::GetOwnerPosition(m_owner); }

// Returns false and leaves out untouched when the handle is invalid or its entity is gone, so
// callers must check the result or supply their own position.
bool KyFrogBotAiComponent::TargetPosition(Math::KyVector2& out) const
{
    const KyEntity* target = m_target.IsValid() ? m_target.Get() : nullptr;
    if (target == nullptr)
        return false;
    out = Math::KyVector2(target->GetPosition().x, target->GetPosition().y);
    return true;
}

void KyFrogBotAiComponent::SendOwn(uint32_t id)
{
    KyEntityMessage message(id);
    message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    SendMsgToEntity(message);
}

void KyFrogBotAiComponent::SendMove(int32_t code) { KyLeaperBody::SendMoveCode(*this, code); }

void KyFrogBotAiComponent::SendJump() { KyLeaperBody::SendJumpRequest(*this); }

bool KyFrogBotAiComponent::QueryJumping() { return KyLeaperBody::QueryJumping(*this); }

void KyFrogBotAiComponent::Shoot()
{
    KyControlEnemyMessage::Shoot(m_owner, m_owner, m_forceShootAngle, nullptr, m_useBeam);
    // Counts requests sent, whatever the entity then does with them.
    ++m_shots;
}

Math::KyVector2 KyFrogBotAiComponent::LeapPastTarget(const Math::KyVector2& targetPosition) const
{
    // The roll is a distance; its sign comes from the side the target is on. With a roll of 3, a
    // frog at x 10 and a target at x 6, the difference is -4, so the landing is at x 3. A target
    // straight above or below counts as being on the right. The target's height is kept.
    float past = m_distancePastTarget.Roll("KyFrogBotAiComponent::LeapPastTarget");
    if (targetPosition.x - OwnPosition().x < 0.0f)
        past = -past;
    return Math::KyVector2(targetPosition.x + past, targetPosition.y);
}

// --- internal states ------------------------------------------------------------------------

void KyFrogBotAiComponent::SwitchInternalState(int32_t state)
{
    // Without a live owner nothing changes, m_state included.
    if (!m_owner.IsValid() || m_owner.Get() == nullptr)
        return;
    switch (state)
    {
    case kStateWait:
        m_idleTimer = m_idleTime.Roll("KyFrogBotAiComponent::SwitchInternalState");
        // A zero duration makes HandlePostTick ask for the real jump time again on the next leap.
        // Wait and run both clear it, and the leaps here start from one of those two.
        m_jumpDuration = 0.0f;
        KyArmoryMessage::EndExpirationMeleeSweepAttack(m_owner, m_owner);
        m_walking = false;
        KyControlEnemyMessage::EndBeamShoot(m_owner, m_owner);
        break;
    case kStateRun:
        m_idleTimer = 0.0f;
        m_jumpDuration = 0.0f;
        m_walking = true;
        KyControlEnemyMessage::EndBeamShoot(m_owner, m_owner);
        break;
    case kStateJumpAttack:
    {
        // m_jumpTarget must be set before this state is entered, since the leap is computed and
        // sent right here.
        m_jumpElapsed = 0.0f;
        // Starting from a full interval rather than zero holds the first shot back by at least
        // m_fireFrequency seconds of flight.
        m_shotTimer = m_fireFrequency;
        const Math::KyVector2 start = OwnPosition();
        // The rolled height is limited using both ends of the arc, so the start and the target
        // have to be known first.
        const float apex = KyLeaperBody::CapApexHeight(m_jumpHeight.Roll("KyFrogBotAiComponent::SwitchInternalState"),
                                                       start.y, m_jumpTarget.y, m_maxRelativeJumpHeight);
        KyLeaperBody::SendLeap(*this, start, m_jumpTarget, apex);
        KyControlEnemyMessage::EndBeamShoot(m_owner, m_owner);
        break;
    }
    default:
        // An unknown state returns before the assignment below, so the current state stays in
        // force.
        return;
    }
    m_state = state;
}

// --- tick ----------------------------------------------------------------------------------

void KyFrogBotAiComponent::Tick(float dt)
{
    // Peers without authority decide nothing here; HandlePostTick makes the same check for
    // shooting.
    if (!HasAuthority())
        return;
    // A retreat bypasses the state machine. m_state and m_targetInRadius keep their last values
    // until a retreat command with a false flag ends it.
    if (m_retreating)
    {
        UpdateMovementRetreat(dt);
        CheckDespawn();
        return;
    }
    // Cleared first so that a target that can't be resolved reads as out of reach instead of
    // keeping last tick's answer.
    m_targetInRadius = false;
    if (m_target.IsNull())
        KyGameEntityUtils::ChooseFbiTarget(m_target);
    Math::KyVector2 target;
    // Only the horizontal distance counts: with a radius of 8, a target 5 units aside is in reach
    // however high it stands.
    if (TargetPosition(target))
        m_targetInRadius = std::fabs(target.x - OwnPosition().x) <= m_attackRadius;
    UpdateMovement(dt);
    CheckDespawn();
}

void KyFrogBotAiComponent::UpdateMovement(float dt)
{
    if (m_ridden)
    {
        // Under a rider the frog only ends the ride with a jump once the
        // rider has made its small hops.
        const KyEntity* entity = m_owner.Get();
        const KyComponentCollision* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
        // The finished hops stay pending until the frog is on the ground and not jumping. Clearing
        // the flag after the request gives one jump per completed set of hops.
        if (!QueryJumping() && collision != nullptr && collision->IsOnGround() && m_rideHopsDone)
        {
            SendJump();
            m_rideHopsDone = false;
        }
        return;
    }
    switch (m_state)
    {
    case kStateWait:
        m_walking = false;
        SendMove(UpdateMovementWait(dt));
        break;
    case kStateRun:
    {
        m_walking = true;
        bool started = false;
        const int32_t code = UpdateMovementRun(started);
        // When the run has just begun a leap, no move code follows it in the same tick.
        if (!started)
            SendMove(code);
        break;
    }
    case kStateJumpAttack:
        m_walking = false;
        // The leap ends when the body stops reporting a jump, not after a set time, so a leap the
        // body did not take up also falls back to the wait.
        if (!QueryJumping())
            SwitchInternalState(kStateWait);
        SendMove(kFrogMoveNone);
        break;
    default:
        SendMove(kFrogMoveNone);
        break;
    }
}

int32_t KyFrogBotAiComponent::UpdateMovementWait(float dt)
{
    const KyEntity* entity = m_owner.Get();
    if (entity == nullptr)
        return kFrogMoveNone;
    m_idleTimer -= dt;
    Math::KyVector2 target;
    const bool hasTarget = TargetPosition(target);
    if (m_idleTimer > 0.0f)
    {
        // Only turn to face the target.
        if (!hasTarget)
            return kFrogMoveNone;
        // A negative x scale means the frog faces left. With the target 3 units to the left, a
        // scale of -1 needs no move, while a scale of 1 returns the left code to turn it round. A
        // distance of exactly zero counts as right.
        const float dx = target.x - entity->GetPosition().x;
        const bool facesLeft = entity->GetScale().x < 0.0f;
        if ((dx < 0.0f && facesLeft) || (dx >= 0.0f && entity->GetScale().x > 0.0f))
            return kFrogMoveNone;
        return dx >= 0.0f ? kFrogMoveRight : kFrogMoveLeft;
    }
    if (!m_targetInRadius)
        SwitchInternalState(kStateRun);
    else
    {
        // The target is stored before the switch because entering the jump attack reads it at
        // once.
        m_jumpTarget = LeapPastTarget(hasTarget ? target : Math::KyVector2());
        SwitchInternalState(kStateJumpAttack);
    }
    return kFrogMoveNone;
}

int32_t KyFrogBotAiComponent::UpdateMovementRun(bool& started)
{
    started = false;
    if (m_owner.Get() == nullptr)
        return kFrogMoveNone;
    Math::KyVector2 target;
    if (m_targetInRadius)
    {
        if (m_target.IsNull())
            KyGameEntityUtils::ChooseFbiTarget(m_target);
        if (!TargetPosition(target))
            target = Math::KyVector2();
        Math::KyVector2 destination = LeapPastTarget(target);
        // The landing may be moved out of an extraction beam.
        KyEntityMessage safe(FrogAiMsg::ExtractionSafe);
        // The message carries a pointer to the local variable, so a handler can change the landing
        // in place. The value is read back right after the send and the pointer must not be kept.
        safe.SetArgument<Math::KyVector2*>(&destination);
        SendMsgToEntity(safe);
        m_jumpTarget = destination;
        SwitchInternalState(kStateJumpAttack);
        started = true;
        return kFrogMoveNone;
    }
    if (!TargetPosition(target))
        return kFrogMoveNone;
    return target.x - OwnPosition().x > 0.0f ? kFrogMoveRight : kFrogMoveLeft;
}

void KyFrogBotAiComponent::UpdateMovementRetreat(float dt)
{
    if (!m_owner.IsValid())
        return;
    // Side 1 flees right and side 2 left; side 0 flees from the target, so a frog at x 10 with its
    // target at x 6 goes right. Any other side, or side 0 without a target, gives no movement.
    int32_t code = kFrogMoveNone;
    Math::KyVector2 target;
    if (m_retreatSide == 0)
    {
        if (TargetPosition(target))
            code = OwnPosition().x >= target.x ? kFrogMoveRight : kFrogMoveLeft;
    }
    else if (m_retreatSide == 1)
        code = kFrogMoveRight;
    else if (m_retreatSide == 2)
        code = kFrogMoveLeft;
    const KyEntity* entity = m_owner.Get();
    const KyComponentCollision* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    // A frog without a collision component counts as grounded, otherwise it could not hop at all.
    const bool grounded = collision == nullptr || collision->IsOnGround();
    // m_wasJumping still holds the last post tick's answer, so the pause starts counting only once
    // a post tick has seen the frog down.
    if (!QueryJumping() && grounded && !m_wasJumping)
    {
        if (m_idleTimer <= 0.0f)
        {
            SendJump();
            // The idle timer doubles as the hop pause here. At 0.05 seconds a tick, 0.2 seconds
            // last about four ticks on the ground.
            m_idleTimer = kRetreatHopPause;
            return;
        }
        m_idleTimer -= dt;
    }
    SendMove(code);
}

void KyFrogBotAiComponent::CheckDespawn()
{
    if (m_despawnEnabled)
        KyStateMachineUtils::CheckDespawnFarFromGroup(*this, m_despawnDistance, 20.0f);
}

// --- messages -----------------------------------------------------------------------------

int32_t KyFrogBotAiComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case FrogAiMsg::PostTick:
        // The frame time travels in the argument and the pause flag in the result slot.
        return HandlePostTick(message.GetArgument<float>(), message.GetResult<bool>());
    case FrogAiMsg::RequestEnableDespawn:
        m_despawnEnabled = message.GetArgument<bool>();
        return kMsgResultHandled;
    case FrogAiMsg::RequestDespawn:
        return KyStateMachineUtils::PassDespawnRequest(*this, message);
    case FrogAiMsg::IsWalking:
        // The flag is set for either answer; the return value tells walking from not walking.
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return m_walking ? kMsgResultHandled : 0;
    case FrogAiMsg::RideStart:
        m_ridden = true;
        m_rideHopsDone = false;
        return kMsgResultHandled;
    case FrogAiMsg::RideEnd:
        m_ridden = false;
        m_rideHopsDone = false;
        // A retreat outlasts the ride, so only its hop pause restarts. Otherwise the frog waits
        // when the target is in reach and runs when it is not.
        if (m_retreating)
            m_idleTimer = kRetreatHopPause;
        else
            SwitchInternalState(m_targetInRadius ? kStateWait : kStateRun);
        return kMsgResultHandled;
    case FrogAiMsg::HopComplete:
        // The hop setting counts whole hops.
        if (message.GetInt32Argument() >= int32_t(m_rideHopCount))
            m_rideHopsDone = true;
        return kMsgResultHandled;
    case FrogAiMsg::ShootAllowance:
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        const bool allow = message.GetArgument<bool>();
        // The beam ends only on the change from allowed to forbidden, so this test has to come
        // before m_shootingAllowed is overwritten.
        if (!allow && m_shootingAllowed && m_useBeam)
            KyControlEnemyMessage::EndBeamShoot(m_owner, m_owner);
        m_shootingAllowed = allow;
        return kMsgResultHandled;
    }
    case FrogAiMsg::CommandRetreat:
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // The request may come by pointer or by value; the pointer wins when there is one.
        const auto* pointer = message.GetPointerArgument<KyRetreatRequestData>();
        const KyRetreatRequestData request = pointer != nullptr ? *pointer : message.GetArgument<KyRetreatRequestData>();
        m_retreating = request.retreat;
        m_retreatSide = request.side;
        m_idleTimer = kRetreatHopPause;
        return kMsgResultHandled;
    }
    default:
        break;
    }
    return KyComponentBase::HandleMessage(message);
}

int32_t KyFrogBotAiComponent::HandlePostTick(float dt, bool paused)
{
    if (paused)
        return 0;
    if (!HasAuthority())
        return kMsgResultNotHandled;
    // Asked once, so that the branches below and m_wasJumping work from the same answer.
    const bool jumping = QueryJumping();
    if (!m_ridden)
    {
        KyEntityMessage okay(FrogAiMsg::IsOkayToShoot);
        const bool okayToShoot = SendMsgToEntity(okay) == kMsgResultHandled;
        if (jumping)
        {
            // The question is repeated each post tick of the jump until a positive length has been
            // received.
            if (m_jumpDuration <= 0.0f)
            {
                KyEntityMessage time(FrogAiMsg::GetRealJumpTime);
                if (SendMsgToEntity(time) == kMsgResultHandled)
                    m_jumpDuration = time.GetArgument<float>();
            }
            if (!m_retreating && m_shootWhileJumping)
            {
                m_shotTimer -= dt;
                m_jumpElapsed += dt;
                // Nothing fires before the jump's length is known.
                const float f = m_jumpDuration > 0.0f ? m_jumpElapsed / m_jumpDuration : -1.0f;
                // With a leap of 0.8 seconds and a window of 0.1 to 0.9, shots can go out between
                // 0.08 and 0.72 seconds after takeoff, spaced by m_fireFrequency.
                if (f >= m_fireStart && f <= m_fireEnd && m_shotTimer <= 0.0f)
                {
                    if (m_shootingAllowed && okayToShoot)
                        Shoot();
                    // The timer restarts even when the shot was not permitted, so a forbidden shot
                    // is skipped rather than made up for later.
                    m_shotTimer = m_fireFrequency;
                }
            }
            else if (m_shootWhileNotJumping && m_stopExtraShots && !m_wasJumping)
                KyArmoryMessage::CancelShoot(m_owner);
        }
        else
        {
            // m_wasJumping with no jump now marks the first post tick after landing, so the
            // leftover shots are cancelled once.
            if (m_wasJumping && m_shootWhileJumping && !m_shootWhileNotJumping && m_stopExtraShots)
                KyArmoryMessage::CancelShoot(m_owner);
            // The jump attack state is excluded because the leap may be requested before the body
            // reports a jump. No shot timer applies on the ground: a request goes out on each post
            // tick while the conditions hold.
            if (!m_retreating && m_shootWhileNotJumping && m_state != kStateJumpAttack && m_shootingAllowed &&
                okayToShoot)
                Shoot();
        }
    }
    // Updated last, since the code above compares this tick with the previous one. It is kept
    // current under a rider too, so the first tick after a ride compares correctly.
    m_wasJumping = jumping;
    return kMsgResultNotHandled;
}
