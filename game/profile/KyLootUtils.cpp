/*
 * Prices items, looks up loot tiers and generates or adjusts loot for user profiles, on top of the
 * shared game design data. Lookups fetch that data afresh on each call and fall back to a neutral
 * result when it is not there. The generators derive a seed, push a seeded generator or draw from
 * one, and then build items whose tiers follow the profile's performance level. What is pushed
 * onto the loot manager as an override must be popped again on each way out, because the manager
 * is shared with other code.
 */
#include "game/profile/KyLootUtils.h"

#include <algorithm>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/input/KyGameUserBase.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyRelicLibrary.h"
#include "game/profile/KyLootManager_local.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "game/profile/KyGameUserProfileLoot.h"
#include "game/profile/KyInventoryUtils.h"
#include "game/data/KyLootDataManager.h"
#include "game/data/KyPerformanceScoreDataManager.h"

namespace
{
// A relic group offers at most this many unowned relics to one choice.
constexpr uint32_t kLootUtilsRelicGroupLimit = 100;

// Null when there is no design data instance, so each caller has to test the result. PeekInstance
// is asked every time and the pointer is not stored.
const KyLootDataManager* LootUtilsLootData()
{
    KyGameDesignData* data = KyGameDesignData::PeekInstance();
    return data != nullptr ? data->GetLootDataManager() : nullptr;
}

const KyArmoryLibrary* LootUtilsArmory()
{
    KyGameDesignData* data = KyGameDesignData::PeekInstance();
    return data != nullptr ? data->GetArmoryLibrary() : nullptr;
}

// Missing data gives a default-constructed range, which lets the range getters below pass a null
// pointer on without a test of their own.
KyLootUtils::tValueRangeU32 LootUtilsRange(const KyItemCategoryCurrencyData* data)
{
    return data != nullptr ? KyLootUtils::tValueRangeU32{data->buyValue.Min(), data->buyValue.Max()}
                           : KyLootUtils::tValueRangeU32{};
}

// The hash of the UUID text plus the coin progress, with the sum wrapping at 32 bits. The seed
// stays the same until the progress changes, so asking again before then repeats the same draws.
uint32_t LootUtilsProfileSeed(const KyGameUserProfile& profile)
{
    return KyHash::Compute(profile.m_uuid.ToString().CStr()) +
           static_cast<uint32_t>(profile.m_lifetimeStats.mothershipCoinProgress);
}

// Zero and negative levels become 0. Without the test, a level of -1 would turn into 4294967295 in
// the cast.
uint32_t LootUtilsPerformanceLevel(const KyGameUserProfile& profile)
{
    return profile.m_levelScoreLevel > 0 ? static_cast<uint32_t>(profile.m_levelScoreLevel) : 0u;
}

// Equal seeds give equal sequences; the callers rely on this for repeatable loot.
KyLootManager::Generator LootUtilsSeeded(uint32_t seed)
{
    KyLootManager::Generator generator;
    generator.Reseed(seed);
    return generator;
}

// Only hats, guns and boosts receive the UUID; an item of another kind is left as it is.
void LootUtilsSetUuid(KyInventoryItem& item, const KyUuid& uuid)
{
    if (KyHatItemData* hat = item.AsHat())
        hat->uuid = uuid;
    else if (KyGunItemData* gun = item.AsGun())
        gun->uuid = uuid;
    else if (KyBoostItemData* boost = item.AsBoost())
        boost->uuid = uuid;
}

// Rerolls the valid slots to their tiers; the item's tier becomes the highest
// tier that took.
int32_t LootUtilsRerollSlots(KyLootManager& loot, KyStatModifier* slots, int32_t count, int32_t kind,
                             const int32_t (&tiers)[KyLootManager::kTierSlots])
{
    // Stays 0 if no slot takes its tier, which gives the item the first tier.
    int32_t highest = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        // A stat of 0xFFFFFFFF marks an empty slot. It is skipped but still uses up its index, so
        // the slots after it keep their own tiers.
        if (slots[i].stat == 0xFFFFFFFFu)
            continue;
        // Slots beyond the tier array reuse its last entry instead of reading past the end.
        const int32_t tier = tiers[std::min(i, KyLootManager::kTierSlots - 1)];
        // Only a successful reroll counts. With tiers 1, 3 and 2 and a failure in the second slot,
        // the result is 2, not 3.
        if (loot.RerollModifierToTier(slots[i], kind, tier))
            highest = std::max(highest, tier);
        else
            KyLog(kLogError, g_logChannelDefault, "KyLootUtils::UpdateInventoryItemModifiersToNewStandardLootTier",
                  "Failed to update modifier with stat id 0x%x to tier index %u", slots[i].stat,
                  static_cast<uint32_t>(tier));
    }
    return highest;
}
}  // namespace

