/*
 * Steers its owner through a wait, a walk and an exit by sending it character-control messages on
 * each tick. PostInitialize registers the owner with the trigger of the exit entity and enters the
 * wait state; Tick goes on to the walk by its own timer, while the step to the exit comes from a
 * trigger message in HandleMessage. The exit state switches off collision bits once and then
 * watches the owner's height until it can ask for removal. RemoveEntity takes the owner off the
 * trigger again before the base class does its part.
 */
#include "game/actors/KyKidWhispersAiComponent.h"

#include <cstring>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/physics/KyCollisionVolume.h"
#include "game/actors/KyCharacterCombat_local.h"
#include "game/online/KyLevelRange.h"
#include "game/components/IKyLevelNamedEntity.h"
#include "game/components/KyLevelQueries.h"
#include "game/components/KyTunableUtils.h"
#include "game/components/KyTriggerComponent.h"

KY_DEFINE_TYPE_RECORD(KyKidWhispersAiComponent, KyComponentBase::GetStaticType())

namespace KyKidWhispersLocal
{
constexpr uint32_t kMsgTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kMsgRequestRemoveEntity = KyHash::Compute("RequestRemoveEntity");
constexpr int32_t kMoveNone = 0;
constexpr int32_t kMoveRight = 2;

// Broadcasts to the subscribers, making the entity manager when there is none.
void SendToSubscribers(KyEntityMessage& message) { KyEntityMgr::GetInstance()->SendMsgToSubscribers(message); }

// The level entity named "trigger_exit", or null.
KyEntity* FindExit() { return KyLevelUtils::FindEntityByLevelEntityName(KyKidWhispersAiComponent::kExitName).Get(); }

}  // namespace KyKidWhispersLocal

KyKidWhispersAiComponent::KyKidWhispersAiComponent(int32_t priority) : KyComponentBase(priority) {}

KyKidWhispersAiComponent::~KyKidWhispersAiComponent() = default;

KyComponentBase* KyKidWhispersAiComponent::Create() { return new (std::nothrow) KyKidWhispersAiComponent(); }

// A null from CloneBase is passed on as it is. The trigger registration is not copied:
// PostInitialize makes it for the new owner, and also puts state, timer and collision flag back to
// their starting values.
KyComponentBase* KyKidWhispersAiComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        // The cast is unchecked, so source has to be a component of this very type.
        const auto* from = static_cast<const KyKidWhispersAiComponent*>(source);
        auto* to = static_cast<KyKidWhispersAiComponent*>(copy);
        to->m_waitTime = from->m_waitTime;
        to->m_state = from->m_state;
        to->m_timer = from->m_timer;
        to->m_collisionPending = from->m_collisionPending;
    }
    return copy;
}

void KyKidWhispersAiComponent::PostInitialize()
{
    KyTunableUtils::GetScalar(m_owner, KyHash::Compute("kidwhispersai_waittime"), 1.0f, m_waitTime);
    // A level without the exit entity registers nothing, and the component still starts.
    if (KyEntity* exit = KyKidWhispersLocal::FindExit())
    {
        if (KyTriggerComponent* trigger = KyTriggerComponent::FindOrCreate(exit))
            trigger->AddListener(m_owner);
    }
    m_collisionPending = true;
    m_state = kStateWait;
    m_timer = 0.0f;
}

void KyKidWhispersAiComponent::RemoveEntity()
{
    // The exit is looked up again instead of being kept as a pointer, so nothing dangles when the
    // level has lost it first.
    if (KyEntity* exit = KyKidWhispersLocal::FindExit())
        if (KyTriggerComponent* trigger = exit->GetComponent<KyTriggerComponent>())
            trigger->RemoveListener(m_owner);
    KyComponentBase::RemoveEntity();
}

void KyKidWhispersAiComponent::TickExit()
{
    KyControlCharacterMessage::Move(m_owner, m_owner, KyKidWhispersLocal::kMoveRight, 0, 0, false, false, 0);
    KyControlCharacterMessage::Jump(m_owner, m_owner, false);
    KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    // The flag falls on the first exit tick even when no collision component was found, so the
    // change is tried once.
    if (m_collisionPending)
    {
        // Falls through the floor from here on.
        if (auto* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr)
        {
            collision->GetInterface().SetVolumeMaskBits(kCollisionVolumePhysical, 2, false);
            collision->GetInterface().SetVolumeMaskBits(kCollisionVolumePhysical, 1, false);
        }
        m_collisionPending = false;
    }
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    if (entity == nullptr || range == nullptr)
        return;
    // World y grows downwards: with m_bottom at 40 an owner at 39.9 goes on falling and one at 40
    // is reported. Nothing here remembers the request, so it goes out again on each tick until the
    // component stops ticking.
    if (entity->GetWorldPosition().y >= range->m_bottom)
    {
        KyEntityMessage remove(KyKidWhispersLocal::kMsgRequestRemoveEntity);
        remove.SetArgument<KyEntityHandle>(m_owner);
        KyKidWhispersLocal::SendToSubscribers(remove);
    }
}

void KyKidWhispersAiComponent::Tick(float dt)
{
    switch (m_state)
    {
    case kStateWait:
        // With a wait time of 1.0 and ticks of 0.25 the fourth tick changes the state, but it has
        // still sent kMoveNone; the first step to the right is sent on the fifth.
        m_timer += dt;
        KyControlCharacterMessage::Move(m_owner, m_owner, KyKidWhispersLocal::kMoveNone, 0, 0, false, false, 0);
        if (m_timer >= m_waitTime && m_state != kStateWalk)
        {
            m_state = kStateWalk;
            m_timer = 0.0f;
        }
        break;
    case kStateWalk:
        m_timer += dt;
        KyControlCharacterMessage::Move(m_owner, m_owner, KyKidWhispersLocal::kMoveRight, 0, 0, false, false, 0);
        break;
    case kStateExit:
        m_timer += dt;
        TickExit();
        break;
    default:
        break;
    }
}

int32_t KyKidWhispersAiComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != KyKidWhispersLocal::kMsgTrigger)
        return KyComponentBase::HandleMessage(message);
    const auto* data = message.GetPointerArgument<KyTriggerMessageDefs::MessageData>();
    const KyEntityHandle other = KyTriggerMessage::GetOtherHandle(message);
    // Only the index is compared here, so a message about another entity is turned down before its
    // flag or source is looked at.
    if (other.GetIndex() != m_owner.GetIndex())
        return kMsgResultNotHandled;
    if (KyTriggerMessage::GetFlag(message) != 0)
        return kMsgResultHandled;
    // A missing source stays null through the dynamic_cast, which also gives null for an entity
    // without a level name; both end as handled with no change of state.
    const KyEntity* source = data != nullptr && data->source.IsValid() ? data->source.Get() : nullptr;
    const auto* prefab = dynamic_cast<const IKyLevelNamedEntity*>(source);
    // The state test keeps a repeated touch from setting the timer back. A touch during the wait
    // counts too and skips the walk.
    if (prefab != nullptr && prefab->GetLevelEntityName().Length() > 0 &&
        std::strcmp(prefab->GetLevelEntityName().CStr(), kExitName) == 0 && m_state != kStateExit)
    {
        m_state = kStateExit;
        m_timer = 0.0f;
    }
    return kMsgResultHandled;
}
