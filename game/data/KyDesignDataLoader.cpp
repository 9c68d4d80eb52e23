#include "game/data/KyDesignDataLoader.h"

#include <new>
#include <vector>

#include "engine/core/KyAssert.h"
#include "engine/core/KyLog.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "game/data/KyAiDirectorSettings.h"
#include "game/data/KyArmorySerializer.h"
#include "game/data/KyEngineVerifyLoadData.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameObjectiveReader.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/data/KyGlobalSettings.h"
#include "game/data/KyGoreLibrary.h"
#include "game/data/KyLevelModifierDataSerializer.h"
#include "game/data/KyStatModifierDataSerializer.h"
#include "game/data/KyStatusEffectLibrary.h"
#include "game/data/KyStatusEffectSerializer.h"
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

// The level playlists name the objective playlists that missions use; until
// the level playlists are read at start-up, this is the set that is loaded.
void ReadObjectivePlaylists(KyGameDesignData& data, KyResourceManager* resources, const char*)
{
    const std::vector<KyStringFixed<64>> names = {KyStringFixed<64>("standard.xml")};
    KyGameObjectiveReader::LoadObjectivePlaylists(names, resources, data.GetObjectiveDataManager());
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

// The order matters: the stat, level modifier and gore vocabularies come
// before every reader that uses them.
const LoaderEntry kLoaders[] = {
    {"design\\global\\modifiers.xml", &ReadModifiers, nullptr, nullptr},
    {"design\\global\\level_modifiers.xml", &ReadLevelModifiers, nullptr, nullptr},
    {"design\\global\\gore.xml", &ReadGore, nullptr, nullptr},
    {"design\\global\\settings.xml", &ReadSettings, nullptr, nullptr},
    {"design\\global\\ai.xml", &ReadAiSettings, &AiSettingsLoaded, nullptr},
    {"design\\global\\armory.xml", &ReadArmory, &ArmoryLoaded, &BeginArmory},
    {"design\\global\\status.xml", &ReadStatusEffects, &StatusEffectsLoaded, &BeginStatusEffects},
    {"design\\global\\objectives.xml", &ReadObjectives, nullptr, nullptr},
    {"design\\playlists\\objective\\", &ReadObjectivePlaylists, nullptr, nullptr},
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
    delete g_ownedDesignData;
    g_ownedDesignData = nullptr;
    KyEngineVerifyLoadData::Destroy();
}
}  // namespace KyDesignDataLoader
