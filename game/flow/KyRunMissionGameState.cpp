// The run-mission game state: its life cycle, the order of work in a tick and
// its sub-state stack.
#include "game/flow/KyRunMissionGameState.h"
#include "game/flow/KyRunMission_local.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/anim/KyParticleManager.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "game/flow/KyFlowTrace.h"
#include "game/flow/KyLockboxLevelState.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyNodeMapMenuUtils.h"
#include "game/actors/KyCharacterManager.h"
#include "game/actors/KyEntityCreation.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/data/KyEntityLibrary.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyBuffLibrary.h"
#include "engine/entity/messages/KyStatModifierMessage.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameParticles.h"
#include "game/flow/KyGameStateNames.h"
#include "game/flow/KyLevelSetupSessionMonitor.h"
#include "game/flow/KyLevelEntityBuilder.h"
#include "game/flow/KyLoadLevelState.h"
#include "game/flow/KyMissionEndStates.h"
#include "game/flow/KyMissionProfileSteps.h"
#include "game/flow/KyRunMissionLevelEnd.h"
#include "game/flow/KyRunMissionMessages.h"
#include "game/level/KyEnemySpawnComponent.h"
#include "game/level/KyLevelUtils.h"
#include "game/objective/KyGameObjectiveManager.h"
#include "game/flow/KyRunMissionReplicationLinks.h"
#include "game/flow/KyRunMissionSubStates.h"
#include "game/level/KyLevelManager.h"
#include "game/data/KyLevelPlaylist.h"
#include "game/data/KyLevelPlaylistLibrary.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/online/KyGamePerformance.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyMetricsManager.h"
#include "game/online/KyMetricsRecords.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"
#include "game/profile/KyGameUserProfileMonitor.h"
#include "game/profile/KyGameUserNodeMapInfo.h"
#include "game/profile/KyInventory.h"
#include "game/profile/KyInventoryItem.h"

namespace
{
constexpr uint32_t kRunMissionMsgApplyLevelModifier = KyHash::Compute("ApplyLevelModifier");
constexpr uint32_t kRunMissionAlienBuff = KyHash::Compute("alienbuff");
constexpr uint32_t kRunMissionMsgAdvanceToLevelSection = KyHash::Compute("InformAdvanceToLevelSection");
constexpr uint32_t kRunMissionMsgQueryInTutorial = KyHash::Compute("QueryInTutorial");
constexpr uint32_t kRunMissionMsgQueryInLockbox = KyHash::Compute("QueryInLockboxLevel");
constexpr uint32_t kRunMissionMsgQueryLocalCreateRemove =
    KyHash::Compute("QueryEnemiesUseLocalCreateRemoveNetworkIdRange");
constexpr uint32_t kRunMissionMsgOrphanedPlayer = KyHash::Compute("InformOrphanedPlayerCharacter");
constexpr uint32_t kRunMissionMsgRequestExitToFrontEnd = KyHash::Compute("RequestExitToFrontEnd");
constexpr uint32_t kRunMissionMsgQueryAllowEditGuide = KyHash::Compute("QueryAllowEditGuideState");
constexpr uint32_t kRunMissionMsgQueryDisablePauseIntercept =
    KyHash::Compute("QueryDisablePauseMenuInterceptCloseApp");
constexpr uint32_t kRunMissionMsgQueryPreviousObjectives = KyHash::Compute("QueryPreviousLevelCompletedObjectives");
constexpr uint32_t kRunMissionMsgQueryFirstHostBossCount = KyHash::Compute("QueryFirstHostBossMissionCount");
constexpr uint32_t kRunMissionMsgPreDestroyLevel = KyHash::Compute("InformPreDestroyLevel");
constexpr uint32_t kRunMissionMsgDestroyEphemeral = KyHash::Compute("DestroyEphemeral");
constexpr uint32_t kRunMissionMsgQueryUserIndex = KyHash::Compute("QueryUserIndex");

// In subscription order.
constexpr uint32_t kRunMissionSubscriptions[] = {
    kRunMissionMsgApplyLevelModifier,      kRunMissionMsgAdvanceToLevelSection, kRunMissionMsgQueryInTutorial,
    kRunMissionMsgQueryInLockbox,          kRunMissionMsgQueryLocalCreateRemove, kRunMissionMsgOrphanedPlayer,
    kRunMissionMsgRequestExitToFrontEnd,   kRunMissionMsgQueryAllowEditGuide,   kRunMissionMsgQueryDisablePauseIntercept,
    kRunMissionMsgQueryPreviousObjectives, kRunMissionMsgQueryFirstHostBossCount,
};

void RunMissionSend(uint32_t id)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(id);
        entities->SendMsgToSubscribers(message);
    }
}

KyGameSessionIdRegistry* RunMissionIdRegistry()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return design != nullptr ? design->GetIdRegistry() : nullptr;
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
      m_postLevelStats(std::make_unique<KyPostLevelStatsData>())
{
}

