// The player setup panel's item lists in their order (better items first:
// higher loot tiers, then by the item's first modifier or its gun's name)
// and the gun DPS the item cards show.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/data/KyArmoryLibrary.h"
#include "game/data/KyArmoryUtils.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGunData.h"
#include "game/data/KyLootDataManager.h"
#include "game/data/KyStatModifierDataManager.h"
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/menus/KyPlayerSetupMenuItem_local.h"
#include "game/profile/KyInventoryUtils.h"

// What one list build looks up once: the stores and the gun names in byte order.
struct KyPlayerSetupMenuItem::SortContext
{
    const KyArmoryLibrary* armory = nullptr;
    const KyStatModifierDataManager* stats = nullptr;
    const KyLootDataManager* loot = nullptr;
    // A gun's key is its index in this vector, so the names must be filled and sorted before any
    // key is taken. While the vector is empty, guns get ItemKey's fallback of 255.
    std::vector<KyStringFixed<64>> gunNames;

    // Works without a design data instance too: the pointers stay null and the key functions fall
    // back to fixed values, so a list still gets built.
    static SortContext FromDesign()
    {
        SortContext context;
        if (KyGameDesignData* design = KyGameDesignData::PeekInstance())
        {
            context.armory = design->GetArmoryLibrary();
            context.stats = design->GetStatModifierDataManager();
            context.loot = design->GetLootDataManager();
        }
        // Has to follow the armory assignment, because the names are read through that pointer.
        context.SortGunNames();
        return context;
    }
    void SortGunNames()
    {
        gunNames.clear();
        if (armory != nullptr)
            armory->GetGunNames(gunNames);
        // strcmp makes this a case-sensitive byte order, with "Zed" before "alpha", and
        // independent of the user's language.
        std::sort(gunNames.begin(), gunNames.end(), [](const KyStringFixed<64>& a, const KyStringFixed<64>& b) {
            return std::strcmp(a.CStr(), b.CStr()) < 0;
        });
    }
};

