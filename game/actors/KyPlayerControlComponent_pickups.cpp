// The player control's pickups: effects, reports and the per-frame queues
// that hand loot, hearts and special items to the profiles.
#include <mutex>
#include <vector>

#include "engine/anim/KyParticleEffect.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyPlayerControlComponent_local.h"
#include "game/actors/KyPlayerPickups.h"
#include "game/actors/KyRelicContainer_local.h"  // the particle messages
#include "game/actors/KySpawnPickupItemMessage.h"
#include "game/profile/KyPickupCollection.h"
#include "game/online/KyInformPickupTakenMessage.h"
#include "game/profile/KyLootUtils.h"
#include "game/profile/KyPickupItemData.h"
#include "game/data/KyRewardDataManager.h"
#include "game/profile/KyInventoryItem.h"

// The two pickup counters of the player statistics, declared here so that
// their widely included header stays within its includer budget.
namespace KyMetricsPlayerStatsMessage
{
void HeartCollected(const KyEntityHandle& player);
void LootCollected(const KyEntityHandle& player);
}  // namespace KyMetricsPlayerStatsMessage

namespace
{
// HandleMessage answers the ids down to the last three, which are only sent from here.
// PlayerAddPickupItemToCollectedItems goes both ways: DeliverQueues broadcasts it and
// HandleMessage receives it.
constexpr uint32_t kPickMsgItem = KyHash::Compute("InformPickupItem");
constexpr uint32_t kPickMsgHeart = KyHash::Compute("InformHeartPickupCollided");
constexpr uint32_t kPickMsgSpecial = KyHash::Compute("InformSpecialItemAcquired");
constexpr uint32_t kPickMsgCoin = KyHash::Compute("InformPickupCoin");
constexpr uint32_t kPickMsgMothershipCoin = KyHash::Compute("InformPickupMothershipCoin");
constexpr uint32_t kPickMsgJuice = KyHash::Compute("InformPickupJuice");
constexpr uint32_t kPickMsgAward = KyHash::Compute("AwardReward");
constexpr uint32_t kPickMsgCollectedItem = KyHash::Compute("InformCollectedItem");
constexpr uint32_t kPickMsgPastCap = KyHash::Compute("EntityPickedUpHeartPastCap");
constexpr uint32_t kPickMsgAddToCollected = KyHash::Compute("PlayerAddPickupItemToCollectedItems");
constexpr uint32_t kPickMsgHasHearts = KyHash::Compute("PlayerControl.HasAnyHearts");
constexpr uint32_t kPickMsgTaken = KyHash::Compute("InformPickupTaken");
constexpr uint32_t kPickMsgHeartTaken = KyHash::Compute("InformHeartPickupTaken");
constexpr uint32_t kPickMsgHeartAcquired = KyHash::Compute("InformHeartAcquired");

constexpr const char* kEffectLoot = "alienpickuplooteffect";
constexpr const char* kEffectSpecial = "alienpickupgreeneffect";
constexpr const char* kEffectCoins = "alienpickupcoineffect";
constexpr const char* kEffectHeart = "alienpickuphearteffect";
constexpr const char* kEffectJuice = "alienpickupjuiceeffect";
constexpr const char* kEffectMothershipCoin = "alienpickupmothershipcoineffect";
// The coin count shown by the coin effect's digits.
constexpr const char* kCoinDigits = "duvev.digits.coins";

// A result sent as T* or as const T*; null for anything else.
template <class T>
const T* PickResultPointer(const KyEntityMessage& message)
{
    // The cast yields the address of the pointer held in the result, so the held pointer can
    // itself be null. Callers get null both for that and for a result of another type, and need
    // one test for the two.
    if (const T* const* held = message.Result().Cast<const T*>())
        return *held;
    if (T* const* held = message.Result().Cast<T*>())
        return *held;
    return nullptr;
}

// The pickup's position as its sender passed it, or the origin.
Math::KyVector3 PickPosition(const Math::KyVector3* at) { return at != nullptr ? *at : Math::KyVector3(); }

// The record holds the address of the caller's position and the message holds the address of the
// record, so neither pointer is good after this returns. A subscriber that needs the values later
// has to copy them. The player index travels in the result.
void PickBroadcastTaken(const Math::KyVector3& position, int32_t kind, int32_t count, int32_t user)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    const KyLootHudParticleStruct taken{&position, kind, count};
    KyEntityMessage message(kPickMsgTaken);
    message.SetArgument(&taken);
    message.SetResult(user);
    entities->SendMsgToSubscribers(message);
}

