// The run-mission state's per-tick checks (pause, restart, fail, extract), the
// level-exit message, the end of a level and the session messages that keep
// the machines in step.
#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyDuvevGamePad.h"
#include "engine/input/KyInputDevice.h"
#include "game/flow/KyGameFlow_local.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyNodeMapMenuUtils.h"
#include "game/menus/KyVideoMenu.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/flow/KyRunMission_local.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"
#include "game/flow/KyMissionProfileSteps.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/flow/KyLoadLevelState.h"
#include "game/flow/KyLockboxLevelState.h"
#include "game/flow/KyRunMissionGameState.h"
#include "game/flow/KyRunMissionLevelEnd.h"
#include "game/flow/KyRunMissionMessages.h"
#include "game/flow/KyRunMissionSubStates.h"
#include "game/objective/KyObjectiveQueries.h"
#include "game/level/KyLevelManager.h"
#include "game/level/KyLevelUtils.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGamePerformance.h"
#include "game/profile/KyGameUserJoinMonitor.h"
#include "game/online/KyMetricsManager.h"

namespace
{
// Sent by HandleLevelExit to the subscribed entities when an extraction that ends the story first
// arrives, before any sub-state has changed.
constexpr uint32_t kRunMissionChecksMsgPendingMissionComplete = KyHash::Compute("InformPendingMissionComplete");
constexpr int32_t kRunMissionChecksPauseAction = 10;

// The host draws a seed per restart request and sends it in the level-exit body, so the machines
// that act on the message rebuild the level from the same number instead of drawing their own.
uint32_t RunMissionDrawSeed()
{
    KyRandNumManager* random = KyRandNumManager::GetInstance();
    return random->Draw();
}
}  // namespace

using KyRunMissionMessages::LevelExit;

// Tells the receivers to leave the level out of their metrics as well: the flag is set when this
// machine's current level is recordable but already excluded, and HandleLevelExit then excludes it
// over there. Without a metrics manager the result is 0.
uint8_t KyRunMissionGameState::MetricsFlag() const
{
    KyMetricsManager* metrics = m_game != nullptr ? m_game->GetMetricsManager() : nullptr;
    return metrics != nullptr && metrics->GetCurrentLevel().recordable && metrics->IsCurrentLevelExcluded()
               ? LevelExit::kFlagMetricsLevelEnded
               : 0;
}

// Returns true when the message went out or the exit was handled here, false for a client or for a
// send that failed inside a live session. The three checks that call it ignore the result. The
// function and error strings serve the log line alone.
bool KyRunMissionGameState::SendLevelExit(const LevelExit& body, const char* function, const char* error)
{
    // Only the host turns the level's exit requests into the message.
    if (!IsHost())
        return false;
    uint8_t message[KyRunMissionMessages::kLevelExitSize];
    KyRunMissionMessages::WriteLevelExit(body, message);
    // A successful send ends the work here. The exit itself is then carried out where the message
    // arrives, in OnLevelExitMessage, so the host must not also call HandleLevelExit at this
    // point.
    if (KyGameSessionUtils::SendMessage(message, kSendTargetAllIfHost, kSendFlagReliable | kSendFlagOncePerMachine,
                                        nullptr, nullptr))
        return true;
    // Without a network session there is nobody to tell: this machine acts at once.
    if (!IsNetworkSessionActive())
    {
        HandleLevelExit(body);
        return true;
    }
    KyLog(kLogError, g_logChannelDefault, function, "%s", error);
    return false;
}

// --- Pause ----------------------------------------------------------------------------------

void KyRunMissionGameState::CheckPause()
{
    // The check runs in three stages: it gathers a wish to pause from the users, their devices and
    // the window, lets the vetoes cancel that wish, and then stores a request and pushes the pause
    // state. A loading screen on display stops it before the first stage.
    KyGameLoadingScreen* loading = m_game != nullptr ? m_game->GetLoadingScreen() : nullptr;
    if (m_game == nullptr || m_users == nullptr || m_menus == nullptr || (loading != nullptr && loading->IsShowing()))
        return;
    KyRunMissionSubState* top = GetTopSubState();
    if (top == nullptr)
        return;
    // The latch stands for one pause still owed to a session that was paused when this client came
    // in. Once the game is paused for any reason the debt is settled, otherwise the client would
    // pause again right after resuming.
    if (m_pauseLatch && m_game->IsPaused())
        m_pauseLatch = false;
    // A prompt of the level HUD keeps the game running while it is open.
    if (!top->CanPause(m_menus) || m_game->IsPauseBlocked())
        return;
    // pausingUser stays -1 when nobody in particular asked, as with an unplugged device or a lost
    // window focus. The pause request and m_pausingUser both carry that -1 on.
    bool wanted = false;
    bool feedback = false;
    int32_t pausingUser = -1;
    // Users are taken in index order and the first reason found ends the scan. If user 0's main
    // device is gone while user 1 presses pause, the game pauses with pausingUser at -1, because
    // user 1 is never reached.
    for (int32_t i = 0; i < m_users->GetUserCount(); ++i)
    {
        KyGameUserBase* user = m_users->GetActiveGameUser(i);
        if (user == nullptr)
            continue;
        auto* pad = KyDynamicCast<KyDuvevGamePad>(user->FindGamePad("DuvevGamePad"));
        // The sub-state's CanUserPause is asked for key presses but not for a missing device
        // further down, so a player who may not open the menu still stops the game by losing the
        // pad.
        if (pad != nullptr && pad->GetAction(kRunMissionChecksPauseAction).m_pressed && top->CanUserPause(m_menus, user))
        {
            wanted = true;
            pausingUser = i;
            break;
        }
        // The report form's key pauses with the form open over the pause menu.
        auto* menuPad = KyDynamicCast<KyMenuGamePad>(user->FindGamePad("menu"));
        if (menuPad != nullptr && menuPad->GetAction(KyMenuGamePad::kFeedback).m_pressed &&
            top->CanUserPause(m_menus, user))
        {
            wanted = true;
            feedback = true;
            pausingUser = i;
            break;
        }
        // A player whose main device went away (a pad unplugged) cannot play on.
        const KyInputDevice* primary = user->GetNumInputDevices() > 0 ? user->GetInputDevice(0) : nullptr;
        // Device 0 alone counts as the main device, and a user with no devices at all is passed
        // over. CanUserPause is not consulted here and feedback stays false.
        if (primary != nullptr && !primary->IsConnected())
        {
            wanted = true;
            break;
        }
    }
    const bool online = IsNetworkSessionActive();
    // Losing the window's focus pauses a game played here alone.
    KyEngine* engine = KyEngine::GetInstance();
    // A lockbox level keeps running without focus, and so does a session with other machines in
    // it.
    if (engine != nullptr && engine->IsInactive() && !top->IsLockboxLevel() && !online)
        wanted = true;
    // A client that comes into a level its session has paused pauses with it,
    // once. A pending death penalty (everybody down) is never paused away.
    const bool deathPenalty = IsDeathPenaltyPending();
    // This branch replaces whatever the user scan decided. The latch is spent even when the death
    // penalty turns the pause down, so the client does not try again on a later tick.
    if (m_pauseLatch && online && !IsHost() && m_sessions->IsSessionPaused())
    {
        m_pauseLatch = false;
        wanted = !deathPenalty;
    }
    else if (wanted && deathPenalty)
        wanted = false;
    // While a join slot is busy the collected wish is dropped rather than remembered. A key press
    // made during a join has no effect later; the player has to press again once the slots are
    // idle.
    if (KyGameUserJoinMonitor* joins = m_game->GetJoinMonitor(); joins != nullptr && !joins->AreAllSlotsIdle())
        wanted = false;
    // Worked out after the vetoes and kept apart from wanted: an active menu layer 2 pauses an
    // offline level outside the lockbox even when a running join has just cleared wanted.
    const bool systemPrompt = m_menus->IsLayerActive(2) && !online && !top->IsLockboxLevel();
    if (!wanted && !systemPrompt)
        return;
    // A second push would stack another pause state and overwrite the request and the pausing user
    // of the one already open.
    if (m_game->IsGameStateInStack(KyGameStateNames::kPause))
        return;
    KyGameManager::PauseRequest request;
    request.m_user = pausingUser;
    request.m_feedback = feedback;
    // The mid-mission lockbox level offers a way back to the map.
    if (top->AllowsExitToMap())
    {
        // The request holds a plain pointer to this state, which comes back as self in the static
        // callback. This state therefore has to outlive any pause menu that can still call it.
        request.m_extraObject = this;
        request.m_extraCallback = &KyRunMissionGameState::OnPauseExitToMap;
        request.m_extraLabel = KyHash::Compute("ksiExitToMap");
    }
    // Stored before the push at the end, so the request is already in place when the pause state
    // starts.
    m_game->SetPauseRequest(request);
    m_pausingUser = pausingUser;
    // Pausing during a video the level plays is every local player's vote
    // to skip it.
    if (m_level != nullptr && m_level->IsInLevelVideoPlaying() && m_menus->IsMenuActive("VideoMenu"))
        if (auto* video = dynamic_cast<KyVideoMenu*>(m_menus->FindRegisteredMenu("VideoMenu")))
            video->VoteSkip();
    m_game->PushGameState(KyGameStateNames::kPause);
}