namespace
{
using SortContext = KyPlayerSetupMenuItem::SortContext;

// Returns the stat's index in the metadata, which makes the metadata's own order the sort order of
// the stats. An unknown stat gives 0 and so shares its place with the first one.
uint32_t StatPosition(const KyStatModifierDataManager* stats, uint32_t statHash)
{
    if (stats == nullptr)
        return 0;
    const std::vector<KyStatModifierMetadata>& metadata = stats->GetMetadata();
    for (size_t i = 0; i < metadata.size(); ++i)
        if (metadata[i].statHash == statHash)
            return uint32_t(i);
    return 0;
}

// The position counts up from 0 in the loot manager's tier order. An item without a tier, an
// unknown tier and a null manager all give 0, the same as the first tier.
uint32_t TierPosition(const KyLootDataManager* loot, const KyInventoryItem& item)
{
    const uint32_t tier = KyInventoryUtils::GetItemTierId(item);
    // The null test and the no-tier test sit in the loop condition, so either case skips the loop
    // and falls through to 0.
    for (uint32_t i = 0; loot != nullptr && tier != 0xFFFFFFFFu && i < loot->GetTierCount(); ++i)
        if (loot->GetTier(i)->idHash == tier)
            return i;
    return 0;
}

// Hats and boosts are the kinds with modifiers here; the rest give null, which ModifierKey turns
// into 0. The result points at the item's data and is not a copy, so use it while the item is
// alive.
const KyStatModifier* FirstModifier(const KyInventoryItem& item)
{
    if (const KyHatItemData* hat = item.AsHat())
        return &hat->modifiers[0];
    if (const KyBoostItemData* boost = item.AsBoost())
        return &boost->modifiers[0];
    return nullptr;
}

// (stat position) x 2^24 + the modifier's sort value; `wrap` keeps the position in a byte.
uint32_t ModifierKey(const SortContext& context, const KyInventoryItem& item, bool wrap)
{
    const KyStatModifier* modifier = FirstModifier(item);
    if (modifier == nullptr)
        return 0;
    const uint32_t position = StatPosition(context.stats, modifier->stat);
    // The stat fills the top byte and the value the 24 bits below, so items group by stat first
    // and by strength within it. Position 3 with sort value 0x00FFFF gives 0x0300FFFF.
    return (wrap ? position % 256u : position) * (1u << 24) +
           KyPlayerSetupMenuItem::GetModifierSortValue(context.stats, *modifier);
}

// The 32-bit key within one tier, lower first. Each kind has its own scale, so keys of different
// kinds are not meant to be compared unless the kind is ranked above them, as InventoryKey does.
uint32_t ItemKey(const SortContext& context, const KyInventoryItem& item)
{
    switch (item.GetKind())
    {
    case KyInventoryItem::kHat:
        return ModifierKey(context, item, false);
    case KyInventoryItem::kGun:
    {
        const char* name = item.AsGun()->name.CStr();
        for (size_t i = 0; i < context.gunNames.size(); ++i)
            if (std::strcmp(context.gunNames[i].CStr(), name) == 0)
                return uint32_t(i);
        // A gun the library does not list gets 255, which puts it after the listed guns as long as
        // there are no more than 255 of them.
        return 255;
    }
    case KyInventoryItem::kPalette:
    {
        const KyPaletteData* palette =
            context.armory != nullptr ? context.armory->FindPalette(item.AsPalette()->name.CStr()) : nullptr;
        // The base leaves room on both sides in unsigned arithmetic: a sort of 5 gives 0x80000004,
        // and a sort of -1 would give 0x7FFFFFFE, just before a palette that is not found.
        return 0x7FFFFFFFu + (palette != nullptr ? uint32_t(palette->sort) : 0u);
    }
    default:
        // Boosts end up here as well, which is why EquipmentKey and InventoryKey send them to
        // ModifierKey themselves.
        return 255;
    }
}

uint64_t EquipmentKey(const SortContext& context, const KyInventoryItem& item)
{
    // Subtracting turns the tier order round for an ascending sort: tier 0 gives 256 and tier 2
    // gives 254, so the higher tier comes first. The result stays within 1 to 256.
    const uint64_t high = 256u - TierPosition(context.loot, item) % 256u;
    const uint32_t low = item.GetKind() == KyInventoryItem::kBoost ? ModifierKey(context, item, false) : ItemKey(context, item);
    // The tier is above the 32-bit item key, so the item key decides only between items of equal
    // tier. The high part must be 64 bits wide before the shift.
    return high << 32 | low;
}

// Like EquipmentKey, with the item's kind ranked between the tier and the item key, because this
// list mixes kinds.
uint64_t InventoryKey(const SortContext& context, const KyInventoryItem& item)
{
    // Tier position 1 and a kind of 2 give 255 * 256 + 2 = 65282. The kind must stay below 256 or
    // it would spill into the tier.
    const uint64_t high = (256u - TierPosition(context.loot, item) % 256u) * 256u + uint32_t(item.GetKind());
    // Kinds after kPalette, other than boosts, keep 0, so within a tier and kind they tie and the
    // stable sort leaves them in collection order. The test relies on the order of the kind enum.
    uint32_t low = 0;
    if (item.GetKind() == KyInventoryItem::kBoost)
        low = ModifierKey(context, item, true);
    else if (item.GetKind() <= KyInventoryItem::kPalette)
        low = ItemKey(context, item);
    return high << 32 | low;
}
}  // namespace

// --- Sort keys -----------------------------------------------------------------------------

uint32_t KyPlayerSetupMenuItem::GetModifierSortValue(const KyStatModifierDataManager* stats,
                                                     const KyStatModifier& modifier)
{
    const KyStatModifierMetadata* metadata = stats != nullptr ? stats->FindStatModifierMetadata(modifier.stat) : nullptr;
    if (metadata == nullptr)
        return 0;
    uint32_t v = 0;
    if (metadata->paramType == kStatParamFloat)
    {
        // The offset lifts values above -10000 over zero and the factor keeps three decimals: 0.25
        // becomes 10000250. Doubles are used because a float could not hold that many digits.
        const double scaled = (double(modifier.GetFloat()) + 10000.0) * 1000.0;
        // Not-a-number, infinite and non-positive results become 0, and the upper bound is applied
        // before the cast, since converting an out-of-range double to an integer is undefined.
        v = std::isfinite(scaled) && scaled > 0.0 ? uint32_t(std::min(scaled, 4294967295.0)) : 0u;
    }
    else if (metadata->paramType == kStatParamInt)
        v = uint32_t(modifier.GetInt() + 10000);
    else
        return 0;
    // Lists sort ascending, so an ordinary stat is inverted to put its larger values first: an
    // integer 5 becomes 10005 and then 16767210, while a 6 gives 16767209. A stat marked negative
    // keeps its value, so smaller ones lead. The min stops the subtraction from wrapping.
    return metadata->negative ? v : 0xFFFFFFu - std::min(v, 0xFFFFFFu);
}

