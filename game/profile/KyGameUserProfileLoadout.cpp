/*
 * Turns the equipment of a profile into stat modifiers, and these into a heart capacity that its
 * hearts are moved to fit. Equipped ids are first resolved to inventory items; the items, the
 * relic and the node map's buffs then append stat and value pairs to one list, in which a stat may
 * occur several times until a merge adds them up. The heart queries ask the player's entity when
 * there is one and read the equipment otherwise. Design data is fetched anew on each call and may
 * be absent, which gives empty lists or a heart cap of 1. The shared user, currency and percentage
 * helpers of the profile economy are defined here as well.
 */
#include <algorithm>
#include <cmath>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyPlayerCharacterQueries.h"
#include "game/data/KyBuffLibrary.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyRelicLibrary.h"
#include "game/components/KyLevelQueries.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"

// Loadout stat modifiers, heart capacity and heart items of the profiles.

namespace KyProfileEconomy
{
// May be null, so the callers test the result before they use it.
KyGameDesignData* Design() { return KyGameDesignData::PeekInstance(); }

const KyGlobalSettings* Settings()
{
    KyGameDesignData* design = Design();
    return design != nullptr ? design->GetGlobalSettings() : nullptr;
}

KyGameUserManagerBase* Users() { return KyGameServices::Get().m_userManager; }

KyGameUserProfile* ProfileOf(KyGameUserBase* user)
{
    KyGameUserProfile* profile = user != nullptr ? user->m_profile : nullptr;
    if (profile == nullptr || !profile->IsValid())
        return nullptr;
    return KyDynamicCast<KyGameUserProfile>(static_cast<KyCoreObject*>(profile));
}

KyGameUserProfile* HostProfile(KyGameUserManagerBase* users)
{
    if (users == nullptr)
        return nullptr;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        KyGameUserBase* user = users->GetActiveGameUser(i);
        // Users without a peer id are passed over, and a matching user without a valid profile
        // does not end the search.
        if (user != nullptr && user->GetPeerId() != nullptr && user->IsNetPlayerLocal() == users->IsHost())
            if (KyGameUserProfile* profile = ProfileOf(user))
                return profile;
    }
    return nullptr;
}

void AllInventories(KyGameUserProfile& profile, KyInventory* (&out)[5])
{
    out[0] = &profile.GetInventory();
    out[1] = &profile.GetCollectedItemInventory();
    out[2] = &profile.GetPrevCollectedItemInventory();
    out[3] = &profile.GetSpecialItemInventory();
    out[4] = &profile.GetPrevSpecialItemInventory();
}

// Hearts held in reserve and the two special item inventories are not part of this count.
int32_t HeartItemsOfProfile(KyGameUserProfile& profile)
{
    return profile.GetPrevCollectedItemInventory().GetHeartPickupCount() +
           profile.GetCollectedItemInventory().GetHeartPickupCount() + profile.GetInventory().GetHeartPickupCount();
}

uint64_t ClampedSum(uint64_t value, uint64_t amount, uint64_t limit)
{
    const uint64_t sum = value + amount;
    // The first test catches a wrap of the 64-bit sum. With a limit of 1000, 990 + 20 gives 1000.
    // 0xFFFFFFFF + 1 sets the high word and gives the limit too, even where the limit itself is
    // larger.
    if (sum < value || sum >= limit || (sum >> 32) != 0)
        return limit;
    return sum;
}

int32_t QueryDeltaHeartCap(const KyEntityHandle& entity)
{
    KyEntityMessage message(KyHash::Compute("GetDeltaHeartCap"));
    // Set before sending, so that a missing entity manager also reads as no change to the cap.
    message.SetResult(int32_t(0));
    if (KyEntityMgr* manager = KyEntityMgr::PeekInstance())
        manager->SendMsg(entity, message);
    return message.GetResult<int32_t>();
}

float DrawPercent(KyRandNumGenerator<KyRandomSeed>& generator, float from, float to)
{
    // Equal ends leave the generator where it was, so a fixed percentage does not shift the draws
    // that follow.
    return from == to ? from : from + generator.RandUnit() * (to - from);
}