KyRunMissionGameState::~KyRunMissionGameState() { Exit(3); }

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
    m_templates = std::make_unique<LevelTemplates>(m_library.Get());
    m_characters = new KyCharacterManager(KyGameServices::Get().m_layerManager, m_users, m_templates.get(),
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
        m_replicationLinks = std::make_unique<KyRunMissionReplicationLinks>(m_level);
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
    m_replicationLinks.reset();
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
    m_templates.reset();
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

// --- Sub-states --------------------------------------------------------------------------

int32_t KyRunMissionGameState::GetLevelSetupKind(const char* name)
{
    if (name == nullptr)
        return -1;
    if (std::strcmp(name, KyRunMissionStateNames::kNodeMap) == 0 ||
        std::strcmp(name, KyRunMissionStateNames::kPlayerSetup) == 0 ||
        std::strcmp(name, KyRunMissionStateNames::kMidMissionLockbox) == 0)
        return 0;
    return std::strcmp(name, KyRunMissionStateNames::kPostMissionLockbox) == 0 ? 1 : -1;
}

void KyRunMissionGameState::CreateSubStates()
{
    if (m_subStates != nullptr)
        return;
    m_subStates = new KyStateStack();
    KyFlowTrace::WatchSubStates(m_subStates);
    KyMetricsManager* metrics = m_game != nullptr ? m_game->GetMetricsManager() : nullptr;
    m_subStates->AddState(KyRunMissionStateNames::kIdle, new KyRunMissionSubState());
    m_loadLevel = new KyLoadLevelState(m_game, m_users, m_sessions);
    m_startLevel = new KyStartLevelState();
    m_runLevel = new KyRunLevelState(m_game, m_users, m_sessions, metrics, m_menus);
    m_exitSynopsis = new KyExitSynopsisState(m_game, m_menus, m_sessions, m_users);
    m_survey = new KySurveyState(m_menus);
    m_thanksForPlaying = new KyThanksForPlayingState(m_menus);
    m_subStates->AddState(KyRunMissionStateNames::kLoadLevel, m_loadLevel);
    m_subStates->AddState(KyRunMissionStateNames::kStartLevel, m_startLevel);
    m_subStates->AddState(KyRunMissionStateNames::kRunLevel, m_runLevel);
    CreateBetweenLevelStates();
    m_subStates->AddState(KyRunMissionStateNames::kExitSynopsis, m_exitSynopsis);
    m_subStates->AddState(KyRunMissionStateNames::kSurvey, m_survey);
    m_subStates->AddState(KyRunMissionStateNames::kThanksForPlaying, m_thanksForPlaying);
    m_loadLevel->GetTemplateIdsRegisteredEvent().Add(&KyRunMissionGameState::OnTemplateIdsRegistered, this);
    m_loadLevel->GetLoadFinishedEvent().Add(&KyRunMissionGameState::OnLoadFinished, this);
    m_loadLevel->SetLocalLoadDone(this, &KyRunMissionGameState::OnLocalLoadDone);
    m_loadLevel->SetAllPeersLoaded(this, &KyRunMissionGameState::AreAllPeersLoaded);
    m_startLevel->GetFinishedEvent().Add(&KyRunMissionGameState::OnStartFinished, this);
    m_runLevel->GetUserLeftEvent().Add(&KyRunMissionGameState::OnRunLevelUserLeft, this);
    // The level the players leave is taken down: the next one is built anew.
    m_runLevel->GetLevelEndedEvent().Add(&KyRunMissionGameState::OnLevelEnded, this);
    m_runLevel->GetReplicatedPlayerCreatedEvent().Add(&KyRunMissionGameState::OnReplicatedPlayerCreated, this);
    m_exitSynopsis->GetDoneEvent().Add(&KyRunMissionGameState::OnSynopsisDone, this);
    m_thanksForPlaying->GetDoneEvent().Add(&KyRunMissionGameState::OnThanksForPlayingDone, this);
    if (m_endStory != nullptr)
        m_subStates->AddState(KyRunMissionStateNames::kEndStory, m_endStory);
}

void KyRunMissionGameState::DestroySubStates()
{
    if (m_subStates == nullptr)
        return;
    m_subStates->Shutdown();
    delete m_subStates;
    m_subStates = nullptr;
    m_loadLevel = nullptr;
    m_startLevel = nullptr;
    m_runLevel = nullptr;
    m_exitSynopsis = nullptr;
    m_survey = nullptr;
    m_thanksForPlaying = nullptr;
    ForgetBetweenLevelStates();
}

void KyRunMissionGameState::ChangeState(const char* name)
{
    if (name == nullptr || m_subStates == nullptr)
    {
        SetUserTimers(0.0f);
        return;
    }
    const char* top = GetSubStateName();
    if (IsSubStateOnTop(KyRunMissionStateNames::kRunLevel))
    {
        m_flags = uint8_t(m_flags & ~kFlagMaskExchange);
        m_readyUsers = 0;
        if (KyGameSessionIdRegistry* ids = RunMissionIdRegistry())
            ids->ClearCategory(KyRunMissionMessages::kTemplateIdCategory);
    }
    const int32_t from = GetLevelSetupKind(top);
    const int32_t to = GetLevelSetupKind(name);
    if (from != -1 && to == -1)
    {
        StopSetupMonitor();
        m_setupDelay = 0;
    }
    if (m_game != nullptr)
        m_game->RemoveGameState(KyGameStateNames::kPause);
    m_subStates->ChangeState(name, 0.0f, false);
    // A change from outside the setup states arms the monitor; a queued change
    // out of them (top still a setup state) leaves a running delay alone.
    if (from == -1 && to != -1)
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyRunMissionGameState::ChangeState",
              "Delaying before entering level setup states");
        m_setupDelay = kSetupDelayTicks;
        m_setupKind = to;
    }
    else if (to == -1)
        m_setupDelay = 0;
    if (top == nullptr || std::strcmp(top, name) != 0)
        HandOverTo(name);
}

void KyRunMissionGameState::OnTemplateIdsRegistered(void* self)
{
    static_cast<KyRunMissionGameState*>(self)->m_flags |= kFlagUsersSynchronised;
}

void KyRunMissionGameState::OnLocalLoadDone(void* self)
{
    static_cast<KyRunMissionGameState*>(self)->m_flags |= kFlagMaskExchange;
}

bool KyRunMissionGameState::AreAllPeersLoaded(void* self) { return static_cast<KyRunMissionGameState*>(self)->AreAllPeersReady(); }

void KyRunMissionGameState::OnLoadFinished(void* self, bool startedDuringJoin)
{
    auto* state = static_cast<KyRunMissionGameState*>(self);
    if (state->m_startLevel != nullptr)
        state->m_startLevel->SetStartedDuringJoin(startedDuringJoin);
    state->ChangeState(KyRunMissionStateNames::kStartLevel);
}

void KyRunMissionGameState::OnStartFinished(void* self, bool startedDuringJoin)
{
    auto* state = static_cast<KyRunMissionGameState*>(self);
    if (state->m_runLevel != nullptr)
        state->m_runLevel->SetStartOptions(GetPendingMission().mission.levelType == kMissionLevelTutorial,
                                           startedDuringJoin);
    // The players start the level with the buffs its modifiers give.
    state->ApplyLevelModifierBuffs();
    // The cover the front end put over the level's load goes as the level runs.
    KyGameLoadingScreen* loading = state->m_game != nullptr ? state->m_game->GetLoadingScreen() : nullptr;
    if (s_levelLoadCovered && loading != nullptr && loading->IsShowing() && loading->GetCallbacks().IsEmpty())
        loading->UpdateTransition();
    s_levelLoadCovered = false;
    // The level's record id: the hash of its file, for the items it hands out.
    KyGameServices::Get().m_currentLevelId = KyHash::Compute(GetPendingMission().mission.levelFile.CStr());
    state->m_playedLevelFile = GetPendingMission().mission.levelFile;
    state->ChangeState(KyRunMissionStateNames::kRunLevel);
}

