#include "game/data/KyGameDesignData.h"

#include <atomic>

#include "engine/physics/KyCollisionMaterialLibrary.h"
#include "game/data/KyCollisionMaterialEntry.h"
#include "game/data/KyAiDirectorSettings.h"
#include "game/data/KyBuffLibrary.h"
#include "game/data/KyDeathStateInfo.h"
#include "game/data/KyDecalLibrary.h"
#include "game/data/KyDestructibleLibrary.h"
#include "game/data/KyGameObjectiveDataManager.h"
#include "game/data/KyGameObjectiveTemplates.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/data/KyGlobalSettings.h"
#include "game/data/KyGoreLibrary.h"
#include "game/data/KyGuideSettings.h"
#include "game/data/KyHazardLibrary.h"
#include "game/data/KyLifeformLibrary.h"
#include "game/data/KyMothershipCoinSettings.h"
#include "game/data/KyRelicLibrary.h"
#include "game/data/KyStatusEffectLibrary.h"
#include "game/data/KyVoiceLibrary.h"
#include "game/data/KyWeatherLibrary.h"
#include "game/level/KyLevelLibrary.h"
#include "game/level/KyLevelPlaylistLibrary.h"
#include "game/mission/KyMissionObjectiveDataManager.h"
#include "game/mission/KyScoreDataManager.h"
#include "game/mission/KyStoryLibrary.h"
#include "game/profile/KyArmoryLibrary.h"
#include "game/profile/KyDropRateDataManager.h"
#include "game/profile/KyLevelModifierChanceDataManager.h"
#include "game/profile/KyLevelModifierDataManager.h"
#include "game/profile/KyLootDataManager.h"
#include "game/profile/KyPerformanceScoreDataManager.h"
#include "game/profile/KyPowerupDataManager.h"
#include "game/profile/KyQuirksDataManager.h"
#include "game/profile/KyRewardDataManager.h"
#include "game/profile/KyStatModifierDataManager.h"

namespace
{
std::atomic<KyGameDesignData*> g_designData{nullptr};
}

KyGameDesignData::KyGameDesignData()
    : m_idRegistry(std::make_unique<KyGameSessionIdRegistry>()),
      m_globalSettings(std::make_unique<KyGlobalSettings>()),
      m_goreLibrary(std::make_unique<KyGoreLibrary>()),
      m_statModifiers(std::make_unique<KyStatModifierDataManager>(m_idRegistry.get())),
      m_statusEffects(std::make_unique<KyStatusEffectLibrary>()),
      m_armory(std::make_unique<KyArmoryLibrary>(m_idRegistry.get())),
      m_aiSettings(std::make_unique<KyAiDirectorSettings>()),
      m_levelModifiers(std::make_unique<KyLevelModifierDataManager>()),
      m_objectives(std::make_unique<KyGameObjectiveDataManager>()),
      m_loot(std::make_unique<KyLootDataManager>()),
      m_rewards(std::make_unique<KyRewardDataManager>()),
      m_dropRates(std::make_unique<KyDropRateDataManager>()),
      m_deathInfo(std::make_unique<KyDeathStateInfoLibrary>()),
      m_lifeforms(std::make_unique<KyLifeformLibrary>()),
      m_levelLibrary(std::make_unique<KyLevelLibrary>()),
      m_levelPlaylists(std::make_unique<KyLevelPlaylistLibrary>()),
      m_weather(std::make_unique<KyWeatherLibrary>()),
      m_hazards(std::make_unique<KyHazardLibrary>()),
      m_destructibles(std::make_unique<KyDestructibleLibrary>()),
      m_buffs(std::make_unique<KyBuffLibrary>(m_idRegistry.get())),
      m_relics(std::make_unique<KyRelicLibrary>()),
      m_levelModifierChances(std::make_unique<KyLevelModifierChanceDataManager>()),
      m_quirks(std::make_unique<KyQuirksDataManager>()),
      m_powerups(std::make_unique<KyPowerupDataManager>()),
      m_missionObjectives(std::make_unique<KyMissionObjectiveDataManager>()),
      m_score(std::make_unique<KyScoreDataManager>()),
      m_performanceScore(std::make_unique<KyPerformanceScoreDataManager>()),
      m_decals(std::make_unique<KyDecalLibrary>()),
      m_story(std::make_unique<KyStoryLibrary>()),
      m_guide(std::make_unique<KyGuideSettings>()),
      m_mothershipCoins(std::make_unique<KyMothershipCoinSettings>()),
      m_voices(std::make_unique<KyVoiceLibrary>()),
      m_collisionMaterials(std::make_unique<KyCollisionMaterialLibrary>(
          static_cast<KyCollisionMaterialLibrary::EntryReader>(&KySerialize::FromXML)))
{
}

KyGameDesignData::~KyGameDesignData()
{
    KyGameDesignData* self = this;
    g_designData.compare_exchange_strong(self, nullptr);
}

KyGameDesignData* KyGameDesignData::PeekInstance() { return g_designData.load(); }

void KyGameDesignData::SetInstance(KyGameDesignData* instance) { g_designData.store(instance); }

KyStatModifierDataManager* KyGameDesignData::FindStatModifierDataManager()
{
    KyGameDesignData* data = PeekInstance();
    return data != nullptr ? data->GetStatModifierDataManager() : nullptr;
}

KyLevelModifierDataManager* KyGameDesignData::FindLevelModifierDataManager()
{
    KyGameDesignData* data = PeekInstance();
    return data != nullptr ? data->GetLevelModifierDataManager() : nullptr;
}

KyGameObjectiveDataManager* KyGameDesignData::FindObjectiveDataManager()
{
    KyGameDesignData* data = PeekInstance();
    return data != nullptr ? data->GetObjectiveDataManager() : nullptr;
}
