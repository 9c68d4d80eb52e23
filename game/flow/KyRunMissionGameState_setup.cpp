// The run-mission state between levels: the post-level, node-map,
// player-setup, lockbox and end-of-mission sub-states, their hand-overs and
// the level-setup session monitor.
#include "game/flow/KyRunMissionGameState.h"
#include "game/flow/KyRunMission_local.h"
#include "game/flow/KyBetweenLevels_local.h"

#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "game/flow/KyGameFlow_local.h"
#include "engine/ui/KyMenuManager.h"
#include "game/data/KyEntityLibrary.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyLevelSetupSessionMonitor.h"
#include "game/flow/KyLevelSetupStates.h"
#include "game/flow/KyLoadLevelState.h"
#include "game/flow/KyLockboxLevelState.h"
#include "game/flow/KyMissionEndStates.h"
#include "game/flow/KyPostLevelStates.h"
#include "game/flow/KyRunMissionMessages.h"
#include "game/level/KyLevelManager.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyLevelSetupMenus.h"
#include "game/mission/KyLevelCreationMessage.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/online/KyMetricsManager.h"
#include "game/profile/KyGameUserProfileEconomy.h"

// Takes down the prompt and both menu groups. A null manager is accepted, so callers hand over
// m_menus without checking it first.
void ClearLevelSetupMenus(KyMenuManager* menus)
{
    if (menus == nullptr)
        return;
    menus->RemoveMenu("OptionsPromptMenu");
    menus->PopAllMenus(1);
    menus->PopAllMenus(0);
}

