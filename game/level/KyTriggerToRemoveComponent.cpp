/*
 * Destroys its own entity after a named entity has entered its trigger. Three messages drive it:
 * one switches the check on or off, Trigger notes a matching entry in a flag, and PostTick acts on
 * that flag. The removal is thus put off from the trigger message to the tick.
 */
#include "game/level/KyTriggerToRemoveComponent.h"

#include <tinyxml2.h>

#include <cstring>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyTriggerMessage.h"

namespace KyTriggerToRemoveLocal
{
constexpr uint32_t kMsgEnable = KyHash::Compute("EnableTriggerToRemoveCheck");
constexpr uint32_t kMsgTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kMsgPostTick = KyHash::Compute("PostTick");
}  // namespace KyTriggerToRemoveLocal

KY_DEFINE_TYPE_RECORD(KyTriggerToRemoveComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyTriggerToRemoveComponent::Create() { return new (std::nothrow) KyTriggerToRemoveComponent(); }

KyComponentBase* KyTriggerToRemoveComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    // Only the name is copied here, not the enabled and triggered flags. CloneBase may return
    // null, which is passed on to the caller.
    if (copy != nullptr)
        static_cast<KyTriggerToRemoveComponent*>(copy)->m_entityName =
            static_cast<const KyTriggerToRemoveComponent*>(source)->m_entityName;
    return copy;
}

bool KyTriggerToRemoveComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element != nullptr)
        KySerialize::FromXML(element, "entityname", m_entityName);
    return true;
}

void KyTriggerToRemoveComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(GetEntityHandle(), KyTriggerToRemoveLocal::kMsgPostTick);
}

void KyTriggerToRemoveComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(GetEntityHandle(), KyTriggerToRemoveLocal::kMsgPostTick);
    KyComponentBase::RemoveEntity();
}

int32_t KyTriggerToRemoveComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == KyTriggerToRemoveLocal::kMsgEnable)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // Switching off leaves an entry already noted in place; it takes effect on a tick after
        // the check is switched on again.
        m_enabled = message.GetArgument<bool>();
        return kMsgResultHandled;
    }
    if (id == KyTriggerToRemoveLocal::kMsgTrigger)
    {
        // Entries that happen while the check is off are dropped, not remembered, so an entity
        // already inside when it is switched on needs a new entered message.
        if (!m_enabled || KyTriggerMessage::GetFlag(message) != KyTriggerMessage::kFlagEntered)
            return kMsgResultNotHandled;
        KyEntity* other = KyTriggerMessage::GetOtherHandle(message).Get();
        if (other == nullptr)
            return kMsgResultNotHandled;
        const KyStringFixed<64>& name = other->GetName();
        // Lengths are compared first, so "door" does not match "door2" and memcmp stays within
        // both strings. An unnamed entity never matches, even when no entityname was configured.
        if (!name.IsEmpty() && name.Length() == m_entityName.Length() &&
            std::memcmp(name.CStr(), m_entityName.CStr(), static_cast<size_t>(name.Length())) == 0)
            m_triggered = true;
        return kMsgResultHandled;
    }
    if (id == KyTriggerToRemoveLocal::kMsgPostTick)
    {
        KyEntity* entity = GetEntity();
        // A covered tick returns before the flag is touched, so a pending removal waits for the
        // next uncovered one.
        if (!GetEntityHandle().IsValid() || !m_enabled || entity == nullptr || message.GetResult<bool>())
            return kMsgResultNotHandled;
        if (m_triggered)
        {
            // Cleared before Destroy, so another PostTick reaching this component before the
            // entity is gone does not destroy it a second time.
            m_triggered = false;
            entity->Destroy();
        }
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}