void KyRunMissionGameState::OnRunLevelUserLeft(void* self, KyGameUserBase* user)
{
    auto* state = static_cast<KyRunMissionGameState*>(self);
    if (state->m_users == nullptr)
        return;
    for (int32_t i = 0; i < state->m_users->GetUserCount() && i < 32; ++i)
        if (state->m_users->m_users[i] == user)
            state->m_readyUsers &= ~(1u << i);
}

void KyRunMissionGameState::OnSynopsisDone(void* self)
{
    static_cast<KyRunMissionGameState*>(self)->m_flags |= kFlagExitToFrontEnd;
}

KyEntity* KyRunMissionGameState::CreateReplicatedEntity(void* self, int32_t networkId,
                                                        const KyEntityCreationData& record, const KyNetPeerId* peer)
{
    auto* state = static_cast<KyRunMissionGameState*>(self);
    if (state->IsSubStateOnTop(KyRunMissionStateNames::kRunLevel) && state->m_runLevel != nullptr)
        return state->m_runLevel->CreateReplicatedEntity(networkId, record, peer);
    // While the level loads only player characters are built.
    if (state->IsSubStateOnTop(KyRunMissionStateNames::kLoadLevel) && record.GetMethod() == kCreationPlayerCharacter &&
        record.GetPlayer() != nullptr)
        return KyGameEntityUtils::CreatePlayerCharacterFromCreationData(networkId, *record.GetPlayer(), peer);
    return nullptr;
}

bool KyRunMissionGameState::SetUpFirstPlaylistMission()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    KyLevelPlaylistLibrary* library = design != nullptr ? design->GetLevelPlaylistLibrary() : nullptr;
    if (library == nullptr)
        return false;
    const KyLevelPlaylist* playlist = library->GetDefaultPlaylist();
    if (playlist == nullptr && !library->GetPlaylists().empty())
        playlist = library->GetPlaylists().begin()->second.get();
    if (playlist == nullptr || playlist->GetLevels().empty())
        return false;
    KyPendingMission pending;
    pending.kind = kPendingMissionTutorial;
    pending.startSection = 0;
    pending.mission.levelFile = playlist->GetLevels().front().file;
    if (!playlist->GetObjectivePlaylists().empty())
        pending.mission.objectivePlaylist = playlist->GetObjectivePlaylists().front();
    pending.mission.levelType = kMissionLevelStandard;
    KyRandNumManager* random = KyRandNumManager::GetInstance();
    pending.mission.seed = random->Draw();
    KyLevelPlaylist::GenerateLevelModifiers(playlist->GetLevels().front(), *random, pending.mission.levelModifiers);
    SetPendingMission(pending);
    KyLog(kLogStatus, g_logChannelDefault, "KyRunMissionGameState::SetUpFirstPlaylistMission", "Chose level %s",
          pending.mission.levelFile.CStr());
    return true;
}

void KyRunMissionGameState::CoverLevelLoad(KyGameManager* game)
{
    KyGameLoadingScreen* loading = game != nullptr ? game->GetLoadingScreen() : nullptr;
    if (loading == nullptr)
        return;
    if (loading->IsShowing())
    {
        // The start-up's cover over its last loads, still up: it goes on over
        // the level's load (a cover someone waits on, or one on its way out,
        // stays theirs).
        s_levelLoadCovered = loading->GetCallbacks().IsEmpty() &&
                             loading->GetTransitionState() != KyGameLoadingScreen::kTransitionOut;
        return;
    }
    s_levelLoadCovered = loading->Show(0);
}

bool KyRunMissionGameState::SetUpTutorialMission()
{
    KyPendingMission pending;
    pending.kind = kPendingMissionTutorial;
    pending.startSection = 0;
    KyRandNumManager* random = KyRandNumManager::GetInstance();
    KyGameMenuUtils::SetupTutorialLevel(pending.mission, int32_t(random->Draw() & 0x7FFFFFFFu));
    SetPendingMission(pending);
    KyLog(kLogStatus, g_logChannelDefault, "KyRunMissionGameState::SetUpTutorialMission", "Chose level %s",
          pending.mission.levelFile.CStr());
    return true;
}

namespace
{
// A level of its own with its objective playlist, as a new game.
void SetUpLevelMission(const char* levelFile, const char* objectivePlaylist, int32_t levelType, const char* function)
{
    KyPendingMission pending;
    pending.kind = kPendingMissionTutorial;
    pending.startSection = 0;
    pending.mission.levelFile = levelFile;
    pending.mission.objectivePlaylist = objectivePlaylist;
    pending.mission.levelType = levelType;
    pending.mission.seed = KyRandNumManager::GetInstance()->Draw();
    SetPendingMission(pending);
    KyLog(kLogStatus, g_logChannelDefault, function, "Chose level %s", pending.mission.levelFile.CStr());
}
}  // namespace

bool KyRunMissionGameState::SetUpCheckpointMission()
{
    SetUpLevelMission("level_checkpoint.xml", "checkpoint.xml", kMissionLevelCheckpoint,
                      "KyRunMissionGameState::SetUpCheckpointMission");
    return true;
}

bool KyRunMissionGameState::SetUpBossMission(const char* boss)
{
    SetUpLevelMission((std::string("level_") + boss + ".xml").c_str(), (std::string(boss) + ".xml").c_str(),
                      kMissionLevelStandard, "KyRunMissionGameState::SetUpBossMission");
    return true;
}

namespace
{
// The level at `index` of the playlist as the node map chooses a block's
// level: its generated modifiers, its own objective playlist (else the
// playlist's first), its enemy blacklist; a new game's pending mission.
void SetUpPendingPlaylistLevel(const KyLevelPlaylist& playlist, size_t index, const char* function)
{
    const KyLevelPlaylistLevel& level = playlist.GetLevels()[index];
    KyRandNumManager* random = KyRandNumManager::GetInstance();
    KyNodeMapLevelChoice choice;
    choice.levelFile = level.file;
    if (!level.objectivePlaylists.empty() && !level.objectivePlaylists.front().file.IsEmpty())
        choice.objectivePlaylist = level.objectivePlaylists.front().file;
    else if (!playlist.GetObjectivePlaylists().empty())
        choice.objectivePlaylist = playlist.GetObjectivePlaylists().front();
    choice.playlistLevelIndex = int32_t(index);
    choice.enemyBlacklist = level.enemyCategoryBlacklist;
    KyLevelPlaylist::GenerateLevelModifiers(level, *random, choice.levelModifiers);
    FillPendingMissionFromNodeMap(choice, false, *random);
    KyPendingMission pending = GetPendingMission();
    pending.kind = kPendingMissionTutorial;
    SetPendingMission(pending);
    KyLog(kLogStatus, g_logChannelDefault, function, "Chose level %s", pending.mission.levelFile.CStr());
}

const KyLevelPlaylist* DefaultLevelPlaylist()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    KyLevelPlaylistLibrary* library = design != nullptr ? design->GetLevelPlaylistLibrary() : nullptr;
    return library != nullptr ? library->GetDefaultPlaylist() : nullptr;
}
}  // namespace

