#pragma once

#include <memory>

struct KyAiDirectorSettings;
class KyArmoryLibrary;
class KyGameObjectiveDataManager;
class KyGameSessionIdRegistry;
class KyDropRateDataManager;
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
};
