/*
 * Derives values from a profile and repairs what it has equipped. Stat ids found on items are
 * merged into the guideBoosts list, and equipped ids that no longer resolve are replaced by items
 * in the inventory. The seeds mix the hash of the profile's uuid with its counters, so unchanged
 * counters repeat the same rolls. The coin reward forecast relies on this: it uses the same
 * candidate list and seed offset as the code that grants the reward.
 */
#include <algorithm>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumGenerator.h"
#include "game/data/KyBuffLibrary.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyRelicLibrary.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"
#include "game/data/KyLootDataManager.h"

// Guide records, the equipped-item check, the seeds derived from a profile,
// the split of lost loot and the schedule of mothership-coin rewards.

namespace
{
using namespace KyProfileEconomy;

uint32_t SchedulesUuidHash(const KyGameUserProfile& profile)
{
    return KyHash::Compute(profile.m_uuid.ToString().CStr());
}

// Appends the item's stat ids and may add duplicates, which SchedulesRecord removes. A relic has
// no modifiers of its own here, so its ids come from its passive and active buff groups.
void SchedulesItemStats(const KyInventoryItem& item, std::vector<uint32_t>& ids)
{
    auto add = [&](const KyStatModifier& m) {
        // A stat of 0xFFFFFFFF marks a modifier that is skipped, so it does not enter the guide.
        if (m.stat != 0xFFFFFFFFu)
            ids.push_back(m.stat);
    };
    if (const KyHatItemData* hat = item.AsHat())
        std::for_each(std::begin(hat->modifiers), std::end(hat->modifiers), add);
    else if (const KyGunItemData* gun = item.AsGun())
        add(gun->modifier);
    else if (const KyBoostItemData* boost = item.AsBoost())
        std::for_each(std::begin(boost->modifiers), std::end(boost->modifiers), add);
    else if (const KyRelicItemData* relic = item.AsRelic())
    {
        KyGameDesignData* design = Design();
        if (design == nullptr || design->GetRelicLibrary() == nullptr || design->GetBuffLibrary() == nullptr)
            return;
        const KyRelicData* data = design->GetRelicLibrary()->FindRelic(relic->relicId);
        if (data == nullptr)
            return;
        bool found = false;
        KyGameUserProfileUtils::CollectBuffStatIds(data->m_passiveBuffGroups, *design->GetBuffLibrary(),
                                                   *design->GetStatModifierDataManager(), ids, found);
        KyGameUserProfileUtils::CollectBuffStatIds(data->m_activeAbilityBuffGroups, *design->GetBuffLibrary(),
                                                   *design->GetStatModifierDataManager(), ids, found);
    }
}

void SchedulesRecord(std::vector<uint32_t> ids, KyGameUserProfile& profile)
{
    // unique removes only neighbouring duplicates, so the ids must be sorted first. With ids 7, 3,
    // 7 and a guide that already holds 3, only 7 is appended; the guide's existing order is
    // untouched.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<uint32_t>& guide = profile.m_lifetimeStats.guideBoosts;
    bool added = false;
    for (uint32_t id : ids)
        if (std::find(guide.begin(), guide.end(), id) == guide.end())
        {
            guide.push_back(id);
            added = true;
        }
    // The profile is marked changed only when the guide really grew, so repeated scans of the same
    // items cause no save.
    if (added)
        profile.SetDirty(true);
}

template <class Find>
void SchedulesEquipFirst(int32_t equippedId, int32_t count, Find find, KyInventoryItem* first, void (KyEquippedItems::*set)(int32_t),
                         KyEquippedItems& equipped)
{
    // Callers fetch the first item even from an empty list, so the count is checked before that
    // pointer is used. With nothing to equip, the old id stays.
    if (find(equippedId) == nullptr && count > 0 && first != nullptr)
        (equipped.*set)(first->GetUniqueId());
}
}  // namespace

