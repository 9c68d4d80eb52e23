/*
 * Counts the currency of a level and gathers the guide ids of its enemies, both driven by entity
 * messages. Each component subscribes its entity in PostInitialize and unsubscribes in
 * RemoveEntity, and HandleMessage sorts what arrives by hashed message name, leaving the rest to
 * the base class. Currency changes run through one inform step that also marks the value for the
 * next snapshot. The guide set is plain local state without a lock or a snapshot.
 */
#include "game/mission/KyLevelTrackerComponents.h"

#include <iterator>
#include <new>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/mission/KyLevelTrackerComponents_local.h"
#include "game/mission/hud/KyLevelHudParticleComponent.h"

void KyTrackerSubscribe(const KyEntityHandle& handle, const uint32_t* ids, size_t count, bool subscribe)
{
    // Without a manager the call is dropped and not repeated later, so the manager has to exist
    // when a component's PostInitialize runs.
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
    {
        if (subscribe)
            entities->SubscribeToMsg(handle, ids[i]);
        else
            entities->UnSubscribeToMsg(handle, ids[i]);
    }
}

namespace CurrencyTracker
{
constexpr uint32_t kLevelLoaded = KyHash::Compute("InformLevelLoaded");
constexpr uint32_t kPickupTaken = KyHash::Compute("InformPickupTaken");
constexpr uint32_t kQuery = KyHash::Compute("QueryCurrentLevelCurrency");
constexpr uint32_t kSubtract = KyHash::Compute("SubtractCurrentLevelCurrency");
constexpr uint32_t kInform = KyHash::Compute("InformCurrency");
// The same list serves subscribing and unsubscribing, so a new branch in HandleMessage needs its
// id here too. kInform is left out because the component sends it and does not handle it.
constexpr uint32_t kMessages[] = {kLevelLoaded, kPickupTaken, kQuery, kSubtract};
// The worth of one picked-up currency unit.
constexpr uint64_t kUnitValue = 1;
}  // namespace CurrencyTracker

KY_DEFINE_TYPE_RECORD(KyCurrencyTrackerComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyCurrencyTrackerComponent::Create() { return new (std::nothrow) KyCurrencyTrackerComponent(); }

KyComponentBase* KyCurrencyTrackerComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyCurrencyTrackerComponent::Subscribe(bool subscribe)
{
    KyTrackerSubscribe(GetEntityHandle(), CurrencyTracker::kMessages, std::size(CurrencyTracker::kMessages),
                       subscribe);
}

void KyCurrencyTrackerComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    Subscribe(true);
}

void KyCurrencyTrackerComponent::RemoveEntity()
{
    // Mirrors PostInitialize: the subscriptions end before the base class handles the removal.
    Subscribe(false);
    KyComponentBase::RemoveEntity();
}

uint64_t KyCurrencyTrackerComponent::GetCurrency() const
{
    KyScopedLock lock(m_lock);
    return m_currency;
}

uint32_t KyCurrencyTrackerComponent::GetPickups() const
{
    KyScopedLock lock(m_lock);
    return m_pickups;
}

// Call with the lock held, after m_currency has its new value. Setting m_changed here means that
// whatever is announced locally also goes into the next snapshot.
void KyCurrencyTrackerComponent::InformCurrencyLocked()
{
    m_changed = 1;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage inform(CurrencyTracker::kInform);
        // The argument is the address of m_currency and not a copy, which is why the lock stays
        // held during the send. A subscriber that kept the pointer would later read the value
        // without the lock.
        inform.SetArgument<const uint64_t*>(&m_currency);
        entities->SendMsgToSubscribers(inform);
    }
}

void KyCurrencyTrackerComponent::AddCurrency(uint64_t amount, uint32_t pickups)
{
    KyScopedLock lock(m_lock);
    m_currency += amount;
    m_pickups += pickups;
    InformCurrencyLocked();
}

void KyCurrencyTrackerComponent::SubtractCurrency(int64_t amount)
{
    KyScopedLock lock(m_lock);
    // A negative amount would add currency: it is refused and the amount stays.
    if (amount < 0)
        return;
    const uint64_t take = static_cast<uint64_t>(amount);
    // The comparison comes before the subtraction because the values are unsigned and would wrap:
    // taking 50 from 30 leaves 0, taking 20 from 30 leaves 10.
    m_currency = m_currency >= take ? m_currency - take : 0;
    InformCurrencyLocked();
}