// Called from the pause menu's extra entry. The pause state and any level video are removed first,
// and only then does the lockbox level get the user's wish to leave, so it continues on an
// unpaused game with a clear screen. If the lockbox is no longer on top, only the clean-up
// happens.
void KyRunMissionGameState::OnPauseExitToMap(void* self, int32_t user)
{
    auto* state = static_cast<KyRunMissionGameState*>(self);
    if (state->m_game != nullptr)
        state->m_game->RemoveGameState(KyGameStateNames::kPause);
    // A video the level plays would keep covering the screen.
    if (state->m_level != nullptr && state->m_level->IsInLevelVideoPlaying() && state->m_menus != nullptr &&
        state->m_menus->IsMenuActive("VideoMenu"))
        state->m_menus->RemoveMenu("VideoMenu");
    // The argument picks between two lockbox states: true when the post-mission lockbox is on top,
    // false for the other one.
    if (state->IsLockboxOnTop())
        if (KyLockboxLevelState* lockbox = state->GetLockboxLevelState(
                state->IsSubStateOnTop(KyRunMissionStateNames::kPostMissionLockbox)))
            lockbox->ForwardUserPause(user);
}

// --- Extract, fail, restart ------------------------------------------------------------------

void KyRunMissionGameState::CheckExtract()
{
    // Two halves share this check. The upper one runs on every machine and carries out an
    // extraction already flagged; the lower one runs on the host and turns the level's exit mode
    // into a message. One extraction passes through both: mode 3 is sent, HandleLevelExit sets
    // kFlagExtract, a later tick raises the loading screen, and its callback calls Extract. While
    // the outro video is awaited neither half may run, or the level would be extracted again.
    if (m_runLevel != nullptr && m_runLevel->IsEndVideoWait())
        return;
    if ((m_flags & kFlagExtract) != 0)
    {
        // The level this request was meant for is no longer on top. Both bits are dropped together
        // so that a stale request cannot extract whichever level comes next.
        if (!IsLevelSubStateOnTop())
        {
            m_flags = uint8_t(m_flags & ~(kFlagExtract | kFlagStoryExtract));
            return;
        }
        KyGameLoadingScreen* loading = m_game != nullptr ? m_game->GetLoadingScreen() : nullptr;
        // With no loading screen there is no callback to wait for, so the extraction happens in
        // this same tick.
        if (loading == nullptr)
        {
            Extract();
            return;
        }
        // A story extraction may begin under a cover that is already up, provided nobody is
        // waiting on it. If callbacks are registered, control falls to the next test and waits
        // instead.
        if ((m_flags & kFlagStoryExtract) != 0 && loading->IsShowing() && loading->GetCallbacks().IsEmpty())
        {
            Extract();
            return;
        }
        // The flag stays set while the cover comes up, so this check runs again every tick.
        // Leaving here keeps OnExtractShown from being registered a second time.
        if (loading->IsShowing())
            return;
        KyRunMissionSubState* top = GetTopSubState();
        // The sub-state may hold the extraction back. Nothing is cleared, so it is asked again on
        // the next tick.
        if (top != nullptr && !top->IsReadyToExtract())
            return;
        // Registered before Show, so the callback is there however soon the screen reports that it
        // is up. Extract removes it again.
        loading->GetCallbacks().Add(&KyRunMissionGameState::OnExtractShown, this);
        loading->Show(0);
        return;
    }
    if (m_level == nullptr || !IsHost() || !IsLevelSubStateOnTop())
        return;
    // The exit modes seen in these checks are 0 for a restart, 2 for the next section, 3 and 4 for
    // an extraction and 5 for a failure. Mode 4 differs from 3 in that HandleLevelExit also sets
    // kFlagStoryExtract, which allows extraction under a cover already showing.
    const int32_t mode = m_level->GetExitMode();
    if (mode != 3 && mode != 4)
        return;
    LevelExit body;
    body.mode = uint8_t(mode);
    // The two flags are independent and may travel together: one concerns the metrics, the other
    // makes the receivers announce the pending end of the mission to their entities.
    body.flags = uint8_t(MetricsFlag() |
                         ((m_level->GetPendingEndFlags() & KyLevelManager::kEndLevelStoryAction) != 0
                              ? LevelExit::kFlagEndStory
                              : 0));
    SendLevelExit(body, "KyRunMissionGameState::CheckExtract", "Failed to inform remote users to extract.");
}

void KyRunMissionGameState::CheckFail()
{
    // Unlike an extraction, a failure needs the run-level sub-state itself on top, so a lockbox
    // level cannot fail by this route. Nothing is settled here; HandleLevelExit sets kFlagFail and
    // OnFailShown clears it when it ends the level.
    if (m_level == nullptr || m_level->GetExitMode() != 5 || !IsHost() ||
        !IsSubStateOnTop(KyRunMissionStateNames::kRunLevel))
        return;
    LevelExit body;
    body.mode = 5;
    body.flags = MetricsFlag();
    SendLevelExit(body, "KyRunMissionGameState::CheckFail", "Failed to inform remote users to extract.");
}

// A restart takes two passes. First the level's exit mode 0 becomes a level-exit body with a new
// seed, which HandleLevelExit stores as pending; a later tick finds it pending, raises the loading
// screen, and OnRestartShown rebuilds the level beneath it. A screen already showing postpones
// both passes.
void KyRunMissionGameState::CheckRestartLevel()
{
    KyGameLoadingScreen* loading = m_game != nullptr ? m_game->GetLoadingScreen() : nullptr;
    if (loading != nullptr && loading->IsShowing())
        return;
    if (m_restartPending != 0)
    {
        // Cleared before the cover is raised, so one request starts one restart. The seed and the
        // start section stay in m_restartSeed and m_restartByte until OnRestartShown reads them.
        m_restartPending = 0;
        if (loading == nullptr)
        {
            OnRestartShown(this, 0);
            return;
        }
        loading->GetCallbacks().Add(&KyRunMissionGameState::OnRestartShown, this);
        loading->Show(0);
        return;
    }
    if (m_level == nullptr || m_level->GetExitMode() != 0 || m_users == nullptr)
        return;
    // A normal level needs the host and the run-level sub-state on top; a lockbox level may be
    // restarted by any machine, since it affects nobody else.
    const bool lockbox = IsLockboxOnTop();
    if (!lockbox && (!IsHost() || !IsSubStateOnTop(KyRunMissionStateNames::kRunLevel)))
        return;
    LevelExit body;
    body.mode = 0;
    body.flags = MetricsFlag();
    // Drawn once, here, and not on the receiving side: machines drawing for themselves would build
    // different levels.
    body.seed = RunMissionDrawSeed();
    // A lockbox level restarts on this machine alone: nothing is sent.
    if (lockbox)
        HandleLevelExit(body);
    else
        SendLevelExit(body, "KyRunMissionGameState::CheckRestartLevel", "Failed to inform remote users to restart level.");
}

// Returns true whether or not the message was acted on. A body that cannot be read is dropped
// silently, while one from a sender other than the host leaves a warning.
bool KyRunMissionGameState::OnLevelExitMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    LevelExit body;
    if (!KyRunMissionMessages::ReadLevelExit(message, body))
        return true;
    // Only the current host ends levels: a client's 164 would let any peer
    // restart or fail everybody's level.
    if (!KyRunMissionMessages::IsFromHost(from))
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyRunMissionGameState::OnLevelExitMessage",
              "Ignored a level-exit message not from the host");
        return true;
    }
    HandleLevelExit(body);
    return true;
}