// Collects and sorts the gun names again on each call. To key a whole list, build one SortContext
// and reuse it, as SortEntries does.
uint32_t KyPlayerSetupMenuItem::GetItemSortKey(const KyArmoryLibrary* armory, const KyStatModifierDataManager* stats,
                                               const KyInventoryItem& item)
{
    if (armory == nullptr || stats == nullptr)
        return 0;
    SortContext context;
    context.armory = armory;
    context.stats = stats;
    context.SortGunNames();
    return ItemKey(context, item);
}

// A null loot manager is accepted: the items then share tier position 0 and are ordered by kind
// and item key.
uint64_t KyPlayerSetupMenuItem::GetInventorySortKey(const KyArmoryLibrary* armory,
                                                    const KyStatModifierDataManager* stats,
                                                    const KyLootDataManager* loot, const KyInventoryItem& item)
{
    if (armory == nullptr || stats == nullptr)
        return 0;
    SortContext context;
    context.armory = armory;
    context.stats = stats;
    context.loot = loot;
    context.SortGunNames();
    return InventoryKey(context, item);
}

// --- The lists -----------------------------------------------------------------------------

void KyPlayerSetupMenuItem::SortEntries(std::vector<ListEntry>& entries, int32_t list, int32_t& equipped,
                                        int32_t& secondary)
{
    const SortContext context = SortContext::FromDesign();
    // Sorting moves the entries, so the two selections are remembered by unique id and looked up
    // again afterwards. An index out of range gives -2, which does not match the -1 carried by
    // placeholder items.
    const int32_t equippedId = equipped >= 0 && equipped < int32_t(entries.size())
                                   ? entries[size_t(equipped)].item.GetUniqueId() : -2;
    const int32_t secondaryId = secondary >= 0 && secondary < int32_t(entries.size())
                                    ? entries[size_t(secondary)].item.GetUniqueId() : -2;
    // The empty boost stays last.
    const bool keepLast = list == 3 && !entries.empty() && entries.back().item.GetUniqueId() < 0;
    auto end = keepLast ? entries.end() - 1 : entries.end();
    std::vector<std::pair<uint64_t, ListEntry>> keyed;
    keyed.reserve(entries.size());
    // List 2 is ordered by the item key alone; the other lists put the loot tier above it. The
    // entries are copied, so writing them back below cannot overwrite one still to be read.
    for (auto it = entries.begin(); it != end; ++it)
        keyed.push_back({list == 2 ? ItemKey(context, it->item) : EquipmentKey(context, it->item), *it});
    // Compares the keys alone, and stably, so entries with equal keys keep the order they came in.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i)
        entries[i] = keyed[i].second;
    // Runs over the kept last entry too, since it can be the equipped one. If no id matches, the
    // index stays as it was; if several match, the last wins.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].item.GetUniqueId() == equippedId)
            equipped = int32_t(i);
        if (entries[i].item.GetUniqueId() == secondaryId)
            secondary = int32_t(i);
    }
}

