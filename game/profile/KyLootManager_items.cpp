// The item generators of the loot manager and its restriction stacks.
#include <algorithm>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "game/data/KyArmoryUtils.h"
#include "game/profile/KyLootManager_local.h"
#include "game/data/KyDropRateDataManager.h"
#include "game/profile/KyInventoryUtils.h"
#include "game/data/KyLootDataManager.h"
#include "game/profile/KyLootUtils.h"

namespace
{
// Shared by the gun, hat and palette stacks, whose entries differ in type but follow one scheme:
// top is the index of the newest entry, -1 when empty. The entry is copied, so the caller may
// change or drop its own list afterwards. The function name is passed in so that the log shows
// which public method overflowed.
template <class Entry>
bool LootItemsPush(Entry (&slots)[KyLootManager::kStackSize], int32_t& top, const Entry& entry, const char* function)
{
    if (top >= KyLootManager::kStackSize - 1)
    {
        KyLog(kLogError, g_logChannelDefault, function, "stack overflow");
        return false;
    }
    slots[++top] = entry;
    return true;
}

// Only tests and logs; the caller clears the slot and lowers its top index itself. It has to run
// first, since a top of -1 would index before the array.
bool LootItemsCanPop(int32_t top, const char* function)
{
    if (top < 0)
    {
        KyLog(kLogError, g_logChannelDefault, function, "stack underflow");
        return false;
    }
    return true;
}

// Copies up to the slot count of modifiers into the slots in order.
void LootItemsFillSlots(KyStatModifier* slots, int32_t slotCount, const std::vector<KyStatModifier>& modifiers)
{
    // Stops at whichever ends first. Modifiers beyond the slot count are dropped, and slots beyond
    // the modifier count keep what they held.
    for (int32_t i = 0; i < slotCount && i < static_cast<int32_t>(modifiers.size()); ++i)
        slots[i] = modifiers[static_cast<size_t>(i)];
}

// Exclusion lists hold name hashes, not names. Nothing is checked for duplicates, so a stat can be
// in the list twice.
void LootItemsAppendStats(std::vector<uint32_t>& out, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        out.push_back(KyHash::Compute(name));
}
}  // namespace

void KyLootManager::PushOverrideGunIds(const IdList& ids)
{
    LootItemsPush(m_overrideGuns, m_overrideGunTop, ids, "KyLootManager::PushOverrideGunIds");
}

void KyLootManager::PopOverrideGunIds()
{
    // The slot is emptied as it is left, so an old list does not stay in memory until the next
    // push.
    if (LootItemsCanPop(m_overrideGunTop, "KyLootManager::PopOverrideGunIds"))
        m_overrideGuns[m_overrideGunTop--].clear();
}

void KyLootManager::PushOverrideHatIds(const HatSet& hats)
{
    LootItemsPush(m_overrideHats, m_overrideHatTop, hats, "KyLootManager::PushOverrideHatIds");
}

void KyLootManager::PopOverrideHatIds()
{
    if (LootItemsCanPop(m_overrideHatTop, "KyLootManager::PopOverrideHatIds"))
        m_overrideHats[m_overrideHatTop--].Clear();
}

void KyLootManager::PushOverridePaletteIdHashes(const std::vector<uint32_t>& hashes)
{
    LootItemsPush(m_overridePalettes, m_overridePaletteTop, hashes, "KyLootManager::PushOverridePaletteIdHashes");
}

void KyLootManager::PopOverridePaletteIdHashes()
{
    if (LootItemsCanPop(m_overridePaletteTop, "KyLootManager::PopOverridePaletteIdHashes"))
        m_overridePalettes[m_overridePaletteTop--].clear();
}

// Takes the first element of a full permutation. That uses count-1 draws rather than one, so a
// different way of picking would shift what the generator gives afterwards, and two machines with
// one seed agree only if their candidate lists match in length and order. The count must not
// exceed kMaxCandidates, the size of the local array; the callers test this first.
uint32_t KyLootManager::PickIndex(int32_t count)
{
    uint32_t order[kMaxCandidates] = {};  // index 0 when there is nothing to pick from
    RandomPermutation(order, count);
    return order[0];
}

