// The load-level sub-state and its nested states.
#include "game/flow/KyLoadLevelState.h"
#include "game/flow/KyRunMission_local.h"

#include <memory>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityTemplate.h"
#include "engine/ui/KyMenuManager.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyProjectileUtil.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/data/KyEntityLibrary.h"
#include "game/data/KyGameDesignData.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyRunMissionMessages.h"
#include "game/level/KyLevelManager.h"
#include "game/level/KyLevelUtils.h"
#include "game/mission/KyLevelCreationMessage.h"
#include "game/objective/KyGameObjectiveManager.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyGameUserProfileExchangeHandler.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"

namespace
{
// Hashed at compile time. The first message goes to entity subscribers before level creation
// starts, the second from FinishLoad, which sends it after a failed load as well as a successful
// one.
constexpr uint32_t kLoadLevelMsgInformBeginLevelLoad = KyHash::Compute("InformBeginLevelLoad");
constexpr uint32_t kLoadLevelMsgInformLevelLoaded = KyHash::Compute("InformLevelLoaded");
constexpr const char* kLoadLevelInitialPlayers = "InitialPlayerEntities";
constexpr const char* kLoadLevelDynamicEntities = "DynamicEntities";

// Sends reliably to the host and turns a refused send into a log entry. The callers in this file
// ignore the result: the requests of the join state go out again on its timers, while heart counts
// and the snapshot request are sent once.
bool LoadLevelSendToHost(const uint8_t* message, const char* function, const char* error)
{
    if (KyGameSessionUtils::SendMessage(message, kSendTargetHost, kSendFlagReliable, nullptr, nullptr))
        return true;
    KyLog(kLogError, g_logChannelDefault, function, "%s", error);
    return false;
}

// A slot counts as taken when its user has a platform user or a session player index other than
// -1. Null is accepted, so callers can pass the result of GetActiveGameUser unchecked.
bool LoadLevelIsPresent(const KyGameUserBase* user)
{
    return user != nullptr && (user->HasPlatformUser() || user->GetSessionPlayerIndex() != -1);
}
}  // namespace

// --- Nested states ---------------------------------------------------------------

class KyLoadLevelState::BaseState : public KyBaseEmptyState
{
public:
    // The states hold no load data of their own beyond timers, flags and the exchange handler.
    // What must outlive a state change is kept in the owner, whose private members these nested
    // classes may use.
    explicit BaseState(KyLoadLevelState& owner) : m_owner(owner) {}
    // Reached through OnSessionUserLeaving for the state on top of the stack only. The two states
    // that can run while player creations are pending override it; for the others a leaving user
    // needs no work here.
    virtual void OnUserLeaving(KyGameUserBase*) {}

protected:
    KyLoadLevelState& m_owner;
};

class KyLoadLevelState::IdleState : public BaseState
{
public:
    using BaseState::BaseState;
};

// Every machine obtains the profiles it lacks before the level is built
// (exchange id 10); done or after a host migration the level is created.
class KyLoadLevelState::ExchangeProfilesState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override
    {
        KyGameServices& services = KyGameServices::Get();
        // A new handler is made on each entry, so a second load starts without leftovers. The
        // dynamic_cast yields null if the user manager is of another type.
        m_exchange = std::make_unique<KyGameUserProfileExchangeHandler>(
            dynamic_cast<KyGameUserManager*>(services.m_userManager), services.m_sessionManager);
        m_exchange->Configure(10);
        m_exchange->Begin();
    }
    void Tick(float dt) override
    {
        // Any nonzero result ends the exchange and moves on to the level, so the outcome is not
        // told apart here. A missing handler counts as 1, which keeps the state from waiting
        // forever.
        const int32_t result = m_exchange != nullptr ? m_exchange->Update(dt) : 1;
        if (result != 0)
            m_owner.ChangeState("CreateLevelState");
    }
    void OnExit(const char*) override
    {
        // The exchange is ended while the handler still exists, and only then destroyed. This runs
        // however the state is left.
        if (m_exchange != nullptr)
            m_exchange->End();
        m_exchange.reset();
    }

private:
    std::unique_ptr<KyGameUserProfileExchangeHandler> m_exchange;
};

