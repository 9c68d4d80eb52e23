/*
 * Looks up, edits and sums up user profiles. The lookups are layered: forms that take a user index
 * or uuid first resolve a profile and hand it to the form that works on a profile, so a user that
 * can't be found ends as null or a default palette handle. The edits mark a profile dirty only
 * when they really changed it. The functions that fill a caller's record overwrite it completely,
 * even when they answer false. No state is kept here between calls; design data and settings are
 * fetched anew through Design() and Settings().
 */
#include <algorithm>
#include <cstring>

#include "engine/core/KyHash.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyRelicLibrary.h"
#include "engine/input/KyGameUserBase.h"
#include "game/online/KyInformPaletteMessage.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"
#include "game/profile/KyGameUserProfileQueries.h"

// Small services over the current users' profiles: equipped-item lookups,
// gun unlocks, flag housekeeping and the mission summary of the save slots.

namespace
{
using namespace KyProfileEconomy;

// Saturates instead of wrapping: 5,000,000,000 becomes 4,294,967,295, where a plain cast would
// leave 705,032,704.
uint32_t ServicesClampU32(uint64_t value) { return value >= 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(value); }

// A total of zero or less gives 0 and so never reaches the division. Owning more than the total is
// held at 100: 12 of 10 computes to 120 and returns 100.
float ServicesPercent(double owned, double total)
{
    if (total <= 0.0)
        return 0.0f;
    return static_cast<float>(std::clamp(100.0 * owned / total, 0.0, 100.0));
}

KyGameUserProfile* ServicesProfile(KyGameUserManagerBase* users, int32_t index)
{
    return users != nullptr ? ProfileOf(users->GetActiveGameUser(index)) : nullptr;
}

// Only the percentage is clamped. The owned count is stored as passed in, so it can be larger than
// the total while the percentage reads 100.
KyGameUserProfileUtils::tCollectionFigures ServicesFigures(uint32_t total, uint32_t owned)
{
    KyGameUserProfileUtils::tCollectionFigures figures;
    figures.total = total;
    figures.owned = owned;
    figures.percent = ServicesPercent(owned, total);
    return figures;
}

// An average over nothing, such as no levels or no minutes played, is reported as 0 rather than as
// infinity or NaN.
float ServicesPer(double value, double divisor) { return divisor > 0.0 ? static_cast<float>(value / divisor) : 0.0f; }
}  // namespace