namespace KyLootUtils
{
// The value is tier index times sellPerTier plus sellBase, at least 1. With 10 per tier and a base
// of 5, an item of tier index 3 sells for 35. A kind without currency data, or a null lootData,
// gives 0 instead, so 0 means that no price is known.
uint64_t GetItemSellValue(const KyInventoryItem& item, const KyLootDataManager* lootData)
{
    const KyItemCategoryCurrencyData* currency = lootData != nullptr ? lootData->FindCurrencyData(item.GetKind()) : nullptr;
    if (currency == nullptr)
        return 0;
    const int32_t kind = item.GetKind();
    // The other kinds have no tier lookup and are priced at index 0, which leaves just the base.
    const bool tiered = kind == KyInventoryItem::kHat || kind == KyInventoryItem::kGun || kind == KyInventoryItem::kBoost;
    int32_t tier = 0;
    if (tiered)
    {
        // The item stores a tier id, not an index; the position in the tier list supplies the
        // number. An id that is not in the list is priced like the first tier.
        const uint32_t id = KyInventoryUtils::GetItemTierId(item);
        const std::vector<KyLootTier>& tiers = lootData->GetTiers();
        for (size_t i = 0; i < tiers.size(); ++i)
            if (tiers[i].idHash == id)
                tier = static_cast<int32_t>(i);
    }
    // The lower limit is applied before the cast, so a negative sum never reaches the unsigned
    // conversion. The cast drops the fraction: 12.9 sells for 12.
    const float value = std::max(static_cast<float>(tier) * currency->sellPerTier + currency->sellBase, 1.0f);
    return static_cast<uint64_t>(value);
}

// Adds up the hats, guns and boosts that carry the sell flag; other contents of the inventory are
// not counted. Without loot data each item adds 0, and so the total is 0.
uint64_t GetInventorySellValue(KyInventory& inventory)
{
    const KyLootDataManager* loot = LootUtilsLootData();
    uint64_t total = 0;
    const auto add = [&](KyInventoryItem* item) {
        if (item->HasFlag(KyInventoryItem::kFlagSell))
            total += GetItemSellValue(*item, loot);
    };
    for (int32_t i = 0; i < inventory.GetHatCount(); ++i)
        add(inventory.GetHatItem(i));
    for (int32_t i = 0; i < inventory.GetGunCount(); ++i)
        add(inventory.GetGunItem(i));
    for (int32_t i = 0; i < inventory.GetBoostCount(); ++i)
        add(inventory.GetBoostItem(i));
    return total;
}

// Ids that are not in the inventory, or whose item lacks the sell flag, add nothing. An id listed
// twice is counted twice.
uint64_t GetSelectedItemsSellValue(KyInventory& inventory, const std::vector<uint32_t>& ids)
{
    const KyLootDataManager* loot = LootUtilsLootData();
    uint64_t total = 0;
    for (uint32_t id : ids)
    {
        const KyInventoryItem* item = inventory.FindItem(static_cast<int32_t>(id));
        if (item != nullptr && item->HasFlag(KyInventoryItem::kFlagSell))
            total += GetItemSellValue(*item, loot);
    }
    return total;
}

tValueRangeU32 GetBuyValueRange(int32_t kind)
{
    const KyLootDataManager* loot = LootUtilsLootData();
    return LootUtilsRange(loot != nullptr ? loot->FindCurrencyData(kind) : nullptr);
}

// This range and the reroll and restock ranges below come from single records, not from one per
// kind, so they fall back to the default range only when the loot data is missing.
tValueRangeU32 GetRandomItemBuyValueRange()
{
    const KyLootDataManager* loot = LootUtilsLootData();
    return LootUtilsRange(loot != nullptr ? &loot->GetRandomCurrencyData() : nullptr);
}

tValueRangeU32 GetRerollCostRange()
{
    const KyLootDataManager* loot = LootUtilsLootData();
    return LootUtilsRange(loot != nullptr ? &loot->GetRerollCurrencyData() : nullptr);
}

tValueRangeU32 GetRestockCostRange()
{
    const KyLootDataManager* loot = LootUtilsLootData();
    return LootUtilsRange(loot != nullptr ? &loot->GetRestockCurrencyData() : nullptr);
}

// 0xFFFFFFFF stands for no tier, returned when there is no loot data or the tier list is empty.
uint32_t GetFirstTierId()
{
    const KyLootDataManager* loot = LootUtilsLootData();
    return loot != nullptr && !loot->GetTiers().empty() ? loot->GetTiers().front().idHash : 0xFFFFFFFFu;
}

// A name that is no known tier gives the first tier's id, so a misspelt name is not reported.
// Without any tiers the result is 0xFFFFFFFF.
uint32_t GetTierIdByName(const char* name)
{
    const uint32_t hash = KyHash::Compute(name != nullptr ? name : "");
    return IsTierId(hash) ? hash : GetFirstTierId();
}

// An unknown id gives 0, the same as the first tier. Use IsTierId where the two must be told
// apart.
int32_t GetTierIndex(uint32_t tierId)
{
    if (const KyLootDataManager* loot = LootUtilsLootData())
    {
        const std::vector<KyLootTier>& tiers = loot->GetTiers();
        for (size_t i = 0; i < tiers.size(); ++i)
            if (tiers[i].idHash == tierId)
                return static_cast<int32_t>(i);
    }
    return 0;
}

// An unknown id gives a default-constructed string.
KyStringFixed<64> GetTierName(uint32_t tierId)
{
    if (const KyLootDataManager* loot = LootUtilsLootData())
    {
        for (const KyLootTier& tier : loot->GetTiers())
        {
            if (tier.idHash == tierId)
                return tier.id;
        }
    }
    return KyStringFixed<64>();
}

bool IsTierId(uint32_t tierId)
{
    const KyLootDataManager* loot = LootUtilsLootData();
    if (loot == nullptr)
        return false;
    return std::any_of(loot->GetTiers().begin(), loot->GetTiers().end(),
                       [tierId](const KyLootTier& tier) { return tier.idHash == tierId; });
}

// Gives -1 without a loot manager, unlike GetTierIndex, which falls back to 0; check the sign
// before using it as an index.
int32_t GetModifierTierIndex(int32_t kind, const KyStatModifier& modifier)
{
    const KyLootManager* loot = KyGameDesignData::FindLootManager();
    return loot != nullptr ? loot->GetModifierTierIndex(kind, modifier).tier : -1;
}

void ClampModifier(int32_t kind, KyStatModifier& modifier)
{
    if (const KyLootManager* loot = KyGameDesignData::FindLootManager())
        loot->ClampModifierToRanges(kind, modifier);
}

// The list has two parts, the stats the loot manager excludes for a default item and the stats
// kept from new profiles. Without a loot manager it stays empty, even if the second part could be
// read.
void GetNewProfileExcludedStats(std::vector<uint32_t>& out)
{
    out.clear();
    if (const KyLootManager* loot = KyGameDesignData::FindLootManager())
    {
        loot->GetExcludedModifierStats(KyInventoryItem(), false, out);
        AppendNonNewProfileStats(out);
    }
}

// Adds to the end and keeps what the caller already has. Duplicates are not filtered out.
void AppendNonNewProfileStats(std::vector<uint32_t>& stats)
{
    if (const KyStatModifierDataManager* store = KyGameDesignData::FindStatModifierDataManager())
        stats.insert(stats.end(), store->GetNonNewProfileStats().begin(), store->GetNonNewProfileStats().end());
}

// The result is the default hats plus the extra ones, or the extra ones alone when there is no
// armory. extra must not point at out, because out is cleared before extra is read. The returned
// reference is out itself.
KyBitArray<512>& CombineWithDefaultUnlockedHats(KyBitArray<512>& out, const KyBitArray<512>* extra)
{
    out.Clear();
    if (const KyArmoryLibrary* armory = LootUtilsArmory())
    {
        out = armory->GetDefaultUnlockedHats();
        if (extra != nullptr)
            out.Union(*extra);
    }
    else if (extra != nullptr)
        out = *extra;
    return out;
}

// The ids come in the order of the reward sets, and a gun that appears in several sets is listed
// once for each.
void GetDefaultLootGunIds(IdList& out)
{
    out.clear();
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyPerformanceScoreDataManager* data = design != nullptr ? design->GetPerformanceScoreDataManager() : nullptr;
    if (data == nullptr)
        return;
    // Just a starting capacity; the list can grow past it.
    out.reserve(24);
    for (const KyPerformanceRewardSet& set : data->GetData().rewardSets)
        for (const KyPerformanceRewardItem& item : set.items)
            if (item.type == kPerformanceRewardGun)
                out.push_back(item.id);
}

bool IsPaletteId(const char* id)
{
    const KyArmoryLibrary* armory = LootUtilsArmory();
    if (id == nullptr || id[0] == '\0' || armory == nullptr)
        return false;
    // Only needed because the lookup fills one in; its contents are dropped and the return value
    // is the answer.
    KyPaletteData palette;
    return armory->GetPaletteData(KyStringFixed<64>(id), palette);
}

// Each step of the lookup may give null, and an unknown relic ends in a default-constructed string
// like missing data does.
KyStringFixed<64> GetRelicName(uint32_t relicId)
{
    KyGameDesignData* data = KyGameDesignData::PeekInstance();
    const KyRelicLibrary* library = data != nullptr ? data->GetRelicLibrary() : nullptr;
    const KyRelicData* relic = library != nullptr ? library->FindRelic(relicId) : nullptr;
    return relic != nullptr ? relic->m_name : KyStringFixed<64>();
}

// The result follows the order of hashes, and hashes without a gun are left out. For guns A, B and
// C, the hashes of C, an unknown id and A give C, A. Positions in the result therefore need not
// match positions in hashes.
IdList ConvertGunIdHashesToIds(const std::vector<uint32_t>& hashes, const char* filter)
{
    IdList out;
    const KyArmoryLibrary* armory = LootUtilsArmory();
    if (hashes.empty() || armory == nullptr)
        return out;
    IdList ids;
    if (!armory->GetGunIds(ids, KyStringFixed<64>(filter != nullptr ? filter : "")))
    {
        KyLog(kLogError, g_logChannelDefault, "KyLootUtils::ConvertGunIdHashesToIds", "Failed to get gun id list");
        return out;
    }
    // Runs parallel to ids: idHashes[i] is the hash of ids[i]. Hashing the list once spares doing
    // it again for each requested hash.
    std::vector<uint32_t> idHashes;
    idHashes.reserve(ids.size());
    for (const KyStringFixed<64>& id : ids)
        idHashes.push_back(KyHash::Compute(id.CStr()));
    for (uint32_t hash : hashes)
    {
        // The position found here is used as the index into ids, which holds only while both lists
        // have the same order.
        const auto found = std::find(idHashes.begin(), idHashes.end(), hash);
        if (found != idHashes.end())
            out.push_back(ids[static_cast<size_t>(found - idHashes.begin())]);
    }
    return out;
}

namespace
{
// Sets the tier from the level in two steps, level to tier index and index to tier id. InitGun
// must run first, because the result of AsGun is used without a null test.
void LootUtilsMakeGun(const KyLootManager& loot, const char* gunId, uint32_t level, KyInventoryItem& out)
{
    out.InitGun(KyInventoryItem::kGun, gunId);
    out.AsGun()->lootTier = loot.GetTierId(loot.GetTierIndexForPerformanceLevel(level));
}
}  // namespace

// Returns false and leaves out untouched when there is no loot manager.
bool MakeGunItemForPerformanceLevel(const char* gunId, uint32_t level, KyInventoryItem& out)
{
    const KyLootManager* loot = KyGameDesignData::FindLootManager();
    if (loot == nullptr)
        return false;
    LootUtilsMakeGun(*loot, gunId, level, out);
    return true;
}

// False means there is no armory; true can still come with an empty list.
bool GetLockboxItemIds(std::vector<uint32_t>& out)
{
    out.clear();
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyArmoryLibrary* armory = design != nullptr ? design->GetArmoryLibrary() : nullptr;
    if (armory == nullptr)
        return false;
    out = armory->GetLockboxItemIds();
    return true;
}

// Puts one gun into the lockbox of each local user and returns how many were added. Users whose
// pick or insertion fails are passed over without ending the loop.
int32_t CreateLockboxLevelLoot(KyGameUserManagerBase* users, KyLootManager* loot,
                               const std::vector<uint32_t>* candidates)
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyArmoryLibrary* armory = design != nullptr ? design->GetArmoryLibrary() : nullptr;
    // An empty candidate list has to be refused here, since the draw below needs at least one
    // entry to choose from.
    if (users == nullptr || loot == nullptr || armory == nullptr || candidates == nullptr || candidates->empty())
        return 0;
    int32_t made = 0;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        // Each machine fills its own users' lockboxes; the profile exchange carries them.
        KyGameUserBase* user = users->GetActiveGameUser(i);
        KyGameUserProfile* profile = KyGameUserProfileUtils::GetProfile(users, i);
        if (user == nullptr || !user->m_local || profile == nullptr)
            continue;
        // Seeded per profile, so the pick depends on that profile's level loot seed and not on the
        // order of the users.
        KyLootManager::Generator draw = LootUtilsSeeded(KyGameUserProfileUtils::GetLevelLootSeed(*profile));
        const uint32_t id = (*candidates)[size_t(draw.RandIndex(int32_t(candidates->size())))];
        const KyGunData* gun = armory->FindGunByHash(id);
        if (gun == nullptr)
            continue;
        KyInventoryItem item;
        LootUtilsMakeGun(*loot, gun->id.CStr(), LootUtilsPerformanceLevel(*profile), item);
        KyInventory& lockbox = profile->GetCollectedItemInventory();
        // The id is taken from the lockbox that will hold the item, and before the item is added.
        item.SetUniqueId(static_cast<int32_t>(lockbox.NextItemId()));
        if (!KyInventoryUtils::AddItemToInventory(item, lockbox))
            continue;
        // Reached only after the item went in, so a failed insertion does not mark the profile as
        // changed.
        profile->SetDirty(true);
        ++made;
    }
    return made;
}