// Hearts have a message of their own that points straight at the position, with no kind or count.
void PickBroadcastHeartTaken(const Math::KyVector3& position, int32_t user)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    KyEntityMessage message(kPickMsgHeartTaken);
    message.SetArgument(&position);
    message.SetResult(user);
    entities->SendMsgToSubscribers(message);
}

// The kind of a special item a reward gives: a third each of 3, 0 and 1,
// drawn from the shared seeded generator so every machine draws alike.
int32_t PickDrawSpecialKind()
{
    // A draw of 0.2 gives 3, 0.5 gives 0 and 0.9 gives 1. Each call advances the shared generator,
    // so a draw made on one machine only would shift what that machine draws afterwards.
    const float x = KyRandNumManager::GetInstance()->RandUnit();
    return x < 1.0f / 3.0f ? 3 : (x < 2.0f / 3.0f ? 0 : 1);
}
}  // namespace

// HandleMessage and AwardReward fill these lists and DeliverQueues empties them, with the lock
// held for each access. The mutex is not recursive, so it must be released before an effect or
// broadcast is sent, because that message can come back to this component and lock again.
struct KyPlayerPickups::Queues
{
    mutable std::mutex lock;
    std::vector<KyPickupItemData> items;
    std::vector<KyPickupItemData> hearts;
    std::vector<KySpecialLootInfoDataType> specials;
};

KyPlayerPickups::KyPlayerPickups() : m_queues(std::make_unique<Queues>()) {}

// Defaulted here because unique_ptr can delete Queues only where the struct is complete, which is
// below its definition in this file.
KyPlayerPickups::~KyPlayerPickups() = default;

// The three counts are snapshots of what waits for the next DeliverQueues. Another pickup may be
// queued as soon as the lock is released.
size_t KyPlayerPickups::GetQueuedItemCount() const
{
    std::lock_guard<std::mutex> guard(m_queues->lock);
    return m_queues->items.size();
}

size_t KyPlayerPickups::GetQueuedHeartCount() const
{
    std::lock_guard<std::mutex> guard(m_queues->lock);
    return m_queues->hearts.size();
}

size_t KyPlayerPickups::GetQueuedSpecialCount() const
{
    std::lock_guard<std::mutex> guard(m_queues->lock);
    return m_queues->specials.size();
}

// One effect is held at a time, so a new pickup cuts off the effect of the one before. m_effect is
// null afterwards if no effect could be added, which is why the coin cases test it before they set
// the digits.
void KyPlayerPickups::ReplaceEffect(KyPlayerControlComponent& control, const char* name, const char* caller)
{
    const KyEntityHandle owner = control.GetEntityHandle();
    if (m_effect != nullptr)
    {
        KyParticleMessageDefs::RemoveEffect(owner, owner, m_effect);
        m_effect = nullptr;
    }
    m_effect = KyParticleMessageDefs::AddEffect(owner, owner, KyStringFixed<64>(name), caller);
    // The pointer alone cannot tell this use of a pool element from a later one.
    // ReleaseFinishedEffect compares the generation kept here.
    m_effectGeneration = m_effect != nullptr ? m_effect->GetGeneration() : 0;
}

// An effect still alive in its own generation is left running. One that ended in the same
// generation is removed and forgotten. If the kept generation is 7 and the element now reports 8,
// the pointer is only dropped, since removing it would take away someone else's effect.
void KyPlayerPickups::ReleaseFinishedEffect(KyPlayerControlComponent& control)
{
    // The pool element may already serve another effect: only this use is ours.
    if (m_effect == nullptr || (m_effect->IsAlive() && m_effect->GetGeneration() == m_effectGeneration))
        return;
    if (m_effect->GetGeneration() == m_effectGeneration)
        KyParticleMessageDefs::RemoveEffect(control.GetEntityHandle(), control.GetEntityHandle(), m_effect);
    m_effect = nullptr;
}

// Both callers have already found the owner not alive. The flag lives in the launch pod, and this
// class only sets it.
void KyPlayerPickups::SetRevivePending(KyPlayerControlComponent& control)
{
    control.GetLaunchPod().m_revivePending = true;
}

