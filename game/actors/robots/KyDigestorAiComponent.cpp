/*
 * Decides what the digestor does and passes it on to the body as move codes and leaps. On the
 * authority peer each tick picks a target from the candidate list that trigger messages fill, then
 * steps a small state machine of wait, scamper, jump and riding. Most state changes go through
 * SwitchInternalState, which also sends the leap, so m_jumpTarget has to be set before the jump
 * state is entered. A retreat replaces this whole course while it lasts. Players who stay close
 * are handled apart by a list of timers that can order a leap whatever the state is.
 */
#include "game/actors/robots/KyDigestorAiComponent.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySpareVectors.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/robots/KyLeaperBody.h"
#include "game/actors/robots/KyRobots_local.h"
#include "game/online/KyHealthUtils.h"
#include "game/online/KyCurrentLevelRange.h"

KY_DEFINE_TYPE_RECORD(KyDigestorAiComponent, KyComponentBase::GetStaticType())

namespace
{
namespace DigestorAiMsg
{
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
// UpdatePounce sends this one to subscribers rather than to a single entity, so each brain has to
// subscribe to it to be asked.
constexpr uint32_t RidingPlayer = KyHash::Compute("KyDigestorAiComponent.IsDigestorRidingPlayer");
// The messages the brain hears while it lives.
constexpr uint32_t kHeard[] = {PostTick, RidingPlayer};
constexpr uint32_t JumpToNewGoodSpot = KyHash::Compute("KyDigestorAiComponent.JumpToNewGoodSpot");
constexpr uint32_t Trigger = KyHash::Compute("Trigger");
constexpr uint32_t RequestDespawn = KyHash::Compute("RequestDespawn");
constexpr uint32_t IsWalking = KyHash::Compute("IsWalking");
constexpr uint32_t CommandRetreat = KyHash::Compute("CommandRetreat");
constexpr uint32_t CharacterIsAI = KyHash::Compute("CharacterIsAI");
constexpr uint32_t EnableRideCheck = KyHash::Compute("EnableRideCheck");
constexpr uint32_t ExtractionSafe = KyHash::Compute("RequestCheckForExtractionBeamSafeDestination");
}  // namespace DigestorAiMsg

constexpr int32_t kDigestorMoveNone = 0;
constexpr int32_t kDigestorMoveLeft = 1;
constexpr int32_t kDigestorMoveRight = 2;

Math::KyVector2 DigestorAiPosition(const KyEntityHandle& handle) { return KyStateMachineUtils::GetOwnerPosition(handle); }
}  // namespace

namespace
{
// The lists of digestors, which come and go by the wave: a new one takes
// the room of one gone.
using CandidateLists = KySpareVectors<KyEntityHandle, 128>;
using PounceLists = KySpareVectors<KyDigestorAiComponent::Pounce, 128>;
// Only the room to start with: the lists are plain vectors and grow past it when more characters
// enter the circle.
constexpr size_t kCandidateRoom = 8;
constexpr size_t kPounceRoom = 4;  // one a player
}  // namespace

// The 2 is the number of entries in kHeard and has to change together with it.
KyDigestorAiComponent::KyDigestorAiComponent()
    : KyLeaperAiComponent(DigestorAiMsg::kHeard, 2),
      m_candidates(CandidateLists::Take(kCandidateRoom)),
      m_pounce(PounceLists::Take(kPounceRoom))
{
}

// The vectors go back to the spare lists, so the next digestor's constructor can take their
// storage instead of allocating.
KyDigestorAiComponent::~KyDigestorAiComponent()
{
    CandidateLists::Give(std::move(m_candidates));
    PounceLists::Give(std::move(m_pounce));
}

// The nothrow form gives null when memory runs out, so the caller gets a null component instead of
// an exception.
KyComponentBase* KyDigestorAiComponent::Create() { return new (std::nothrow) KyDigestorAiComponent(); }