// Appends up to count items to out and returns true even if some rounds made none. An unsupported
// kind fails in the first round, before anything is added; with a count of 0 it is not noticed.
// The profile may be null.
bool GenerateSpecialLootItemsForProfile(const KySpecialLootInfoDataType& desc, KyGameUserProfile* profile,
                                        uint32_t seed, uint32_t count, std::vector<KyInventoryItem>& out)
{
    KyLootManager* loot = KyGameDesignData::FindLootManager();
    if (loot == nullptr || LootUtilsLootData() == nullptr)
        return false;
    const uint32_t level = profile != nullptr ? LootUtilsPerformanceLevel(*profile) : 0;
    // Pushed once for all rounds, because seeding anew in each round would start the same sequence
    // over again.
    loot->PushOverrideGenerator(LootUtilsSeeded(seed));
    for (uint32_t c = 0; c < count; ++c)
    {
        int32_t tiers[KyLootManager::kTierSlots];
        loot->ChooseSpecialLootTierIndices(tiers, level, level, desc.minTierDelta, desc.maxTierDelta);
        KyInventoryItem item;
        bool made = false;
        if (desc.itemKind == KyInventoryItem::kGun)
            made = loot->GenerateGun(profile, tiers, false, item);
        else if (desc.itemKind == KyInventoryItem::kBoost)
            made = loot->GenerateBoost(profile, tiers, false, item);
        else if (desc.itemKind == KyInventoryItem::kHat)
            made = loot->GenerateHat(profile, tiers, false, item);
        else
        {
            KyLog(kLogWarning, g_logChannelDefault, "KyLootUtils::GenerateSpecialLootItemsForProfile",
                  "trying to add special item of unsuported type");
            // This early return needs its own pop, or the override would stay active for later
            // users of the loot manager.
            loot->PopOverrideGenerator();
            return false;
        }
        // A round that makes no item adds nothing: the callers expect items
        // of the described kind that carry the UUID.
        if (!made || item.GetKind() != desc.itemKind)
            continue;
        // Stamped after the kind check, so each item handed out carries the UUID of its
        // description.
        LootUtilsSetUuid(item, desc.uuid);
        out.push_back(item);
    }
    loot->PopOverrideGenerator();
    return true;
}

