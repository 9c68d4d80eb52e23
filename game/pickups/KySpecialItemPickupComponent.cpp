/*
 * Runs a special item pickup through entity messages: touches and remote reports go to the
 * collecting code of the base class, and each post-tick message lets the base remove a collected
 * item. Collect marks the pickup and sends its loot record to the collector. That record is filled
 * either by the setters or by FromSnapshot, so ToSnapshot and FromSnapshot must agree on every
 * byte.
 */
#include "game/pickups/KySpecialItemPickupComponent.h"

#include <tinyxml2.h>

#include <cstring>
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
#include "game/online/KyRewardMessage.h"
#include "game/data/KyDropRateUtils.h"
#include "game/level/KyPickupUtils.h"

namespace
{
constexpr uint32_t kSpecialMsgTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kSpecialMsgRemote = KyHash::Compute("RemotePickupItem");
constexpr uint32_t kSpecialMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kSpecialMsgAcquired = KyHash::Compute("InformSpecialItemAcquired");

// A missing element leaves the text as it was, which makes both sounds optional.
void SpecialReadText(const tinyxml2::XMLElement* element, const char* name, KyStringFixed<64>& out)
{
    if (const tinyxml2::XMLElement* child = element->FirstChildElement(name))
        KySerialize::FromXML(child, out);
}

}  // namespace

KY_DEFINE_TYPE_RECORD(KySpecialItemPickupComponent, KyComponentBase::GetStaticType())

KySpecialItemPickupComponent::KySpecialItemPickupComponent(int32_t priority) : KyCollectablePickupComponent(priority)
{
    // Kind -1 and an invalid UUID mark a record that neither the setters nor a snapshot has filled
    // yet.
    m_info.itemKind = -1;
    std::memset(m_info.uuid.m_data, 0, sizeof(m_info.uuid.m_data));
    m_info.uuid.m_valid = false;
}

// A failed allocation gives null here instead of throwing.
KyComponentBase* KySpecialItemPickupComponent::Create() { return new (std::nothrow) KySpecialItemPickupComponent(); }

KyComponentBase* KySpecialItemPickupComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KySpecialItemPickupComponent*>(created);
    const auto* from = static_cast<const KySpecialItemPickupComponent*>(source);
    // Only the sounds read from XML are copied. The item record is not, so each clone needs its
    // own kind, tiers and UUID.
    copy->m_pickupSound = from->m_pickupSound;
    copy->m_spawnSound = from->m_spawnSound;
    return copy;
}

bool KySpecialItemPickupComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element != nullptr)
    {
        SpecialReadText(element, "spawnsound", m_spawnSound);
        SpecialReadText(element, "pickupsound", m_pickupSound);
    }
    return true;
}

void KySpecialItemPickupComponent::SetKind(int32_t kind)
{
    // The draw is made once and its result stored, so the snapshot carries the drawn kind and not
    // -1.
    m_info.itemKind = kind != -1 ? kind : KyDropRateUtils::ChooseRandomRewardKind(*KyRandNumManager::GetInstance());
}

void KySpecialItemPickupComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    // HandleMessage relies on this subscription to remove a collected pickup; RemoveEntity ends
    // it.
    KyPickupUtils::Subscribe(*this, kSpecialMsgPostTick, true);
    m_spawnTime = KyPickupUtils::GetLevelPlayTime();
}

void KySpecialItemPickupComponent::RemoveEntity()
{
    KyPickupUtils::Subscribe(*this, kSpecialMsgPostTick, false);
    KyComponentBase::RemoveEntity();
}

void KySpecialItemPickupComponent::Collect(const KyEntityHandle& collector)
{
    // Set before the sound and the message, so that code they reach already finds the pickup
    // collected.
    m_collected = true;
    KyPickupUtils::PlayPickupSound(*this, m_pickupSound.CStr());
    Math::KyVector3 position;
    KyPickupUtils::GetOwnerWorldPosition(*this, position);
    KySpecialLootInfoDataType copy = m_info;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage acquired(kSpecialMsgAcquired);
        // The record and the position are passed as pointers to locals, so a receiver must copy
        // what it wants to keep. The position travels in the message's result slot.
        acquired.SetArgument(static_cast<const KySpecialLootInfoDataType*>(&copy));
        acquired.SetResult(&position);
        entities->SendMsg(collector, acquired);
    }
}

int32_t KySpecialItemPickupComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kSpecialMsgTrigger:
    {
        // Without an entity manager Collect could not tell the collector, so the touch is refused
        // before the pickup is marked.
        if (!IsCollectingTouch(message) || KyEntityMgr::PeekInstance() == nullptr)
            return kMsgResultNotHandled;
        return CollectOnTouch(message);
    }
    case kSpecialMsgRemote:
        return CollectOnRemoteReport(message);
    case kSpecialMsgPostTick:
        RemoveIfCollected();
        return kMsgResultHandled;
    default:
        return KyCollectablePickupComponent::HandleMessage(message);
    }
}

bool KySpecialItemPickupComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    // Only mode 2 writes the record; for other modes nothing goes into the stream.
    if (mode != 2)
        return false;
    // The layout is kind at byte 0, tiers at 1 and 5, UUID from 9 to 24 and its flag at 25, 26
    // bytes in all. The kind has one byte: -1 would arrive as 255, so it must be set before the
    // snapshot is taken.
    stream.WriteU8(uint8_t(m_info.itemKind));
    stream.WriteU32(uint32_t(m_info.minTierDelta));
    stream.WriteU32(uint32_t(m_info.maxTierDelta));
    for (uint8_t byte : m_info.uuid.m_data)
        stream.WriteU8(byte);
    stream.WriteU8(m_info.uuid.m_valid ? 1 : 0);
    return true;
}

bool KySpecialItemPickupComponent::FromSnapshot(KyInputStream& stream)
{
    uint8_t bytes[kSnapshotSize];
    // All bytes are read before m_info is touched, so a short stream leaves the record unchanged.
    if (!KyPickupUtils::ReadExact(stream, bytes, kSnapshotSize))
        return false;
    m_info.itemKind = bytes[0];
    // The cast back restores the sign: a tier of -1 travels as 4294967295 and is -1 again here.
    m_info.minTierDelta = int32_t(KyPickupUtils::U32At(bytes + 1));
    m_info.maxTierDelta = int32_t(KyPickupUtils::U32At(bytes + 5));
    std::memcpy(m_info.uuid.m_data, bytes + 9, sizeof(m_info.uuid.m_data));
    m_info.uuid.m_valid = bytes[25] != 0;
    KyRewardMessage::InformRewardCreated(KyRewardData::kTypeSpecialLoot, 1);
    return true;
}
