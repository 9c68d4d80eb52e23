/*
 * Creates the game's design data and fills it from the design files in the background. StartUp
 * makes the data object and queues one job for each row of the loader table, in table order. A
 * job's reader fills its part of the data on the worker, and its completion, where the row has
 * one, finishes up on the game thread. A last job starts the check of the entity templates. The
 * jobs refer to the data without owning it, so ShutDown waits for them before deleting it.
 */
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
#include "game/flow/KyStartupGameStateDefs.h"
#include "game/level/KyLevelLibrary.h"
#include "game/level/KyLevelPlaylist.h"
#include "game/level/KyLevelPlaylistLibrary.h"
#include "game/mission/KyStoryLibrary.h"
#include "game/profile/KyArmoryLibrary.h"
#include "game/profile/KyStatModifierDataManager.h"

namespace
{
// Owned here from StartUp to ShutDown, and its being set is what marks the data as started. Both
// functions run on the game thread, so it needs no lock.
KyGameDesignData* g_ownedDesignData = nullptr;

// One design file's job: the reader on the worker, the completion on the game thread.
class DesignLoaderJob : public KyAsyncResourceCreator::ResourceCreator
{
public:
    using Reader = void (*)(KyGameDesignData& data, KyResourceManager* resources, const char* path);
    using Completion = void (*)(KyGameDesignData& data);