// Appends up to count items; true does not promise that many, as rounds that fail are skipped. A
// full inventory or missing data gives false and adds nothing.
bool GenerateRandomItemsForProfile(KyGameUserProfile* profile, uint32_t seed, uint32_t count,
                                   std::vector<KyInventoryItem>& out)
{
    // Asking for nothing succeeds even with a null profile, since this comes before the other
    // checks.
    if (count == 0)
        return true;
    out.reserve(out.size() + count);
    KyLootManager* loot = KyGameDesignData::FindLootManager();
    if (profile == nullptr || loot == nullptr || LootUtilsLootData() == nullptr ||
        profile->GetInventory().GetItemCount() >= KyInventory::GetMaxItemCapacity())
        return false;
    int32_t kinds[3] = {KyInventoryItem::kHat, KyInventoryItem::kGun, KyInventoryItem::kBoost};
    // One unlocked boost slot of the two is enough to bring boosts in. A count of 2 cuts off the
    // last entry of kinds, so kBoost has to stay last there.
    const uint32_t kindCount = !profile->IsBoostSlotLocked(0) || !profile->IsBoostSlotLocked(1) ? 3u : 2u;
    KyLootManager::Generator generator = LootUtilsSeeded(seed);
    loot->PushOverrideGenerator(generator);
    const uint32_t level = LootUtilsPerformanceLevel(*profile);
    for (uint32_t i = 0; i < count; ++i)
    {
        // A draw of 8 picks index 2, a boost, when kindCount is 3, and index 0, a hat, when it is
        // 2.
        const int32_t kind = kinds[generator.Draw() % kindCount];
        int32_t tiers[KyLootManager::kTierSlots];
        loot->ChooseSpecialLootTierIndices(tiers, level, level, 2, 2);
        KyInventoryItem item;
        if (loot->GenerateItem(profile, kind, tiers, false, item))
            out.push_back(item);
    }
    loot->PopOverrideGenerator();
    return true;
}