KyComponentBase* KyDigestorAiComponent::Clone(const KyComponentBase* source)
{
    // Its tuning comes from the entity's tunables at PostInitialize.
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

// --- small rules ------------------------------------------------------------------------

float KyDigestorAiComponent::LeapLength(float d)
{
    // The length jumps at the limits on purpose of the table: d = 5 gives 6, d = -7 gives 7, d =
    // 10 gives 8 and d = 20 gives 12. The sign is lost here, so the caller has to put the
    // direction back.
    const float a = std::fabs(d);
    if (a <= 6.0f)
        return 1.2f * a;
    if (a <= 8.0f)
        return a;
    if (a <= 12.0f)
        return 8.0f;
    return 12.0f;
}

// The samples form a ring, so the slot after the latest is the oldest. The steps add up to latest
// minus oldest: with latest = 3 the sum runs from slot 4 round to slot 3. A mount that runs 6
// units out and 6 back therefore counts as travel 0, not 12.
float KyDigestorAiComponent::RideTravel(const float (&samples)[kRideSamples], uint32_t latest)
{
    float travel = 0.0f;
    for (uint32_t i = 1; i < uint32_t(kRideSamples); ++i)
    {
        const uint32_t older = (latest + i) % uint32_t(kRideSamples);
        const uint32_t newer = (latest + i + 1) % uint32_t(kRideSamples);
        travel += samples[newer] - samples[older];
    }
    return std::fabs(travel);
}

// --- life -------------------------------------------------------------------------------

void KyDigestorAiComponent::PostInitialize()
{
    SubscribeHeard(true);
    KyControlEnemyMessage::Spawn(m_owner, "spawn");
    ReadLeapTuning();
    m_minPlayerRideTime = KyLeaperBody::TunableScalar(m_owner, "minimumplayerridetime", 1.5f);
    m_scamperTime = KyLeaperBody::TunableScalar(m_owner, "scampertime", 0.4f);
    m_tooFarDistance = KyLeaperBody::TunableScalar(m_owner, "xdistancewhereplayeristoofar", 0.4f);
    ChooseRandomTarget();
    // Comes after the tuning has been read, because entering the wait state already rolls an idle
    // time and messages the body.
    SwitchInternalState(kStateWait);
}

// --- helpers -------------------------------------------------------------------------------

void KyDigestorAiComponent::ChooseRandomTarget()
{
    // With no candidates the old target stays, even a stale one. A caller that wants it gone has
    // to clear m_target first, as JumpToNewGoodSpot does.
    if (m_candidates.empty())
        return;
    if (m_candidates.size() == 1)
    {
        m_target = m_candidates.front();
        return;
    }
    KyRandNumManager* random = KyRandNumManager::GetInstance();
    m_target = m_candidates[size_t(random->Draw() % uint32_t(m_candidates.size()))];
}

// Not a plain getter: an invalid target is replaced by a random candidate on the way. On false the
// output is left untouched.
bool KyDigestorAiComponent::TargetPosition(Math::KyVector2& out)
{
    if (!m_target.IsValid())
        ChooseRandomTarget();
    const KyEntity* target = m_target.IsValid() ? m_target.Get() : nullptr;
    if (target == nullptr)
        return false;
    out = Math::KyVector2(target->GetPosition().x, target->GetPosition().y);
    return true;
}

Math::KyVector2 KyDigestorAiComponent::TargetVelocity() const
{
    Math::KyVector2 velocity;
    if (m_target.IsValid())
        KyCollisionMessage::RequestCachedPhysicsVelocity(m_target, velocity, false);
    return velocity;
}

// The body keeps this flag and tests it in TryMount. While it is off, a leap that passes over a
// character does not turn into a ride.
void KyDigestorAiComponent::EnableRideCheck(bool on)
{
    KyEntityMessage message(DigestorAiMsg::EnableRideCheck);
    message.SetArgument(on);
    message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    SendMsgToEntity(message);
}

// Does the entry work of a state and only then stores it. An unknown state, or an owner that is
// gone, leaves the current state as it was.
void KyDigestorAiComponent::SwitchInternalState(int32_t state)
{
    if (!m_owner.IsValid() || m_owner.Get() == nullptr)
        return;
    switch (state)
    {
    case kStateWait:
        m_idleTimer = m_idleTime.Roll("KyDigestorAiComponent::SwitchInternalState");
        KyArmoryMessage::EndExpirationMeleeSweepAttack(m_owner, m_owner);
        m_walking = false;
        // Mounting is allowed again once the digestor is back to waiting, after a leap off a mount
        // had switched it off.
        EnableRideCheck(true);
        break;
    case kStateScamper:
        m_idleTimer = 0.0f;
        m_walking = true;
        m_scamperTimer = m_scamperTime;
        break;
    case kStateJump:
    {
        const Math::KyVector2 start = DigestorAiPosition(m_owner);
        // The rolled height is capped against both ends of the leap before it is sent, so start
        // and target must be final here.
        const float apex = KyLeaperBody::CapApexHeight(m_jumpHeight.Roll("KyDigestorAiComponent::SwitchInternalState"),
                                                       start.y, m_jumpTarget.y, m_maxRelativeJumpHeight);
        KyLeaperBody::SendLeap(*this, start, m_jumpTarget, apex);
        break;
    }
    case kStateRiding:
        // Filling the whole ring with the starting x makes the first checks measure travel since
        // mounting, not against samples of an earlier ride. As all slots are equal, the write
        // index may stay where it is.
        std::fill(std::begin(m_rideSamples), std::end(m_rideSamples), DigestorAiPosition(m_owner).x);
        m_rideTime = 0.0f;
        break;
    default:
        return;
    }
    m_state = state;
}

// --- tick --------------------------------------------------------------------------------------

void KyDigestorAiComponent::Tick(float dt)
{
    // Peers without authority do not think for themselves. Their copies act on what reaches the
    // body over the network.
    if (!HasAuthority())
        return;
    if (m_retreating)
    {
        UpdateRetreat(dt);
        return;
    }
    if (m_target.IsNull() || (!m_target.IsValid() && !m_candidates.empty()))
        ChooseRandomTarget();
    Math::KyVector2 target;
    // Worked out before UpdateMovement, which reads it to choose between leaping and scampering.
    // Only the horizontal distance counts, so a target far above or below can still be in radius.
    m_targetInRadius =
        TargetPosition(target) && std::fabs(target.x - DigestorAiPosition(m_owner).x) <= m_attackRadius;
    // Candidates that are gone or dead drop out, last to first.
    for (size_t i = m_candidates.size(); i-- > 0;)
        if (!m_candidates[i].IsValid() || !KyHealthUtils::IsAlive(m_candidates[i]))
            m_candidates.erase(m_candidates.begin() + std::ptrdiff_t(i));
    UpdateMovement(dt);
    // Once a player is the target the pounce list is neither counted down nor refilled. It runs
    // after UpdateMovement, so a pounce that comes due has the last word in this tick.
    if (!KyGameEntityUtils::IsPlayerEntity(m_target))
    {
        KyEntityHandle players[4];
        int32_t count = 0;
        for (int32_t slot = 0; slot < 4; ++slot)
            if (KyEntity* player = KyGameEntityUtils::GetPlayerEntity(slot))
                players[count++] = player->GetHandle();
        UpdatePounce(dt, players, count);
    }
}

// Walks on in the direction the digestor already faces. It never looks at m_state, so a leap
// ordered here does not stop the walk.
void KyDigestorAiComponent::UpdateRetreat(float dt)
{
    const KyEntity* entity = m_owner.Get();
    if (entity == nullptr)
        return;
    const float facing = entity->GetScale().x > 0.0f ? 1.0f : -1.0f;
    const float x = entity->GetPosition().x;
    float dx = x - m_lastX;
    // The level wraps round, so a step over the seam has to be folded back. With a width of 40,
    // going from x = 39.9 to 0.1 gives dx = -39.8, which becomes 0.2 and is not taken for a huge
    // jump.
    if (const KyLevelRange* range = KyLevelUtils::GetLevelRange(); range != nullptr && range->m_right > range->m_left)
    {
        const float width = range->m_right - range->m_left;
        dx = std::remainder(dx, width);
    }
    if (std::fabs(dx) < 0.005f)
    {
        // Pressed against something: leap forward and up.
        m_stuckTimer += dt;
        if (m_stuckTimer >= 0.6f)
        {
            // y grows downwards, so minus 3 is up. The time has to gather again from zero before
            // the next such leap.
            m_jumpTarget = Math::KyVector2(x + 3.0f * facing, entity->GetPosition().y - 3.0f);
            SwitchInternalState(kStateJump);
            m_stuckTimer = 0.0f;
        }
    }
    else
        m_stuckTimer = 0.0f;
    KyLeaperBody::SendMoveCode(*this, facing > 0.0f ? kDigestorMoveRight : kDigestorMoveLeft);
    m_lastX = x;
}

// Steps the current state and sends one move code at the end. The scamper step clears sendMove
// when it has just ordered a leap, so that no move code follows the leap in the same tick.
void KyDigestorAiComponent::UpdateMovement(float dt)
{
    const KyEntity* entity = m_owner.Get();
    int32_t code = kDigestorMoveNone;
    bool sendMove = true;
    Math::KyVector2 target;
    switch (m_state)
    {
    case kStateWait:
        m_walking = false;
        m_idleTimer -= dt;
        if (m_idleTimer > 0.0f)
        {
            // Turn to face the target.
            if (TargetPosition(target) && entity != nullptr)
            {
                const bool left = target.x < entity->GetPosition().x;
                const bool facesLeft = entity->GetScale().x < 0.0f;
                // A code is sent only while it faces the wrong way. Once it is turned the code
                // stays at none and the digestor stands still.
                if (left != facesLeft)
                    code = left ? kDigestorMoveLeft : kDigestorMoveRight;
            }
        }
        else if (TargetPosition(target))
        {
            if (!m_targetInRadius)
                SwitchInternalState(kStateScamper);
            else
            {
                const Math::KyVector2 velocity = TargetVelocity();
                // Aims where the target will be in one second: at x = 10 with a speed of 3 the
                // leap goes to 13.
                m_jumpTarget = Math::KyVector2(target.x + velocity.x, target.y + velocity.y);
                SwitchInternalState(kStateJump);
            }
        }
        else
            m_idleTimer = m_idleTime.Roll("KyDigestorAiComponent::UpdateMovement");
        break;
    case kStateScamper:
        code = UpdateMovementScamper(dt, sendMove);
        break;
    case kStateJump:
        m_walking = false;
        // The state lasts as long as the body reports a jump. Then the mount is tested first,
        // because a leap that caught somebody has to go on as a ride even if the target is still
        // far off.
        if (KyLeaperBody::QueryJumping(*this))
            break;
        if (KyCharacterUtils::GetMount(m_owner).IsValid())
            SwitchInternalState(kStateRiding);
        else if (m_target.IsValid() && !m_targetInRadius)
            SwitchInternalState(kStateScamper);
        else
            SwitchInternalState(kStateWait);
        break;
    case kStateRiding:
        m_walking = false;
        UpdateRiding(dt);
        break;
    default:
        break;
    }
    if (sendMove)
        KyLeaperBody::SendMoveCode(*this, code);
}

int32_t KyDigestorAiComponent::UpdateMovementScamper(float dt, bool& sendMove)
{
    m_walking = true;
    const float ownX = DigestorAiPosition(m_owner).x;
    Math::KyVector2 target;
    const bool hasTarget = TargetPosition(target);
    if (m_targetInRadius)
    {
        Math::KyVector2 destination = hasTarget ? target : Math::KyVector2();
        KyEntityMessage safe(DigestorAiMsg::ExtractionSafe);
        // The destination goes out by pointer, so a listener on the own entity can move it. It has
        // to be read back only after the message has been sent.
        safe.SetArgument<Math::KyVector2*>(&destination);
        SendMsgToEntity(safe);
        m_jumpTarget = destination;
        SwitchInternalState(kStateJump);
        sendMove = false;
        return kDigestorMoveNone;
    }
    m_scamperTimer -= dt;
    if (m_scamperTimer > 0.0f)
        return ownX <= target.x ? kDigestorMoveRight : kDigestorMoveLeft;
    // The scamper is over: leap after the target, leading it by two seconds.
    const float d = target.x + 2.0f * TargetVelocity().x - ownX;
    // For example, from x = 0 a target at 5 moving at 1 gives d = 7 and a leap of 7. A target at
    // -10 standing still gives 8, with the sign put back as -8. The height is the target's present
    // one.
    const float length = LeapLength(d);
    m_jumpTarget = Math::KyVector2(ownX + (d < 0.0f ? -length : length), target.y);
    SwitchInternalState(kStateJump);
    sendMove = false;
    return kDigestorMoveNone;
}

void KyDigestorAiComponent::UpdateRiding(float dt)
{
    const KyEntityHandle mount = KyCharacterUtils::GetMount(m_owner);
    const KyEntity* mountEntity = mount.IsValid() ? mount.Get() : nullptr;
    if (mountEntity == nullptr)
    {
        SwitchInternalState(kStateWait);
        return;
    }
    m_rideCheckTimer -= dt;
    m_rideTime += dt;
    if (m_rideCheckTimer >= 0.0f)
        return;
    // The sample is written before the check, since RideTravel takes this index as the latest one.
    // The index moves on only afterwards.
    m_rideSamples[m_rideSampleIndex] = mountEntity->GetPosition().x;
    // A mount that has stood still over the samples shakes the digestor off.
    if (m_rideTime >= m_minPlayerRideTime && RideTravel(m_rideSamples, m_rideSampleIndex) < kStillRideTravel)
    {
        // Without this the leap away could land the digestor straight back on the same mount.
        // Entering the wait state turns it on again.
        EnableRideCheck(false);
        JumpToNewGoodSpot();
        // The target drawn for the leap was only a place to go. Clearing it makes the next tick
        // draw anew.
        m_target = KyEntityHandle();
    }
    m_rideSampleIndex = (m_rideSampleIndex + 1) % uint32_t(kRideSamples);
    m_rideCheckTimer = kRideSampleInterval;
}

// The target is dropped first, so that an empty candidate list leaves none and the fallback
// applies: 2.5 units ahead, by the sign of the x scale, and 1.35 up.
void KyDigestorAiComponent::JumpToNewGoodSpot()
{
    m_target = KyEntityHandle();
    ChooseRandomTarget();
    Math::KyVector2 target;
    const KyEntity* entity = m_owner.Get();
    if (TargetPosition(target))
        m_jumpTarget = target;
    else if (entity != nullptr)
        m_jumpTarget = Math::KyVector2(entity->GetPosition().x + 2.5f * entity->GetScale().x,
                                       entity->GetPosition().y - 1.35f);
    SwitchInternalState(kStateJump);
}

// Each near player has a timer that starts at kPounceDelay. With 0.4 and ticks of 0.15 it reads
// 0.25, 0.1 and -0.05, so the pounce comes on the third tick after he was listed. At most one
// entry is served per tick.
void KyDigestorAiComponent::UpdatePounce(float dt, const KyEntityHandle* players, int32_t count)
{
    for (Pounce& pounce : m_pounce)
        pounce.timer -= dt;
    const float ownX = DigestorAiPosition(m_owner).x;
    for (int32_t i = 0; i < count; ++i)
    {
        const KyEntity* player = players[i].IsValid() ? players[i].Get() : nullptr;
        if (player == nullptr)
            continue;
        auto listed = std::find_if(m_pounce.begin(), m_pounce.end(),
                                   [&](const Pounce& p) { return p.player.GetIndex() == players[i].GetIndex(); });
        if (std::fabs(player->GetPosition().x - ownX) >= m_tooFarDistance)
        {
            // Stepping away forgets the time gathered, so a player has to stay near without a
            // break. The iterator is looked up anew for each player, which makes the erase
            // harmless to the loop.
            if (listed != m_pounce.end())
                m_pounce.erase(listed);
        }
        else if (listed == m_pounce.end())
            m_pounce.push_back(Pounce{players[i], kPounceDelay});
    }
    auto due = std::find_if(m_pounce.begin(), m_pounce.end(), [](const Pounce& p) { return p.timer <= 0.0f; });
    if (due == m_pounce.end())
        return;
    // Copied before the erase, which ends the life of the entry that due points at.
    const KyEntityHandle player = due->player;
    m_pounce.erase(due);
    if (const KyEntity* entity = player.IsValid() ? player.Get() : nullptr)
    {
        // Only one digestor leaps at a player: the others are asked first.
        KyEntityMessage riding(DigestorAiMsg::RidingPlayer);
        riding.SetArgument(player);
        // Starts as false, and a listener only ever writes true. One yes among many brains is thus
        // never overwritten by a later no.
        riding.SetResult(false);
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            entities->SendMsgToSubscribers(riding);
        if (!riding.GetResult<bool>())
        {
            m_jumpTarget = Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y - 0.5f);
            SwitchInternalState(kStateJump);
        }
    }
    // The player becomes the target even when another digestor already rides him and no leap was
    // made.
    m_target = player;
}