uint64_t PercentOf(uint64_t amount, float percent)
{
    const float share = static_cast<float>(amount) * percent / 100.0f;
    // 7 at 50 percent is 3.5 and gives 3; 200 at 150 percent gives 200. A float holds whole
    // numbers exactly only up to 16777216, so a larger amount may round up, and the minimum keeps
    // the share from exceeding it. Negative shares are caught first because converting them to an
    // unsigned type is undefined.
    return share <= 0.0f ? 0 : std::min<uint64_t>(static_cast<uint64_t>(share), amount);
}

uint64_t SaturatingAdd(uint64_t value, uint64_t amount)
{
    const uint64_t sum = value + amount;
    // An unsigned sum that wrapped is smaller than either operand, and the largest 64-bit value is
    // returned for it.
    return sum < value ? ~uint64_t(0) : sum;
}
}  // namespace KyProfileEconomy

namespace
{
using namespace KyProfileEconomy;
using KyGameUserProfileUtils::StatModifierList;
using KyGameUserProfileUtils::tResolvedLoadout;

const uint32_t kLoadoutNoLives = KyHash::Compute("nolives");
const uint32_t kLoadoutDeltaHeartCap = KyHash::Compute("deltaheartcap");

const KyStatModifierDataManager* LoadoutStats()
{
    KyGameDesignData* design = Design();
    return design != nullptr ? design->GetStatModifierDataManager() : nullptr;
}

// A stat of 0xFFFFFFFF marks a slot without a modifier.
bool LoadoutCounts(const KyStatModifier& pair) { return pair.stat != 0xFFFFFFFFu; }

// Appends without merging, so two slots with the same stat give two pairs. Items of other kinds
// add nothing here; relics go through CollectRelicStatModifiers.
void LoadoutAppendSlots(const KyInventoryItem* item, StatModifierList& out)
{
    if (item == nullptr)
        return;
    if (const KyHatItemData* hat = item->AsHat())
    {
        for (const KyStatModifier& m : hat->modifiers)
            if (LoadoutCounts(m))
                out.push_back(m);
    }
    else if (const KyGunItemData* gun = item->AsGun())
    {
        if (LoadoutCounts(gun->modifier))
            out.push_back(gun->modifier);
    }
    else if (const KyBoostItemData* boost = item->AsBoost())
    {
        for (const KyStatModifier& m : boost->modifiers)
            if (LoadoutCounts(m))
                out.push_back(m);
    }
}

void LoadoutAppendTierBonus(const KyLootManager* loot, const KyInventoryItem* item, int32_t option,
                            StatModifierList& out)
{
    if (loot == nullptr || item == nullptr || item->AsGun() == nullptr)
        return;
    // Collected in a list of its own, so that the pairs already in out stay whatever the loot
    // manager does with the list it is given.
    StatModifierList bonus;
    if (option == 0)
        loot->GetGunTierModifiers(*item, bonus);
    else
        loot->GetGunTierDamageModifier(*item, bonus);
    out.insert(out.end(), bonus.begin(), bonus.end());
}

void LoadoutAppendBuff(const KyBuffTemplate* buff, StatModifierList& out)
{
    if (buff != nullptr)
        out.insert(out.end(), buff->modifiers.begin(), buff->modifiers.end());
}

// Halves round away from zero: 0.25 becomes 0.3 and -0.25 becomes -0.3.
float LoadoutTenths(float value) { return std::round(value * 10.0f) / 10.0f; }

// Resolves the profile's loadout, the specialist gun in place of the
// equipped one when asked and present; kind filter as the callers say.
void LoadoutResolve(KyGameUserProfile& profile, int32_t kindFilter, bool useSpecialistGun, tResolvedLoadout& out)
{
    tResolvedLoadout all;
    KyGameUserProfileUtils::FindEquippedItems(profile.GetEquippedItems(), profile.GetInventory(), all);
    if (useSpecialistGun)
        if (const KyInventoryItem* specialist = KyGameUserProfileUtils::FindSpecialistGun(profile))
            all.gun = specialist;
    // The filter copies into a fresh loadout, so kinds not asked for stay unset and add no
    // modifiers later. -1 takes everything, 0 the hat, 1 the gun, 2 the palette, 3 both boosts and
    // 4 the relic. The specialist gun was swapped in before this, so it also counts when only the
    // gun is asked for.
    out = tResolvedLoadout();
    if (kindFilter == -1 || kindFilter == 0)
        out.hat = all.hat;
    if (kindFilter == -1 || kindFilter == 1)
        out.gun = all.gun;
    if (kindFilter == -1 || kindFilter == 2)
        out.palette = all.palette;
    if (kindFilter == -1 || kindFilter == 3)
    {
        out.boosts[0] = all.boosts[0];
        out.boosts[1] = all.boosts[1];
    }
    if (kindFilter == -1 || kindFilter == 4)
        out.relic = all.relic;
}

// The cap of the difficulty lowered by a negative delta, never below 0.
int32_t LoadoutLowered(int32_t cap, int32_t delta) { return delta >= 0 ? cap : std::max(cap + delta, 0); }

// Moves hearts one by one and lowers free only for those that really moved, so the caller can pass
// the remainder on to the next inventory. A zero or negative free moves nothing.
void LoadoutMoveReserveBack(KyInventory& inventory, int32_t& free)
{
    while (free > 0 && inventory.GetHeartReserveCount() > 0 &&
           inventory.GetHeartPickupCount() < KyInventory::kMaxHeartPickups)
    {
        int32_t one = 1;
        inventory.MoveReserveToHeartPickups(one);
        // What could not be moved is left in the argument. Without this exit the loop would repeat
        // the same move forever, as no count would change.
        if (one != 0)
            break;
        --free;
    }
}

// The counterpart of LoadoutMoveReserveBack: it stops at the reserve's limit, and excess keeps the
// hearts that found no room.
void LoadoutMoveToReserve(KyInventory& inventory, int32_t& excess)
{
    while (excess > 0 && inventory.GetHeartPickupCount() > 0 &&
           inventory.GetHeartReserveCount() < KyInventory::kMaxHeartReserve)
    {
        int32_t one = 1;
        inventory.MoveHeartPickupsToReserve(one);
        if (one != 0)
            break;
        --excess;
    }
}
}  // namespace

