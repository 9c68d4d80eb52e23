// The run-mission game state: its life cycle and the order of work in a tick.
// Its sub-state stack, the missions it sets up, its entity messages and the
// profile updates of a level's end each have a source beside this one.
#include "game/flow/KyRunMissionGameState_local.h"

using KyRunMissionGameStateLocal::RunMissionIdRegistry;

namespace
{
constexpr uint32_t kRunMissionMsgPreDestroyLevel = KyHash::Compute("InformPreDestroyLevel");
constexpr uint32_t kRunMissionMsgDestroyEphemeral = KyHash::Compute("DestroyEphemeral");
constexpr uint32_t kRunMissionMsgQueryUserIndex = KyHash::Compute("QueryUserIndex");

void RunMissionSend(uint32_t id)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(id);
        entities->SendMsgToSubscribers(message);
    }
}
}  // namespace

// The character manager reads the level's entity library as its templates.
class KyRunMissionGameState::LevelTemplates : public KyEntityTemplateSource
{
public:
    explicit LevelTemplates(KyEntityLibrary* library) : m_library(library) {}
    KyEntityTemplate* FindTemplate(const char* name) override
    {
        return m_library != nullptr ? m_library->FindTemplate(name) : nullptr;
    }

private:
    KyEntityLibrary* m_library;
};

KyRunMissionGameState::KyRunMissionGameState(KyGameManager* game, KyGameUserManagerBase* users,
                                             KyGameSessionManagerBase* sessions, KyMenuManager* menus)
    : m_game(game), m_users(users), m_sessions(sessions), m_menus(menus),
      m_postLevelStats(new KyPostLevelStatsData())
{
}

KyRunMissionGameState::~KyRunMissionGameState()
{
    Exit(3);
    delete m_replicationLinks;
    delete m_setupMonitor;
    delete m_templates;
    delete m_postLevelStats;
}

bool KyRunMissionGameState::IsHost() const { return m_users == nullptr || m_users->IsHost(); }

bool KyRunMissionGameState::IsNetworkSessionActive() const
{
    return m_sessions != nullptr && m_sessions->IsNetworkSessionActive();
}

const char* KyRunMissionGameState::GetSubStateName() const
{
    return m_subStates != nullptr ? m_subStates->GetTopStateName() : nullptr;
}

bool KyRunMissionGameState::IsSubStateOnTop(const char* name) const
{
    const char* top = GetSubStateName();
    return top != nullptr && name != nullptr && std::strcmp(top, name) == 0;
}

KyRunMissionSubState* KyRunMissionGameState::GetTopSubState() const
{
    return m_subStates != nullptr ? dynamic_cast<KyRunMissionSubState*>(m_subStates->GetTopState()) : nullptr;
}

bool KyRunMissionGameState::IsLockboxOnTop() const
{
    return IsSubStateOnTop(KyRunMissionStateNames::kMidMissionLockbox) ||
           IsSubStateOnTop(KyRunMissionStateNames::kPostMissionLockbox);
}

bool KyRunMissionGameState::IsLevelSubStateOnTop() const
{
    return IsSubStateOnTop(KyRunMissionStateNames::kRunLevel) || IsLockboxOnTop();
}

// --- Life cycle -------------------------------------------------------------------------

void KyRunMissionGameState::OnEnter(const char*)
{
    m_flags = uint8_t(m_flags & ~(kFlagUsersSynchronised | kFlagMaskExchange));
    m_pausingUser = -1;
    m_readyUsers = 0;
    const KyPendingMission& pending = GetPendingMission();
    const bool loadLevel = pending.set != 0 && (pending.kind == kPendingMissionTutorial ||
                                                pending.kind == kPendingMissionJoinLevel);
    Enter(loadLevel ? 1 : 0);
}

void KyRunMissionGameState::OnExit(const char* next)
{
    // A level that never ran (its creation failed) leaves no cover behind.
    KyGameLoadingScreen* loading = m_game != nullptr ? m_game->GetLoadingScreen() : nullptr;
    if (s_levelLoadCovered && loading != nullptr && loading->IsShowing() && loading->GetCallbacks().IsEmpty())
        loading->UpdateTransition();
    s_levelLoadCovered = false;
    Exit(next != nullptr && std::strcmp(next, KyGameStateNames::kFrontEnd) == 0 ? 2 : 0);
}

