/*
 * Credits collected coins, loot, hearts and special items to the current users' profiles, and
 * keeps the modifier sums that pickup queries read. The crediting functions hand on to the profile
 * economy helpers. HandleModifierMessage is the way in for entity messages: an apply message
 * changes the caller's KyPlayerPickupModifiers or is broadcast as a delta, and later queries are
 * answered from those sums. The credited coin counter is the one piece of state held here, shared
 * by the whole process.
 */
#include "game/profile/KyPickupCollection.h"

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/input/KyGameUserBase.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"
#include "game/profile/KyLootUtils.h"
#include "game/profile/KyPickupItemData.h"

namespace
{
// The hashes are computed at compile time so they can serve as case labels; two names with the
// same hash would not compile.
constexpr uint32_t kCollectMsgApplyStat = KyHash::Compute("ApplyStatModifier");
constexpr uint32_t kCollectMsgInitialLoot = KyHash::Compute("GetInitialLootToSpawn");
constexpr uint32_t kCollectMsgBoostChance = KyHash::Compute("QueryDeltaBoostChancePercent");
constexpr uint32_t kCollectMsgIntel = KyHash::Compute("QueryDeltaIntelPerPickup");
constexpr uint32_t kCollectMsgHeartCap = KyHash::Compute("GetDeltaHeartCap");
constexpr uint32_t kCollectMsgNoLives = KyHash::Compute("HasNoLivesModifier");
constexpr uint32_t kCollectMaxCoinDigit = 9;
uint64_t g_collectCreditedCoins = 0;

void CollectBroadcast(const char* name, float value)
{
    // Without an entity manager the delta is dropped, not kept for later.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument(value);
        entities->SendMsgToSubscribers(message);
    }
}

void ApplyModifier(KyPlayerPickupModifiers& m, const KyStatModifier& modifier, bool apply)
{
    // Removing a modifier adds its negated value, so applying and then removing a tier delta of 2
    // brings the sum back to where it was. A remove must therefore carry the same value as its
    // apply.
    const float f = apply ? modifier.GetFloat() : -modifier.GetFloat();
    const int32_t i = apply ? modifier.GetInt() : -modifier.GetInt();
    switch (modifier.stat)
    {
    // Enemy health and the score multiplier have no sum in m. Subscribers receive each change as a
    // signed delta and have to add it up themselves.
    case KyHash::Compute("deltaenemyhp"): CollectBroadcast("InformDeltaEnemyHp", f); break;
    case KyHash::Compute("deltaboostfindchance"): m.boostFindChanceDelta += f; break;
    case KyHash::Compute("deltaloottier"): m.lootTierDelta += i; break;
    case KyHash::Compute("deltascoremultiplier"):
        // Sent by hand because CollectBroadcast carries a float and this argument is an integer.
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage message(KyHash::Compute("InformDeltaScoreMultiplier"));
            message.SetArgument(i);
            entities->SendMsgToSubscribers(message);
        }
        break;
    case KyHash::Compute("nolives"): m.noLives = apply; break;
    case KyHash::Compute("intelperpickup"): m.intelPerPickup += f; break;
    case KyHash::Compute("hazardzonelootspawn"): m.hazardZoneLoot += i; break;
    case KyHash::Compute("deltaheartcap"): m.heartCapDelta += i; break;
    default: break;
    }
}
}  // namespace

namespace KyPickupCollection
{
void CreditCoins(uint32_t coins)
{
    // Counts the coins once per call, not once per credited user: 5 coins raise the counter by 5
    // however many users share them.
    g_collectCreditedCoins += coins;
    KyGameUserProfileUtils::AddPickupCurrencyToCurrentUsers(coins);
}

void AddPickupItemForUser(const KyPickupItemData& item, int32_t userIndex)
{
    // An index that matches no current user falls through the walk, and nothing is added.
    KyProfileEconomy::ForEachCurrentUser([&](int32_t index, KyGameUserBase&, KyGameUserProfile& profile) {
        if (index == userIndex)
            KyGameUserProfileUtils::AddCollectedPickupItem(item, index, profile);
    });
}

void MarkPickedUpForUser(const KyUuid& uuid, int32_t userIndex)
{
    KyGameUserProfileUtils::SetPickedUpItemOfUser(userIndex, uuid, true);
}

void CollectHeart(const KyPickupItemData& heart) { KyGameUserProfileUtils::AddCollectedHeartToCurrentUsers(heart); }

void AddSpecialItem(const KySpecialLootInfoDataType& loot) { KyGameUserProfileUtils::AddSpecialLootToCurrentUsers(loot); }

bool UserHasHeartItems(int32_t userIndex)
{
    bool hearts = false;
    KyProfileEconomy::ForEachCurrentUser([&](int32_t index, KyGameUserBase&, KyGameUserProfile& profile) {
        if (index == userIndex)
            hearts = KyGameUserProfileUtils::GetNumHeartItems(profile) > 0;
    });
    return hearts;
}

uint16_t CoinDigitFrame(uint32_t count)
{
    // 0 gives 1, 3 gives 3 and 12 gives 9.
    return count == 0 ? 1 : uint16_t(count < kCollectMaxCoinDigit ? count : kCollectMaxCoinDigit);
}

int32_t HandleModifierMessage(KyPlayerPickupModifiers& modifiers, KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kCollectMsgApplyStat:
        // The message's result field is an input here: true applies the modifier, false removes
        // it. A message without a modifier changes nothing but still counts as handled.
        if (const KyStatModifier* modifier = message.GetPointerArgument<KyStatModifier>())
            ApplyModifier(modifiers, *modifier, message.GetResult<bool>());
        return kMsgResultHandled;
    case kCollectMsgInitialLoot:
    {
        // Every player with the modifier adds one more: the first sets its own count.
        // The entity creator hands the count as the value itself; a pointer to it serves too.
        if (modifiers.hazardZoneLoot <= 0)
            return kMsgResultNotHandled;
        int32_t* pointer = message.GetArgument<int32_t*>();
        int32_t count = pointer != nullptr ? *pointer : message.GetArgument<int32_t>();
        // With two players whose sums are 3 and 2 and a starting count of 0, the first sets 3 and
        // the second makes it 4; the second player's own 2 is not added.
        count = count <= 0 ? modifiers.hazardZoneLoot : count + 1;
        if (pointer != nullptr)
            *pointer = count;
        else
            message.SetArgument(count);
        return kMsgResultHandled;
    }
    case kCollectMsgBoostChance:
        // This answer goes out through the pointer in the argument, while the next two queries put
        // theirs in the result and raise the handled flag. A sender has to read the place that
        // belongs to its message.
        if (float* out = message.GetArgument<float*>())
            *out = modifiers.boostFindChanceDelta;
        return kMsgResultHandled;
    case kCollectMsgIntel:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        message.SetResult(modifiers.intelPerPickup);
        return kMsgResultHandled;
    case kCollectMsgHeartCap:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        message.SetResult(modifiers.heartCapDelta);
        return kMsgResultHandled;
    // The return code itself is the answer, handled for yes and no match for no; the message is
    // left unchanged.
    case kCollectMsgNoLives: return modifiers.noLives ? kMsgResultHandled : kMsgResultNoMatch;
    default: return -1;
    }
}

uint64_t GetCreditedCoins() { return g_collectCreditedCoins; }

void ResetCreditedCoins() { g_collectCreditedCoins = 0; }
}  // namespace KyPickupCollection