namespace KyGameUserProfileUtils
{
void AddScaledStatModifier(const KyStatModifier& pair, float scale, StatModifierList& list)
{
    const KyStatModifierDataManager* stats = LoadoutStats();
    if (stats == nullptr)
        return;
    const KyStatModifierMetadata* metadata = stats->FindStatModifierMetadata(pair.stat);
    // A stat without metadata is dropped, as its type would be unknown.
    if (metadata == nullptr)
        return;
    const bool isInt = metadata->paramType == kStatParamInt;
    bool found = false;
    // The loop does not stop at the first match, so a list that already holds a stat twice gets
    // the change in both entries. This function itself does not append a stat that is present.
    for (KyStatModifier& entry : list)
    {
        if (entry.stat != pair.stat)
            continue;
        found = true;
        // The sum is truncated, not the scaled part: 3 with 5 added at scale 0.5 is 5.5 and
        // becomes 5. A new entry below gets 2.5 truncated to 2.
        if (isInt)
            entry.SetInt(static_cast<int32_t>(static_cast<float>(entry.GetInt()) +
                                              static_cast<float>(pair.GetInt()) * scale));
        else
            entry.SetFloat(entry.GetFloat() + pair.GetFloat() * scale);
    }
    if (found)
        return;
    KyStatModifier added = pair;
    if (isInt)
        added.SetInt(static_cast<int32_t>(static_cast<float>(pair.GetInt()) * scale));
    else
        added.SetFloat(pair.GetFloat() * scale);
    list.push_back(added);
}

void AddStatModifier(const KyStatModifier& pair, StatModifierList& list) { AddScaledStatModifier(pair, 1.0f, list); }

// Subtracting a stat that the list lacks adds it with the sign turned, so 4 becomes an entry of
// -4. An entry that reaches 0 stays in the list.
void SubtractStatModifier(const KyStatModifier& pair, StatModifierList& list)
{
    AddScaledStatModifier(pair, -1.0f, list);
}

void CollectItemStatModifiers(const KyLootManager* loot, const KyInventoryItem& item, bool includeRelic,
                              int32_t option, StatModifierList& out)
{
    out.clear();
    if (const KyRelicItemData* relic = item.AsRelic())
    {
        // A relic's pairs come from the relic library and not from the item's slots. Without
        // includeRelic the result for a relic is empty.
        if (includeRelic)
            CollectRelicStatModifiers(relic->relicId, relic->level, out, option != 0);
        return;
    }
    LoadoutAppendSlots(&item, out);
    LoadoutAppendTierBonus(loot, &item, option, out);
}

// Appends to out without clearing it, so callers start with an empty list. The order in which the
// sources are added decides the order of the stats after a merge. The palette contributes nothing.
void CollectEquippedStatModifiers(const tResolvedLoadout& loadout, const KyGameUserNodeMapInfo* nodeMap,
                                  const KyLootManager* loot, const KyBuffLibrary* buffs, bool includeRelic,
                                  bool includeNodeMap, int32_t option, StatModifierList& out)
{
    LoadoutAppendSlots(loadout.hat, out);
    LoadoutAppendSlots(loadout.gun, out);
    LoadoutAppendTierBonus(loot, loadout.gun, option, out);
    LoadoutAppendSlots(loadout.boosts[0], out);
    LoadoutAppendSlots(loadout.boosts[1], out);
    if (includeRelic && loadout.relic != nullptr)
        if (const KyRelicItemData* relic = loadout.relic->AsRelic())
        {
            // CollectRelicStatModifiers clears its output, so passing out directly would lose the
            // pairs of the hat, the gun and the boosts.
            StatModifierList relicPairs;
            CollectRelicStatModifiers(relic->relicId, relic->level, relicPairs, option != 0);
            out.insert(out.end(), relicPairs.begin(), relicPairs.end());
        }
    if (!includeNodeMap || buffs == nullptr || nodeMap == nullptr)
        return;
    static const uint32_t applyAlienBuff = KyHash::Compute("applyalienbuff");
    // These modifiers name their buff by string, while the mission boosts below are looked up by
    // hash. A buff that is not found adds nothing.
    for (const KyGameUserNodeMapInfo::tNodeMapModifier& modifier : nodeMap->GetNodeMapModifiers())
        if (modifier.modIdHash == applyAlienBuff)
            LoadoutAppendBuff(buffs->FindBuff(modifier.string0.CStr()), out);
    for (uint32_t hash : nodeMap->GetActiveMissionBoosts())
        LoadoutAppendBuff(buffs->FindBuffByHash(hash), out);
}

void CollectLoadoutStatModifiersOfKind(KyGameUserManagerBase* users, int32_t userIndex, const KyLootManager* loot,
                                       const KyBuffLibrary* buffs, int32_t kindFilter, bool includeRelic,
                                       bool includeNodeMap, int32_t option, bool useSpecialistGun,
                                       StatModifierList& out)
{
    // Cleared before the user is looked up, so a missing user or an invalid profile gives an empty
    // list rather than old content.
    out.clear();
    KyGameUserProfile* profile = users != nullptr ? ProfileOf(users->GetActiveGameUser(userIndex)) : nullptr;
    if (profile == nullptr)
        return;
    tResolvedLoadout loadout;
    LoadoutResolve(*profile, kindFilter, useSpecialistGun, loadout);
    CollectEquippedStatModifiers(loadout, &profile->GetNodeMapInfo(), loot, buffs, includeRelic, includeNodeMap,
                                 option, out);
}

void CollectLoadoutStatModifiers(KyGameUserManagerBase* users, int32_t userIndex, const KyLootManager* loot,
                                 const KyBuffLibrary* buffs, bool includeRelic, bool includeNodeMap, int32_t option,
                                 bool useSpecialistGun, StatModifierList& out)
{
    CollectLoadoutStatModifiersOfKind(users, userIndex, loot, buffs, -1, includeRelic, includeNodeMap, option,
                                      useSpecialistGun, out);
}

// The list is both input and output: its pairs are added to those of the loadout, and each stat
// ends up in it once. When the stat metadata is not available it is left empty, the caller's pairs
// included.
void MergeLoadoutStatModifiers(KyGameUserManagerBase* users, int32_t userIndex, const KyLootManager* loot,
                               const KyBuffLibrary* buffs, bool includeRelic, bool includeNodeMap, bool tenths,
                               int32_t option, bool useSpecialistGun, StatModifierList& list)
{
    const StatModifierList remembered = list;
    list.clear();
    const KyStatModifierDataManager* stats = LoadoutStats();
    if (stats == nullptr)
        return;
    StatModifierList sequence;
    CollectLoadoutStatModifiers(users, userIndex, loot, buffs, includeRelic, includeNodeMap, option,
                                useSpecialistGun, sequence);
    // The loadout goes first, so its stats lead the result and the caller's own follow.
    sequence.insert(sequence.end(), remembered.begin(), remembered.end());
    for (const KyStatModifier& pair : sequence)
    {
        const KyStatModifierMetadata* metadata = stats->FindStatModifierMetadata(pair.stat);
        const bool isFloat = metadata != nullptr && metadata->paramType == kStatParamFloat;
        const bool isInt = metadata != nullptr && metadata->paramType == kStatParamInt;
        KyStatModifier value = pair;
        // Each pair is rounded before it is added: 0.14 and 0.14 give 0.1 + 0.1 = 0.2, whereas
        // rounding the sum 0.28 would give 0.3.
        if (tenths && isFloat)
            value.SetFloat(LoadoutTenths(pair.GetFloat()));
        // The first pair of a stat is taken over as it is and later ones are added to it. A stat
        // without metadata is kept here and summed as a float, unlike in AddScaledStatModifier.
        auto it = std::find_if(list.begin(), list.end(), [&](const KyStatModifier& m) { return m.stat == pair.stat; });
        if (it == list.end())
            list.push_back(value);
        else if (isInt)
            it->SetInt(it->GetInt() + value.GetInt());
        else
            it->SetFloat(it->GetFloat() + value.GetFloat());
    }
}

void CollectRelicStatModifiers(uint32_t relicId, uint32_t relicLevel, StatModifierList& out, bool skipHidden)
{
    (void)relicLevel;
    out.clear();
    KyGameDesignData* design = Design();
    const KyRelicLibrary* relics = design != nullptr ? design->GetRelicLibrary() : nullptr;
    const KyRelicData* relic = relics != nullptr ? relics->FindRelic(relicId) : nullptr;
    if (relic == nullptr || relic->m_passiveLevelModifiers.empty())
        return;
    const KyStatModifierDataManager* stats = LoadoutStats();
    // One entry per stat: the level does not change a single entry's value.
    for (const KyLevelModifier& modifier : relic->m_passiveLevelModifiers)
    {
        if (modifier.statId == 0xFFFFFFFFu)
            continue;
        const KyStatModifierMetadata* metadata =
            stats != nullptr ? stats->FindStatModifierMetadata(modifier.statId) : nullptr;
        // Only a stat whose metadata marks it as hidden is left out; one without metadata passes.
        if (skipHidden && metadata != nullptr && metadata->hideAsPassiveRelicModifier)
            continue;
        KyStatModifier pair;
        pair.stat = modifier.statId;
        // The amount is carried over through its integer member without conversion. Whether it is
        // read as an integer or a float is decided later by the stat's metadata.
        pair.value.i = modifier.amountValue.i;
        out.push_back(pair);
    }
}

void CollectBuffStatIds(const std::vector<std::vector<KyStringFixed<64>>>& groups, const KyBuffLibrary& buffs,
                        const KyStatModifierDataManager& statData, std::vector<uint32_t>& statIds, bool& found)
{
    for (const std::vector<KyStringFixed<64>>& group : groups)
        for (const KyStringFixed<64>& name : group)
        {
            const KyBuffTemplate* buff = buffs.FindBuff(name.CStr());
            if (buff == nullptr)
                continue;
            for (const KyStatModifier& pair : buff->modifiers)
            {
                const KyStatModifierMetadata* metadata = statData.FindStatModifierMetadata(pair.stat);
                if (metadata == nullptr || metadata->hideAsPassiveRelicModifier)
                    continue;
                // Set before the duplicate test, so a stat that is already listed also counts as
                // found. It is not reset here, so the caller must initialise it.
                found = true;
                if (std::find(statIds.begin(), statIds.end(), pair.stat) == statIds.end())
                    statIds.push_back(pair.stat);
            }
        }
}

// Adds to statIds without clearing it. Both passes share the list, so a stat present in the
// passive and in the active groups appears once.
void CollectRelicBuffStatIds(uint32_t relicId, std::vector<uint32_t>& statIds)
{
    KyGameDesignData* design = Design();
    if (design == nullptr || design->GetRelicLibrary() == nullptr || design->GetBuffLibrary() == nullptr ||
        design->GetStatModifierDataManager() == nullptr)
        return;
    const KyRelicData* relic = design->GetRelicLibrary()->FindRelic(relicId);
    if (relic == nullptr)
        return;
    bool found = false;
    CollectBuffStatIds(relic->m_passiveBuffGroups, *design->GetBuffLibrary(), *design->GetStatModifierDataManager(),
                       statIds, found);
    CollectBuffStatIds(relic->m_activeAbilityBuffGroups, *design->GetBuffLibrary(),
                       *design->GetStatModifierDataManager(), statIds, found);
}

// The loadout keeps pointers to items and not copies, so it should be used before the inventory
// changes.
void FindEquippedItems(const KyEquippedItems& equipped, const KyInventory& inventory, tResolvedLoadout& out)
{
    out.hat = inventory.FindHat(equipped.GetHatId());
    out.gun = inventory.FindGun(equipped.GetGunId());
    out.boosts[0] = inventory.FindBoost(equipped.GetBoostId(0));
    out.boosts[1] = inventory.FindBoost(equipped.GetBoostId(1));
    out.palette = inventory.FindPalette(equipped.GetPaletteId());
    out.relic = inventory.FindRelic(equipped.GetRelicId());
}

// Replaces only the slot that fits the item's kind, which lets a caller try out an item without
// equipping it. A null item changes nothing, so a slot cannot be emptied this way.
void SetResolvedEquippedItem(const KyInventoryItem* item, int32_t boostIndex, tResolvedLoadout& loadout)
{
    if (item == nullptr)
        return;
    switch (item->GetKind())
    {
    case KyInventoryItem::kHat: loadout.hat = item; break;
    case KyInventoryItem::kGun: loadout.gun = item; break;
    case KyInventoryItem::kPalette: loadout.palette = item; break;
    case KyInventoryItem::kBoost:
        // Other kinds ignore boostIndex; for a boost the test keeps the write inside the two
        // slots.
        if (boostIndex == 0 || boostIndex == 1)
            loadout.boosts[boostIndex] = item;
        break;
    case KyInventoryItem::kRelic: loadout.relic = item; break;
    default: break;
    }
}

// Reads only the slots of the hat, the gun and the boosts; the gun's tier bonus, the relic and the
// node map are not counted. The pairs are not merged, so all matches are summed: -1 on the hat and
// -1 on a boost give -2.
int32_t GetEquippedHeartCapDelta(const KyGameUserProfile& profile)
{
    tResolvedLoadout loadout;
    FindEquippedItems(profile.GetEquippedItems(), profile.GetInventory(), loadout);
    StatModifierList pairs;
    LoadoutAppendSlots(loadout.hat, pairs);
    LoadoutAppendSlots(loadout.gun, pairs);
    LoadoutAppendSlots(loadout.boosts[0], pairs);
    LoadoutAppendSlots(loadout.boosts[1], pairs);
    int32_t delta = 0;
    for (const KyStatModifier& pair : pairs)
        if (pair.stat == kLoadoutDeltaHeartCap)
            delta += pair.GetInt();
    return delta;
}

bool GetDifficultyHearts(const KyGameUserProfile& profile, int32_t& heartCap, int32_t& initialHearts)
{
    return GetCategoryHearts(profile.GetDifficultyCategory(), heartCap, initialHearts);
}

// Returns false only without global settings, and callers then use a cap of 1. A category above 2
// still returns true, with both values 0.
bool GetCategoryHearts(uint32_t category, int32_t& heartCap, int32_t& initialHearts)
{
    heartCap = 0;
    initialHearts = 0;
    const KyGlobalSettings* settings = Settings();
    if (settings == nullptr)
        return false;
    if (category <= 2)
    {
        heartCap = std::max(settings->m_difficulty[category].m_heartCap, 0);
        // Compared as unsigned, so that a huge stored value is cut to twice the pickup limit
        // before it becomes a signed number.
        initialHearts = static_cast<int32_t>(std::min<uint32_t>(settings->m_difficulty[category].m_initialHearts,
                                                                 KyInventory::kMaxHeartPickups * 2));
    }
    return true;
}

// Works from the equipment alone, without asking the player's entity or looking for a no-lives
// relic; GetHeartCap does both.
int32_t GetHeartCapFromProfile(const KyGameUserProfile& profile)
{
    int32_t cap = 0;
    int32_t initial = 0;
    if (!GetDifficultyHearts(profile, cap, initial))
        return 1;
    // A cap of 5 becomes 3 with a delta of -2 and 0 with -7, and stays 5 with +2.
    return LoadoutLowered(cap, GetEquippedHeartCapDelta(profile));
}

bool HasEquippedNoLivesRelic(const KyGameUserProfile& profile)
{
    const KyInventoryItem* item = profile.GetInventory().FindRelic(profile.GetEquippedItems().GetRelicId());
    const KyRelicItemData* relic = item != nullptr ? item->AsRelic() : nullptr;
    if (relic == nullptr)
        return false;
    StatModifierList pairs;
    // Hidden modifiers are included, since the relic takes the lives away whether or not the stat
    // is shown.
    CollectRelicStatModifiers(relic->relicId, relic->level, pairs, false);
    return std::any_of(pairs.begin(), pairs.end(), [](const KyStatModifier& m) { return m.stat == kLoadoutNoLives; });
}

void GetPlayerEntityOfProfile(KyEntityHandle& out, const KyGameUserProfile& profile)
{
    out = KyEntityHandle();
    KyGameUserManagerBase* users = Users();
    if (users == nullptr)
        return;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        KyGameUserProfile* other = ProfileOf(users->GetActiveGameUser(i));
        // Compared by uuid and not by address, so a copy of a user's profile finds the entity too.
        // Without a match the handle stays as it was reset above.
        if (other != nullptr && other->m_uuid == profile.m_uuid)
        {
            out = KyGameEntityUtils::GetPlayerEntityHandle(i);
            return;
        }
    }
}