// Records what should happen without doing it: flags and restart values are set here, and the
// per-tick checks act on them later. Bodies come from a received message, from SendLevelExit when
// no session is active, or straight from the restart of a lockbox level.
void KyRunMissionGameState::HandleLevelExit(const LevelExit& body)
{
    KyMetricsManager* metrics = m_game != nullptr ? m_game->GetMetricsManager() : nullptr;
    // Done ahead of the early returns below, so the level is excluded from the metrics even when
    // the exit request itself is then dropped.
    if ((body.flags & LevelExit::kFlagMetricsLevelEnded) != 0 && metrics != nullptr)
        metrics->ExcludeCurrentLevel();
    // A level still loading cannot be left in the normal way. The request is not kept; the level
    // is marked with a join error instead, and the next test makes later exit messages bounce off
    // that mark.
    if (IsSubStateOnTop(KyRunMissionStateNames::kLoadLevel))
    {
        if (m_level != nullptr)
            m_level->SetJoinErrorPending();
        return;
    }
    if (m_level != nullptr && m_level->IsJoinErrorPending())
        return;
    switch (body.mode)
    {
    case 3:
    case 4:
        // kFlagExtract is tested before it is set below, so a repeated message during the same
        // extraction does not announce the pending end to the entities again.
        if ((m_flags & kFlagExtract) == 0 && (body.flags & LevelExit::kFlagEndStory) != 0)
            if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            {
                KyEntityMessage message(kRunMissionChecksMsgPendingMissionComplete);
                entities->SendMsgToSubscribers(message);
            }
        // The story bit is cleared first and set again for mode 4 alone, so the latest message
        // decides. A 3 that follows a 4 leaves an ordinary extraction.
        m_flags = uint8_t((m_flags | kFlagExtract) & ~kFlagStoryExtract);
        if (body.mode == 4)
            m_flags |= kFlagStoryExtract;
        break;
    case 5:
        m_flags |= kFlagFail;
        break;
    case 0:
    {
        // The start section arrives as an unsigned byte and is stored signed: 255 becomes -1,
        // while 2 stays 2. It goes into the pending mission at once, and again in OnRestartShown,
        // after the level has been torn down.
        m_restartPending = 1;
        m_restartSeed = body.seed;
        m_restartByte = body.startSection;
        KyPendingMission pending = GetPendingMission();
        pending.startSection = int8_t(body.startSection);
        SetPendingMission(pending);
        break;
    }
    default:
        break;
    }
}

void KyRunMissionGameState::OnExtractShown(void* self, int32_t)
{
    static_cast<KyRunMissionGameState*>(self)->Extract();
}

// Reached through the loading screen's callback or directly from CheckExtract. The callback is
// removed and both flags are cleared before anything else, so neither can start this extraction a
// second time.
void KyRunMissionGameState::Extract()
{
    if (KyGameLoadingScreen* loading = m_game != nullptr ? m_game->GetLoadingScreen() : nullptr)
        loading->GetCallbacks().Remove(&KyRunMissionGameState::OnExtractShown, this);
    m_flags = uint8_t(m_flags & ~(kFlagExtract | kFlagStoryExtract));
    // The order of the conditions matters, because PlayLevelOutroVideo starts the video as it
    // answers; it must be asked last, with the run level known to be on top. When it starts one,
    // the level is not settled here: the run level is told to wait for the video's end and
    // CheckExtract stands still meanwhile.
    if (m_level != nullptr && m_runLevel != nullptr && IsSubStateOnTop(KyRunMissionStateNames::kRunLevel) &&
        m_level->PlayLevelOutroVideo())
    {
        m_runLevel->SetEndVideoWait();
        return;
    }
    ExtractOrLeaveLevel(false);
}

// The failing counterpart of OnExtractShown. It unregisters itself and clears kFlagFail before
// ending the level, so the flag does not outlast the level it belongs to.
void KyRunMissionGameState::OnFailShown(void* self, int32_t)
{
    auto* state = static_cast<KyRunMissionGameState*>(self);
    if (KyGameLoadingScreen* loading = state->m_game != nullptr ? state->m_game->GetLoadingScreen() : nullptr)
        loading->GetCallbacks().Remove(&KyRunMissionGameState::OnFailShown, self);
    state->m_flags = uint8_t(state->m_flags & ~kFlagFail);
    state->ExtractOrLeaveLevel(true);
}

// Settling has to come first: it fills m_postLevelStats, which the two requests below send to the
// other machines and which the post-level sub-state goes on to use. A lockbox level shares no
// records.
void KyRunMissionGameState::ExtractOrLeaveLevel(bool failed)
{
    SettleLevelEnd(failed);
    // The players' records of the level go to the other machines, and theirs
    // are asked for, once as the level ends.
    if (!IsLockboxOnTop())
    {
        RequestPostLevelRemotePlayerStats();
        RequestPostLevelRemotePlayerQuirkMetricsData();
    }
    // The post-level sub-state records the level's end in the metrics.
    EnterPostLevel();
}

// Settles the level's end in a fixed order. The results are filled first, since the profile step
// reads the tutorial, bonus and checkpoint marks, the active users and the lost items from them;
// the fields for the screens come last and copy from the finished results. ExtractLevelLeftEarly
// uses the same path for a level left early.
void KyRunMissionGameState::SettleLevelEnd(bool failed)
{
    // The level's results for the screens after it.
    const KyPendingMission& pending = GetPendingMission();
    // Starting from a fresh record keeps values that are set only under a condition, such as the
    // unlocked gun or the miniboss name, from carrying over from the level before.
    m_results = KyLevelResultsData();
    m_results.tutorial = pending.mission.levelType == kMissionLevelTutorial ? 1 : 0;
    m_results.bonusLevel = pending.mission.levelType == kMissionLevelBonus ? 1 : 0;
    m_results.checkpointLevel = pending.mission.levelType == kMissionLevelCheckpoint ? 1 : 0;
    m_results.levelFailed = failed ? 1 : 0;
    // A finished tutorial has no results to show: its post-level sub-state
    // goes on by itself.
    m_results.skipPostLevelScreens = !failed && m_results.tutorial != 0 ? 1 : 0;
    // The level is asked once; the results and the post-level record share
    // its answers.
    const bool hq = IsHqLevel();
    const bool bossMission = IsBossMissionLevel(hq);
    m_results.hqLevel = !failed && hq ? 1 : 0;
    // Only a won headquarters level of the playlist's last boss ends the story.
    m_results.hqBossMission = !failed && bossMission ? 1 : 0;
    m_results.playlistLevelIndex = pending.mission.playlistLevelIndex;
    m_results.seed = pending.mission.seed;
    // One bit per active user, and the limit of 32 keeps the shift inside the mask. With users 0
    // and 2 active the mask is 5 and its bit count, 2, is the party size used later to choose the
    // party's metrics.
    if (m_users != nullptr)
        for (int32_t i = 0; i < m_users->GetUserCount() && i < 32; ++i)
            if (m_users->GetActiveGameUser(i) != nullptr)
                m_results.activeUsers |= 1u << i;
    // Must precede UpdateProfilesForLevelEnd, which reads the lost items while it updates the
    // mission statistics and counts the collected items.
    FillLevelEndResults(m_results);
    // After an extraction the section's level settles the hearts picked up.
    if (!failed && m_level != nullptr)
        m_level->CommitLevelPerformancePoints();
    // Nothing found in the tutorial is kept, whether it was won or lost.
    if (m_results.tutorial != 0)
        KyGameUserProfileUtils::ClearCollectedItemsForCurrentUsers();
    UpdateProfilesForLevelEnd(failed);
    // The screens after the level tell a won level from a lost one.
    m_postLevelStats->levelSucceeded = failed ? 0 : 1;
    FillPostLevelLevelFields(failed, hq, bossMission);
}

// Copies the finished results and adds what the level itself knows. Without a level the coins are
// 0 and the lists and the background name are empty.
void KyRunMissionGameState::FillPostLevelLevelFields(bool failed, bool hq, bool bossMission)
{
    KyPostLevelStatsData& stats = *m_postLevelStats;
    // Set for a won headquarters level alone, as in the results. The bare hq argument still
    // reaches PickPartyScore below, so a lost headquarters level is measured as one too.
    stats.hqLevel = m_results.hqLevel;
    stats.bonusLevel = m_results.bonusLevel;
    stats.checkpointLevel = m_results.checkpointLevel;
    stats.levelManagerState = GetLevelManagerState();
    // True for a lost boss mission as well, unlike hqBossMission in the results, which needs a
    // win. The background choice further down relies on the same bare value to recognise a lost
    // boss mission.
    stats.bossInLevel = bossMission ? 1 : 0;
    KyMetricsManager* metrics = m_game != nullptr ? m_game->GetMetricsManager() : nullptr;
    const KyAveragePlayerMetrics* party =
        metrics != nullptr ? metrics->GetUserStats(std::popcount(m_results.activeUsers)) : nullptr;
    stats.partyScore = KyRunMissionLevelEnd::PickPartyScore(party, hq, m_results.bonusLevel != 0,
                                                            m_results.checkpointLevel != 0);
    stats.mothershipCoins = m_level != nullptr ? m_level->GetLevelStatistics().pickups.kind5Total : 0u;
    stats.objectiveRecords = m_level != nullptr ? m_level->GetObjectiveRecords() : std::vector<uint32_t>();
    stats.checkpointKinds = m_level != nullptr ? m_level->GetCheckpointKinds() : std::vector<int32_t>();
    stats.background = KyRunMissionLevelEnd::PickPostLevelBackground(
        failed, failed && bossMission,
        m_level != nullptr ? m_level->GetPostLevelBackground().CStr() : "");
}

