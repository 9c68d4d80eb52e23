#pragma once

#include <cstdint>

class KyCharacterManager;
class KyGameObjectiveManager;
class KyGameUserManagerBase;
class KyGamePreferencesManager;
class KyGameSessionReplicationManager;
class KyLayerManager;
class KyEntityTemplate;
class KyGameplayQueries;
struct KyEnemyDefinition;
class KyGameSessionManagerBase;
class IKyAchievementQueue;

// Where the creation utilities look entity templates up: the level's entity
// library, or a stand-in.
class KyEntityTemplateSource
{
public:
    virtual ~KyEntityTemplateSource() = default;
    virtual KyEntityTemplate* FindTemplate(const char* name) = 0;
};

// One difficulty's entry of the game settings: a percent scale, a value and
// the percent added to the score multiplier of kills by its players.
struct KyDifficultySettingsEntry
{
    float scalePercent = 100.0f;
    float value = 0.0f;
    float scoreBoostPercent = 0.0f;
};

// The damage values of the game settings that the projectile, armory,
// beam-weapon and buff code read ("damage" block), with their values before
// the settings are read.
struct KyDamageSettings
{
    float critMult = 2.0f;
    float deflectRangeMult = 0.5f;
    float doubleBulletSpeed = -1.0f;
    float tripleBulletSpeed = -1.0f;
    // The projectile utilities' multiplier of a range change into lifetime.
    float deltaRangeLifetimeMultiplier = -1.0f;
};

// The managers of later game subsystems that the gameplay utilities and the
// message senders reach. Each may be null; a caller then returns at once or
// gives its neutral result. The owners (the game manager, the session layer,
// tests) set and clear them; nothing here owns them. Game thread only.
struct KyGameServices
{
    KyGameObjectiveManager* m_objectiveManager = nullptr;
    KyGameUserManagerBase* m_userManager = nullptr;
    // The users' game preferences (damage numbers, auto-shoot); null: defaults.
    KyGamePreferencesManager* m_preferences = nullptr;
    // Present while a session exists.
    KyGameSessionReplicationManager* m_replicationManager = nullptr;
    KyLayerManager* m_layerManager = nullptr;
    KyCharacterManager* m_characterManager = nullptr;
    KyEntityTemplateSource* m_levelTemplates = nullptr;
    // The game settings' three difficulty entries (easy, default, insane), or null.
    const KyDifficultySettingsEntry* m_difficultySettings = nullptr;
    // Camera, health and play mode; null: no camera, every valid entity
    // alive, play mode 0.
    KyGameplayQueries* m_gameplayQueries = nullptr;
    // The settings' damage values and the health code's low-health threshold
    // (a fraction of full health), handed over once the settings are read.
    KyDamageSettings m_damageSettings;
    float m_lowHealthThreshold = 0.4f;

    // --- Player characters, enemies and rewards -------------------------
    // The id of the current level record; 0 without a level.
    uint32_t m_currentLevelId = 0;
    // The game's enemy definitions, which received enemies take values from.
    const KyEnemyDefinition* m_enemyDefinitions = nullptr;
    int32_t m_enemyDefinitionCount = 0;

    // --- Gameplay utilities and session message senders ----------------
    // The game session manager; null without a session layer.
    KyGameSessionManagerBase* m_sessionManager = nullptr;

    // --- Achievements ------------------------------------------------------
    // Where the level queues achievement evaluations: the game manager's
    // achievement manager while it exists; null otherwise.
    IKyAchievementQueue* m_achievementQueue = nullptr;

    static KyGameServices& Get();
};
