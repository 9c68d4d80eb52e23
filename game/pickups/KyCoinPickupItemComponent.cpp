/*
 * Launches a coin, gives its reward to the collector and then has the owner destroyed.
 * PostInitialize subscribes to the post-tick message, notes the play time and starts the flight; a
 * touch or a remote report later leads to Collect, which only marks the coin, and the next
 * post-tick message removes it. The seed in m_launch ties the machines together: the one with
 * authority draws it, the creation snapshot carries it with the quantity, and the reader computes
 * the same velocity from it.
 */
#include "game/pickups/KyCoinPickupItemComponent.h"

#include <tinyxml2.h>

#include <new>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumGenerator.h"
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
#include "engine/physics/KyComponentCollision.h"
#include "game/online/KyRewardMessage.h"
#include "game/level/KyPickupUtils.h"

namespace
{
constexpr uint32_t kCoinMsgTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kCoinMsgRemote = KyHash::Compute("RemotePickupItem");
constexpr uint32_t kCoinMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kCoinMsgUserData = KyHash::Compute("InformUserData");
constexpr uint32_t kCoinMsgInform = KyHash::Compute("InformPickupCoin");
constexpr uint32_t kCoinMsgStats = KyHash::Compute("PlayerStatsCoinsCollected");

template <class T>
void CoinReadChild(const tinyxml2::XMLElement* element, const char* name, T& value)
{
    if (const tinyxml2::XMLElement* child = element->FirstChildElement(name))
        KySerialize::FromXML(child, value);
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyCoinPickupItemComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyCoinPickupItemComponent::Create() { return new (std::nothrow) KyCoinPickupItemComponent(); }

KyComponentBase* KyCoinPickupItemComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KyCoinPickupItemComponent*>(created);
    const auto* from = static_cast<const KyCoinPickupItemComponent*>(source);
    // The launch bounds are copied one by one instead of the whole Launch, so the source's seed is
    // not taken over and Start can draw a new one for the clone.
    copy->m_pickupSound = from->m_pickupSound;
    copy->m_quantity = from->m_quantity;
    copy->m_launch.min = from->m_launch.min;
    copy->m_launch.max = from->m_launch.max;
    return copy;
}

bool KyCoinPickupItemComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    // A missing element counts as success and leaves the defaults in place: quantity 1 and the
    // bounds declared in Launch.
    if (element == nullptr)
        return true;
    CoinReadChild(element, "pickupsound", m_pickupSound);
    m_launch.ReadXml(element);
    CoinReadChild(element, "quantity", m_quantity);
    return true;
}

Math::KyVector2 KyCoinPickupItemComponent::SpawnVelocity(uint32_t seed, const Math::KyVector2& min,
                                                         const Math::KyVector2& max)
{
    // The generator is local and freshly seeded, so the result depends on nothing but the
    // arguments. With the default bounds, unit draws of 0.5 and 0.25 give x = -5 + 0.5 * 10 = 0
    // and y = -14 + 0.25 * 4 = -13.
    KyRandNumGenerator<KyRandomSeed> random;
    random.Reseed(seed);
    Math::KyVector2 velocity(min.x, min.y);
    // Equal x bounds consume no draw, so y then gets the first one. Machines with different
    // bounds, or a changed order of these two steps, would compute different flights from the same
    // seed.
    if (max.x != min.x)
        velocity.x = min.x + random.RandUnit() * (max.x - min.x);
    if (max.y != min.y)
        velocity.y = min.y + random.RandUnit() * (max.y - min.y);
    return velocity;
}

void KyCoinPickupItemComponent::Launch::ReadXml(const tinyxml2::XMLElement* element)
{
    CoinReadChild(element, "minvelx", min.x);
    CoinReadChild(element, "maxvelx", max.x);
    CoinReadChild(element, "minvely", min.y);
    CoinReadChild(element, "maxvely", max.y);
}