// Brings out up to count entries, filling with currency replacements where no item could be made.
// That is why the result of the item generation is not tested. Entries already in out count
// towards the total.
bool GenerateRewardChoicesForProfile(KyGameUserProfile* profile, uint32_t count, std::vector<KyInventoryItem>& out)
{
    if (profile == nullptr)
        return false;
    const uint32_t seed = LootUtilsProfileSeed(*profile);
    GenerateRandomItemsForProfile(profile, seed, count, out);
    if (out.size() < count)
    {
        // Without global settings both limits stay 1, so each replacement is worth 1.
        uint32_t low = 1;
        uint32_t high = 1;
        KyGameDesignData* design = KyGameDesignData::PeekInstance();
        if (const KyGlobalSettings* settings = design != nullptr ? design->GetGlobalSettings() : nullptr)
        {
            low = settings->m_removedItemCurrencySpecialMin;
            // Raising high to at least low keeps the span below from wrapping. Limits of 50 and 20
            // become 50 and 50.
            high = std::max(settings->m_removedItemCurrencySpecialMax, low);
        }
        KyLootManager::Generator generator = LootUtilsSeeded(seed);
        while (out.size() < count)
        {
            uint32_t value = low;
            // Both ends are included. Limits of 10 and 14 give a span of 5, and a draw of 13 then
            // gives 10 + 3 = 13. The test that follows also avoids a modulo by zero should the
            // span wrap to 0.
            const uint32_t span = high - low + 1;
            if (span > 1)
                value += generator.Draw() % span;
            KyInventoryItem replacement;
            replacement.InitKind(KyInventoryItem::kRemovedItemReplacement);
            replacement.AsRemovedItemReplacement()->currency = value;
            out.push_back(replacement);
        }
    }
    // Numbers the whole list from 0, including entries that were there before the call. The ids
    // are unique only within this list.
    for (size_t i = 0; i < out.size(); ++i)
        out[i].SetUniqueId(static_cast<int32_t>(i));
    return true;
}

