/*
 * Takes a coin from launch to removal. PostInitialize subscribes to PostTick and starts the
 * launch, a touch or a remote report leads to Collect, and the removal waits for PostTick. The
 * loot record arrives by message or by snapshot, and both ways end in the same vacuum request. The
 * snapshot pairs that record with the launch seed, from which the reading side applies the flight
 * again.
 */
#include "game/pickups/KyMothershipCoinPickupItemComponent.h"

#include <tinyxml2.h>

#include <new>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/actors/KyCharacterCombat_local.h"
#include "game/pickups/KyCoinPickupItemComponent.h"
#include "game/level/KyPickupUtils.h"

namespace
{
// The ids used as case labels in HandleMessage have to be compile-time constants, and two names
// with the same hash would stop the build as duplicate labels.
constexpr uint32_t kMsCoinMsgTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kMsCoinMsgRemote = KyHash::Compute("RemotePickupItem");
constexpr uint32_t kMsCoinMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kMsCoinMsgSetData = KyHash::Compute("PickupItemData.SetData");
constexpr uint32_t kMsCoinMsgQueryData = KyHash::Compute("PickupItemData.QueryData");
constexpr uint32_t kMsCoinMsgInform = KyHash::Compute("InformPickupMothershipCoin");
}  // namespace

KY_DEFINE_TYPE_RECORD(KyMothershipCoinPickupItemComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyMothershipCoinPickupItemComponent::Create()
{
    return new (std::nothrow) KyMothershipCoinPickupItemComponent();
}

// Copies only what ReadXml fills: the sound and the launch bounds. The seed and the loot record
// belong to one coin in the level and are left out, so a new XML setting must be added here to
// reach clones.
KyComponentBase* KyMothershipCoinPickupItemComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KyMothershipCoinPickupItemComponent*>(created);
    const auto* from = static_cast<const KyMothershipCoinPickupItemComponent*>(source);
    copy->m_pickupSound = from->m_pickupSound;
    copy->m_launch.min = from->m_launch.min;
    copy->m_launch.max = from->m_launch.max;
    return copy;
}

// A null element or a missing pickupsound child is no error: the sound keeps its current value and
// the result is still true.
bool KyMothershipCoinPickupItemComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("pickupsound"))
        KySerialize::FromXML(child, m_pickupSound);
    m_launch.ReadXml(element);
    return true;
}

void KyMothershipCoinPickupItemComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    KyPickupUtils::Subscribe(*this, kMsCoinMsgPostTick, true);
    m_spawnTime = KyPickupUtils::GetLevelPlayTime();
    m_launch.Start(*this);
}

void KyMothershipCoinPickupItemComponent::RemoveEntity()
{
    KyPickupUtils::Subscribe(*this, kMsCoinMsgPostTick, false);
    KyComponentBase::RemoveEntity();
}

void KyMothershipCoinPickupItemComponent::Collect(const KyEntityHandle& collector)
{
    Math::KyVector3 position;
    KyPickupUtils::GetOwnerWorldPosition(*this, position);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage inform(kMsCoinMsgInform);
        // The message carries a pointer to a local variable, so a receiver must copy the position
        // during SendMsg and not keep the pointer.
        inform.SetArgument(&position);
        entities->SendMsg(collector, inform);
    }
    m_collected = true;
    KyPickupUtils::PlayPickupSound(*this, m_pickupSound.CStr());
}

int32_t KyMothershipCoinPickupItemComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kMsCoinMsgTrigger:
        return IsCollectingTouch(message) ? CollectOnTouch(message) : kMsgResultNotHandled;
    case kMsCoinMsgRemote:
        return CollectOnRemoteReport(message);
    case kMsCoinMsgPostTick:
        RemoveIfCollected();
        return kMsgResultHandled;
    case kMsCoinMsgSetData:
        if (const KyPickupItemData* data = message.GetPointerArgument<KyPickupItemData>())
        {
            m_data = *data;
            KyPickupUtils::RequestVacuumIfAsked(*this, m_data);
        }
        return kMsgResultHandled;
    case kMsCoinMsgQueryData:
        KyPickupUtils::AnswerDataQuery(message, m_data);
        return kMsgResultHandled;
    default:
        return KyCollectablePickupComponent::HandleMessage(message);
    }
}

bool KyMothershipCoinPickupItemComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    if (mode != 2)
        return false;
    stream.WriteU32(m_launch.seed);
    KyPickupUtils::WriteItemData(stream, m_data);
    return true;
}

// Reads in the order ToSnapshot writes, seed first and record second. Both go into locals and are
// committed only when both reads succeed: a stream that ends after two seed bytes returns false
// with m_launch and m_data unchanged.
bool KyMothershipCoinPickupItemComponent::FromSnapshot(KyInputStream& stream)
{
    uint8_t seed[4];
    KyPickupItemData data;
    if (!KyPickupUtils::ReadExact(stream, seed, sizeof(seed)) || !KyPickupUtils::ReadItemData(stream, data))
        return false;
    m_launch.seed = KyPickupUtils::U32At(seed);
    m_data = data;
    // Apply needs the new seed in place and the vacuum request needs the new record, so both
    // assignments come first.
    m_launch.Apply(*this);
    KyPickupUtils::RequestVacuumIfAsked(*this, m_data);
    return true;
}
