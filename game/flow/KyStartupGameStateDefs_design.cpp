/*
 * Fills one KyGameDesignData from two tables of design files. QueueDesignLoads walks the table of
 * a step on the game thread: for each row it runs the optional hook, then queues a DesignJob,
 * whose reader fills its part of the data on the worker and whose completion finishes the part on
 * the game thread. Many hooks raise a flag that a completion lowers again. Table order is queue
 * order and some readers use what earlier ones loaded, so the vocabulary step has to be queued
 * before the other. The job bodies for the video metadata and the timed wait are here too.
 */
#include "game/flow/KyStartupGameStateDefs.h"

#include <new>
#include <vector>

#include "engine/core/KyAssert.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyTimer.h"
#include "game/actors/KyAiDirectorComponent.h"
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
#include "game/data/KyGameObjectiveDataManager.h"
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
#include "game/online/KyGameServices.h"
#include "game/flow/KyGameManager.h"
#include "game/data/KyLevelLibrary.h"
#include "game/data/KyLevelPlaylist_local.h"
#include "game/data/KyLevelPlaylistLibrary.h"
#include "game/data/KyMissionObjectiveDataManager.h"
#include "game/data/KyStoryLibrary.h"
#include "game/objective/KyGameObjectiveManager.h"
#include "game/data/KyArmoryLibrary.h"
#include "game/data/KyStatModifierDataManager.h"

namespace KyStartupGameStateDefs
{
namespace
{
// One design file's job: the reader on the worker, the completion on the game thread.
class DesignJob : public KyAsyncResourceCreator::ResourceCreator
{
public:
    using Reader = void (*)(KyGameDesignData& data, KyResourceManager* resources, const char* path);
    using Completion = void (*)(KyGameDesignData& data);