// Returns kNotMine for an id it does not know, which differs from kMsgResultNotHandled, the answer
// to a known message that is refused. The loot, heart and special cases share one order: queue
// under the lock, release it, then replace the effect, broadcast and count the statistic.
int32_t KyPlayerPickups::HandleMessage(KyPlayerControlComponent& control, KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    const int32_t user = control.GetPlayerIndex();
    if (id == kPickMsgItem)
    {
        const KyEntityHandle pickup = message.GetArgument<KyEntityHandle>();
        if (!pickup.IsValid())
            return kMsgResultNotHandled;
        const Math::KyVector3 position = PickPosition(PickResultPointer<Math::KyVector3>(message));
        KyPickupItemData data;
        // Loot whose data cannot be read is still shown, under its own kind, but it is neither
        // queued nor counted. A heart in the same state is refused outright in the next case.
        const bool found = KyPickupItemDataMessage::QueryData(pickup, &data);
        if (found)
        {
            std::lock_guard<std::mutex> guard(m_queues->lock);
            m_queues->items.push_back(data);
        }
        ReplaceEffect(control, kEffectLoot, "KyPlayerControlComponent::HandleInformPickupItemMessage");
        PickBroadcastTaken(position, found ? kTakenLoot : kTakenLootWithoutData, 1, user);
        if (found)
            KyMetricsPlayerStatsMessage::LootCollected(control.GetEntityHandle());
        return kMsgResultHandled;
    }
    if (id == kPickMsgHeart)
    {
        const KyEntityHandle pickup = message.GetArgument<KyEntityHandle>();
        KyPickupItemData data;
        // Tested before anything is changed, so a refused heart leaves no effect, broadcast or
        // queue entry.
        if (!pickup.IsValid() || !KyPickupItemDataMessage::QueryData(pickup, &data))
            return kMsgResultNotHandled;
        const Math::KyVector3 position = PickPosition(PickResultPointer<Math::KyVector3>(message));
        {
            std::lock_guard<std::mutex> guard(m_queues->lock);
            m_queues->hearts.push_back(data);
        }
        ReplaceEffect(control, kEffectHeart, "KyPlayerControlComponent::HandleInformHeartPickupCollidedMessage");
        PickBroadcastHeartTaken(position, user);
        KyMetricsPlayerStatsMessage::HeartCollected(control.GetEntityHandle());
        return kMsgResultHandled;
    }
    if (id == kPickMsgSpecial)
    {
        // A record without its item is refused; no record at all is still a
        // pickup the HUD shows.
        const auto* loot = message.GetPointerArgument<KySpecialLootInfoDataType>();
        if (loot != nullptr && loot->maxTierDelta == -1)
            return kMsgResultNotHandled;
        const Math::KyVector3 position = PickPosition(PickResultPointer<Math::KyVector3>(message));
        if (loot != nullptr)
        {
            std::lock_guard<std::mutex> guard(m_queues->lock);
            m_queues->specials.push_back(*loot);
        }
        ReplaceEffect(control, kEffectSpecial, "KyPlayerControlComponent::HandleInformSpecialPickupItemAcquiredMessage");
        PickBroadcastTaken(position, loot != nullptr ? kTakenSpecial : kTakenSpecialWithoutData, 1, user);
        // A pickup without a record was only shown, so it does not count as collected loot.
        if (loot != nullptr)
            KyMetricsPlayerStatsMessage::LootCollected(control.GetEntityHandle());
        return kMsgResultHandled;
    }
    if (id == kPickMsgCoin)
    {
        // For both coin messages the position is the argument, not the result as for loot, hearts
        // and specials. Here the result holds the number of coins.
        const Math::KyVector3 position = PickPosition(message.GetPointerArgument<Math::KyVector3>());
        const uint32_t count = message.GetResult<uint32_t>();
        // Coins skip the queues and are credited at once, so DeliverQueues has no part in them.
        KyPickupCollection::CreditCoins(count);
        ReplaceEffect(control, kEffectCoins, "KyPlayerControlComponent::HandleInformPickupCoinMessage");
        if (m_effect != nullptr)
            m_effect->SetParticleSubClipFrame(kCoinDigits, KyPickupCollection::CoinDigitFrame(count));
        PickBroadcastTaken(position, kTakenCoins, int32_t(count), user);
        return kMsgResultHandled;
    }
    if (id == kPickMsgMothershipCoin)
    {
        // This case shows the effect and tells the subscribers of one coin. It credits nothing
        // itself.
        const Math::KyVector3 position = PickPosition(message.GetPointerArgument<Math::KyVector3>());
        ReplaceEffect(control, kEffectMothershipCoin, "KyPlayerControlComponent::HandleInformPickupMothershipCoinMessage");
        PickBroadcastTaken(position, kTakenMothershipCoin, 1, user);
        return kMsgResultHandled;
    }
    if (id == kPickMsgJuice)
    {
        ReplaceEffect(control, kEffectJuice, "KyPlayerControlComponent::HandleInformPickupJuiceMessage");
        return kMsgResultHandled;
    }
    if (id == kPickMsgAward)
        return AwardReward(control, message);
    if (id == kPickMsgCollectedItem)
    {
        const KyInventoryItem* item = message.GetPointerArgument<KyInventoryItem>();
        // Only a heart collected by this component's own player passes. The result names the
        // collecting player, so the other players' components refuse the message.
        if (item == nullptr || message.GetResult<int32_t>() != user || item->GetKind() != KyInventoryItem::kHeartItem)
            return kMsgResultNotHandled;
        KyEntityMessage acquired(kPickMsgHeartAcquired);
        control.SendMsgToEntity(acquired);
        // The entity is told of the heart in either case, but a revive is set only for a dead
        // owner whose heart pickup time has not run out. The past-cap case below sets it without
        // looking at that time.
        if (!control.IsOwnerAlive() && control.m_heartPickupTimeLeft > 0.0f)
            SetRevivePending(control);
        return kMsgResultHandled;
    }
    if (id == kPickMsgPastCap)
    {
        // A living player has no use for a heart past the cap, so the message is taken and nothing
        // happens.
        if (control.IsOwnerAlive())
            return kMsgResultHandled;
        SetRevivePending(control);
        KyEntityMessage acquired(kPickMsgHeartAcquired);
        control.SendMsgToEntity(acquired);
        return kMsgResultHandled;
    }
    if (id == kPickMsgAddToCollected)
    {
        // Every player collects every picked-up item, each with its own modifiers.
        const KyPickupItemData* item = message.GetPointerArgument<KyPickupItemData>();
        if (item == nullptr || user < 0)
            return kMsgResultNotHandled;
        // The message points at one item shared by all receivers. Each writes its own modifiers
        // into a copy, so that one player's values do not reach the next.
        KyPickupItemData own = *item;
        own.m_deltaTier = control.GetPickupModifiers().lootTierDelta;
        own.m_deltaBoost = control.GetPickupModifiers().boostFindChanceDelta;
        KyPickupCollection::AddPickupItemForUser(own, user);
        // The player who picked it up also keeps its id among its own finds.
        const uint32_t collector = message.GetResult<uint32_t>();
        // If player 2 picked the item up, the result is 2: player 0's component adds the item and
        // stops, while player 2's also marks the id. A sender without a player, index -1, arrives
        // as 4294967295 and matches nobody, because a negative user was refused above.
        if (collector == uint32_t(user) && collector < 4)
            KyPickupCollection::MarkPickedUpForUser(item->m_uuid, user);
        return kMsgResultHandled;
    }
    // The answer to the question is the result code itself: handled means yes. A component without
    // a player index answers no.
    if (id == kPickMsgHasHearts)
        return user >= 0 && KyPickupCollection::UserHasHeartItems(user) ? kMsgResultHandled : kMsgResultNotHandled;
    return kNotMine;
}