// Starts the level build on entry, then polls its status each tick until it reports success or
// failure.
class KyLoadLevelState::CreateLevelState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyLoadLevelState::CreateLevelState::OnEnter", "Creating level...");
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage message(kLoadLevelMsgInformBeginLevelLoad);
            entities->SendMsgToSubscribers(message);
        }
        // Every machine builds the entities of the level's id range from the
        // level data: none of them is announced or removed by message.
        KyEntityMgr* entities = KyEntityMgr::PeekInstance();
        const KyEntityNetworkIdRange* range =
            entities != nullptr ? entities->GetNetworkIdRange("LevelEntities") : nullptr;
        // The replication manager learns the id range before BeginCreateLevel starts the build, so
        // it can already tell level entities from others when they appear. Without a range or a
        // replication manager the step is skipped.
        if (KyGameSessionReplicationManager* replication = m_owner.Replication(); replication != nullptr && range)
            replication->SetLevelEntityIdRange(range->GetFirst(), range->GetLast());
        const KyMissionData& mission = m_owner.m_mission;
        // A missing level and a refused start are treated alike: both lead to ErrorState, which
        // still completes the load handshake instead of leaving the machine stuck.
        if (m_owner.m_level == nullptr ||
            !m_owner.m_level->BeginCreateLevel(mission, m_owner.m_options.hqLevel, m_owner.m_options.startSection,
                                               mission.objectiveArgA, mission.objectiveArgB))
        {
            KyLog(kLogError, g_logChannelDefault, "KyLoadLevelState::CreateLevelState::OnEnter",
                  "Level could not be created");
            m_owner.ChangeState("ErrorState");
        }
    }
    void Tick(float) override
    {
        if (m_owner.m_level == nullptr)
            return;
        // Status 1 means created and -1 failed; with any other value the state stays and asks
        // again on the next tick.
        const int32_t status = m_owner.m_level->GetLevelStatus();
        if (status == 1)
        {
            KyLog(kLogStatus, g_logChannelDefault, "KyLoadLevelState::CreateLevelState::Tick",
                  "Successfully created level.");
            m_owner.ChangeState("InitializeEntitiesState");
        }
        else if (status == -1)
        {
            KyLog(kLogError, g_logChannelDefault, "KyLoadLevelState::CreateLevelState::Tick", "Failed to create level");
            m_owner.ChangeState("ErrorState");
        }
    }
    void OnExit(const char*) override
    {
        // Done on exit rather than on success, so the creation resources are given back on the
        // failure path too.
        if (m_owner.m_level != nullptr)
            m_owner.m_level->ReleaseCreationResources();
    }
};

// Loads the templates the level needs, then waits until every remote peer has reported the same.
// Loading and syncing are two phases of one Tick, told apart by m_syncing.
class KyLoadLevelState::InitializeEntitiesState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override
    {
        static constexpr const char* kFunction = "KyLoadLevelState::InitializeEntitiesState::OnEnter";
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Creating character templates...");
        // Gathers pointers to wherever template names can come from; a source that is absent stays
        // unset. The struct points at the local sectionNames, so it must not be kept beyond this
        // call.
        KyRunMissionMessages::TemplateSources sources;
        std::vector<KyStringFixed<64>> sectionNames;
        KyGameDesignData* design = KyGameDesignData::PeekInstance();
        if (design != nullptr)
        {
            sources.ai = design->GetAiDirectorSettings();
            sources.hazards = design->GetHazardLibrary();
            sources.armory = design->GetArmoryLibrary();
        }
        if (m_owner.m_level != nullptr)
        {
            m_owner.m_level->CollectSectionEntityNames(sectionNames);
            sources.sectionNames = &sectionNames;
        }
        // The objects the objectives put into the level (intel, a defended
        // beacon, an escorted character) load with the level's own.
        if (const KyGameObjectiveManager* objectives = KyGameServices::Get().m_objectiveManager)
            sources.objectiveNames = &objectives->GetPreloadTemplateNames();
        // The list is stored in the owner because it is used three times: for registering ids, for
        // the library load, and in ReserveTemplateMemory once loading is over.
        KyRunMissionMessages::BuildLevelTemplateNames(sources, m_owner.m_templateNames);
        KyRunMissionMessages::RegisterTemplateIds(design != nullptr ? design->GetIdRegistry() : nullptr,
                                                  m_owner.m_templateNames);
        // Listeners are told only after the ids are registered and before the load starts, so they
        // can rely on the ids but not yet on loaded templates.
        m_owner.m_templateIdsRegistered.Invoke();
        KyEntityLibrary* library = m_owner.m_library.Get();
        if (library == nullptr || !library->BeginLoad(m_owner.m_templateNames))
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to kick off character library load");
            m_owner.ChangeState("ErrorState");
            return;
        }
        m_syncing = false;
        m_elapsed = 0.0f;
    }
    void Tick(float dt) override
    {
        if (!m_syncing)
        {
            // The load runs in the background and is polled here. The phase ends when the library
            // stops loading, and the same tick falls through to the first sync check.
            if (m_owner.m_library.Get() != nullptr && m_owner.m_library->IsLoading())
                return;
            ReserveTemplateMemory();
            // Bits set while this machine was still loading are dropped, so a remote user counts
            // only if its bit is set from here on. The periodic query in AreRemoteUsersInitialized
            // gives peers a fresh reason to answer.
            m_owner.m_usersInitialized = 0;
            m_owner.m_syncResendTimer = 0.0f;
            m_owner.m_completionResendTimer = 0.0f;
            m_syncing = true;
            m_elapsed = 0.0f;
        }
        // The paths split here: a joining machine has to wait for the host's running level, while
        // in a common start each machine creates the initial players itself.
        if (m_owner.AreRemoteUsersInitialized(dt))
        {
            m_owner.m_usersInitialized = 0;
            m_owner.m_syncResendTimer = 0.0f;
            m_owner.ChangeState(m_owner.m_joinInProgress ? "WaitForHostInLevelState"
                                                         : "CreateInitialPlayerEntitiesState");
            return;
        }
        // Only sync time is counted, since m_elapsed was reset when loading ended. Only a joining
        // machine gives up after kJoinTimeout; in a common start the wait for peers has no limit.
        m_elapsed += dt;
        if (m_owner.m_joinInProgress && m_elapsed > kJoinTimeout)
            m_owner.FailDisconnect("KyLoadLevelState::InitializeEntitiesState::TickSyncing",
                                   "Failed to sync after initializing entities. Disconnecting");
    }

