#include "game/flow/KyGameStates.h"

#include <algorithm>

#include "engine/core/KyEngine.h"
#include "engine/core/KyLog.h"
#include "engine/media/KySoundTrackManager.h"
#include "engine/ui/KyMenuManager.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/flow/KyMainMenuHost.h"
#include "game/flow/KyRunMissionGameState.h"
#include "game/menus/KyContiguousMenu.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyInitialInteractiveMenu.h"
#include "game/menus/KyPauseMenu.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "game/online/PlatformUserManager.h"

namespace
{
// Levels whose pause menu closes with the fade (standard, bonus, checkpoint, tutorial).
bool PauseLevelFadesOut(int32_t levelType) { return levelType >= 0 && levelType <= 3; }
}  // namespace

KyFrontEndGameState::KyFrontEndGameState(KyGameSessionManagerBase* sessions, KyGameManager* game,
                                         KyGameUserManagerBase* users, KyMenuManager* menus)
    : m_sessions(sessions), m_game(game), m_users(users), m_menus(menus)
{
}

void KyFrontEndGameState::OnEnter(const char*)
{
    m_entered = true;
    m_seatedSlot = kNotSeated;
    if (m_game != nullptr && m_game->ShouldQuitAtFrontEnd())
        if (KyEngine* engine = KyEngine::GetInstance())
            engine->RequestQuit();
    if (!KyGameManager::IsBuildModeChosen())
        KyGameManager::ResetBuildMode();
    // Asked for on the command line: the build mode is chosen before the
    // first screen (the front end waits while its menu is on top).
    if (m_game != nullptr && m_menus != nullptr && m_game->TakeBuildModeOffer())
        m_menus->PushMenu("BuildModeMenu");
    if (KySoundTrackManager* soundtracks = m_game != nullptr ? m_game->GetSoundTrackManager() : nullptr)
        soundtracks->ShuffleGameplayPlaylists();
}

void KyFrontEndGameState::OpenInContiguousMenu(const char* name)
{
    // The front end's pages open inside the contiguous host, which loads and
    // stacks them first.
    if (KyContiguousMenu* host = KyContiguousMenu::Find(m_menus))
        host->QueueTransition(name);
}

namespace
{
bool IsErrorPromptUp(KyMenuManager* menus)
{
    if (menus == nullptr)
        return false;
    for (const char* name : {"ErrorPromptMenu", "HighPriorityErrorPromptMenu"})
        if (menus->FindRegisteredMenu(name) != nullptr && menus->IsMenuActive(name))
            return true;
    return false;
}
}  // namespace