// The subscribers are asked for a count only on a headquarters level. With no entity manager, or
// no answer, the count stays 0 and GetEndStoryOnLevelComplete decides on that.
bool KyRunMissionGameState::IsBossMissionLevel(bool hqLevel)
{
    if (!hqLevel)
        return false;
    int32_t count = 0;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage query(KyHash::Compute("QueryBossMissionCountDuringLevel"));
        // The argument doubles as the reply: it is seeded with the default, a subscriber
        // overwrites it during the call, and it is read back afterwards. IsHqLevel and
        // IsUserTimerRunning ask in the same way.
        query.SetArgument<int32_t>(0);
        entities->SendMsgToSubscribers(query);
        count = query.GetArgument<int32_t>();
    }
    return KyLevelUtils::GetEndStoryOnLevelComplete(true, count);
}

// The subscriber fills the local state through the pointer in the message, which works because the
// state is read as soon as the send returns. Keeping that pointer beyond the call would leave it
// dangling.
uint8_t KyRunMissionGameState::GetLevelManagerState()
{
    KyLevelManagerState state;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage query(KyHash::Compute("QueryLevelManagerState"));
        query.SetArgument<KyLevelManagerState*>(&state);
        entities->SendMsgToSubscribers(query);
    }
    return state.sectionActive ? 1 : 0;
}

void KyRunMissionGameState::FillLevelEndResults(KyLevelResultsData& results) const
{
    // The items the players dropped in the level are lost to their profiles.
    results.lostItems.clear();
    // Each record holds the raw bytes of the lost item's id followed by one byte, 1 or 0, for its
    // validity. The record must therefore be at least one byte longer than the id.
    if (m_level != nullptr)
        for (const KySpawnPickupItemMessage::tLostItemId& lost : m_level->GetLostItems())
        {
            KyLevelLostItemRecord& record = results.lostItems.emplace_back();
            std::memcpy(record.data(), lost.bytes, sizeof(lost.bytes));
            record[sizeof(lost.bytes)] = lost.valid ? 1 : 0;
        }
    // The instance name is preferred and the amount text stands in when it is empty. If several
    // modifiers match, the last one wins; if none does, the name already in the results is left
    // alone.
    for (const KyLevelModifier& modifier : GetPendingMission().mission.levelModifiers)
        if (modifier.statId == KyHash::Compute("enableminiboss"))
            results.minibossName = !modifier.instanceName.IsEmpty() ? modifier.instanceName : modifier.amountText;
}

// Steps marked with !failed are the gains of a win: gun unlock, boosts, grades, guide entries and
// objectives. Currency, item counts and player records are settled either way. It expects
// m_results to have been filled by SettleLevelEnd and adds only the unlocked gun to it.
void KyRunMissionGameState::UpdateProfilesForLevelEnd(bool failed)
{
    const KyMissionData& mission = GetPendingMission().mission;
    // Grades belong to this level only (a tutorial gets none).
    for (KyPostLevelStatsData::StatBlock& block : m_postLevelStats->statBlocks)
        block = KyPostLevelStatsData::StatBlock();
    // The last matching modifier wins, with the same fallback to the amount text as for the
    // miniboss. After a loss the name stays empty, so the unlock below is skipped.
    if (!failed)
        for (const KyLevelModifier& modifier : mission.levelModifiers)
            if (modifier.statId == KyHash::Compute("unlockweapon"))
                m_results.unlockedGun = !modifier.instanceName.IsEmpty() ? modifier.instanceName : modifier.amountText;
    if (!failed && !m_results.unlockedGun.IsEmpty())
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyRunMissionGameState::ExtractFromStandardOrTutorialLevel",
              "Adding unlock for gun %s to all profiles (unlock weapon level modifier was present)",
              m_results.unlockedGun.CStr());
        KyGameUserProfileUtils::AddGunUnlockToCurrentUsers(m_results.unlockedGun.CStr());
    }
    if (!failed)
        KyRunMissionLevelEnd::ApplyMissionBoostsForCurrentUsers(KyRunMissionLevelEnd::CollectMissionBoosts(mission));
    const KyLevelManager::LevelStatistics statistics =
        m_level != nullptr ? m_level->GetLevelStatistics() : KyLevelManager::LevelStatistics();
    KyRunMissionLevelEnd::LevelOutcome outcome;
    // Adding a half before the cast rounds to the nearest second: 89.4 gives 89 and 89.6 gives 90.
    outcome.seconds = m_level != nullptr ? int64_t(m_level->GetPlayedTime() + 0.5f) : 0;
    // A negative balance is turned into 0 before the unsigned cast, which would otherwise make it
    // an enormous amount.
    outcome.currency = statistics.currency > 0 ? uint64_t(statistics.currency) : 0u;
    outcome.completed = !failed;
    // The coin pickups paid the profiles at once; the level's currency is
    // what is left of them after the coins deaths dropped, what was spent
    // from it and, at a wipe, the failure's own spill. Every player ends
    // with the same share of it, whenever it came into the level.
    const uint64_t paid = statistics.currencyPaid;
    // Both branches cap the share at what was paid. Lost: with 1000 paid and a draw of 600, the
    // players keep 600 and lostCurrency is 400; the cap keeps that subtraction from wrapping below
    // zero. Won: with 1000 paid and 800 left in the level, 800 is settled; with 500 paid and 800
    // left, 500 is.
    if (failed)
    {
        // A failure keeps a drawn share of what the pickups paid; the rest
        // is taken back.
        const uint64_t kept =
            std::min(paid, KyGameUserProfileUtils::ApplyFailMissionCurrencyLoss(paid, uint32_t(mission.seed)));
        outcome.lostCurrency = paid - kept;
        outcome.currency = kept;
        KyGameUserProfileUtils::SettleLevelCurrencyForCurrentUsers(kept);
    }
    else
    {
        // A won level pays its currency: what the pickups paid beyond it
        // (coins a death dropped and nobody took again) is taken back.
        KyGameUserProfileUtils::SettleLevelCurrencyForCurrentUsers(std::min(paid, outcome.currency));
    }
    // A lost tutorial changes nothing in this branch. The steps after the branch, from the
    // completed objectives to the log, still run for a tutorial.
    if (m_results.tutorial != 0)
    {
        // A finished tutorial counts as done; it gets no score or statistics.
        if (!failed)
        {
            KyGameUserProfileUtils::ResetMissionStatsForCurrentUsers(true, true);
            KyGameUserProfileUtils::SetTutorialCompletedForAllUsers(1);
            KyGameUserProfileUtils::SetTutorialLevelCompletedForAllUsers(1);
        }
    }
    else
    {
        // Scores count for lost levels too. The call below returns the best score from before this
        // level, so the screens can compare the two even though the profile may already hold the
        // new one.
        m_postLevelStats->levelScore = statistics.score;
        m_postLevelStats->previousBestScore = UpdateProfileHighScore(m_users, statistics.score);
        KyMetricsManager* metrics = m_game != nullptr ? m_game->GetMetricsManager() : nullptr;
        KyRunMissionLevelEnd::UpdateMissionStatsAndMissionObjective(m_users, metrics, m_results.lostItems, outcome);
        // Grades against the party's deciles for a party of this size.
        const KyAveragePlayerMetrics* party = metrics != nullptr ? metrics->GetUserStats(std::popcount(m_results.activeUsers)) : nullptr;
        KyRunMissionLevelEnd::UpdateProfileBestGrades(m_users, metrics, IsHqLevel(), m_results.bonusLevel != 0,
                                                      m_results.checkpointLevel != 0, party, *m_postLevelStats);
        // Comes after UpdateProfileBestGrades because it takes its grades from the same post-level
        // record that call has just been given. Recorded earlier, they would be the blank blocks
        // set at the top.
        if (!failed)
            KyRunMissionLevelEnd::RecordLevelGradesForLocalUsers(m_users, *m_postLevelStats,
                                                                 KyPostLevelStatsData::kUsers);
        // The enemies met in a won level join the players' guide.
        if (!failed)
            KyRunMissionLevelEnd::AddGuideEnemiesForCurrentUsers(KyRunMissionLevelEnd::CollectGuideEnemies());
    }
    // A won level's completed objectives are kept in every profile.
    if (!failed)
        KyRunMissionLevelEnd::SetCompletedObjectivesForCurrentUsers(KyObjectiveQueries::GetCompletedObjectives());
    // Uses the lost-item list gathered in FillLevelEndResults, so what the players dropped in the
    // level is not counted among the items they still carry.
    KyRunMissionLevelEnd::CountCollectedItemsNotInLostList(m_users, m_results.lostItems, m_postLevelStats->unsecuredItems,
                                                           m_postLevelStats->unsecuredNonHeartItems);
    // Every player's figures of the level for the screens after it.
    KyMetricsManager* metrics = m_game != nullptr ? m_game->GetMetricsManager() : nullptr;
    KyRunMissionLevelEnd::FillPostLevelPlayerRecords(metrics, *m_postLevelStats);
    KyRunMissionLevelEnd::LogLevelStatistics(metrics, outcome);
}

