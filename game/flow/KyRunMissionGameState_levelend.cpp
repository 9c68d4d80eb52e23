// The profile updates of a level's end: the items collected and lost, the
// mission's and the lifetime statistics, the boosts, guide enemies and
// objectives of the mission, the grades and the post-level players' records.
#include "game/flow/KyRunMissionGameState_local.h"

namespace KyRunMissionLevelEnd
{
namespace
{
constexpr int32_t kCollectedLists = 4;

// Builds the value from the low byte up, so a record reads the same whatever the byte order or
// alignment of the machine. The bytes 10 27 00 00 (hex) give 0x2710, which is 10000.
uint32_t ReadU32(const uint8_t* at)
{
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

// How many items of two collected-item lists of a profile the level took.
uint32_t CountLost(KyGameUserProfile& profile, const std::vector<KyLevelLostItemRecord>& lost, int32_t firstList,
                   int32_t userIndex)
{
    // The two lists are firstList and the one after it: 0 covers lists 0 and 1, 2 covers lists 2
    // and 3. A list the profile doesn't have adds nothing. The items must still be in the
    // profile's lists when this runs, since a lost item that was already removed can't be matched
    // and counted.
    uint32_t count = 0;
    for (int32_t list = firstList; list < firstList + 2; ++list)
        if (KyInventory* items = KyGameUserProfileUtils::GetCollectedItemList(&profile, list))
            for (int32_t i = 0; i < items->GetAllItemCount(); ++i)
                if (const KyInventoryItem* item = items->GetItemAt(i); item != nullptr && IsItemLost(lost, *item, list, userIndex))
                    ++count;
    return count;
}

// One player's figures for a level, gathered once so that the mission record, the run record, the
// lifetime record, the post-level entry and the log all work from the same sums. FiguresOf fills
// everything except lostItems and lostSpecialItems, which need the profile and are set by
// UpdateMissionStatsAndMissionObjective.
struct LevelFigures
{
    float damageDealt = 0.0f;
    float damageTaken = 0.0f;
    float bossDamage = 0.0f;
    uint32_t kills = 0;
    uint32_t deaths = 0;
    uint32_t lostItems = 0;
    uint32_t lostSpecialItems = 0;
    // The moves the metrics counted as they happened.
    uint32_t rolls = 0;
    uint32_t bulletsDodged = 0;
    uint32_t abilitiesActivated = 0;
    float digTime = 0.0f;
};

// Adds in 64 bits and clamps, so a full counter stays at its maximum instead of wrapping.
// 0xFFFFFFF0 plus 0x20 is 0x100000010 and comes back as 0xFFFFFFFF; in 32 bits it would have
// become 0x10.
uint32_t SaturatingSum(uint32_t total, uint32_t more)
{
    return uint32_t(std::min<uint64_t>(uint64_t(total) + more, 0xFFFFFFFFu));
}

// A null player or one without a valid uuid gives all zeros, so callers can add the result to
// their totals without a check of their own.
LevelFigures FiguresOf(const KyPlayerMetrics* player)
{
    LevelFigures figures;
    if (player == nullptr || !player->uuid.IsValid())
        return figures;
    // The metrics keep damage split by source, and the total is put together here. A new source
    // field has to be added to this sum, and to the kills below if it can kill, or the profile
    // totals will leave it out. Damage to bosses is not a term of the sum; it is carried
    // separately in bossDamage.
    figures.damageDealt = player->damageSource126 + player->damageSource5CurrentGun + player->damageSource5OtherGun +
                          player->damageSource9 + player->damageSource4 + player->damageSource3 +
                          player->damageOtherSources;
    figures.damageTaken = player->damageTaken;
    figures.bossDamage = player->damageToBosses;
    figures.kills = player->killsSource126 + player->killsSource5OtherGun + player->killsSource5CurrentGun +
                    player->killsSource47 + player->killsSource3 + player->killsSource9;
    // The metrics hold a list of death ids rather than a counter, so its length is the number of
    // deaths.
    figures.deaths = uint32_t(player->deathIds.size());
    figures.rolls = player->rolls;
    figures.bulletsDodged = player->bulletsDodged;
    figures.abilitiesActivated = player->abilitiesActivated;
    figures.digTime = player->digTime;
    return figures;
}

// Adds one level to a statistics record. The same function serves the mission record and the run
// record; countLevel is the only difference between the two calls.
void AccumulateLevelStats(KyMissionStats& stats, const LevelFigures& figures, const LevelOutcome& outcome,
                          bool countLevel)
{
    // With countLevel false the level's time and its completed or failed count are left alone,
    // because for that record another handler counts them and they would be added twice. The
    // figures after this block are added either way.
    if (countLevel)
    {
        stats.totalLevelTime += outcome.seconds;
        if (outcome.completed)
            ++stats.levelsCompleted;
        else
            ++stats.levelsFailed;
    }
    stats.damageDealt += figures.damageDealt;
    stats.damageTaken += figures.damageTaken;
    stats.bossDamageDealt += figures.bossDamage;
    stats.kills += figures.kills;
    stats.deaths += figures.deaths;
    stats.currency += outcome.currency;
    stats.currencyLostOnFailure += outcome.lostCurrency;
    stats.lootLost += figures.lostItems;
    stats.specialLootLost += figures.lostSpecialItems;
    // These three clamp at 0xFFFFFFFF through SaturatingSum, so a very long record can't drop back
    // to a small number.
    stats.rolls = SaturatingSum(stats.rolls, figures.rolls);
    stats.bulletsDodged = SaturatingSum(stats.bulletsDodged, figures.bulletsDodged);
    stats.mutationsActivated = SaturatingSum(stats.mutationsActivated, figures.abilitiesActivated);
    stats.digTime += figures.digTime;
}

// Adds the level to the player's lifetime totals and raises the best-level records. It takes the
// raw metrics next to the figures because the kills per enemy kind are not part of LevelFigures.
void UpdateLifetimeStats(KyLifetimeStats& lifetime, const LevelFigures& figures, const KyPlayerMetrics* player,
                         const LevelOutcome& outcome)
{
    lifetime.nonTutorialKills[KyLifetimeStats::kKillGun] += figures.kills;
    lifetime.nonTutorialDeaths += figures.deaths;
    lifetime.nonTutorialDamageDealt += figures.damageDealt;
    lifetime.nonTutorialBossDamageDealt += figures.bossDamage;
    lifetime.nonTutorialDamageTaken += figures.damageTaken;
    lifetime.rolls = SaturatingSum(lifetime.rolls, figures.rolls);
    lifetime.bulletsDodged = SaturatingSum(lifetime.bulletsDodged, figures.bulletsDodged);
    lifetime.abilities = SaturatingSum(lifetime.abilities, figures.abilitiesActivated);
    lifetime.totalCurrency += outcome.currency;
    lifetime.totalCurrencyLostOnFailure += outcome.lostCurrency;
    // The longest time counts for failed levels too, unlike the two records below.
    lifetime.bestLevel.longestTime = std::max(lifetime.bestLevel.longestTime, float(outcome.seconds));
    // Only a completed level may set these. A player who fails early has often taken little
    // damage: with 50 taken in a failed level and 200 in a full one, the minimum would otherwise
    // keep the 50 as the record.
    if (outcome.completed)
    {
        lifetime.bestLevel.leastDamageTaken = std::min(lifetime.bestLevel.leastDamageTaken, figures.damageTaken);
        lifetime.bestLevel.mostCurrency = std::max(lifetime.bestLevel.mostCurrency, outcome.currency);
    }
    // The figures are already zero for an absent player, but this loop reads the metrics directly
    // and so has to repeat the check.
    if (player != nullptr && player->uuid.IsValid())
        for (const auto& [kind, kills] : player->killsByEnemyType)
        {
            uint32_t& total = lifetime.killsByEnemyGroup[kind];
            total = uint32_t(std::min<uint64_t>(uint64_t(total) + kills, 0xFFFFFFFFu));
        }
}
}  // namespace

// A lost-item record is raw bytes: the item's unique id at 0 to 3, its kind at 4 to 7, the list at
// 8, the user index at 9, and at 16 a byte that must be nonzero for the record to count. All the
// fields have to match, so a record for list 2 of user 1 doesn't mark the same item in list 0, or
// in another user's profile. An empty list of records means nothing is lost.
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

// Gives the largest number of kept items that a single local user has, not the sum over users.
// Here first comes from collected list 0 and third from list 2; lists 1 and 3 are not looked at.
void CountCollectedItemsNotInLostList(KyGameUserManagerBase* users, const std::vector<KyLevelLostItemRecord>& lost,
                                      uint32_t& first, uint32_t& third)
{
    // Both results are cleared before the first return, so a caller without a user manager reads
    // zeros rather than old values.
    first = third = 0;
    if (users == nullptr)
        return;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        KyGameUserBase* user = users->GetActiveGameUser(i);
        // Users that are not local are passed over, so their profiles have no say in the result.
        KyGameUserProfile* profile = user != nullptr && user->m_local ? KyGameUserProfileUtils::GetLoadedProfile(user)
                                                                      : nullptr;
        if (profile == nullptr)
            continue;
        uint32_t kept = 0;
        if (KyInventory* items = KyGameUserProfileUtils::GetCollectedItemList(profile, 0))
            for (int32_t n = 0; n < items->GetAllItemCount(); ++n)
                if (const KyInventoryItem* item = items->GetItemAt(n); item != nullptr && !IsItemLost(lost, *item, 0, i))
                    ++kept;
        // Heart items lie in list 2 as well but are left out of this count, whether or not they
        // were lost.
        uint32_t keptSpecial = 0;
        if (KyInventory* items = KyGameUserProfileUtils::GetCollectedItemList(profile, 2))
            for (int32_t n = 0; n < items->GetAllItemCount(); ++n)
                if (const KyInventoryItem* item = items->GetItemAt(n);
                    item != nullptr && item->GetKind() != KyInventoryItem::kHeartItem && !IsItemLost(lost, *item, 2, i))
                    ++keptSpecial;
        // Taking the maximum per figure means the two can come from different users: with 3 and 1
        // kept by one user and 2 and 4 by another, the results are 3 and 4.
        first = std::max(first, kept);
        third = std::max(third, keptSpecial);
    }
}

// Brings the mission, run and lifetime records of the users with a loaded profile up to date with
// the level just ended. Nothing here remembers that a level was already added, so a second call
// for the same level would count it twice. It returns false only when the whole update was
// skipped; true doesn't mean that a profile was found.
bool UpdateMissionStatsAndMissionObjective(KyGameUserManagerBase* users, KyMetricsManager* metrics,
                                           const std::vector<KyLevelLostItemRecord>& lost, const LevelOutcome& outcome)
{
    if (users == nullptr || metrics == nullptr)
        return false;
    const KyLevelMetrics& level = metrics->GetCurrentLevel();
    // A level that isn't recordable or has no valid uuid leaves the profiles untouched, lifetime
    // totals included.
    if (!level.recordable || !level.uuid.IsValid())
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyRunMissionGameState::UpdateMissionStatsAndMissionObjective",
              "Skipping mission stats and mission objective for this level");
        return false;
    }
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        KyGameUserBase* user = users->GetActiveGameUser(i);
        KyGameUserProfile* profile = user != nullptr ? KyGameUserProfileUtils::GetLoadedProfile(user) : nullptr;
        if (profile == nullptr)
            continue;
        // The metrics and the lost-item records are both looked up by this same user index, so i
        // has to stay the index in the user manager.
        const KyPlayerMetrics* player = metrics->GetPlayerStats(i);
        LevelFigures figures = FiguresOf(player);
        figures.lostItems = CountLost(*profile, lost, 0, i);
        figures.lostSpecialItems = CountLost(*profile, lost, 2, i);
        // The mission record's levels and level time are the mission
        // statistics handler's to count ("InformBeginPostLevel"); the run
        // record has no other counter.
        AccumulateLevelStats(profile->m_currentMissionStats, figures, outcome, false);
        AccumulateLevelStats(profile->m_runMissionStats, figures, outcome, true);
        UpdateLifetimeStats(profile->m_lifetimeStats, figures, player, outcome);
        profile->SetDirty(true);
    }
    return true;
}