namespace KyGameUserProfileUtils
{
// The worn items are stored as ids, so this and the four lookups below take the id from the
// equipped items and resolve it in the same profile's inventory. The result is null when the
// inventory lookup yields nothing.
const KyInventoryItem* FindEquippedHat(const KyGameUserProfile& profile)
{
    return profile.GetInventory().FindHat(profile.GetEquippedItems().GetHatId());
}

const KyInventoryItem* FindEquippedGun(const KyGameUserProfile& profile)
{
    return profile.GetInventory().FindGun(profile.GetEquippedItems().GetGunId());
}

const KyInventoryItem* FindEquippedBoost(const KyGameUserProfile& profile, int32_t slot)
{
    return profile.GetInventory().FindBoost(profile.GetEquippedItems().GetBoostId(slot));
}

const KyInventoryItem* FindEquippedPalette(const KyGameUserProfile& profile)
{
    return profile.GetInventory().FindPalette(profile.GetEquippedItems().GetPaletteId());
}

const KyInventoryItem* FindEquippedRelic(const KyGameUserProfile& profile)
{
    return profile.GetInventory().FindRelic(profile.GetEquippedItems().GetRelicId());
}

const KyInventoryItem* FindEquippedHatForUser(KyGameUserManagerBase* users, int32_t userIndex)
{
    const KyGameUserProfile* profile = ServicesProfile(users, userIndex);
    return profile != nullptr ? FindEquippedHat(*profile) : nullptr;
}

const KyInventoryItem* FindEquippedGunForUser(KyGameUserManagerBase* users, int32_t userIndex)
{
    const KyGameUserProfile* profile = ServicesProfile(users, userIndex);
    return profile != nullptr ? FindEquippedGun(*profile) : nullptr;
}

const KyInventoryItem* FindEquippedBoostForUser(KyGameUserManagerBase* users, int32_t userIndex, int32_t slot)
{
    const KyGameUserProfile* profile = ServicesProfile(users, userIndex);
    return profile != nullptr ? FindEquippedBoost(*profile, slot) : nullptr;
}

const KyInventoryItem* FindEquippedPaletteForUser(KyGameUserManagerBase* users, int32_t userIndex)
{
    const KyGameUserProfile* profile = ServicesProfile(users, userIndex);
    return profile != nullptr ? FindEquippedPalette(*profile) : nullptr;
}

const KyInventoryItem* FindEquippedRelicForUser(KyGameUserManagerBase* users, int32_t userIndex)
{
    const KyGameUserProfile* profile = ServicesProfile(users, userIndex);
    return profile != nullptr ? FindEquippedRelic(*profile) : nullptr;
}

const KyInventoryItem* FindEquippedHatByUuid(KyGameUserManagerBase* users, const KyUuid& uuid)
{
    const KyGameUserProfile* profile = FindProfileByUuid(users, uuid);
    return profile != nullptr ? FindEquippedHat(*profile) : nullptr;
}

void GetEquippedPaletteHandle(KyPaletteHandle& out, const KyGameUserProfile* profile)
{
    // Reset before the lookup, so that without a profile or a worn palette the caller gets a
    // default handle and not the one it passed in.
    out = KyPaletteHandle();
    const KyInventoryItem* palette = profile != nullptr ? FindEquippedPalette(*profile) : nullptr;
    if (palette != nullptr)
        out = KyInventoryUtils::GetPaletteHandle(*palette);
}

void GetEquippedPaletteHandleForUser(KyPaletteHandle& out, KyGameUserManagerBase* users, int32_t userIndex)
{
    GetEquippedPaletteHandle(out, ServicesProfile(users, userIndex));
}

void GetEquippedPaletteHandleByUuid(KyPaletteHandle& out, KyGameUserManagerBase* users, const KyUuid& uuid)
{
    GetEquippedPaletteHandle(out, FindProfileByUuid(users, uuid));
}

KyGameUserProfile* FindProfileByUuid(KyGameUserManagerBase* users, const KyUuid& uuid)
{
    KyGameUserProfile* found = nullptr;
    // The callback returns nothing and so has no way to end the walk. The null test on the result
    // is what keeps the first match when a later profile carries the same uuid.
    ForEachCurrentUser(users, [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        if (found == nullptr && profile.m_uuid == uuid)
            found = &profile;
    });
    return found;
}

// Does two things for a gun the profile has not unlocked yet: it records the unlock and puts a
// matching gun into the inventory. A null or empty name does nothing.
void AddGunUnlock(KyGameUserProfile& profile, const char* gunName)
{
    if (gunName == nullptr || gunName[0] == '\0')
        return;
    const KyStringFixed<64> name(gunName);
    const std::vector<KyStringFixed<64>>& unlocked = profile.GetGunUnlocks();
    // Makes a repeated call harmless: a name already in the list returns before a second gun is
    // added or the profile is marked dirty.
    if (std::find(unlocked.begin(), unlocked.end(), name) != unlocked.end())
        return;
    KyPerformanceRewardItem unlock;
    unlock.type = kPerformanceRewardGun;
    unlock.id = name;
    unlock.idHash = KyHash::Compute(gunName);
    unlock.unlock = true;
    unlock.instance = true;
    profile.AddUnlock(unlock);
    KyInventoryItem gun;
    gun.InitGun(KyInventoryItem::kGun, gunName);
    // The id is drawn from the same inventory that receives the gun, and it has to be set before
    // AddGun is handed the item.
    gun.SetUniqueId(static_cast<int32_t>(profile.GetInventory().NextItemId()));
    profile.GetInventory().AddGun(gun);
    profile.SetDirty(true);
}

void AddGunUnlockToCurrentUsers(const char* gunName)
{
    ForEachCurrentUser([&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) { AddGunUnlock(profile, gunName); });
}

bool ClearReceivedInLevelFlags(KyGameUserProfile& profile)
{
    KyInventory* all[5];
    AllInventories(profile, all);
    bool any = false;
    // The clearing call stands to the left of the "or" on purpose. With the operands swapped, the
    // first inventory that reports a change would short-circuit the rest and leave their flags
    // set.
    for (KyInventory* inventory : all)
        any = KyInventoryUtils::ClearReceivedInLevelFlags(*inventory) || any;
    if (any)
        profile.SetDirty(true);
    return any;
}

void ClearMiscFlag6ForUsers(bool includeLeaving)
{
    KyGameUserManagerBase* users = Users();
    if (users == nullptr)
        return;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        // With includeLeaving the raw user slot is read; otherwise GetActiveGameUser decides which
        // user, if any, stands at that index.
        KyGameUserBase* user = includeLeaving ? users->m_users[i] : users->GetActiveGameUser(i);
        KyGameUserProfile* profile = ProfileOf(user);
        // The bit is tested first so that a profile without it is not marked dirty for nothing.
        if (profile != nullptr && (profile->m_miscFlags & 0x40u) != 0)
        {
            profile->m_miscFlags &= ~0x40u;
            profile->SetDirty(true);
        }
    }
}