// Every relic of the game's library, owned or shown locked, and at least nine rows.
void KyPlayerSetupMenuItem::BuildRelicList(std::vector<ListEntry>& out, int32_t& equipped) const
{
    out.clear();
    // Row 0 is the fallback when no equipped relic is found, also on the early return, so the
    // caller gets defined outputs.
    equipped = 0;
    KyGameUserProfile* profile = GetProfile();
    if (profile == nullptr)
        return;
    const KyInventory& inventory = profile->GetInventory();
    const KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyRelicLibrary* relics = design != nullptr ? const_cast<KyGameDesignData*>(design)->GetRelicLibrary() : nullptr;
    if (relics != nullptr)
        for (const KyRelicData& relic : relics->GetRelics())
        {
            const KyInventoryItem* owned = nullptr;
            for (int32_t i = 0; i < inventory.GetRelicCount(); ++i)
                if (const KyInventoryItem* item = const_cast<KyInventory&>(inventory).GetRelicItem(i);
                    item->AsRelic() != nullptr && item->AsRelic()->relicId == relic.m_id)
                    owned = item;
            if (owned != nullptr)
            {
                // Must come before the push: the list's current size is the index this row is
                // about to get.
                if (owned->GetUniqueId() == profile->GetEquippedItems().GetRelicId())
                    equipped = int32_t(out.size());
                out.push_back({*owned, 0, uint8_t(kEntrySelectable | kEntryBuilt)});
                continue;
            }
            KyInventoryItem locked;
            locked.InitRelic(KyInventoryItem::kRelic, relic.m_id);
            // The id -1 marks a row that stands for no owned item.
            locked.SetUniqueId(-1);
            out.push_back({locked, 0, uint8_t(kEntryLocked | kEntryBuilt)});
        }
    // Also fills the whole list when there is no relic library, so the grid still has its rows.
    while (out.size() < kMinRelicRows)
    {
        KyInventoryItem empty;
        empty.InitKind(KyInventoryItem::kRelic);
        empty.SetUniqueId(-1);
        out.push_back({empty, 0, uint8_t(kEntryLocked | kEntryBuilt)});
    }
}

// The loot of the last mission, container by container, in tier and kind order.
void KyPlayerSetupMenuItem::ShowInventoryList()
{
    KyGameUserProfile* profile = GetProfile();
    if (profile == nullptr)
        return;
    const SortContext context = SortContext::FromDesign();
    const bool relicLocked = profile->IsRelicSlotLocked();
    std::vector<std::pair<uint64_t, ListEntry>> keyed;
    // Containers are numbered from 1 in the entries but from 0 in the lookup, hence the minus one.
    // Loot from containers 3 and 4 is flagged as special.
    for (int32_t container = 1; container <= 4; ++container)
    {
        KyInventory* items = KyGameUserProfileUtils::GetCollectedItemList(profile, container - 1);
        for (int32_t i = 0; items != nullptr && i < items->GetAllItemCount(); ++i)
        {
            const KyInventoryItem* item = items->GetItemAt(i);
            // Pickups and hearts are not listed, and relics are left out while the profile's relic
            // slot is locked.
            if (item == nullptr || item->GetKind() == KyInventoryItem::kPickupItem ||
                item->GetKind() == KyInventoryItem::kHeartItem || (relicLocked && item->GetKind() == KyInventoryItem::kRelic))
                continue;
            const uint8_t flags = uint8_t(kEntrySelectable | kEntryBuilt | (container >= 3 ? kEntrySpecialLoot : 0));
            keyed.push_back({InventoryKey(context, *item), {*item, container, flags}});
        }
    }
    // Items with equal keys stay in container order, then in their order within the container.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    m_list.clear();
    m_list.reserve(keyed.size());
    for (auto& [key, entry] : keyed)
        m_list.push_back(std::move(entry));
    // The grid reads the new list, so m_list has to be complete before this call and the selection
    // of its first entry.
    ShowListOnGrid(-1);
    SelectListEntry(0);
}

// --- Gun DPS -------------------------------------------------------------------------------

