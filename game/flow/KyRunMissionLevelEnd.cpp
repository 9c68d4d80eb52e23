/*
 * Turns the outcome of a level into profile statistics and works out which collected items the
 * level took or left. For each user with a loaded profile, the update gathers combat figures from
 * the metrics, adds counts of lost items, and adds the result to the current mission, the run and
 * the lifetime totals. One matching test on the lost-item records serves both the lost and the
 * kept counts. Lost items are counted by walking the profile's own lists, so they must still be
 * there when the update runs. Two further collectors read the mission's modifiers and query the
 * live entities without touching a profile.
 */
#include "game/flow/KyRunMissionLevelEnd.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/online/KyMetricsManager.h"
#include "game/online/KyMetricsRecords.h"
#include "game/profile/KyGameUserProfile.h"
#include "game/profile/KyGameUserProfileUtils.h"
#include "game/profile/KyInventory.h"
#include "game/profile/KyInventoryItem.h"
#include "game/profile/KyInventoryUtils.h"

namespace KyRunMissionLevelEnd
{
namespace
{
constexpr int32_t kCollectedLists = 4;

// Builds the value byte by byte, lowest first, so the result does not depend on the machine's byte
// order or on alignment. Bytes 01 02 00 00 give 1 + 2 * 256 = 513. Four readable bytes are
// required.
uint32_t ReadU32(const uint8_t* at)
{
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

// How many items of two collected-item lists of a profile the level took.
uint32_t CountLost(KyGameUserProfile& profile, const std::vector<KyLevelLostItemRecord>& lost, int32_t firstList,
                   int32_t userIndex)
{
    uint32_t count = 0;
    // Lists are taken in pairs: firstList 0 covers lists 0 and 1, firstList 2 covers 2 and 3. A
    // list the profile lacks adds nothing.
    for (int32_t list = firstList; list < firstList + 2; ++list)
        if (KyInventory* items = KyGameUserProfileUtils::GetCollectedItemList(&profile, list))
            for (int32_t i = 0; i < items->GetAllItemCount(); ++i)
                if (const KyInventoryItem* item = items->GetItemAt(i); item != nullptr && IsItemLost(lost, *item, list, userIndex))
                    ++count;
    return count;
}

// One user's numbers for one level. FiguresOf fills in the combat part; the two lost-item counts
// stay zero until the caller sets them from the profile.
struct LevelFigures
{
    float damageDealt = 0.0f;
    float damageTaken = 0.0f;
    float bossDamage = 0.0f;
    uint32_t kills = 0;
    uint32_t deaths = 0;
    uint32_t lostItems = 0;
    uint32_t lostSpecialItems = 0;
};

// A user without valid metrics gets all zeros instead of an error, so the level's time, currency
// and result are still added to that profile.
LevelFigures FiguresOf(const KyPlayerMetrics* player)
{
    LevelFigures figures;
    if (player == nullptr || !player->uuid.IsValid())
        return figures;
    // Damage and kills are split over different sets of buckets, so each sum is written out by
    // hand. A bucket added to the metrics has to be added here too, or its share is missing from
    // every total.
    figures.damageDealt = player->damageSource126 + player->damageSource5CurrentGun + player->damageSource5OtherGun +
                          player->damageSource9 + player->damageSource4 + player->damageSource3 +
                          player->damageOtherSources;
    figures.damageTaken = player->damageTaken;
    figures.bossDamage = player->damageToBosses;
    figures.kills = player->killsSource126 + player->killsSource5OtherGun + player->killsSource5CurrentGun +
                    player->killsSource47 + player->killsSource3 + player->killsSource9;
    figures.deaths = uint32_t(player->deathIds.size());
    return figures;
}

// Adds on top of what is stored and keeps no mark of the level, so a second call with the same
// stats object would count the level twice.
void AccumulateLevelStats(KyMissionStats& stats, const LevelFigures& figures, const LevelOutcome& outcome)
{
    stats.totalLevelTime += outcome.seconds;
    stats.damageDealt += figures.damageDealt;
    stats.damageTaken += figures.damageTaken;
    stats.bossDamageDealt += figures.bossDamage;
    stats.kills += figures.kills;
    stats.deaths += figures.deaths;
    stats.currency += outcome.currency;
    stats.currencyLostOnFailure += outcome.lostCurrency;
    stats.lootLost += figures.lostItems;
    stats.specialLootLost += figures.lostSpecialItems;
    if (outcome.completed)
        ++stats.levelsCompleted;
    else
        ++stats.levelsFailed;
}

void UpdateLifetimeStats(KyLifetimeStats& lifetime, const LevelFigures& figures, const KyPlayerMetrics* player,
                         const LevelOutcome& outcome)
{
    lifetime.nonTutorialKills[KyLifetimeStats::kKillGun] += figures.kills;
    lifetime.nonTutorialDeaths += figures.deaths;
    lifetime.nonTutorialDamageDealt += figures.damageDealt;
    lifetime.nonTutorialBossDamageDealt += figures.bossDamage;
    lifetime.nonTutorialDamageTaken += figures.damageTaken;
    lifetime.totalCurrency += outcome.currency;
    lifetime.totalCurrencyLostOnFailure += outcome.lostCurrency;
    // The longest time counts failed levels as well. The two records below need a completed level;
    // otherwise quitting before taking a hit would set the least damage to 0, which no later level
    // could beat.
    lifetime.bestLevel.longestTime = std::max(lifetime.bestLevel.longestTime, float(outcome.seconds));
    if (outcome.completed)
    {
        lifetime.bestLevel.leastDamageTaken = std::min(lifetime.bestLevel.leastDamageTaken, figures.damageTaken);
        lifetime.bestLevel.mostCurrency = std::max(lifetime.bestLevel.mostCurrency, outcome.currency);
    }
    if (player != nullptr && player->uuid.IsValid())
        for (const auto& [kind, kills] : player->killsByEnemyType)
        {
            uint32_t& total = lifetime.killsByEnemyGroup[kind];
            // The sum is made in 64 bits and capped, so a full counter stays at its maximum:
            // 0xFFFFFFF0 plus 0x20 gives 0xFFFFFFFF, where 32-bit addition would wrap to 0x10.
            total = uint32_t(std::min<uint64_t>(uint64_t(total) + kills, 0xFFFFFFFFu));
        }
}
}  // namespace

// A record holds the item's unique id in bytes 0 to 3, its kind in 4 to 7, the list in 8 and the
// user index in 9; a zero in byte 16 makes the record count as empty. All four values must match,
// so the same id in another list or under another user is not lost.
bool IsItemLost(const std::vector<KyLevelLostItemRecord>& lost, const KyInventoryItem& item, int32_t list,
                int32_t userIndex)
{
    for (const KyLevelLostItemRecord& record : lost)
        if (record[16] != 0 && ReadU32(record.data()) == uint32_t(item.GetUniqueId()) &&
            ReadU32(record.data() + 4) == uint32_t(item.GetKind()) && record[8] == uint8_t(list) &&
            record[9] == uint8_t(userIndex))
            return true;
    return false;
}

void CountCollectedItemsNotInLostList(KyGameUserManagerBase* users, const std::vector<KyLevelLostItemRecord>& lost,
                                      uint32_t& first, uint32_t& third)
{
    // Both results are cleared first, so the caller gets zeros when there are no users or no
    // loaded local profiles.
    first = third = 0;
    if (users == nullptr)
        return;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        // Remote users are passed over. The index i is also matched against the user index in the
        // lost records, so both must follow the same numbering.
        KyGameUserBase* user = users->GetActiveGameUser(i);
        KyGameUserProfile* profile = user != nullptr && user->m_local ? KyGameUserProfileUtils::GetLoadedProfile(user)
                                                                      : nullptr;
        if (profile == nullptr)
            continue;
        uint32_t kept = 0;
        if (KyInventory* items = KyGameUserProfileUtils::GetCollectedItemList(profile, 0))
            for (int32_t n = 0; n < items->GetAllItemCount(); ++n)
                if (const KyInventoryItem* item = items->GetItemAt(n); item != nullptr && !IsItemLost(lost, *item, 0, i))
                    ++kept;
        uint32_t keptSpecial = 0;
        // Hearts in list 2 are left out: two hearts and one other kept item count as 1.
        if (KyInventory* items = KyGameUserProfileUtils::GetCollectedItemList(profile, 2))
            for (int32_t n = 0; n < items->GetAllItemCount(); ++n)
                if (const KyInventoryItem* item = items->GetItemAt(n);
                    item != nullptr && item->GetKind() != KyInventoryUtils::kItemHeart && !IsItemLost(lost, *item, 2, i))
                    ++keptSpecial;
        // The results are the highest count of a single user, not a sum: local users who kept 3
        // and 5 items give 5.
        first = std::max(first, kept);
        third = std::max(third, keptSpecial);
    }
}

// Returns false if nothing was recorded because a manager is missing or the level does not
// qualify. True means the user loop ran, even if no user had a loaded profile.
bool UpdateMissionStatsAndMissionObjective(KyGameUserManagerBase* users, KyMetricsManager* metrics,
                                           const std::vector<KyLevelLostItemRecord>& lost, const LevelOutcome& outcome)
{
    if (users == nullptr || metrics == nullptr)
        return false;
    const KyLevelMetrics& level = metrics->GetCurrentLevel();
    if (!level.recordable || !level.uuid.IsValid())
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyRunMissionGameState::UpdateMissionStatsAndMissionObjective",
              "Skipping mission stats and mission objective for this level");
        return false;
    }
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        KyGameUserBase* user = users->GetActiveGameUser(i);
        // Unlike the kept-item count, this does not ask for a local user; a loaded profile is
        // enough.
        KyGameUserProfile* profile = user != nullptr ? KyGameUserProfileUtils::GetLoadedProfile(user) : nullptr;
        if (profile == nullptr)
            continue;
        const KyPlayerMetrics* player = metrics->GetPlayerStats(i);
        LevelFigures figures = FiguresOf(player);
        // Counted before the figures are added anywhere, since both mission totals take the lost
        // counts from this same copy.
        figures.lostItems = CountLost(*profile, lost, 0, i);
        figures.lostSpecialItems = CountLost(*profile, lost, 2, i);
        AccumulateLevelStats(profile->m_currentMissionStats, figures, outcome);
        AccumulateLevelStats(profile->m_runMissionStats, figures, outcome);
        UpdateLifetimeStats(profile->m_lifetimeStats, figures, player, outcome);
        profile->SetDirty(true);
    }
    return true;
}