// Builds the level-setup monitor and the sub-states used between levels, then ties their events to
// static handlers of this class. Each registration passes this as an untyped pointer that the
// handler casts back, so this object has to be there for as long as those events can fire.
void KyRunMissionGameState::CreateBetweenLevelStates()
{
    using namespace KyRunMissionStateNames;
    KyGameUserJoinMonitor* joins = m_game != nullptr ? m_game->GetJoinMonitor() : nullptr;
    KyLevelSetupSessionMonitor* monitor = new KyLevelSetupSessionMonitor(m_sessions, m_menus, m_users, joins);
    // A monitor left from an earlier call is freed before the member is replaced; on a null member
    // the delete does nothing.
    delete m_setupMonitor;
    m_setupMonitor = monitor;
    // Hooks 0 and 2 go on to a level, 1 to a lockbox level.
    m_setupMonitor->GetTransitionHook(0).Add(&KyRunMissionGameState::OnMonitorTransition, this);
    m_setupMonitor->GetTransitionHook(1).Add(&KyRunMissionGameState::OnMonitorLockboxTransition, this);
    m_setupMonitor->GetTransitionHook(2).Add(&KyRunMissionGameState::OnMonitorTransition, this);
    m_setupMonitor->GetAbandonHook().Add(&KyRunMissionGameState::OnMonitorAbandon, this);
    // The query is registered before the lockbox states are made further down, which is why
    // IsLockboxOnTopQuery tests both pointers before it asks what is on top.
    m_setupMonitor->SetLockboxOnTopQuery(this, &KyRunMissionGameState::IsLockboxOnTopQuery);

    m_nodeMap = new KyNodeMapState(m_game, m_menus);
    m_playerSetup = new KyPlayerSetupState(m_game, m_menus, m_users);
    m_postLevel = new KyPostLevelState(m_game, m_menus, m_users, m_sessions);
    m_postLevelMetrics = new KyPostLevelMetricsState(m_game, m_menus);
    m_failLevel = new KyFailLevelState(m_game, m_menus, m_users);
    m_completeMission = new KyCompleteMissionState(m_menus, m_users);
    // Both lockbox levels run on the same class; the last argument tells them apart, false for the
    // one visited during a mission and true for the one after it.
    m_midMissionLockbox = new KyLockboxLevelState(m_game, m_users, m_sessions, m_menus, false);
    m_postMissionLockbox = new KyLockboxLevelState(m_game, m_users, m_sessions, m_menus, true);
    m_endStory = new KyEndStoryState(m_game, m_menus);
    // The names given here are the ones ChangeState and IsSubStateOnTop are called with later. The
    // stack deletes the states added to it, so the members kept here are only for access and must
    // not be deleted by this class.
    m_subStates->AddState(kNodeMap, m_nodeMap);
    m_subStates->AddState(kPlayerSetup, m_playerSetup);
    m_subStates->AddState(kPostLevel, m_postLevel);
    m_subStates->AddState(kPostLevelMetrics, m_postLevelMetrics);
    m_subStates->AddState(kFailLevel, m_failLevel);
    m_subStates->AddState(kCompleteMission, m_completeMission);
    m_subStates->AddState(kMidMissionLockbox, m_midMissionLockbox);
    m_subStates->AddState(kPostMissionLockbox, m_postMissionLockbox);

    // The node map reports what was chosen and changes no state of this class itself; the handlers
    // decide. Exit and leave-mission go to the same two handlers from the map and from the setup
    // screen.
    m_nodeMap->GetHostAdvanceToLevelEvent().Add(&KyRunMissionGameState::OnNodeMapHostAdvance, this);
    m_nodeMap->GetClientAdvanceToLevelEvent().Add(&KyRunMissionGameState::OnNodeMapClientAdvance, this);
    m_nodeMap->GetMidMissionLockboxChosenEvent().Add(&KyRunMissionGameState::OnNodeMapLockboxChosen, this);
    m_nodeMap->GetPlayerSetupChosenEvent().Add(&KyRunMissionGameState::OnNodeMapPlayerSetupChosen, this);
    m_nodeMap->GetExitChosenEvent().Add(&KyRunMissionGameState::OnExitChosen, this);
    m_nodeMap->GetLeaveMissionChosenEvent().Add(&KyRunMissionGameState::OnLeaveMissionChosen, this);
    m_playerSetup->GetDoneEvent().Add(&KyRunMissionGameState::OnPlayerSetupDone, this);
    m_playerSetup->GetExitChosenEvent().Add(&KyRunMissionGameState::OnExitChosen, this);
    m_playerSetup->GetLeaveMissionChosenEvent().Add(&KyRunMissionGameState::OnLeaveMissionChosen, this);

    // The screen fetches its figures through this callback instead of being given a copy now, so
    // it gets the record as it stands when it asks, including what has come in from other machines
    // by then.
    m_postLevel->SetFillStats(this, &KyRunMissionGameState::FillPostLevelStats);
    m_postLevel->SetRemoteStatsReceived(this, &KyRunMissionGameState::AreRemoteStatsIn);
    m_postLevel->SetRemoteQuirksReceived(this, &KyRunMissionGameState::AreRemoteQuirksIn);
    if (m_game != nullptr)
        m_postLevel->SetServices(m_game->GetMetricsManager(), m_game->GetLeaderboardManager(),
                                 m_game->GetAchievementManager());
    m_postLevel->GetDoneEvent().Add(&KyRunMissionGameState::OnPostLevelDone, this);
    m_postLevelMetrics->SetFillStats(this, &KyRunMissionGameState::FillPostLevelStats);
    m_postLevelMetrics->GetDoneEvent().Add(&KyRunMissionGameState::OnMetricsDone, this);
    m_failLevel->GetDoneEvent().Add(&KyRunMissionGameState::OnFailDone, this);
    m_completeMission->GetDoneEvent().Add(&KyRunMissionGameState::OnCompleteDone, this);
    m_endStory->GetDoneEvent().Add(&KyRunMissionGameState::OnEndStoryDone, this);
    // The survey state is not created here and may be absent; ChooseAfterPostLevelMetrics then
    // passes over it.
    if (m_survey != nullptr)
        m_survey->GetDoneEvent().Add(&KyRunMissionGameState::OnSurveyDone, this);

    // The two lockbox states share these handlers. What differs is the exit request, chosen in the
    // loop, and one event each, added after it.
    for (KyLockboxLevelState* lockbox : {m_midMissionLockbox, m_postMissionLockbox})
    {
        lockbox->GetErrorExitEvent().Add(&KyRunMissionGameState::OnLockboxErrorExit, this);
        lockbox->GetLevelEndedEvent().Add(&KyRunMissionGameState::OnLevelEnded, this);
        // The handler has to match the state: each one passes its own state name to
        // RequestLockboxExit, which refuses the request with an error when that state is not on
        // top.
        lockbox->GetExitRequestedEvent().Add(lockbox == m_midMissionLockbox
                                                 ? &KyRunMissionGameState::OnRequestExitMidMissionLockboxLevel
                                                 : &KyRunMissionGameState::OnRequestExitPostMissionLockboxLevel,
                                             this);
        lockbox->GetEntityLoadStartedEvent().Add(&KyRunMissionGameState::OnLockboxEntityLoadStarted, this);
        lockbox->GetLevelShutDownEvent().Add(&KyRunMissionGameState::OnLockboxShutDown, this);
        lockbox->SetQueryStateVisibility(this, &KyRunMissionGameState::IsUserTimerRunning);
        // The lambda captures nothing, so it can serve as a plain callback that gets the object
        // through self. It reads the flag RequestLockboxExit raises; this is how an exit request
        // reaches the running lockbox level.
        lockbox->SetIsExitRequested(this, [](void* self) {
            return (static_cast<KyRunMissionGameState*>(self)->m_flags & kFlagExtract) != 0;
        });
    }
    // The level during a mission opens the session once it has started. The one after a mission
    // reports its regenerated map, and OnNodeMapRegenerated then goes back to the map.
    m_midMissionLockbox->GetLevelStartedEvent().Add(&KyRunMissionGameState::OnMidMissionLockboxStarted, this);
    m_postMissionLockbox->GetNodeMapRegeneratedEvent().Add(&KyRunMissionGameState::OnNodeMapRegenerated, this);
}