int32_t GetHeartCap(const KyGameUserProfile& profile)
{
    int32_t cap = 0;
    int32_t initial = 0;
    if (!GetDifficultyHearts(profile, cap, initial))
        return 1;
    KyEntityHandle entity;
    GetPlayerEntityOfProfile(entity, profile);
    int32_t delta = 0;
    // Without an entity the equipment decides. With one, the entity's answers replace the
    // equipment's and are not added to them. In both branches the no-lives test comes first,
    // because it makes the cap 0 whatever the delta is.
    if (!entity.IsValid())
    {
        if (HasEquippedNoLivesRelic(profile))
            return 0;
        delta = GetEquippedHeartCapDelta(profile);
    }
    else
    {
        if (KyGameEntityUtils::HasNoLivesModifier(entity))
            return 0;
        delta = QueryDeltaHeartCap(entity);
    }
    return LoadoutLowered(cap, delta);
}

int32_t GetNumHeartItems(const KyGameUserProfile& constProfile)
{
    // The const is cast away to reach the inventories; only their counts are read.
    KyGameUserProfile& profile = const_cast<KyGameUserProfile&>(constProfile);
    KyEntityHandle entity;
    GetPlayerEntityOfProfile(entity, profile);
    const bool noLives =
        entity.IsValid() ? KyGameEntityUtils::HasNoLivesModifier(entity) : HasEquippedNoLivesRelic(profile);
    // In these cases only the hearts in the collected item inventory count. The level type is
    // asked for only while an entity manager exists.
    if (noLives || (KyEntityMgr::PeekInstance() != nullptr && KyLevelUtils::GetLevelType() == 1))
        return profile.GetCollectedItemInventory().GetHeartPickupCount();
    return HeartItemsOfProfile(profile);
}