private:
    // The library read the level's templates on its own thread, so the memory
    // their entities take is not kept on this one yet: clones of every template
    // made and deleted here keep it for the first entities of each kind the
    // level makes, so that the first of a kind to come in play (and the first
    // to go) allocates nothing. kReservedPerTemplate of each kind alive at once,
    // a wave's worth; more of one kind at once take the rest from the heap.
    void ReserveTemplateMemory()
    {
        KyEntityLibrary* library = m_owner.m_library.Get();
        if (library == nullptr)
            return;
        // The templates are looked up again by name, which works only now that the load has
        // finished. Calling this earlier would reserve nothing useful.
        std::vector<const KyEntityTemplate*> templates;
        templates.reserve(m_owner.m_templateNames.size());
        for (const KyStringFixed<64>& name : m_owner.m_templateNames)
            templates.push_back(library->FindTemplate(name.CStr()));
        KyEntityTemplate::ReserveClones(templates, kReservedPerTemplate);
        KyEntity::ReserveComponentStores(kReservedEntityStores);
        // The entities themselves, and the shots' memory again: the level's
        // own entities took some of what the game kept at its start.
        KyEntity::ReserveRecycledBlocks(kReservedEntityStores);
        KyProjectileUtil::ReserveShots(KyProjectileUtil::kReservedShots);
    }
    // Applies per template, so the cost grows with the name list: 30 names ask for 4 clones each,
    // 120 in all.
    static constexpr int32_t kReservedPerTemplate = 4;
    // The component stores kept for the entities live at once at a peak of
    // the level (its sections' props, a wave of agents, their shots and
    // impacts).
    static constexpr size_t kReservedEntityStores = 768;

    // False while the library loads, true once this machine waits for its peers.
    bool m_syncing = false;
    float m_elapsed = 0.0f;
};

// Holds a joining machine until the host reports that the level with the same seed is running.
class KyLoadLevelState::WaitForHostInLevelState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override { m_elapsed = 0.0f; }
    void Tick(float dt) override
    {
        // The host's message may arrive while this machine is still building the level. The flag
        // is kept in the owner and not cleared in OnEnter above, so an early message lets the
        // first tick pass at once. Clearing it there would lose the message and could run into the
        // timeout.
        if (m_owner.m_hostInLevel)
        {
            m_owner.m_hostInLevel = false;
            m_owner.ChangeState("CreatePlayerEntitiesInProgressState");
            return;
        }
        m_elapsed += dt;
        if (m_elapsed > kJoinTimeout)
            m_owner.FailDisconnect("KyLoadLevelState::WaitForHostInLevelState::Tick",
                                   "Failed to wait for host in level. Disconnecting");
    }

private:
    float m_elapsed = 0.0f;
};

class KyLoadLevelState::CreateInitialPlayerEntitiesState : public BaseState
{
public:
    using BaseState::BaseState;
    // Creation happens on entry and the change of state on the next tick, so the players already
    // exist when the intro and the camera steps run.
    void OnEnter(const char*) override { m_owner.CreateInitialPlayers(); }
    void Tick(float) override { m_owner.ChangeState("ShowIntroVideoState"); }
};