// Answers false when there is no entity manager or nobody replies. The answer depends on a live
// subscriber, so it has to be asked while the level still exists.
bool KyRunMissionGameState::IsHqLevel()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return false;
    // The level manager answers in the message's argument.
    KyEntityMessage query(KyHash::Compute("PlayerStatsIsHqLevel"));
    query.SetArgument<bool>(false);
    entities->SendMsgToSubscribers(query);
    return query.GetArgument<bool>();
}

// One current user with the flag is enough. CheckPause uses this to refuse a pause, and
// ExitToSynopsis uses it to settle the level before leaving.
bool KyRunMissionGameState::IsDeathPenaltyPending() const
{
    return KyGameUserProfileUtils::AnyCurrentUserHasMiscFlag6(m_users);
}

// Settles a level abandoned while a death penalty is pending, without going through the post-level
// sub-state. What that path would have recorded in the profiles is therefore written here
// directly.
void KyRunMissionGameState::ExtractLevelLeftEarly()
{
    KyStringFixed<64> miniboss;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage query(KyHash::Compute("QueryCurrentLevelMinibossObjective"));
        query.SetArgument<KyStringFixed<64>*>(&miniboss);
        entities->SendMsgToSubscribers(query);
    }
    // A bonus level left with everybody down still counts as played; any
    // other level counts as failed, with a failure's losses.
    const bool bonus = GetPendingMission().mission.levelType == kMissionLevelBonus;
    // The argument means failed, so a bonus level is settled as a win, with its currency share and
    // grades, and any other level as a loss.
    SettleLevelEnd(!bonus);
    // Changes go into a copy, so m_results keeps the miniboss name taken from the level modifiers
    // while the recorded result carries the one the level's own objective reported.
    KyLevelResultsData results = m_results;
    results.minibossName = miniboss;
    results.levelFailed = bonus ? 0 : 1;
    IKyMissionProfileSteps* steps = KyMissionProfileSteps::Get();
    steps->RecordLevelResultForCurrentUsers(m_users, false, results);
    // Only the bonus level moves the node map forward and puts the collected items into the
    // inventories.
    if (bonus)
    {
        steps->CompleteCurrentNodeMapNode(m_users);
        KyGameUserProfileUtils::TransferCollectedItemsToInventories();
    }
}

// Closes the metrics of a level that ends without the post-level sub-state. The playing time is
// rounded to the nearest second, and is 0 when there is no level.
void KyRunMissionGameState::RecordMissionResultMetrics()
{
    KyMetricsManager* metrics = m_game != nullptr ? m_game->GetMetricsManager() : nullptr;
    if (metrics == nullptr)
        return;
    const int32_t seconds = m_level != nullptr ? int32_t(m_level->GetPlayedTime() + 0.5f) : 0;
    metrics->EndLevel(true, GetPendingMission().mission.levelType == kMissionLevelBonus, seconds);
}

// Builds a small result of its own instead of reusing m_results: playlist index, headquarters
// mark, lost items and miniboss name, with the other fields at their defaults. It neither settles
// currency nor updates statistics; it records the result, completes the map node and hands over
// the items.
void KyRunMissionGameState::FinishExtractionOnExit()
{
    const KyMissionData& mission = GetPendingMission().mission;
    KyLevelResultsData results;
    results.playlistLevelIndex = mission.playlistLevelIndex;
    results.hqLevel = IsHqLevel() ? 1 : 0;
    FillLevelEndResults(results);
    IKyMissionProfileSteps* steps = KyMissionProfileSteps::Get();
    steps->RecordLevelResultForCurrentUsers(m_users, results.hqLevel != 0, results);
    steps->CompleteCurrentNodeMapNode(m_users);
    KyGameUserProfileUtils::TransferCollectedItemsToInventories();
}

// Raises each playing user's stored best and returns the highest best from before. With stored
// bests of 500 and 900 and a score of 700, the first profile goes up to 700, the second is left
// alone, and the result is 900. Without users it is 0.
int64_t KyRunMissionGameState::UpdateProfileHighScore(KyGameUserManagerBase* users, int64_t levelScore)
{
    uint64_t previousBest = 0;
    if (users == nullptr)
        return 0;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        KyGameUserBase* user = users->GetActiveGameUser(i);
        // Users who are leaving or have no place in the session neither receive the score nor
        // count towards the previous best.
        if (user == nullptr || user->m_leaving || user->GetSessionPlayerIndex() == -1)
            continue;
        KyGameUserProfile* profile = KyGameUserProfileUtils::GetLoadedProfile(user);
        if (profile == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, "KyRunMissionGameState::UpdateProfileHighScore",
                  "Profile is null for local user %p", static_cast<void*>(user));
            continue;
        }
        // A reference into the profile, so the assignment below changes the stored value directly
        // and the profile then has to be marked as changed. The old value must go into
        // previousBest before that happens. The test for a positive score guards the unsigned
        // cast, under which -1 would beat everything.
        uint64_t& best = KyGameUserProfileUtils::GetHighScore(*profile);
        previousBest = std::max(previousBest, best);
        // Only a better score replaces the stored one; an equal one does not.
        if (levelScore > 0 && uint64_t(levelScore) > best)
        {
            best = uint64_t(levelScore);
            KyGameUserProfileUtils::SetProfileChanged(*profile, true);
        }
    }
    // The stored scores are unsigned. The cap keeps a value above the signed range from coming
    // back negative.
    return int64_t(std::min<uint64_t>(previousBest, uint64_t(INT64_MAX)));
}

// Rebuilds the level under the loading screen by leaving and re-entering this state. The pending
// mission, the seed, the section and the lockbox question are all read before Exit, so nothing it
// clears or changes can be lost to the new run.
void KyRunMissionGameState::OnRestartShown(void* self, int32_t)
{
    auto* state = static_cast<KyRunMissionGameState*>(self);
    KyGameLoadingScreen* loading = state->m_game != nullptr ? state->m_game->GetLoadingScreen() : nullptr;
    if (loading != nullptr)
        loading->GetCallbacks().Remove(&KyRunMissionGameState::OnRestartShown, self);
    const bool lockbox = state->IsLockboxOnTop();
    KyPendingMission copy = GetPendingMission();
    const uint32_t seed = state->m_restartSeed;
    const uint8_t section = state->m_restartByte;
    state->Exit(1);
    // The old mission comes back with two changes, the new seed and the start section, where 255
    // again turns into -1. It must be stored before Enter so that the new level is built from it.
    copy.mission.seed = seed;
    copy.startSection = int8_t(section);
    SetPendingMission(copy);
    // The request is put back to its resting values, 255 being the section's, only after the local
    // copies have been used.
    state->m_restartPending = 0;
    state->m_restartSeed = 0;
    state->m_restartByte = 255;
    // The cover stays up over the rebuilt level's load as the front end's
    // does over the first one, and goes the same way: once the level runs
    // again (the players' input waits for it), or as the mission is left
    // when it never does. A lockbox level takes its cover down itself.
    s_levelLoadCovered = !lockbox && loading != nullptr && loading->IsShowing();
    // The profiles go back to how they were when the level started.
    KyGameUserProfileUtils::RestoreLevelStartSnapshotForCurrentUsers();
    // Selects how the mission is entered again: 2 for a normal level, 4 for a lockbox level that
    // follows a completed or failed mission, and 3 for any other lockbox level. The kind comes
    // from the copy made before Exit.
    const int32_t kind = copy.kind;
    state->Enter(!lockbox ? 2
                 : (kind == kPendingMissionLockboxAfterComplete || kind == kPendingMissionLockboxAfterFail) ? 4
                                                                                                           : 3);
}

// --- An abandoned mission ----------------------------------------------------------------------

void KyRunMissionGameState::OnMonitorAbandon(void* self)
{
    // The lockbox data is gathered first, since the steps after it clear the collected items and
    // reset the node map and the statistics. If there is nothing to gather, the stored data is
    // left as it was.
    auto* state = static_cast<KyRunMissionGameState*>(self);
    // The abandoned mission leaves the profiles as after a lost one: its
    // lockbox level data stored, what was collected gone, the node map and
    // the mission's statistics and items reset.
    KyGameUserProfileUtils::tLockboxLevelData lockbox;
    if (KyGameUserProfileUtils::CollectPostMissionLockboxLevelDataForCurrentUsers(false, lockbox))
        KyGameUserProfileUtils::SetPostMissionLockboxLevelDataForAllUsers(lockbox);
    KyGameUserProfileUtils::ClearCollectedItemsForCurrentUsers();
    IKyMissionProfileSteps* steps = KyMissionProfileSteps::Get();
    steps->ApplyNodeMapEntriesForCurrentUsers(state->m_users);
    steps->ResetNodeMapForCurrentUsers(state->m_users, false);
    steps->ResetMissionStatsForCurrentUsers(false, false);
    steps->ResetMissionItems(state->m_users);
    // The screens of the abandoned mission go with it.
    if (state->m_menus != nullptr)
    {
        // Both menu layers are emptied, and the options prompt is then removed by name.
        state->m_menus->PopAllMenus(0);
        state->m_menus->PopAllMenus(1);
        state->m_menus->RemoveMenu("OptionsPromptMenu");
    }
    // Set last, once the profiles and the menus are in order. This callback changes no sub-state
    // itself; it leaves the flag to be acted on.
    state->m_flags |= kFlagMissionFailed;
}