    // The job keeps a reference and a plain pointer, so the design data and the resource manager
    // must outlive every job still in the queue. The completion may be null; the reader is called
    // without a check.
    DesignJob(KyGameDesignData& data, KyResourceManager* resources, Reader reader, Completion completion)
        : m_data(data), m_resources(resources), m_reader(reader), m_completion(completion)
    {
    }
    // Readers return void, so the job carries no result: a completion can't learn from it whether
    // the file was read.
    void Create(const char* name) override { m_reader(m_data, m_resources, name); }
    void OnCreated(const char*) override
    {
        // Null for rows with nothing to do after the read, such as the gore library.
        if (m_completion != nullptr)
            m_completion(m_data);
    }

private:
    KyGameDesignData& m_data;
    // Handed to the readers as it is; ReadCollisionMaterials is the one that tests it for null,
    // because it needs a reference.
    KyResourceManager* m_resources;
    Reader m_reader;
    Completion m_completion;
};

// One row of a load table. With plain function pointers and string literals the tables are
// constant, and the path stays valid for as long as a job waits in the queue.
struct DesignEntry
{
    // Not necessarily a file: the objective playlists row gives a folder that its reader ignores,
    // so there the path serves just as the job's name and in the error log.
    const char* path;
    DesignJob::Reader reader;
    // QueueDesignLoads also calls this when the job could not be queued, so it must cope with a
    // library that nothing was read into. It then runs in full: for the level playlists that means
    // registering patrol ids as well as ending the owner check.
    DesignJob::Completion completion;
    // Called on the game thread just before the job is queued.
    DesignJob::Completion beforeQueue;
};

// Most design files are one serializer call into one part of the design
// data. The libraries that the game may look at while they are read are
// marked loading until the game thread sees the read finish; some are cleared
// first so that a reload starts empty.
template <auto Getter, auto Load>
void DesignReadInto(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    // Getter and Load are template arguments, so each pair becomes its own function with the plain
    // Reader signature. Load has to take path, resources and target in that order; loaders with
    // another order, more arguments or a member Load get a hand-written reader below.
    Load(path, resources, (data.*Getter)());
}
// Run as a beforeQueue hook, so the flag is up before the worker can start on the library. A row
// using it needs a completion that lowers the flag, otherwise the library stays marked as loading.
template <auto Getter>
void DesignBegin(KyGameDesignData& data)
{
    (data.*Getter)()->SetLoading(true);
}
// The flag goes up before the contents go, so the library is already marked when it turns empty.
// Clearing belongs in the hook: once the job is queued, it could wipe entries the worker has just
// read.
template <auto Getter>
void DesignBeginCleared(KyGameDesignData& data)
{
    (data.*Getter)()->SetLoading(true);
    (data.*Getter)()->Clear();
}
// Turns the library's owner check on for the span of its load. The completion has to turn it off
// again, through DesignOwnerCheckDone or, for the level playlists, LevelPlaylistsLoaded.
template <auto Getter>
void DesignOwnerCheck(KyGameDesignData& data)
{
    (data.*Getter)()->SetOwnerCheck(true);
}
template <auto Getter>
void DesignOwnerCheckDone(KyGameDesignData& data)
{
    (data.*Getter)()->SetOwnerCheck(false);
}
// The counterpart of both DesignBegin and DesignBeginCleared; it lowers the flag and leaves the
// contents alone.
template <auto Getter>
void DesignDone(KyGameDesignData& data)
{
    (data.*Getter)()->SetLoading(false);
}

// Short names for getters used as template arguments. Using the same constant for a row's hook and
// completion keeps the pair on one library.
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
    data.GetLevelPlaylistLibrary()->SetOwnerCheck(false);
    // Registered from the completion, so the shared id registry is written on the game thread; the
    // AI settings and the status effects add their ids to the same registry in the same way.
    data.GetLevelPlaylistLibrary()->RegisterPatrolIds(*data.GetIdRegistry());
}

// The category ids come from the settings object and so have to wait for its reader; the brain ids
// are registered through a static call that is given the registry alone.
void AiSettingsLoaded(KyGameDesignData& data)
{
    data.GetAiDirectorSettings()->RegisterCategoryIds(*data.GetIdRegistry());
    KyAiDirectorComponent::RegisterAiBrainIds(*data.GetIdRegistry());
}

// Needs its own reader because the serializer is an object, here living for one call, and its Load
// takes a fourth argument that selects what to load.
void ReadArmory(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyArmorySerializer serializer;
    serializer.Load(path, resources, data.GetArmoryLibrary(), kArmoryAll);
}

// The objective playlists that the default level playlist names; the level
// playlists are read earlier in the same queue.
void ReadObjectivePlaylists(KyGameDesignData& data, KyResourceManager* resources, const char*)
{
    // Stays empty when there is no default playlist; the objective loader is still called then,
    // with no names.
    std::vector<KyStringFixed<64>> names;
    if (const KyLevelPlaylist* playlist = data.GetLevelPlaylistLibrary()->GetDefaultPlaylist())
        names = playlist->GetObjectivePlaylists();
    KyGameObjectiveReader::LoadObjectivePlaylists(names, resources, data.GetObjectiveDataManager());
}

// The loader takes the resources before the path, so DesignReadInto can't call it.
void ReadLevelPlaylists(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyLevelPlaylistLibrarySerializer::LoadPlaylistLibrary(resources, path, data.GetLevelPlaylistLibrary());
}

// Reads in three stages: the config, then the chunk metadata, then the prefab metadata. The last
// two are given no path, just the library that the config stage was given, so the order must stay.
// A failed stage is logged and the later ones are skipped; the row's completion still ends the
// owner check.
void ReadLevelLibrary(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyLevelLibrary* library = data.GetLevelLibrary();
    constexpr const char* kFunction = "KyStartupGameStateDefs::LoadLevelLibrary::Create";
    if (!KyLevelLibrarySerializer::LoadConfig(resources, path, library))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to load level library config file.");
        return;
    }
    if (!KyLevelLibrarySerializer::LoadChunkMetadata(resources, library))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to load level library chunk data files.");
        return;
    }
    if (!KyLevelLibrarySerializer::LoadPrefabMetadata(resources, library))
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to load level library prefab data files.");
}

// The library loads itself through a member function, which the Load argument of DesignReadInto
// can't express.
void ReadDeathInfo(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    data.GetDeathStateInfoLibrary()->Load(path, resources);
}

void ReadSettings(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    // Resources come first here and for the guide settings, the reverse of the death info
    // library's Load.
    data.GetGlobalSettings()->Load(resources, path);
}

