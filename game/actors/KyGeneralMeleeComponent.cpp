/*
 * Turns an entity's own movement into melee sweeps: each PostTick hands the armory the segment
 * from the stored position to the present one, then stores the present one as the next start.
 * PostInitialize subscribes and seeds that position, and RemoveEntity unsubscribes and closes the
 * sweep. The stored position is the state shared by these steps, so whatever pauses the sweeps has
 * to decide where the next one begins.
 */
#include "game/actors/KyGeneralMeleeComponent.h"

#include <new>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyArmoryMessage.h"

KY_DEFINE_TYPE_RECORD(KyGeneralMeleeComponent, KyComponentBase::GetStaticType())

namespace KyGeneralMeleeLocal
{
constexpr uint32_t kMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kMsgEnableMelee = KyHash::Compute("EnableMelee");
constexpr uint32_t kMsgDealDirectDamage = KyHash::Compute("DealDirectDamageToOtherEntity");
}  // namespace KyGeneralMeleeLocal

KyGeneralMeleeComponent::KyGeneralMeleeComponent(int32_t priority) : KyComponentBase(priority)
{
    // The work hangs on the PostTick message, so the component's own tick stays off.
    SetTickEnabled(false);
}

KyGeneralMeleeComponent::~KyGeneralMeleeComponent() = default;

KyComponentBase* KyGeneralMeleeComponent::Create() { return new (std::nothrow) KyGeneralMeleeComponent(); }

KyComponentBase* KyGeneralMeleeComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        // Only the configured values are copied. The stored position and the subscription flag
        // belong to one entity, and PostInitialize sets them for the copy.
        const auto* from = static_cast<const KyGeneralMeleeComponent*>(source);
        auto* to = static_cast<KyGeneralMeleeComponent*>(copy);
        to->m_meleeAttackName = from->m_meleeAttackName;
        to->m_allowDeflect = from->m_allowDeflect;
        to->m_extraDamage = from->m_extraDamage;
        to->m_enabled = from->m_enabled;
        to->m_expirationTime = from->m_expirationTime;
    }
    return copy;
}

bool KyGeneralMeleeComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    // An element that is absent below leaves its member as it was, so defaults survive a partial
    // definition.
    if (element == nullptr)
        return false;
    KyComponentBase::ReadXml(element);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("meleeattackname"))
        KySerialize::FromXML(child, m_meleeAttackName);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("allowdeflect"))
        KySerialize::FromXML(child, m_allowDeflect);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("extradamage"))
        KySerialize::FromXML(child, m_extraDamage);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("initiallyenabled"))
        KySerialize::FromXML(child, m_enabled);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("expirationtime"))
        KySerialize::FromXML(child, m_expirationTime);
    return true;
}

Math::KyVector2 KyGeneralMeleeComponent::CurrentPosition() const
{
    // Without an entity the stored position is returned, which makes the next sweep zero-length
    // instead of a jump to some unrelated point.
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return m_previousPosition;
    const Math::KyVector3& position = entity->GetWorldPosition();
    return Math::KyVector2(position.x, position.y);
}

void KyGeneralMeleeComponent::PostInitialize()
{
    if (!m_owner.IsValid())
        return;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        entities->SubscribeToMsg(m_owner, KyGeneralMeleeLocal::kMsgPostTick);
        m_subscribed = true;
    }
    // Seeds the sweep start. Without this the first sweep would run from the member's initial
    // value to wherever the entity was spawned.
    m_previousPosition = CurrentPosition();
}

void KyGeneralMeleeComponent::EndSweep()
{
    KyArmoryMessage::EndMeleeSweepAttack(m_owner, m_owner, m_expirationTime);
}

void KyGeneralMeleeComponent::RemoveEntity()
{
    // The handle is copied before the base class tears down, so the closing sweep message below
    // does not depend on what m_owner holds by then.
    const KyEntityHandle owner = m_owner;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
        entities->UnSubscribeToMsg(owner, KyGeneralMeleeLocal::kMsgPostTick);
    m_subscribed = false;
    KyComponentBase::RemoveEntity();
    KyArmoryMessage::EndMeleeSweepAttack(owner, owner, m_expirationTime);
}

int32_t KyGeneralMeleeComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case KyGeneralMeleeLocal::kMsgPostTick:
    {
        // When the message's bool result is set, the stored position stays put, so the next sweep
        // also covers the distance moved in between.
        if (message.GetResult<bool>())
            return kMsgResultNotHandled;
        if (!m_owner.IsValid() || !m_enabled)
            return kMsgResultHandled;
        const Math::KyVector2 position = CurrentPosition();
        // Example: stored x 10 and present x 14 ask for a sweep from 10 to 14, and the next tick
        // starts at 14. With no attack name nothing is asked for, but the position still advances.
        if (m_meleeAttackName.Length() > 0)
            KyArmoryMessage::RequestMeleeSweepAttack(m_owner, m_meleeAttackName.CStr(), position, m_previousPosition,
                                                     m_extraDamage, m_allowDeflect, m_expirationTime);
        m_previousPosition = position;
        return kMsgResultHandled;
    }
    case KyGeneralMeleeLocal::kMsgEnableMelee:
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        const bool enable = message.GetArgument<bool>();
        // Only a real change acts. Switching off closes the running sweep; switching on reseeds
        // the start, because disabled ticks do not update it and the first sweep would otherwise
        // span the whole way travelled while disabled.
        if (!enable && m_enabled)
            EndSweep();
        else if (enable && !m_enabled)
            m_previousPosition = CurrentPosition();
        m_enabled = enable;
        return kMsgResultHandled;
    }
    case KyGeneralMeleeLocal::kMsgDealDirectDamage:
    {
        // A direct strike needs an attack name but does not look at m_enabled, so it works while
        // sweeps are off.
        if (m_meleeAttackName.Length() == 0)
            return kMsgResultNoMatch;
        // The target may come by value or by pointer; a pointer, when present, wins.
        KyEntityHandle target = message.GetArgument<KyEntityHandle>();
        if (const KyEntityHandle* pointer = message.GetPointerArgument<KyEntityHandle>())
            target = *pointer;
        KyArmoryMessage::PostGenerateDirectMeleeAttack(m_owner, target, KyHash::Compute(m_meleeAttackName.CStr()),
                                                       0.0f);
        return kMsgResultHandled;
    }
    default:
        return KyComponentBase::HandleMessage(message);
    }
}
