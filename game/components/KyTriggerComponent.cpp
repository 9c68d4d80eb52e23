/*
 * Filters the trigger events of one volume against the list of entities inside and passes on the
 * real changes. HandleMessage compares the event with that list, tells a copy of the listener list
 * and then updates the inside list. Listeners are managed apart from this and outlive
 * RemoveEntity, which drops just the record of who is inside.
 */
#include "game/components/KyTriggerComponent.h"

#include <algorithm>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyTriggerMessage.h"

KY_DEFINE_TYPE_RECORD(KyTriggerComponent, KyComponentBase::GetStaticType())

namespace
{
constexpr uint32_t kTriggerComponentMsgTrigger = KyHash::Compute("Trigger");

bool TriggerSameIndex(const KyEntityHandle& a, const KyEntityHandle& b) { return a.GetIndex() == b.GetIndex(); }
}  // namespace

KyComponentBase* KyTriggerComponent::Create() { return new (std::nothrow) KyTriggerComponent(); }

KyComponentBase* KyTriggerComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

KyTriggerComponent* KyTriggerComponent::Find(const KyEntity* entity, const char* name)
{
    return entity != nullptr ? entity->GetComponent<KyTriggerComponent>(name) : nullptr;
}

KyTriggerComponent* KyTriggerComponent::FindOrCreate(KyEntity* entity)
{
    if (entity == nullptr)
        return nullptr;
    if (KyTriggerComponent* found = Find(entity))
        return found;
    // The nothrow form gives null when memory runs out, so the pointer is tested before it is
    // added and the caller must test it too.
    auto* created = new (std::nothrow) KyTriggerComponent();
    if (created != nullptr)
        entity->AddComponent(created);
    return created;
}

bool KyTriggerComponent::IsInside(const KyEntityHandle& handle) const
{
    return std::any_of(m_insideEntities.begin(), m_insideEntities.end(),
                       [&](const KyEntityHandle& inside) { return TriggerSameIndex(inside, handle); });
}

int32_t KyTriggerComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != kTriggerComponentMsgTrigger)
        return KyComponentBase::HandleMessage(message);
    const KyEntityHandle other = KyTriggerMessage::GetOtherHandle(message);
    // Index 0 stands for no entity here, so such an event changes nothing and reaches no listener.
    if (other.GetIndex() == 0)
        return kMsgResultNotHandled;
    const uint8_t flag = KyTriggerMessage::GetFlag(message);
    const bool leaving = flag != KyTriggerMessage::kFlagEntered;
    // An enter passes when the entity is not inside (false, false) and a leave passes when it is
    // (true, true). The two mixed cases change nothing and count as handled.
    if (IsInside(other) != leaving)
        return kMsgResultHandled;  // a repeated enter, or a leave of an entity not inside
    // The listeners hear the change before the list changes. A listener may
    // add or remove listeners while it is told, so the list is copied first.
    const std::vector<KyEntityHandle> listeners = m_listenerEntities;
    // The source sent is the owner, so a listener sees this entity as the trigger, whoever sent
    // the original event. The flag is passed on unchanged.
    for (const KyEntityHandle& listener : listeners)
        KyTriggerMessage::Send(listener, m_owner, other, flag);
    if (leaving)
        RemoveInsideEntity(other);
    else
        m_insideEntities.push_back(other);
    return kMsgResultHandled;
}

void KyTriggerComponent::RemoveEntity()
{
    // Nobody is sent a leave for the entities dropped here.
    m_insideEntities.clear();
    KyComponentBase::RemoveEntity();
}

void KyTriggerComponent::AddListener(const KyEntityHandle& handle)
{
    // One entry per index keeps a listener that registers twice from hearing each change twice.
    for (const KyEntityHandle& listener : m_listenerEntities)
        if (TriggerSameIndex(listener, handle))
            return;
    m_listenerEntities.push_back(handle);
}

void KyTriggerComponent::RemoveListener(const KyEntityHandle& handle)
{
    std::erase_if(m_listenerEntities, [&](const KyEntityHandle& listener) { return TriggerSameIndex(listener, handle); });
}

void KyTriggerComponent::RemoveInsideEntity(const KyEntityHandle& handle)
{
    std::erase_if(m_insideEntities, [&](const KyEntityHandle& inside) { return TriggerSameIndex(inside, handle); });
}