// The reader only fills the settings object; the running game takes the values over here, on the
// game thread. Without a game manager nothing is applied.
void SettingsLoaded(KyGameDesignData&)
{
    if (KyGameManager* game = KyGameManager::PeekInstance())
        game->ApplyGlobalSettings();
}

// The objective loads: the stores are pending from their queueing; once the
// playlists are in, the objective manager collects the templates' preload names.
void ObjectivesBegin(KyGameDesignData& data)
{
    // Both flags go up with the objective data row, although the playlists are read by the row
    // after it, so the playlists already count as pending before their own job is queued.
    data.GetObjectiveDataManager()->SetObjectiveLoadPending(true);
    data.GetObjectiveDataManager()->SetPlaylistLoadPending(true);
}

// Ends what ObjectivesBegin started. With an objective manager this function leaves both pending
// flags alone and passes control to the manager.
void ObjectivePlaylistsLoaded(KyGameDesignData& data)
{
    if (KyGameObjectiveManager* objectives = KyGameServices::Get().m_objectiveManager)
        objectives->CollectPreloadTemplateNames();
    else
    {
        // Without a manager there are no preload names to collect, so both flags are lowered
        // directly.
        data.GetObjectiveDataManager()->SetObjectiveLoadPending(false);
        data.GetObjectiveDataManager()->SetPlaylistLoadPending(false);
    }
}

// Hook and completion sit on the same row, so a job that can't be queued has its pending mark
// removed as well.
void MissionObjectivesBegin(KyGameDesignData& data) { data.GetMissionObjectiveDataManager()->SetLoadPending(); }
void MissionObjectivesLoaded(KyGameDesignData& data) { data.GetMissionObjectiveDataManager()->ClearLoadPending(); }

void StatusEffectsLoaded(KyGameDesignData& data)
{
    data.GetStatusEffectLibrary()->SetLoading(false);
    // Follows the read because the ids are registered from the library's own effects.
    data.GetStatusEffectLibrary()->RegisterNetworkIds(*data.GetIdRegistry());
}

// The flag is lowered here on the worker, whereas the other libraries' loading flags are lowered
// by completions on the game thread.
void ReadDecals(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    KyDecalLibrarySerializer::Load(path, resources, data.GetDecalLibrary());
    // The decal library is released as soon as its reader is done.
    data.GetDecalLibrary()->SetLoading(false);
}

void ReadGuide(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    data.GetGuideSettings()->Load(resources, path);
}

void ReadCollisionMaterials(KyGameDesignData& data, KyResourceManager* resources, const char* path)
{
    // The loader takes a reference, so a null resource manager has to be caught before it is
    // dereferenced; the material library is then left as it was.
    if (resources != nullptr)
        data.GetCollisionMaterialLibrary()->LoadMaterialsFile(*resources, path);
}

// The order matters: the stat, level modifier and gore vocabularies come
// before every reader that uses them.
const DesignEntry kDesignStep5[] = {
    {"design\\global\\modifiers.xml",
     &DesignReadInto<&KyGameDesignData::GetStatModifierDataManager, &KyStatModifierDataSerializer::LoadModifierData>,
     &DesignDone<kStatModifiers>, &DesignBegin<kStatModifiers>},
    {"design\\global\\level_modifiers.xml",
     &DesignReadInto<&KyGameDesignData::GetLevelModifierDataManager, &KyLevelModifierDataSerializer::LoadLevelModifierData>,
     nullptr, nullptr},
    {"design\\global\\gore.xml", &DesignReadInto<&KyGameDesignData::GetGoreLibrary, &KyGoreLibrarySerializer::Load>, nullptr,
     nullptr},
    {"design\\playlists\\level", &ReadLevelPlaylists, &LevelPlaylistsLoaded, &DesignOwnerCheck<kLevelPlaylists>},
};