// Drops the pointers once the sub-states are gone. The handlers and helpers here test these
// members for null, so a stale pointer would pass their checks and be used after its object was
// deleted.
void KyRunMissionGameState::ForgetBetweenLevelStates()
{
    // The stack deleted the sub-states.
    m_nodeMap = nullptr;
    m_playerSetup = nullptr;
    m_postLevel = nullptr;
    m_postLevelMetrics = nullptr;
    m_failLevel = nullptr;
    m_completeMission = nullptr;
    m_endStory = nullptr;
    m_midMissionLockbox = nullptr;
    m_postMissionLockbox = nullptr;
    // Unlike the sub-states, the monitor belongs to this class. It is taken out of its level-setup
    // states before it is deleted.
    if (m_setupMonitor != nullptr)
        m_setupMonitor->ExitLevelSetupStates(false);
    delete m_setupMonitor;
    // Cleared because CreateBetweenLevelStates deletes whatever this member holds; a stale value
    // would be freed twice.
    m_setupMonitor = nullptr;
}

// Passes on the managers that the constructors of these states were not given. The null checks let
// it run while the between-level states do not exist.
void KyRunMissionGameState::HandBetweenLevelManagers()
{
    if (m_postLevel != nullptr)
        m_postLevel->SetLevelManager(m_level);
    if (m_playerSetup != nullptr)
        m_playerSetup->SetEntityLibrary(m_library.Get());
    for (KyLockboxLevelState* lockbox : {m_midMissionLockbox, m_postMissionLockbox})
    {
        if (lockbox == nullptr)
            continue;
        lockbox->SetLevelManager(m_level);
        lockbox->SetEntityLibrary(m_library.Get());
        // Users who leave during a lockbox level are cleaned up with the mission's characters.
        lockbox->SetCharacterManager(m_characters);
    }
}

// Starts the lockbox level that follows a mission. The pending mission is copied, changed and
// stored back, so the fields not touched here, such as its kind, keep their values.
void KyRunMissionGameState::EnterPostMissionLockboxLevel(bool firstEntry)
{
    // The mothership on a fresh seed becomes the pending mission, from its start.
    KyPendingMission pending = GetPendingMission();
    KyGameMenuUtils::SetupMothershipLevel(pending.mission);
    // Drawn after the level is set up, so the fresh seed stands whatever the setup wrote into the
    // mission.
    pending.mission.seed = KyRandNumManager::GetInstance()->Draw();
    pending.startSection = 0;
    SetPendingMission(pending);
    // The last argument is the reverse of firstEntry: a first entry passes false, a later one
    // true. The data is handed over before the state is changed, so it is in place when the state
    // is entered.
    if (m_postMissionLockbox != nullptr)
        m_postMissionLockbox->SetMissionData(pending.mission, -1, !firstEntry);
    ChangeState(KyRunMissionStateNames::kPostMissionLockbox);
}

// The kind is remembered even when there is no monitor to enter with it; StopSetupMonitor puts it
// back to -1, which stands for none.
void KyRunMissionGameState::StartSetupMonitor(int32_t kind)
{
    m_setupMonitorKind = kind;
    if (m_setupMonitor != nullptr)
        m_setupMonitor->EnterLevelSetupStates(kind);
}

// May be called repeatedly: the monitor is asked to exit only while it is in its level-setup
// states.
void KyRunMissionGameState::StopSetupMonitor()
{
    m_setupMonitorKind = -1;
    if (m_setupMonitor != nullptr && m_setupMonitor->IsInLevelSetupStates())
        m_setupMonitor->ExitLevelSetupStates();
}

// --- After a level -------------------------------------------------------------------------