std::vector<uint32_t> CollectMissionBoosts(const KyMissionData& mission)
{
    std::vector<uint32_t> boosts;
    for (const KyLevelModifier& modifier : mission.levelModifiers)
    {
        if (modifier.statId != KyHash::Compute("missionboost"))
            continue;
        // The instance name wins and the amount text is the fallback. If both are empty the
        // modifier adds nothing; duplicates are kept, in modifier order.
        const char* name = !modifier.instanceName.IsEmpty() ? modifier.instanceName.CStr() : modifier.amountText.CStr();
        if (name != nullptr && name[0] != '\0')
            boosts.push_back(KyHash::Compute(name));
    }
    return boosts;
}

std::vector<uint32_t> CollectGuideEnemies()
{
    std::vector<uint32_t> groups;
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return groups;
    std::map<uint32_t, uint8_t> set;
    KyEntityMessage collect(KyHash::Compute("CollectEnemyGuideExistSet"));
    // The message carries a pointer to this local map. The map is read as soon as the send returns
    // and ends with this function, so subscribers must fill it during the call and not keep the
    // pointer.
    collect.SetArgument<std::map<uint32_t, uint8_t>*>(&set);
    entities->SendMsgToSubscribers(collect);
    // Groups marked 0 are dropped. The map's keys make the result free of duplicates and sorted by
    // ascending id.
    for (const auto& [group, present] : set)
        if (present != 0)
            groups.push_back(group);
    return groups;
}
}  // namespace KyRunMissionLevelEnd