bool KyLootManager::GenerateItem(KyGameUserProfile* profile, int32_t kind, const int32_t (&tiers)[kTierSlots],
                                 bool newProfile, KyInventoryItem& out)
{
    switch (kind)
    {
    case KyInventoryItem::kHat:
        return GenerateHat(profile, tiers, newProfile, out);
    case KyInventoryItem::kGun:
        return GenerateGun(profile, tiers, newProfile, out);
    // Palettes take no tiers, and the new-profile restriction is not passed on: this path admits
    // unlocked palettes too.
    case KyInventoryItem::kPalette:
        return GeneratePalette(profile, false, out);
    case KyInventoryItem::kBoost:
        return GenerateBoost(profile, tiers, newProfile, out);
    case KyInventoryItem::kMothershipCoin:
        // A coin needs no draw and no candidates, so this kind succeeds even without an armory.
        out.InitKind(KyInventoryItem::kMothershipCoin);
        out.AsMothershipCoin()->quantity = 1;
        return true;
    default:
        return false;
    }
}

// Rolls modifiers onto an item whose hat, gun or boost is already chosen, and repeats the roll,
// not the choice, until the profile does not own the result. On failure the item still holds the
// last try, which is why the generators pass a local item and copy it out on success.
bool KyLootManager::GenerateUniqueModifiers(KyGameUserProfile* profile, const int32_t (&tiers)[kTierSlots],
                                            bool newProfile, bool lootFlag, KyInventoryItem& item,
                                            const char* function, const char* message)
{
    std::vector<uint32_t> excluded;
    GetExcludedModifierStats(item, lootFlag, excluded);
    // Has to follow GetExcludedModifierStats, which clears the list before filling it.
    if (newProfile)
        KyLootUtils::AppendNonNewProfileStats(excluded);
    std::vector<KyStatModifier> modifiers;
    const KyInventoryItem base = item;
    for (int32_t attempt = 0; attempt < kUniqueAttempts; ++attempt)
    {
        // Starts again from the unrolled item. Without this, a try with fewer modifiers than the
        // one before would keep old ones in its remaining slots.
        item = base;
        modifiers.clear();
        int32_t highest = 0;
        // A roll that yields nothing is not a failure: the item stays as it came in, without a new
        // tier, and is accepted if the profile does not own it.
        if (GenerateModifiers(tiers, item.GetKind(), excluded, modifiers, highest) && !modifiers.empty())
        {
            const uint32_t tierId = GetTierId(highest);
            // A gun has one modifier slot against three for hats and boosts, so for a gun just the
            // first rolled modifier is kept.
            if (KyHatItemData* hat = item.AsHat())
                LootItemsFillSlots(hat->modifiers, 3, modifiers);
            else if (KyGunItemData* gun = item.AsGun())
                LootItemsFillSlots(&gun->modifier, 1, modifiers);
            else if (KyBoostItemData* boost = item.AsBoost())
                LootItemsFillSlots(boost->modifiers, 3, modifiers);
            // 0xFFFFFFFF is GetTierId's answer for an index without a tier; the item then keeps
            // the tier it had.
            if (tierId != 0xFFFFFFFFu)
                KyInventoryUtils::SetLootTierId(item, tierId);
        }
        // Without a profile there is nothing to compare with, so the first try is accepted.
        if (profile == nullptr || KyInventoryUtils::IsUniqueInInventoryIndex(item, profile->GetInventory()))
            return true;
    }
    KyLog(kLogError, g_logChannelDefault, function, "%s", message);
    return false;
}

