/*
 * Counts an entity's remaining seconds down and destroys the entity when they run out.
 * PostInitialize subscribes the entity to the post-tick message, HandleMessage subtracts the time
 * the message carries, and RemoveEntity ends the subscription. The countdown runs in the same
 * field that cloning and the XML methods use, so a copy or a written element made midway holds
 * what is left, not the starting value.
 */
#include "game/components/KyLifetimeComponent.h"

#include <tinyxml2.h>

#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

namespace
{
constexpr uint32_t kLifetimeMsgPostTick = KyHash::Compute("PostTick");
}

KY_DEFINE_TYPE_RECORD(KyLifeTimeComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyLifeTimeComponent::Create() { return new (std::nothrow) KyLifeTimeComponent(); }

KyComponentBase* KyLifeTimeComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
        static_cast<KyLifeTimeComponent*>(copy)->m_lifetime = static_cast<const KyLifeTimeComponent*>(source)->m_lifetime;
    return copy;
}

bool KyLifeTimeComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element != nullptr)
        KySerialize::FromXML(element->FirstChildElement("lifetime"), m_lifetime);
    return true;
}

bool KyLifeTimeComponent::WriteXml(tinyxml2::XMLElement* element)
{
    tinyxml2::XMLElement* own = KySerialize::AddNamedChild(element, kTypeName);
    if (own == nullptr)
        return false;
    KyComponentBase::WriteXml(own);
    // Zero is the default, so leaving it out counts as success.
    return m_lifetime == 0.0f || KySerialize::ToXML(m_lifetime, own, "lifetime");
}

int32_t KyLifeTimeComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != kLifetimeMsgPostTick)
        return KyComponentBase::HandleMessage(message);
    // A true result means this tick does not count, and the remaining time stays as it is.
    if (!message.GetResult<bool>())
    {
        m_lifetime -= message.GetArgument<float>();
        // With 0.05 seconds left and ticks of 0.02, the third tick gives -0.01 and ends the
        // entity.
        if (m_lifetime <= 0.0f)
            if (KyEntity* entity = GetEntity())
                entity->Destroy();
    }
    return kMsgResultHandled;
}

void KyLifeTimeComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(GetEntityHandle(), kLifetimeMsgPostTick);
}

void KyLifeTimeComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(GetEntityHandle(), kLifetimeMsgPostTick);
    KyComponentBase::RemoveEntity();
}