    // Takes plain function pointers, so a reader gets everything it needs through its arguments
    // and the table can be constant. The completion may be null; the reader may not, since Create
    // calls it unchecked.
    DesignLoaderJob(KyGameDesignData& data, KyResourceManager* resources, Reader reader, Completion completion)
        : m_data(data), m_resources(resources), m_reader(reader), m_completion(completion)
    {
    }
    // The name is the path the job was queued with, so the job does not store it. A reader returns
    // nothing, so the completion cannot tell a failed read from a good one and must cope with a
    // library that stayed empty.
    void Create(const char* name) override { m_reader(m_data, m_resources, name); }
    void OnCreated(const char*) override
    {
        if (m_completion != nullptr)
            m_completion(m_data);
    }

private:
    // Not owned: the data object has to outlive every queued job.
    KyGameDesignData& m_data;
    KyResourceManager* m_resources;
    Reader m_reader;
    Completion m_completion;
};

// Queued after every design file. Its completion runs on the game thread
// once every design file before it has completed, and queues the
// verification of the entity templates those files name: the last start-up
// job, so the session version covers the templates too.
class EntityVerifyStep : public KyAsyncResourceCreator::ResourceCreator
{
public:
    EntityVerifyStep(KyGameDesignData& data, KyResourceManager* resources) : m_data(data), m_resources(resources) {}
    // There is nothing to read; the job exists for its place in the queue and for its completion.
    void Create(const char*) override {}
    void OnCreated(const char*) override { KyStartupGameStateDefs::QueueEntityVerifyData(m_data, m_resources); }

private:
    KyGameDesignData& m_data;
    KyResourceManager* m_resources;
};

// One row of the loader table. Its calls run in the order beforeQueue, reader, completion. A row
// whose beforeQueue raises a loading flag needs a completion that lowers it, or the library would
// count as loading for good.
struct LoaderEntry
{
    // Handed to the reader as it stands. It need not name a file: the row for the objective
    // playlists has a folder, which its reader ignores.
    const char* path;
    DesignLoaderJob::Reader reader;
    // Null where nothing is left to do on the game thread after the read.
    DesignLoaderJob::Completion completion;
    // Called on the game thread just before the job is queued.
    DesignLoaderJob::Completion beforeQueue;
};

// Most design files are one serializer call into one part of the design
// data. The libraries that the game may look at while they are read are
// marked loading until the game thread sees the read finish; some are cleared
// first so that a reload starts empty.
template <auto Getter, auto Load>
void ReadInto(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    // Getter and Load are fixed at compile time, so each pair yields a plain function that fits
    // Reader. For the buffs row this becomes KyBuffLibraryReader::Load(path, resources,
    // data.GetBuffLibrary()), with the result dropped. Load has to take its arguments in this
    // order; functions that differ get a reader of their own below.
    Load(path, resources, (data.*Getter)());
}
// Runs before the job is queued, so the worker does not start filling a library that is still
// marked as ready.
template <auto Getter>
void BeginLoading(KyGameDesignData& data)
{
    (data.*Getter)()->SetLoading(true);
}
// The flag goes up first, so the library is not emptied while it still counts as ready. Both steps
// are done before the job is queued, so the reader finds an empty library.
template <auto Getter>
void BeginLoadingCleared(KyGameDesignData& data)
{
    (data.*Getter)()->SetLoading(true);
    (data.*Getter)()->Clear();
}
// Serves as a completion, and QueueLoads also calls it to lower the flag when a job could not be
// queued.
template <auto Getter>
void LoadingDone(KyGameDesignData& data)
{
    (data.*Getter)()->SetLoading(false);
}

// Short names for the getters that table rows use repeatedly. The begin and done functions of a
// row must name the same library, or one flag would go up and another come down.
constexpr auto kStatModifiers = &KyGameDesignData::GetStatModifierDataManager;
constexpr auto kArmory = &KyGameDesignData::GetArmoryLibrary;
constexpr auto kLevelPlaylists = &KyGameDesignData::GetLevelPlaylistLibrary;
constexpr auto kLevelLibrary = &KyGameDesignData::GetLevelLibrary;
constexpr auto kDeathInfo = &KyGameDesignData::GetDeathStateInfoLibrary;
constexpr auto kWeather = &KyGameDesignData::GetWeatherLibrary;
constexpr auto kHazards = &KyGameDesignData::GetHazardLibrary;
constexpr auto kDestructibles = &KyGameDesignData::GetDestructibleLibrary;

// The playlists' patrols travel as one-byte ids: every machine numbers them
// the same way once the playlists are read.
void LevelPlaylistsLoaded(KyGameDesignData& data)
{
    data.GetLevelPlaylistLibrary()->SetLoading(false);
    // The ids follow from the playlists that were read, so this belongs in the completion and
    // cannot move to beforeQueue.
    data.GetLevelPlaylistLibrary()->RegisterPatrolIds(*data.GetIdRegistry());
}

void AiSettingsLoaded(KyGameDesignData& data)
{
    // The category ids go into the same registry as the patrol and status effect ids. This row
    // raises no loading flag, so there is none to lower.
    data.GetAiDirectorSettings()->RegisterCategoryIds(*data.GetIdRegistry());
}

void ReadArmory(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    // The serializer is an object that lives for this one read. Its Load is a member function with
    // a fourth argument, so ReadInto does not fit.
    KyArmorySerializer serializer;
    serializer.Load(path, resources, data.GetArmoryLibrary(), kArmoryAll);
}

// The objective playlists that the default level playlist names; the level
// playlists are read earlier in the same queue.
void ReadObjectivePlaylists(KyGameDesignData& data, KyResourceManager* resources, const char*)
{
    // Without a default playlist the list stays empty and the loader is still called with it. The
    // row has to stay below the one for the level playlists: any earlier, the library would have
    // no default playlist to ask.
    std::vector<KyStringFixed<64>> names;
    if (const KyLevelPlaylist* playlist = data.GetLevelPlaylistLibrary()->GetDefaultPlaylist())
        names = playlist->GetObjectivePlaylists();
    KyGameObjectiveReader::LoadObjectivePlaylists(names, resources, data.GetObjectiveDataManager());
}

void ReadLevelPlaylists(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    // The resource manager comes first in this call, which is why the row does not go through
    // ReadInto.
    KyLevelPlaylistLibrarySerializer::LoadPlaylistLibrary(resources, path, data.GetLevelPlaylistLibrary());
}

void ReadLevelLibrary(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyLevelLibrary* library = data.GetLevelLibrary();
    // Chunk and prefab metadata are loaded only on top of a config that was read. The early return
    // does not touch the completion, so LoadingDone can still lower the flag after a failure.
    if (!KyLevelLibrarySerializer::LoadConfig(resources, path, library))
    {
        KyLog(kLogError, g_logChannelDefault, "KyStartupGameStateDefs::LoadLevelLibrary::Create",
              "Failed to load level library config file.");
        return;
    }
    KyLevelLibrarySerializer::LoadChunkMetadata(resources, library);
    KyLevelLibrarySerializer::LoadPrefabMetadata(resources, library);
}

void ReadDeathInfo(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    // Load empties the templates itself, so this row uses BeginLoading and not the clearing form.
    data.GetDeathStateInfoLibrary()->Load(path, resources);
}

void ReadSettings(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    data.GetGlobalSettings()->Load(resources, path);
}

void StatusEffectsLoaded(KyGameDesignData& data)
{
    // As with the level playlists, the flag drops just before the ids are registered. Both happen
    // within one call on the game thread, so other game thread code cannot run in between and see
    // effects without ids.
    data.GetStatusEffectLibrary()->SetLoading(false);
    data.GetStatusEffectLibrary()->RegisterNetworkIds(*data.GetIdRegistry());
}

void ReadDecals(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    // No beforeQueue raises this library's flag: it is constructed with the flag up, and the flag
    // is atomic, so the worker may lower it. On a repeated load the old templates are still there
    // and AddTemplate refuses their ids.
    KyDecalLibrarySerializer::Load(path, resources, data.GetDecalLibrary());
    // The decal library is released as soon as its reader is done.
    data.GetDecalLibrary()->SetLoading(false);
}

void ReadGuide(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    data.GetGuideSettings()->Load(resources, path);
}

void ReadVideos(KyGameDesignData&, KyResourceManager* resources, const char* path)
{
    // The video metadata is kept outside the design data, so that argument has no use here.
    KyVideoLibrary::LoadVideoMetadata(path, resources);
}

void ReadCollisionMaterials(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    // LoadMaterialsFile takes the resource manager by reference, so null has to be caught here;
    // the materials are then skipped without a log entry.
    if (resources != nullptr)
        data.GetCollisionMaterialLibrary()->LoadMaterialsFile(*resources, path);
}

// The order matters: the stat, level modifier and gore vocabularies come
// before every reader that uses them.
const LoaderEntry kLoaders[] = {
    {"design\\video\\video.xml", &ReadVideos, nullptr, nullptr},
    {"design\\global\\modifiers.xml",
     &ReadInto<&KyGameDesignData::GetStatModifierDataManager, &KyStatModifierDataSerializer::LoadModifierData>,
     &LoadingDone<kStatModifiers>, &BeginLoading<kStatModifiers>},
    {"design\\global\\level_modifiers.xml",
     &ReadInto<&KyGameDesignData::GetLevelModifierDataManager, &KyLevelModifierDataSerializer::LoadLevelModifierData>,
     nullptr, nullptr},
    {"design\\global\\gore.xml", &ReadInto<&KyGameDesignData::GetGoreLibrary, &KyGoreLibrarySerializer::Load>, nullptr,
     nullptr},
    {"design\\playlists\\level", &ReadLevelPlaylists, &LevelPlaylistsLoaded, &BeginLoading<kLevelPlaylists>},
    {"design\\level\\levellibrary.xml", &ReadLevelLibrary, &LoadingDone<kLevelLibrary>, &BeginLoading<kLevelLibrary>},
    {"design\\global\\settings.xml", &ReadSettings, nullptr, nullptr},
    {"design\\global\\buffs.xml", &ReadInto<&KyGameDesignData::GetBuffLibrary, &KyBuffLibraryReader::Load>, nullptr,
     nullptr},
    {"design\\global\\lifeforms.xml",
     &ReadInto<&KyGameDesignData::GetLifeformLibrary, &KyLifeformLibrarySerializer::Load>, nullptr, nullptr},
    {"design\\global\\deathinfo.xml", &ReadDeathInfo, &LoadingDone<kDeathInfo>, &BeginLoading<kDeathInfo>},
    {"design\\global\\decals.xml", &ReadDecals, nullptr, nullptr},
    {"design\\global\\relics.xml", &ReadInto<&KyGameDesignData::GetRelicLibrary, &KyRelicLibraryReader::Load>, nullptr,
     nullptr},
    {"design\\playlists\\story\\story.xml",
     &ReadInto<&KyGameDesignData::GetStoryLibrary, &KyStoryLibraryReader::LoadPlaylist>, nullptr, nullptr},
    {"design\\global\\ai.xml", &ReadInto<&KyGameDesignData::GetAiDirectorSettings, &KyAiDirectorReader::LoadSettings>,
     &AiSettingsLoaded, nullptr},
    {"design\\global\\guide.xml", &ReadGuide, nullptr, nullptr},
    {"design\\global\\armory.xml", &ReadArmory, &LoadingDone<kArmory>, &BeginLoadingCleared<kArmory>},
    {"design\\global\\status.xml",
     &ReadInto<&KyGameDesignData::GetStatusEffectLibrary, &KyStatusEffectSerializer::LoadEffectLibrary>,
     &StatusEffectsLoaded, &BeginLoading<&KyGameDesignData::GetStatusEffectLibrary>},
    {"design\\global\\weather.xml", &ReadInto<kWeather, &KyWeatherSerializer::Load>, &LoadingDone<kWeather>,
     &BeginLoadingCleared<kWeather>},
    {"design\\global\\hazard.xml", &ReadInto<kHazards, &KyHazardSerializer::Load>, &LoadingDone<kHazards>,
     &BeginLoadingCleared<kHazards>},
    {"design\\global\\destructibles.xml", &ReadInto<kDestructibles, &KyDestructibleSerializer::Load>,
     &LoadingDone<kDestructibles>, &BeginLoadingCleared<kDestructibles>},
    {"design\\global\\objectives.xml",
     &ReadInto<&KyGameDesignData::GetObjectiveDataManager, &KyGameObjectiveReader::LoadObjectiveData>, nullptr,
     nullptr},
    {"design\\playlists\\objective\\", &ReadObjectivePlaylists, nullptr, nullptr},
    {"design\\global\\missionobjectives.xml",
     &ReadInto<&KyGameDesignData::GetMissionObjectiveDataManager, &KyMissionObjectiveDataReader::Load>, nullptr,
     nullptr},
    {"design\\global\\score.xml", &ReadInto<&KyGameDesignData::GetScoreDataManager, &KyScoreDataReader::LoadScoreData>,
     nullptr, nullptr},
    {"design\\global\\loot.xml", &ReadInto<&KyGameDesignData::GetLootDataManager, &KyLootDataSerializer::LoadLootData>,
     nullptr, nullptr},
    {"design\\global\\level_modifier_chances.xml",
     &ReadInto<&KyGameDesignData::GetLevelModifierChanceDataManager,
               &KyLevelModifierChanceDataSerializer::LoadLevelModifierChanceData>,
     nullptr, nullptr},
    {"design\\global\\powerups.xml",
     &ReadInto<&KyGameDesignData::GetPowerupDataManager, &KyPowerupDataSerializer::LoadPowerupData>, nullptr, nullptr},
    {"design\\global\\rewards.xml",
     &ReadInto<&KyGameDesignData::GetRewardDataManager, &KyRewardDataSerializer::LoadRewardData>, nullptr, nullptr},
    {"design\\global\\droprates.xml",
     &ReadInto<&KyGameDesignData::GetDropRateDataManager, &KyDropRateDataSerializer::LoadDropRateData>, nullptr,
     nullptr},
    {"design\\global\\performance_score.xml",
     &ReadInto<&KyGameDesignData::GetPerformanceScoreDataManager,
               &KyPerformanceScoreDataSerializer::LoadPerformanceScoreData>,
     nullptr, nullptr},
    {"design\\global\\quirks.xml",
     &ReadInto<&KyGameDesignData::GetQuirksDataManager, &KyQuirksDataSerializer::LoadQuirksData>, nullptr, nullptr},
    {"design\\global\\materials.xml", &ReadCollisionMaterials, nullptr, nullptr},
    {"design\\audio\\voices.xml",
     &ReadInto<&KyGameDesignData::GetVoiceLibrary, &KyVoiceLibrarySerializer::LoadVoiceBanks>, nullptr, nullptr},
    {"design\\global\\mothershipcoins.xml",
     &ReadInto<&KyGameDesignData::GetMothershipCoinSettings, &KyMothershipCoinSettingsSerializer::Load>, nullptr,
     nullptr},
};
}  // namespace