// Gathers the hats that may come out, picks one, then rolls its modifiers. The hat stays the same
// over the tries, so a failure means that ten rolls on this one hat were owned, not that no other
// hat was possible.
bool KyLootManager::GenerateHat(KyGameUserProfile* profile, const int32_t (&tiers)[kTierSlots], bool newProfile,
                                KyInventoryItem& out)
{
    const KyArmoryLibrary* armory = GetArmoryLibrary();
    HatSet all;
    if (armory == nullptr || !armory->GetAllHatIds(all))
        return false;
    // A pushed set replaces the profile's unlocks instead of narrowing them, so a hat the profile
    // has not unlocked can come out while a set is pushed. With neither, no filter applies.
    const HatSet* filter = nullptr;
    if (m_overrideHatTop >= 0)
        filter = &m_overrideHats[m_overrideHatTop];
    else if (profile != nullptr)
        filter = &profile->GetHatUnlocks();
    if (filter != nullptr && !filter->Any())
        return false;
    std::vector<uint32_t> candidates;
    // Id 0 is left out and never becomes a candidate. The bit tests come before GetHatData, so
    // data is read just for hats that pass them.
    for (uint32_t id = 1; id < static_cast<uint32_t>(HatSet::kBitCount); ++id)
    {
        KyHatData hat;
        if (all.Test(id) && (filter == nullptr || filter->Test(id)) && armory->GetHatData(id, hat) && hat.awardable)
            candidates.push_back(id);
    }
    if (candidates.empty() || static_cast<int32_t>(candidates.size()) > kMaxCandidates)
        return false;
    const bool lootFlag = profile != nullptr && profile->GetLootFlag();
    KyInventoryItem item;
    item.InitHat(KyInventoryItem::kHat, candidates[PickIndex(static_cast<int32_t>(candidates.size()))]);
    // Every try gave a hat the profile owns: the caller gets nothing rather
    // than the empty item it passed in.
    if (!GenerateUniqueModifiers(profile, tiers, newProfile, lootFlag, item, "KyLootManager::GenerateHat",
                                 "Failed to generate unique hat"))
        return false;
    out = item;
    return true;
}

// Works in place: when it returns false, the hat carries the last rejected modifiers. Modifiers it
// already had stay in slots that a roll does not fill.
bool KyLootManager::GenerateUniqueModifiersForHat(KyGameUserProfile* profile, const int32_t (&tiers)[kTierSlots],
                                                  KyInventoryItem& hat)
{
    if (hat.AsHat() == nullptr)
        return false;
    const bool lootFlag = profile != nullptr && profile->GetLootFlag();
    return GenerateUniqueModifiers(profile, tiers, false, lootFlag, hat, "KyLootManager::GenerateUniqueModifiersForHat",
                                   "Failed to generate unique hat");
}

bool KyLootManager::GenerateGun(KyGameUserProfile* profile, const int32_t (&tiers)[kTierSlots], bool newProfile,
                                KyInventoryItem& out)
{
    if (GetArmoryLibrary() == nullptr)
        return false;
    IdList defaults;
    const IdList* guns = nullptr;
    // The first source that applies is used alone: the pushed list, then the profile's unlocks,
    // then the default guns. A profile with no unlocked guns therefore gets no gun rather than a
    // default one.
    if (m_overrideGunTop >= 0)
        guns = &m_overrideGuns[m_overrideGunTop];
    else if (profile != nullptr)
        guns = &profile->GetGunUnlocks();
    else
    {
        KyLootUtils::GetDefaultLootGunIds(defaults);
        guns = &defaults;
    }
    if (guns->empty() || static_cast<int32_t>(guns->size()) > kMaxCandidates)
        return false;
    const bool lootFlag = profile != nullptr && profile->GetLootFlag();
    KyInventoryItem item;
    item.InitGun(KyInventoryItem::kGun, (*guns)[PickIndex(static_cast<int32_t>(guns->size()))].CStr());
    if (!GenerateUniqueModifiers(profile, tiers, newProfile, lootFlag, item, "KyLootManager::GenerateGun",
                                 "Failed to generate unique gun"))
        return false;
    out = item;
    return true;
}

// There is nothing to choose among for a boost, so no pick is drawn and the modifiers are the
// whole roll.
bool KyLootManager::GenerateBoost(KyGameUserProfile* profile, const int32_t (&tiers)[kTierSlots], bool newProfile,
                                  KyInventoryItem& out)
{
    if (GetArmoryLibrary() == nullptr)
        return false;
    const bool lootFlag = profile != nullptr && profile->GetLootFlag();
    KyInventoryItem item;
    item.InitKind(KyInventoryItem::kBoost);
    if (!GenerateUniqueModifiers(profile, tiers, newProfile, lootFlag, item, "KyLootManager::GenerateBoost",
                                 "Failed to generate unique hat"))
        return false;
    out = item;
    return true;
}

// Avoids repeats by excluding owned palettes before the pick, where hats and guns test the
// finished item. When the profile owns every admitted palette, the result is false.
bool KyLootManager::GeneratePalette(KyGameUserProfile* profile, bool newProfile, KyInventoryItem& out)
{
    IdList owned;
    if (profile != nullptr)
    {
        KyInventory& inventory = profile->GetInventory();
        for (int32_t i = 0; i < inventory.GetPaletteCount(); ++i)
            owned.push_back(inventory.GetPaletteItem(i)->AsPalette()->name);
    }
    return GeneratePaletteExcluding(profile, newProfile, owned, out);
}