bool AnyCurrentUserHasPendingCompleteRewards()
{
    bool any = false;
    ForEachCurrentUser([&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        any = any || profile.m_pendingMissionCompleteRewards != 0;
    });
    return any;
}

// Tests the same bit, 0x40, that ClearMiscFlag6ForUsers clears. The answer is false when no user
// is visited.
bool AnyCurrentUserHasMiscFlag6(KyGameUserManagerBase* users)
{
    bool any = false;
    ForEachCurrentUser(users, [&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        any = any || (profile.m_miscFlags & 0x40u) != 0;
    });
    return any;
}

bool AllLocalUsersOwnAllRelics()
{
    KyGameDesignData* design = Design();
    const KyRelicLibrary* relics = design != nullptr ? design->GetRelicLibrary() : nullptr;
    if (relics == nullptr)
        return false;
    // Starts as true and only a local user can turn it false, so the answer is also true when the
    // walk meets no local user. Remote users are skipped. Ownership is judged by comparing the
    // inventory's relic count with the library's size, not relic by relic.
    bool all = true;
    ForEachCurrentUser([&](int32_t, KyGameUserBase& user, KyGameUserProfile& profile) {
        if (user.IsNetPlayerLocal())
            all = all && profile.GetInventory().GetRelicCount() == static_cast<int32_t>(relics->GetRelics().size());
    });
    return all;
}

// The first list must be in ascending order, because it is searched by bisection; the second may
// be in any order. With (1,2), (3,4) sorted and (3,4), (5,6) in the list, the answer is true
// because (5,6) is not found. An empty list has nothing missing and gives false.
bool AnyPairMissingFromSortedList(const std::vector<U32Pair>& sorted, const std::vector<U32Pair>& list)
{
    if (list.empty())
        return false;
    if (sorted.empty())
        return true;
    return std::any_of(list.begin(), list.end(),
                       [&](const U32Pair& pair) { return !std::binary_search(sorted.begin(), sorted.end(), pair); });
}

tCollectionFigures GetGunCollectionFigures(const KyGameUserProfile& profile)
{
    KyGameDesignData* design = Design();
    const KyPerformanceScoreDataManager* performance =
        design != nullptr ? design->GetPerformanceScoreDataManager() : nullptr;
    // The total is one more than the distinct gun rewards: with 24 rewards it is 25, so 5 unlocks
    // give 20 percent. Without the score data the total falls to 1, and a single unlock already
    // reads as 100 percent.
    const uint32_t total = 1u + (performance != nullptr ? performance->GetDistinctGunRewardCount() : 0u);
    return ServicesFigures(total, static_cast<uint32_t>(profile.GetGunUnlocks().size()));
}

tCollectionFigures GetHatCollectionFigures(const KyGameUserProfile& profile)
{
    KyGameDesignData* design = Design();
    const KyArmoryLibrary* armory = design != nullptr ? design->GetArmoryLibrary() : nullptr;
    if (armory == nullptr)
        return tCollectionFigures();
    // The owned figure here is the inventory's seen-hat count, whereas palettes and relics use the
    // inventory's plain counts.
    return ServicesFigures(armory->GetHatCount(), static_cast<uint32_t>(profile.GetInventory().GetSeenHatCount()));
}

tCollectionFigures GetPaletteCollectionFigures(const KyGameUserProfile& profile)
{
    KyGameDesignData* design = Design();
    const KyArmoryLibrary* armory = design != nullptr ? design->GetArmoryLibrary() : nullptr;
    if (armory == nullptr)
        return tCollectionFigures();
    return ServicesFigures(armory->GetPaletteCount(), static_cast<uint32_t>(profile.GetInventory().GetPaletteCount()));
}

