// The creation states of the level manager and their loader jobs.
#include <new>

#include "engine/core/KyGamePathUtils.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/PlatformThread.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyGamePostProcessManager.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/level/KyLevelManager_local.h"
#include "game/level/KyLevelUtilityComponents.h"
#include "game/level/KyStoryAction.h"
#include "game/level/KyPickupUtils.h"

namespace KyLevelManagerDefs
{
namespace
{
constexpr uint32_t kLevelStatesMsgCompleteAnims = KyHash::Compute("InformCompleteLoadLevelAnims");
}  // namespace

// Without a creator instance the queue counts as idle, so a waiting state goes on at its next tick
// instead of waiting for a job that cannot run.
bool IsDefaultQueueBusy()
{
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::PeekInstance();
    return creator != nullptr && creator->IsQueueBusy(creator->GetDefaultQueue());
}

// Takes over job. A null one, as a failed nothrow new gives, is refused, and without a creator the
// job is deleted here because the callers keep no pointer to it.
bool QueueJob(KyAsyncResourceCreator::ResourceCreator* job, const char* path)
{
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::PeekInstance();
    if (job == nullptr)
        return false;
    if (creator == nullptr)
    {
        delete job;
        return false;
    }
    return creator->QueueTask(creator->GetDefaultQueue(), job, path);
}

// --- Loader jobs -------------------------------------------------------------

void LevelFileLoader::Create(const char* path)
{
    (void)path;
    if (m_backend != nullptr && m_resources != nullptr && m_library != nullptr && m_target != nullptr &&
        m_backend->LoadLevelFile(m_resources, m_library, m_fileName.CStr(), *m_target))
        return;
    if (m_failed != nullptr)
        *m_failed = 1;
}

void PrefabLoader::Create(const char* path)
{
    (void)path;
    if (m_backend != nullptr && m_serializer != nullptr)
        m_backend->LoadPrefabFiles(m_serializer, m_resources, m_files);
}

// Frees the actions that were not handed over. OnStoryFileLoaded empties m_result when it takes
// them, so this loop then finds nothing; if the callback did not run, or returned early because of
// its index, the actions die with the job.
StoryFileLoader::~StoryFileLoader()
{
    for (KyStoryAction* action : m_result)
        delete action;
}

void StoryFileLoader::Create(const char* path)
{
    if (m_backend == nullptr || !m_backend->LoadStoryFile(path, m_resources, m_result))
        KyLog(kLogError, g_logChannelDefault, "KyLevelManagerDefs::StoryFileLoader::Create", "Failed to load story file %s",
              path);
}

void StoryFileLoader::OnCreated(const char* path)
{
    (void)path;
    if (m_owner != nullptr && m_callback != nullptr)
        m_callback(m_owner, m_result);
}

// --- "LoadLevelFiles" ------------------------------------------------------------

LoadLevelFilesState::LoadLevelFilesState(KyLevelManager* manager)
    : BaseState(manager), m_loading(new (std::nothrow) KyLevelSectionData())
{
}

LoadLevelFilesState::~LoadLevelFilesState() { delete m_loading; }

// The job gets m_loading and the address of m_loadFailed, so neither may be replaced or reset
// until the queue is idle; Tick keeps to this by checking IsDefaultQueueBusy first. The flag is
// cleared before queueing because the job writes it on failure alone.
void LoadLevelFilesState::QueueLoad(int32_t index)
{
    KyLevelManager& manager = *m_manager;
    const KyStringFixed<64> path = KyGamePathUtils::GetLevelPath(m_entries[size_t(index)].levelFile.CStr());
    m_loadFailed = 0;
    QueueJob(new (std::nothrow) LevelFileLoader(manager.m_backend, manager.m_context.resources,
                                                manager.m_context.levelLibrary, m_loading,
                                                m_entries[size_t(index)].levelFile, &m_loadFailed),
             path.CStr());
}

void LoadLevelFilesState::OnEnter(const char* previous)
{
    (void)previous;
    m_index = 0;
    m_loading->backgroundBlurSize = m_manager->m_settings.defaultBackgroundBlurSize;
    if (!m_entries.empty())
        QueueLoad(0);
}

// Handles one section per idle tick: m_index names the section whose file has just been loaded,
// and its data is finished here before the next file is queued. With three sections the ticks work
// on 0, 1 and 2, and the third goes on to the chunk setup.
void LoadLevelFilesState::Tick(float dt)
{
    (void)dt;
    static constexpr const char* kFunction = "KyLevelManager::LoadLevelFilesState::Tick";
    if (IsDefaultQueueBusy())
        return;
    KyLevelManager& manager = *m_manager;
    if (m_index < 0 || m_index >= manager.GetSectionCount())
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to create level maps.");
        manager.m_creation->ChangeState(kErrorState);
        return;
    }

