#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "game/data/KyGlobalSettingsDefs.h"
#include "game/data/KyPositionalAudioSettings.h"
#include "game/data/KyValueRange.h"

class KyResourceManager;

// The game-wide tuning values, read once at start-up from the global settings
// file. Every field holds its default until the file is read; a file that is
// missing or broken leaves all of them. Written on the loader thread before
// any reader of the fields runs; read-only afterwards.
class KyGlobalSettings
{
public:
    static constexpr const char* kVerificationKey = "globalsettings";
    enum Difficulty : int32_t
    {
        kFriendly = 0,
        kNormal = 1,
        kInsane = 2,
        kDifficultyCount = 3,
    };
    enum Compass : int32_t
    {
        kCompassPlayer = 0,
        kCompassObjective = 1,
        kCompassFaxMachine = 2,
        kCompassExtract = 3,
        kCompassCount = 4,
    };

    KyGlobalSettings();

    // Reads the settings file at path ("design\global\settings.xml").
    void Load(KyResourceManager* resources, const char* path);

    // collision
    float m_groundAngle = 0.0f;
    float m_groundEdgeAngle = 0.0f;
    float m_wallEdgeAngle = 0.0f;
    float m_wallEdgeNoGroundAngle = 0.0f;
    float m_ceilingAngle = 0.0f;
    float m_ceilingMinVertLoss = 0.0f;
    float m_ceilingMaxVertLoss = 0.0f;
    int32_t m_characterZ = 0;
    // physics
    Math::KyVector2 m_gravity;
    float m_edgeBoxThickness = 0.0f;
    // damage
    float m_critMult = 2.0f;
    float m_deflectRangeMult = 0.5f;
    float m_doubleBulletSpeed = -1.0f;
    float m_tripleBulletSpeed = -1.0f;
    float m_enemyVisibleMultiplier = 15.0f;
    float m_alienVisibleMultiplier = 150.0f;
    float m_deltaRangeLifetimeMultiplier = -1.0f;
    // health
    float m_lowHealthThreshold = 0.4f;
    // multiplayer
    uint32_t m_minPlayersTillEnabled = 0;
    float m_gangedUponHealthMultiplier = 1.0f;
    std::vector<float> m_performancePointMultipliers;
    // What a level's grades compare a player with while no online averages
    // have come in: an average level's seconds and the deciles (ascending,
    // 0 to 100 %) of one player's kills, damage dealt and damage taken in it.
    float m_averageLevelSeconds = 0.0f;
    std::vector<float> m_averageKillDeciles;
    std::vector<float> m_averageDamageDeciles;
    std::vector<float> m_averageDamageTakenDeciles;
    std::vector<KyValueRange<uint32_t>> m_objectiveCounts;
    KyGlobalSettingsDefs::PerPlayerDelta m_perPlayerDelta;
    std::vector<KyGlobalSettingsDefs::PlayerNumberSettings> m_playerNumberSettings;
    // difficulty, indexed by Difficulty
    KyGlobalSettingsDefs::DifficultySettings m_difficulty[kDifficultyCount];
    // graphics / post
    float m_saturation = 1.0f;
    float m_blurBlend = 0.0f;
    float m_blurSize = 0.0f;
    float m_pixelation = 0.0f;
    float m_defaultBgBlurSize = 2.0f;
    // tradeshow
    int32_t m_numLevels = 3;
    float m_megabotDelay = 0.0f;
    // Always four records after a read, index 0 for one player.
    std::vector<KyGlobalSettingsDefs::PlayerCountAverages> m_metrics;
    KyPositionalAudioSettings m_positionalAudio;
    // globalspawning, bonuslevel
    float m_minFaxSpawnDistance = 0.0f;
    float m_faxSpawnGroundAngleLeniency = 0.0f;
    float m_roundCountdownTime = 0.0f;
    KyGlobalSettingsDefs::CheckpointLevel m_checkpointLevel;
    // droppedequipment
    Math::KyVector2 m_droppedMinSpeed;
    Math::KyVector2 m_droppedMaxSpeed;
    float m_droppedExplosionFactor = 0.0f;
    float m_droppedMinRotationSpeed = 0.0f;
    float m_droppedMaxRotationSpeed = 0.0f;
    // musicparam
    KyStringFixed<64> m_musicParamName;
    std::vector<float> m_musicParamTimes;
    // mothertext
    std::vector<float> m_motherTextReminderTimes;
    float m_pickupCooldown = 0.75f;
    KyGlobalSettingsDefs::NodeMapCamera m_nodeMapCamera;
    std::vector<KyStringFixed<64>> m_levelAnimFiles;
    // reminder
    int32_t m_reminderOverallCooldown = 1;
    int32_t m_reminderPerItemCooldown = 5;
    int32_t m_reminderPerItemCooldownCount = 2;
    int32_t m_reminderNumLevelsToTrigger = 2;
    int32_t m_reminderMaxPerItem = 2;
    float m_reminderTriggerTime = 0.0f;
    // hud / compass, indexed by Compass
    KyGlobalSettingsDefs::CompassIndicator m_compass[kCompassCount];
    std::vector<int16_t> m_shopItemFrames;
    std::vector<float> m_mothershipSpawnDelays;
    // Sorted by player count, then by players extracted.
    std::vector<KyGlobalSettingsDefs::AutoExtractEntry> m_autoExtractEntries;
    KyGlobalSettingsDefs::DeathPenalty m_deathPenalty;
    // inventory / removeditemcurrency; each max is at least its min
    uint32_t m_removedItemCurrencyStandardMin = 5;
    uint32_t m_removedItemCurrencyStandardMax = 5;
    uint32_t m_removedItemCurrencySpecialMin = 5;
    uint32_t m_removedItemCurrencySpecialMax = 5;
    // permadeath
    float m_permadeathPerformanceScoreMultiplier = 0.5f;
    float m_permadeathPerformanceScoreCatchupMultiplier = 1.0f;
};