// The joining counterpart of the initial player creation: it asks the host for characters and
// entities until each present user has a character or a pending create request.
class KyLoadLevelState::CreatePlayerEntitiesInProgressState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override
    {
        // Both timers start far above their limits of 1 and 2 seconds, so the first tick sends
        // both requests at once. After that each goes out again whenever its own interval has
        // passed.
        m_requestTimer = 100.0f;
        m_replicationTimer = 100.0f;
        m_elapsed = 0.0f;
        if (KyGameSessionReplicationManager* replication = m_owner.Replication())
        {
            // Clears what was queued before the host's entities are asked for: deferred removals
            // are applied, outgoing authority requests dropped, and removals arriving from now on
            // are collected.
            replication->ApplyAllDeferredRemovals();
            replication->ClearOutgoingAuthorityRequests();
            replication->SetAccumulateRemoveRequests(true);
        }
    }
    void Tick(float dt) override
    {
        if (m_owner.AllPlayerCharactersExist())
        {
            if (KyGameSessionReplicationManager* replication = m_owner.Replication())
                replication->RemoveDuplicateCreateRequests();
            // Any heart is paid only once the characters are there or on their way, so a join that
            // times out before this point costs the user nothing.
            m_owner.HandleRejoinInProgress();
            m_owner.ChangeState("ShowIntroVideoState");
        }
        m_requestTimer += dt;
        if (m_requestTimer > 1.0f)
        {
            m_owner.RequestCreateMissingLocalPlayerCharacters();
            m_requestTimer = 0.0f;
        }
        m_replicationTimer += dt;
        if (m_replicationTimer > 2.0f)
        {
            m_owner.RequestReplicatedEntities();
            m_replicationTimer = 0.0f;
        }
        m_elapsed += dt;
        if (m_elapsed > kJoinTimeout)
            m_owner.FailDisconnect("KyLoadLevelState::CreatePlayerEntitiesInProgressState::Tick",
                                   "Failed to create player entities. Disconnecting");
    }
    // A user who leaves during the join must not get a character from a create request that is
    // still queued.
    void OnUserLeaving(KyGameUserBase* user) override { m_owner.DropPendingCreations(user); }

private:
    float m_requestTimer = 0.0f;
    float m_replicationTimer = 0.0f;
    float m_elapsed = 0.0f;
};

// Keeps the loading screen up for its minimum time, then plays the intro if there is one. It
// leaves when the video ends or right away when none was started.
class KyLoadLevelState::ShowIntroVideoState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override { m_playing = false; }
    void Tick(float) override
    {
        // Checked first on every tick, so neither the video nor the end of the load can cut the
        // loading screen short. No screen, or one that is not showing, does not delay anything.
        KyGameLoadingScreen* loading = m_owner.m_game != nullptr ? m_owner.m_game->GetLoadingScreen() : nullptr;
        if (loading != nullptr && loading->IsShowing() && !loading->HasShownLongEnough())
            return;
        if (m_playing)
        {
            // The video counts as over when its menu is no longer active, and also when there is
            // no menu manager, so the state cannot wait on a menu that nobody runs.
            KyMenuManager* menus = KyMenuManager::PeekInstance();
            if (menus != nullptr && menus->IsMenuActive("VideoMenu"))
                return;
            m_playing = false;
            m_owner.ChangeState("CompleteLoadState");
            return;
        }
        // A joining machine skips the intro because the host's level is already running. The
        // return after a successful start puts off the first menu check to the next tick.
        if (!m_owner.m_joinInProgress && m_owner.m_level != nullptr && m_owner.m_level->PlayLevelIntroVideo())
        {
            m_playing = true;
            return;
        }
        m_owner.ChangeState("CompleteLoadState");
    }
    void OnUserLeaving(KyGameUserBase* user) override { m_owner.DropPendingCreations(user); }

private:
    bool m_playing = false;
};

// Reports this machine as loaded and stays until the load is acknowledged, so that play does not
// begin here ahead of the other peers.
class KyLoadLevelState::CompleteLoadState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override
    {
        // Running blends are finished before the targets are refreshed, so the camera is settled
        // on the players when the load is reported done.
        if (m_owner.m_level != nullptr)
        {
            m_owner.m_level->FinishCameraBlends();
            // The camera frames the players that now exist.
            m_owner.m_level->RefreshCameraTargets();
        }
        m_owner.NotifyLocalLoadDone();
    }
    void Tick(float dt) override
    {
        if (!m_owner.IsLoadAcknowledged(dt))
            return;
        KyLog(kLogStatus, g_logChannelDefault, "KyLoadLevelState::CompleteLoadState::Tick", "Successfully loaded level.");
        m_owner.FinishLoad(false);
    }
};

// A failed load goes through the same handshake as a successful one: it reports done and waits for
// the acknowledgement. Without that, peers waiting for this machine would not get its report. Only
// the flag given to FinishLoad differs.
class KyLoadLevelState::ErrorState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override { m_owner.NotifyLocalLoadDone(); }
    void Tick(float dt) override
    {
        if (!m_owner.IsLoadAcknowledged(dt))
            return;
        KyLog(kLogStatus, g_logChannelDefault, "KyLoadLevelState::ErrorState::Tick", "Failed to load level.");
        m_owner.FinishLoad(true);
    }
};

// --- The sub-state -------------------------------------------------------------------

KyLoadLevelState::KyLoadLevelState(KyGameManager* game, KyGameUserManagerBase* users,
                                   KyGameSessionManagerBase* sessions)
    : m_game(game), m_users(users), m_sessions(sessions)
{
    // The stack must exist before the first ChangeState, which does nothing but log when there is
    // none.
    CreateNestedStates();
    ChangeState("IdleState");
}

KyLoadLevelState::~KyLoadLevelState()
{
    // Leave comes first because it removes the handlers registered with this object and releases
    // the physics and layer holds. The stack is shut down before it is deleted.
    Leave();
    if (m_nested != nullptr)
    {
        m_nested->Shutdown();
        delete m_nested;
    }
}