// Picks the boosts out of the mission's level modifiers and returns the hashes of their names. The
// order is that of the modifiers, and duplicates stay in; ApplyMissionBoostsForCurrentUsers drops
// them.
std::vector<uint32_t> CollectMissionBoosts(const KyMissionData& mission)
{
    std::vector<uint32_t> boosts;
    for (const KyLevelModifier& modifier : mission.levelModifiers)
    {
        if (modifier.statId != KyHash::Compute("missionboost"))
            continue;
        // The instance name wins, and the amount text is used when it is empty. If both are empty
        // the modifier is skipped, so an empty name is never hashed into a boost.
        const char* name = !modifier.instanceName.IsEmpty() ? modifier.instanceName.CStr() : modifier.amountText.CStr();
        if (name != nullptr && name[0] != '\0')
            boosts.push_back(KyHash::Compute(name));
    }
    return boosts;
}

// Asks the subscribed entities which enemy groups the guide should know about. Without an entity
// manager the answer is an empty list, which AddGuideEnemiesForCurrentUsers takes as nothing to
// do.
std::vector<uint32_t> CollectGuideEnemies()
{
    std::vector<uint32_t> groups;
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return groups;
    // The message carries a pointer to this local map, and receivers write into it while the
    // message is sent. The pointer must not be kept after that, because the map ends with this
    // function. As a map it also merges groups reported several times and yields them in ascending
    // order.
    std::map<uint32_t, uint8_t> set;
    KyEntityMessage collect(KyHash::Compute("CollectEnemyGuideExistSet"));
    collect.SetArgument<std::map<uint32_t, uint8_t>*>(&set);
    entities->SendMsgToSubscribers(collect);
    for (const auto& [group, present] : set)
        if (present != 0)
            groups.push_back(group);
    return groups;
}

