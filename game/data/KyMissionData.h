#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KyStringFixed.h"
#include "game/data/KyLevelModifierDataManager.h"

// The level types a mission record carries.
enum KyMissionLevelType : int32_t
{
    kMissionLevelStandard = 0,
    kMissionLevelBonus = 1,
    kMissionLevelCheckpoint = 2,
    kMissionLevelTutorial = 3,
    kMissionLevelMidMissionLockbox = 4,
    kMissionLevelPostMissionLockbox = 5,
};

// What level to build: its file, objective playlist, modifiers, enemy
// blacklist, type, the node map's values and the creation seed.
struct KyMissionData
{
    KyStringFixed<64> levelFile;
    KyStringFixed<64> objectivePlaylist;
    std::vector<KyLevelModifier> levelModifiers;
    std::vector<uint32_t> enemyBlacklist;
    int32_t levelType = kMissionLevelStandard;
    int32_t nodeValue = -1;
    int32_t lockboxIndex = -1;
    int32_t hqDoorLevelIndex = -1;
    int32_t playlistLevelIndex = 0;
    int32_t objectiveArgA = 0;
    int32_t objectiveArgB = 0;
    uint32_t seed = 0;

    // The level of the node map's HQ row: the group has played its way up
    // to the boss it reached (the row sets the door level's index).
    bool IsHqLevel() const { return hqDoorLevelIndex >= 0; }
};

// One item a player lost in the level, as the level manager keeps it.
using KyLevelLostItemRecord = std::array<uint8_t, 17>;

// What a finished level produced, for the post-level screens.
struct KyLevelResultsData
{
    uint8_t skipPostLevelScreens = 0;
    uint8_t postLeaderboardScores = 1;
    uint8_t tutorial = 0;
    uint8_t bonusLevel = 0;
    uint8_t checkpointLevel = 0;
    uint8_t hqLevel = 0;
    uint8_t levelFailed = 0;
    uint8_t joinedAfterLevel = 0;
    uint8_t hqBossMission = 0;
    KyStringFixed<64> unlockedGun;
    KyStringFixed<64> minibossName;
    int32_t playlistLevelIndex = 0;
    uint32_t usersLackingGun = 0;
    uint32_t seed = 0;
    uint32_t usersOutOfLives = 0;
    uint32_t activeUsers = 0;
    std::vector<KyLevelLostItemRecord> lostItems;
};

// How the run-mission state is to start.
enum KyPendingMissionKind : int32_t
{
    kPendingMissionNone = -1,
    kPendingMissionTutorial = 0,
    kPendingMissionNodeMap = 1,
    kPendingMissionLockboxAfterComplete = 3,
    kPendingMissionLockboxAfterFail = 4,
    kPendingMissionJoinLevel = 5,
    kPendingMissionJoinPostLevel = 6,
};

// The hand-over from the staging screens (or the node map) into a mission.
struct KyPendingMission
{
    int32_t kind = kPendingMissionNone;
    int8_t startSection = -1;  // -1: from the beginning
    KyMissionData mission;
    KyLevelResultsData results;
    uint8_t set = 0;
    // Where the node map resumes (kind 1, from the staging screens' exit): a
    // level-setup transition, its flags in the low byte and its node in the
    // high byte (x low nibble, y high nibble).
    uint16_t resumeValue = 0;
    uint8_t resumeSet = 0;
};

// The one pending mission of the program. Game thread only.
const KyPendingMission& GetPendingMission();
// Copies kind, start section, mission and results and marks the record set.
void SetPendingMission(const KyPendingMission& pending);
void SetPendingResumeValue(uint16_t value);
void ClearPendingResumeValue();
// Back to no mission: defaults, kind -1, start section -1, flags cleared.
void ResetPendingMission();

// What the node map passes with the level the host chose.
struct KyNodeMapLevelChoice
{
    KyStringFixed<64> levelFile;
    KyStringFixed<64> objectivePlaylist;
    int32_t nodeValue = -1;
    int32_t lockboxIndex = -1;
    int32_t hqDoorLevelIndex = -1;
    int32_t playlistLevelIndex = 0;
    std::vector<KyLevelModifier> levelModifiers;
    std::vector<uint32_t> enemyBlacklist;
    int32_t levelType = kMissionLevelStandard;
    int32_t objectiveArgA = 0;
    int32_t objectiveArgB = 0;
};

// Fills the pending mission for a level chosen on the node map: an empty
// choice builds "level_default.xml"; the level is a bonus level when the
// run-mission state says so or a "setleveltype" modifier says "bonus"
// (exact case); the section starts at 0; the seed is the generator's next
// draw. Marks the record set.
void FillPendingMissionFromNodeMap(const KyNodeMapLevelChoice& choice, bool isBonusLevel,
                                   KyRandNumGenerator<KyRandomSeed>& generator);
