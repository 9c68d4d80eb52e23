#include "game/data/KyDesignDataLoader.h"

#include <new>
#include <vector>

#include "engine/core/KyAssert.h"
#include "engine/core/KyLog.h"
#include "engine/physics/KyCollisionMaterialLibrary.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "game/data/KyAiDirectorSettings.h"
#include "game/data/KyArmorySerializer.h"
#include "game/data/KyBuffLibrary.h"
#include "game/data/KyDeathStateInfo.h"
#include "game/data/KyDecalLibrary.h"
#include "game/data/KyDestructibleLibrary.h"
#include "game/data/KyDropRateDataSerializer.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameObjectiveReader.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/data/KyGlobalSettings.h"
#include "game/data/KyGoreLibrary.h"
#include "game/data/KyGuideSettings.h"
#include "game/data/KyHazardLibrary.h"
#include "game/data/KyLevelLibrarySerializer.h"
#include "game/data/KyLevelModifierChanceDataSerializer.h"
#include "game/data/KyLevelModifierDataSerializer.h"
#include "game/data/KyLevelPlaylistLibrarySerializer.h"
#include "game/data/KyLifeformLibrary.h"
#include "game/data/KyLootDataSerializer.h"
#include "game/data/KyMissionObjectiveDataReader.h"
#include "game/data/KyMothershipCoinSettings.h"
#include "game/data/KyPerformanceScoreDataSerializer.h"
#include "game/data/KyPowerupDataSerializer.h"
#include "game/data/KyQuirksDataSerializer.h"
#include "game/data/KyRelicLibrary.h"
#include "game/data/KyRewardDataSerializer.h"
#include "game/data/KyScoreDataReader.h"
#include "game/data/KyStatModifierDataSerializer.h"
#include "game/data/KyStatusEffectLibrary.h"
#include "game/data/KyStatusEffectSerializer.h"
#include "game/data/KyStoryLibraryReader.h"
#include "engine/media/KyVideoLibrary.h"
#include "game/data/KyVoiceLibrary.h"
#include "game/data/KyWeatherLibrary.h"
#include "game/level/KyLevelLibrary.h"
#include "game/level/KyLevelPlaylist.h"
#include "game/level/KyLevelPlaylistLibrary.h"
#include "game/mission/KyStoryLibrary.h"
#include "game/profile/KyArmoryLibrary.h"

namespace
{
KyGameDesignData* g_ownedDesignData = nullptr;

// One design file's job: the reader on the worker, the completion on the game thread.
class DesignLoaderJob : public KyAsyncResourceCreator::ResourceCreator
{
public:
    using Reader = void (*)(KyGameDesignData& data, KyResourceManager* resources, const char* path);
    using Completion = void (*)(KyGameDesignData& data);