void KyRunMissionGameState::EnterPostLevel()
{
    // Chooses the way on after a level has ended. A lockbox level leads back to the map without a
    // results screen; for other levels the results go to the post-level state, which then takes
    // over.
    if (IsLockboxOnTop())
    {
        // Leaving a lockbox level: no results, back to the map (after a
        // mission once the peers hold the new map).
        if (m_level != nullptr)
            m_level->ClearExitMode();
        // The registry hangs off the design data, which may not exist; without either of them
        // there are no identifiers to clear and the exit goes on.
        if (KyGameSessionIdRegistry* ids = KyGameDesignData::PeekInstance() != nullptr
                                               ? KyGameDesignData::PeekInstance()->GetIdRegistry()
                                               : nullptr)
            ids->ClearCategory(KyRunMissionMessages::kTemplateIdCategory);
        // The request is made only for the lockbox level after a mission. When it returns true
        // this method stops with that state still on top, and OnNodeMapRegenerated changes to the
        // map later. When it returns false the change happens at once below.
        if (IsSubStateOnTop(KyRunMissionStateNames::kPostMissionLockbox) && m_postMissionLockbox != nullptr &&
            m_postMissionLockbox->RequestRegenerateNodeMap())
            return;
        ChangeState(KyRunMissionStateNames::kNodeMap);
        return;
    }
    // Set before the change of state, so the screen does not start with the results of an earlier
    // level.
    if (m_postLevel != nullptr)
        m_postLevel->SetLevelResults(m_results);
    ChangeState(KyRunMissionStateNames::kPostLevel);
}

void KyRunMissionGameState::JoinPostLevel()
{
    // The results the others see, as one who joined after the level; this
    // machine played none of it, so its own records are empty and the
    // others' are asked for.
    m_results = GetPendingMission().results;
    // Marked after the copy, since the assignment above replaces the whole record, and before the
    // results are passed to the post-level state.
    m_results.joinedAfterLevel = 1;
    if (m_postLevel != nullptr)
        m_postLevel->SetLevelResults(m_results);
    *m_postLevelStats = KyPostLevelStatsData();
    // Requested after the own record has been emptied; in the other order, emptying it could wipe
    // what a reply had already filled in.
    RequestPostLevelRemotePlayerStats();
    RequestPostLevelRemotePlayerQuirkMetricsData();
    ChangeState(KyRunMissionStateNames::kPostLevel);
}

void KyRunMissionGameState::FillPostLevelStats(void* self, KyPostLevelStatsData& out)
{
    out = static_cast<KyRunMissionGameState*>(self)->GetPostLevelStats();
}

// Bit i of the mask stands for the active user i. With user 0 local and users 1 and 2 remote, mask
// 0b110 gives true and 0b010 gives false because bit 2 is missing. Local users are not checked,
// and with any bit set and no remote users the answer is true.
bool KyRunMissionGameState::HasEveryRemoteUsersRecord(uint32_t mask) const
{
    // Nothing was asked for yet: nothing is in.
    if (mask == 0)
        return false;
    // A missing user manager skips the loop, so a mask that is not zero then counts as complete.
    // The index also stops at the number of users the stats record has room for.
    for (int32_t i = 0; m_users != nullptr && i < m_users->GetUserCount() && i < KyPostLevelStatsData::kUsers; ++i)
    {
        const KyGameUserBase* user = m_users->GetActiveGameUser(i);
        if (user != nullptr && !user->m_local && (mask & (1u << i)) == 0)
            return false;
    }
    return true;
}

// Without a network session the answer is true at once. The mask test alone would return false for
// an empty mask and keep a local game waiting for records nobody sends.
bool KyRunMissionGameState::AreRemoteStatsIn(void* self)
{
    auto* state = static_cast<KyRunMissionGameState*>(self);
    return !state->IsNetworkSessionActive() || state->HasEveryRemoteUsersRecord(state->m_statsMask);
}

// The same test on a mask of its own: stats and quirk records are tracked separately, so one kind
// coming in does not pass for the other.
bool KyRunMissionGameState::AreRemoteQuirksIn(void* self)
{
    auto* state = static_cast<KyRunMissionGameState*>(self);
    return !state->IsNetworkSessionActive() || state->HasEveryRemoteUsersRecord(state->m_quirkMask);
}

// Goes on from the results to the metrics screen. The event is ignored unless the post-level state
// is on top, so a late or repeated one cannot pull the mission out of another state.
void KyRunMissionGameState::OnPostLevelDone(void* self)
{
    auto* state = static_cast<KyRunMissionGameState*>(self);
    if (state->m_postLevelMetrics == nullptr || !state->IsSubStateOnTop(KyRunMissionStateNames::kPostLevel))
        return;
    const KyLevelResultsData& results = state->m_results;
    const bool failed = results.levelFailed != 0;
    // Only an HQ level that was not failed completes the mission. A failed HQ level counts as
    // failed alone, so the two flags are not both set.
    const bool completed = !failed && results.hqLevel != 0;
    // Any one of three things skips the screen: no menu manager, no such menu registered, or
    // results that ask for it.
    const bool skipped = state->m_menus == nullptr ||
                         state->m_menus->FindRegisteredMenu("PostLevelMetricsMenu") == nullptr ||
                         results.skipPostLevelScreens != 0;
    // Packs four yes/no values, one to a byte: skipped in bit 0, failed in bit 8, completed in bit
    // 16, HQ boss mission in bit 24. A completed HQ boss mission with the screen shown gives
    // 0x01010000; a failed ordinary level with the screen skipped gives 0x00000101.
    state->m_postLevelMetrics->SetOutcomeFlags((skipped ? 1u : 0u) | (failed ? 1u << 8 : 0u) |
                                               (completed ? 1u << 16 : 0u) |
                                               (results.hqBossMission != 0 ? 1u << 24 : 0u));
    state->ChangeState(KyRunMissionStateNames::kPostLevelMetrics);
}