// A common start runs CreateLevelState, InitializeEntitiesState, CreateInitialPlayerEntitiesState,
// ShowIntroVideoState and CompleteLoadState, then returns to IdleState. A join replaces the
// initial player step with WaitForHostInLevelState and CreatePlayerEntitiesInProgressState. A new
// mission puts the profile exchange in front, and failures lead to ErrorState.
void KyLoadLevelState::CreateNestedStates()
{
    m_nested = new KyStateStack();
    m_nested->AddState("IdleState", new IdleState(*this));
    m_nested->AddState("CreateLevelState", new CreateLevelState(*this));
    m_nested->AddState("ErrorState", new ErrorState(*this));
    m_nested->AddState("InitializeEntitiesState", new InitializeEntitiesState(*this));
    m_nested->AddState("WaitForHostInLevelState", new WaitForHostInLevelState(*this));
    m_nested->AddState("CreateInitialPlayerEntitiesState", new CreateInitialPlayerEntitiesState(*this));
    m_nested->AddState("CreatePlayerEntitiesInProgressState", new CreatePlayerEntitiesInProgressState(*this));
    m_nested->AddState("ShowIntroVideoState", new ShowIntroVideoState(*this));
    m_nested->AddState("CompleteLoadState", new CompleteLoadState(*this));
    // States are found by these strings, not by class name. This one is registered without the
    // "State" ending, and OnEnter asks for it in that form.
    m_nested->AddState("ExchangeProfiles", new ExchangeProfilesState(*this));
}

void KyLoadLevelState::SetEntityLibrary(KyEntityLibrary* library) { m_library = library; }

void KyLoadLevelState::ChangeState(const char* name)
{
    KyLog(kLogStatus, g_logChannelDefault, "KyLoadLevelState::ChangeState", "LoadLevel ChangeState %s", name);
    if (m_nested != nullptr)
        m_nested->ChangeState(name, 0.0f, false);
}

const char* KyLoadLevelState::GetNestedStateName() const
{
    return m_nested != nullptr ? m_nested->GetTopStateName() : nullptr;
}

// Null without a session manager, so each caller checks the result before using it.
KyGameSessionReplicationManager* KyLoadLevelState::Replication() const
{
    return m_sessions != nullptr ? m_sessions->GetReplicationManager() : nullptr;
}

// No user manager counts as being the host, so a game without a session takes the host's paths and
// never waits for one.
bool KyLoadLevelState::IsHost() const { return m_users == nullptr || m_users->IsHost(); }

// Prepares the owner's shared state for one load, registers for messages and then starts the first
// nested state. m_joinInProgress is left as it was set before entry; Leave clears it.
void KyLoadLevelState::OnEnter(const char*)
{
    m_syncResendTimer = 0.0f;
    m_completionResendTimer = 0.0f;
    // A flag left from an earlier level would let WaitForHostInLevelState pass before the host of
    // this one has reported.
    m_hostInLevel = false;
    m_usersInitialized = 0;
    if (m_game != nullptr)
    {
        m_game->HoldPhysics();
        // Remembered so that Leave releases only a hold that was really taken; m_layersHeld does
        // the same for the layers.
        m_physicsHeld = true;
    }
    if (KyGameSessionMessageDispatcher* dispatcher = m_sessions != nullptr ? m_sessions->GetDispatcher() : nullptr)
        dispatcher->AddHandler<KyLoadLevelState, &KyLoadLevelState::OnHostInLevelMessage>(
            KyRunMissionMessages::kMsgHostInLevel, this);
    if (m_sessions != nullptr)
        m_sessions->GetPlayerLeavingList().Add(&KyLoadLevelState::OnSessionUserLeaving, this);
    // Set once the handlers are in place; Leave does nothing without it.
    m_entered = true;
    ChangeState(m_options.newMission != 0 ? "ExchangeProfiles" : "CreateLevelState");
    if (KyGameLayerManager* layers = m_game != nullptr ? m_game->GetLayerManager() : nullptr)
    {
        KyGameLayerHold::Suspend(layers);
        m_layersHeld = true;
    }
}

void KyLoadLevelState::Tick(float dt)
{
    if (m_nested != nullptr)
        m_nested->Update(dt);
}

// Undoes OnEnter. The m_entered guard makes repeated calls harmless, which matters because the
// destructor calls it again after a normal leave.
void KyLoadLevelState::Leave()
{
    if (!m_entered)
        return;
    m_entered = false;
    if (m_sessions != nullptr)
    {
        // Removal names the same function and object as the registration in OnEnter; the two
        // places have to change together.
        m_sessions->GetPlayerLeavingList().Remove(&KyLoadLevelState::OnSessionUserLeaving, this);
        if (KyGameSessionMessageDispatcher* dispatcher = m_sessions->GetDispatcher())
            dispatcher->RemoveHandler<KyLoadLevelState, &KyLoadLevelState::OnHostInLevelMessage>(
                KyRunMissionMessages::kMsgHostInLevel, this);
    }
    if (m_physicsHeld && m_game != nullptr)
        m_game->ReleasePhysicsHold();
    m_physicsHeld = false;
    m_joinInProgress = false;
    if (m_layersHeld && m_game != nullptr)
        KyGameLayerHold::Resume(m_game->GetLayerManager());
    m_layersHeld = false;
}