    DesignLoaderJob(KyGameDesignData& data, KyResourceManager* resources, Reader reader, Completion completion)
        : m_data(data), m_resources(resources), m_reader(reader), m_completion(completion)
    {
    }
    void Create(const char* name) override { m_reader(m_data, m_resources, name); }
    void OnCreated(const char*) override
    {
        if (m_completion != nullptr)
            m_completion(m_data);
    }

private:
    KyGameDesignData& m_data;
    KyResourceManager* m_resources;
    Reader m_reader;
    Completion m_completion;
};

struct LoaderEntry
{
    const char* path;
    DesignLoaderJob::Reader reader;
    DesignLoaderJob::Completion completion;
    // Called on the game thread just before the job is queued.
    DesignLoaderJob::Completion beforeQueue;
};

void ReadModifiers(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyStatModifierDataSerializer::LoadModifierData(path, resources, data.GetStatModifierDataManager());
}

void ReadLevelModifiers(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyLevelModifierDataSerializer::LoadLevelModifierData(path, resources, data.GetLevelModifierDataManager());
}

void ReadAiSettings(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyAiDirectorReader::LoadSettings(path, resources, data.GetAiDirectorSettings());
}

void AiSettingsLoaded(KyGameDesignData& data) { data.GetAiDirectorSettings()->RegisterCategoryIds(*data.GetIdRegistry()); }

void BeginArmory(KyGameDesignData& data)
{
    data.GetArmoryLibrary()->SetLoading(true);
    data.GetArmoryLibrary()->Clear();
}

void ReadArmory(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyArmorySerializer serializer;
    serializer.Load(path, resources, data.GetArmoryLibrary(), kArmoryAll);
}

void ArmoryLoaded(KyGameDesignData& data) { data.GetArmoryLibrary()->SetLoading(false); }

void ReadObjectives(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyGameObjectiveReader::LoadObjectiveData(path, resources, data.GetObjectiveDataManager());
}

// The objective playlists that the default level playlist names; the level
// playlists are read earlier in the same queue.
void ReadObjectivePlaylists(KyGameDesignData& data, KyResourceManager* resources, const char*)
{
    std::vector<KyStringFixed<64>> names;
    if (const KyLevelPlaylist* playlist = data.GetLevelPlaylistLibrary()->GetDefaultPlaylist())
        names = playlist->GetObjectivePlaylists();
    KyGameObjectiveReader::LoadObjectivePlaylists(names, resources, data.GetObjectiveDataManager());
}

void BeginLevelPlaylists(KyGameDesignData& data) { data.GetLevelPlaylistLibrary()->SetLoading(true); }
void ReadLevelPlaylists(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyLevelPlaylistLibrarySerializer::LoadPlaylistLibrary(resources, path, data.GetLevelPlaylistLibrary());
}
void LevelPlaylistsLoaded(KyGameDesignData& data) { data.GetLevelPlaylistLibrary()->SetLoading(false); }

void BeginLevelLibrary(KyGameDesignData& data) { data.GetLevelLibrary()->SetLoading(true); }
void ReadLevelLibrary(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyLevelLibrary* library = data.GetLevelLibrary();
    if (!KyLevelLibrarySerializer::LoadConfig(resources, path, library))
    {
        KyLog(kLogError, g_logChannelDefault, "KyStartupGameStateDefs::LoadLevelLibrary::Create",
              "Failed to load level library config file.");
        return;
    }
    KyLevelLibrarySerializer::LoadChunkMetadata(resources, library);
    KyLevelLibrarySerializer::LoadPrefabMetadata(resources, library);
}
void LevelLibraryLoaded(KyGameDesignData& data) { data.GetLevelLibrary()->SetLoading(false); }

void ReadBuffs(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyBuffLibraryReader::Load(path, resources, data.GetBuffLibrary());
}

void ReadLifeforms(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyLifeformLibrarySerializer::Load(path, resources, data.GetLifeformLibrary());
}

void BeginDeathInfo(KyGameDesignData& data) { data.GetDeathStateInfoLibrary()->SetLoading(true); }
void ReadDeathInfo(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    data.GetDeathStateInfoLibrary()->Load(path, resources);
}
void DeathInfoLoaded(KyGameDesignData& data) { data.GetDeathStateInfoLibrary()->SetLoading(false); }

void ReadRelics(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyRelicLibraryReader::Load(path, resources, data.GetRelicLibrary());
}

constexpr auto kWeather = &KyGameDesignData::GetWeatherLibrary;
constexpr auto kHazards = &KyGameDesignData::GetHazardLibrary;
constexpr auto kDestructibles = &KyGameDesignData::GetDestructibleLibrary;

// The weather, hazard and destructible libraries share one template library:
// the same begin, read and loaded steps around each one's serializer.
template <auto Getter>
void BeginTemplateLibrary(KyGameDesignData& data)
{
    (data.*Getter)()->SetLoading(true);
    (data.*Getter)()->Clear();
}
template <auto Getter, auto Load>
void ReadTemplateLibrary(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    Load(path, resources, (data.*Getter)());
}
template <auto Getter>
void TemplateLibraryLoaded(KyGameDesignData& data)
{
    (data.*Getter)()->SetLoading(false);
}

void ReadLoot(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyLootDataSerializer::LoadLootData(path, resources, data.GetLootDataManager());
}

void ReadRewards(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyRewardDataSerializer::LoadRewardData(path, resources, data.GetRewardDataManager());
}

void ReadDropRates(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyDropRateDataSerializer::LoadDropRateData(path, resources, data.GetDropRateDataManager());
}

void ReadGore(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyGoreLibrarySerializer::Load(path, resources, data.GetGoreLibrary());
}

void ReadSettings(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    data.GetGlobalSettings()->Load(resources, path);
}

void ReadStatusEffects(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyStatusEffectSerializer::LoadEffectLibrary(path, resources, data.GetStatusEffectLibrary());
}

void BeginStatusEffects(KyGameDesignData& data) { data.GetStatusEffectLibrary()->SetLoading(true); }

void StatusEffectsLoaded(KyGameDesignData& data)
{
    data.GetStatusEffectLibrary()->SetLoading(false);
    data.GetStatusEffectLibrary()->RegisterNetworkIds(*data.GetIdRegistry());
}

void ReadLevelModifierChances(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyLevelModifierChanceDataSerializer::LoadLevelModifierChanceData(path, resources,
                                                                     data.GetLevelModifierChanceDataManager());
}

void ReadQuirks(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyQuirksDataSerializer::LoadQuirksData(path, resources, data.GetQuirksDataManager());
}

void ReadPowerups(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyPowerupDataSerializer::LoadPowerupData(path, resources, data.GetPowerupDataManager());
}

void ReadMissionObjectives(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyMissionObjectiveDataReader::Load(path, resources, data.GetMissionObjectiveDataManager());
}

void ReadScore(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyScoreDataReader::LoadScoreData(path, resources, data.GetScoreDataManager());
}

void ReadPerformanceScore(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyPerformanceScoreDataSerializer::LoadPerformanceScoreData(path, resources, data.GetPerformanceScoreDataManager());
}

void ReadDecals(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyDecalLibrarySerializer::Load(path, resources, data.GetDecalLibrary());
    // The decal library is released as soon as its reader is done.
    data.GetDecalLibrary()->SetLoading(false);
}

void ReadStory(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyStoryLibraryReader::LoadPlaylist(path, resources, data.GetStoryLibrary());
}

void ReadGuide(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    data.GetGuideSettings()->Load(resources, path);
}

void ReadMothershipCoins(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyMothershipCoinSettingsSerializer::Load(path, resources, data.GetMothershipCoinSettings());
}

void ReadVoices(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyVoiceLibrarySerializer::LoadVoiceBanks(path, resources, data.GetVoiceLibrary());
}

void ReadVideos(KyGameDesignData&, KyResourceManager* resources, const char* path)
{
    KyVideoLibrary::LoadVideoMetadata(path, resources);
}

void ReadCollisionMaterials(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    if (resources != nullptr)
        data.GetCollisionMaterialLibrary()->LoadMaterialsFile(*resources, path);
}

// The order matters: the stat, level modifier and gore vocabularies come
// before every reader that uses them.
const LoaderEntry kLoaders[] = {
    {"design\\video\\video.xml", &ReadVideos, nullptr, nullptr},
    {"design\\global\\modifiers.xml", &ReadModifiers, nullptr, nullptr},
    {"design\\global\\level_modifiers.xml", &ReadLevelModifiers, nullptr, nullptr},
    {"design\\global\\gore.xml", &ReadGore, nullptr, nullptr},
    {"design\\playlists\\level", &ReadLevelPlaylists, &LevelPlaylistsLoaded, &BeginLevelPlaylists},
    {"design\\level\\levellibrary.xml", &ReadLevelLibrary, &LevelLibraryLoaded, &BeginLevelLibrary},
    {"design\\global\\settings.xml", &ReadSettings, nullptr, nullptr},
    {"design\\global\\buffs.xml", &ReadBuffs, nullptr, nullptr},
    {"design\\global\\lifeforms.xml", &ReadLifeforms, nullptr, nullptr},
    {"design\\global\\deathinfo.xml", &ReadDeathInfo, &DeathInfoLoaded, &BeginDeathInfo},
    {"design\\global\\decals.xml", &ReadDecals, nullptr, nullptr},
    {"design\\global\\relics.xml", &ReadRelics, nullptr, nullptr},
    {"design\\playlists\\story\\story.xml", &ReadStory, nullptr, nullptr},
    {"design\\global\\ai.xml", &ReadAiSettings, &AiSettingsLoaded, nullptr},
    {"design\\global\\guide.xml", &ReadGuide, nullptr, nullptr},
    {"design\\global\\armory.xml", &ReadArmory, &ArmoryLoaded, &BeginArmory},
    {"design\\global\\status.xml", &ReadStatusEffects, &StatusEffectsLoaded, &BeginStatusEffects},
    {"design\\global\\weather.xml", &ReadTemplateLibrary<kWeather, &KyWeatherSerializer::Load>,
     &TemplateLibraryLoaded<kWeather>, &BeginTemplateLibrary<kWeather>},
    {"design\\global\\hazard.xml", &ReadTemplateLibrary<kHazards, &KyHazardSerializer::Load>,
     &TemplateLibraryLoaded<kHazards>, &BeginTemplateLibrary<kHazards>},
    {"design\\global\\destructibles.xml", &ReadTemplateLibrary<kDestructibles, &KyDestructibleSerializer::Load>,
     &TemplateLibraryLoaded<kDestructibles>,
     &BeginTemplateLibrary<kDestructibles>},
    {"design\\global\\objectives.xml", &ReadObjectives, nullptr, nullptr},
    {"design\\playlists\\objective\\", &ReadObjectivePlaylists, nullptr, nullptr},
    {"design\\global\\missionobjectives.xml", &ReadMissionObjectives, nullptr, nullptr},
    {"design\\global\\score.xml", &ReadScore, nullptr, nullptr},
    {"design\\global\\loot.xml", &ReadLoot, nullptr, nullptr},
    {"design\\global\\level_modifier_chances.xml", &ReadLevelModifierChances, nullptr, nullptr},
    {"design\\global\\powerups.xml", &ReadPowerups, nullptr, nullptr},
    {"design\\global\\rewards.xml", &ReadRewards, nullptr, nullptr},
    {"design\\global\\droprates.xml", &ReadDropRates, nullptr, nullptr},
    {"design\\global\\performance_score.xml", &ReadPerformanceScore, nullptr, nullptr},
    {"design\\global\\quirks.xml", &ReadQuirks, nullptr, nullptr},
    {"design\\global\\materials.xml", &ReadCollisionMaterials, nullptr, nullptr},
    {"design\\audio\\voices.xml", &ReadVoices, nullptr, nullptr},
    {"design\\global\\mothershipcoins.xml", &ReadMothershipCoins, nullptr, nullptr},
};
}  // namespace

