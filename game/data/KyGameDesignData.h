#pragma once

#include <memory>

struct KyAiDirectorSettings;
class KyArmoryLibrary;
class KyGameObjectiveDataManager;
class KyGameSessionIdRegistry;
class KyBuffLibrary;
class KyCollisionMaterialLibrary;
class KyVoiceLibrary;
class KyMothershipCoinSettings;
struct KyGuideSettings;
class KyStoryLibrary;
class KyDecalLibrary;
class KyPerformanceScoreDataManager;
class KyScoreDataManager;
class KyMissionObjectiveDataManager;
class KyPowerupDataManager;
class KyQuirksDataManager;
class KyLevelModifierChanceDataManager;
class KyRelicLibrary;
class KyDeathStateInfoLibrary;
class KyDestructibleLibrary;
class KyDropRateDataManager;
class KyHazardLibrary;
class KyLevelLibrary;
class KyLevelPlaylistLibrary;
class KyLifeformLibrary;
class KyWeatherLibrary;
class KyLevelModifierDataManager;
class KyLootDataManager;
class KyRewardDataManager;
class KyGlobalSettings;
class KyGoreLibrary;
class KyStatModifierDataManager;
class KyStatusEffectLibrary;

// The design libraries, settings and data managers that the game manager owns
// for the whole run, created with their defaults before any design file is
// read and destroyed at shutdown. Readers of design records (stat modifier
// entries, gore flags) reach them through the one instance, and find nothing
// when it does not exist: they never create it.
class KyGameDesignData
{
public:
    KyGameDesignData();
    ~KyGameDesignData();

    KyGameDesignData(const KyGameDesignData&) = delete;
    KyGameDesignData& operator=(const KyGameDesignData&) = delete;

    // The instance the readers use; null until one is installed.
    static KyGameDesignData* PeekInstance();
    // Installs an instance (the game manager's, or a test's); null withdraws it.
    static void SetInstance(KyGameDesignData* instance);

    KyGameSessionIdRegistry* GetIdRegistry() { return m_idRegistry.get(); }
    KyGlobalSettings* GetGlobalSettings() { return m_globalSettings.get(); }
    KyGoreLibrary* GetGoreLibrary() { return m_goreLibrary.get(); }
    KyStatModifierDataManager* GetStatModifierDataManager() { return m_statModifiers.get(); }
    KyStatusEffectLibrary* GetStatusEffectLibrary() { return m_statusEffects.get(); }
    KyArmoryLibrary* GetArmoryLibrary() { return m_armory.get(); }
    KyAiDirectorSettings* GetAiDirectorSettings() { return m_aiSettings.get(); }
    KyLevelModifierDataManager* GetLevelModifierDataManager() { return m_levelModifiers.get(); }
    KyGameObjectiveDataManager* GetObjectiveDataManager() { return m_objectives.get(); }
    KyLootDataManager* GetLootDataManager() { return m_loot.get(); }
    KyRewardDataManager* GetRewardDataManager() { return m_rewards.get(); }
    KyDropRateDataManager* GetDropRateDataManager() { return m_dropRates.get(); }
    KyDeathStateInfoLibrary* GetDeathStateInfoLibrary() { return m_deathInfo.get(); }
    KyLifeformLibrary* GetLifeformLibrary() { return m_lifeforms.get(); }
    KyLevelLibrary* GetLevelLibrary() { return m_levelLibrary.get(); }
    KyLevelPlaylistLibrary* GetLevelPlaylistLibrary() { return m_levelPlaylists.get(); }
    KyWeatherLibrary* GetWeatherLibrary() { return m_weather.get(); }
    KyHazardLibrary* GetHazardLibrary() { return m_hazards.get(); }
    KyDestructibleLibrary* GetDestructibleLibrary() { return m_destructibles.get(); }
    KyBuffLibrary* GetBuffLibrary() { return m_buffs.get(); }
    KyCollisionMaterialLibrary* GetCollisionMaterialLibrary() { return m_collisionMaterials.get(); }
    KyVoiceLibrary* GetVoiceLibrary() { return m_voices.get(); }
    KyMothershipCoinSettings* GetMothershipCoinSettings() { return m_mothershipCoins.get(); }
    KyGuideSettings* GetGuideSettings() { return m_guide.get(); }
    KyStoryLibrary* GetStoryLibrary() { return m_story.get(); }
    KyDecalLibrary* GetDecalLibrary() { return m_decals.get(); }
    KyPerformanceScoreDataManager* GetPerformanceScoreDataManager() { return m_performanceScore.get(); }
    KyScoreDataManager* GetScoreDataManager() { return m_score.get(); }
    KyMissionObjectiveDataManager* GetMissionObjectiveDataManager() { return m_missionObjectives.get(); }
    KyPowerupDataManager* GetPowerupDataManager() { return m_powerups.get(); }
    KyQuirksDataManager* GetQuirksDataManager() { return m_quirks.get(); }
    KyLevelModifierChanceDataManager* GetLevelModifierChanceDataManager() { return m_levelModifierChances.get(); }
    KyRelicLibrary* GetRelicLibrary() { return m_relics.get(); }

