#pragma once

#include <cstdint>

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
class KyLootManager;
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

    // Once everything is loaded: checks the loot tiers against the stats and
    // the level-modifier chances against the modifiers (logging what does not
    // match), and gives the modifiers' icons and texts their one-byte ids.
    void ValidateAndRegisterModifierIds();

    // The instance the readers use; null until one is installed.
    static KyGameDesignData* PeekInstance();
    // Installs an instance (the game manager's, or a test's); null withdraws it.
    static void SetInstance(KyGameDesignData* instance);

    KyGameSessionIdRegistry* GetIdRegistry();
    KyGlobalSettings* GetGlobalSettings();
    KyGoreLibrary* GetGoreLibrary();
    KyStatModifierDataManager* GetStatModifierDataManager();
    // The stat modifiers' tunable variable of that name hash: true and its
    // value when the manager holds it.
    bool FindStatModifierTunable(uint32_t nameHash, float& value);
    // Adds a tunable variable (a name already held keeps its first value); false then.
    bool AddStatModifierTunable(const char* name, float value);
    KyStatusEffectLibrary* GetStatusEffectLibrary();
    KyArmoryLibrary* GetArmoryLibrary();
    KyAiDirectorSettings* GetAiDirectorSettings();
    KyLevelModifierDataManager* GetLevelModifierDataManager();
    KyGameObjectiveDataManager* GetObjectiveDataManager();
    KyLootDataManager* GetLootDataManager();
    KyRewardDataManager* GetRewardDataManager();
    KyDropRateDataManager* GetDropRateDataManager();
    KyDeathStateInfoLibrary* GetDeathStateInfoLibrary();
    KyLifeformLibrary* GetLifeformLibrary();
    KyLevelLibrary* GetLevelLibrary();
    KyLevelPlaylistLibrary* GetLevelPlaylistLibrary();
    KyWeatherLibrary* GetWeatherLibrary();
    KyHazardLibrary* GetHazardLibrary();
    KyDestructibleLibrary* GetDestructibleLibrary();
    KyBuffLibrary* GetBuffLibrary();
    KyCollisionMaterialLibrary* GetCollisionMaterialLibrary();
    KyVoiceLibrary* GetVoiceLibrary();
    KyMothershipCoinSettings* GetMothershipCoinSettings();
    KyGuideSettings* GetGuideSettings();
    KyStoryLibrary* GetStoryLibrary();
    KyDecalLibrary* GetDecalLibrary();
    KyPerformanceScoreDataManager* GetPerformanceScoreDataManager();
    KyScoreDataManager* GetScoreDataManager();
    KyMissionObjectiveDataManager* GetMissionObjectiveDataManager();
    KyPowerupDataManager* GetPowerupDataManager();
    KyQuirksDataManager* GetQuirksDataManager();
    KyLevelModifierChanceDataManager* GetLevelModifierChanceDataManager();
    KyRelicLibrary* GetRelicLibrary();
    // The icon label of a relic of the relic library; null for an unknown id.
    const char* FindRelicIcon(uint32_t relicId);
    // The name of the relic with that id; null when the library lacks it.
    const char* FindRelicName(uint32_t relicId);
    // A stat modifier's name, display name, value kind (0 float, 1 integer)
    // and lower-is-better flag; false when the stat is unknown.
    bool FindStatModifierInfo(uint32_t statHash, const char*& name, const char*& display, int32_t& paramType,
                              bool& lowerIsBetter);
    // The loot manager, made after the stores it reads.
    KyLootManager* GetLootManager();
    // The loot manager of the installed instance, or null.
    static KyLootManager* FindLootManager();
    // Once the start-up loader has read everything: clears the loading flags
    // of the stores so that the profile and loot code use them.
    void FinishLoading();

    // The stat modifier data manager of the installed instance, or null.
    static KyStatModifierDataManager* FindStatModifierDataManager();
    // The level modifier data manager and the objective data manager of the
    // installed instance, or null.
    static KyLevelModifierDataManager* FindLevelModifierDataManager();
    static KyGameObjectiveDataManager* FindObjectiveDataManager();

private:
    // The parts, owned through a record of the source file so that this header
    // stays free of <memory>: built in the order of its members, destroyed in
    // the reverse order.
    struct Parts;
    Parts* m_parts;
};