    // The seed has to be in the planes before CreateLevelMaps below, because KyLevelMap reseeds
    // its generator from plane.seed. The planes of a section thus share one seed, and each map
    // starts that sequence anew.
    for (KyLevelPlaneData& plane : m_loading->planes)
        plane.seed = m_seed;
    KyLevelSectionData& section = manager.m_sections[size_t(m_index)];
    section = std::move(static_cast<KyLevelFileData&>(*m_loading));
    delete m_loading;
    // A new object takes the place of the moved-from one, so that the next file starts from
    // default values. A failed allocation is caught further down, before the next QueueLoad would
    // use the null pointer.
    m_loading = new (std::nothrow) KyLevelSectionData();

    static const std::vector<KyLevelModifier> kNoModifiers;
    const std::vector<KyLevelModifier>* modifiers = &kNoModifiers;
    if (m_index < int32_t(m_entries.size()))
    {
        section.mainEntry = m_entries[size_t(m_index)].mainEntry;
        modifiers = &m_entries[size_t(m_index)].levelModifiers;
    }
    // These steps settle the section before its maps exist: CreateLevelMaps is given the planes
    // and selectionValues, so changes made after it would not reach the rows.
    KyLevelManager::ChooseWeather(*modifiers, section, m_seed);
    KyLevelManager::ResolveSelectionVars(section, m_seed);
    // A "story" modifier replaces the story file the section had so far; if there are several, the
    // last one wins. LoadStoryState reads the result.
    for (const KyLevelModifier& modifier : *modifiers)
        if (modifier.statId == KyHash::Compute("story"))
            section.storyFile = modifier.paramText;
    KyLevelManager::ApplyWeatherPlaneOverrides(section);

    // A level file that could not be read leaves a section without planes,
    // from which no map can be made.
    if (m_loading == nullptr || m_loadFailed != 0 || section.planes.empty() ||
        !manager.m_backend->CreateLevelMaps(manager.m_context.levelLibrary, section, section.selectionValues,
                                            section.levelMaps))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to create level maps.");
        manager.m_creation->ChangeState(kErrorState);
        return;
    }

    ++m_index;
    if (m_index < manager.GetSectionCount())
    {
        QueueLoad(m_index);
        return;
    }
    if (manager.SetupChunkCreationStates())
    {
        manager.m_creation->ChangeState(kLoadAnimsState);
        return;
    }
    KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to set up chunk creation states.");
    manager.m_creation->ChangeState(kErrorState);
}

void LoadLevelFilesState::OnExit(const char* next)
{
    (void)next;
    m_index = -1;
    m_entries.clear();
    m_entries.shrink_to_fit();
}

// --- "LoadAnimsState" ----------------------------------------------------------

void LoadAnimsState::OnEnter(const char* previous)
{
    (void)previous;
    m_index = 0;
}

// Queues one file per idle tick, so the files load one after another. Once m_index is past the end
// and the queue is idle, the last job has finished too, and only then are the files given their
// owner thread.
void LoadAnimsState::Tick(float dt)
{
    (void)dt;
    if (IsDefaultQueueBusy())
        return;
    KyLevelManager& manager = *m_manager;
    if (m_index >= 0 && m_index < int32_t(m_files.size()))
    {
        const KyStringFixed<64> path = KyGamePathUtils::GetAnimPath(m_files[size_t(m_index)].CStr());
        QueueJob(manager.m_backend->CreateAnimLoadJob(), path.CStr());
        ++m_index;
        return;
    }
    const uint32_t thread = PlatformThread::GetCurrentThreadId();
    for (const KyStringFixed<64>& name : m_files)
        manager.m_backend->SetAnimFileOwnerThread(name.CStr(), thread, 2);
    manager.m_creation->ChangeState(kLoadPrefabsState);
}

void LoadAnimsState::OnExit(const char* next)
{
    (void)next;
    m_files.clear();
    if (KyEntityMgr* entities = m_manager->m_context.entities)
    {
        KyEntityMessage message(kLevelStatesMsgCompleteAnims);
        entities->SendMsgToSubscribers(message);
    }
}

// --- "LoadPrefabsState" --------------------------------------------------------