void KyRunMissionGameState::Enter(int32_t mode)
{
    ++m_nesting;
    m_buffApplications.clear();
    // The session's performance, from the players' profiles, for the mission.
    if (KyGamePerformance* performance = m_game != nullptr ? m_game->GetGamePerformance() : nullptr;
        performance != nullptr && m_users != nullptr)
        performance->SetPerformance(KyGameSessionUtils::GetWeightedPerformance(m_users));
    m_entered = true;
    m_profilesSettled = false;
    CreateMessageReceiver();
    SubscribeSessionMessages(true);
    CreateSubStates();
    const KyPendingMission& pending = GetPendingMission();
    KyMetricsManager* metrics = m_game != nullptr ? m_game->GetMetricsManager() : nullptr;

    // The level manager, the entity library and the character manager, handed
    // to the sub-states that build and run levels.
    if (m_game != nullptr)
        m_level = KyLevelManager::CreateForGame(*m_game, KyLevelManager::GameSettings(*m_game),
                                                &KyLevelEntityBuilder::Get());
    m_library = new KyEntityLibrary(KyResourceManager::PeekInstance());
    KyGameEntityUtils::SetLevelEntityLibrary(m_library.Get());
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    LevelTemplates* templates = new LevelTemplates(m_library.Get());
    delete m_templates;
    m_templates = templates;
    m_characters = new KyCharacterManager(KyGameServices::Get().m_layerManager, m_users, m_templates,
                                          design != nullptr ? design->GetLootManager() : nullptr,
                                          design != nullptr ? design->GetBuffLibrary() : nullptr);
    KyGameServices::Get().m_characterManager = m_characters;
    m_loadLevel->SetLevelManager(m_level);
    m_loadLevel->SetEntityLibrary(m_library.Get());
    m_loadLevel->SetCharacterManager(m_characters);
    m_runLevel->SetLevelManager(m_level);
    m_runLevel->SetCharacterManager(m_characters);
    HandBetweenLevelManagers();
    if (KyGameSessionReplicationManager* replication =
            m_sessions != nullptr ? m_sessions->GetReplicationManager() : nullptr)
    {
        replication->SetCreationCallback(&KyRunMissionGameState::CreateReplicatedEntity, this);
        KyRunMissionReplicationLinks* links = new KyRunMissionReplicationLinks(m_level);
        delete m_replicationLinks;
        m_replicationLinks = links;
        m_replicationLinks->Attach(replication);
    }

    if (mode == 1 || mode == 2)
    {
        // A mission ended on a profile is carried out, its collected items
        // moved into the inventory, before the level begins.
        KyGameUserProfileUtils::ProcessPendingMissionEndForAllUsers(true, true);
        const bool join = mode == 1 && pending.kind == kPendingMissionJoinLevel;
        m_loadLevel->SetJoinInProgress(join);
        m_leaveFrontEndScreen = join;
        m_loadLevel->SetLevelCreationData(pending.mission);
        m_runLevel->SetLevelCreationData(pending.mission);
        // A new mission begins with every machine holding every profile; a
        // joiner takes the profiles of the mission it joins as it comes in.
        // An unknown mission is replaced here without abandoning it first.
        bool reset = false;
        const bool newMission = CheckHostMission(reset);
        if (newMission && !join)
            StartNewMission(false);
        if (join)
            if (const KyGameUserProfile* host = KyProfileEconomy::HostProfile(m_users))
                KyGameUserProfileUtils::SetJoinedLevelHeartsForLocalUsers(m_users,
                                                                          host->m_currentMissionStats.missionUuid);
        if (metrics != nullptr)
            metrics->BeginMission(newMission);
        KyLoadLevelOptions options;
        options.levelType = pending.mission.levelType;
        options.hqLevel = pending.mission.IsHqLevel() ? 1 : 0;
        options.startSection = pending.startSection;
        options.newMission = newMission && !join ? 1 : 0;
        m_loadLevel->SetLoadOptions(options);
        if (m_game != nullptr)
            m_game->SetCurrentLevelType(pending.mission.levelType);
        // The profiles as the level starts: a restart puts them back.
        KyGameUserProfileUtils::CreateLevelStartSnapshotForCurrentUsers();
        m_pauseLatch = true;
        const bool tutorialFromStaging = mode == 1 && pending.kind == kPendingMissionTutorial;
        ChangeState(KyRunMissionStateNames::kLoadLevel);
        // Straight from staging into the tutorial (the host, or a peer that
        // follows it), staging and what stands over it leave as the node
        // map's screens do on the way to a level. The staging exit has gone
        // out by now and no menu is answering: this runs from the game
        // states' update. A level joined in progress is left as it is.
        if (tutorialFromStaging)
            ClearLevelSetupMenus(m_menus);
        // A client shows the host's map of the mission, not one of its own;
        // the host's is drawn from its node map as the level is built.
        if (!IsHost() && IsNetworkSessionActive())
            RequestMiniMapInfo();
        else
            FillHostMiniMap();
    }
    else if (mode == 0)
    {
        const bool lockboxAfter =
            pending.kind == kPendingMissionLockboxAfterComplete || pending.kind == kPendingMissionLockboxAfterFail;
        // A mission ended on a profile is carried out, its collected items left
        // in place (the post-mission lockbox level still hands them out).
        if (!lockboxAfter)
            KyGameUserProfileUtils::ProcessPendingMissionEndForAllUsers(false, true);
        if (m_setupMonitor != nullptr)
            m_setupMonitor->ResetNodeMapMenu();
        bool reset = false;
        const bool newMission = CheckHostMission(reset);
        if (newMission)
            StartNewMission(reset);
        if (lockboxAfter)
        {
            KyGameUserProfileUtils::CreateLevelStartSnapshotForCurrentUsers();
            EnterPostMissionLockboxLevel(pending.kind == kPendingMissionLockboxAfterComplete);
        }
        else if (pending.kind == kPendingMissionJoinPostLevel)
            JoinPostLevel();
        else if (pending.kind == kPendingMissionNodeMap || !newMission)
            ContinueOnNodeMap();
        // Otherwise the new mission's first sub-state is chosen by whoever
        // set the mission up; none is entered here.
        if (metrics != nullptr)
            metrics->BeginMission(newMission);
    }
    else if (mode == 3 || mode == 4)
    {
        // A restarted lockbox level is built again from its record (the
        // sub-states are new), on the seed the restart chose.
        KyGameUserProfileUtils::CreateLevelStartSnapshotForCurrentUsers();
        KyPendingMission again = pending;
        if (mode == 3)
            KyGameMenuUtils::SetupLockboxLevel(pending.mission.lockboxIndex, again.mission);
        else
            KyGameMenuUtils::SetupMothershipLevel(again.mission);
        again.mission.seed = pending.mission.seed;
        SetPendingMission(again);
        if (KyLockboxLevelState* lockbox = GetLockboxLevelState(mode == 4))
            lockbox->SetMissionData(again.mission, -1, mode == 4);
        ChangeState(mode == 3 ? KyRunMissionStateNames::kMidMissionLockbox
                              : KyRunMissionStateNames::kPostMissionLockbox);
    }

    m_flags = uint8_t(m_flags & (kFlagUsersSynchronised | kFlagMaskExchange));
    m_pauseLatch = true;
    --m_nesting;
    m_restartPending = 0;
    m_restartSeed = 0;
    m_restartByte = 255;
}

