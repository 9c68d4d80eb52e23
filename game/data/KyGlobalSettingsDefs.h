#pragma once

#include <cstdint>
#include <vector>

#include "game/data/KyValueRange.h"

namespace tinyxml2
{
class XMLElement;
}

// The small records grouped inside the global settings.
namespace KyGlobalSettingsDefs
{
// One difficulty level ("friendly", "normal", "insane").
struct DifficultySettings
{
    float m_modifierHealthPercent = 0.0f;
    float m_scoreBoostPercent = 0.0f;
    int32_t m_heartCap = 2;
    uint32_t m_initialHearts = 1;
    float m_juiceAddFlatValue = 0.0f;
    float m_timeBeforeExitLevelPenalty = 45.0f;
};

// How each player beyond the first scales the game.
struct PerPlayerDelta
{
    float m_enemyHealthPercent = 0.0f;
    float m_playerHealthRegen = 0.0f;
    float m_requiredIntelPercent = 0.0f;
    float m_enemyDeltaDamagePercent = 0.0f;
    float m_enemySpawnRateAcceleration = 0.0f;
    float m_bonusLevelDeltaEnemySlotRequirement = 0.0f;
    std::vector<float> m_enemyPerfLevelRange;
    float m_delayTimeReductionPercent = 0.0f;
    float m_decayTimeReductionPercent = 0.0f;
    int32_t m_enemyCapIntelMode = 0;
    int32_t m_enemyCapObjectiveMode = 0;
    int32_t m_enemyCapCooldownMode = 0;
};

// Boss scaling for one number of players.
struct PlayerNumberSettings
{
    float m_bossHealthPercent = 0.0f;
    float m_bossDeltaDamagePercent = 0.0f;
};

// The post-level metrics' averages for one player count.
struct PlayerCountAverages
{
    static constexpr int kListCount = 12;
    static const char* const kListNames[kListCount];

    bool m_present = false;
    float m_avgLevelTimeNormal = 0.0f;
    float m_avgLevelTimeBonus = 0.0f;
    float m_avgLevelTimeHq = 0.0f;
    float m_avgLevelTimeCheckpoint = 0.0f;
    float m_avgPerfPoints = 0.0f;
    // In the order of kListNames: "deciledmg" ... "deciledmgtakenincheckpoint".
    std::vector<float> m_lists[kListCount];
};

// A HUD compass indicator's border and scale rules.
struct CompassIndicator
{
    float m_borderPixelsHMin = 180.0f;
    float m_borderPixelsHMax = 180.0f;
    float m_borderPixelsV = 180.0f;
    float m_minScale = 0.75f;
    float m_maxScale = 1.0f;
    float m_minScaleDistance = 4.0f;
    float m_maxScaleDistance = 50.0f;
    float m_minBorderDistance = 4.0f;
    float m_maxBorderDistance = 50.0f;

    void SetDefaults() { *this = CompassIndicator(); }
    void FromXML(const tinyxml2::XMLElement* element);
};

// The node map's camera; the values in file order.
struct NodeMapCamera
{
    static constexpr int kValueCount = 21;
    static const char* const kValueNames[kValueCount];
    static constexpr int kWaveSpeedIndex = 16;

    // "anchoroffsety" ... "freshmapcamoffsety"; the wave speed is kept in radians.
    float m_values[kValueCount] = {};

    float Get(int index) const { return m_values[index]; }
    float GetCameraWaveSpeed() const { return m_values[kWaveSpeedIndex]; }
};

// The pacing values of a checkpoint level; in file order.
struct CheckpointLevel
{
    float m_distToRightWall = 0.0f;
    float m_fightSpaceDist = 0.0f;
    float m_triggerArenaCloseDist = 0.0f;
    float m_crushSpaceDist = 0.0f;
    float m_chanceOfKeycard = 0.0f;
    float m_deltaKeycardChanceOnKill = 0.0f;
    float m_distPastRightGateToLeave = 0.0f;
    float m_distPastRightGateToSpawnLeftWall = 0.0f;
    float m_noProgressReminderTime = 0.0f;
    float m_leftWallDistFromPlayers = 0.0f;
};

// When the remaining players are extracted automatically.
struct AutoExtractEntry
{
    uint32_t m_playerCount = 0;
    uint32_t m_playersExtracted = 0;
    float m_autoExtractDelay = 0.0f;
};

// What a death costs, as min/max percentages.
struct DeathPenalty
{
    KyFromToRange<float> m_loseLootPercent{20.0f, 20.0f};
    KyFromToRange<float> m_loseCurrencyPercent{20.0f, 20.0f};
    KyFromToRange<float> m_failMissionLoseLootPercent{90.0f, 90.0f};
    KyFromToRange<float> m_failMissionLoseCurrencyPercent{90.0f, 90.0f};

    void SetDefaults() { *this = DeathPenalty(); }
};

// Reads the ten pacing values of the section that are present; false when the
// parent or the section is missing.
bool ReadCheckpointLevel(const tinyxml2::XMLElement* parent, const char* sectionName, CheckpointLevel& level);
}