void LoadPrefabsState::OnEnter(const char* previous)
{
    (void)previous;
    KyLevelManager& manager = *m_manager;
    QueueJob(new (std::nothrow) PrefabLoader(manager.m_backend, m_serializer, manager.m_context.resources, m_files),
             nullptr);
}

void LoadPrefabsState::Tick(float dt)
{
    (void)dt;
    if (!IsDefaultQueueBusy())
        m_manager->m_creation->ChangeState(kLoadStoryState);
}

// --- "LoadStoryState" ----------------------------------------------------------

void LoadStoryState::OnEnter(const char* previous)
{
    (void)previous;
    if (m_manager->m_sections.empty())
    {
        m_manager->m_creation->ChangeState(kCreateChunksState);
        return;
    }
    m_index = -1;
}

// The index goes up at the start of the tick, not after queueing as in LoadAnimsState: m_index
// must keep naming the section whose file is loading, because OnStoryFileLoaded uses it to find
// where the actions belong. Counting up right after QueueJob would file them one section too late.
void LoadStoryState::Tick(float dt)
{
    (void)dt;
    if (IsDefaultQueueBusy())
        return;
    KyLevelManager& manager = *m_manager;
    ++m_index;
    if (m_index >= manager.GetSectionCount())
    {
        manager.m_creation->ChangeState(kCreateChunksState);
        return;
    }
    const KyLevelSectionData& section = manager.m_sections[size_t(m_index)];
    if (section.storyFile.IsEmpty())
        return;
    const KyStringFixed<64> path = KyGamePathUtils::GetStoryPath(section.storyFile.CStr());
    QueueJob(new (std::nothrow)
                 StoryFileLoader(manager.m_backend, manager.m_context.resources, this, &LoadStoryState::OnStoryFileLoaded),
             path.CStr());
}

void LoadStoryState::OnStoryFileLoaded(void* state, std::vector<KyStoryAction*>& actions)
{
    auto* self = static_cast<LoadStoryState*>(state);
    KyLevelManager& manager = *self->m_manager;
    if (self->m_index < 0 || self->m_index >= manager.GetSectionCount())
        return;
    std::vector<KyStoryAction*>& target = manager.m_sections[size_t(self->m_index)].storyActions;
    // The vector holds owning raw pointers, so assigning over it would leak the actions of an
    // earlier load.
    for (KyStoryAction* action : target)
        delete action;
    target = std::move(actions);
    // A moved-from vector is valid but its content is unspecified; clearing it guarantees that the
    // job's destructor has nothing left to delete.
    actions.clear();
}

// --- "CreateChunksState" -------------------------------------------------------

CreateChunksState::~CreateChunksState()
{
    // A machine torn down during the chunks gives its hold of the layers back.
    if (m_layersSuspended != 0 && m_manager != nullptr && m_manager->m_context.layers != nullptr)
        KyGameLayerHold::Resume(m_manager->m_context.layers);
    ReleaseCreatedPlanes();
}

// Runs on entry, after a successful hand-over, on error and on destruction. It ends with an empty
// list, so a second call finds nothing to do.
void CreateChunksState::ReleaseCreatedPlanes()
{
    // A plane's node and its chunk entities refer to each other: the children
    // go first so that both are freed.
    for (KyLevelCreatedPlane& plane : m_createdPlanes)
    {
        KyDisplayNodeObject* root = plane.rootNode.Get();
        if (root == nullptr)
            continue;
        // Chunk entities the level has not taken over leave the world here.
        for (KyDisplayNodeObject* node = root->GetFirstChild(); node != nullptr;)
        {
            // The sibling is read first because Destroy may take the entity out of this child
            // list.
            KyDisplayNodeObject* next = node->GetNextSibling();
            if (KyEntity* entity = KyDynamicCast<KyEntity>(node))
                if (entity->IsAlive())
                    entity->Destroy();
            node = next;
        }
        root->RemoveAllChildren(false);
        plane.rootNode = nullptr;
    }
    m_createdPlanes.clear();
}