namespace
{
// The guide's tab of enemy groups keeps its entries under its progress key
// "enemy" (the key the enemies tab reads); an entry in state 1 is unlocked
// and new to the player.
constexpr uint32_t kGuideEnemyTab = KyHash::Compute("enemy");
constexpr int32_t kGuideEntryNew = 1;
}  // namespace

void AddGuideEnemiesForCurrentUsers(const std::vector<uint32_t>& guideGroups)
{
    if (guideGroups.empty())
        return;
    KyProfileEconomy::ForEachCurrentUser([&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        KyGameUserGuideProgress& guide = profile.GetGuideProgress();
        bool added = false;
        // Only an entry still in state 0 is set to new. Without that test, an entry the player had
        // already looked at would turn new again each time its group appears in a level.
        for (uint32_t group : guideGroups)
            if (guide.GetItemState(kGuideEnemyTab, group) == 0 && guide.SetItemState(kGuideEnemyTab, group, kGuideEntryNew))
                added = true;
        // The profile is marked for saving only if an entry really changed.
        if (added)
            profile.SetDirty(true);
    });
}

void ApplyMissionBoostsForCurrentUsers(const std::vector<uint32_t>& boostHashes)
{
    if (boostHashes.empty())
        return;
    KyProfileEconomy::ForEachCurrentUser([&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        KyGameUserNodeMapInfo& info = profile.GetNodeMapInfo();
        bool added = false;
        for (uint32_t boost : boostHashes)
        {
            // The active list is fetched again for each boost, so one added a moment ago is
            // already found. With the hashes A, A the second A is skipped. A zero hash is never
            // added.
            const std::vector<uint32_t>& active = info.GetActiveMissionBoosts();
            if (boost != 0 && std::find(active.begin(), active.end(), boost) == active.end())
            {
                info.AddActiveMissionBoost(boost);
                added = true;
            }
        }
        if (added)
            profile.SetDirty(true);
    });
}