namespace KyDesignDataLoader
{
bool QueueLoads(KyGameDesignData& data, KyResourceManager* resources)
{
    KY_ASSERT_GAME_THREAD();
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::GetInstance();
    for (const LoaderEntry& entry : kLoaders)
    {
        DesignLoaderJob* job = new (std::nothrow) DesignLoaderJob(data, resources, entry.reader, entry.completion);
        if (job == nullptr)
            return false;
        if (entry.beforeQueue != nullptr)
            entry.beforeQueue(data);
        if (!creator->QueueTask(creator->GetDefaultQueue(), job, entry.path))
        {
            KyLog(kLogError, g_logChannelDefault, "KyDesignDataLoader::QueueLoads", "Failed to queue loader of '%s'",
                  entry.path);
            // Nothing will complete this load: undo what was done before queueing.
            if (entry.completion != nullptr)
                entry.completion(data);
            return false;
        }
    }
    return true;
}

void StartUp(KyResourceManager* resources)
{
    KY_ASSERT_GAME_THREAD();
    if (g_ownedDesignData != nullptr)
        return;
    KyEngineVerifyLoadData::Create();
    g_ownedDesignData = new KyGameDesignData();
    KyGameDesignData::SetInstance(g_ownedDesignData);
    // The collision component finds the game's materials through the library's own instance.
    if (KyCollisionMaterialLibrary::GetInstance() == nullptr)
        KyCollisionMaterialLibrary::SetInstance(g_ownedDesignData->GetCollisionMaterialLibrary());
    QueueLoads(*g_ownedDesignData, resources);
}

void ShutDown()
{
    KY_ASSERT_GAME_THREAD();
    if (g_ownedDesignData == nullptr)
        return;
    // The loader jobs write into the design data: none may outlive it.
    if (KyAsyncResourceCreator* creator = KyAsyncResourceCreator::PeekInstance())
        creator->WaitUntilIdle();
    KyGameDesignData::SetInstance(nullptr);
    if (KyCollisionMaterialLibrary::GetInstance() == g_ownedDesignData->GetCollisionMaterialLibrary())
        KyCollisionMaterialLibrary::SetInstance(nullptr);
    delete g_ownedDesignData;
    g_ownedDesignData = nullptr;
    KyEngineVerifyLoadData::Destroy();
}
}  // namespace KyDesignDataLoader