tCollectionFigures GetRelicCollectionFigures(const KyGameUserProfile& profile)
{
    KyGameDesignData* design = Design();
    const KyRelicLibrary* relics = design != nullptr ? design->GetRelicLibrary() : nullptr;
    if (relics == nullptr)
        return tCollectionFigures();
    return ServicesFigures(static_cast<uint32_t>(relics->GetRelics().size()),
                           static_cast<uint32_t>(profile.GetInventory().GetRelicCount()));
}

void FillMissionSummary(const KyGameUserProfile& constProfile, tMissionSummary& out)
{
    out = tMissionSummary();
    KyGameUserProfile& profile = const_cast<KyGameUserProfile&>(constProfile);
    const KyLifetimeStats& life = profile.m_lifetimeStats;
    // Summed in 64 bits, so that adding up the 32-bit entries cannot wrap before the clamp further
    // down.
    uint64_t kills = 0;
    for (uint32_t k : life.nonTutorialKills)
        kills += k;
    uint64_t levels = uint64_t(profile.m_levelsCompleted) + profile.m_levelsFailed;
    // One level is taken off once the tutorial level is completed, since the kills, deaths and
    // damage divided by this number are the non-tutorial ones. With 7 completed, 3 failed and the
    // tutorial done, 9 levels remain, and 45 kills average 5. The zero test keeps the unsigned
    // value from wrapping.
    if (levels != 0 && profile.m_tutorialLevelCompleted != 0)
        --levels;
    const double minutes = static_cast<double>(profile.GetNonTutorialLevelSeconds()) / 60.0;
    const KyGlobalSettings* settings = Settings();
    // Scales for the displayed damage, with 15 and 150 standing in when there are no settings. The
    // first applies to damage dealt, the second to damage taken, life steal and damage defended or
    // deflected. At 15, a stored 200 dealt is shown as 3000.
    const double enemy = settings != nullptr ? settings->m_enemyVisibleMultiplier : 15.0;
    const double alien = settings != nullptr ? settings->m_alienVisibleMultiplier : 150.0;
    // The position in this list is the counter's index in the summary, so an entry inserted in the
    // middle shifts the meaning of all that follow. The completed levels here still include the
    // tutorial, unlike the divisor used for the averages.
    const uint64_t counters[tMissionSummary::kCounterCount] = {
        life.objectivesCompleted, life.objectivesFailed, kills, life.nonTutorialDeaths, life.lootSecured,
        life.specialLootSecured, profile.m_levelsCompleted, profile.m_hqsCompleted, life.lockboxes, life.rolls,
        life.bulletsDodged, life.abilities, life.totalCurrency, life.totalCurrencyAbandoned,
        life.totalCurrencyLostOnFailure, profile.m_itemsBought, profile.m_itemsSold, life.totalMothershipCoins,
        life.enemiesKilledByJetpackExplosions};
    for (int32_t i = 0; i < tMissionSummary::kCounterCount; ++i)
        out.counters[i] = ServicesClampU32(counters[i]);
    KyGameDesignData* design = Design();
    const KyPerformanceScoreDataManager* performance =
        design != nullptr ? design->GetPerformanceScoreDataManager() : nullptr;
    const KyArmoryLibrary* armory = design != nullptr ? design->GetArmoryLibrary() : nullptr;
    const double gunTotal = 1.0 + (performance != nullptr ? performance->GetDistinctGunRewardCount() : 0u);
    const double dealt = enemy * life.nonTutorialDamageDealt;
    const double taken = alien * life.nonTutorialDamageTaken;
    // Positional like the counters. The per-level and per-minute entries go through ServicesPer,
    // so a profile without levels or play time gets zeros. Without the armory the palette and hat
    // totals are 0, which makes their percentages 0.
    const float figures[tMissionSummary::kFigureCount] = {
        ServicesPer(double(kills), double(levels)),
        float(dealt),
        float(enemy * life.nonTutorialBossDamageDealt),
        float(taken),
        ServicesPer(dealt, double(levels)),
        ServicesPer(taken, double(levels)),
        ServicesPer(dealt, minutes),
        ServicesPer(double(life.actions), minutes),
        ServicesPer(double(life.nonTutorialDeaths), double(levels)),
        ServicesPercent(double(profile.GetGunUnlocks().size()), performance != nullptr ? gunTotal : 1.0),
        ServicesPercent(profile.GetInventory().GetPaletteCount(), armory != nullptr ? armory->GetPaletteCount() : 0),
        ServicesPercent(profile.GetInventory().GetSeenHatCount(), armory != nullptr ? armory->GetHatCount() : 0),
        float(alien * life.lifeSteal),
        float(alien * life.damageDefended),
        float(alien * life.damageDeflected)};
    std::copy(std::begin(figures), std::end(figures), out.figures);
}