// Replaces the kept objectives rather than adding to them. An empty list is therefore meaningful
// and clears what the level before left, which is why there is no early return for it. The state's
// answer to QueryPreviousLevelCompletedObjectives reads this list from the host's profile.
void SetCompletedObjectivesForCurrentUsers(const std::vector<uint32_t>& objectives)
{
    KyProfileEconomy::ForEachCurrentUser([&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        std::vector<uint32_t>& kept = profile.GetNodeMapInfo().m_prevCompletedObjectives;
        // An unchanged list doesn't mark the profile dirty.
        if (kept == objectives)
            return;
        kept = objectives;
        profile.SetDirty(true);
    });
}

// --- Grades ---

namespace
{
// The number of grades a profile keeps for each kind of level. It is also the stride of the best
// flags in a stat block, so the two layouts change together.
constexpr int32_t kGradeValues = 3;
constexpr int32_t kGradeFlagsAt = KyPostLevelStatsData::StatBlock::kBestFlagsAt;
}  // namespace

// The flags may overlap, and the order of the tests decides: a headquarters level that is also a
// checkpoint level gets kGradeHeadquarters. The result indexes m_bestLevelGrades, and
// PickPartyScore uses it too, so both agree on the kind of a level.
BestGradeKind ChooseBestGradeKind(bool hqLevel, bool bonusLevel, bool checkpointLevel)
{
    if (hqLevel)
        return kGradeHeadquarters;
    if (bonusLevel)
        return kGradeBonus;
    if (checkpointLevel)
        return kGradeCheckpoint;
    return kGradeStandard;
}