void KyRunMissionGameState::Exit(int32_t type)
{
    if (!m_entered)
        return;
    m_entered = false;
    if (GetLevelSetupKind(GetSubStateName()) != -1)
        StopSetupMonitor();
    if (KyGameSessionIdRegistry* ids = RunMissionIdRegistry())
        ids->ClearCategory(KyRunMissionMessages::kTemplateIdCategory);
    if (KyGamePerformance* performance = m_game != nullptr ? m_game->GetGamePerformance() : nullptr)
        performance->SetPerformance(0.0);
    m_buffApplications.clear();
    KyMetricsManager* metrics = m_game != nullptr ? m_game->GetMetricsManager() : nullptr;
    if ((type == 0 || type == 2) && IsSubStateOnTop(KyRunMissionStateNames::kRunLevel))
    {
        // Leaving while everybody is down does not escape the level's end.
        if (IsDeathPenaltyPending())
        {
            ExtractLevelLeftEarly();
            RecordMissionResultMetrics();
        }
        else if (metrics != nullptr && m_level != nullptr)
            metrics->EndLevel(true, false, int32_t(m_level->GetPlayedTime() + 0.5f));
        // A level left while its end video plays was finished: what the
        // players collected is theirs.
        if (m_runLevel != nullptr && m_runLevel->IsEndVideoWait())
            FinishExtractionOnExit();
        SettleProfilesOnLeavingLevel();
    }
    if (type == 2 && metrics != nullptr)
        metrics->EndMission(true, false);
    // What the players found in a level they leave unfinished is gone, unless
    // they leave through the exit synopsis, which showed the profiles as they are.
    if (IsSubStateOnTop(KyRunMissionStateNames::kExitSynopsis))
        KyLog(kLogStatus, g_logChannelDefault, "KyRunMissionGameState::Exit",
              "Skipping profile update after synopsis state");
    else
        KyGameUserProfileUtils::ClearCurrentCollectedItemsForCurrentUsers();
    if (KyGameSessionReplicationManager* replication =
            m_sessions != nullptr ? m_sessions->GetReplicationManager() : nullptr)
    {
        replication->SetCreationCallback(nullptr, nullptr);
        if (m_replicationLinks != nullptr)
            m_replicationLinks->Detach(replication);
    }
    delete m_replicationLinks;
    m_replicationLinks = nullptr;
    DestroySubStates();
    DestroyLevel();
    if (m_characters != nullptr)
    {
        m_characters->Shutdown();
        if (KyGameServices::Get().m_characterManager == m_characters)
            KyGameServices::Get().m_characterManager = nullptr;
        delete m_characters;
        m_characters = nullptr;
    }
    delete m_templates;
    m_templates = nullptr;
    if (KyGameEntityUtils::GetLevelEntityLibrary() == m_library.Get())
        KyGameEntityUtils::SetLevelEntityLibrary(nullptr);
    m_library = nullptr;
    if (m_level != nullptr)
    {
        m_level->DestroyLevel();
        delete m_level;
        m_level = nullptr;
    }
    DestroyMessageReceiver();
    SubscribeSessionMessages(false);
    m_flags = uint8_t(m_flags & ~kFlagMaskExchange);
    m_pausingUser = -1;
    m_readyUsers = 0;
    m_setupDelay = 0;
    for (KyEntity* entity : m_orphans)
        entity->Release();
    m_orphans.clear();
}