bool KyRunMissionGameState::SetUpBonusMission()
{
    const KyLevelPlaylist* playlist = DefaultLevelPlaylist();
    if (playlist == nullptr)
        return false;
    const auto isBonusModifier = [](const KyGameObjectiveDataTypes::KyLevelPlaylistModifier& modifier) {
        return modifier.name.EqualsCString("setleveltype") && modifier.instance.EqualsCString("bonus");
    };
    const auto& levels = playlist->GetLevels();
    for (size_t index = 0; index < levels.size(); ++index)
    {
        const KyLevelPlaylistLevel& level = levels[index];
        const bool bonus = std::any_of(level.modifierSets.begin(), level.modifierSets.end(), [&](const auto& set) {
            return std::any_of(set.begin(), set.end(), isBonusModifier);
        });
        if (!bonus)
            continue;
        SetUpPendingPlaylistLevel(*playlist, index, "KyRunMissionGameState::SetUpBonusMission");
        return true;
    }
    return false;
}

bool KyRunMissionGameState::SetUpPlaylistLevelMission(const char* levelFile)
{
    const KyLevelPlaylist* playlist = DefaultLevelPlaylist();
    const auto& levels = playlist != nullptr ? playlist->GetLevels() : std::vector<KyLevelPlaylistLevel>();
    for (size_t index = 0; index < levels.size(); ++index)
        if (levels[index].file.EqualsCString(levelFile))
        {
            SetUpPendingPlaylistLevel(*playlist, index, "KyRunMissionGameState::SetUpPlaylistLevelMission");
            return true;
        }
    KyLog(kLogError, g_logChannelDefault, "KyRunMissionGameState::SetUpPlaylistLevelMission",
          "The default level playlist has no level %s", levelFile);
    return false;
}

// --- Entity messages ------------------------------------------------------------------------

void KyRunMissionGameState::CreateMessageReceiver()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (m_receiver != nullptr || entities == nullptr)
        return;
    m_receiver = new KyEntityMessageReceiver<KyRunMissionGameState>(this);
    m_receiver->AddRef();
    for (uint32_t id : kRunMissionSubscriptions)
        entities->SubscribeToMsg(m_receiver->GetHandle(), id);
}

void KyRunMissionGameState::DestroyMessageReceiver()
{
    if (m_receiver == nullptr)
        return;
    m_receiver->SetOwner(nullptr);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        for (uint32_t id : kRunMissionSubscriptions)
            entities->UnSubscribeToMsg(m_receiver->GetHandle(), id);
    m_receiver->Destroy();
    m_receiver->Release();
    m_receiver = nullptr;
}

int32_t KyRunMissionGameState::HandleMessage(KyEntityMessage& message)
{
    using namespace KyRunMissionStateNames;
    const uint32_t id = message.GetId();
    if (id == kRunMissionMsgQueryInTutorial)
    {
        const bool level = IsSubStateOnTop(kLoadLevel) || IsSubStateOnTop(kStartLevel) || IsSubStateOnTop(kRunLevel);
        message.SetResult<bool>(level && GetPendingMission().kind == kPendingMissionTutorial &&
                                GetPendingMission().mission.levelType == kMissionLevelTutorial);
        return 1;
    }
    if (id == kRunMissionMsgQueryInLockbox || id == kRunMissionMsgQueryLocalCreateRemove)
    {
        message.SetResult<bool>(IsLockboxOnTop());
        return 1;
    }
    if (id == kRunMissionMsgOrphanedPlayer)
    {
        if (KyEntity* entity = message.GetArgument<KyEntityHandle>().Get())
        {
            entity->AddRef();
            m_orphans.push_back(entity);
        }
        return 1;
    }
    if (id == kRunMissionMsgRequestExitToFrontEnd)
    {
        OnExitRequested(-1, false);
        return 1;
    }
    if (id == kRunMissionMsgQueryAllowEditGuide)
    {
        message.SetResult<bool>(GetLevelSetupKind(GetSubStateName()) != -1);
        return 1;
    }
    if (id == kRunMissionMsgQueryDisablePauseIntercept)
    {
        message.SetResult<bool>(IsSubStateOnTop(kExitSynopsis));
        return 1;
    }
    if (id == kRunMissionMsgQueryPreviousObjectives)
    {
        // The objectives the host's mission completed in its previous level.
        KyGameUserProfile* host = KyProfileEconomy::HostProfile(m_users);
        auto* out = message.GetArgument<std::vector<uint32_t>*>();
        if (host == nullptr || out == nullptr)
            return 2;
        *out = host->GetNodeMapInfo().m_prevCompletedObjectives;
        return 1;
    }
    if (id == kRunMissionMsgQueryFirstHostBossCount)
    {
        // The node-map menu's pending count comes first once that menu exists;
        // meanwhile the host profile's count, when it has one.
        const KyGameUserProfile* host = KyProfileEconomy::HostProfile(m_users);
        const int32_t count = host != nullptr ? host->GetNodeMapInfo().m_bossMissionInfo.bossMissions : -1;
        if (count >= 0)
            message.SetResult<int32_t>(count);
        return 1;
    }
    if (id == kRunMissionMsgApplyLevelModifier)
    {
        // An alien buff modifier names a buff whose stat modifiers the players
        // get when the level starts.
        const KyLevelModifier* modifier = message.GetArgument<const KyLevelModifier*>();
        if (modifier == nullptr || modifier->statId != kRunMissionAlienBuff)
            return 2;
        KyGameDesignData* design = KyGameDesignData::PeekInstance();
        const KyBuffLibrary* buffs = design != nullptr ? design->GetBuffLibrary() : nullptr;
        const KyBuffTemplate* buff = buffs != nullptr ? buffs->FindBuff(modifier->instanceName.CStr()) : nullptr;
        if (buff != nullptr)
            for (const KyStatModifier& stat : buff->modifiers)
                m_buffApplications.push_back({stat, message.GetResult<bool>()});
        return 1;
    }
    return 2;
}