// Returns false when the message is not for this machine to handle, being the host itself, or when
// the sender or the content does not fit. True means it was dealt with, even if it changed
// nothing.
bool KyLoadLevelState::OnHostInLevelMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    if (m_users == nullptr || IsHost())
        return false;
    KyRunMissionMessages::InLevel body;
    // Only the current host may tell a joining machine that the level runs.
    if (!KyRunMissionMessages::IsFromHost(from) || !KyRunMissionMessages::ReadHostInLevel(message, body))
        return false;
    // A report about a level with another seed is taken but ignored, so a late message from a
    // previous level cannot release the wait.
    if (uint32_t(body.seed) != m_mission.seed)
        return true;
    m_hostInLevel = true;
    // A frame of 0 carries no base, and the current network frame base stays as it is.
    if (body.frame != 0)
        if (KyGameSessionReplicationManager* replication = Replication())
            replication->SetNetworkFrameBase(uint32_t(body.frame));
    return true;
}

// Static because the leaving list calls it with the object it was registered with. The cast yields
// null when there is no top state, and the event is then dropped.
void KyLoadLevelState::OnSessionUserLeaving(void* self, KyGameUserBase* user)
{
    auto* state = static_cast<KyLoadLevelState*>(self);
    if (state->m_nested == nullptr)
        return;
    if (auto* top = dynamic_cast<BaseState*>(state->m_nested->GetTopState()))
        top->OnUserLeaving(user);
}

// Create requests are stored by slot index, so the user is first looked up in the active slots.
// Outside a join there is nothing to drop.
void KyLoadLevelState::DropPendingCreations(KyGameUserBase* user)
{
    if (!m_joinInProgress || user == nullptr || m_users == nullptr)
        return;
    KyGameSessionReplicationManager* replication = Replication();
    for (int32_t i = 0; i < m_users->GetUserCount() && replication != nullptr; ++i)
        if (m_users->GetActiveGameUser(i) == user)
            replication->RemovePlayerCreateRequests(i);
}

// True once each remote user with a peer id has its bit set in m_usersInitialized, where bit i
// stands for slot i. With slot 0 local, slots 1 and 2 remote and a mask of binary 010, slot 1 is
// passed over and slot 2 still holds the load.
bool KyLoadLevelState::AreRemoteUsersInitialized(float dt)
{
    if (m_users == nullptr)
        return true;
    for (int32_t i = 0; i < m_users->GetUserCount(); ++i)
    {
        KyGameUserBase* user = m_users->GetActiveGameUser(i);
        if (user == nullptr || user->GetPeerId() == nullptr || user->IsNetPlayerLocal() ||
            ((m_usersInitialized >> i) & 1u) != 0)
            continue;
        // The loop returns at the first user still missing, so the timer grows by dt once per call
        // however many are missing. Going on to the next user would make the queries more frequent
        // with each missing peer.
        m_syncResendTimer += dt;
        if (m_syncResendTimer >= kResendInterval)
        {
            m_syncResendTimer = 0.0f;
            uint8_t message[KyRunMissionMessages::kHeaderOnlySize];
            KyRunMissionMessages::WriteHeaderOnly(KyRunMissionMessages::kMsgTemplateSync, message);
            KyGameSessionUtils::SendMessage(message, kSendTargetAll, kSendFlagReliable, nullptr, nullptr);
            // A peer still on its way to the node map (a slow start, a join
            // that ended after the choice went out) missed the host's level
            // choice: it goes again with each query until every peer answers.
            if (IsHost() && !m_joinInProgress)
                KyLevelCreationMessage::Broadcast(m_mission, KyGameSessionUtils::GetRecordContext());
        }
        return false;
    }
    return true;
}

// Decides whether a finished or failed load may end. Without a user manager or any peer callback
// there is nobody to wait for, and the answer is true at once.
bool KyLoadLevelState::IsLoadAcknowledged(float dt)
{
    if (m_users == nullptr || (m_allPeersLoadedObject == nullptr && m_allPeersLoaded == nullptr))
        return true;
    if (m_allPeersLoaded != nullptr && m_allPeersLoaded(m_allPeersLoadedObject))
        return true;
    // The host only waits. A client also repeats its report below, so one that the host missed
    // does not block the load for good.
    if (IsHost())
        return false;
    m_completionResendTimer += dt;
    if (m_completionResendTimer >= kResendInterval)
    {
        m_completionResendTimer = 0.0f;
        uint32_t mask = 0;
        // Builds one bit per local user: local users in slots 1 and 3 give binary 1010, which is
        // 10. The limit of 32 keeps the shift within the width of the mask.
        for (int32_t i = 0; i < m_users->GetUserCount() && i < 32; ++i)
            if (KyGameUserBase* user = m_users->GetActiveGameUser(i); user != nullptr && user->m_local)
                mask |= 1u << i;
        uint8_t message[KyRunMissionMessages::kMaskMessageSize];
        KyRunMissionMessages::WriteMask(KyRunMissionMessages::kMsgLoadedUsers, mask, message);
        KyGameSessionUtils::SendMessage(message, kSendTargetHost, kSendFlagReliable | kSendFlagOncePerMachine, nullptr,
                                        nullptr);
    }
    return false;
}