void KyRunMissionGameState::DestroyLevel()
{
    // What waits for its playback frame is applied while the level stands, so
    // that whatever it makes goes with the level.
    if (KyGameSessionReplicationManager* replication =
            m_sessions != nullptr ? m_sessions->GetReplicationManager() : nullptr)
        replication->ApplyAllQueuedMessages();
    if (KyEntityMgr::PeekInstance() != nullptr)
    {
        RunMissionSend(kRunMissionMsgPreDestroyLevel);
        RunMissionSend(kRunMissionMsgDestroyEphemeral);
    }
    if (m_characters != nullptr)
        m_characters->RemovePlayerCharacters();
    // No effect of the level may outlive it: its clips hang off the level's nodes.
    if (KyParticleManager* particles =
            m_game != nullptr && m_game->GetParticles() != nullptr ? m_game->GetParticles()->GetManager() : nullptr)
        particles->KillAllEffects();
    if (m_level != nullptr)
    {
        m_level->DestroyLevel();
        m_level->ReleaseAnimFiles();
        m_level->CloseVideoMenu();
    }
    if (m_library.Get() != nullptr)
        m_library->Clear();
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->ReleasePendingEntities();
    if (KyGameSessionReplicationManager* replication =
            m_sessions != nullptr ? m_sessions->GetReplicationManager() : nullptr)
    {
        replication->RemoveCreatedEntities();
        replication->ClearAllEntityCreateRequests();
        replication->ClearOutgoingAuthorityRequests();
    }
    KyGameServices::Get().m_currentLevelId = 0;
    if (m_game != nullptr)
        m_game->SetCurrentLevelType(0);
    ResetPendingMission();
}

void KyRunMissionGameState::Render(KyRenderer* renderer, KyRenderContext* context)
{
    if (m_level != nullptr)
        m_level->Render(renderer, context);
}

