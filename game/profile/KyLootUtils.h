#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyBitArray.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyUuid.h"

class KyGameUserManagerBase;
struct KyGameUserProfile;
class KyInventory;
class KyInventoryItem;
class KyLootDataManager;
class KyLootManager;
class KyRelicLibrary;
struct KyStatModifier;

// What a special item pickup asks for: a tier delta range over the profile's
// performance level, the kind (0 hat, 1 gun, 3 boost) and the loot's UUID.
struct KySpecialLootInfoDataType
{
    int32_t minTierDelta = 0;
    int32_t maxTierDelta = 0;
    int32_t itemKind = 0;
    KyUuid uuid;
};

// Loot helpers around the loot manager that the profile economy, the menus
// and the level code share. The stores and the loot manager are those of the
// installed design data; without them a function gives its empty answer.
// Game thread only.
namespace KyLootUtils
{
using IdList = std::vector<KyStringFixed<64>>;

struct tValueRangeU32
{
    uint32_t min = 0;
    uint32_t max = 0;
};

uint64_t GetItemSellValue(const KyInventoryItem& item, const KyLootDataManager* lootData);
// The items flagged for sale: hats, then guns, then boosts.
uint64_t GetInventorySellValue(KyInventory& inventory);
uint64_t GetSelectedItemsSellValue(KyInventory& inventory, const std::vector<uint32_t>& ids);
tValueRangeU32 GetBuyValueRange(int32_t kind);
tValueRangeU32 GetRandomItemBuyValueRange();
tValueRangeU32 GetRerollCostRange();
tValueRangeU32 GetRestockCostRange();

uint32_t GetFirstTierId();
// The hash of the name when the loot data has such a tier, else the first
// tier's id; the invalid hash without loot data or tiers.
uint32_t GetTierIdByName(const char* name);
// 0 when no tier has the id.
int32_t GetTierIndex(uint32_t tierId);
// The id name of the tier; empty when no tier has that id.
KyStringFixed<64> GetTierName(uint32_t tierId);
bool IsTierId(uint32_t tierId);
// -1 without a loot manager or when the value lies in no tier.
int32_t GetModifierTierIndex(int32_t kind, const KyStatModifier& modifier);
void ClampModifier(int32_t kind, KyStatModifier& modifier);

// The status chance and the stats not given to new profiles.
void GetNewProfileExcludedStats(std::vector<uint32_t>& out);
// Appends the stat-modifier store's non-new-profile stats (duplicates stay).
void AppendNonNewProfileStats(std::vector<uint32_t>& stats);
// The armory's default-unlocked hats, or'ed with extra when given.
KyBitArray<512>& CombineWithDefaultUnlockedHats(KyBitArray<512>& out, const KyBitArray<512>* extra);
// Every gun reward of every reward set of the performance data, in order.
void GetDefaultLootGunIds(IdList& out);
bool IsPaletteId(const char* id);
// The name of the relic in the relic library; empty when it has none.
KyStringFixed<64> GetRelicName(uint32_t relicId);
// The gun ids (of the filter) whose hashes are given, in the order given.
IdList ConvertGunIdHashesToIds(const std::vector<uint32_t>& hashes, const char* filter);
bool MakeGunItemForPerformanceLevel(const char* gunId, uint32_t level, KyInventoryItem& out);
// The first loot of a lockbox level: every local user with a valid profile
// finds one gun in the lockbox (the collected items), drawn from the
// candidates (KyHash of gun ids) with the profile's level loot seed at the
// profile's tier. Nothing without candidates, the loot manager or the
// armory. Answers how many items were made.
// The armory's lockbox items (KyHash of gun ids); false without the armory.
bool GetLockboxItemIds(std::vector<uint32_t>& out);
int32_t CreateLockboxLevelLoot(KyGameUserManagerBase* users, KyLootManager* loot,
                               const std::vector<uint32_t>* candidates);

// Up to count items of the described kind, each carrying its UUID, from a
// generator seeded with seed; the generator stack is as it was afterwards.
bool GenerateSpecialLootItemsForProfile(const KySpecialLootInfoDataType& desc, KyGameUserProfile* profile,
                                        uint32_t seed, uint32_t count, std::vector<KyInventoryItem>& out);
bool GenerateRandomItemsForProfile(KyGameUserProfile* profile, uint32_t seed, uint32_t count,
                                   std::vector<KyInventoryItem>& out);
// count choices from the profile's own seed, short ones filled with
// removed-item replacements; each gets its position as its id.
bool GenerateRewardChoicesForProfile(KyGameUserProfile* profile, uint32_t count, std::vector<KyInventoryItem>& out);
bool ChooseUnownedRelicIds(const KyRelicLibrary* relics, KyGameUserProfile* profile, uint32_t count,
                           std::vector<uint32_t>& out);
// Turns the standard loot pickups of the current users into items once a
// level was made (the palettes restricted to the list when given), trims the
// mission inventories to the capacity and pays the removed items out.
void ConvertStandardLootPickupsForCurrentUsers(KyGameUserManagerBase* users, KyLootManager* loot,
                                               const std::vector<uint32_t>* paletteHashes);
// The level HUD's loot counters: over the present players' profiles, the most
// collected pickup items (first) and the most special items, hearts apart
// (second), whose UUID is not among the lost items.
void CountLootDisplay(KyGameUserManagerBase* users, const std::vector<KyUuid>& lostItems, uint32_t& first,
                      uint32_t& second);
bool UpdateInventoryItemModifiersToNewStandardLootTier(KyInventoryItem& item, uint32_t levelA, uint32_t levelB,
                                                       bool adjust, int32_t extra);
}  // namespace KyLootUtils