// Returns the party's average level time for the kind of level played, or 0 when there is no party
// record.
float PickPartyScore(const KyAveragePlayerMetrics* party, bool hqLevel, bool bonusLevel, bool checkpointLevel)
{
    if (party == nullptr)
        return 0.0f;
    switch (ChooseBestGradeKind(hqLevel, bonusLevel, checkpointLevel))
    {
    case kGradeHeadquarters:
        return party->AvgLevelTimeHQ;
    case kGradeBonus:
        return party->AvgLevelTimeBonus;
    case kGradeCheckpoint:
        return party->AvgLevelTimeCheckpoint;
    default:
        return party->AvgLevelTimeNormal;
    }
}

// A completed level shows its own background, with an empty string in place of null so the result
// can always be read as text. After a failure the level's background is ignored.
const char* PickPostLevelBackground(bool failed, bool bossMissionLevel, const char* levelBackground)
{
    if (!failed)
        return levelBackground != nullptr ? levelBackground : "";
    return bossMissionLevel ? "ui.postgame.bg.gameover.grandma" : "ui.postgame.bg.gameover";
}

// Computes each user's grades for the level, writes them to that user's stat block and raises the
// best grades in the profile. It has to run before RecordLevelGradesForLocalUsers, which takes the
// grades from these blocks.
void UpdateProfileBestGrades(KyGameUserManagerBase* users, KyMetricsManager* metrics, bool hqLevel, bool bonusLevel,
                             bool checkpointLevel, const KyAveragePlayerMetrics* party, KyPostLevelStatsData& stats)
{
    if (users == nullptr)
        return;
    const BestGradeKind kind = ChooseBestGradeKind(hqLevel, bonusLevel, checkpointLevel);
    for (int32_t i = 0; i < users->GetUserCount() && i < KyPostLevelStatsData::kUsers; ++i)
    {
        KyGameUserBase* user = users->GetActiveGameUser(i);
        KyGameUserProfile* profile = user != nullptr ? KyGameUserProfileUtils::GetLoadedProfile(user) : nullptr;
        if (profile == nullptr)
            continue;
        KyPostLevelStatsData::StatBlock& block = stats.statBlocks[i];
        // Starts from a fresh block, since the loop below only ever sets best flags and would
        // leave those of an earlier level standing.
        block = KyPostLevelStatsData::StatBlock();
        const KyPlayerMetrics* player = metrics != nullptr ? metrics->GetPlayerStats(i) : nullptr;
        uint32_t grades[KyGameMenuUtils::kLevelGradeWords];
        KyGameMenuUtils::ComputeLevelGrades(player, party, hqLevel, bonusLevel, checkpointLevel, grades);
        if (player != nullptr && player->uuid.IsValid())
            block.SetWord(0, uint32_t(std::min<size_t>(player->deathIds.size(), 0xFFFFFFFFu)));
        // Word 0 holds the deaths, so the grades start at word 1; RecordLevelGradesForLocalUsers
        // reads them with the same offset.
        for (int32_t g = 0; g < KyGameMenuUtils::kLevelGradeWords; ++g)
            block.SetWord(1 + g, grades[g]);
        bool stored = false;
        for (int32_t g = 0; g < kGradeValues; ++g)
        {
            uint32_t& best = profile->m_bestLevelGrades[kind][g];
            // Only a better grade is a new best; an equal one is not.
            if (grades[g] > best)
            {
                best = grades[g];
                // One flag byte per kind and grade, in rows of three. For a kind of value 2 and
                // grade 1 the flag lies 2 * 3 + 1 = 7 bytes after kGradeFlagsAt.
                block.bytes[kGradeFlagsAt + kind * kGradeValues + g] = 1;
                stored = true;
            }
        }
        if (stored)
            profile->SetDirty(true);
    }
}