// --- Exit requests -----------------------------------------------------------------------------

void KyRunMissionGameState::OnExitRequested(int32_t user, bool showSynopsis)
{
    // A tutorial left early still reports its result and how long it was played.
    if (GetPendingMission().mission.levelType == kMissionLevelTutorial)
        RecordMissionResultMetrics();
    // The players' damage earns no more performance score.
    if (KyGamePerformance* performance = m_game != nullptr ? m_game->GetGamePerformance() : nullptr)
        performance->EndSession();
    // The user is remembered before either way out is taken. With progress to show, the synopsis
    // starts within this call; otherwise only a flag is set and the exit follows later.
    m_pausingUser = user;
    if (showSynopsis && HasMissionProgress())
    {
        ExitToSynopsis(0);
        return;
    }
    m_flags |= kFlagExitToFrontEnd;
}

// Resembles OnExitRequested, but no particular user is behind it, hence the -1, and without
// progress it returns to the front end at once instead of setting a flag.
void KyRunMissionGameState::OnLeaveMissionRequested()
{
    m_pausingUser = -1;
    if (GetPendingMission().mission.levelType == kMissionLevelTutorial)
        RecordMissionResultMetrics();
    // Leaving a mission goes back to the front end, through the synopsis when
    // the mission has progress to show; it never quits the program.
    if (HasMissionProgress())
    {
        ExitToSynopsis(0);
        return;
    }
    if (m_game != nullptr)
        m_game->ReturnToFrontEnd(1);
}


// The order is fixed: the level is settled while the run level is still on top, then the session
// is left, the menus are closed, and the sub-state changes last. Changing it sooner would make the
// tests for the run level fail and skip the settling.
void KyRunMissionGameState::ExitToSynopsis(int32_t reason)
{
    if (IsSubStateOnTop(KyRunMissionStateNames::kRunLevel))
    {
        // Leaving while everybody is down does not escape the level's end.
        if (IsDeathPenaltyPending())
        {
            // The level's result is written before its metrics are closed. The ordinary charge for
            // leaving a level still follows in SettleProfilesOnLeavingLevel.
            ExtractLevelLeftEarly();
            RecordMissionResultMetrics();
        }
        SettleProfilesOnLeavingLevel();
    }
    // Reached after the profiles are settled, so that work is done while the session's users are
    // still in place.
    if (m_sessions != nullptr)
        m_sessions->LeaveSession(1);
    // The screens between levels go with the mission.
    if (m_menus != nullptr && !IsSubStateOnTop(KyRunMissionStateNames::kRunLevel) &&
        !IsSubStateOnTop(KyRunMissionStateNames::kLoadLevel) && !IsSubStateOnTop(KyRunMissionStateNames::kStartLevel))
    {
        m_menus->PopAllMenus(1);
        m_menus->PopAllMenus(0);
    }
    // Handed over before the change of state, so the synopsis already knows the reason when it is
    // entered.
    if (m_exitSynopsis != nullptr)
        m_exitSynopsis->SetExitReason(reason);
    ChangeState(KyRunMissionStateNames::kExitSynopsis);
}

void KyRunMissionGameState::SettleProfilesOnLeavingLevel()
{
    // Once per level: the exit that follows the synopsis must not charge the
    // players a second time.
    if (m_profilesSettled)
        return;
    // Set before the charge is applied, so even a call made while it is under way stops at the
    // test above.
    m_profilesSettled = true;
    KyGameUserProfileUtils::ApplyLeaveLevelForAllUsers();
}

// --- Session messages -------------------------------------------------------------------------

void KyRunMissionGameState::SubscribeSessionMessages(bool on)
{
    // Asking for the state already in force does nothing, which keeps the handlers from being
    // registered twice. Without a dispatcher m_sessionHandlers keeps its value, because nothing
    // was changed.
    KyGameSessionMessageDispatcher* dispatcher = m_sessions != nullptr ? m_sessions->GetDispatcher() : nullptr;
    if (dispatcher == nullptr || on == m_sessionHandlers)
        return;
    using namespace KyRunMissionMessages;
    using D = KyGameSessionMessageDispatcher;
    // The same table serves to subscribe and to unsubscribe, so a message added here is also taken
    // off again. The handlers are bound to this object and must be removed before it goes away.
    const KySessionHandlerEntry handlers[] = {
        {kMsgLevelExit, &D::Member<KyRunMissionGameState, &KyRunMissionGameState::OnLevelExitMessage>},
        {kMsgNextSection, &D::Member<KyRunMissionGameState, &KyRunMissionGameState::OnNextSectionMessage>},
        {kMsgUserTimer, &D::Member<KyRunMissionGameState, &KyRunMissionGameState::OnUserTimerMessage>},
        {kMsgTemplateSync, &D::Member<KyRunMissionGameState, &KyRunMissionGameState::OnLevelLoadedQueryMessage>},
        {kMsgUsersInitialized,
         &D::Member<KyRunMissionGameState, &KyRunMissionGameState::OnLevelLoadedAnswerMessage>},
        {kMsgLoadedUsers, &D::Member<KyRunMissionGameState, &KyRunMissionGameState::OnReadyUsersMessage>},
        {kMsgRequestPlayerCharacter,
         &D::Member<KyRunMissionGameState, &KyRunMissionGameState::OnRequestCreatePlayerCharacter>},
        {kMsgRequestPlayerStats, &D::Member<KyRunMissionGameState, &KyRunMissionGameState::OnRequestPlayerStatsMessage>},
        {kMsgPlayerStats, &D::Member<KyRunMissionGameState, &KyRunMissionGameState::OnPlayerStatsMessage>},
        {kMsgRequestQuirkMetrics,
         &D::Member<KyRunMissionGameState, &KyRunMissionGameState::OnRequestQuirkMetricsMessage>},
        {kMsgQuirkMetrics, &D::Member<KyRunMissionGameState, &KyRunMissionGameState::OnQuirkMetricsMessage>},
        {kMsgRequestMiniMap, &D::Member<KyRunMissionGameState, &KyRunMissionGameState::OnRequestMiniMapInfo>},
        {kMsgMiniMap, &D::Member<KyRunMissionGameState, &KyRunMissionGameState::OnMiniMapMessage>},
    };
    SubscribeSessionHandlers(*dispatcher, this, handlers, on);
    m_sessionHandlers = on;
}

// Bit i stands for user i: with local users 0 and 1 the mask is 3. Without a user manager every
// bit is set, so OnReadyUsersMessage, which masks out local users, takes nothing from a peer in
// that case.
uint32_t KyRunMissionGameState::LocalUserMask() const
{
    uint32_t mask = 0;
    if (m_users == nullptr)
        return 0xFFFFFFFFu;
    for (int32_t i = 0; i < m_users->GetUserCount() && i < 32; ++i)
        if (KyGameUserBase* user = m_users->GetActiveGameUser(i); user != nullptr && user->m_local)
            mask |= 1u << i;
    return mask;
}

bool KyRunMissionGameState::OnNextSectionMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    int32_t next = 0;
    if (!KyRunMissionMessages::IsFromHost(from) || !KyRunMissionMessages::ReadNextSection(message, next))
        return true;
    // Any exit mode still waiting in the level is dropped first, leaving mode 2 as the request in
    // force.
    if (m_level != nullptr)
    {
        m_level->ClearExitMode();
        m_level->RequestExitMode(2);
    }
    return true;
}