// Gives a reward at the owner's position rather than at a pickup's. A missing reward or one of
// type -1 counts as handled and changes nothing, while a missing owner is not handled. The item
// data is optional: without it a heart or loot reward is shown and counted but not queued.
int32_t KyPlayerPickups::AwardReward(KyPlayerControlComponent& control, KyEntityMessage& message)
{
    KyEntity* owner = control.GetEntity();
    if (owner == nullptr)
        return kMsgResultNotHandled;
    const KyRewardData* reward = message.GetPointerArgument<KyRewardData>();
    const KyPickupItemData* data = PickResultPointer<KyPickupItemData>(message);
    if (reward == nullptr || int32_t(reward->type) == -1)
        return kMsgResultHandled;
    const Math::KyVector3 position = owner->GetWorldPosition();
    const int32_t user = control.GetPlayerIndex();
    const char* caller = "KyPlayerControlComponent::HandleAwardRewardMessage";
    // A unique_lock lets each case unlock after its queue access and before its effect and
    // broadcast, which may lead back to this component. The default case leaves the release to the
    // destructor.
    std::unique_lock<std::mutex> guard(m_queues->lock);
    switch (reward->type)
    {
    case KyRewardData::kTypeHeart:
        if (data != nullptr)
            m_queues->hearts.push_back(*data);
        guard.unlock();
        ReplaceEffect(control, kEffectHeart, caller);
        PickBroadcastHeartTaken(position, user);
        KyMetricsPlayerStatsMessage::HeartCollected(control.GetEntityHandle());
        break;
    case KyRewardData::kTypeCoin:
    {
        guard.unlock();
        // A count of 25 shows 25, while 0 or a negative value shows a single coin. Unlike the coin
        // message, this case does not credit the coins.
        const int32_t count = reward->intmetadata > 0 ? reward->intmetadata : 1;
        ReplaceEffect(control, kEffectCoins, caller);
        if (m_effect != nullptr)
            m_effect->SetParticleSubClipFrame(kCoinDigits, KyPickupCollection::CoinDigitFrame(uint32_t(count)));
        PickBroadcastTaken(position, kTakenCoins, count, user);
        break;
    }
    case KyRewardData::kTypeLoot:
        if (data != nullptr)
            m_queues->items.push_back(*data);
        guard.unlock();
        ReplaceEffect(control, kEffectLoot, caller);
        PickBroadcastTaken(position, kTakenLoot, 1, user);
        KyMetricsPlayerStatsMessage::LootCollected(control.GetEntityHandle());
        break;
    case KyRewardData::kTypeSpecialLoot:
    {
        // The special item is made up here rather than taken from the message. Equal minimum and
        // maximum fix its tier delta at 2, and the fresh uuid is what DeliverQueues later marks as
        // this player's find.
        KySpecialLootInfoDataType special;
        special.minTierDelta = 2;
        special.maxTierDelta = 2;
        special.itemKind = PickDrawSpecialKind();
        special.uuid.Create();
        m_queues->specials.push_back(special);
        guard.unlock();
        ReplaceEffect(control, kEffectSpecial, caller);
        PickBroadcastTaken(position, kTakenSpecial, 1, user);
        KyMetricsPlayerStatsMessage::LootCollected(control.GetEntityHandle());
        break;
    }
    default: break;
    }
    return kMsgResultHandled;
}