void KyRunMissionGameState::ApplyLevelModifierBuffs()
{
    if (m_buffApplications.empty())
        return;
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    for (int32_t i = 0; i < players.count; ++i)
        ApplyLevelModifierBuffsTo(players.handles[i]);
}

// A character another machine announced while the level runs was not here
// when the level's buffs went on: this machine gives them to it now.
void KyRunMissionGameState::OnReplicatedPlayerCreated(void* self, KyEntity* character)
{
    static_cast<KyRunMissionGameState*>(self)->ApplyLevelModifierBuffsTo(character->GetHandle());
}

void KyRunMissionGameState::ApplyLevelModifierBuffsTo(const KyEntityHandle& character) const
{
    // Each stat goes the way its receivers take it: the deflect chance and the
    // health regeneration untracked, the others (the relic container's juice
    // regeneration among them) as tracked modifiers.
    for (const BuffApplication& entry : m_buffApplications)
    {
        if (entry.apply)
            KyStatModifierMessage::Add(character, entry.modifier);
        else
            KyStatModifierMessage::Remove(character, entry.modifier);
    }
}

// --- The profile updates of a level's end ----------------------------------------------

namespace KyRunMissionLevelEnd
{
namespace
{
constexpr int32_t kCollectedLists = 4;

uint32_t ReadU32(const uint8_t* at)
{
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

// How many items of two collected-item lists of a profile the level took.
uint32_t CountLost(KyGameUserProfile& profile, const std::vector<KyLevelLostItemRecord>& lost, int32_t firstList,
                   int32_t userIndex)
{
    uint32_t count = 0;
    for (int32_t list = firstList; list < firstList + 2; ++list)
        if (KyInventory* items = KyGameUserProfileUtils::GetCollectedItemList(&profile, list))
            for (int32_t i = 0; i < items->GetAllItemCount(); ++i)
                if (const KyInventoryItem* item = items->GetItemAt(i); item != nullptr && IsItemLost(lost, *item, list, userIndex))
                    ++count;
    return count;
}

struct LevelFigures
{
    float damageDealt = 0.0f;
    float damageTaken = 0.0f;
    float bossDamage = 0.0f;
    uint32_t kills = 0;
    uint32_t deaths = 0;
    uint32_t lostItems = 0;
    uint32_t lostSpecialItems = 0;
};

LevelFigures FiguresOf(const KyPlayerMetrics* player)
{
    LevelFigures figures;
    if (player == nullptr || !player->uuid.IsValid())
        return figures;
    figures.damageDealt = player->damageSource126 + player->damageSource5CurrentGun + player->damageSource5OtherGun +
                          player->damageSource9 + player->damageSource4 + player->damageSource3 +
                          player->damageOtherSources;
    figures.damageTaken = player->damageTaken;
    figures.bossDamage = player->damageToBosses;
    figures.kills = player->killsSource126 + player->killsSource5OtherGun + player->killsSource5CurrentGun +
                    player->killsSource47 + player->killsSource3 + player->killsSource9;
    figures.deaths = uint32_t(player->deathIds.size());
    return figures;
}

void AccumulateLevelStats(KyMissionStats& stats, const LevelFigures& figures, const LevelOutcome& outcome,
                          bool countLevel)
{
    if (countLevel)
    {
        stats.totalLevelTime += outcome.seconds;
        if (outcome.completed)
            ++stats.levelsCompleted;
        else
            ++stats.levelsFailed;
    }
    stats.damageDealt += figures.damageDealt;
    stats.damageTaken += figures.damageTaken;
    stats.bossDamageDealt += figures.bossDamage;
    stats.kills += figures.kills;
    stats.deaths += figures.deaths;
    stats.currency += outcome.currency;
    stats.currencyLostOnFailure += outcome.lostCurrency;
    stats.lootLost += figures.lostItems;
    stats.specialLootLost += figures.lostSpecialItems;
}

void UpdateLifetimeStats(KyLifetimeStats& lifetime, const LevelFigures& figures, const KyPlayerMetrics* player,
                         const LevelOutcome& outcome)
{
    lifetime.nonTutorialKills[KyLifetimeStats::kKillGun] += figures.kills;
    lifetime.nonTutorialDeaths += figures.deaths;
    lifetime.nonTutorialDamageDealt += figures.damageDealt;
    lifetime.nonTutorialBossDamageDealt += figures.bossDamage;
    lifetime.nonTutorialDamageTaken += figures.damageTaken;
    lifetime.totalCurrency += outcome.currency;
    lifetime.totalCurrencyLostOnFailure += outcome.lostCurrency;
    lifetime.bestLevel.longestTime = std::max(lifetime.bestLevel.longestTime, float(outcome.seconds));
    if (outcome.completed)
    {
        lifetime.bestLevel.leastDamageTaken = std::min(lifetime.bestLevel.leastDamageTaken, figures.damageTaken);
        lifetime.bestLevel.mostCurrency = std::max(lifetime.bestLevel.mostCurrency, outcome.currency);
    }
    if (player != nullptr && player->uuid.IsValid())
        for (const auto& [kind, kills] : player->killsByEnemyType)
        {
            uint32_t& total = lifetime.killsByEnemyGroup[kind];
            total = uint32_t(std::min<uint64_t>(uint64_t(total) + kills, 0xFFFFFFFFu));
        }
}
}  // namespace

bool IsItemLost(const std::vector<KyLevelLostItemRecord>& lost, const KyInventoryItem& item, int32_t list,
                int32_t userIndex)
{
    for (const KyLevelLostItemRecord& record : lost)
        if (record[16] != 0 && ReadU32(record.data()) == uint32_t(item.GetUniqueId()) &&
            ReadU32(record.data() + 4) == uint32_t(item.GetKind()) && record[8] == uint8_t(list) &&
            record[9] == uint8_t(userIndex))
            return true;
    return false;
}

void CountCollectedItemsNotInLostList(KyGameUserManagerBase* users, const std::vector<KyLevelLostItemRecord>& lost,
                                      uint32_t& first, uint32_t& third)
{
    first = third = 0;
    if (users == nullptr)
        return;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        KyGameUserBase* user = users->GetActiveGameUser(i);
        KyGameUserProfile* profile = user != nullptr && user->m_local ? KyGameUserProfileUtils::GetLoadedProfile(user)
                                                                      : nullptr;
        if (profile == nullptr)
            continue;
        uint32_t kept = 0;
        if (KyInventory* items = KyGameUserProfileUtils::GetCollectedItemList(profile, 0))
            for (int32_t n = 0; n < items->GetAllItemCount(); ++n)
                if (const KyInventoryItem* item = items->GetItemAt(n); item != nullptr && !IsItemLost(lost, *item, 0, i))
                    ++kept;
        uint32_t keptSpecial = 0;
        if (KyInventory* items = KyGameUserProfileUtils::GetCollectedItemList(profile, 2))
            for (int32_t n = 0; n < items->GetAllItemCount(); ++n)
                if (const KyInventoryItem* item = items->GetItemAt(n);
                    item != nullptr && item->GetKind() != KyInventoryItem::kHeartItem && !IsItemLost(lost, *item, 2, i))
                    ++keptSpecial;
        first = std::max(first, kept);
        third = std::max(third, keptSpecial);
    }
}

bool UpdateMissionStatsAndMissionObjective(KyGameUserManagerBase* users, KyMetricsManager* metrics,
                                           const std::vector<KyLevelLostItemRecord>& lost, const LevelOutcome& outcome)
{
    if (users == nullptr || metrics == nullptr)
        return false;
    const KyLevelMetrics& level = metrics->GetCurrentLevel();
    if (!level.recordable || !level.uuid.IsValid())
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyRunMissionGameState::UpdateMissionStatsAndMissionObjective",
              "Skipping mission stats and mission objective for this level");
        return false;
    }
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        KyGameUserBase* user = users->GetActiveGameUser(i);
        KyGameUserProfile* profile = user != nullptr ? KyGameUserProfileUtils::GetLoadedProfile(user) : nullptr;
        if (profile == nullptr)
            continue;
        const KyPlayerMetrics* player = metrics->GetPlayerStats(i);
        LevelFigures figures = FiguresOf(player);
        figures.lostItems = CountLost(*profile, lost, 0, i);
        figures.lostSpecialItems = CountLost(*profile, lost, 2, i);
        // The mission record's levels and level time are the mission
        // statistics handler's to count ("InformBeginPostLevel"); the run
        // record has no other counter.
        AccumulateLevelStats(profile->m_currentMissionStats, figures, outcome, false);
        AccumulateLevelStats(profile->m_runMissionStats, figures, outcome, true);
        UpdateLifetimeStats(profile->m_lifetimeStats, figures, player, outcome);
        profile->SetDirty(true);
    }
    return true;
}

