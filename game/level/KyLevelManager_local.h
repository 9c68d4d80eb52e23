#pragma once

// The level manager's creation states and loader jobs (private to its files and tests).

#include <cstdint>
#include <vector>

#include "engine/entity/KyBaseEmptyState.h"
#include "game/components/KyStateStack_local.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "game/components/KyGameLayerHold.h"
#include "game/level/KyLevelCreationBackend.h"
#include "game/level/KyLevelManager.h"
#include "game/level/KyLevelUtils.h"
#include "game/level/KyLevel.h"

class IKySessionPauseHost;
class KyGameSessionReplicationManager;

namespace KyLevelManagerDefs
{
// Names the creation machine registers its states under.
constexpr const char* kIdleState = "IdleState";
constexpr const char* kLoadLevelFiles = "LoadLevelFiles";
constexpr const char* kLoadAnimsState = "LoadAnimsState";
constexpr const char* kLoadPrefabsState = "LoadPrefabsState";
constexpr const char* kLoadStoryState = "LoadStoryState";
constexpr const char* kCreateChunksState = "CreateChunksState";
constexpr const char* kErrorState = "ErrorState";

// The game's session link over the game services' session and user managers.
IKyLevelSessionLink* GetDefaultSessionLink();
// The session manager in its roles of pause host and replication owner (null without one).
IKySessionPauseHost* PauseHostOf(KyGameSessionManagerBase* session);
KyGameSessionReplicationManager* ReplicationOf(KyGameSessionManagerBase* session);
// Builds a session message of the type with the body (header included in size).
void WriteSessionHeader(uint8_t* message, uint8_t type, uint32_t size, bool localDelivery);

// True while the default queue of the job creator has work (or there is no creator).
bool IsDefaultQueueBusy();
// Queues a job on the default queue; false (job destroyed) when it cannot.
bool QueueJob(KyAsyncResourceCreator::ResourceCreator* job, const char* path);

class BaseState : public KyBaseEmptyState
{
public:
    explicit BaseState(KyLevelManager* manager) : m_manager(manager) {}

protected:
    KyLevelManager* m_manager;
};

class IdleState : public BaseState
{
public:
    using BaseState::BaseState;
};

class ErrorState : public BaseState
{
public:
    using BaseState::BaseState;
};

class LoadLevelFilesState : public BaseState
{
public:
    explicit LoadLevelFilesState(KyLevelManager* manager);
    ~LoadLevelFilesState() override;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    void OnExit(const char* next) override;

    uint32_t m_seed = 0;
    int32_t m_index = -1;
    std::vector<KyLevelSectionEntry> m_entries;
    KyLevelSectionData* m_loading;
    uint8_t m_loadFailed = 0;

private:
    void QueueLoad(int32_t index);
};

class LoadAnimsState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    void OnExit(const char* next) override;

    std::vector<KyStringFixed<64>> m_files;
    int32_t m_index = -1;
};

class LoadPrefabsState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;

    KyLevelPrefabSerializer* m_serializer = nullptr;
    std::vector<KyStringFixed<64>> m_files;
};

class LoadStoryState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    static void OnStoryFileLoaded(void* state, std::vector<KyStoryAction*>& actions);

    int32_t m_index = -1;
};

class CreateChunksState : public BaseState
{
public:
    using BaseState::BaseState;
    ~CreateChunksState() override;
    void OnEnter(const char* previous) override;
    void Tick(float dt) override;
    void OnExit(const char* next) override;

    static void OnPlaneCreated(void* state, const KyLevelCreatedPlane& plane);
    static void OnError(void* state);

    int32_t m_mapIndex = 0;
    KyLevelPrefabSerializer* m_serializer = nullptr;
    std::vector<KyStringFixed<64>> m_animFiles;
    std::vector<std::vector<KyLevelModifier>> m_entryModifiers;
    std::vector<uint32_t> m_enemyBlacklist;
    std::vector<KyLevelCreatedPlane> m_createdPlanes;
    KyStringFixed<64> m_objectivePlaylist;
    int32_t m_levelType = 0;
    uint32_t m_objectiveSeed = 0;
    int32_t m_objectiveA = 0;
    int32_t m_objectiveB = 0;
    KyColorTransform m_tint;
    int32_t m_sectionIndex = -1;
    uint8_t m_informAdvance = 0;
    uint8_t m_hideLoadingScreen = 0;
    uint8_t m_applyWeather = 0;
    uint8_t m_layersSuspended = 0;
    // Set once a creator has reported an error, so that the rest of the
    // section is not built on top of it.
    uint8_t m_failed = 0;

private:
    void StartChunkCreator(KyLevelSectionData& section, int32_t map);
    void ReleaseCreatedPlanes();
    void FinishSection();
};

// Reads one level file into a section on the worker.
class LevelFileLoader : public KyAsyncResourceCreator::ResourceCreator
{
public:
    LevelFileLoader(IKyLevelCreationBackend* backend, KyResourceManager* resources, const KyLevelLibrary* library,
                    KyLevelSectionData* target, const KyStringFixed<64>& fileName, uint8_t* failed)
        : m_backend(backend), m_resources(resources), m_library(library), m_target(target), m_fileName(fileName),
          m_failed(failed)
    {
    }
    void Create(const char* path) override;

private:
    IKyLevelCreationBackend* m_backend;
    KyResourceManager* m_resources;
    const KyLevelLibrary* m_library;
    KyLevelSectionData* m_target;
    KyStringFixed<64> m_fileName;
    uint8_t* m_failed;  // set when the file could not be read
};

class PrefabLoader : public KyAsyncResourceCreator::ResourceCreator
{
public:
    PrefabLoader(IKyLevelCreationBackend* backend, KyLevelPrefabSerializer* serializer, KyResourceManager* resources,
                 std::vector<KyStringFixed<64>> files)
        : m_backend(backend), m_serializer(serializer), m_resources(resources), m_files(std::move(files))
    {
    }
    void Create(const char* path) override;

private:
    IKyLevelCreationBackend* m_backend;
    KyLevelPrefabSerializer* m_serializer;
    KyResourceManager* m_resources;
    std::vector<KyStringFixed<64>> m_files;
};

class StoryFileLoader : public KyAsyncResourceCreator::ResourceCreator
{
public:
    using Callback = void (*)(void* owner, std::vector<KyStoryAction*>& actions);
    StoryFileLoader(IKyLevelCreationBackend* backend, KyResourceManager* resources, void* owner, Callback callback)
        : m_backend(backend), m_resources(resources), m_owner(owner), m_callback(callback)
    {
    }
    ~StoryFileLoader() override;
    void Create(const char* path) override;
    void OnCreated(const char* path) override;

private:
    IKyLevelCreationBackend* m_backend;
    KyResourceManager* m_resources;
    void* m_owner;
    Callback m_callback;
    std::vector<KyStoryAction*> m_result;
};
}  // namespace KyLevelManagerDefs