    // The stat modifier data manager of the installed instance, or null.
    static KyStatModifierDataManager* FindStatModifierDataManager();
    // The level modifier data manager and the objective data manager of the
    // installed instance, or null.
    static KyLevelModifierDataManager* FindLevelModifierDataManager();
    static KyGameObjectiveDataManager* FindObjectiveDataManager();

private:
    std::unique_ptr<KyGameSessionIdRegistry> m_idRegistry;
    std::unique_ptr<KyGlobalSettings> m_globalSettings;
    std::unique_ptr<KyGoreLibrary> m_goreLibrary;
    std::unique_ptr<KyStatModifierDataManager> m_statModifiers;
    std::unique_ptr<KyStatusEffectLibrary> m_statusEffects;
    std::unique_ptr<KyArmoryLibrary> m_armory;
    std::unique_ptr<KyAiDirectorSettings> m_aiSettings;
    std::unique_ptr<KyLevelModifierDataManager> m_levelModifiers;
    std::unique_ptr<KyGameObjectiveDataManager> m_objectives;
    std::unique_ptr<KyLootDataManager> m_loot;
    std::unique_ptr<KyRewardDataManager> m_rewards;
    std::unique_ptr<KyDropRateDataManager> m_dropRates;
    std::unique_ptr<KyDeathStateInfoLibrary> m_deathInfo;
    std::unique_ptr<KyLifeformLibrary> m_lifeforms;
    std::unique_ptr<KyLevelLibrary> m_levelLibrary;
    std::unique_ptr<KyLevelPlaylistLibrary> m_levelPlaylists;
    std::unique_ptr<KyWeatherLibrary> m_weather;
    std::unique_ptr<KyHazardLibrary> m_hazards;
    std::unique_ptr<KyDestructibleLibrary> m_destructibles;
    std::unique_ptr<KyBuffLibrary> m_buffs;
    std::unique_ptr<KyRelicLibrary> m_relics;
    std::unique_ptr<KyLevelModifierChanceDataManager> m_levelModifierChances;
    std::unique_ptr<KyQuirksDataManager> m_quirks;
    std::unique_ptr<KyPowerupDataManager> m_powerups;
    std::unique_ptr<KyMissionObjectiveDataManager> m_missionObjectives;
    std::unique_ptr<KyScoreDataManager> m_score;
    std::unique_ptr<KyPerformanceScoreDataManager> m_performanceScore;
    std::unique_ptr<KyDecalLibrary> m_decals;
    std::unique_ptr<KyStoryLibrary> m_story;
    std::unique_ptr<KyGuideSettings> m_guide;
    std::unique_ptr<KyMothershipCoinSettings> m_mothershipCoins;
    std::unique_ptr<KyVoiceLibrary> m_voices;
    std::unique_ptr<KyCollisionMaterialLibrary> m_collisionMaterials;
};