int32_t KyCurrencyTrackerComponent::HandleMessage(KyEntityMessage& message)
{
    using namespace CurrencyTracker;
    const uint32_t id = message.GetId();
    if (id == kLevelLoaded)
    {
        KyScopedLock lock(m_lock);
        m_currency = 0;
        InformCurrencyLocked();
        return kMsgResultHandled;
    }
    if (id == kPickupTaken)
    {
        // The pickup code sends its record by value, the loot HUD path by pointer.
        int32_t kind = 0;
        // Both values stay 0 when the argument has neither form; the test below then adds nothing,
        // yet the message still counts as handled.
        int32_t amount = 0;
        if (const KyPickupTakenInfo* info = message.Argument().Cast<KyPickupTakenInfo>())
        {
            kind = info->kind;
            amount = info->value;
        }
        else if (const KyLootHudParticleStruct* loot = message.GetPointerArgument<KyLootHudParticleStruct>())
        {
            kind = loot->kind;
            amount = loot->amount;
        }
        // The sign test must precede the conversion to unsigned, where -1 would become a huge
        // amount. A pickup of 5 adds 5 to the currency and 5 to the pickup count.
        if (kind == kCurrencyPickupKind && amount > 0)
            AddCurrency(kUnitValue * uint64_t(amount), uint32_t(amount));
        return kMsgResultHandled;
    }
    if (id == kQuery)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // The asker passes the address where the answer goes. GetCurrency takes the lock itself,
        // so this branch must not hold it already.
        if (int64_t* answer = message.GetArgument<int64_t*>())
            *answer = static_cast<int64_t>(GetCurrency());
        return kMsgResultHandled;
    }
    if (id == kSubtract)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // The amount comes by value, and the sender is not told how much was really taken when the
        // currency ran out.
        SubtractCurrency(message.GetArgument<int64_t>());
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

bool KyCurrencyTrackerComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    if (GetSerial() == 0)
        return false;
    KyScopedLock lock(m_lock);
    // Mode 0 writes in any case; other modes write only after a change. Either way the flag is
    // cleared, so one change is written once in those modes.
    if (mode == 0 || m_changed != 0)
    {
        stream.WriteU8(static_cast<uint8_t>(GetSerial()));
        stream.WriteU64(m_currency);
        stream.WriteU32(m_pickups);
        m_changed = 0;
    }
    return true;
}

bool KyCurrencyTrackerComponent::FromSnapshot(KyInputStream& stream)
{
    // Both values are read before any comparison so that the stream advances by the same amount
    // whether or not something changed. The order must match ToSnapshot; its leading serial byte
    // is not read here.
    const uint64_t currency = stream.ReadU64();
    const uint32_t pickups = stream.ReadU32();
    KyScopedLock lock(m_lock);
    // Subscribers hear only of a real difference, so repeated snapshots with the same value stay
    // silent.
    if (currency != m_currency)
    {
        m_currency = currency;
        InformCurrencyLocked();
        // InformCurrencyLocked has just set the flag; clearing it keeps a received value from
        // being written out again as a local change.
        m_changed = 0;
    }
    m_pickups = pickups;
    return true;
}

namespace GuideTracker
{
constexpr uint32_t kNotify = KyHash::Compute("NotifyEnemyGuideExist");
constexpr uint32_t kCollect = KyHash::Compute("CollectEnemyGuideExistSet");
constexpr uint32_t kMessages[] = {kNotify, kCollect};
constexpr uint32_t kInvalidId = 0xFFFFFFFFu;
}  // namespace GuideTracker

KY_DEFINE_TYPE_RECORD(KyEnemyGuideExistTrackerComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyEnemyGuideExistTrackerComponent::Create()
{
    return new (std::nothrow) KyEnemyGuideExistTrackerComponent();
}

KyComponentBase* KyEnemyGuideExistTrackerComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyEnemyGuideExistTrackerComponent::Subscribe(bool subscribe)
{
    KyTrackerSubscribe(GetEntityHandle(), GuideTracker::kMessages, std::size(GuideTracker::kMessages), subscribe);
}

void KyEnemyGuideExistTrackerComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    Subscribe(true);
}

void KyEnemyGuideExistTrackerComponent::RemoveEntity()
{
    Subscribe(false);
    KyComponentBase::RemoveEntity();
}

int32_t KyEnemyGuideExistTrackerComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == GuideTracker::kNotify)
    {
        const uint32_t guide = message.GetArgument<uint32_t>();
        // The map serves as a set: a guide reported twice still has one entry, and the invalid id
        // is kept out.
        if (guide != GuideTracker::kInvalidId)
            m_set[guide] = 1;
        return kMsgResultHandled;
    }
    if (id == GuideTracker::kCollect)
    {
        GuideSet* asker = message.GetArgument<GuideSet*>();
        // The assignment replaces what the asker's set held and does not merge into it. The
        // address test skips copying the set onto itself.
        if (asker != nullptr && asker != &m_set)
            *asker = m_set;
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