void RecordLevelGradesForLocalUsers(KyGameUserManagerBase* users, const KyPostLevelStatsData& stats, int32_t count)
{
    if (users == nullptr)
        return;
    // The smallest of the three limits keeps the index within the caller's count, the user manager
    // and the stat blocks. A count of zero or less records nothing.
    const int32_t last = std::min({count, users->GetUserCount(), KyPostLevelStatsData::kUsers});
    for (int32_t i = 0; i < last; ++i)
    {
        KyGameUserBase* user = users->GetActiveGameUser(i);
        if (user == nullptr || !user->m_local)
            continue;
        KyGameUserProfile* profile = KyGameUserProfileUtils::GetLoadedProfile(user);
        if (profile == nullptr)
            continue;
        for (int32_t g = 0; g < kGradeValues; ++g)
        {
            // The old value must move to the previous grades before it is overwritten: a last
            // grade of 4 and a new one of 6 leave 4 as previous and 6 as last. Running this twice
            // for one level would make both 6 and lose the 4.
            profile->m_previousLevelGrades[g] = profile->m_lastLevelGrades[g];
            profile->m_lastLevelGrades[g] = stats.statBlocks[i].GetWord(1 + g);
        }
        profile->SetDirty(true);
    }
}

// Packs one player's statistics into fourteen 32-bit words. The positions are the format, so
// whoever reads an entry must use the same order.
void FillStatisticsEntry(const KyPlayerMetrics* player, const KyQuirkMetrics* totals, bool deadFromCreation,
                         uint32_t (&words)[14])
{
    // Cleared first, so the early return leaves an entry of zeros. That includes the
    // dead-from-creation word, even if the flag passed in is true.
    std::fill(std::begin(words), std::end(words), 0u);
    if (player == nullptr || !player->uuid.IsValid() || totals == nullptr)
        return;
    const LevelFigures figures = FiguresOf(player);
    // Fractional values are stored as their bit pattern, not converted: 1.0 becomes 0x3F800000.
    // The reader has to turn the word back into a float the same way, while words 0 to 2 are plain
    // integers.
    const auto bits = [](float value) { return std::bit_cast<uint32_t>(value); };
    words[0] = figures.deaths;
    words[1] = figures.kills;
    words[2] = deadFromCreation ? 1u : 0u;
    words[3] = bits(figures.damageDealt);
    words[4] = bits(figures.damageTaken);
    words[5] = bits(figures.bossDamage);
    words[6] = bits(player->damageShielded);
    words[7] = bits(totals->modifierDamageDefended);
    words[8] = bits(player->deflectAmount);
    words[9] = bits(totals->lifestealShare);
    words[10] = bits(player->lifestealHealing);
    words[11] = bits(totals->replenishShare);
    words[12] = bits(player->replenishLifeHealing);
    words[13] = bits(totals->modifierRegen);
}