std::vector<uint32_t> CollectMissionBoosts(const KyMissionData& mission)
{
    std::vector<uint32_t> boosts;
    for (const KyLevelModifier& modifier : mission.levelModifiers)
    {
        if (modifier.statId != KyHash::Compute("missionboost"))
            continue;
        const char* name = !modifier.instanceName.IsEmpty() ? modifier.instanceName.CStr() : modifier.amountText.CStr();
        if (name != nullptr && name[0] != '\0')
            boosts.push_back(KyHash::Compute(name));
    }
    return boosts;
}

std::vector<uint32_t> CollectGuideEnemies()
{
    std::vector<uint32_t> groups;
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return groups;
    std::map<uint32_t, uint8_t> set;
    KyEntityMessage collect(KyHash::Compute("CollectEnemyGuideExistSet"));
    collect.SetArgument<std::map<uint32_t, uint8_t>*>(&set);
    entities->SendMsgToSubscribers(collect);
    for (const auto& [group, present] : set)
        if (present != 0)
            groups.push_back(group);
    return groups;
}

namespace
{
// The guide's tab of enemy groups keeps its entries under its progress key
// "enemy" (the key the enemies tab reads); an entry in state 1 is unlocked
// and new to the player.
constexpr uint32_t kGuideEnemyTab = KyHash::Compute("enemy");
constexpr int32_t kGuideEntryNew = 1;
}  // namespace

void AddGuideEnemiesForCurrentUsers(const std::vector<uint32_t>& guideGroups)
{
    if (guideGroups.empty())
        return;
    KyProfileEconomy::ForEachCurrentUser([&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        KyGameUserGuideProgress& guide = profile.GetGuideProgress();
        bool added = false;
        for (uint32_t group : guideGroups)
            if (guide.GetItemState(kGuideEnemyTab, group) == 0 && guide.SetItemState(kGuideEnemyTab, group, kGuideEntryNew))
                added = true;
        if (added)
            profile.SetDirty(true);
    });
}

void ApplyMissionBoostsForCurrentUsers(const std::vector<uint32_t>& boostHashes)
{
    if (boostHashes.empty())
        return;
    KyProfileEconomy::ForEachCurrentUser([&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        KyGameUserNodeMapInfo& info = profile.GetNodeMapInfo();
        bool added = false;
        for (uint32_t boost : boostHashes)
        {
            const std::vector<uint32_t>& active = info.GetActiveMissionBoosts();
            if (boost != 0 && std::find(active.begin(), active.end(), boost) == active.end())
            {
                info.AddActiveMissionBoost(boost);
                added = true;
            }
        }
        if (added)
            profile.SetDirty(true);
    });
}

void SetCompletedObjectivesForCurrentUsers(const std::vector<uint32_t>& objectives)
{
    KyProfileEconomy::ForEachCurrentUser([&](int32_t, KyGameUserBase&, KyGameUserProfile& profile) {
        std::vector<uint32_t>& kept = profile.GetNodeMapInfo().m_prevCompletedObjectives;
        if (kept == objectives)
            return;
        kept = objectives;
        profile.SetDirty(true);
    });
}

// --- Grades ---

namespace
{
constexpr int32_t kGradeValues = 3;
constexpr int32_t kGradeFlagsAt = KyPostLevelStatsData::StatBlock::kBestFlagsAt;
}  // namespace

BestGradeKind ChooseBestGradeKind(bool hqLevel, bool bonusLevel, bool checkpointLevel)
{
    if (hqLevel)
        return kGradeHeadquarters;
    if (bonusLevel)
        return kGradeBonus;
    if (checkpointLevel)
        return kGradeCheckpoint;
    return kGradeStandard;
}

float PickPartyScore(const KyAveragePlayerMetrics* party, bool hqLevel, bool bonusLevel, bool checkpointLevel)
{
    if (party == nullptr)
        return 0.0f;
    switch (ChooseBestGradeKind(hqLevel, bonusLevel, checkpointLevel))
    {
    case kGradeHeadquarters:
        return party->AvgLevelTimeHQ;
    case kGradeBonus:
        return party->AvgLevelTimeBonus;
    case kGradeCheckpoint:
        return party->AvgLevelTimeCheckpoint;
    default:
        return party->AvgLevelTimeNormal;
    }
}