// --- messages -------------------------------------------------------------------------------

int32_t KyDigestorAiComponent::HandleTrigger(KyEntityMessage& message)
{
    const bool enter = KyTriggerMessage::GetFlag(message) == KyTriggerMessage::kFlagEntered;
    const KyEntityHandle other = KyTriggerMessage::GetOtherHandle(message);
    if (!other.IsValid() || other.GetIndex() == m_owner.GetIndex())
        return kMsgResultNotHandled;
    KyEntityMessage isAi(DigestorAiMsg::CharacterIsAI);
    KyEntity* otherEntity = other.Get();
    // Only characters that answer this query as handled can become candidates; anything else that
    // enters the circle is ignored.
    if (otherEntity == nullptr || otherEntity->HandleMessage(isAi) != kMsgResultHandled)
        return kMsgResultNotHandled;
    auto listed = std::find_if(m_candidates.begin(), m_candidates.end(),
                               [&](const KyEntityHandle& h) { return h.GetIndex() == other.GetIndex(); });
    // A repeated enter is not listed twice, which would raise that character's share in the random
    // draw.
    if (enter && listed == m_candidates.end())
        m_candidates.push_back(other);
    else if (!enter && listed != m_candidates.end())
        m_candidates.erase(listed);
    return kMsgResultHandled;
}

