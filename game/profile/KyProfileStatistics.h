#pragma once

#include <cfloat>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyUuid.h"

// The statistics of one mission: the mission in progress, a copy taken at
// level start, and one that accumulates over a run. A default record is the
// reset one; copies are deep, and a move hands the names list over.
struct KyMissionStats
{
    uint64_t score = 0;
    uint64_t currency = 0;
    uint64_t currencyAbandoned = 0;
    uint64_t currencyLostOnFailure = 0;
    double performanceScore = 0.0;
    float damageDealt = 0.0f;
    float damageTaken = 0.0f;
    float bossDamageDealt = 0.0f;
    float modifierDamageDeflected = 0.0f;
    float modifierDamageAbsorbed = 0.0f;
    float modifierLifeSteal = 0.0f;
    float modifierLifeStealFullPotential = 0.0f;
    float levelValues[2] = {0.0f, 0.0f};  // kept for the level code; not stored
    float modifierDamageDefended = 0.0f;
    float modifierRegen = 0.0f;
    uint32_t kills = 0;
    uint32_t contributingKills = 0;
    uint32_t deaths = 0;
    uint32_t lockboxes = 0;
    uint32_t lootSecured = 0;
    uint32_t specialLootSecured = 0;
    uint32_t lootLost = 0;
    uint32_t specialLootLost = 0;
    uint32_t lootAbandoned = 0;
    uint32_t specialLootAbandoned = 0;
    uint32_t lootLost2 = 0;
    uint32_t specialLootLost2 = 0;
    uint32_t objectivesCompleted = 0;
    uint32_t objectivesFailed = 0;
    int64_t totalLevelTime = 0;
    int64_t standardLevelTime = 0;
    uint32_t levelsCompleted = 0;
    uint32_t hqLevelsCompleted = 0;
    uint32_t levelsFailed = 0;
    uint32_t failStreak = 0;
    float baseAggressionTime = 0.0f;
    KyUuid missionUuid;
    uint32_t missionObjectiveId = 0xFFFFFFFFu;
    uint8_t missionObjectiveCompleted = 0;
    uint32_t localUserKills = 0;
    uint32_t localJoinRow = 0;
    uint32_t heartsCounted = 0;  // not stored
    uint32_t heartsPending = 0;  // not stored: heart pickups not yet scored
    uint32_t mutationsActivated = 0;
    uint32_t bulletsDodged = 0;
    uint32_t rolls = 0;
    float digTime = 0.0f;
    std::vector<KyStringFixed<64>> names;  // kept for the level code; not stored
    uint8_t missionMetricsValid = 0;

    void Reset() { *this = KyMissionStats(); }
};

// The totals over a profile's life, and a copy taken at level start. The
// minimums start at -1 and the least damage at the largest float, so that
// the first result always replaces them.
struct KyLifetimeStats
{
    enum KillCause : int32_t
    {
        kKillGun = 0,
        kKillEnvStat,
        kKillStat,
        kKillMelee,
        kKillGrenade,
        kKillVampire,
        kKillCauseCount,
    };

    struct tCompetitiveStats
    {
        int32_t damageDealt = 0;
        int32_t damageTaken = 0;
        int32_t kills = 0;
    };

    struct tReminderStats
    {
        int32_t levelsSinceRoll = 0;
        int32_t rollReminderCount = 0;
        int32_t levelsSinceDig = 0;
        int32_t digReminderCount = 0;
        int32_t levelsSinceChargeShot = 0;
        int32_t chargeReminderCount = 0;
        int32_t levelsSinceReminder = 0;
        uint8_t reminderShown = 0;
        // Levels each move's reminder still waits (roll, dig, charged shot);
        // kept for the session only, never written to the profile file.
        int32_t reminderCooldowns[3] = {};
    };

    struct tBestMissionStats
    {
        uint64_t score = 0;
        double performanceScore = 0.0;
        uint64_t currency = 0;
        uint32_t objectivesCompleted = 0;
        uint32_t lootSecured = 0;
        uint32_t specialLootSecured = 0;
        uint32_t kills = 0;
        uint32_t minLockboxes = 0xFFFFFFFFu;
        uint32_t minDeaths = 0xFFFFFFFFu;
        uint32_t mostLevels = 0;
        float damageDealt = 0.0f;
    };

    struct tBestLevelStats
    {
        float leastDamageTaken = FLT_MAX;
        float longestTime = 0.0f;
        float longestActiveTime = 0.0f;
        uint32_t minJumps = 0xFFFFFFFFu;
        uint64_t mostCurrency = 0;
    };

    // The twelve global rating values, in their stored order.
    static constexpr int32_t kGlobalRatingCount = 12;

    uint32_t nonTutorialKills[kKillCauseCount] = {};
    uint32_t abilities = 0;
    uint32_t lockboxes = 0;
    uint32_t objectivesCompleted = 0;
    uint32_t objectivesFailed = 0;
    uint32_t nonTutorialDeaths = 0;
    uint32_t lootCollected = 0;
    uint32_t specialLootCollected = 0;
    uint32_t lootSecured = 0;
    uint32_t specialLootSecured = 0;
    uint32_t rolls = 0;
    uint32_t bulletsDodged = 0;
    uint32_t enemiesKilledByJetpackExplosions = 0;
    float nonTutorialDamageDealt = 0.0f;
    float nonTutorialBossDamageDealt = 0.0f;
    float nonTutorialDamageTaken = 0.0f;
    float lifeSteal = 0.0f;
    float damageDeflected = 0.0f;
    float damageDefended = 0.0f;
    uint64_t actions = 0;
    uint64_t totalCurrency = 0;
    uint64_t totalCurrencyAbandoned = 0;
    uint64_t totalCurrencyLostOnFailure = 0;
    uint64_t currencySpent = 0;
    uint64_t totalMothershipCoins = 0;
    uint64_t mothershipCoinsSpent = 0;
    uint64_t mothershipCoinProgress = 0;
    std::map<uint32_t, uint32_t> killsByEnemyGroup;
    std::vector<uint32_t> guideBoosts;
    tCompetitiveStats competitiveHistory[3];
    tReminderStats reminders;
    int32_t globalRating[kGlobalRatingCount] = {};
    tBestMissionStats bestMission;
    uint64_t teamHighScore = 0;
    tBestLevelStats bestLevel;

    void Reset() { *this = KyLifetimeStats(); }
};