// The cap is that of the difficulty alone. ApplyHeartCapChange adds the equipment's delta itself,
// so including it here would count it twice.
void GetHeartItemsAndCap(const KyGameUserProfile& profile, int32_t& hearts, int32_t& cap)
{
    hearts = HeartItemsOfProfile(const_cast<KyGameUserProfile&>(profile));
    int32_t initial = 0;
    if (!GetDifficultyHearts(profile, cap, initial))
        cap = 1;
}

void ApplyHeartCapChange(int32_t oldDelta, int32_t newDelta, KyGameUserProfile& profile)
{
    if (oldDelta == newDelta)
        return;
    int32_t hearts = 0;
    int32_t cap = 0;
    GetHeartItemsAndCap(profile, hearts, cap);
    // Moves stop at each list's limit, so that no heart is dropped on a reload.
    if (newDelta > oldDelta)
    {
        // With a cap of 5, 3 hearts and a delta going from -2 to 0, free is 5 - 3 + 0 = 2, so up
        // to two hearts return from the reserves.
        int32_t free = cap - hearts + newDelta;
        LoadoutMoveReserveBack(profile.GetInventory(), free);
        LoadoutMoveReserveBack(profile.GetPrevCollectedItemInventory(), free);
        LoadoutMoveReserveBack(profile.GetCollectedItemInventory(), free);
    }
    else
    {
        // With a cap of 5, 5 hearts and a new delta of -2, excess is 5 - 5 + 2 = 2. A delta of -9
        // would give 9, and the minimum holds it at the 5 hearts there are.
        int32_t excess = std::min(hearts, hearts - cap - newDelta);
        // The reverse of the order above: hearts leave the collected items first and the main
        // inventory last.
        LoadoutMoveToReserve(profile.GetCollectedItemInventory(), excess);
        LoadoutMoveToReserve(profile.GetPrevCollectedItemInventory(), excess);
        LoadoutMoveToReserve(profile.GetInventory(), excess);
    }
    // Reached for each change of the delta, even when no heart had to move.
    profile.SetDirty(true);
}