void KyDigestorAiComponent::HandleRetreat(KyEntityMessage& message)
{
    message.SetFlag(KyEntityMessage::kFlagHandled);
    const auto* pointer = message.GetPointerArgument<KyRetreatRequestData>();
    // The request can come by pointer or by value, so both forms are read into a copy.
    const KyRetreatRequestData request = pointer != nullptr ? *pointer : message.GetArgument<KyRetreatRequestData>();
    m_retreating = request.retreat;
    if (!m_retreating)
        return;
    EnableRideCheck(false);
    // Gives the first tick of the retreat a position to compare with. An older one could look like
    // a large step and hide that the digestor is stuck.
    m_lastX = DigestorAiPosition(m_owner).x;
    const KyEntityHandle mount = KyCharacterUtils::GetMount(m_owner);
    const KyEntity* mountEntity = mount.IsValid() ? mount.Get() : nullptr;
    if (mountEntity != nullptr && KyGameEntityUtils::IsPlayerEntity(mount))
    {
        // Off the player: one unit in front of him and up.
        m_jumpTarget = Math::KyVector2(mountEntity->GetPosition().x + mountEntity->GetScale().x,
                                       mountEntity->GetPosition().y - 1.5f);
        SwitchInternalState(kStateJump);
        m_target = KyEntityHandle();
    }
}