// Goes through the pools in order and uses up one before it turns to the next, until count ids are
// found. It returns true even if the pools run out first. A count of 0 returns before the clear
// and leaves out as it was.
bool ChooseUnownedRelicIds(const KyRelicLibrary* relics, KyGameUserProfile* profile, uint32_t count,
                           std::vector<uint32_t>& out)
{
    if (count == 0)
        return true;
    out.clear();
    out.reserve(count);
    if (relics == nullptr || profile == nullptr)
        return false;
    KyLootManager::Generator generator = LootUtilsSeeded(LootUtilsProfileSeed(*profile));
    for (size_t g = 0; g < relics->GetPoolCount() && out.size() < count; ++g)
    {
        // A group of more unowned relics than the work array holds offers its
        // first ones; the rest are not lost, only not offered this time.
        uint32_t unowned[kLootUtilsRelicGroupLimit];
        uint32_t held = 0;
        for (uint32_t id : *relics->GetPool(g))
        {
            if (held == kLootUtilsRelicGroupLimit)
                break;
            if (!profile->GetInventory().HasRelic(id))
                unowned[held++] = id;
        }
        // With no unowned relic there is nothing to shuffle, so the pool takes no draw from the
        // generator.
        if (held == 0)
            continue;
        uint32_t order[kLootUtilsRelicGroupLimit];
        // Shuffles indices, not ids. With three unowned relics, an order of 2, 0, 1 and room for
        // two, the third relic is taken and then the first.
        generator.Permutation(order, static_cast<int32_t>(held));
        for (uint32_t i = 0; i < held && out.size() < count; ++i)
            out.push_back(unowned[order[i]]);
    }
    return true;
}

