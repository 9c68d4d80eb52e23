#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/KyUuid.h"

// The gameplay metrics records. Records of one kind live in a table of the
// metrics manager and are linked by 32-bit ids: a new record's id is one more
// than the largest id of its table (1 for an empty table). A record whose uuid
// is not valid is never written into the metrics text.

// One played session, from session start to session end.
struct KySessionMetrics
{
    uint32_t id = 0;
    KyUuid uuid;
    std::vector<uint32_t> missionIds;  // an id may appear more than once
    std::vector<uint32_t> levelIds;
    std::vector<uint32_t> mothershipPurchaseIds;
    std::vector<uint32_t> achievementUnlockIds;
    std::string startTimeText;  // UTC, "%Y-%m-%d %X"
    std::string buildName;
    std::string platform;
    int64_t startTime = 0;
    int64_t endTime = 0;
    int64_t duration = 0;
    uint64_t hostCurrencyGained = 0;
    uint64_t hostItemsSoldValue = 0;
    bool consent = false;
    uint32_t guideMenuOpenedCount = 0;
    bool allLevelsKept = true;

    // Nothing was recorded in it: such a session is never stored.
    bool IsEmpty() const
    {
        return missionIds.empty() && levelIds.empty() && mothershipPurchaseIds.empty() && achievementUnlockIds.empty();
    }
};

struct KyMissionMetrics
{
    uint32_t id = 0;
    KyUuid uuid;  // the host profile's running mission
    std::vector<uint32_t> levelIds;
    bool startedHere = false;
    bool continuedFlag = true;
    bool ended = false;
    bool endResult = false;
    bool open = false;
};

struct KyLevelMetrics
{
    uint32_t id = 0;
    std::vector<uint32_t> playerIds;
    std::vector<uint32_t> objectiveIds;
    std::vector<uint32_t> weaponIds;
    KyUuid uuid;
    int64_t startTime = 0;
    int64_t endTime = 0;
    int64_t duration = 0;
    int64_t playTime = 0;
    int32_t localPlayers = 0;
    int32_t remotePlayers = 0;
    int32_t objectivesSucceeded = 0;
    int32_t objectivesFailed = 0;
    int32_t bossesSpawned = 0;
    bool succeeded = false;
    bool recordable = true;
    bool excluded = false;
    bool startFlag = false;
    bool startFlag2 = false;
    bool isHq = false;
    bool isLevelType1 = false;
    bool isLevelType2 = false;
    std::string modifiers;
    int32_t missionKillCount = 0;
};

// One player's record of one level; the running one is read by the
// achievement trackers and the post-level screens.
struct KyPlayerMetrics
{
    uint32_t id = 0;
    KyUuid uuid;  // the slot is in use while valid
    KyUuid profileUuid;
    int64_t timePlayed = 0;
    std::vector<uint32_t> boostIds;
    std::vector<uint32_t> deathIds;
    double pendingPerformanceScore = 0.0;
    float aliveTime = 0.0f;
    float levelManagerTime = 0.0f;
    float damageTaken = 0.0f;
    float damageShielded = 0.0f;
    float deflectAmount = 0.0f;
    std::string hatName;
    std::string gunName;
    uint32_t gunHash = 0;
    bool gunFlag = false;
    float damageSource126 = 0.0f;
    float damageSource5CurrentGun = 0.0f;
    float damageSource5OtherGun = 0.0f;
    float damageToBosses = 0.0f;
    float damageSource9 = 0.0f;
    uint32_t killsSource126 = 0;
    uint32_t killsSource5OtherGun = 0;
    uint32_t killsSource5CurrentGun = 0;
    uint32_t killsSource47 = 0;
    uint32_t killsSource3 = 0;
    uint32_t killsSource9 = 0;
    std::map<uint32_t, uint32_t> killsByEnemyType;
    uint32_t assists = 0;
    float damageSource4 = 0.0f;
    float damageSource3 = 0.0f;
    float damageOtherSources = 0.0f;
    uint32_t abilitiesActivated = 0;
    uint32_t chargeShots = 0;
    uint32_t basicShots = 0;
    uint32_t basicShotsFlagged = 0;
    float lifestealHealing = 0.0f;
    float replenishLifeHealing = 0.0f;
    float regenHealing = 0.0f;
    float medicGrenadeHealing = 0.0f;
    float juiceValue0 = 0.0f;
    float juiceValue1 = 0.0f;
    float juiceValue2 = 0.0f;
    float digTime = 0.0f;
    uint32_t deaths = 0;
    uint32_t rolls = 0;
    uint32_t jumps = 0;
    uint32_t doubleJumps = 0;
    uint32_t dives = 0;
    uint32_t digs = 0;
    uint32_t torpedoes = 0;
    uint32_t moveActions = 0;
    uint32_t bulletsDodged = 0;
    uint32_t revived = 0;
    uint32_t revivedOthers = 0;
    uint32_t jetpackExplosionKills = 0;
    bool unsetFlag = false;
    bool analogDirectionUsed = false;
    bool digitalDirectionUsed = false;
    uint32_t objectivesCompleted = 0;
    uint32_t lootCollected = 0;
    uint32_t heartsCollected = 0;
    uint64_t currencyGained = 0;
    uint64_t currencyAtStart = 0;
    uint64_t platformUserId = 0;
    std::string difficultyName;
    float lowHealthTime = 0.0f;
    uint32_t lowHealthEpisodes = 0;
    bool lowHealthActive = false;
    float extractionTime = 0.0f;
    float intelAcquired = 0.0f;
    float ridingPlayerTime = 0.0f;
    float ridingOtherTime = 0.0f;
    float riddenByPlayerTime = 0.0f;
    float riddenByOtherTime = 0.0f;
    uint32_t robotDeaths = 0;
    uint32_t flyerDeaths = 0;
    uint32_t propDeaths = 0;
    uint32_t armorBreaks = 0;
    uint64_t coinsCollected = 0;
};

