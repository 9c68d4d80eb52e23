/*
 * Handles loot pickups from spawn to removal, with a mission boost as a variant that changes the
 * reward step. The loot record comes after creation, by SetData or by snapshot, and both paths run
 * OnDataArrived. A touch or a remote report leads to Collect, which marks the pickup and calls the
 * virtual OnPickedUp; PostTick then removes it. The collector is sent a handle, not the record,
 * and queries the record back through HandleMessage.
 */
#include "game/pickups/KyPickupItemComponent.h"

#include <tinyxml2.h>

#include <new>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/online/KyRewardMessage.h"
#include "game/level/KyPickupUtils.h"

namespace
{
constexpr uint32_t kPickupMsgTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kPickupMsgRemote = KyHash::Compute("RemotePickupItem");
constexpr uint32_t kPickupMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kPickupMsgSetData = KyHash::Compute("PickupItemData.SetData");
constexpr uint32_t kPickupMsgQueryData = KyHash::Compute("PickupItemData.QueryData");
constexpr uint32_t kPickupMsgInform = KyHash::Compute("InformPickupItem");

void PickupReadText(const tinyxml2::XMLElement* element, const char* name, KyStringFixed<64>& out)
{
    if (const tinyxml2::XMLElement* child = element->FirstChildElement(name))
        KySerialize::FromXML(child, out);
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyPickupItemComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyPickupItemComponent::Create() { return new (std::nothrow) KyPickupItemComponent(); }

KyComponentBase* KyPickupItemComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created != nullptr)
        static_cast<KyPickupItemComponent*>(created)->CopySettingsFrom(*static_cast<const KyPickupItemComponent*>(source));
    return created;
}

// Takes only what ReadXml fills. m_data stays out, because it describes one pickup in the level.
// Both Clone methods share this, so a new setting must be added here to reach clones of either
// type.
void KyPickupItemComponent::CopySettingsFrom(const KyPickupItemComponent& other)
{
    m_spawnSound = other.m_spawnSound;
    m_pickupSound = other.m_pickupSound;
}

bool KyPickupItemComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element != nullptr)
    {
        PickupReadText(element, "spawnsound", m_spawnSound);
        PickupReadText(element, "pickupsound", m_pickupSound);
    }
    return true;
}

void KyPickupItemComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    // RemoveIfCollected is called from PostTick, so without this subscription a collected pickup
    // would stay in the level. RemoveEntity takes the subscription back.
    KyPickupUtils::Subscribe(*this, kPickupMsgPostTick, true);
    KyPickupUtils::PlayPickupSound(*this, m_spawnSound.CStr());
    m_spawnTime = KyPickupUtils::GetLevelPlayTime();
}

void KyPickupItemComponent::RemoveEntity()
{
    KyPickupUtils::Subscribe(*this, kPickupMsgPostTick, false);
    KyComponentBase::RemoveEntity();
}

void KyPickupItemComponent::OnPickedUp(const KyEntityHandle& collector)
{
    if (GetEntity() == nullptr)
        return;
    Math::KyVector3 position;
    KyPickupUtils::GetOwnerWorldPosition(*this, position);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage inform(kPickupMsgInform);
        // The handle lets KyPickupCollection::HandlePlayerMessage query the record while it
        // handles the message, so the pickup must still exist and answer QueryData at this point.
        inform.SetArgument(GetEntityHandle());
        inform.SetResult(&position);
        entities->SendMsg(collector, inform);
    }
    KyPickupUtils::PlayPickupSound(*this, m_pickupSound.CStr());
}

int32_t KyPickupItemComponent::OnTrigger(const KyEntityMessage& message)
{
    return IsCollectingTouch(message) ? CollectOnTouch(message, false) : kMsgResultNotHandled;
}

// Expects m_data to be filled already. Each arrival reports one created loot reward, so a record
// set twice is reported twice.
void KyPickupItemComponent::OnDataArrived()
{
    KyPickupUtils::RequestVacuumIfAsked(*this, m_data);
    KyRewardMessage::InformRewardCreated(KyRewardData::kTypeLoot, 1);
}

int32_t KyPickupItemComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kPickupMsgTrigger:
        return OnTrigger(message);
    case kPickupMsgRemote:
        return CollectOnRemoteReport(message);
    case kPickupMsgPostTick:
    {
        KyEntity* owner = GetEntity();
        // A true flag in the message's result puts the removal off. m_collected stays set
        // meanwhile, so a later PostTick without the flag can remove the pickup.
        if (owner == nullptr || message.GetResult<bool>())
            return kMsgResultNotHandled;
        RemoveIfCollected();
        return kMsgResultHandled;
    }
    case kPickupMsgSetData:
        // A message without a payload keeps the old record and skips OnDataArrived, yet is still
        // answered as handled.
        if (const KyPickupItemData* data = message.GetPointerArgument<KyPickupItemData>())
        {
            m_data = *data;
            OnDataArrived();
        }
        return kMsgResultHandled;
    case kPickupMsgQueryData:
        KyPickupUtils::AnswerDataQuery(message, m_data);
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

bool KyPickupItemComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    // Only mode 2 writes a record; every other mode writes nothing and returns false.
    if (mode != 2)
        return false;
    KyPickupUtils::WriteItemData(stream, m_data);
    return true;
}

bool KyPickupItemComponent::FromSnapshot(KyInputStream& stream)
{
    // A truncated record is refused whole: the pickup keeps its data.
    if (!KyPickupUtils::ReadItemData(stream, m_data))
        return false;
    OnDataArrived();
    return true;
}

// --- Mission boost ------------------------------------------------------

KY_DEFINE_TYPE_RECORD(KyMissionBoostPickupItemComponent, KyPickupItemComponent::GetStaticType())

KyComponentBase* KyMissionBoostPickupItemComponent::Create()
{
    return new (std::nothrow) KyMissionBoostPickupItemComponent();
}

KyComponentBase* KyMissionBoostPickupItemComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created != nullptr)
        static_cast<KyMissionBoostPickupItemComponent*>(created)->CopySettingsFrom(
            *static_cast<const KyPickupItemComponent*>(source));
    return created;
}

// Replaces the base step and sends no InformPickupItem, so this pickup's record is not credited
// through HandlePlayerMessage. Collect has already set m_collected, so the removal runs as for
// other loot.
void KyMissionBoostPickupItemComponent::OnPickedUp(const KyEntityHandle&)
{
    if (GetEntity() != nullptr)
        KyPickupUtils::PlayPickupSound(*this, m_pickupSound.CStr());
}