// The arguments come as skipped, complete, HQ boss mission, failed, which is not the byte order
// used by OnPostLevelDone. All four are bool, so a swapped pair would compile without a word.
void KyRunMissionGameState::OnMetricsDone(void* self, bool skipped, bool complete, bool hqBossMission, bool failed)
{
    auto* state = static_cast<KyRunMissionGameState*>(self);
    if (state->IsSubStateOnTop(KyRunMissionStateNames::kPostLevelMetrics))
        state->ChooseAfterPostLevelMetrics(skipped, complete, hqBossMission, failed);
}

bool KyRunMissionGameState::IsSurveyUnanswered(const KyGameUserBase* user) const
{
    // The user's preferences keep whether the survey is still to be answered:
    // the save monitor clears the flag once a saved profile carries the
    // survey screen's mark. Without a record of the user's own, the defaults.
    const KyGamePreferences* record = KyGameManager::GetUserPreferencesOrDefault(user);
    // A missing record counts as unanswered, so such a user can still be asked.
    return record == nullptr || record->m_enableOnlineBeta8Survey != 0;
}

// Picks the state after the metrics screen, first match wins: survey, completed mission, failed
// level, node map. The first parameter has no name because a skipped screen does not change the
// route.
void KyRunMissionGameState::ChooseAfterPostLevelMetrics(bool, bool complete, bool hqBossMission, bool failed)
{
    using namespace KyRunMissionStateNames;
    // The records of this level are used up. Bits left set would make the next post-level screen
    // take the old records for new ones; at zero it waits until records are in again.
    m_statsMask = 0;
    m_quirkMask = 0;
    ClearLevelSetupMenus(m_menus);
    // The beta build asks a player who has played half an hour, once, offline.
    if (KyGameManager::GetBuildMode() == 2 && !IsNetworkSessionActive() && m_survey != nullptr && m_users != nullptr)
    {
        // Only the first local user is considered. Neither the play time nor the survey answer of
        // a second player at this machine has a say.
        KyGameUserBase* first = nullptr;
        for (int32_t i = 0; i < m_users->GetUserCount() && first == nullptr; ++i)
            if (KyGameUserBase* user = m_users->GetActiveGameUser(i); user != nullptr && user->m_local)
                first = user;
        const KyGameUserProfile* profile = first != nullptr ? first->m_profile : nullptr;
        // The play time is in seconds: 1799 does not bring up the survey, 1800 does.
        if (profile != nullptr && profile->GetTotalPlayTime() >= 1800 && IsSurveyUnanswered(first))
        {
            // The survey comes in place of the state that would follow, so it is told the outcome:
            // 1 completed, 2 failed, 3 neither. The mission goes on from OnSurveyDone, not from
            // the code below.
            m_survey->SetMode(complete ? 1 : failed ? 2 : 3);
            ChangeState(kSurvey);
            return;
        }
    }
    if (complete)
    {
        // An HQ boss mission asks for the end story here; OnCompleteDone later gets a flag of its
        // own that decides whether the story is entered.
        if (m_completeMission != nullptr)
            m_completeMission->SetShowEndStory(hqBossMission);
        ChangeState(kCompleteMission);
        return;
    }
    if (failed)
    {
        // Build mode 1 shows no fail screen and raises straight away the flag that OnFailDone
        // raises when that screen closes.
        if (KyGameManager::GetBuildMode() == 1)
            m_flags |= kFlagMissionFailed;  // the tick enters again
        else
            ChangeState(kFailLevel);
        return;
    }
    // A host who resumes on the map has its menu refreshed before the map is entered.
    if (IsHostNodeMapResume() && m_setupMonitor != nullptr)
        m_setupMonitor->RefreshNodeMapMenu();
    ChangeState(kNodeMap);
}