void KyCoinPickupItemComponent::Launch::Apply(const KyComponentBase& component) const
{
    KyEntity* owner = component.GetEntity();
    KyComponentCollision* collision = owner != nullptr ? owner->GetComponent<KyComponentCollision>() : nullptr;
    if (collision != nullptr)
        collision->SetLinearVelocity(SpawnVelocity(seed, min, max));
}

void KyCoinPickupItemComponent::Launch::Start(const KyComponentBase& component)
{
    KyEntity* owner = component.GetEntity();
    if (owner == nullptr)
        return;
    owner->SetEntityFlag(KyEntity::kFlagSkipPeriodicSnapshot, true);
    owner->SetEntityFlag(KyEntity::kFlagUseWorldPosition, false);
    // A remote copy neither draws nor launches here; its seed arrives through FromSnapshot, which
    // calls Apply itself.
    if (owner->GetAuthorityState() != kEntityAuthorityRemote)
    {
        seed = KyRandNumManager::GetInstance()->Draw();
        Apply(component);
    }
}

void KyCoinPickupItemComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    KyPickupUtils::Subscribe(*this, kCoinMsgPostTick, true);
    m_spawnTime = KyPickupUtils::GetLevelPlayTime();
    m_launch.Start(*this);
}

void KyCoinPickupItemComponent::RemoveEntity()
{
    KyPickupUtils::Subscribe(*this, kCoinMsgPostTick, false);
    KyComponentBase::RemoveEntity();
}

void KyCoinPickupItemComponent::Collect(const KyEntityHandle& collector)
{
    Math::KyVector3 position;
    KyPickupUtils::GetOwnerWorldPosition(*this, position);
    // Without an entity manager both messages are skipped, but the sound still plays and the coin
    // is still marked.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage inform(kCoinMsgInform);
        inform.SetArgument(&position);
        inform.SetResult(m_quantity);
        entities->SendMsg(collector, inform);
        KyEntityMessage stats(kCoinMsgStats);
        stats.SetArgument(collector);
        stats.SetResult(m_quantity);
        entities->SendMsgToSubscribers(stats);
    }
    KyPickupUtils::PlayPickupSound(*this, m_pickupSound.CStr());
    // Destruction waits for the post-tick message because the caller still needs the entity:
    // CollectOnTouch reads its handle after Collect returns.
    m_collected = true;
}

int32_t KyCoinPickupItemComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kCoinMsgTrigger:
        return IsCollectingTouch(message) ? CollectOnTouch(message) : kMsgResultNotHandled;
    case kCoinMsgRemote:
        return CollectOnRemoteReport(message);
    case kCoinMsgPostTick:
        RemoveIfCollected();
        return kMsgResultHandled;
    case kCoinMsgUserData:
        // User data of another type leaves the quantity as it was, and the message still counts as
        // handled.
        if (const UserData* data = message.Argument().Cast<UserData>())
        {
            m_quantity = data->m_quantity;
            if (data->m_announce)
                KyRewardMessage::InformRewardCreated(KyRewardData::kTypeCoin, m_quantity);
        }
        return kMsgResultHandled;
    default:
        return KyCollectablePickupComponent::HandleMessage(message);
    }
}

bool KyCoinPickupItemComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    // Other modes write nothing and still succeed. The order, seed before quantity, must match the
    // eight bytes FromSnapshot reads.
    if (mode == 2)
    {
        stream.WriteU32(m_launch.seed);
        stream.WriteU32(m_quantity);
    }
    return true;
}

bool KyCoinPickupItemComponent::FromSnapshot(KyInputStream& stream)
{
    uint8_t bytes[8];
    // A short read returns before any field changes, so the coin keeps its seed, quantity and
    // velocity.
    if (!KyPickupUtils::ReadExact(stream, bytes, sizeof(bytes)))
        return false;
    m_launch.seed = KyPickupUtils::U32At(bytes);
    m_quantity = KyPickupUtils::U32At(bytes + 4);
    m_launch.Apply(*this);
    KyRewardMessage::InformRewardCreated(KyRewardData::kTypeCoin, m_quantity);
    return true;
}