// Narrows the armory's palettes step by step and picks among the rest. A pushed hash list does not
// replace the unlock test, as it does for guns and hats: a palette has to pass both.
bool KyLootManager::GeneratePaletteExcluding(KyGameUserProfile* profile, bool newProfile, const IdList& excluded,
                                             KyInventoryItem& out)
{
    const KyArmoryLibrary* armory = GetArmoryLibrary();
    IdList ids;
    if (armory == nullptr || !armory->GetPaletteIds(ids, KyStringFixed<64>()))
        return false;
    const std::vector<uint32_t>* hashes = m_overridePaletteTop >= 0 ? &m_overridePalettes[m_overridePaletteTop] : nullptr;
    const auto listed = [](const IdList& list, const KyStringFixed<64>& id) {
        return std::find(list.begin(), list.end(), id) != list.end();
    };
    IdList candidates;
    for (const KyStringFixed<64>& id : ids)
    {
        if (listed(excluded, id))
            continue;
        // The pushed values are compared with KyHash::Compute of the id, so a caller must hash its
        // ids the same way. An empty pushed list rejects every id here.
        if (hashes != nullptr && std::find(hashes->begin(), hashes->end(), KyHash::Compute(id.CStr())) == hashes->end())
            continue;
        KyPaletteData palette;
        if (!armory->GetPaletteData(id, palette))
            continue;
        // For a new profile only palettes marked newprofile pass. Otherwise those pass as well,
        // together with the unlocked ones, or with any palette when there is no profile.
        const bool admitted = newProfile ? palette.newprofile
                                         : palette.newprofile || profile == nullptr ||
                                               listed(profile->GetPaletteUnlocks(), id);
        if (admitted)
            candidates.push_back(id);
    }
    if (candidates.empty() || static_cast<int32_t>(candidates.size()) > kMaxCandidates)
        return false;
    // Writes straight to out, as no later step can fail and palettes get no modifiers. Both the
    // kind and the name have to be set, hence the initializer that takes a name.
    out.InitGun(KyInventoryItem::kPalette, candidates[PickIndex(static_cast<int32_t>(candidates.size()))].CStr());
    return true;
}

// Filters a drop table down to the kinds worth rolling for this profile and scales the boost
// weight. Without a profile or an armory the table is copied unfiltered, but boosts are still
// scaled. An empty result means that there is nothing to drop.
void KyLootManager::BuildPickupCandidates(const KyGameUserProfile* profile, const std::vector<KyDropItemWeight>& table,
                                          float boostWeightPercent, std::vector<KyDropItemWeight>& out) const
{
    out.clear();
    const auto copyOf = [boostWeightPercent](const KyDropItemWeight& entry) {
        KyDropItemWeight copy = entry;
        // The percentage is added on top of the weight: 20 at 50 percent becomes 30, and -100
        // gives 0. The table itself is not changed, since the scaling is done on a copy.
        if (entry.itemKind == KyInventoryItem::kBoost && boostWeightPercent != 0.0f)
            copy.weight = entry.weight * (boostWeightPercent / 100.0f + 1.0f);
        return copy;
    };
    const KyArmoryLibrary* armory = GetArmoryLibrary();
    if (profile == nullptr || armory == nullptr)
    {
        for (const KyDropItemWeight& entry : table)
            out.push_back(copyOf(entry));
        return;
    }
    const uint32_t paletteCount = armory->GetPaletteCount();
    // Compares counts, not ids. An armory that reports no palettes does not count as fully owned,
    // so palette entries then stay in the list.
    const bool allPalettesOwned =
        paletteCount != 0 && profile->GetInventory().GetPaletteCount() >= static_cast<int32_t>(paletteCount);
    const bool onlyPalettes = std::all_of(table.begin(), table.end(), [](const KyDropItemWeight& entry) {
        return entry.itemKind == KyInventoryItem::kPalette;
    });
    if (allPalettesOwned && onlyPalettes)
        return;
    for (const KyDropItemWeight& entry : table)
    {
        if (allPalettesOwned && entry.itemKind == KyInventoryItem::kPalette)
            continue;
        if (entry.itemKind == KyInventoryItem::kMothershipCoin && !profile->IsMothershipCoinsEnabled())
            continue;
        out.push_back(copyOf(entry));
    }
}