// Carries on where ChooseAfterPostLevelMetrics left off. Results 1 and 2 lead to the completion
// and failure states, 0 leaves the mission, and any other value goes to the map.
void KyRunMissionGameState::OnSurveyDone(void* self, int32_t result)
{
    using namespace KyRunMissionStateNames;
    auto* state = static_cast<KyRunMissionGameState*>(self);
    switch (result)
    {
    case 0:
        // The metrics session is ended before the exit starts; without a metrics manager the exit
        // goes ahead just the same.
        if (KyMetricsManager* metrics = state->m_game != nullptr ? state->m_game->GetMetricsManager() : nullptr)
            metrics->EndSession(true);
        state->ExitToSynopsis(0);
        break;
    case 1:
        // After a survey the completion screen is told not to show the end story, whatever kind of
        // mission it was.
        if (state->m_completeMission != nullptr)
            state->m_completeMission->SetShowEndStory(false);
        state->ChangeState(kCompleteMission);
        break;
    case 2:
        state->ChangeState(kFailLevel);
        break;
    default:
        state->ChangeState(kNodeMap);
        break;
    }
}

void KyRunMissionGameState::OnFailDone(void* self) { static_cast<KyRunMissionGameState*>(self)->m_flags |= kFlagMissionFailed; }

// Both ways end in kFlagMissionComplete. Without the story it is raised here; with it, the end
// story leads to the thanks-for-playing screen, and OnThanksForPlayingDone raises the flag.
void KyRunMissionGameState::OnCompleteDone(void* self, bool showEndStory)
{
    auto* state = static_cast<KyRunMissionGameState*>(self);
    if (showEndStory)
        state->ChangeState(KyRunMissionStateNames::kEndStory);
    else
        state->m_flags |= kFlagMissionComplete;
}

// A completed story ends with the thanks-for-playing screen.
void KyRunMissionGameState::OnEndStoryDone(void* self)
{
    static_cast<KyRunMissionGameState*>(self)->ChangeState(KyRunMissionStateNames::kThanksForPlaying);
}

void KyRunMissionGameState::OnThanksForPlayingDone(void* self)
{
    static_cast<KyRunMissionGameState*>(self)->m_flags |= kFlagMissionComplete;
}

// --- Node map and player setup -----------------------------------------------------------

void KyRunMissionGameState::OnNodeMapHostAdvance(void* self, const KyNodeMapLevelChoice& choice)
{
    static_cast<KyRunMissionGameState*>(self)->OnHostAdvanceFromNodeMapToLevel(choice);
}

// The host's way from the map into a level: it fills in the pending mission, tells the peers and
// loads. On a machine that is not the host nothing happens; OnClientAdvanceFromNodeMapToLevel is
// the counterpart there.
void KyRunMissionGameState::OnHostAdvanceFromNodeMapToLevel(const KyNodeMapLevelChoice& choice)
{
    if (!IsHost() || m_loadLevel == nullptr)
        return;
    // Raised for the length of the advance and lowered on the last line. Nothing returns in
    // between; an early return added there would have to lower it too.
    ++m_nesting;
    FillPendingMissionFromNodeMap(choice, false, *KyRandNumManager::GetInstance());
    // The call above writes the pending mission itself, so it is read back and given its kind
    // afterwards.
    KyPendingMission pending = GetPendingMission();
    pending.kind = kPendingMissionNodeMap;
    SetPendingMission(pending);
    KyLog(kLogStatus, g_logChannelDefault, "KyRunMissionGameState::OnHostAdvanceFromNodeMapToLevel",
          "Advancing to level %s", pending.mission.levelFile.CStr());
    // The peers build the same level from the same record and seed.
    if (IsNetworkSessionActive())
        KyLevelCreationMessage::Broadcast(pending.mission, KyGameSessionUtils::GetRecordContext());
    // The host loads from the same local copy that was broadcast, so both sides start from one
    // record.
    LoadLevelFromNodeMap(pending.mission);
    --m_nesting;
}

void KyRunMissionGameState::OnNodeMapClientAdvance(void* self)
{
    static_cast<KyRunMissionGameState*>(self)->OnClientAdvanceFromNodeMapToLevel();
}

// A client draws no seed and chooses no level: it loads the pending mission as it stands, so that
// has to be in place before this runs.
void KyRunMissionGameState::OnClientAdvanceFromNodeMapToLevel()
{
    if (IsHost() || m_loadLevel == nullptr)
        return;
    ++m_nesting;
    const KyPendingMission pending = GetPendingMission();
    KyLog(kLogStatus, g_logChannelDefault, "KyRunMissionGameState::OnClientAdvanceFromNodeMapToLevel",
          "Advancing to level %s", pending.mission.levelFile.CStr());
    LoadLevelFromNodeMap(pending.mission);
    --m_nesting;
}