bool GetCardFigures(const KyGameUserBase* user, CardFigures& out)
{
    // The conditional gives a null user a typed null profile pointer, which selects the overload
    // below; a bare nullptr would fit both overloads.
    return GetCardFigures(user != nullptr ? user->m_profile : nullptr, out);
}

bool GetCardFigures(const KyGameUserProfile* profile, CardFigures& out)
{
    out = CardFigures();
    if (profile == nullptr)
        return false;
    out.friendlyFire = profile->IsFriendlyFireEnabled();
    const KyInventoryItem* relicItem = FindEquippedRelic(*profile);
    // The id stays 0 both when no relic is found and when the item found carries no relic data.
    const KyRelicItemData* relic = relicItem != nullptr ? relicItem->AsRelic() : nullptr;
    out.relicId = relic != nullptr ? relic->relicId : 0u;
    out.difficulty = int32_t(profile->GetDifficultyCategory());
    out.permadeath = int32_t(profile->m_permadeathMode);
    GetHeartItemsAndCap(*profile, out.hearts, out.heartCap);
    out.currency = profile->m_currency;
    out.mothershipCoins = profile->m_mothershipCoins;
    out.level = profile->m_lifetimeScoreLevel;
    KyPaletteHandle palette;
    GetEquippedPaletteHandle(palette, profile);
    out.paletteGroup = palette.groupHash;
    out.palette = palette.paletteHash;
    return true;
}

// Resolves the worn ids with the general FindItem instead of the lookups by kind, so the hat and
// the gun are also checked for data of their own kind before it is read. A piece that isn't found
// leaves its fields as the reset set them, and the answer is still true.
bool GetCardEquipment(const KyGameUserProfile* profile, CardEquipment& out)
{
    out = CardEquipment();
    if (profile == nullptr)
        return false;
    const KyEquippedItems& worn = profile->GetEquippedItems();
    const KyInventory& inventory = profile->GetInventory();
    // The comma joins both assignments into the one statement the condition governs, so hatId is
    // written only together with hasHat.
    if (const KyInventoryItem* hat = inventory.FindItem(worn.GetHatId()); hat != nullptr && hat->AsHat() != nullptr)
        out.hasHat = true, out.hatId = hat->AsHat()->hatId;
    // Copies at most one byte less than the buffer holds and never touches the last byte. A name
    // that fills the buffer therefore relies on the reset above for its terminator.
    if (const KyInventoryItem* gun = inventory.FindItem(worn.GetGunId()); gun != nullptr && gun->AsGun() != nullptr)
        std::strncpy(out.gun, gun->AsGun()->name.CStr(), sizeof(out.gun) - 1);
    if (const KyInventoryItem* palette = inventory.FindItem(worn.GetPaletteId()); palette != nullptr)
    {
        const KyPaletteHandle handle = KyInventoryUtils::GetPaletteHandle(*palette);
        out.paletteGroup = handle.groupHash;
        out.palette = handle.paletteHash;
    }
    return true;
}

// The outputs are references to arrays, so a caller with an array of another size does not
// compile. Without a profile they receive the values of a default summary and the answer is false.
bool GetLifetimeSummary(const KyGameUserProfile* profile, uint32_t (&counters)[kLifetimeCounters],
                        float (&figures)[kLifetimeFigures])
{
    // The copies below run over the summary's full length, so these equal sizes are what keeps
    // them inside the caller's arrays.
    static_assert(kLifetimeCounters == tMissionSummary::kCounterCount && kLifetimeFigures == tMissionSummary::kFigureCount);
    tMissionSummary summary;
    if (profile != nullptr)
        FillMissionSummary(*profile, summary);
    std::copy(std::begin(summary.counters), std::end(summary.counters), counters);
    std::copy(std::begin(summary.figures), std::end(summary.figures), figures);
    return profile != nullptr;
}
}  // namespace KyGameUserProfileUtils