// Draws the kind first by weight, then makes an item of that kind. The kind stays fixed through
// the tries, so a kind the profile can get nothing new from ends in false, not in a switch to
// another one.
bool KyLootManager::GenerateItemForPickup(KyGameUserProfile* profile, KyInventory* secondInventory, int32_t dropEvent,
                                          const int32_t (&tiers)[kTierSlots], float boostWeightPercent,
                                          KyInventoryItem& out)
{
    const KyDropRateData* rates = m_dropRates != nullptr ? m_dropRates->FindDropRateData(dropEvent) : nullptr;
    if (rates == nullptr || profile == nullptr)
        return false;
    std::vector<KyDropItemWeight> candidates;
    BuildPickupCandidates(profile, rates->lootItemWeights, boostWeightPercent, candidates);
    if (candidates.empty())
        return false;
    float total = 0.0f;
    for (const KyDropItemWeight& candidate : candidates)
        total += candidate.weight;
    // Avoids a division by zero when the weights add up to nothing.
    if (total <= 0.0f)
        total = 1.0f;
    // The kind comes from the global generator when none is pushed, while the item's own draws
    // come from the manager's. A pushed generator serves both, which makes the whole pickup
    // repeatable from one seed.
    Generator& source = GetOverrideOrGlobalGenerator();
    const float u = Generator::UnitFromDraw(source.Draw(), source.GetMask());
    int32_t kind = KyInventoryItem::kNone;
    float sum = 0.0f;
    // Walks the running sum of percentages. Weights 1 and 3 give 25 and 100: a draw of 0.25 takes
    // the first entry, as the limit is included, and 0.3 takes the second. If rounding leaves the
    // last sum below the draw, kind stays kNone and no item is made.
    for (const KyDropItemWeight& candidate : candidates)
    {
        sum += candidate.weight / total * 100.0f;
        if (u * 100.0f <= sum)
        {
            kind = candidate.itemKind;
            break;
        }
    }
    if (kind == KyInventoryItem::kNone)
        return false;
    // Hats, guns and boosts already retry inside GenerateItem, so one pickup can cost up to 100
    // modifier rolls. The outer loop is needed because the inner one does not know the second
    // inventory.
    for (int32_t attempt = 0; attempt < kUniqueAttempts; ++attempt)
    {
        KyInventoryItem item;
        if (GenerateItem(profile, kind, tiers, false, item) &&
            KyInventoryUtils::IsUniqueInInventory(item, profile->GetInventory()) &&
            (secondInventory == nullptr || KyInventoryUtils::IsUniqueInInventoryIndex(item, *secondInventory)))
        {
            out = item;
            return true;
        }
    }
    KyLog(kLogError, g_logChannelDefault, "KyLootManager::GenerateItemForPickup", "Failed to generate unique item");
    return false;
}