// Step 6: everything else, once the vocabularies above are in place.
const DesignEntry kDesignStep6[] = {
    {"design\\level\\levellibrary.xml", &ReadLevelLibrary, &DesignOwnerCheckDone<kLevelLibrary>, &DesignOwnerCheck<kLevelLibrary>},
    {"design\\global\\settings.xml", &ReadSettings, &SettingsLoaded, nullptr},
    {"design\\global\\buffs.xml", &DesignReadInto<&KyGameDesignData::GetBuffLibrary, &KyBuffLibraryReader::Load>, nullptr,
     nullptr},
    {"design\\global\\lifeforms.xml",
     &DesignReadInto<&KyGameDesignData::GetLifeformLibrary, &KyLifeformLibrarySerializer::Load>, nullptr, nullptr},
    {"design\\global\\deathinfo.xml", &ReadDeathInfo, &DesignDone<kDeathInfo>, &DesignBegin<kDeathInfo>},
    {"design\\global\\decals.xml", &ReadDecals, nullptr, nullptr},
    {"design\\global\\relics.xml", &DesignReadInto<&KyGameDesignData::GetRelicLibrary, &KyRelicLibraryReader::Load>, nullptr,
     nullptr},
    {"design\\playlists\\story\\story.xml",
     &DesignReadInto<&KyGameDesignData::GetStoryLibrary, &KyStoryLibraryReader::LoadPlaylist>, nullptr, nullptr},
    {"design\\global\\ai.xml", &DesignReadInto<&KyGameDesignData::GetAiDirectorSettings, &KyAiDirectorReader::LoadSettings>,
     &AiSettingsLoaded, nullptr},
    {"design\\global\\guide.xml", &ReadGuide, nullptr, nullptr},
    {"design\\global\\armory.xml", &ReadArmory, &DesignDone<kArmory>, &DesignBeginCleared<kArmory>},
    {"design\\global\\status.xml",
     &DesignReadInto<&KyGameDesignData::GetStatusEffectLibrary, &KyStatusEffectSerializer::LoadEffectLibrary>,
     &StatusEffectsLoaded, &DesignBegin<&KyGameDesignData::GetStatusEffectLibrary>},
    {"design\\global\\weather.xml", &DesignReadInto<kWeather, &KyWeatherSerializer::Load>, &DesignDone<kWeather>,
     &DesignBeginCleared<kWeather>},
    {"design\\global\\hazard.xml", &DesignReadInto<kHazards, &KyHazardSerializer::Load>, &DesignDone<kHazards>,
     &DesignBeginCleared<kHazards>},
    {"design\\global\\destructibles.xml", &DesignReadInto<kDestructibles, &KyDestructibleSerializer::Load>,
     &DesignDone<kDestructibles>, &DesignBeginCleared<kDestructibles>},
    {"design\\global\\objectives.xml",
     &DesignReadInto<&KyGameDesignData::GetObjectiveDataManager, &KyGameObjectiveReader::LoadObjectiveData>, nullptr,
     &ObjectivesBegin},
    {"design\\playlists\\objective\\", &ReadObjectivePlaylists, &ObjectivePlaylistsLoaded, nullptr},
    {"design\\global\\missionobjectives.xml",
     &DesignReadInto<&KyGameDesignData::GetMissionObjectiveDataManager, &KyMissionObjectiveDataReader::Load>,
     &MissionObjectivesLoaded, &MissionObjectivesBegin},
    {"design\\global\\score.xml", &DesignReadInto<&KyGameDesignData::GetScoreDataManager, &KyScoreDataReader::LoadScoreData>,
     nullptr, nullptr},
    {"design\\global\\loot.xml", &DesignReadInto<&KyGameDesignData::GetLootDataManager, &KyLootDataSerializer::LoadLootData>,
     nullptr, nullptr},
    {"design\\global\\level_modifier_chances.xml",
     &DesignReadInto<&KyGameDesignData::GetLevelModifierChanceDataManager,
               &KyLevelModifierChanceDataSerializer::LoadLevelModifierChanceData>,
     nullptr, nullptr},
    {"design\\global\\powerups.xml",
     &DesignReadInto<&KyGameDesignData::GetPowerupDataManager, &KyPowerupDataSerializer::LoadPowerupData>, nullptr, nullptr},
    {"design\\global\\rewards.xml",
     &DesignReadInto<&KyGameDesignData::GetRewardDataManager, &KyRewardDataSerializer::LoadRewardData>, nullptr, nullptr},
    {"design\\global\\droprates.xml",
     &DesignReadInto<&KyGameDesignData::GetDropRateDataManager, &KyDropRateDataSerializer::LoadDropRateData>, nullptr,
     nullptr},
    {"design\\global\\performance_score.xml",
     &DesignReadInto<&KyGameDesignData::GetPerformanceScoreDataManager,
               &KyPerformanceScoreDataSerializer::LoadPerformanceScoreData>,
     nullptr, nullptr},
    {"design\\global\\quirks.xml",
     &DesignReadInto<&KyGameDesignData::GetQuirksDataManager, &KyQuirksDataSerializer::LoadQuirksData>, nullptr, nullptr},
    {"design\\global\\materials.xml", &ReadCollisionMaterials, nullptr, nullptr},
    {"design\\audio\\voices.xml",
     &DesignReadInto<&KyGameDesignData::GetVoiceLibrary, &KyVoiceLibrarySerializer::LoadVoiceBanks>, nullptr, nullptr},
    {"design\\global\\mothershipcoins.xml",
     &DesignReadInto<&KyGameDesignData::GetMothershipCoinSettings, &KyMothershipCoinSettingsSerializer::Load>, nullptr,
     nullptr},
};
}  // namespace

