#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct KyMissionData;
using KyLevelLostItemRecord = std::array<uint8_t, 17>;

class KyGameUserManagerBase;
class KyInventoryItem;
class KyMetricsManager;
struct KyAveragePlayerMetrics;
struct KyPlayerMetrics;
struct KyQuirkMetrics;
struct KyPostLevelStatsData;

// The profile updates of a level's end that the run-mission state makes for
// every current user: the level's statistics, the items the players still
// hold, the enemies they met and the boosts its level modifiers granted.
namespace KyRunMissionLevelEnd
{
// Whether an item of a collected-item list of a user's profile is among the
// level's lost items (each names an item's unique id, kind, list and user).
bool IsItemLost(const std::vector<KyLevelLostItemRecord>& lost, const KyInventoryItem& item, int32_t list,
                int32_t userIndex);
// Over the local users with a profile, the largest count of items of the
// first collected-item list that are not lost, and of the third list that
// are neither hearts nor lost.
void CountCollectedItemsNotInLostList(KyGameUserManagerBase* users, const std::vector<KyLevelLostItemRecord>& lost,
                                      uint32_t& first, uint32_t& third);

struct LevelOutcome
{
    int64_t seconds = 0;        // the level's play time, whole seconds
    uint64_t currency = 0;      // what the level paid
    uint64_t lostCurrency = 0;  // what a failure took
    bool completed = false;
};
// Adds the level into every current profile's mission statistics, its run's
// statistics and its lifetime statistics from the user's player metrics.
// Without a recorded level in the metrics it logs "Skipping mission stats and
// mission objective for this level" and changes nothing; false then.
bool UpdateMissionStatsAndMissionObjective(KyGameUserManagerBase* users, KyMetricsManager* metrics,
                                           const std::vector<KyLevelLostItemRecord>& lost, const LevelOutcome& outcome);

// The hashes of the boosts the "missionboost" level modifiers name.
std::vector<uint32_t> CollectMissionBoosts(const KyMissionData& mission);
// The enemy guide groups the level's tracker saw ("CollectEnemyGuideExistSet").
std::vector<uint32_t> CollectGuideEnemies();
// The enemy guide groups met become new guide entries of every current
// profile that lacks them; the mission boosts join every current profile's
// active mission boosts (each once).
void AddGuideEnemiesForCurrentUsers(const std::vector<uint32_t>& guideGroups);
void ApplyMissionBoostsForCurrentUsers(const std::vector<uint32_t>& boostHashes);
// Each current user's profile keeps the objectives completed in the level
// (its node map's previously completed objectives), replacing the last ones.
void SetCompletedObjectivesForCurrentUsers(const std::vector<uint32_t>& objectives);

// The level kinds of the best grades; each has three best-grade flags in a
// stat block (kind x 3 + grade).
enum BestGradeKind : int32_t
{
    kGradeStandard = 0,
    kGradeHeadquarters = 1,
    kGradeBonus = 2,
    kGradeCheckpoint = 3,
};
// Headquarters before bonus before checkpoint before standard.
BestGradeKind ChooseBestGradeKind(bool hqLevel, bool bonusLevel, bool checkpointLevel);
// The party's figure for the level's kind, kinds taken in the order above:
// the headquarters, bonus, checkpoint or standard average; 0 without a party.
float PickPartyScore(const KyAveragePlayerMetrics* party, bool hqLevel, bool bonusLevel, bool checkpointLevel);
// The text id of the background of the screens after the level: the level's
// own after an extraction, the boss-mission game-over after a failed
// boss-mission level, the game-over after any other failed level.
const char* PickPostLevelBackground(bool failed, bool bossMissionLevel, const char* levelBackground);

// For every active user with a profile, in user order, fills the stat block
// of its user index: word 0 the player's deaths, words 1-27 its level grades
// against the party's deciles. Each of the three grade values that beats the
// profile's best of the level's kind is stored and raises that kind's flag.
// The profile is marked changed when anything was stored.
void UpdateProfileBestGrades(KyGameUserManagerBase* users, KyMetricsManager* metrics, bool hqLevel, bool bonusLevel,
                             bool checkpointLevel, const KyAveragePlayerMetrics* party, KyPostLevelStatsData& stats);
// For each local user index below count with a profile: the last level's
// grades become the previous ones and the stat block's three grade values
// become the last ones.
void RecordLevelGradesForLocalUsers(KyGameUserManagerBase* users, const KyPostLevelStatsData& stats, int32_t count);

// A user's statistics entry of the post-level record from its player
// statistics and its totals: its deaths, kills, the dead-from-creation flag,
// damage dealt, damage taken, damage to bosses, damage absorbed, defended
// and deflected, the life steal (full potential and healed) of its two
// kinds and the health regenerated; the amounts are floats held as their
// bits. Zero when either record is missing.
void FillStatisticsEntry(const KyPlayerMetrics* player, const KyQuirkMetrics* totals, bool deadFromCreation,
                         uint32_t (&words)[14]);
// Every user index's statistics entry and quirk block of the record from
// the metrics (zero without them), the entry's flag from the user's player
// character ("QueryCharacterDeadFromCreation").
void FillPostLevelPlayerRecords(KyMetricsManager* metrics, KyPostLevelStatsData& stats);
// Logs each player's figures of the level (seconds played, kills, damage
// dealt and taken), the figures the results, metrics and synopsis show.
void LogLevelStatistics(KyMetricsManager* metrics, const LevelOutcome& outcome);
}  // namespace KyRunMissionLevelEnd