void KyFrontEndGameState::Tick(float)
{
    if (m_menus != nullptr && m_menus->IsMenuOnTop("BuildModeMenu"))
        return;
    if (!m_entered)
        return;
    // The menus open once the last session has wound down (the player seated
    // to play at once is in a session of its own by then).
    if (m_game != nullptr && m_seatedSlot == kNotSeated && !m_game->IsNetworkSessionIdle())
    {
        // A session that is over but still holds players (the local players
        // of a mission left from its pause menu) is wound down; without it
        // the front end would wait for ever.
        m_game->WindDownEndedSession();
        return;
    }
    // Asked to play at once: the first level of the playlist (or the tutorial
    // level), as a new game, once the seated player's profile has loaded.
    if (m_game != nullptr && m_game->ShouldStartMissionAtFrontEnd() && !m_game->ShouldQuitAtFrontEnd())
    {
        if (m_seatedSlot == kNotSeated)
            m_seatedSlot = KyRunMissionGameState::SeatFirstLocalPlayer(m_game);
        if (!KyRunMissionGameState::IsSeatedPlayerReady(m_game, m_seatedSlot))
        {
            // A prompt about the seated player (his profile could not be
            // read) waits for his answer: the start-up's cover, kept up for
            // the level's load, gives way so that he sees it; the level's
            // load is covered anew once he is ready.
            KyGameLoadingScreen* loading = m_game->GetLoadingScreen();
            if (loading != nullptr && loading->IsShowing() && loading->GetCallbacks().IsEmpty() &&
                IsErrorPromptUp(m_menus))
                loading->UpdateTransition();
            return;
        }
        m_seatedSlot = kNotSeated;
        m_entered = false;
        m_game->SetStartMissionAtFrontEnd(false);
        // Straight past the first screen and the main menu: a lost
        // controller or a signed-out user is raised from now on, as after
        // the main menu.
        m_game->ArmUserErrors();
        bool chosen = false;
        if (m_game->ShouldStartTutorialAtFrontEnd())
            chosen = KyRunMissionGameState::SetUpTutorialMission();
        else if (m_game->ShouldStartCheckpointAtFrontEnd())
            chosen = KyRunMissionGameState::SetUpCheckpointMission();
        else if (m_game->ShouldStartBonusAtFrontEnd())
            chosen = KyRunMissionGameState::SetUpBonusMission();
        else if (*m_game->GetStartBossAtFrontEnd() != '\0')
            chosen = KyRunMissionGameState::SetUpBossMission(m_game->GetStartBossAtFrontEnd());
        else if (*m_game->GetStartLevelAtFrontEnd() != '\0')
            chosen = KyRunMissionGameState::SetUpPlaylistLevelMission(m_game->GetStartLevelAtFrontEnd());
        else
            chosen = KyRunMissionGameState::SetUpFirstPlaylistMission();
        if (chosen)
        {
            // The level's load (seconds) shows the loading screen, not a
            // black or empty front end.
            KyRunMissionGameState::CoverLevelLoad(m_game);
            m_game->ChangeGameState(KyGameStateNames::kRunMission);
            return;
        }
        // No level to go into: a cover the start-up left up for it leaves.
        KyGameLoadingScreen* loading = m_game->GetLoadingScreen();
        if (loading != nullptr && loading->IsShowing() && loading->GetCallbacks().IsEmpty())
            loading->UpdateTransition();
    }
    m_entered = false;
    // The first screen asks the game through its host, also when this entry
    // opens the main menu (its Back leads there).
    if (m_menus != nullptr)
        if (auto* first = dynamic_cast<KyInitialInteractiveMenu*>(m_menus->FindRegisteredMenu("InitialInteractiveMenu")))
            first->SetHost(KyGameInitialInteractiveHost::Get());
    // The user handed over by the way back (a mission left for the main
    // menu, an accepted invitation) stays seated; the pair is only for this
    // entry.
    const int32_t bound = BindHandedOverUser();
    if (bound >= 0 && m_game != nullptr && !m_game->HasSessionInvite())
    {
        if (m_menus != nullptr)
            m_menus->SetControllingUserIndex(bound);
        KyLog(kLogStatus, g_logChannelDefault, "KyFrontEndGameState::Tick",
              "Local user %d stays seated: the main menu opens", bound);
        OpenInContiguousMenu("MainMenu");
        return;
    }
    if (m_menus != nullptr)
    {
        m_menus->PopAllMenus(0);
        m_menus->PopAllMenus(1);
    }
    OpenInContiguousMenu("InitialInteractiveMenu");
}

int32_t KyFrontEndGameState::BindHandedOverUser()
{
    if (m_game == nullptr)
        return -1;
    KyGameUserBase* handedUser = nullptr;
    void* handedPerson = nullptr;
    m_game->GetInviteUsers(handedUser, handedPerson);
    m_game->SetInviteUsers(nullptr, nullptr);
    if (handedUser == nullptr || handedPerson == nullptr || !KyGameManager::IsNotTradeshow())
        return -1;
    // Both must still be there: a seat of this machine that nobody is
    // leaving, and a person the platform still knows (a person let go of on
    // the way is gone).
    auto* seats = dynamic_cast<KyGameUserManager*>(m_users);
    PlatformUserManager* people = PlatformUserManager::PeekInstance();
    auto* user = dynamic_cast<KyGameUser*>(handedUser);
    const int32_t slot = seats != nullptr && user != nullptr ? seats->GetLocalSlotOfUser(user) : -1;
    bool known = false;
    for (int32_t i = 0; people != nullptr && i < people->GetNumUsers(); ++i)
        known = known || people->GetUser(i) == handedPerson;
    if (slot < 0 || seats->GetLocalGameUser(slot) != user || !known)
        return -1;
    auto* person = static_cast<PlatformUser*>(handedPerson);
    seats->AssignPlatformUser(person, user);
    // Kept through the session's end for this hand-over only.
    user->SetKeepPlatformUserOnReset(false);
    return slot;
}