// Writes one log line for each player slot with valid metrics and changes nothing. The time is the
// level's, so it is the same in each line.
void LogLevelStatistics(KyMetricsManager* metrics, const LevelOutcome& outcome)
{
    for (int32_t i = 0; i < KyPostLevelStatsData::kUsers; ++i)
    {
        const KyPlayerMetrics* player = metrics != nullptr ? metrics->GetPlayerStats(i) : nullptr;
        if (player == nullptr || !player->uuid.IsValid())
            continue;
        const LevelFigures figures = FiguresOf(player);
        KyLog(kLogStatus, g_logChannelDefault, "KyRunMissionGameState::LogLevelStatistics",
              "The level's statistics of user %d: %lld s played, %u kills, %.1f damage dealt, %.1f damage taken, "
              "%u rolls, %u bullets dodged",
              int(i), static_cast<long long>(outcome.seconds), figures.kills, double(figures.damageDealt),
              double(figures.damageTaken), figures.rolls, figures.bulletsDodged);
    }
}

// Fills the statistics entry and the quirk block of each player slot. Slots without a player are
// written too, so nothing of an earlier level stays in their entries.
void FillPostLevelPlayerRecords(KyMetricsManager* metrics, KyPostLevelStatsData& stats)
{
    for (int32_t i = 0; i < KyPostLevelStatsData::kUsers; ++i)
    {
        bool deadFromCreation = false;
        const KyEntityHandle character = KyGameEntityUtils::GetPlayerEntityHandle(i);
        if (KyEntity* entity = character.IsValid() ? character.Get() : nullptr)
        {
            // The receiver answers by overwriting the argument. It is set to false before sending,
            // so a character that doesn't handle the query counts as not dead from creation, the
            // same as a slot without a character.
            KyEntityMessage query(KyHash::Compute("QueryCharacterDeadFromCreation"));
            query.SetArgument(false);
            entity->HandleMessage(query);
            deadFromCreation = query.GetArgument<bool>();
        }
        const KyPlayerMetrics* player = metrics != nullptr ? metrics->GetPlayerStats(i) : nullptr;
        const KyQuirkMetrics* totals = metrics != nullptr ? metrics->GetQuirkMetrics(i) : nullptr;
        FillStatisticsEntry(player, totals, deadFromCreation, stats.entries[i].words);
        uint32_t quirks[KyGameMenuUtils::kQuirkMetricsWords];
        KyPostLevelStatsData::QuirkBlock& block = stats.quirks[i];
        block = KyPostLevelStatsData::QuirkBlock();
        block.bytes[0] = KyGameMenuUtils::ComputeQuirkMetrics(player, quirks) ? 1 : 0;
        for (int32_t w = 0; w < KyGameMenuUtils::kQuirkMetricsWords; ++w)
            block.SetWord(w, quirks[w]);
    }
}
}  // namespace KyRunMissionLevelEnd