// Queues every row of one step and stops at the first failure. Rows before it stay queued and
// still complete, rows after it are never prepared or queued: if gore.xml, the third row, is
// refused, the two modifier files still load and the level playlists are not touched.
bool QueueDesignLoads(int32_t step, KyGameDesignData& data, KyResourceManager* resources)
{
    // The hooks change libraries directly and a completion may run from here too, both of which
    // belong on the game thread.
    KY_ASSERT_GAME_THREAD();
    // Any step other than kDesignStepVocabularies selects the second table.
    const DesignEntry* entries = step == kDesignStepVocabularies ? kDesignStep5 : kDesignStep6;
    // The pointer above no longer knows the array's length, so the count must be chosen by the
    // same test: 4 rows for the vocabularies, 29 for the rest.
    const size_t count = step == kDesignStepVocabularies ? std::size(kDesignStep5) : std::size(kDesignStep6);
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::GetInstance();
    for (size_t i = 0; i < count; ++i)
    {
        const DesignEntry& entry = entries[i];
        DesignJob* job = new (std::nothrow) DesignJob(data, resources, entry.reader, entry.completion);
        // Tested before the hook runs, so a failed allocation leaves no flag raised and no library
        // cleared for this row.
        if (job == nullptr)
            return false;
        // Has to come before QueueTask, as the worker may start on the job as soon as it is
        // queued.
        if (entry.beforeQueue != nullptr)
            entry.beforeQueue(data);
        if (!creator->QueueTask(creator->GetDefaultQueue(), job, entry.path))
        {
            KyLog(kLogError, g_logChannelDefault, "KyStartupGameStateDefs::QueueDesignLoads",
                  "Failed to queue loader of '%s'", entry.path);
            // Nothing will complete this load: undo what was done before queueing.
            if (entry.completion != nullptr)
                entry.completion(data);
            return false;
        }
    }
    // True means that all rows were queued, not that anything has been read yet.
    return true;
}

// The metadata goes to KyVideoLibrary through a static call, not into KyGameDesignData.
void LoadVideoLibrary::Create(const char* name) { KyVideoLibrary::LoadVideoMetadata(name, m_resources); }

// Holds the worker until m_minimumSeconds have passed since m_startSeconds, so time spent on
// earlier jobs counts towards the wait. With a start of 10.0 and a minimum of 3.0, a job reached
// at 11.2 waits about 1.8 seconds and one reached at 13.5 returns at once.
void Delay::Create(const char*)
{
    // The monotonic clock: a change of the calendar clock (or a clock set
    // back) neither shortens nor stretches the wait.
    // A quit asked for meanwhile ends the wait: the shutdown waits for this
    // queue to be idle.
    IKyClock* clock = KyTimer::GetClock();
    // May be null; the wait then runs to its end, with no quit request to look for.
    KyEngine* engine = KyEngine::GetInstance();
    // Both conditions are tested again after each sleep of 16 ms, so the wait can overrun by about
    // one sleep and a quit is noticed with about the same delay.
    while (clock->NowSeconds() - m_startSeconds < m_minimumSeconds && (engine == nullptr || !engine->IsQuitRequested()))
        clock->SleepMs(16);
}
}  // namespace KyStartupGameStateDefs
