/*
 * Turns a collected paper into intel for the level. Touches and remote reports go to the base
 * class's collecting methods; Collect asks the collector for a bonus, broadcasts where the paper
 * was taken and how much was acquired, then requests the sound. It only sets m_collected, and the
 * removal follows at PostTick. The game mode and "all gathered" messages set the same flag without
 * going through Collect, so those papers credit nothing.
 */
#include "game/pickups/KyIntelPickupComponent.h"

#include <tinyxml2.h>

#include <algorithm>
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
#include "game/online/KySoundMessage.h"
#include "game/level/KyPickupUtils.h"

namespace
{
constexpr uint32_t kIntelMsgTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kIntelMsgRemote = KyHash::Compute("RemotePickupItem");
constexpr uint32_t kIntelMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kIntelMsgGameMode = KyHash::Compute("GameModeChanged");
constexpr uint32_t kIntelMsgAllGathered = KyHash::Compute("AllIntelPapersGathered");
constexpr uint32_t kIntelMsgBonus = KyHash::Compute("QueryDeltaIntelPerPickup");
constexpr uint32_t kIntelMsgTaken = KyHash::Compute("InformIntelPickupTaken");
constexpr uint32_t kIntelMsgAcquired = KyHash::Compute("InformIntelAcquired");
// PostInitialize and RemoveEntity both walk this list, so an id added here is subscribed and
// unsubscribed alike.
constexpr uint32_t kIntelSubscriptions[] = {kIntelMsgPostTick, kIntelMsgGameMode, kIntelMsgAllGathered};
constexpr int32_t kIntelGameModeWithoutIntel = 2;
}  // namespace

KY_DEFINE_TYPE_RECORD(KyIntelPickupComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyIntelPickupComponent::Create() { return new (std::nothrow) KyIntelPickupComponent(); }

// Only the sound name is copied here. The intel value is set apart from it, by SetIntelValue or
// from a snapshot.
KyComponentBase* KyIntelPickupComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created != nullptr)
        static_cast<KyIntelPickupComponent*>(created)->m_pickupSound =
            static_cast<const KyIntelPickupComponent*>(source)->m_pickupSound;
    return created;
}

bool KyIntelPickupComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element != nullptr)
        if (const tinyxml2::XMLElement* child = element->FirstChildElement("pickupsound"))
            KySerialize::FromXML(child, m_pickupSound);
    return true;
}

void KyIntelPickupComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    // The base is initialised before the subscriptions; RemoveEntity undoes them in the opposite
    // order, ahead of the base.
    for (uint32_t id : kIntelSubscriptions)
        KyPickupUtils::Subscribe(*this, id, true);
    m_spawnTime = KyPickupUtils::GetLevelPlayTime();
}

void KyIntelPickupComponent::RemoveEntity()
{
    for (uint32_t id : kIntelSubscriptions)
        KyPickupUtils::Subscribe(*this, id, false);
    KyComponentBase::RemoveEntity();
}

// The bonus is a percentage on top of a full share. For a paper worth 4, a bonus of 25 gives a
// share of 1.25 and 5 intel; a bonus of -100 would give 0, so the share is held at 0.015625 and
// 0.0625 intel is acquired.
void KyIntelPickupComponent::Collect(const KyEntityHandle& collector)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    float share = 1.0f;
    if (entities != nullptr && collector.IsValid())
    {
        KyEntityMessage bonus(kIntelMsgBonus);
        bonus.SetResult(0.0f);
        entities->SendMsg(collector, bonus);
        // The answer counts only if the collector handled the query; otherwise the share stays at
        // 1.
        if (bonus.HasFlag(KyEntityMessage::kFlagHandled))
            share = std::max(1.0f + bonus.GetResult<float>() / 100.0f, kMinShare);
    }
    if (entities != nullptr)
    {
        // Without an entity there is no position to report, but the intel below is still credited.
        if (GetEntity() != nullptr)
        {
            Math::KyVector3 position;
            KyPickupUtils::GetOwnerWorldPosition(*this, position);
            KyEntityMessage taken(kIntelMsgTaken);
            taken.SetArgument(&position);
            entities->SendMsgToSubscribers(taken);
        }
        KyEntityMessage acquired(kIntelMsgAcquired);
        acquired.SetArgument(share * m_intelValue);
        acquired.SetResult(collector);
        entities->SendMsgToSubscribers(acquired);
    }
    // An empty name requests no sound. The play handle is dropped because nothing here refers to
    // the sound again.
    if (!m_pickupSound.IsEmpty())
    {
        KySoundPlayHandle ignored;
        KySoundMessage::RequestPlaySound(ignored, collector, collector, m_pickupSound.CStr(), true, false, true);
    }
    // Set even without an entity manager; the entity itself stays until PostTick, so the current
    // message can finish first.
    m_collected = true;
}

int32_t KyIntelPickupComponent::OnTrigger(const KyEntityMessage& message)
{
    // A refused touch leaves the paper lying for the next one.
    if (!IsCollectingTouch(message) || KyEntityMgr::PeekInstance() == nullptr)
        return kMsgResultNotHandled;
    return CollectOnTouch(message);
}

int32_t KyIntelPickupComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kIntelMsgTrigger:
        return OnTrigger(message);
    case kIntelMsgRemote:
        return CollectOnRemoteReport(message);
    case kIntelMsgPostTick:
        RemoveIfCollected();
        return kMsgResultHandled;
    // The flag is set directly instead of through Collect, so neither intel nor sound results. A
    // paper already removed is not marked again.
    case kIntelMsgGameMode:
        // Without intel in play a paper just goes.
        if (message.GetInt32Argument() == kIntelGameModeWithoutIntel && !m_removed)
            m_collected = true;
        return kMsgResultHandled;
    case kIntelMsgAllGathered:
        // Set on the message itself, so the sender can see that a paper heard it, even one that is
        // already removed.
        message.SetFlag(KyEntityMessage::kFlagHandled);
        if (!m_removed)
            m_collected = true;
        return kMsgResultHandled;
    default:
        return KyCollectablePickupComponent::HandleMessage(message);
    }
}

bool KyIntelPickupComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    // The value is written for mode 2 only; other modes return false and write nothing.
    if (mode != 2)
        return false;
    KyPickupUtils::WriteFloat(stream, m_intelValue);
    return true;
}

bool KyIntelPickupComponent::FromSnapshot(KyInputStream& stream)
{
    // Read into a buffer first, so a stream that ends early leaves the old value in place.
    uint8_t bytes[4];
    if (!KyPickupUtils::ReadExact(stream, bytes, sizeof(bytes)))
        return false;
    m_intelValue = KyPickupUtils::FloatAt(bytes);
    return true;
}
