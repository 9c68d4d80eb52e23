/*
 * Runs a small state machine that waits, makes one jump and then walks, acting on its own entity
 * through messages. PostInitialize must come first, since it subscribes to PostTick, loads the
 * ranges and starts the wait. Tick advances the state and may latch a despawn request, while the
 * PostTick handler does the actual destroying. Both act only where this peer's authority over the
 * owner is local or requested.
 */
#include "game/actors/KyKidAiComponent.h"

#include <algorithm>
#include <new>
#include <utility>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/physics/KyLaunchDataTypes.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/components/KyTunableUtils.h"

KY_DEFINE_TYPE_RECORD(KyKidAiComponent, KyComponentBase::GetStaticType())

namespace KyKidAiLocal
{
constexpr uint32_t kMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kMsgRequestEnableDespawn = KyHash::Compute("RequestEnableDespawn");
constexpr uint32_t kMsgRequestDespawn = KyHash::Compute("RequestDespawn");
constexpr uint32_t kMsgDespawnDueToCustom = KyHash::Compute("RequestDespawnDueToCustom");
constexpr uint32_t kMsgSendAimedJump = KyHash::Compute("SendAimedJump");
constexpr uint32_t kMsgIsJumping = KyHash::Compute("IsJumping");
constexpr float kMinimumWait = 0.02f;
constexpr int32_t kMoveNone = 0;
constexpr int32_t kMoveLeft = 1;
constexpr int32_t kMoveRight = 2;

// The owner when it exists and this peer decides for it.
KyEntity* DecidingOwner(const KyEntityHandle& owner)
{
    KyEntity* entity = owner.IsValid() ? owner.Get() : nullptr;
    if (entity == nullptr)
        return nullptr;
    const KyEntityAuthorityState authority = entity->GetAuthorityState();
    return authority == kEntityAuthorityLocal || authority == kEntityAuthorityRequested ? entity : nullptr;
}
}  // namespace KyKidAiLocal

KyKidAiComponent::KyKidAiComponent(int32_t priority) : KyComponentBase(priority) {}

KyKidAiComponent::~KyKidAiComponent() = default;

KyComponentBase* KyKidAiComponent::Create() { return new (std::nothrow) KyKidAiComponent(); }

KyComponentBase* KyKidAiComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyKidAiComponent::PostInitialize()
{
    // Without a manager the flag stays false, so RemoveEntity has no subscription to undo.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        entities->SubscribeToMsg(m_owner, KyKidAiLocal::kMsgPostTick);
        m_subscribed = true;
    }
    std::pair<float, float> range;
    KyTunableUtils::GetVector(m_owner, KyHash::Compute("idletime"), {3.0f, 2.0f}, range);
    m_idleTime.m_base = range.first;
    m_idleTime.m_spread = range.second;
    KyTunableUtils::GetVector(m_owner, KyHash::Compute("jumpheightrange"), {4.0f, 1.0f}, range);
    m_jumpHeight.m_base = range.first;
    m_jumpHeight.m_spread = range.second;
    KyTunableUtils::GetScalar(m_owner, KyHash::Compute("maxallowedrelativejumpheight"), 20.0f,
                              m_maxRelativeJumpHeight);
    KyTunableUtils::GetScalar(m_owner, KyHash::Compute("DespawnDistance"), 12.0f, m_despawnDistance);
    // Must follow the tunables, because entering the wait rolls the idle range just loaded.
    GotoWaitState();
}

void KyKidAiComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
        entities->UnSubscribeToMsg(m_owner, KyKidAiLocal::kMsgPostTick);
    m_subscribed = false;
    KyComponentBase::RemoveEntity();
}

void KyKidAiComponent::GotoWaitState()
{
    m_state = kStateWait;
    // The floor keeps the timer positive at the start: a roll of 0.005 becomes 0.02, which a tick
    // of 0.016 leaves at 0.004, so the jump comes on the tick after.
    m_timer = std::max(m_idleTime.Roll("KyKidAiComponent::GotoWaitState"), KyKidAiLocal::kMinimumWait);
}