// One named user stands for a whole machine: the timers of all users with the same peer id are
// started, or set to 0 when the message says off. If users 1 and 2 share a machine, naming user 1
// changes both timers.
bool KyRunMissionGameState::OnUserTimerMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    KyRunMissionMessages::UserTimer body;
    if (m_users == nullptr || from == nullptr || !KyRunMissionMessages::ReadUserTimer(message, body))
        return true;
    const KyGameUserBase* named =
        body.userIndex < m_users->GetUserCount() ? m_users->GetActiveGameUser(body.userIndex) : nullptr;
    // A machine names one of its own users: its own copy comes back with a
    // local user, another machine's with a user it plays.
    const bool own = named != nullptr && (from->IsLocal() ? named->m_local
                                                          : KyGameSessionUtils::IsRemoteUserOfSender(named, from));
    // own is true only for an existing user, so named may be used after this test. The peer id is
    // tested as well because it is dereferenced just below.
    if (!own || named->GetPeerId() == nullptr)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyRunMissionGameState::OnUserTimerMessage",
              "Ignored user timers for user %u: not a user of the sender", uint32_t(body.userIndex));
        return true;
    }
    const KyNetPeerId peer = *named->GetPeerId();
    for (int32_t i = 0; i < kTimedUsers && i < m_users->GetUserCount(); ++i)
    {
        const KyGameUserBase* user = m_users->GetActiveGameUser(i);
        if (user != nullptr && user->GetPeerId() != nullptr && *user->GetPeerId() == peer)
            m_userTimers[i] = body.on != 0 ? kUserTimerSeconds : 0.0f;
    }
    return true;
}

// Gives the same time to every user who is in the session and not leaving; other slots keep the
// value they had.
void KyRunMissionGameState::SetUserTimers(float seconds)
{
    if (m_users == nullptr)
        return;
    for (int32_t i = 0; i < kTimedUsers && i < m_users->GetUserCount(); ++i)
    {
        const KyGameUserBase* user = m_users->GetActiveGameUser(i);
        if (user != nullptr && !user->m_leaving && user->GetSessionPlayerIndex() != -1)
            m_userTimers[i] = seconds;
    }
}

// A static callback, so the state arrives as self. A running timer counts as true while the user
// has no character yet; with one, the character can answer no, and silence leaves the preset true
// in place.
bool KyRunMissionGameState::IsUserTimerRunning(void* self, int32_t index)
{
    const auto* state = static_cast<const KyRunMissionGameState*>(self);
    if (index < 0 || index >= kTimedUsers || state->m_userTimers[index] <= 0.0f)
        return false;
    KyEntity* character = KyGameEntityUtils::GetPlayerEntityHandle(index).Get();
    if (character == nullptr)
        return true;
    KyEntityMessage query(KyHash::Compute("QueryStateVisibility"));
    query.SetArgument<bool>(true);
    character->HandleMessage(query);
    return query.GetArgument<bool>();
}

bool KyRunMissionGameState::OnLevelLoadedQueryMessage(const uint8_t*, IKyNetPlayer*, IKyNetPlayer*)
{
    if (m_runLevel != nullptr)
        m_runLevel->OnJoinerSyncQuery();
    // A machine whose users are not synchronised yet does not answer, so the asker never counts
    // users that are not ready. The answer goes to everybody and names this machine's local users
    // only.
    if (m_users != nullptr && (m_flags & kFlagUsersSynchronised) != 0)
    {
        uint8_t message[KyRunMissionMessages::kMaskMessageSize];
        KyRunMissionMessages::WriteMask(KyRunMissionMessages::kMsgUsersInitialized, LocalUserMask(), message);
        KyGameSessionUtils::SendMessage(message, kSendTargetAll, kSendFlagReliable, nullptr, nullptr);
    }
    return true;
}

// Collects the answers to the query above. The mask is handed to the load-level state, which
// gathers the bits of the different machines.
bool KyRunMissionGameState::OnLevelLoadedAnswerMessage(const uint8_t* message, IKyNetPlayer*, IKyNetPlayer*)
{
    uint32_t mask = 0;
    if (KyRunMissionMessages::ReadMask(message, KyRunMissionMessages::kMsgUsersInitialized, mask) &&
        m_loadLevel != nullptr)
        m_loadLevel->AddUsersInitializedMask(mask);
    return true;
}

bool KyRunMissionGameState::OnReadyUsersMessage(const uint8_t* message, IKyNetPlayer*, IKyNetPlayer*)
{
    uint32_t mask = 0;
    if (!KyRunMissionMessages::ReadMask(message, KyRunMissionMessages::kMsgLoadedUsers, mask))
        return true;
    // A peer cannot declare this machine's own users ready; their readiness comes from
    // kFlagMaskExchange. With 7 received and user 0 local, bits 1 and 2 are added. Bits are only
    // ever added here. The call below is made for its side effect, the host's message, and its
    // result is not needed.
    m_readyUsers |= mask & ~LocalUserMask();
    AreAllPeersReady();
    return true;
}

// More than a question: each time the host finds everybody ready during a session, it also sends
// the combined mask to the clients. Callers should expect that traffic on every successful call.
bool KyRunMissionGameState::AreAllPeersReady()
{
    if (m_users == nullptr)
        return true;
    const bool localReady = (m_flags & kFlagMaskExchange) != 0;
    for (int32_t i = 0; i < m_users->GetUserCount() && i < 32; ++i)
    {
        KyGameUserBase* user = m_users->GetActiveGameUser(i);
        // An empty slot or a user without a peer id does not hold the others up.
        if (user == nullptr || user->GetPeerId() == nullptr)
            continue;
        const bool ready = user->IsNetPlayerLocal() ? localReady : ((m_readyUsers >> i) & 1u) != 0;
        if (!ready)
            return false;
    }
    if (IsHost() && IsNetworkSessionActive())
    {
        uint8_t message[KyRunMissionMessages::kMaskMessageSize];
        // The host adds its own users to the collected bits. With user 0 local and ready and user
        // 1 reported by a peer, the mask sent is 3.
        KyRunMissionMessages::WriteMask(KyRunMissionMessages::kMsgLoadedUsers,
                                        m_readyUsers | (localReady ? LocalUserMask() : 0u), message);
        KyGameSessionUtils::SendMessage(message, kSendTargetAllIfHost, kSendFlagReliable | kSendFlagOncePerMachine,
                                        nullptr, nullptr);
    }
    return true;
}

// Returns true only when a character was created. The tests go from who is meant, through who
// asks, to whether the level can take a character now, and every refusal leaves the level
// unchanged.
bool KyRunMissionGameState::OnRequestCreatePlayerCharacter(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    static constexpr const char* kFunction = "KyRunMissionGameState::OnRequestCreatePlayerCharacter";
    KyRunMissionMessages::RequestPlayerCharacter body;
    if (!IsHost() || m_users == nullptr || !KyRunMissionMessages::ReadRequestPlayerCharacter(message, body))
        return false;
    KyGameUserBase* user = body.userIndex >= 0 && body.userIndex < m_users->GetUserCount()
                               ? m_users->GetActiveGameUser(body.userIndex)
                               : nullptr;
    if (user == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction,
              "Received a request to create a player character for an unknown game user (index %d).", body.userIndex);
        return false;
    }
    // A peer asks only for its own users' characters.
    if (!KyGameSessionUtils::IsRemoteUserOfSender(user, from))
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "Ignored a character request for user %d: not the sender's",
              body.userIndex);
        return false;
    }
    // A character can be created while the level loads, starts or runs. In any other sub-state,
    // such as the screens after a level, there is no level to put it in.
    if (!IsSubStateOnTop(KyRunMissionStateNames::kLoadLevel) && !IsSubStateOnTop(KyRunMissionStateNames::kStartLevel) &&
        !IsSubStateOnTop(KyRunMissionStateNames::kRunLevel))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Received request to create player during invalid state");
        return false;
    }
    if (KyGameEntityUtils::GetPlayerEntityHandle(body.userIndex).IsValid())
    {
        // A joiner asks both as its level loads and as its join completes;
        // over a slow network the second asks before the first's character
        // has reached it. The character is there: nothing is wrong.
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "Character already exists for user index %u",
              uint32_t(body.userIndex));
        return false;
    }
    // Adding the user index gives each character its own seed, still derived from the level: level
    // seed 100 and user 2 give 102. Without a level the mission's seed is used as it is.
    KyEntity* character = KyRunLevelState::CreatePlayerCharacterForUser(
        body.userIndex, body.startedDuringJoin != 0, body.startDead != 0,
        m_level != nullptr ? m_level->GetLevelSeed() + uint32_t(body.userIndex) : GetPendingMission().mission.seed);
    if (character == nullptr)
        return false;
    // A player who joins late gets the level's buffs too.
    ApplyLevelModifierBuffsTo(character->GetHandle());
    return true;
}

// --- Post-level statistics and quirk metrics ---------------------------------------------------

bool KyRunMissionGameState::IsRemoteUserOf(int32_t index, const IKyNetPlayer* from) const
{
    // The index comes from a message, so it is checked against the user count before the lookup.
    // The caller may pass any value, including the 255 used for a missing index.
    if (m_users == nullptr || from == nullptr || index < 0 || index >= m_users->GetUserCount())
        return false;
    const KyGameUserBase* user = m_users->GetActiveGameUser(index);
    return KyGameSessionUtils::IsRemoteUserOfSender(user, from);
}