const char* PickPostLevelBackground(bool failed, bool bossMissionLevel, const char* levelBackground)
{
    if (!failed)
        return levelBackground != nullptr ? levelBackground : "";
    return bossMissionLevel ? "ui.postgame.bg.gameover.grandma" : "ui.postgame.bg.gameover";
}

void UpdateProfileBestGrades(KyGameUserManagerBase* users, KyMetricsManager* metrics, bool hqLevel, bool bonusLevel,
                             bool checkpointLevel, const KyAveragePlayerMetrics* party, KyPostLevelStatsData& stats)
{
    if (users == nullptr)
        return;
    const BestGradeKind kind = ChooseBestGradeKind(hqLevel, bonusLevel, checkpointLevel);
    for (int32_t i = 0; i < users->GetUserCount() && i < KyPostLevelStatsData::kUsers; ++i)
    {
        KyGameUserBase* user = users->GetActiveGameUser(i);
        KyGameUserProfile* profile = user != nullptr ? KyGameUserProfileUtils::GetLoadedProfile(user) : nullptr;
        if (profile == nullptr)
            continue;
        KyPostLevelStatsData::StatBlock& block = stats.statBlocks[i];
        block = KyPostLevelStatsData::StatBlock();
        const KyPlayerMetrics* player = metrics != nullptr ? metrics->GetPlayerStats(i) : nullptr;
        uint32_t grades[KyGameMenuUtils::kLevelGradeWords];
        KyGameMenuUtils::ComputeLevelGrades(player, party, hqLevel, bonusLevel, checkpointLevel, grades);
        if (player != nullptr && player->uuid.IsValid())
            block.SetWord(0, uint32_t(std::min<size_t>(player->deathIds.size(), 0xFFFFFFFFu)));
        for (int32_t g = 0; g < KyGameMenuUtils::kLevelGradeWords; ++g)
            block.SetWord(1 + g, grades[g]);
        bool stored = false;
        for (int32_t g = 0; g < kGradeValues; ++g)
        {
            uint32_t& best = profile->m_bestLevelGrades[kind][g];
            // Only a better grade is a new best; an equal one is not.
            if (grades[g] > best)
            {
                best = grades[g];
                block.bytes[kGradeFlagsAt + kind * kGradeValues + g] = 1;
                stored = true;
            }
        }
        if (stored)
            profile->SetDirty(true);
    }
}

void RecordLevelGradesForLocalUsers(KyGameUserManagerBase* users, const KyPostLevelStatsData& stats, int32_t count)
{
    if (users == nullptr)
        return;
    const int32_t last = std::min({count, users->GetUserCount(), KyPostLevelStatsData::kUsers});
    for (int32_t i = 0; i < last; ++i)
    {
        KyGameUserBase* user = users->GetActiveGameUser(i);
        if (user == nullptr || !user->m_local)
            continue;
        KyGameUserProfile* profile = KyGameUserProfileUtils::GetLoadedProfile(user);
        if (profile == nullptr)
            continue;
        for (int32_t g = 0; g < kGradeValues; ++g)
        {
            profile->m_previousLevelGrades[g] = profile->m_lastLevelGrades[g];
            profile->m_lastLevelGrades[g] = stats.statBlocks[i].GetWord(1 + g);
        }
        profile->SetDirty(true);
    }
}

void FillStatisticsEntry(const KyPlayerMetrics* player, const KyQuirkMetrics* totals, bool deadFromCreation,
                         uint32_t (&words)[14])
{
    std::fill(std::begin(words), std::end(words), 0u);
    if (player == nullptr || !player->uuid.IsValid() || totals == nullptr)
        return;
    const LevelFigures figures = FiguresOf(player);
    const auto bits = [](float value) { return std::bit_cast<uint32_t>(value); };
    words[0] = figures.deaths;
    words[1] = figures.kills;
    words[2] = deadFromCreation ? 1u : 0u;
    words[3] = bits(figures.damageDealt);
    words[4] = bits(figures.damageTaken);
    words[5] = bits(figures.bossDamage);
    words[6] = bits(player->damageShielded);
    words[7] = bits(totals->modifierDamageDefended);
    words[8] = bits(player->deflectAmount);
    words[9] = bits(totals->lifestealShare);
    words[10] = bits(player->lifestealHealing);
    words[11] = bits(totals->replenishShare);
    words[12] = bits(player->replenishLifeHealing);
    words[13] = bits(totals->modifierRegen);
}

void LogLevelStatistics(KyMetricsManager* metrics, const LevelOutcome& outcome)
{
    for (int32_t i = 0; i < KyPostLevelStatsData::kUsers; ++i)
    {
        const KyPlayerMetrics* player = metrics != nullptr ? metrics->GetPlayerStats(i) : nullptr;
        if (player == nullptr || !player->uuid.IsValid())
            continue;
        const LevelFigures figures = FiguresOf(player);
        KyLog(kLogStatus, g_logChannelDefault, "KyRunMissionGameState::LogLevelStatistics",
              "The level's statistics of user %d: %lld s played, %u kills, %.1f damage dealt, %.1f damage taken",
              int(i), static_cast<long long>(outcome.seconds), figures.kills, double(figures.damageDealt),
              double(figures.damageTaken));
    }
}

void FillPostLevelPlayerRecords(KyMetricsManager* metrics, KyPostLevelStatsData& stats)
{
    for (int32_t i = 0; i < KyPostLevelStatsData::kUsers; ++i)
    {
        bool deadFromCreation = false;
        const KyEntityHandle character = KyGameEntityUtils::GetPlayerEntityHandle(i);
        if (KyEntity* entity = character.IsValid() ? character.Get() : nullptr)
        {
            KyEntityMessage query(KyHash::Compute("QueryCharacterDeadFromCreation"));
            query.SetArgument(false);
            entity->HandleMessage(query);
            deadFromCreation = query.GetArgument<bool>();
        }
        const KyPlayerMetrics* player = metrics != nullptr ? metrics->GetPlayerStats(i) : nullptr;
        const KyQuirkMetrics* totals = metrics != nullptr ? metrics->GetQuirkMetrics(i) : nullptr;
        FillStatisticsEntry(player, totals, deadFromCreation, stats.entries[i].words);
        uint32_t quirks[KyGameMenuUtils::kQuirkMetricsWords];
        KyPostLevelStatsData::QuirkBlock& block = stats.quirks[i];
        block = KyPostLevelStatsData::QuirkBlock();
        block.bytes[0] = KyGameMenuUtils::ComputeQuirkMetrics(player, quirks) ? 1 : 0;
        for (int32_t w = 0; w < KyGameMenuUtils::kQuirkMetricsWords; ++w)
            block.SetWord(w, quirks[w]);
    }
}
}  // namespace KyRunMissionLevelEnd