void KyKidAiComponent::GotoJumpState()
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    const Math::KyVector3& position = entity->GetWorldPosition();
    m_state = kStateJump;
    m_timer = 0.0f;
    // The hop always goes one unit to the right, to the same height.
    m_jumpTargetX = position.x + 1.0f;
    m_jumpTargetY = position.y;
    const Math::KyVector3& start = entity->GetWorldPosition();
    const float rise = m_jumpTargetY - start.y;
    float apex = m_jumpHeight.Roll("KyKidAiComponent::GotoJumpState");
    // The limit is measured from the landing height, not the start. The target keeps the start
    // height, so rise is 0 here, and with a limit of 20 a roll of 25 is cut to 20. Low rolls pass
    // unchanged.
    if (apex - rise > m_maxRelativeJumpHeight)
        apex = m_maxRelativeJumpHeight + rise;
    KyLaunchDataTypes::LaunchDataForLaunchCalculation jump;
    jump.startX = start.x;
    jump.startY = start.y;
    jump.targetX = m_jumpTargetX;
    jump.targetY = m_jumpTargetY;
    jump.apexHeight = apex;
    jump.flag = 0;
    KyEntityMessage message(KyKidAiLocal::kMsgSendAimedJump);
    // The argument points at a local, so it is valid only while this function runs.
    message.SetArgument<const KyLaunchDataTypes::LaunchDataForLaunchCalculation*>(&jump);
    SendMsgToEntity(message);
}

void KyKidAiComponent::SendMove(int32_t direction)
{
    KyControlCharacterMessage::Move(m_owner, m_owner, direction, 0, 0, false, false, 0);
}

void KyKidAiComponent::Tick(float dt)
{
    // On other peers the state and timer stand still, so a peer that gains authority continues
    // from its own last values.
    if (KyKidAiLocal::DecidingOwner(m_owner) == nullptr)
        return;
    switch (m_state)
    {
    case kStateWait:
        m_timer -= dt;
        if (m_timer > 0.0f)
            SendMove(KyKidAiLocal::kMoveNone);
        else
            GotoJumpState();
        break;
    case kStateWalk:
        // Tested before the move is sent, so a turn takes effect in the same tick.
        if (KyGameEntityUtils::IsBlockedInDirection(m_owner, m_walkingLeft ? -1.0f : 1.0f))
            m_walkingLeft = !m_walkingLeft;
        SendMove(m_walkingLeft ? KyKidAiLocal::kMoveLeft : KyKidAiLocal::kMoveRight);
        break;
    case kStateJump:
    {
        KyEntityMessage jumping(KyKidAiLocal::kMsgIsJumping);
        // Preset to false so that an unanswered question counts as landed and the walk begins.
        jumping.SetResult(false);
        SendMsgToEntity(jumping);
        if (!jumping.GetResult<bool>())
        {
            m_state = kStateWalk;
            m_timer = 0.0f;
            m_walkingLeft = false;
            SendMove(KyKidAiLocal::kMoveRight);
        }
        break;
    }
    default:
        break;
    }
    // Checked in every state, after its step. The request is only latched here, and stays set
    // until a PostTick consumes it.
    if (m_despawnEnabled && KyGameEntityUtils::ForceDismountIfFarFromGroup(m_owner, m_despawnDistance))
        m_despawnRequested = true;
}

int32_t KyKidAiComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case KyKidAiLocal::kMsgPostTick:
    {
        // A message whose result is already true is passed over, leaving a pending despawn for a
        // later PostTick.
        if (message.GetResult<bool>())
            return kMsgResultNoMatch;
        KyEntity* entity = KyKidAiLocal::DecidingOwner(m_owner);
        if (entity == nullptr)
            return kMsgResultNotHandled;
        if (m_despawnRequested)
        {
            // Cleared before Destroy, so no member is touched once the entity is being destroyed.
            m_despawnRequested = false;
            entity->Destroy();
        }
        return kMsgResultHandled;
    }
    case KyKidAiLocal::kMsgRequestEnableDespawn:
        // Turning this off stops new distance checks but does not withdraw a request already
        // latched.
        m_despawnEnabled = message.GetArgument<bool>();
        return kMsgResultHandled;
    case KyKidAiLocal::kMsgRequestDespawn:
    {
        // This path bypasses the latch and the authority check: it marks the request handled and
        // passes a different message to the entity's components.
        message.SetFlag(KyEntityMessage::kFlagHandled);
        KyEntityMessage despawn(KyKidAiLocal::kMsgDespawnDueToCustom);
        SendMsgToEntity(despawn);
        return kMsgResultHandled;
    }
    default:
        return KyComponentBase::HandleMessage(message);
    }
}
