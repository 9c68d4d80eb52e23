#pragma once

#include <cstdint>

class KyEntityHandle;
class KyEntityMessage;

// The player's side of a collection: what a player character does with
// "InformPickupCoin", "InformPickupItem" and "InformSpecialItemAcquired".
// Every current user of this machine is credited (loot is shared in a
// party): coins go into the profiles' currency, loot pickups into their
// mission loot (items at the end of the mission), special items into their
// special loot. Each machine credits its own users when it learns of the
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
// kMsgResultHandled when the message was one of the three, else -1 (not ours).
int32_t HandlePlayerMessage(const KyEntityHandle& player, KyEntityMessage& message);
// Coins credited on this machine since the counter was last reset (tests, HUD).
uint64_t GetCreditedCoins();
void ResetCreditedCoins();
}  // namespace KyPickupCollection