bool GetItemGunModifierStats(const KyInventoryItem* gun, bool lootFlag, std::vector<uint32_t>& out)
{
    out.clear();
    KyGameDesignData* design = Design();
    KyLootManager* loot = design != nullptr ? design->GetLootManager() : nullptr;
    if (loot == nullptr || gun == nullptr || gun->AsGun() == nullptr)
        return false;
    return loot->GetExcludedModifierStats(*gun, lootFlag, out);
}

bool GetGunModifierStats(const KyEquippedItems& equipped, const KyInventory& inventory, bool lootFlag, int32_t gunId,
                         std::vector<uint32_t>& out)
{
    // A gunId of -1 stands for the equipped gun; another id looks at that gun of the inventory
    // instead.
    return GetItemGunModifierStats(inventory.FindGun(gunId == -1 ? equipped.GetGunId() : gunId), lootFlag, out);
}

bool GetEquippedGunModifierStats(const KyGameUserProfile& profile, std::vector<uint32_t>& out)
{
    return GetGunModifierStats(profile.GetEquippedItems(), profile.GetInventory(), profile.GetLootFlag(), -1, out);
}

bool GetEquippedGunModifierStatsOfUser(KyGameUserManagerBase* users, int32_t userIndex, std::vector<uint32_t>& out)
{
    // Cleared first, so that a false result for a missing user does not leave old ids behind.
    out.clear();
    const KyGameUserProfile* profile = users != nullptr ? ProfileOf(users->GetActiveGameUser(userIndex)) : nullptr;
    return profile != nullptr && GetEquippedGunModifierStats(*profile, out);
}