namespace
{
// Links a stat name to a field index. The index is resolved by ShotField or GunField depending on
// the table, and negate flips the sign of what is added.
struct DeltaRow
{
    const char* stat;
    int32_t field;
    bool negate;
};
// The shot fields: damage, critical chance, critical chance per hit, double
// and triple bullet chance, accuracy, aim, status chance; then the gun's
// shots per second, capacity and reload speed.
constexpr DeltaRow kShotFloatRows[] = {
    {"deltadamage", 0, false},         {"deltacriticalchance", 1, false},     {"criticalchanceperhit", 2, false},
    {"deltadoublebulletchance", 3, false}, {"deltatriplebulletchance", 4, false}, {"deltaaccuracy", 5, true},
    {"deltaaim", 6, false},            {"deltastatuschance", 7, false},
};
constexpr DeltaRow kGunFloatRows[] = {
    {"deltashotspersecond", 0, true}, {"deltacapacity", 1, false}, {"deltareloadspeed", 2, true}};

// The array order must match the indices in kShotFloatRows. There is no range check, so a new row
// needs an index from 0 to 7 or a new entry here.
float* ShotField(KyGunDamageBonuses& shot, int32_t field)
{
    float* fields[] = {&shot.damagePercent, &shot.critChance, &shot.critPerHit, &shot.bonusDamageA,
                       &shot.bonusDamageB,  &shot.accuracyA,  &shot.accuracyB,  &shot.unused};
    return fields[field];
}

// The counterpart for kGunFloatRows, with indices 0 to 2.
float* GunField(KyGunRateBonuses& gun, int32_t field)
{
    float* fields[] = {&gun.fireRate, &gun.capacity, &gun.reload};
    return fields[field];
}

// A stat whose disadvantage is ineffective keeps only its helpful side.
void Limit(const KyStatModifierDataManager* stats, const char* stat, float& value)
{
    const KyStatModifierMetadata* metadata = stats != nullptr ? stats->FindStatModifierMetadata(KyHash::Compute(stat)) : nullptr;
    if (metadata == nullptr || !metadata->ineffectiveDisadvantage)
        return;
    // With the flag set, a total of -0.2 becomes 0 for an ordinary stat, and a total of 0.2
    // becomes 0 for one marked negative.
    value = metadata->negative ? std::min(value, 0.0f) : std::max(value, 0.0f);
}
}  // namespace

// Overwrites both outputs, then adds each modifier to at most one field. Modifiers of the same
// stat add up, and stats in neither table nor the piercing case are ignored.
void KyPlayerSetupMenuItem::SplitGunStatDeltas(const std::vector<KyStatModifier>& list,
                                               const KyStatModifierDataManager* stats, KyGunDamageBonuses& shot,
                                               KyGunRateBonuses& gun)
{
    shot = KyGunDamageBonuses{};
    gun = KyGunRateBonuses{};
    for (const KyStatModifier& modifier : list)
    {
        bool found = false;
        for (const DeltaRow& row : kShotFloatRows)
            if (!found && KyHash::Compute(row.stat) == modifier.stat)
            {
                *ShotField(shot, row.field) += row.negate ? -modifier.GetFloat() : modifier.GetFloat();
                found = true;
            }
        // Piercing is an integer, so it cannot go through the float tables and is matched by
        // itself.
        if (!found && KyHash::Compute("deltapiercing") == modifier.stat)
        {
            shot.pierce += modifier.GetInt();
            found = true;
        }
        for (const DeltaRow& row : kGunFloatRows)
            if (!found && KyHash::Compute(row.stat) == modifier.stat)
            {
                *GunField(gun, row.field) += row.negate ? -modifier.GetFloat() : modifier.GetFloat();
                found = true;
            }
    }
    // Limits apply to the totals, after the loop: damage changes of 0.3 and -0.5 first sum to -0.2
    // and are then cut to 0. Limiting each modifier would leave 0.3.
    for (const DeltaRow& row : kShotFloatRows)
        Limit(stats, row.stat, *ShotField(shot, row.field));
    for (const DeltaRow& row : kGunFloatRows)
        Limit(stats, row.stat, *GunField(gun, row.field));
    const KyStatModifierMetadata* piercing =
        stats != nullptr ? stats->FindStatModifierMetadata(KyHash::Compute("deltapiercing")) : nullptr;
    if (piercing != nullptr && piercing->ineffectiveDisadvantage)
        shot.pierce = piercing->negative ? std::min(shot.pierce, 0) : std::max(shot.pierce, 0);
}

int32_t KyPlayerSetupMenuItem::ToShownDps(float dps, float multiplier)
{
    const double shown = std::round(double(dps) * double(multiplier));
    // Written as a negated comparison so that not-a-number also gives 0.
    if (!(shown > 0.0))
        return 0;
    // The cap is tested before the cast, so huge or infinite values do not reach the integer
    // conversion. 12.5 shows as 13 and 1000.2 as 999.
    return shown >= 999.0 ? 999 : int32_t(shown);
}