// The level chosen on the node map loads from its start.
void KyRunMissionGameState::LoadLevelFromNodeMap(const KyMissionData& mission)
{
    // The profiles as the level starts: leaving it or restarting it puts
    // them back to here, not to an older level's start.
    KyGameUserProfileUtils::CreateLevelStartSnapshotForCurrentUsers();
    // What the last level's modifiers gave the players stays with it.
    m_buffApplications.clear();
    // A load from the map begins a level afresh, so a join-in-progress setting from an earlier
    // load must not carry over.
    m_loadLevel->SetJoinInProgress(false);
    // The loading and the running state each get the creation data, and both must describe the
    // same mission.
    m_loadLevel->SetLevelCreationData(mission);
    m_runLevel->SetLevelCreationData(mission);
    KyLoadLevelOptions options;
    options.levelType = mission.levelType;
    options.hqLevel = mission.IsHqLevel() ? 1 : 0;
    options.startSection = 0;
    m_loadLevel->SetLoadOptions(options);
    if (m_game != nullptr)
        m_game->SetCurrentLevelType(mission.levelType);
    m_pauseLatch = true;
    // The map's loading screen stays up over the level's load and comes down
    // once the level runs, as the front end's does.
    if (const KyGameLoadingScreen* loading = m_game != nullptr ? m_game->GetLoadingScreen() : nullptr;
        loading != nullptr && loading->IsShowing())
        CoverLevelLoad(m_game);
    ChangeState(KyRunMissionStateNames::kLoadLevel);
    ClearLevelSetupMenus(m_menus);
}

void KyRunMissionGameState::OnNodeMapLockboxChosen(void* self, int32_t index)
{
    auto* state = static_cast<KyRunMissionGameState*>(self);
    if (state->m_midMissionLockbox == nullptr)
        return;
    // The world map names the lockbox node by its column, not by a boss
    // entry of the playlist: the level is the hideout.
    (void)index;
    // Starts from an empty record, so nothing of the previous mission's data carries over into the
    // hideout; the kind in the pending mission around it is kept.
    KyMissionData mission;
    KyGameMenuUtils::SetupLockboxLevel(-1, mission);
    mission.seed = KyRandNumManager::GetInstance()->Draw();
    KyPendingMission pending = GetPendingMission();
    pending.mission = mission;
    pending.startSection = 0;
    SetPendingMission(pending);
    state->m_midMissionLockbox->SetMissionData(mission, -1, false);
    // The hideout begins a level on every profile, as a level chosen on the
    // map does: leaving or restarting it puts them back to here.
    KyGameUserProfileUtils::CreateLevelStartSnapshotForCurrentUsers();
    state->m_buffApplications.clear();
    state->ChangeState(KyRunMissionStateNames::kMidMissionLockbox);
}

void KyRunMissionGameState::OnNodeMapPlayerSetupChosen(void* self, bool automatic)
{
    auto* state = static_cast<KyRunMissionGameState*>(self);
    // Tells the screen whether it was opened automatically or by choice, before the change of
    // state brings it up.
    if (state->m_playerSetup != nullptr)
        state->m_playerSetup->SetEnteredFromNodeMapEntry(automatic);
    state->ChangeState(KyRunMissionStateNames::kPlayerSetup);
}

void KyRunMissionGameState::OnExitChosen(void* self, int32_t user, bool synopsis)
{
    static_cast<KyRunMissionGameState*>(self)->OnExitRequested(user, synopsis);
}

void KyRunMissionGameState::OnLeaveMissionChosen(void* self)
{
    static_cast<KyRunMissionGameState*>(self)->OnLeaveMissionRequested();
}

void KyRunMissionGameState::OnPlayerSetupDone(void* self)
{
    auto* state = static_cast<KyRunMissionGameState*>(self);
    state->ChangeState(KyRunMissionStateNames::kNodeMap);
}

// --- Lockbox levels ----------------------------------------------------------------------------

void KyRunMissionGameState::OnLockboxErrorExit(void* self)
{
    // An error goes directly to the map: it does not pass through EnterPostLevel, so no
    // regenerated map is asked for or waited on.
    static_cast<KyRunMissionGameState*>(self)->ChangeState(KyRunMissionStateNames::kNodeMap);
}

void KyRunMissionGameState::OnLevelEnded(void* self) { static_cast<KyRunMissionGameState*>(self)->DestroyLevel(); }

// Only records the wish to leave: the lockbox state reads the flag through its exit query and ends
// the level itself. The function name is passed in so that the log names the handler that asked.
void KyRunMissionGameState::RequestLockboxExit(const char* function, const char* lockboxState, bool afterVideo)
{
    // Only the lockbox level that is running may ask to leave it.
    if (!IsSubStateOnTop(lockboxState))
    {
        KyLog(kLogError, g_logChannelDefault, function, "Requesting to exit lockbox level when state is not active");
        return;
    }
    // Raises the extract bit and clears the story bit in one step, so a story bit from an earlier
    // request does not stick to this one. The cast is there because the bit operations widen the
    // flags to int.
    m_flags = uint8_t((m_flags | kFlagExtract) & ~kFlagStoryExtract);
    if (afterVideo)
        m_flags |= kFlagStoryExtract;
}