void KyTransitionToFrontEndGameState::OnEnter(const char*)
{
    if (KyMenuManager* menus = KyMenuManager::PeekInstance())
    {
        menus->PopAllMenus(0);
        menus->PopAllMenus(1);
        menus->RemoveMenu("OptionsPromptMenu");
    }
}

void KyTransitionToFrontEndGameState::Tick(float)
{
    if (m_game != nullptr)
        m_game->ChangeGameState(KyGameStateNames::kFrontEnd);
}

float KyPauseGameState::GetResumeFade() const { return std::clamp(2.0f * m_resumeDelay, 0.0f, 1.0f); }

void KyPauseGameState::OnEnter(const char*)
{
    m_pendingExitUser = -1;
    m_resumeDelay = 0.0f;
    const KyGameManager::PauseRequest request =
        m_game != nullptr ? m_game->GetPauseRequest() : KyGameManager::PauseRequest();
    m_extraObject = request.m_extraObject;
    m_extraCallback = request.m_extraCallback;
    m_extraLabel = request.HasExtraChoice() ? request.m_extraLabel : 0;
    m_unreachableLogged = false;
    if (m_menus == nullptr)
        return;
    m_menus->SetControllingUserIndex(request.m_user);
    if (auto* pause = dynamic_cast<KyPauseMenu*>(m_menus->FindRegisteredMenu("PauseMenu")))
    {
        KyPauseMenu::PauseSettings settings;
        settings.exitPromptAtOnce = request.m_exitPromptAtOnce;
        // Over the post-level menus the level is over: no restart.
        for (const char* postLevel : {"PostLevelMenu", "PostLevelV2Menu", "PostLevelMetricsMenu"})
            if (m_menus->IsMenuActive(postLevel))
                settings.restartAllowed = false;
        // In a mission the exit to the main menu goes through the mission
        // (its synopsis) once the loading screen covers the view.
        if (m_game != nullptr && m_game->IsGameStateInStack(KyGameStateNames::kRunMission))
        {
            settings.quitToFrontEnd.object = this;
            settings.quitToFrontEnd.function = &KyPauseGameState::OnExitChosen;
        }
        if (request.HasExtraChoice())
        {
            settings.extra.object = this;
            settings.extra.function = &KyPauseGameState::OnExtraChosen;
            settings.extraLabel = request.m_extraLabel;
        }
        pause->SetPauseSettings(settings);
    }
    m_menus->PushMenu("PauseMenu");
    if (request.m_feedback)
        m_menus->PushMenu("FeedbackMenu");
}

bool KyPauseGameState::IsLoadingScreenBusy() const
{
    KyGameLoadingScreen* loading = m_game != nullptr ? m_game->GetLoadingScreen() : nullptr;
    return loading != nullptr && (loading->IsShowing() || !loading->GetCallbacks().IsEmpty());
}

bool KyPauseGameState::CoverScreen(void (*covered)(void*, int32_t))
{
    if (IsLoadingScreenBusy())
        return false;
    KyGameLoadingScreen* loading = m_game != nullptr ? m_game->GetLoadingScreen() : nullptr;
    if (loading == nullptr)
        return false;
    loading->GetCallbacks().Add(covered, this);
    loading->Show(0);
    return true;
}

void KyPauseGameState::OnExitChosen(void* self, int32_t user)
{
    auto* state = static_cast<KyPauseGameState*>(self);
    if (state->CoverScreen(&KyPauseGameState::OnExitCovered))
        state->m_pendingExitUser = user;
}

void KyPauseGameState::OnLeaveChosen(void* self)
{
    auto* state = static_cast<KyPauseGameState*>(self);
    if (state->CoverScreen(&KyPauseGameState::OnLeaveCovered))
        state->m_pendingExitUser = -1;
}