int32_t KyDigestorAiComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case DigestorAiMsg::PostTick:
        return message.GetResult<bool>() ? 0 : kMsgResultNotHandled;
    case DigestorAiMsg::Trigger:
        return HandleTrigger(message);
    case DigestorAiMsg::RequestDespawn:
        return KyStateMachineUtils::PassDespawnRequest(*this, message);
    case DigestorAiMsg::IsWalking:
        // The flag shows that somebody answered, while the return value carries the answer itself:
        // handled for walking, 0 for not walking.
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return m_walking ? kMsgResultHandled : 0;
    case DigestorAiMsg::CommandRetreat:
        HandleRetreat(message);
        return kMsgResultHandled;
    case DigestorAiMsg::JumpToNewGoodSpot:
        if (m_owner.Get() == nullptr)
            return kMsgResultNotHandled;
        JumpToNewGoodSpot();
        return kMsgResultHandled;
    case DigestorAiMsg::RidingPlayer:
    {
        // Answers yes only when this digestor rides that very player. A no leaves the result
        // alone, so that another brain's yes survives.
        const KyEntityHandle player = message.GetArgument<KyEntityHandle>();
        const KyEntityHandle mount = KyCharacterUtils::GetMount(m_owner);
        if (m_state == kStateRiding && mount.IsValid() && mount.GetIndex() == player.GetIndex() &&
            KyGameEntityUtils::IsPlayerEntity(mount))
            message.SetResult(true);
        return kMsgResultHandled;
    }
    default:
        break;
    }
    return KyComponentBase::HandleMessage(message);
}