// Sends one message per local user, with the type choosing between statistics and quirk metrics.
// The loop also stops at kUsers, the number of records there are. A failed send is logged and the
// next user is still tried.
void KyRunMissionGameState::SendPostLevelLocal(uint8_t type)
{
    if (!IsNetworkSessionActive() || m_users == nullptr)
        return;
    for (int32_t i = 0; i < m_users->GetUserCount() && i < KyPostLevelStatsData::kUsers; ++i)
    {
        KyGameUserBase* user = m_users->GetActiveGameUser(i);
        if (user == nullptr || !user->m_local)
            continue;
        bool sent = false;
        if (type == KyRunMissionMessages::kMsgPlayerStats)
        {
            uint8_t message[KyRunMissionMessages::kPlayerStatsSize];
            KyRunMissionMessages::WritePlayerStats(uint8_t(i), *m_postLevelStats, message);
            sent = KyGameSessionUtils::SendMessage(message, kSendTargetAll, kSendFlagReliable | kSendFlagOncePerMachine,
                                                   nullptr, nullptr);
        }
        else
        {
            uint8_t message[KyRunMissionMessages::kQuirkMetricsSize];
            KyRunMissionMessages::WriteQuirkMetrics(uint8_t(i), *m_postLevelStats, message);
            sent = KyGameSessionUtils::SendMessage(message, kSendTargetAll, kSendFlagReliable | kSendFlagOncePerMachine,
                                                   nullptr, nullptr);
        }
        if (!sent)
            KyLog(kLogError, g_logChannelDefault, "KyRunMissionGameState::SendPostLevelLocal", "%s",
                  type == KyRunMissionMessages::kMsgPlayerStats ? "Failed to request post level player stats data."
                                                                : "Failed to request post level player metrics data.");
    }
}

// The mask lists the users whose statistics are in hand. It starts with the local ones and grows
// in OnPlayerStatsMessage: local user 0 gives 1, and user 1's record makes it 3. It is set before
// anything is sent because handlers ignore statistics traffic while it is 0.
void KyRunMissionGameState::RequestPostLevelRemotePlayerStats()
{
    m_statsMask = LocalUserMask();
    SendPostLevelLocal(KyRunMissionMessages::kMsgPlayerStats);
    if (!IsNetworkSessionActive())
        return;
    uint8_t message[KyRunMissionMessages::kHeaderOnlySize];
    KyRunMissionMessages::WriteHeaderOnly(KyRunMissionMessages::kMsgRequestPlayerStats, message);
    if (!KyGameSessionUtils::SendMessage(message, kSendTargetAll, kSendFlagReliable | kSendFlagOncePerMachine, nullptr,
                                         nullptr))
        KyLog(kLogError, g_logChannelDefault, "KyRunMissionGameState::RequestPostLevelRemotePlayerStats",
              "Failed to request post level player stats data.");
}

// The same exchange for the quirk metrics, with a mask of its own, so that one kind of record can
// be complete while the other is still arriving.
void KyRunMissionGameState::RequestPostLevelRemotePlayerQuirkMetricsData()
{
    m_quirkMask = LocalUserMask();
    SendPostLevelLocal(KyRunMissionMessages::kMsgQuirkMetrics);
    if (!IsNetworkSessionActive())
        return;
    uint8_t message[KyRunMissionMessages::kHeaderOnlySize];
    KyRunMissionMessages::WriteHeaderOnly(KyRunMissionMessages::kMsgRequestQuirkMetrics, message);
    if (!KyGameSessionUtils::SendMessage(message, kSendTargetAll, kSendFlagReliable | kSendFlagOncePerMachine, nullptr,
                                         nullptr))
        KyLog(kLogError, g_logChannelDefault, "KyRunMissionGameState::RequestPostLevelRemotePlayerQuirkMetricsData",
              "Failed to request post level player metrics data.");
}

bool KyRunMissionGameState::OnRequestPlayerStatsMessage(const uint8_t*, IKyNetPlayer*, IKyNetPlayer*)
{
    // An empty mask means this machine has not settled its level yet and has nothing final to
    // send. The asker loses nothing, because RequestPostLevelRemotePlayerStats sends the local
    // records unasked when the level ends here.
    if (m_statsMask != 0)
        SendPostLevelLocal(KyRunMissionMessages::kMsgPlayerStats);
    return true;
}

bool KyRunMissionGameState::OnRequestQuirkMetricsMessage(const uint8_t*, IKyNetPlayer*, IKyNetPlayer*)
{
    if (m_quirkMask != 0)
        SendPostLevelLocal(KyRunMissionMessages::kMsgQuirkMetrics);
    return true;
}

bool KyRunMissionGameState::OnPlayerStatsMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    if (m_statsMask == 0 || message == nullptr)
        return true;
    // A peer reports only its own users, and only four of them exist: any
    // other index would write past the records or over a local user's.
    const uint8_t index = KyGameSessionMessageDefs::ReadSize(message) > KyGameSessionMessageDefs::kHeaderSize
                              ? message[KyGameSessionMessageDefs::kHeaderSize]
                              : 0xFF;
    // A message too short to hold an index arrives here as 255 and is refused like any index that
    // is not the sender's.
    if (!IsRemoteUserOf(index, from))
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyRunMissionGameState::OnPlayerStatsMessage",
              "Ignored statistics for user %u: not a remote user of the sender", uint32_t(index));
        return true;
    }
    uint8_t user = 0;
    // The bit is set only once the record has been read in full, so a broken message does not make
    // a user's statistics look complete.
    if (KyRunMissionMessages::ReadPlayerStats(message, *m_postLevelStats, user))
        m_statsMask |= 1u << user;
    return true;
}

// Works like OnPlayerStatsMessage on the quirk mask, but also needs an active session and drops a
// wrong index without a log line.
bool KyRunMissionGameState::OnQuirkMetricsMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    if (m_quirkMask == 0 || message == nullptr || !IsNetworkSessionActive())
        return true;
    // The index is read directly from the first byte after the header, before the record is
    // unpacked, so that the sender can be checked while m_postLevelStats is still untouched.
    const uint8_t index = KyGameSessionMessageDefs::ReadSize(message) > KyGameSessionMessageDefs::kHeaderSize
                              ? message[KyGameSessionMessageDefs::kHeaderSize]
                              : 0xFF;
    if (!IsRemoteUserOf(index, from))
        return true;
    uint8_t user = 0;
    if (KyRunMissionMessages::ReadQuirkMetrics(message, *m_postLevelStats, user))
        m_quirkMask |= 1u << user;
    return true;
}

// --- Mini-map ----------------------------------------------------------------------------------

bool KyRunMissionGameState::RequestMiniMapInfo()
{
    // Asks the host for its node map summary. True means the request was sent, not that the map is
    // here; that arrives later through OnMiniMapMessage.
    uint8_t message[KyRunMissionMessages::kHeaderOnlySize];
    KyRunMissionMessages::WriteHeaderOnly(KyRunMissionMessages::kMsgRequestMiniMap, message);
    if (KyGameSessionUtils::SendMessage(message, kSendTargetHost, kSendFlagReliable | kSendFlagOncePerMachine, nullptr,
                                        nullptr))
        return true;
    KyLog(kLogError, g_logChannelDefault, "KyRunMissionGameState::RequestMiniMapInfo",
          "Failed to requst minimap from host.");
    return false;
}

bool KyRunMissionGameState::OnRequestMiniMapInfo(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    // The host alone answers, from its own summary. Returning true in every case, it shows a
    // failed reply in the log and nowhere else.
    if (m_game == nullptr || !IsHost() || from == nullptr || message == nullptr)
        return true;
    KyRunMissionMessages::MiniMap body;
    KyRunMissionMessages::MiniMapFromRecord(m_game->GetNodeMapSummary(), body);
    uint8_t reply[KyRunMissionMessages::kMiniMapSize];
    KyRunMissionMessages::WriteMiniMap(body, reply);
    if (!KyGameSessionUtils::SendMessage(reply, kSendTargetAllIfHost, kSendFlagReliable | kSendFlagOncePerMachine, from,
                                         nullptr))
        KyLog(kLogError, g_logChannelDefault, "KyRunMissionGameState::OnRequestMiniMapInfo",
              "Failed to send minimap from host.");
    return true;
}

bool KyRunMissionGameState::OnMiniMapMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    if (m_game == nullptr)
        return true;
    // Only the current host's map counts: another peer's would replace it.
    if (!KyRunMissionMessages::IsFromHost(from))
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyRunMissionGameState::OnMiniMapMessage",
              "Ignored a mini-map not from the host");
        return true;
    }
    // The message is unpacked into a local body first, so one that cannot be read leaves the
    // present summary as it was.
    KyRunMissionMessages::MiniMap body;
    if (KyRunMissionMessages::ReadMiniMap(message, body))
        KyRunMissionMessages::MiniMapToRecord(body, m_game->GetNodeMapSummary());
    return true;
}
