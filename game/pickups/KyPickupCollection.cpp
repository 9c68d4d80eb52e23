/*
 * Credits the users of this machine for what a player character collected. One handler tells three
 * message ids apart, and each takes its payload from a different place: the coin count from the
 * result slot, the item record from the pickup itself, the special loot from a pointer argument. A
 * process-wide counter sums the coins on the side.
 */
#include "game/pickups/KyPickupCollection.h"

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/input/KyGameUserBase.h"
#include "game/actors/KySpawnPickupItemMessage.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"
#include "game/profile/KyLootUtils.h"
#include "game/profile/KyPickupItemData.h"

namespace
{
constexpr uint32_t kCollectMsgCoin = KyHash::Compute("InformPickupCoin");
constexpr uint32_t kCollectMsgItem = KyHash::Compute("InformPickupItem");
constexpr uint32_t kCollectMsgSpecial = KyHash::Compute("InformSpecialItemAcquired");
uint64_t g_collectCreditedCoins = 0;
}  // namespace

namespace KyPickupCollection
{
int32_t HandlePlayerMessage(const KyEntityHandle&, KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kCollectMsgCoin)
    {
        const uint32_t coins = message.GetResult<uint32_t>();
        // Counts the amount once per message, however many users are credited: a pickup of 10
        // coins adds 10 here even with two current users.
        g_collectCreditedCoins += coins;
        KyGameUserProfileUtils::AddCurrencyToCurrentUsers(coins);
        return kMsgResultHandled;
    }
    if (id == kCollectMsgItem)
    {
        KyPickupItemData data;
        // The message brings only the pickup's handle, so the record is asked from the pickup,
        // once, before the loop. A failed query credits nobody but still counts as handled.
        if (KyPickupItemDataMessage::QueryData(message.GetArgument<KyEntityHandle>(), &data))
            KyProfileEconomy::ForEachCurrentUser([&](int32_t index, KyGameUserBase&, KyGameUserProfile& profile) {
                KyGameUserProfileUtils::AddCollectedPickupItem(data, index, profile);
            });
        return kMsgResultHandled;
    }
    if (id == kCollectMsgSpecial)
    {
        const auto* loot = message.GetPointerArgument<KySpecialLootInfoDataType>();
        // A payload without its second tier value is refused.
        if (loot != nullptr && loot->maxTierDelta != -1)
            KyGameUserProfileUtils::AddSpecialLootToCurrentUsers(*loot);
        return kMsgResultHandled;
    }
    return -1;
}

uint64_t GetCreditedCoins() { return g_collectCreditedCoins; }

void ResetCreditedCoins() { g_collectCreditedCoins = 0; }
}  // namespace KyPickupCollection