struct KyObjectiveMetrics
{
    uint32_t id = 0;
    KyUuid uuid;
    std::string name;
    bool succeeded = false;
};

struct KyBoostMetrics
{
    uint32_t id = 0;
    KyUuid uuid;
    std::vector<uint32_t> modifierIds;
    int32_t modifierCount = 0;
    std::string name;
    int32_t typeValue = 0;
    bool isRelic = false;
};

// Kept with the tables; never written as text.
struct KyBoostModifierMetrics
{
    uint32_t id = 0;
    KyUuid uuid;
    std::string name;
    bool beneficial = false;
};

struct KyWeaponMetrics
{
    KyUuid uuid;
    uint32_t id = 0;
    std::string name;
    float damage = 0.0f;  // damage the players took from the weapon in the level
};

struct KyDeathMetrics
{
    KyUuid uuid;  // valid only once the weapon is named at a level's end
    uint32_t id = 0;
    uint32_t weaponHash = 0;
    std::string weaponName;
    float aggressionLevel = 0.0f;
};

struct KyMothershipPurchaseMetrics
{
    uint32_t id = 0;
    KyUuid uuid;
    KyUuid itemUuid;
    std::string licenceName;
    int32_t flag = 0;
    std::string itemName;
    int32_t value = 0;
    std::string difficultyName;
};

struct KyAchievementUnlockMetrics
{
    uint32_t id = 0;
    KyUuid uuid;
    std::string achievementName;
    std::string difficultyName;
};

struct KyQuirkMetrics
{
    float lifestealShare = 0.0f;
    float replenishShare = 0.0f;
    float modifierRegen = 0.0f;
    float modifierDamageDefended = 0.0f;
};

// The average player data of one player count (1-4), downloaded at start-up;
// the post-level screens compare the players against it.
struct KyAveragePlayerMetrics
{
    float AvgLevelTimeNormal = 0.0f;
    float AvgLevelTimeBonus = 0.0f;
    float AvgLevelTimeHQ = 0.0f;
    float AvgLevelTimeCheckpoint = 0.0f;
    float AvgPerfPoints = 0.0f;
    bool NormalDataTrusted = false;
    bool BonusDataTrusted = false;
    bool HQDataTrusted = false;
    bool CheckpointDataTrusted = false;
    std::vector<float> DecileDmg;
    std::vector<float> DecileDmgToBoss;
    std::vector<float> DecileDmgInBonus;
    std::vector<float> DecileDmgInCheckpoint;
    std::vector<float> DecileKills;
    std::vector<float> DecileKillsInHq;
    std::vector<float> DecileKillsInBonus;
    std::vector<float> DecileKillsInCheckpoint;
    std::vector<float> DecileDmgTaken;
    std::vector<float> DecileDmgTakenInHq;
    std::vector<float> DecileDmgTakenInBonus;
    std::vector<float> DecileDmgTakenInCheckpoint;
};

struct KyGlobalAverageMetrics
{
    float GlobalKills = 0.0f;
    float GlobalKillsPerSecond = 0.0f;
    float GlobalDeaths = 0.0f;
    float GlobalDeathsPerSecond = 0.0f;
    float GlobalLevelsWon = 0.0f;
    float GlobalLevelsWonPerSecond = 0.0f;
    float GlobalLevelsLost = 0.0f;
    float GlobalLevelsLostPerSecond = 0.0f;
    int64_t GlobalMetricsTimestamp = 0;
};