void KyPlayerPickups::DeliverQueues(KyPlayerControlComponent& control)
{
    // Swapping with empty lists keeps the lock short and takes each entry exactly once. A pickup
    // that arrives during the delivery lands in the emptied queues and waits for the next call.
    std::vector<KyPickupItemData> items;
    std::vector<KyPickupItemData> hearts;
    std::vector<KySpecialLootInfoDataType> specials;
    {
        std::lock_guard<std::mutex> guard(m_queues->lock);
        items.swap(m_queues->items);
        hearts.swap(m_queues->hearts);
        specials.swap(m_queues->specials);
    }
    // Handed on outside the lock: the broadcast reaches this component again.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (const KyPickupItemData& item : items)
        {
            // The message points into the local list, so the item is good only while this loop
            // runs.
            KyEntityMessage message(kPickMsgAddToCollected);
            message.SetArgument(&item);
            // Receivers compare this index with their own to tell the player who picked the item
            // up from those who only share it.
            message.SetResult(uint32_t(control.GetPlayerIndex()));
            entities->SendMsgToSubscribers(message);
        }
    // Hearts go to the collection directly, without a broadcast and without naming the player.
    for (const KyPickupItemData& heart : hearts)
        KyPickupCollection::CollectHeart(heart);
    for (const KySpecialLootInfoDataType& special : specials)
    {
        KyPickupCollection::AddSpecialItem(special);
        // The item is added without a player, so this second call is what ties its id to the one
        // who found it.
        KyPickupCollection::MarkPickedUpForUser(special.uuid, control.GetPlayerIndex());
    }
}
