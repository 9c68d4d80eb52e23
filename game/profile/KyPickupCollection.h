#pragma once

#include <cstdint>

class KyEntityMessage;
class KyUuid;
struct KyPickupItemData;
struct KySpecialLootInfoDataType;

// The profile side of what a player character collects (its player control
// queues the pickups and hands them on here once a frame). Every current
// user of this machine is credited (loot is shared in a party): coins go
// into the profiles' currency, loot pickups into each user's mission loot
// (items at the end of the mission), hearts and special items to every
// user. Each machine credits its own users when it learns of the
// collection, by touch or by report.
// The player's share of the stat modifiers that concern pickups and enemies,
// held by its player control component.
struct KyPlayerPickupModifiers
{
    float boostFindChanceDelta = 0.0f;
    int32_t lootTierDelta = 0;
    float intelPerPickup = 0.0f;
    int32_t hazardZoneLoot = 0;
    int32_t heartCapDelta = 0;
    bool noLives = false;
};

namespace KyPickupCollection
{
// The frame of the coin digits a pickup of that many coins shows: 1 for 0,
// at most 9.
uint16_t CoinDigitFrame(uint32_t count);
// "ApplyStatModifier" (the modifier's sums; removing counts negated and is
// not clamped), "GetInitialLootToSpawn", "QueryDeltaBoostChancePercent",
// "QueryDeltaIntelPerPickup", "GetDeltaHeartCap" and "HasNoLivesModifier";
// -1 for any other message.
int32_t HandleModifierMessage(KyPlayerPickupModifiers& modifiers, KyEntityMessage& message);
// Coins into the currency of every current user.
void CreditCoins(uint32_t coins);
// The item into the collected items of the user at that index, when it is
// a current user with a game profile.
void AddPickupItemForUser(const KyPickupItemData& item, int32_t userIndex);
// The item's id into the picked-up list of the user at that index (a current
// user with a game profile), so the user's own finds can be told from the
// party's. An id that was never set is left out.
void MarkPickedUpForUser(const KyUuid& uuid, int32_t userIndex);
void CollectHeart(const KyPickupItemData& heart);
void AddSpecialItem(const KySpecialLootInfoDataType& loot);
// True when the user at that index has a profile holding a heart item.
bool UserHasHeartItems(int32_t userIndex);
// Coins credited on this machine since the counter was last reset (tests, HUD).
uint64_t GetCreditedCoins();
void ResetCreditedCoins();
}  // namespace KyPickupCollection