// Starts from an empty list, so anything a caller wants to add has to be appended afterwards.
// Without an armory it returns false and the list stays empty, without even the status chance.
// Treat the result as a set: a beam shot on a gun with disablebulletmodifiers gets
// deltabulletvelocity twice.
bool KyLootManager::GetExcludedModifierStats(const KyInventoryItem& item, bool lootFlag,
                                             std::vector<uint32_t>& out) const
{
    out.clear();
    const KyArmoryLibrary* armory = GetArmoryLibrary();
    if (armory == nullptr)
        return false;
    KyGunData gun;
    // For other kinds, or a gun the armory does not know, the shot rules are skipped and just the
    // status chance rule below applies.
    if (const KyGunItemData* data = item.AsGun(); data != nullptr && armory->GetGunData(data->name, gun))
    {
        const KyShotStyleData& shot = gun.basicShot;
        // A shot without a clip but with a positive pressureDecay keeps deltacapacity, yet still
        // loses deltareloadspeed by the next test.
        if (shot.reloadClip == 0 && !(shot.pressureDecay > 0.0f))
            LootItemsAppendStats(out, {"deltacapacity"});
        if (shot.reloadClip == 0)
            LootItemsAppendStats(out, {"deltareloadspeed"});
        if (shot.beamGraphicWidth > 0.0f)
            LootItemsAppendStats(out, {"deltashotspersecond", "deltabulletvelocity", "deltadoublebulletchance",
                                       "deltatriplebulletchance"});
        if (!(gun.chargeTime > 0.0f))
            LootItemsAppendStats(out, {"deltachargedamage"});
        if (!KyArmoryUtils::HasMenuDisplayStatusEffect(gun))
            LootItemsAppendStats(out, {"deltastatuschance"});
        if (gun.disablepiercemodifier)
            LootItemsAppendStats(out, {"deltapiercing"});
        if (gun.disablebulletmodifiers)
            LootItemsAppendStats(out, {"deltabulletvelocity", "deltaaccuracy", "deltadoublebulletchance",
                                       "deltatriplebulletchance"});
        if (gun.disablefireratemodifier)
            LootItemsAppendStats(out, {"deltashotspersecond"});
        if (gun.disableaccuracymodifier)
            LootItemsAppendStats(out, {"deltaaccuracy"});
        if (gun.disabledoublebulletmodifier)
            LootItemsAppendStats(out, {"deltadoublebulletchance"});
        if (gun.disabletriplebulletmodifier)
            LootItemsAppendStats(out, {"deltatriplebulletchance"});
        if (gun.disablechargeddamagemodifier)
            LootItemsAppendStats(out, {"deltachargedamage"});
        if (!shot.IsDeflectorShot())
            LootItemsAppendStats(out, {"enabledeflector"});
    }
    const uint32_t statusChance = KyHash::Compute("deltastatuschance");
    // The search avoids a second entry when the gun's own rule has already excluded the status
    // chance.
    if (!lootFlag && std::find(out.begin(), out.end(), statusChance) == out.end())
        out.push_back(statusChance);
    return true;
}

// Adds the bonus a gun gets from its tier alone, apart from its rolled modifier. It appends to out
// without clearing it, so a caller can collect several sources in one list.
void KyLootManager::AppendGunTierModifiers(const KyInventoryItem& item, bool statusChance,
                                           std::vector<KyStatModifier>& out) const
{
    const KyGunItemData* data = item.AsGun();
    if (data == nullptr || m_lootData == nullptr)
        return;
    const int32_t tier = GetTierIndex(data->lootTier);
    // Index 0 is both the first tier and GetTierIndex's answer for an unknown id; neither gets a
    // bonus.
    if (tier == 0)
        return;
    float factor = 1.0f;
    KyGunData gun;
    const KyArmoryLibrary* armory = GetArmoryLibrary();
    // The division by bullet count applies only when the status chance is asked for too, so the
    // damage entry differs between the two public getters. At tier index 2 with a step of 0.1 and
    // five bullets, GetGunTierModifiers gives 0.04 and GetGunTierDamageModifier gives 0.2.
    if (statusChance && armory != nullptr && armory->GetGunData(data->name, gun))
    {
        const KyShotStyleData& shot = gun.basicShot;
        // The extra shots are added, not multiplied: two burst extras and one parallel extra make
        // 4 bullets and a factor of 0.25.
        const uint32_t bullets = 1 + shot.burstExtrashot + shot.spreadExtrashot + shot.parallelExtrashot;
        if (bullets > 1)
            factor = 1.0f / static_cast<float>(bullets);
    }
    const float t = static_cast<float>(tier);
    KyStatModifier damage;
    damage.stat = KyHash::Compute("deltadamage");
    damage.SetFloat(t * factor * m_lootData->GetGunTierDeltaDamage());
    out.push_back(damage);
    if (statusChance)
    {
        KyStatModifier status;
        status.stat = KyHash::Compute("deltastatuschance");
        status.SetFloat(t * factor * m_lootData->GetGunTierDeltaStatusChance());
        out.push_back(status);
    }
}

void KyLootManager::GetGunTierModifiers(const KyInventoryItem& item, std::vector<KyStatModifier>& out) const
{
    AppendGunTierModifiers(item, true, out);
}

// Gives the undivided damage bonus, without looking up the gun's shot data.
void KyLootManager::GetGunTierDamageModifier(const KyInventoryItem& item, std::vector<KyStatModifier>& out) const
{
    AppendGunTierModifiers(item, false, out);
}