bool KyRunMissionGameState::FillHostMiniMap()
{
    if (m_game == nullptr || !IsHost())
        return false;
    const KyGameUserProfile* profile = KyProfileEconomy::HostProfile(m_users);
    if (profile == nullptr)
        return false;
    // The map of the host's mission as its node map lays it out; without the
    // mission's playlist the record is emptied, so no older map is handed out.
    const KyGameUserNodeMapInfo& info = profile->GetNodeMapInfo();
    // A profile that never had a node map names no playlist (id 0).
    const KyLevelPlaylist* playlist = info.m_versionHashId != 0 ? m_game->GetLevelPlaylistById(info.m_versionHashId)
                                                                : nullptr;
    return KyNodeMapMenuUtils::BuildNodeMapSummary(playlist, info, m_game->GetNodeMapSummary());
}

bool KyRunMissionGameState::CheckHostMission(bool& reset) const
{
    reset = false;
    const KyGameUserProfile* profile = KyProfileEconomy::HostProfile(m_users);
    if (profile == nullptr)
        return false;
    const KyGameUserNodeMapInfo& info = profile->GetNodeMapInfo();
    if (!info.HasStart() && !(profile->IsNodeMapResumeMode() && info.HasRandSeed()))
        return true;
    if (m_game == nullptr || m_game->GetLevelPlaylistById(info.m_versionHashId) != nullptr)
        return false;
    reset = true;
    return true;
}

void KyRunMissionGameState::HandOverTo(const char* name)
{
    using namespace KyRunMissionStateNames;
    // A level begun leaves the map: entering the mission again no longer
    // resumes there. The lockbox levels stand on the map (a block of it, or
    // the way back to it after a mission) and keep the mode.
    if (std::strcmp(name, kLoadLevel) == 0)
    {
        KyGameUserProfileUtils::SetNodeMapModeForLocalUsers(0);
        return;
    }
    const bool map = std::strcmp(name, kNodeMap) == 0;
    const bool setup = std::strcmp(name, kPlayerSetup) == 0;
    if (!map && !setup && std::strcmp(name, kPostLevel) != 0)
        return;
    // The mission now stands on its map (or on the setup screen that leads
    // back to it): a run that ends here resumes there.
    if (map || setup)
        KyGameUserProfileUtils::SetNodeMapModeForLocalUsers(map ? 1 : 2);
    KyLog(kLogStatus, g_logChannelDefault, "KyRunMissionGameState::HandOverTo", "Saving the profiles before %s", name);
    SaveLocalProfiles();
}

void KyRunMissionGameState::SaveLocalProfiles() const
{
    KyGameUserProfileMonitor* saves = m_game != nullptr ? m_game->GetProfileMonitor() : nullptr;
    if (saves == nullptr || m_users == nullptr)
        return;
    bool forced = false;
    for (int32_t i = 0; i < m_users->GetUserCount(); ++i)
        if (const KyGameUserBase* user = m_users->GetActiveGameUser(i); user != nullptr && user->IsNetPlayerLocal())
            forced = saves->ForceSave(i) || forced;
    if (forced)
        saves->WaitForSaves();
}

bool KyRunMissionGameState::IsHostNodeMapResume() const
{
    const KyGameUserProfile* profile = KyProfileEconomy::HostProfile(m_users);
    return profile != nullptr && profile->IsNodeMapResumeMode();
}

void KyRunMissionGameState::ContinueOnNodeMap()
{
    if (IsHostNodeMapResume())
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyRunMissionGameState::ContinueOnNodeMap",
              "Resuming the mission on its node map");
        if (m_setupMonitor != nullptr)
            m_setupMonitor->RefreshNodeMapMenu();
    }
    else if (const KyPendingMission& pending = GetPendingMission(); pending.resumeSet != 0)
    {
        // The resume value is a level-setup transition: its low byte the
        // flags, its high byte the node (x low nibble, y high nibble).
        if (m_setupMonitor != nullptr)
            m_setupMonitor->SetPendingTransition(uint8_t(pending.resumeValue & 0xFF),
                                                 uint8_t(pending.resumeValue >> 8));
        ClearPendingResumeValue();
    }
    ChangeState(KyRunMissionStateNames::kNodeMap);
}

void KyRunMissionGameState::StartNewMission(bool reset)
{
    // The mission of a playlist this game does not know is abandoned: its
    // collected items go into the inventory and its identifier is dropped.
    KyLog(kLogStatus, g_logChannelDefault, "KyRunMissionGameState::StartNewMission", "Starting a new mission%s",
          reset ? " (the old one's playlist is unknown)" : "");
    if (reset)
        KyGameUserProfileUtils::EndMissionForAllUsers();
    KyGameUserProfileUtils::tHostMissionInfo info;
    if (KyGameUserProfileUtils::GetHostMissionInfo(info))
    {
        const KyGamePerformance* performance = m_game != nullptr ? m_game->GetGamePerformance() : nullptr;
        KyGameUserProfileUtils::GenerateNodeMapForCurrentUsers(
            1, performance != nullptr ? performance->GetPerformanceLevel() : 0, info.missionCount, info.missionsInRun,
            info.coinsEnabled, info.bossSequenceSeed, info.modifiers, info.previousStates, false);
    }
    KyGameUserProfileUtils::AssignNewMissionId();
    KyMissionProfileSteps::Get()->RefreshGunUnlocksForCurrentUsers(m_users);
    KyGameUserProfileUtils::SetNodeMapModeForLocalUsers(0);
}

bool KyRunMissionGameState::HasMissionProgress() const
{
    if (m_users == nullptr)
        return false;
    for (int32_t i = 0; i < m_users->GetUserCount(); ++i)
    {
        KyGameUserBase* user = m_users->GetActiveGameUser(i);
        const KyGameUserProfile* profile = user != nullptr ? KyGameUserProfileUtils::GetLoadedProfile(user) : nullptr;
        if (profile == nullptr)
            continue;
        // Every level played to its end, won or lost, counts as progress.
        const KyMissionStats& stats = profile->m_currentMissionStats;
        if (uint64_t(stats.levelsCompleted) + stats.hqLevelsCompleted + stats.levelsFailed != 0)
            return true;
    }
    return false;
}