void KyLoadLevelState::NotifyLocalLoadDone()
{
    if (m_localLoadDone != nullptr)
        m_localLoadDone(m_localLoadDoneObject);
    // Only a client sets a start delay; the host's timing is left alone.
    if (!IsHost())
        if (KyGameSessionReplicationManager* replication = Replication())
            replication->SetClientStartDelay();
}

// The common end of both outcomes. The change to IdleState comes last, after listeners,
// subscribers and the host have been told.
void KyLoadLevelState::FinishLoad(bool error)
{
    // Worked out before the callbacks run, so a listener that clears m_joinInProgress cannot
    // change what the subscribers and the snapshot check below get to see.
    const bool startedDuringJoin = m_joinInProgress && !IsHost();
    m_loadFinished.Invoke(startedDuringJoin);
    KyGameManager::StopAllMusic(0.25f);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(kLoadLevelMsgInformLevelLoaded);
        message.SetArgument<bool>(startedDuringJoin);
        entities->SendMsgToSubscribers(message);
    }
    // A joining client enters a level that has moved on since its start, so it asks for full
    // snapshots. After an error there is no level to bring up to date.
    if (startedDuringJoin && !error)
    {
        uint8_t message[KyRunMissionMessages::kHeaderOnlySize];
        KyRunMissionMessages::WriteHeaderOnly(KyRunMissionMessages::kMsgRequestCompleteSnapshots, message);
        LoadLevelSendToHost(message, "KyLoadLevelState::CompleteLoadState::Tick",
                            "Failed to request complete snapshots from the host.");
    }
    ChangeState("IdleState");
}

void KyLoadLevelState::CreateInitialPlayers()
{
    if (m_users == nullptr)
        return;
    // Every machine draws the same spawns from the level's seed, in user order.
    KyRandNumGenerator<KyRandomSeed> generator;
    // The generator is made anew on each call, so the sequence always starts at the seed. The
    // mission's seed stands in when there is no level.
    generator.Seed(m_level != nullptr ? m_level->GetLevelSeed() : m_mission.seed);
    for (int32_t i = 0; i < m_users->GetUserCount() && i < KyGameEntityUtils::kMaxPlayerCharacters; ++i)
    {
        KyGameUserBase* user = m_users->GetActiveGameUser(i);
        // Skipped slots draw nothing from the generator. The machines therefore agree on the
        // spawns only if they see the same users present and the same characters missing. The
        // handle check also lets FailDisconnect call this again without making a second character.
        if (!LoadLevelIsPresent(user) || KyGameEntityUtils::GetPlayerEntityHandle(i).IsValid())
            continue;
        float position[2] = {0.0f, 0.0f};
        int32_t entry = 0;
        if (!KyLevelUtils::ChoosePlayerSpawn(0, 0.0f, generator, position, entry))
            entry = 0;
        KyGameEntityUtils::CreatePlayerCharacterOnLocalPeer(position, uint32_t(entry), 0, kLoadLevelInitialPlayers, i);
    }
}

// The way out for the three timeouts of a join. The session is left first, then the users still
// present get characters locally, so the level does not stay without players. The error is noted
// in the level before ErrorState ends the load.
void KyLoadLevelState::FailDisconnect(const char* function, const char* text)
{
    KyLog(kLogError, g_logChannelDefault, function, "%s", text);
    if (m_sessions != nullptr)
        m_sessions->LeaveSession(1);
    CreateInitialPlayers();
    if (m_level != nullptr)
        m_level->SetJoinErrorPending();
    ChangeState("ErrorState");
}

bool KyLoadLevelState::AllPlayerCharactersExist() const
{
    if (m_users == nullptr)
        return true;
    KyGameSessionReplicationManager* replication = Replication();
    for (int32_t i = 0; i < m_users->GetUserCount(); ++i)
    {
        if (!LoadLevelIsPresent(m_users->GetActiveGameUser(i)) || KyGameEntityUtils::GetPlayerEntityHandle(i).IsValid())
            continue;
        // A create request that has arrived but not been carried out counts as a character, so the
        // join need not wait for it. Without a replication manager no request can exist and the
        // user is simply missing.
        if (replication == nullptr || !replication->HasPlayerCreateRequest(i))
            return false;
    }
    return true;
}