void KyRunMissionGameState::OnRequestExitMidMissionLockboxLevel(void* self)
{
    auto* state = static_cast<KyRunMissionGameState*>(self);
    // The hideout can be left while it plays a video; the request then
    // carries the story-exit bit, so the extraction goes ahead under a
    // loading screen that shows without callbacks.
    state->RequestLockboxExit("KyRunMissionGameState::OnRequestExitMidMissionLockboxLevel",
                              KyRunMissionStateNames::kMidMissionLockbox,
                              state->m_level != nullptr && state->m_level->IsInLevelVideoPlaying());
}

void KyRunMissionGameState::OnRequestExitPostMissionLockboxLevel(void* self)
{
    static_cast<KyRunMissionGameState*>(self)->RequestLockboxExit(
        "KyRunMissionGameState::OnRequestExitPostMissionLockboxLevel", KyRunMissionStateNames::kPostMissionLockbox,
        false);
}

// The second half of the exit EnterPostLevel began when RequestRegenerateNodeMap returned true. If
// the lockbox level is no longer on top, the players have already gone elsewhere and the event is
// dropped.
void KyRunMissionGameState::OnNodeMapRegenerated(void* self)
{
    auto* state = static_cast<KyRunMissionGameState*>(self);
    if (!state->IsSubStateOnTop(KyRunMissionStateNames::kPostMissionLockbox))
        return;
    // The map the players come back to drops what it still had pending; a
    // host who left the mission on its map has the map refreshed.
    if (state->m_setupMonitor != nullptr)
    {
        // The refresh is only for a resuming host, while the pending entries are cleared in either
        // case.
        if (state->IsHostNodeMapResume())
            state->m_setupMonitor->RefreshNodeMapMenu();
        state->m_setupMonitor->ClearNodeMapPendingEntries();
    }
    state->ChangeState(KyRunMissionStateNames::kNodeMap);
}

// Raised when the lockbox level starts loading its entities and taken back by OnLockboxShutDown,
// so the flag covers the level from that load to its shutdown.
void KyRunMissionGameState::OnLockboxEntityLoadStarted(void* self)
{
    static_cast<KyRunMissionGameState*>(self)->m_flags |= kFlagUsersSynchronised;
}

void KyRunMissionGameState::OnLockboxShutDown(void* self)
{
    auto* state = static_cast<KyRunMissionGameState*>(self);
    state->m_flags = uint8_t(state->m_flags & ~kFlagUsersSynchronised);
}

void KyRunMissionGameState::OnMidMissionLockboxStarted(void* self)
{
    auto* state = static_cast<KyRunMissionGameState*>(self);
    if (state->m_setupMonitor != nullptr)
        state->m_setupMonitor->OpenSessionAndActivateJoinMonitor();
}

// --- Level-setup monitor hooks -----------------------------------------------------------------

// The host's word reached this machine away from the map: the map it goes
// back to takes the group on to the block (its entry request) without the
// visit's prompts.
void KyRunMissionGameState::ReturnToNodeMapOnItsWay(int32_t code, int32_t x, int32_t y)
{
    // The refresh with the code and the block comes before the change of state, so the request is
    // waiting when the map is entered. If the map is already on top it is not entered a second
    // time.
    if (m_setupMonitor != nullptr)
        m_setupMonitor->RefreshNodeMapMenu(code, x, y);
    if (!IsSubStateOnTop(KyRunMissionStateNames::kNodeMap))
        ChangeState(KyRunMissionStateNames::kNodeMap);
}

// Serves hooks 0 and 2 with code 1, a level; OnMonitorLockboxTransition passes code 2, a lockbox
// level. The coordinates go through unchanged.
void KyRunMissionGameState::OnMonitorTransition(void* self, int32_t x, int32_t y)
{
    static_cast<KyRunMissionGameState*>(self)->ReturnToNodeMapOnItsWay(1, x, y);
}

void KyRunMissionGameState::OnMonitorLockboxTransition(void* self, int32_t x, int32_t y)
{
    static_cast<KyRunMissionGameState*>(self)->ReturnToNodeMapOnItsWay(2, x, y);
}

// Answers false while either lockbox state is missing, as before they are created or after
// ForgetBetweenLevelStates.
bool KyRunMissionGameState::IsLockboxOnTopQuery(void* self)
{
    auto* state = static_cast<KyRunMissionGameState*>(self);
    return state->m_midMissionLockbox != nullptr && state->m_postMissionLockbox != nullptr && state->IsLockboxOnTop();
}
