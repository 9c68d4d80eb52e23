#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyBitArray.h"
#include "engine/core/KyStringFixed.h"

class KyGameUserManagerBase;
struct KyGameUserProfile;
class KyInventory;
class KyInventoryItem;

// The loot side of the profile economy: tier corrections of stored items and
// the in-level shop's unlock pools, and the profile steps that new profiles
// and loads run. Game thread only.
namespace KyGameUserProfileUtils
{
// Moves a hat, gun or boost to the tier its modifiers justify.
void CalculateLootTier(KyInventoryItem& item);
// Every hat, gun, palette, boost and relic of the inventory, in that order.
void CalculateLootTiers(KyInventory& inventory);

// The shop pools of the current users, written into each of their profiles
// (changed flag only when something differs). The form without a user
// manager uses the game's.
void CollectShopUnlocksForCurrentUsers(KyGameUserManagerBase* users);
void CollectShopUnlocksForCurrentUsers();
void CopyShopUnlocks(const KyGameUserProfile& source, KyGameUserProfile& target);
void CollectUnlockedShopHats(KyGameUserManagerBase* users, KyBitArray<512>& out);
void CollectGunUnlockNames(KyGameUserManagerBase* users, std::vector<KyStringFixed<64>>& out);
void CollectMissingDuvevPalettes(KyGameUserManagerBase* users, std::vector<uint32_t>& out);
void CollectPaletteHashes(KyInventory& inventory, std::vector<uint32_t>& out);

// The equipped-item check over the main inventory: first items where the
// equipped one is missing, tiers and modifiers pulled into their ranges,
// palettes the armory lacks dropped.
void CheckEquippedItems(KyGameUserProfile& profile);
// The heart items of a mission's start from the difficulty and the cap.
void ResetHeartsForMission(KyGameUserProfile& profile);
// Appends the stat ids of the main inventory's items to the guide list.
void RecordGuideBoosts(KyGameUserProfile& profile);

// What a profile read from its XML still needs: its default items, item
// tiers checked against their modifiers in all five inventories, equipped
// items repaired.
void FinishLoadedProfile(KyGameUserProfile& profile);
}  // namespace KyGameUserProfileUtils