void KyLoadLevelState::RequestCreateMissingLocalPlayerCharacters()
{
    if (m_characters == nullptr || m_users == nullptr)
        return;
    for (int32_t i = 0; i < m_users->GetUserCount() && i < KyGameEntityUtils::kMaxPlayerCharacters; ++i)
    {
        KyGameUserBase* user = m_users->GetActiveGameUser(i);
        // Asks only for this machine's own users; each other machine does so for its own. Users
        // who already have a character are passed over, so the repeated calls stop asking once it
        // exists.
        if (!LoadLevelIsPresent(user) || !user->IsNetPlayerLocal() ||
            KyGameEntityUtils::GetPlayerEntityHandle(i).IsValid())
            continue;
        // The role is checked on each call, so a machine that is the host by now creates the
        // character directly instead of sending itself a request.
        if (IsHost())
        {
            KyLevelUtils::CreatePlayerCharacterForUser(m_users, i, kLoadLevelDynamicEntities);
            continue;
        }
        KyRunMissionMessages::RequestPlayerCharacter body;
        body.userIndex = i;
        body.startedDuringJoin = m_joinInProgress ? 1 : 0;
        // A user without a profile starts dead; one who must pay a heart to
        // rejoin starts dead without a heart item to pay with.
        const KyGameUserProfile* profile = KyGameUserProfileUtils::GetLoadedProfile(user);
        // The second argument tells whether at least one heart item is left: a count of 0 gives
        // false, 1 or more gives true. A user without a loaded profile never gets as far as that
        // check.
        body.startDead = profile == nullptr ? 1
                                            : KyRunMissionMessages::StartDeadFromJoinBits(
                                                  KyGameUserProfileUtils::GetMiscFlags(user->m_profile),
                                                  KyGameUserProfileUtils::GetNumHeartItems(*profile) > 0);
        uint8_t message[KyRunMissionMessages::kRequestPlayerCharacterSize];
        KyRunMissionMessages::WriteRequestPlayerCharacter(body, message);
        LoadLevelSendToHost(message, "KyLoadLevelState::RequestCreateMissingLocalPlayerCharacters",
                            "Failed to request player character creation.");
    }
}

// Charges the heart for a rejoin, tells local subscribers, and then reports the new counts to the
// host.
void KyLoadLevelState::HandleRejoinInProgress()
{
    static constexpr const char* kFunction = "KyLoadLevelState::HandleRejoinInProgress";
    if (m_characters == nullptr || m_users == nullptr)
        return;
    for (int32_t i = 0; i < m_users->GetUserCount() && i < KyGameEntityUtils::kMaxPlayerCharacters; ++i)
    {
        KyGameUserBase* user = m_users->GetActiveGameUser(i);
        KyGameUserProfile* profile = LoadLevelIsPresent(user) ? KyGameUserProfileUtils::GetLoadedProfile(user) : nullptr;
        // A user back in a level already left pays a heart to come back
        // (not in a level without lives).
        if (profile == nullptr || (KyGameUserProfileUtils::GetMiscFlags(profile) & KyRunMissionMessages::kJoinPaysHeart) == 0 ||
            m_mission.levelType == kMissionLevelBonus)
            continue;
        // A failed spend is only left out of the log; the update and the counts still go out, with
        // the values the profile then has.
        if (KyGameUserProfileUtils::SpendHeartItem(*profile, false, false))
            KyLog(kLogStatus, g_logChannelDefault, kFunction, "Successfully removed heart");
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage update(KyHash::Compute("RequestUpdateCollectedItems"));
            entities->SendMsgToSubscribers(update);
        }
        // The host keeps the remote player's copy of the profile in step.
        KyRunMissionMessages::HeartCounts counts;
        counts.userIndex = i;
        counts.first = profile->GetInventory().GetHeartPickupCount();
        counts.second = profile->GetCollectedItemInventory().GetHeartPickupCount();
        counts.third = profile->GetPrevCollectedItemInventory().GetHeartPickupCount();
        uint8_t message[KyRunMissionMessages::kHeartCountsSize];
        KyRunMissionMessages::WriteHeartCounts(counts, message);
        LoadLevelSendToHost(message, kFunction, "Failed to inform heart counts.");
    }
}

// Two requests are needed because level entities are built locally from the level data and lack
// only their current state, while the other replicated entities have to come from the host
// altogether. One buffer serves both, so each message is written just before it is sent.
void KyLoadLevelState::RequestReplicatedEntities()
{
    static constexpr const char* kFunction = "KyLoadLevelState::RequestReplicatedEntities";
    uint8_t message[KyRunMissionMessages::kHeaderOnlySize];
    KyRunMissionMessages::WriteHeaderOnly(KyRunMissionMessages::kMsgRequestReplicatedEntities, message);
    LoadLevelSendToHost(message, kFunction, "Failed to request replicated entities.");
    KyRunMissionMessages::WriteHeaderOnly(KyRunMissionMessages::kMsgRequestLevelEntityStates, message);
    LoadLevelSendToHost(message, kFunction, "Failed to request level entity states.");
}
