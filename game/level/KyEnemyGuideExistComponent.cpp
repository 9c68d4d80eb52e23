/*
 * Tells the subscribers of NotifyEnemyGuideExist which guide group this entity belongs to, once
 * when the entity is initialised and again at each LevelStart. ReadXml or Clone fills the group,
 * and that has to happen before PostInitialize for the first announcement to carry it. The
 * LevelStart subscription taken in PostInitialize is given back in RemoveEntity.
 */
#include "game/level/KyEnemyGuideExistComponent.h"

#include <tinyxml2.h>

#include <new>

#include "engine/core/KySerialize.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

namespace KyEnemyGuideExistLocal
{
constexpr uint32_t kMsgLevelStart = KyHash::Compute("LevelStart");
constexpr uint32_t kMsgNotify = KyHash::Compute("NotifyEnemyGuideExist");
}  // namespace KyEnemyGuideExistLocal

KY_DEFINE_TYPE_RECORD(KyEnemyGuideExistComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyEnemyGuideExistComponent::Create() { return new (std::nothrow) KyEnemyGuideExistComponent(); }

// The group is the one field this class adds, so it is copied on top of the base clone; a null
// clone is passed on as it is.
KyComponentBase* KyEnemyGuideExistComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
        static_cast<KyEnemyGuideExistComponent*>(copy)->m_group =
            static_cast<const KyEnemyGuideExistComponent*>(source)->m_group;
    return copy;
}

bool KyEnemyGuideExistComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    KyStringFixed<64> name;
    // A missing or empty enemyguidegroup keeps the group as it was, and the component still counts
    // as loaded.
    if (element != nullptr && KySerialize::FromXML(element, "enemyguidegroup", name) && !name.IsEmpty())
        m_group = KyHash(name.CStr());
    return true;
}

void KyEnemyGuideExistComponent::Announce() const
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (!m_group.IsValid() || entities == nullptr)
        return;
    KyEntityMessage notify(KyEnemyGuideExistLocal::kMsgNotify);
    notify.SetArgument<uint32_t>(m_group.GetValue());
    entities->SendMsgToSubscribers(notify);
}

int32_t KyEnemyGuideExistComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != KyEnemyGuideExistLocal::kMsgLevelStart)
        return KyComponentBase::HandleMessage(message);
    Announce();
    return kMsgResultHandled;
}

void KyEnemyGuideExistComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(GetEntityHandle(), KyEnemyGuideExistLocal::kMsgLevelStart);
    // This announcement reaches those already subscribed; the one at LevelStart repeats it for
    // those that subscribe in between.
    Announce();
}

void KyEnemyGuideExistComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(GetEntityHandle(), KyEnemyGuideExistLocal::kMsgLevelStart);
    KyComponentBase::RemoveEntity();
}