// Expects a list that already includes the worn item. It takes out what is worn in the candidate's
// place and adds the candidate, leaving the rest of the loadout alone.
void KyPlayerSetupMenuItem::SwapInCandidateStats(const KyGameUserProfile& profile, const KyInventoryItem& candidate,
                                                 int32_t boostSlot, std::vector<KyStatModifier>& list)
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyLootManager* loot = design != nullptr ? design->GetLootManager() : nullptr;
    const KyEquippedItems& worn = profile.GetEquippedItems();
    // Stays -1 for an empty slot or a kind not handled below; then nothing is subtracted and the
    // candidate is simply added.
    int32_t wornId = -1;
    switch (candidate.GetKind())
    {
    case KyInventoryItem::kHat:
        wornId = worn.GetHatId();
        break;
    case KyInventoryItem::kGun:
        wornId = worn.GetGunId();
        break;
    case KyInventoryItem::kBoost:
        wornId = worn.GetBoostId(boostSlot == 1 ? 1 : 0);
        break;
    case KyInventoryItem::kRelic:
        wornId = worn.GetRelicId();
        break;
    default:
        break;
    }
    std::vector<KyStatModifier> swapped;
    if (const KyInventoryItem* current = wornId >= 0 ? profile.GetInventory().FindItem(wornId) : nullptr)
    {
        KyGameUserProfileUtils::CollectItemStatModifiers(loot, *current, true, 0, swapped);
        for (const KyStatModifier& modifier : swapped)
            KyGameUserProfileUtils::SubtractStatModifier(modifier, list);
    }
    // Emptied between the two passes so that the worn item's modifiers are not added back with the
    // candidate's.
    swapped.clear();
    KyGameUserProfileUtils::CollectItemStatModifiers(loot, candidate, true, 0, swapped);
    for (const KyStatModifier& modifier : swapped)
        KyGameUserProfileUtils::AddStatModifier(modifier, list);
}

// The DPS of the user's gun (or of the candidate gun) with the loadout's
// modifiers of the listed stats, the candidate swapped in.
int32_t KyPlayerSetupMenuItem::ComputeGunDps(KyGameUserManagerBase* users, int32_t user,
                                             const std::vector<uint32_t>& statIds, const KyInventoryItem* candidate,
                                             int32_t boostSlot)
{
    KyGameUserProfile* profile = KyGameUserProfileUtils::GetProfile(users, user);
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    if (profile == nullptr || design == nullptr)
        return 0;
    KyStringFixed<64> gunName;
    // A candidate gun replaces the equipped one. Any other candidate, such as a hat, is judged
    // with the gun the user has equipped.
    if (candidate != nullptr && candidate->AsGun() != nullptr)
        gunName = candidate->AsGun()->name;
    else if (const KyInventoryItem* gun = KyGameUserProfileUtils::FindEquippedGun(*profile))
        gunName = gun->AsGun()->name;
    if (gunName.IsEmpty())
        return 0;
    const KyLootManager* loot = design->GetLootManager();
    std::vector<KyStatModifier> list;
    KyGameUserProfileUtils::CollectLoadoutStatModifiers(users, user, loot, design->GetBuffLibrary(), true, false, 0,
                                                        false, list);
    // Comes before the filter below, so the candidate's modifiers are held to the same listed
    // stats as the loadout's.
    if (candidate != nullptr)
        SwapInCandidateStats(*profile, *candidate, boostSlot, list);
    // Keeps the modifiers whose stat is in statIds. An empty statIds drops them all and the result
    // is the gun's DPS without bonuses.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const KyStatModifier& m) {
                                  return std::find(statIds.begin(), statIds.end(), m.stat) == statIds.end();
                              }),
               list.end());
    KyGunDamageBonuses shot;
    KyGunRateBonuses rate;
    const KyStatModifierDataManager* stats = design->GetStatModifierDataManager();
    SplitGunStatDeltas(list, stats, shot, rate);
    KyGunData gun;
    if (!KyArmoryUtils::GetGunData(KyHash(gunName.CStr()), gun))
        return 0;
    return ToShownDps(gun.GetDamagePerSecond(shot, rate, stats), KyArmoryUtils::GetEnemyVisibleMultiplier());
}