void KyRunMissionGameState::LeaveFrontEndScreen()
{
    // The screen the join was made from stood on the lowest layer through the
    // level; the joiner's screen is the level's, as the host's is. The popup
    // closes itself a moment after the join (its machine raised the join).
    if (!m_leaveFrontEndScreen || m_menus == nullptr || m_menus->IsMenuActive("OnlinePopupMenu"))
        return;
    m_leaveFrontEndScreen = false;
    if (m_menus->IsMenuOnTop("MainMenu") || m_menus->IsMenuOnTop("PlayerStagingMenu"))
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyRunMissionGameState::LeaveFrontEndScreen",
              "The front-end screen of the join leaves for the level");
        m_menus->PopAllMenus(0);
    }
}

void KyRunMissionGameState::Tick(float dt)
{
    // 1. A mission ended: leave it and continue after it.
    if ((m_flags & (kFlagMissionComplete | kFlagMissionFailed)) != 0)
    {
        const bool complete = (m_flags & kFlagMissionComplete) != 0;
        Exit(0);
        // Permanent deaths recorded during the mission take effect now.
        KyGameUserProfileUtils::ApplyPendingPermadeathResets();
        KyPendingMission pending = GetPendingMission();
        const int32_t mode = KyGameManager::GetBuildMode();
        pending.kind = (mode == 1 || mode == 2) ? kPendingMissionNodeMap
                       : complete             ? kPendingMissionLockboxAfterComplete
                                              : kPendingMissionLockboxAfterFail;
        SetPendingMission(pending);
        m_flags = uint8_t(m_flags & ~(kFlagMissionComplete | kFlagMissionFailed));
        Enter(0);
    }
    LeaveFrontEndScreen();
    if (m_subStates != nullptr)
        m_subStates->Update(dt);
    // The level first, then the setup monitor, which reads what the level's tick left.
    if (m_level != nullptr)
        m_level->Tick(dt, m_game != nullptr && m_game->IsGamePaused());
    if (m_setupMonitor != nullptr)
        m_setupMonitor->Update(dt);
    if (m_game != nullptr && m_game->CountLevelFrame(IsSubStateOnTop(KyRunMissionStateNames::kRunLevel)))
    {
        // On the start-up channel: the console shows it with the start-up's lines.
        int32_t players = 0;
        for (int32_t i = 0; i < KyGameEntityUtils::kMaxPlayerCharacters; ++i)
            players += KyGameEntityUtils::GetPlayerEntityHandle(i).IsValid() ? 1 : 0;
        KyLog(kLogStatus, g_logChannelStartup, "KyRunMissionGameState::Tick",
              "the level %s ran %u frames (player characters: %d): quitting",
              m_playedLevelFile.CStr(), m_game->GetPlayFramesCounted(), players);
        // Where the frames ran out: the level, or a screen after it.
        const char* subState = GetSubStateName();
        const char* menu = KyFlowTrace::GetLastMenu();
        KyLog(kLogStatus, g_logChannelStartup, "KyRunMissionGameState::Tick", "the run ends on %s, menu %s",
              subState != nullptr ? subState : "none", menu != nullptr && *menu != '\0' ? menu : "none");
        KyLog(kLogStatus, g_logChannelStartup, "KyRunMissionGameState::Tick", "the level %s has components: %s",
              m_playedLevelFile.CStr(), KyLevelUtils::ListLiveComponentTypes().CStr());
        KyGameObjectiveManager* objectives = KyGameServices::Get().m_objectiveManager;
        KyLog(kLogStatus, g_logChannelStartup, "KyRunMissionGameState::Tick",
              "the level %s created %u objectives and read %u unknown spawn entry modes",
              m_playedLevelFile.CStr(),
              objectives != nullptr ? uint32_t(objectives->GetUsedTemplates().size()) : 0u,
              KyEnemySpawnComponent::GetUnknownEntryModeCount());
        if (KyEngine* engine = KyEngine::GetInstance())
            engine->RequestQuit();
    }
    CheckRestartLevel();
    // 6. A level whose creation failed ends the mission.
    if (m_level != nullptr && m_level->GetExitMode() == 1 && IsSubStateOnTop(KyRunMissionStateNames::kRunLevel))
    {
        Exit(2);
        if (m_game != nullptr)
            m_game->ReturnToFrontEnd(1);
        return;
    }
    CheckExtract();
    KyGameLoadingScreen* loading = m_game != nullptr ? m_game->GetLoadingScreen() : nullptr;
    // A fail told once the level is left ends nothing (the host repeats its
    // message until its own cover is up, and over a slow network a copy can
    // come after the level's end): as a late extraction, it is dropped.
    if ((m_flags & kFlagFail) != 0 && !IsLevelSubStateOnTop())
        m_flags = uint8_t(m_flags & ~kFlagFail);
    if ((m_flags & kFlagFail) != 0)
    {
        if (loading == nullptr)
            OnFailShown(this, 0);
        else if (!loading->IsShowing() && loading->GetCallbacks().IsEmpty())
        {
            loading->GetCallbacks().Add(&KyRunMissionGameState::OnFailShown, this);
            loading->Show(0);
        }
    }
    else
        CheckFail();
    // 9. The next section, under the loading screen.
    if (m_level != nullptr && m_level->GetExitMode() == 2)
    {
        const int32_t section = m_level->GetCurrentSection();
        if (section < 0 || section >= m_level->GetSectionCount() - 1)
            m_level->ClearExitMode();
        else if (IsSubStateOnTop(KyRunMissionStateNames::kRunLevel) && loading != nullptr && !loading->IsShowing() &&
                 loading->GetCallbacks().IsEmpty())
        {
            loading->GetCallbacks().Add(&KyRunMissionGameState::OnNextSectionShown, this);
            loading->Show(0);
            m_level->AdvanceSectionSoundtrack();
        }
    }
    CheckPause();
    // 11. The user timers run down.
    for (float& timer : m_userTimers)
        timer = std::max(0.0f, timer - dt);
    // 12. Characters whose users went: their slots are released.
    if (!m_orphans.empty() && m_characters != nullptr)
    {
        for (KyEntity* entity : m_orphans)
        {
            // The player control answers through the pointer it is given.
            int32_t index = -1;
            KyEntityMessage query(kRunMissionMsgQueryUserIndex);
            query.SetArgument<int32_t*>(&index);
            entity->HandleMessage(query);
            // A character without a user keeps every slot: index -1 removes nothing.
            if (index >= 0)
                m_characters->RemovePlayer(index);
        }
    }
    for (KyEntity* entity : m_orphans)
        entity->Release();
    m_orphans.clear();
    // 13. Back to the front end.
    if ((m_flags & kFlagExitToFrontEnd) != 0)
    {
        m_flags = uint8_t(m_flags & ~kFlagExitToFrontEnd);
        if (m_game != nullptr)
        {
            // The first delegates forget an earlier pair before this one is
            // made (run after it, they would forget the user who leaves).
            m_game->GetFirstDelegateSet().Invoke();
            // The user who asked to leave goes to the front end as the one
            // accepting an invitation: the main menu opens for it.
            auto* user = m_users != nullptr && m_pausingUser >= 0
                             ? dynamic_cast<KyGameUser*>(m_users->GetActiveGameUser(m_pausingUser))
                             : nullptr;
            if (m_game->HandOverUserToFrontEnd(user))
                user->SetAcceptingInvite(true);
            m_pausingUser = -1;
            m_game->ReturnToFrontEnd(1);
        }
        else
            m_pausingUser = -1;
        return;
    }
    // 14. The level setup monitor starts a few ticks after its sub-states.
    if (m_setupDelay > 0 && --m_setupDelay == 0)
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyRunMissionGameState::Tick", "Entering level setup states after delay");
        StartSetupMonitor(m_setupKind);
    }
}

void KyRunMissionGameState::OnNextSectionShown(void* self, int32_t)
{
    auto* state = static_cast<KyRunMissionGameState*>(self);
    KyGameLoadingScreen* loading = state->m_game != nullptr ? state->m_game->GetLoadingScreen() : nullptr;
    if (loading != nullptr)
        loading->GetCallbacks().Remove(&KyRunMissionGameState::OnNextSectionShown, self);
    if (state->m_level == nullptr)
        return;
    if (!state->m_level->RequestAdvanceToNextSection() && loading != nullptr)
        loading->UpdateTransition();
    state->m_level->ClearExitMode();
}