void CreateChunksState::OnEnter(const char* previous)
{
    (void)previous;
    KyLevelManager& manager = *m_manager;
    m_failed = 0;
    ReleaseCreatedPlanes();
    // The world layers stand still while the chunks are created.
    if (manager.m_context.layers != nullptr && m_layersSuspended == 0)
    {
        KyGameLayerHold::Suspend(manager.m_context.layers);
        // The flag pairs one Suspend with one Resume: entering again while it is set does not
        // suspend twice, and OnExit clears it so that the destructor does not resume a second
        // time.
        m_layersSuspended = 1;
    }
    if (m_sectionIndex < 0 || m_sectionIndex >= manager.GetSectionCount())
    {
        KyLog(kLogError, g_logChannelDefault, "KyLevelManager::CreateChunksState::OnEnter",
              "There are no maps in this level.");
        manager.m_creation->ChangeState(kErrorState);
        return;
    }
    KyLevelSectionData& section = manager.m_sections[size_t(m_sectionIndex)];
    // One tint is computed per section, from the level seed, and reused for its maps and for the
    // utility entities in FinishSection.
    m_tint = KyLevelManager::ComputeSectionTint(section, manager.m_levelSeed);
    m_mapIndex = 0;
    // Reset once per section, ahead of the first job; a reset between maps could hand out ids that
    // earlier chunks already use.
    if (manager.m_context.entities != nullptr)
        if (KyEntityNetworkIdRange* range = manager.m_context.entities->GetNetworkIdRange("LevelEntities"))
            range->Reset();
    if (section.levelMaps.empty())
    {
        KyLog(kLogError, g_logChannelDefault, "KyLevelManager::CreateChunksState::OnEnter",
              "There are no maps in this level.");
        manager.m_creation->ChangeState(kErrorState);
        return;
    }
    StartChunkCreator(section, 0);
}

// args points at maps inside section.levelMaps and at m_animFiles, so these must stay in place
// while a job may still read them. Tick starts the next map after the queue has gone idle, which
// keeps the jobs of a section one after another.
void CreateChunksState::StartChunkCreator(KyLevelSectionData& section, int32_t map)
{
    KyLevelManager& manager = *m_manager;
    const KyLevelMap& levelMap = section.levelMaps[size_t(map)];
    KyLevelChunkCreatorArgs args;
    args.resources = manager.m_context.resources;
    args.entities = manager.m_context.entities;
    args.library = manager.m_context.levelLibrary;
    args.prefabs = m_serializer;
    args.map = &levelMap;
    args.animFiles = &m_animFiles;
    args.tint = m_tint;
    args.owner = this;
    args.onPlane = &CreateChunksState::OnPlaneCreated;
    args.onError = &CreateChunksState::OnError;
    if (!levelMap.GetSourcePlaneName().IsEmpty())
        for (const KyLevelMap& other : section.levelMaps)
            if (other.GetPlaneId() == levelMap.GetSourcePlaneName())
            {
                args.sourceMap = &other;
                break;
            }
    QueueJob(manager.m_backend->CreateChunkCreator(args), nullptr);
}

void CreateChunksState::OnPlaneCreated(void* state, const KyLevelCreatedPlane& plane)
{
    static_cast<CreateChunksState*>(state)->m_createdPlanes.push_back(plane);
}

// Serves both as the job's error callback and as FinishSection's way to report a failure. m_failed
// and m_levelStatus are set before ChangeState so that OnExit already finds them and does not
// activate the section, and so that Tick starts no further map.
void CreateChunksState::OnError(void* state)
{
    auto* self = static_cast<CreateChunksState*>(state);
    KyLog(kLogError, g_logChannelDefault, "KyLevelManager::CreateChunksState::OnError", "Failed to create chunks.");
    self->ReleaseCreatedPlanes();
    self->m_failed = 1;
    self->m_manager->m_levelStatus = -1;
    self->m_manager->m_creation->ChangeState(kErrorState);
}

void CreateChunksState::Tick(float dt)
{
    (void)dt;
    if (IsDefaultQueueBusy() || m_failed != 0)
        return;
    KyLevelManager& manager = *m_manager;
    KyLevelSectionData& section = manager.m_sections[size_t(m_sectionIndex)];
    // OnEnter started map 0, so the index first moves on to the next map. With three maps, two
    // ticks deal with maps 1 and 2, and the third finds index 3 and finishes the section.
    ++m_mapIndex;
    if (m_mapIndex < int32_t(section.levelMaps.size()))
    {
        // An invalid map is skipped; the next tick goes on with the next one.
        if (section.levelMaps[size_t(m_mapIndex)].IsValid())
            StartChunkCreator(section, m_mapIndex);
        return;
    }
    FinishSection();
    // FinishSection reports failure through OnError, which has already asked for kErrorState;
    // going on would ask for kIdleState and mark the level as created.
    if (m_failed != 0)
        return;
    manager.m_creation->ChangeState(kIdleState);
    manager.m_levelStatus = 1;
    manager.m_levelTime = 0.0f;
    KyPickupUtils::SetLevelPlayTime(0.0f);
    manager.m_playedTime = 0.0f;
    if (manager.m_context.postProcess != nullptr)
        manager.m_context.postProcess->SetBlurParams(manager.m_context.postProcess->GetBlurBlend(),
                                                     section.backgroundBlurSize);
}