// Works through each user that has a profile. The palette override is used only when both a list
// and a loot manager are given.
void ConvertStandardLootPickupsForCurrentUsers(KyGameUserManagerBase* users, KyLootManager* loot,
                                               const std::vector<uint32_t>* paletteHashes)
{
    if (users == nullptr)
        return;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        KyGameUserProfile* profile = KyGameUserProfileUtils::GetProfile(users, i);
        if (profile == nullptr)
            continue;
        // Kept in a variable so that the push and the pop follow the same condition and stay
        // paired.
        const bool pushed = paletteHashes != nullptr && loot != nullptr;
        if (pushed)
            loot->PushOverridePaletteIdHashes(*paletteHashes);
        KyGameUserProfileUtils::ConvertAndTrimMissionLoot(*profile);
        if (pushed)
            loot->PopOverridePaletteIdHashes();
        // Runs after the pop, so the palette override covers the conversion alone.
        KyGameUserProfileUtils::RecordGuideBoosts(*profile);
    }
}

// Chooses the tiers once and rerolls the item's slots to them, three for hats and boosts and one
// for guns. The item then takes the highest tier that was reached. An item of another kind is left
// unchanged and still gives true; false means that loot data or the manager is missing.
bool UpdateInventoryItemModifiersToNewStandardLootTier(KyInventoryItem& item, uint32_t levelA, uint32_t levelB,
                                                       bool adjust, int32_t extra)
{
    KyLootManager* loot = KyGameDesignData::FindLootManager();
    if (loot == nullptr || LootUtilsLootData() == nullptr)
        return false;
    int32_t tiers[KyLootManager::kTierSlots];
    loot->ChooseStandardLootTierIndices(tiers, levelA, levelB, adjust, extra);
    if (KyHatItemData* hat = item.AsHat())
        hat->lootTier = loot->GetTierId(LootUtilsRerollSlots(*loot, hat->modifiers, 3, KyInventoryItem::kHat, tiers));
    else if (KyGunItemData* gun = item.AsGun())
        gun->lootTier = loot->GetTierId(LootUtilsRerollSlots(*loot, &gun->modifier, 1, KyInventoryItem::kGun, tiers));
    else if (KyBoostItemData* boost = item.AsBoost())
        boost->lootTier =
            loot->GetTierId(LootUtilsRerollSlots(*loot, boost->modifiers, 3, KyInventoryItem::kBoost, tiers));
    return true;
}
void CountLootDisplay(KyGameUserManagerBase* users, const std::vector<KyUuid>& lostItems, uint32_t& first,
                      uint32_t& second)
{
    KyInventoryUtils::CountUnrecordedLootForCurrentUsers(users, lostItems, first, second);
}
}  // namespace KyLootUtils