void KyPauseGameState::OnExtraChosen(void* self, int32_t user)
{
    auto* state = static_cast<KyPauseGameState*>(self);
    if (state->m_extraCallback != nullptr)
        state->m_extraCallback(state->m_extraObject, user);
}

void KyPauseGameState::OnExitCovered(void* self, int32_t)
{
    auto* state = static_cast<KyPauseGameState*>(self);
    state->m_game->GetLoadingScreen()->GetCallbacks().Remove(&KyPauseGameState::OnExitCovered, self);
    // The mission takes the user's exit (its synopsis or the front end); the
    // pause ends either way.
    if (state->m_game->IsGameStateInStack(KyGameStateNames::kRunMission))
    {
        if (auto* mission =
                dynamic_cast<KyRunMissionGameState*>(state->m_game->FindGameState(KyGameStateNames::kRunMission)))
            mission->OnExitRequested(state->m_pendingExitUser, true);
        state->m_pendingExitUser = -1;
        state->m_game->RemoveGameState(KyGameStateNames::kPause);
    }
}

void KyPauseGameState::OnLeaveCovered(void* self, int32_t)
{
    auto* state = static_cast<KyPauseGameState*>(self);
    state->m_game->GetLoadingScreen()->GetCallbacks().Remove(&KyPauseGameState::OnLeaveCovered, self);
    if (state->m_game->IsGameStateInStack(KyGameStateNames::kRunMission))
    {
        if (auto* mission =
                dynamic_cast<KyRunMissionGameState*>(state->m_game->FindGameState(KyGameStateNames::kRunMission)))
            mission->OnLeaveMissionRequested();
        state->m_game->RemoveGameState(KyGameStateNames::kPause);
    }
}

void KyPauseGameState::Tick(float dt)
{
    if (m_menus != nullptr)
        m_menus->Tick(dt);
    bool resume = false;
    if (m_resumeDelay > 0.0f)
    {
        m_resumeDelay -= dt;
        if (m_resumeDelay <= 0.0f)
        {
            m_resumeDelay = 0.0f;
            resume = true;
        }
    }
    if (!IsPauseMenuOpen())
    {
        const int32_t levelType = m_game != nullptr ? m_game->GetCurrentLevelType() : 0;
        if ((m_game != nullptr && m_game->IsNetworkSessionActive()) || !PauseLevelFadesOut(levelType))
            resume = true;
        else if (!resume && m_resumeDelay == 0.0f)
            m_resumeDelay = kResumeDelay;
    }
    KyGameLoadingScreen* loading = m_game != nullptr ? m_game->GetLoadingScreen() : nullptr;
    const bool covered = m_game != nullptr && m_game->IsGamePaused() && loading != nullptr &&
                         loading->GetTransitionState() == KyGameLoadingScreen::kCovered;
    if ((resume || covered) && m_game != nullptr)
        m_game->RemoveGameState(KyGameStateNames::kPause);
}

bool KyPauseGameState::IsPauseMenuOpen()
{
    if (m_menus == nullptr || !m_menus->IsMenuActive("PauseMenu"))
        return false;
    // A menu nobody can close would hold the game paused until the program
    // ends: the pause waits only on a menu with something to choose.
    if (KyGameMenuUtils::HasFocusableItem(m_menus->FindRegisteredMenu("PauseMenu")))
        return true;
    if (!m_unreachableLogged)
    {
        m_unreachableLogged = true;
        KyLog(kLogError, g_logChannelDefault, "KyPauseGameState::Tick",
              "The pause menu has nothing a player can choose: the game resumes");
    }
    return false;
}

void KyPauseGameState::OnExit(const char*)
{
    if (m_menus != nullptr)
    {
        m_menus->PopAllMenus(1);
        if (auto* pause = dynamic_cast<KyPauseMenu*>(m_menus->FindRegisteredMenu("PauseMenu")))
            pause->ClosePromptMenus();
        else
            m_menus->RemoveMenu("OptionsPromptMenu");
        m_menus->RemoveMenu("PauseMenu");
    }
    m_pendingExitUser = -1;
    m_resumeDelay = 0.0f;
    m_extraObject = nullptr;
    m_extraCallback = nullptr;
    m_extraLabel = 0;
}