void GetLoadoutModifiedStats(const KyEquippedItems& equipped, const KyInventory& inventory, int32_t option,
                             int32_t gunId, std::vector<uint32_t>& out)
{
    tResolvedLoadout loadout;
    FindEquippedItems(equipped, inventory, loadout);
    // Swaps in another gun for a comparison, while the other equipped items stay in the
    // calculation.
    if (gunId != -1)
        loadout.gun = inventory.FindGun(gunId);
    GetResolvedLoadoutModifiedStats(loadout, option, out);
}

// Fills out with the stats that have no advantage from the loadout, in the order of the metadata.
// With stats A, B and C and an advantage on B alone, the result is A and C.
void GetResolvedLoadoutModifiedStats(const tResolvedLoadout& loadout, int32_t option, std::vector<uint32_t>& out)
{
    out.clear();
    KyGameDesignData* design = Design();
    const KyStatModifierDataManager* stats = LoadoutStats();
    if (design == nullptr || design->GetLootManager() == nullptr || stats == nullptr)
        return;
    StatModifierList pairs;
    pairs.reserve(13);
    // The relic counts here, but the node map's buffs do not. The pairs are appended with repeats,
    // which does no harm to the search below.
    CollectEquippedStatModifiers(loadout, nullptr, design->GetLootManager(), design->GetBuffLibrary(), true, false,
                                 option, pairs);
    for (const KyStatModifierMetadata& metadata : stats->GetMetadata())
    {
        // One advantageous pair is enough to leave a stat out, even if another pair of the same
        // stat is a disadvantage, because the pairs are judged one by one and not as a sum.
        const bool advantaged = std::any_of(pairs.begin(), pairs.end(), [&](const KyStatModifier& m) {
            return m.stat == metadata.statHash && KyInventoryUtils::IsAdvantageModifier(m);
        });
        if (!advantaged)
            out.push_back(metadata.statHash);
    }
}
}  // namespace KyGameUserProfileUtils