// Turns the collected planes into a level. CreateLevel has to come before ReleaseCreatedPlanes,
// which destroys the living chunk entities that are still children of the plane nodes.
void CreateChunksState::FinishSection()
{
    KyLevelManager& manager = *m_manager;
    KyLevelSectionData& section = manager.m_sections[size_t(m_sectionIndex)];
    KySmartPointer<KyLevel> level = manager.CreateLevel(section, m_createdPlanes);
    if (level.Get() == nullptr)
    {
        OnError(this);
        return;
    }
    section.level = level;
    ReleaseCreatedPlanes();
    level->SetLevelType(m_levelType);

    // These entities are created if missing and otherwise reused by later sections. That is why
    // the tint is also written to their components below: an entity from an earlier section still
    // carries the old one.
    if (manager.m_utilEntity.Get() == nullptr)
        manager.CreateUtilEntity(section, m_tint);
    if (manager.m_hudEntity.Get() == nullptr)
        manager.CreateHud();
    if (KyEntity* decal = manager.m_decalUtilEntity.Get())
        if (auto* component = decal->GetComponent<KyDecalUtilityComponent>())
            component->SetDecalColorTransform(m_tint);
    if (KyEntity* util = manager.m_utilEntity.Get())
        if (auto* destructibles = util->GetComponent<KyDestructibleManagerComponent>())
            destructibles->m_tint = m_tint;

    level->OnLevelCreated();
    KyLevel::SendEnemyCategoryBlacklist(m_enemyBlacklist);
    if (m_sectionIndex < int32_t(m_entryModifiers.size()))
        level->ApplyLevelModifiers(m_entryModifiers[size_t(m_sectionIndex)]);
    KyLevel::SendSetObjectivePlaylist(m_objectivePlaylist.CStr(), m_objectiveSeed, m_objectiveA, m_objectiveB);
    manager.m_postLevelBackground = section.postLevelBackground;
}

// Runs after success and failure alike: the layer hold, the prefab documents and the file list are
// dealt with first, and the part below the status check is left to a section that was created.
void CreateChunksState::OnExit(const char* next)
{
    (void)next;
    KyLevelManager& manager = *m_manager;
    if (m_layersSuspended != 0 && manager.m_context.layers != nullptr)
        KyGameLayerHold::Resume(manager.m_context.layers);
    m_layersSuspended = 0;
    // With two or more sections the prefab documents are kept, because another section may still
    // have to be built from them.
    if (manager.m_sections.size() < 2 && manager.m_prefabSerializer != nullptr)
        manager.m_backend->ReleasePrefabDocuments(manager.m_prefabSerializer);
    m_animFiles.clear();
    // A section whose creation failed is not activated: the tick turns the
    // error into exit mode 1.
    if (m_failed != 0 || manager.m_levelStatus != 1)
        return;
    manager.m_sectionReady = 1;
    if (m_informAdvance != 0 && manager.m_context.entities != nullptr)
    {
        KyEntityMessage message(KyHash::Compute("InformAdvanceToLevelSection"));
        message.SetArgument<int32_t>(m_sectionIndex);
        message.SetResult<uint32_t>(manager.m_levelSeed);
        manager.m_context.entities->SendMsgToSubscribers(message);
    }
    if (m_applyWeather != 0 && m_sectionIndex >= 0 && m_sectionIndex < manager.GetSectionCount())
    {
        KyEntity* util = manager.m_utilEntity.Get();
        manager.ApplyWeather(manager.m_sections[size_t(m_sectionIndex)], m_tint,
                             util != nullptr ? util->GetComponent<KyWeatherManagerComponent>() : nullptr);
    }
    manager.ActivateLevelSection(m_sectionIndex);
    if (m_hideLoadingScreen != 0 && manager.IsLoadingScreenShowing())
        manager.m_context.loadingScreen->UpdateTransition();
    // Both requests hold for one section change; m_applyWeather is not reset here and so applies
    // to later ones too.
    m_informAdvance = 0;
    m_hideLoadingScreen = 0;
}
}  // namespace KyLevelManagerDefs