namespace KyGameUserProfileUtils
{
void RecordGuideBoosts(KyGameUserProfile& profile)
{
    KyInventory& inventory = profile.GetInventory();
    std::vector<uint32_t> ids;
    for (int32_t i = 0; i < inventory.GetAllItemCount(); ++i)
        SchedulesItemStats(*inventory.GetItemAt(i), ids);
    SchedulesRecord(std::move(ids), profile);
}

void RecordGuideBoostsOfItem(const KyInventoryItem& item, KyGameUserProfile& profile)
{
    std::vector<uint32_t> ids;
    SchedulesItemStats(item, ids);
    SchedulesRecord(std::move(ids), profile);
}

// Replaces missing equipped items first, then repairs tiers and modifiers, and filters the
// palettes last. Hats and guns are only edited by the repairs, not removed, so their equipped ids
// stay valid throughout.
void ValidateEquippedItems(KyEquippedItems& equipped, KyInventory& inventory)
{
    SchedulesEquipFirst(
        equipped.GetHatId(), inventory.GetHatCount(), [&](int32_t id) { return inventory.FindHat(id); },
        inventory.GetHatItem(0), &KyEquippedItems::SetHatId, equipped);
    SchedulesEquipFirst(
        equipped.GetGunId(), inventory.GetGunCount(), [&](int32_t id) { return inventory.FindGun(id); },
        inventory.GetGunItem(0), &KyEquippedItems::SetGunId, equipped);
    if (inventory.FindRelic(equipped.GetRelicId()) == nullptr)
    {
        // A missing relic is replaced by the default assault relic if the inventory has it,
        // otherwise by the first relic.
        KyInventoryItem* preferred = KyInventoryUtils::FindRelicById(KyHash::Compute("default_assault"), inventory);
        if (preferred != nullptr && preferred->GetUniqueId() != -1)
            equipped.SetRelicId(preferred->GetUniqueId());
        else if (inventory.GetRelicCount() > 0)
            equipped.SetRelicId(inventory.GetRelicItem(0)->GetUniqueId());
    }
    // The repairs need the stores they check against; without them (or while
    // they load) nothing is judged missing.
    KyGameDesignData* design = Design();
    const KyLootDataManager* lootData = design != nullptr ? design->GetLootDataManager() : nullptr;
    const KyArmoryLibrary* armory = design != nullptr ? design->GetArmoryLibrary() : nullptr;
    // An empty tier list counts as not ready; judged against it, each item would lose its tier and
    // drop to the first one.
    const bool tiersKnown = lootData != nullptr && !lootData->IsLoading() && !lootData->GetTiers().empty();
    const bool palettesKnown = armory != nullptr && armory->IsLoading() == 0;
    for (int32_t i = 0; i < inventory.GetHatCount() && tiersKnown; ++i)
    {
        KyHatItemData* hat = inventory.GetHatItem(i)->AsHat();
        if (!KyLootUtils::IsTierId(hat->lootTier))
            hat->lootTier = KyLootUtils::GetFirstTierId();
        for (KyStatModifier& m : hat->modifiers)
            KyLootUtils::ClampModifier(KyInventoryItem::kHat, m);
    }
    for (int32_t i = 0; i < inventory.GetGunCount() && tiersKnown; ++i)
    {
        KyGunItemData* gun = inventory.GetGunItem(i)->AsGun();
        if (!KyLootUtils::IsTierId(gun->lootTier))
            gun->lootTier = KyLootUtils::GetFirstTierId();
        KyLootUtils::ClampModifier(KyInventoryItem::kGun, gun->modifier);
    }
    for (int32_t i = 0; i < inventory.GetBoostCount() && tiersKnown; ++i)
        for (KyStatModifier& m : inventory.GetBoostItem(i)->AsBoost()->modifiers)
            KyLootUtils::ClampModifier(KyInventoryItem::kBoost, m);
    // Holds copies, because clearing the palettes below destroys the originals.
    std::vector<KyInventoryItem> kept;
    for (int32_t i = 0; i < inventory.GetPaletteCount() && palettesKnown; ++i)
        if (KyLootUtils::IsPaletteId(inventory.GetPaletteItem(i)->AsPalette()->name.CStr()))
            kept.push_back(*inventory.GetPaletteItem(i));
    // The list is rebuilt only if a palette was dropped. With 5 palettes of which 4 are known, it
    // is cleared and the 4 are added back in their old order.
    if (palettesKnown && static_cast<int32_t>(kept.size()) != inventory.GetPaletteCount())
    {
        inventory.ClearPalettes();
        for (const KyInventoryItem& palette : kept)
            inventory.AddPalette(palette);
    }
    // Has to follow the filter above, which may have removed the equipped palette.
    SchedulesEquipFirst(
        equipped.GetPaletteId(), inventory.GetPaletteCount(), [&](int32_t id) { return inventory.FindPalette(id); },
        inventory.GetPaletteItem(0), &KyEquippedItems::SetPaletteId, equipped);
}

void CheckEquippedItems(KyGameUserProfile& profile)
{
    ValidateEquippedItems(profile.GetEquippedItems(), profile.GetInventory());
}

uint32_t GetUuidSeed(const char* uuidText) { return KyHash::Compute(uuidText != nullptr ? uuidText : "") ^ 0x05050505u; }

// Differs from GetUuidSeed in that the caller's offset is added, giving one profile a separate
// seed for each offset. The sum wraps at 32 bits, and null text hashes like an empty string.
uint32_t GetUuidSeedPlus(const char* uuidText, uint32_t offset)
{
    return KyHash::Compute(uuidText != nullptr ? uuidText : "") + offset;
}

// Failed and completed levels weigh the same, so 2 failed and 3 completed give the seed of 5
// completed. Before the first finished level the seed is 0 whatever the uuid.
uint32_t GetLevelLootSeed(const KyGameUserProfile& profile)
{
    return (profile.m_levelsFailed + profile.m_levelsCompleted) * SchedulesUuidHash(profile) * 71u;
}

// With no completed mission the seed is the uuid hash itself; after 2 missions it is (2 + hash) *
// 3, wrapping at 32 bits.
uint32_t GetMissionLootSeed(const KyGameUserProfile& profile)
{
    const uint32_t n = profile.m_missionsCompleted;
    return (n + SchedulesUuidHash(profile)) * (n + 1u);
}

// Draws how many of the four counts' items are lost and splits them. With s1 = 2, s2 = 1, p1 = 3,
// p2 = 0 and the lost positions 5, 0, 1, one falls on p1 and two on s1, so out is 0, 0, 2, 1. The
// outputs stay 0 for an empty or oversized total or without settings.
void ChooseLostLootCounts(uint32_t (&out)[4], uint32_t seed, uint32_t s1, uint32_t s2, uint32_t p1, uint32_t p2)
{
    out[0] = out[1] = out[2] = out[3] = 0;
    // Summed in 64 bits so that the size check sees the true total and not a wrapped one.
    const uint64_t total64 = uint64_t(s1) + s2 + p1 + p2;
    const KyGlobalSettings* settings = Settings();
    // The counts come from inventories of bounded lists; a larger total is corrupt.
    if (total64 == 0 || total64 > 0x100000 || settings == nullptr)
        return;
    const uint32_t total = static_cast<uint32_t>(total64);
    KyRandNumGenerator<KyRandomSeed> generator;
    generator.Reseed(seed);
    const KyFromToRange<float>& range = settings->m_deathPenalty.m_failMissionLoseLootPercent;
    // The percentage is drawn before the permutation from the same generator; swapping the two
    // would change the result for a given seed.
    const uint32_t lost = static_cast<uint32_t>(PercentOf(total, DrawPercent(generator, range.m_from, range.m_to)));
    std::vector<uint32_t> order(total);
    generator.Permutation(order.data(), static_cast<int32_t>(total));
    uint32_t lostS1 = 0, lostS2 = 0, lostP1 = 0, lostP2 = 0;
    for (uint32_t k = 0; k < lost; ++k)
    {
        const uint32_t e = order[k];
        // The position only decides between the s and p groups. Within a group the first count is
        // used up before the second, and as positions do not repeat, the second cannot exceed its
        // own size.
        if (e < s1 + s2)
            (lostS1 < s1 ? lostS1 : lostS2)++;
        else
            (lostP1 < p1 ? lostP1 : lostP2)++;
    }
    // The output order differs from the parameters: s2, p2, s1, p1.
    out[0] = lostS2;
    out[1] = lostP2;
    out[2] = lostS1;
    out[3] = lostP1;
}

// Lists the guns of reward sets that no level reward refers to, shuffled within each set while the
// sets keep their order. The names are appended to what out already holds. True with nothing added
// is possible; false means there is no performance data.
bool ListMothershipCoinGunCandidates(const char* uuidText, std::vector<KyStringFixed<64>>& out)
{
    KyGameDesignData* design = Design();
    const KyPerformanceScoreDataManager* performance =
        design != nullptr ? design->GetPerformanceScoreDataManager() : nullptr;
    if (performance == nullptr)
        return false;
    KyRandNumGenerator<KyRandomSeed> generator;
    // Seeded by the uuid alone, so repeated calls for one profile give the same order, which the
    // forecast and the granting of coin rewards both need.
    generator.Reseed(KyHash::Compute(uuidText != nullptr ? uuidText : ""));
    const KyPerformanceScoreData& data = performance->GetData();
    std::vector<uint32_t> levelSets;
    for (const KyPerformanceRewardItem& item : data.rewardLevelItems)
        if (item.type == kPerformanceRewardRewardSet &&
            std::find(levelSets.begin(), levelSets.end(), item.idHash) == levelSets.end())
            levelSets.push_back(item.idHash);
    out.reserve(out.size() + 64);
    for (const KyPerformanceRewardSet& set : data.rewardSets)
    {
        if (std::find(levelSets.begin(), levelSets.end(), set.idHash) != levelSets.end())
            continue;
        NameList guns;
        for (const KyPerformanceRewardItem& item : set.items)
            if (item.type == kPerformanceRewardGun && !(item.id == KyStringFixed<64>("duvev_blaster")))
                guns.push_back(item.id);
        ShuffleNames(&guns, static_cast<int32_t>(guns.size()), generator);
        out.insert(out.end(), guns.begin(), guns.end());
    }
    return true;
}

// Finds the next reward after the given progress and the coin range leading to it. The kind is the
// entry's rewardIndex for a scheduled reward, 0 for a gun unlock, 1 for a random item and -1 when
// there is none. A scheduled reward leaves the item reset.
bool GetNextMothershipCoinReward(const tCoinRewardSchedule* schedule, KyGameUserProfile& profile, uint64_t progress,
                                 uint64_t& rangeStart, uint64_t& rangeEnd, int32_t& rewardKind, KyInventoryItem& item)
{
    item.Reset();
    rewardKind = -1;
    rangeStart = 0;
    rangeEnd = 0;
    if (schedule == nullptr || schedule->interval == 0)
        return false;
    const uint64_t interval = schedule->interval;
    // The next multiple strictly above the progress: with interval 5, progress 12 gives 15, and
    // progress 10 also gives 15.
    const uint64_t next = progress + interval - progress % interval;
    const tCoinRewardSchedule::tEntry* chosen = nullptr;
    for (const tCoinRewardSchedule::tEntry& entry : schedule->entries)
    {
        // Only entries after the progress and up to the next multiple compete. An entry exactly on
        // that multiple replaces the regular reward.
        if (entry.threshold == 0 || entry.rewardIndex == -1 || entry.threshold <= progress || entry.threshold > next)
            continue;
        // The lowest threshold wins, and on a tie the later entry does.
        if (chosen == nullptr || entry.threshold <= chosen->threshold)
            chosen = &entry;
    }
    if (chosen != nullptr)
    {
        rewardKind = chosen->rewardIndex;
        rangeEnd = chosen->threshold;
        // The range spans one interval but does not start below 0: with interval 5, threshold 13
        // starts at 8 and threshold 3 starts at 0.
        rangeStart = chosen->threshold > interval ? chosen->threshold - interval : 0;
        return true;
    }
    const KyStringFixed<64> uuidText = profile.m_uuid.ToString();
    NameList candidates;
    bool found = false;
    if (ListMothershipCoinGunCandidates(uuidText.CStr(), candidates))
    {
        const KyStringFixed<64> none;
        const KyStringFixed<64> first = FindFirstNameNotInList(candidates, profile.GetGunUnlocks(), none);
        if (first.Length() > 0)
        {
            item.InitGun(KyInventoryItem::kGun, first.CStr());
            rewardKind = 0;
            found = true;
        }
    }
    if (!found)
    {
        std::vector<KyInventoryItem> generated;
        // Uses the multiple itself as offset, because the progress will have that value when the
        // reward is granted and the seed is computed again.
        KyLootUtils::GenerateRandomItemsForProfile(&profile, GetUuidSeedPlus(uuidText.CStr(), uint32_t(next)), 1,
                                                   generated);
        if (generated.empty())
            return false;
        item = generated.front();
        rewardKind = 1;
    }
    rangeEnd = next;
    // For a regular reward the start is the progress rounded down to a multiple, so progress 12
    // with interval 5 gives the range 10 to 15.
    rangeStart = next > interval ? next - interval : 0;
    return true;
}
}  // namespace KyGameUserProfileUtils