namespace KyDesignDataLoader
{
// Queues the table row by row, then the verification step. When a row fails, the rows before it
// stay queued, while those after it and the verification step are not queued at all. A failure at
// the third row, for instance, leaves the video and stat modifier jobs in place.
bool QueueLoads(KyGameDesignData& data, KyResourceManager* resources)
{
    KY_ASSERT_GAME_THREAD();
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::GetInstance();
    for (const LoaderEntry& entry : kLoaders)
    {
        // Allocated before beforeQueue runs, so a failed allocation returns with this row's
        // library unmarked and nothing to undo.
        DesignLoaderJob* job = new (std::nothrow) DesignLoaderJob(data, resources, entry.reader, entry.completion);
        if (job == nullptr)
            return false;
        // Has to come before QueueTask: the worker may start the job at once, and a later Clear
        // could run into its writing or throw away what it has just read.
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
    // The step ignores its name, so an empty one will do. Its place after the loop matters,
    // because only the order of the queue makes it wait for the design files.
    return creator->QueueTask(creator->GetDefaultQueue(), new (std::nothrow) EntityVerifyStep(data, resources), "");
}

// Returns after queueing, so the libraries may still be empty or partly filled at that point;
// those with a loading flag show when they are ready.
void StartUp(KyResourceManager* resources)
{
    KY_ASSERT_GAME_THREAD();
    // A second call without a ShutDown in between changes nothing and does not queue the files
    // again.
    if (g_ownedDesignData != nullptr)
        return;
    // Has to exist before the first job runs, because readers register their files with it,
    // KyDeathStateInfoLibrary::Load among them.
    KyEngineVerifyLoadData::Create();
    g_ownedDesignData = new KyGameDesignData();
    // Published before the jobs are queued, so code that goes through the instance finds the data
    // object even while its parts are loading.
    KyGameDesignData::SetInstance(g_ownedDesignData);
    // The collision component finds the game's materials through the library's own instance.
    if (KyCollisionMaterialLibrary::GetInstance() == nullptr)
        KyCollisionMaterialLibrary::SetInstance(g_ownedDesignData->GetCollisionMaterialLibrary());
    QueueLoads(*g_ownedDesignData, resources);
}

// Waits for the jobs, withdraws the global pointers, deletes the data and then drops the
// verification data that the readers used. Without a StartUp before it, or when called twice, it
// does nothing.
void ShutDown()
{
    KY_ASSERT_GAME_THREAD();
    if (g_ownedDesignData == nullptr)
        return;
    // The loader jobs write into the design data: none may outlive it.
    if (KyAsyncResourceCreator* creator = KyAsyncResourceCreator::PeekInstance())
        creator->WaitUntilIdle();
    // The global pointers are withdrawn before the object is deleted, so neither is left pointing
    // at freed memory.
    KyGameDesignData::SetInstance(nullptr);
    // StartUp keeps a collision library that was installed earlier, so only the one belonging to
    // this data is withdrawn.
    if (KyCollisionMaterialLibrary::GetInstance() == g_ownedDesignData->GetCollisionMaterialLibrary())
        KyCollisionMaterialLibrary::SetInstance(nullptr);
    delete g_ownedDesignData;
    // Null again, so that a later StartUp builds everything anew.
    g_ownedDesignData = nullptr;
    KyEngineVerifyLoadData::Destroy();
}
}  // namespace KyDesignDataLoader
