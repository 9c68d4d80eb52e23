/*
 * Passes the requests of the main menu and the first screen on to the game manager and turns its
 * answers into plain values or pointers. The manager is peeked at and tested for null, so without
 * one a query gives false or null and a command does nothing. The exception is showing the loading
 * screen, which then reports the view as covered at once so that its caller can go on. Play mode
 * and the platform overlay come from static calls and need no instance. The second host borrows
 * the first one's loading-screen query and hide call, so both screens act on the same loading
 * screen.
 */
#include "game/flow/KyMainMenuHost.h"

#include "game/flow/KyGameFlow_local.h"  // the preferences manager
#include "engine/resource/storage/KyGamePreferences.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/data/KyGameDesignData.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyRunMissionGameState.h"

// The host is built on the first call and lives until the program ends, so callers may keep the
// pointer.
KyGameMainMenuHost* KyGameMainMenuHost::Get()
{
    static KyGameMainMenuHost host;
    return &host;
}

int32_t KyGameMainMenuHost::GetPlayMode() const { return KyGameManager::GetBuildMode(); }

bool KyGameMainMenuHost::IsLoadingScreenShowing() const
{
    // Two links can be missing, the manager and its loading screen; either one reads as not
    // showing.
    const KyGameManager* game = KyGameManager::PeekInstance();
    const KyGameLoadingScreen* loading = game != nullptr ? game->GetLoadingScreen() : nullptr;
    return loading != nullptr && loading->IsShowing();
}

void KyGameMainMenuHost::HideLoadingScreen()
{
    const KyGameManager* game = KyGameManager::PeekInstance();
    if (KyGameLoadingScreen* loading = game != nullptr ? game->GetLoadingScreen() : nullptr)
        loading->UpdateTransition();
}

void KyGameMainMenuHost::QuitGame()
{
    if (KyGameManager* game = KyGameManager::PeekInstance())
        game->RequestQuit(true);
}

// The two steps are independent: without a preferences manager the boss is still drawn.
void KyGameMainMenuHost::ResetForDirectPlay()
{
    KyGameManager* game = KyGameManager::PeekInstance();
    // Assigning a default-constructed object resets every shared preference at once, not just
    // selected ones.
    if (KyGamePreferencesManager* preferences = game != nullptr ? game->GetPreferencesManager() : nullptr)
        preferences->GetSharedPreferences() = KyGamePreferences();
    // The players go into staging: the show's boss is drawn for this run.
    if (game != nullptr)
        game->ChooseTradeshowBoss();
}

void KyGameMainMenuHost::SetPastTitleScreen()
{
    if (KyGameManager* game = KyGameManager::PeekInstance())
        game->ArmUserErrors();
}

// --- The first screen ----------------------------------------------------------------------------------------

KyGameInitialInteractiveHost* KyGameInitialInteractiveHost::Get()
{
    static KyGameInitialInteractiveHost host;
    return &host;
}

int32_t KyGameInitialInteractiveHost::GetPlayMode() const { return KyGameManager::GetBuildMode(); }

bool KyGameInitialInteractiveHost::IsLoadingScreenShowing() const
{
    return KyGameMainMenuHost::Get()->IsLoadingScreenShowing();
}

// The callback can run before this method returns, so the caller must have its own state ready
// before calling.
void KyGameInitialInteractiveHost::ShowLoadingScreen(Covered covered, void* object)
{
    const KyGameManager* game = KyGameManager::PeekInstance();
    KyGameLoadingScreen* loading = game != nullptr ? game->GetLoadingScreen() : nullptr;
    if (loading == nullptr)
    {
        // Nothing to cover the view: the hand-over happens at once.
        covered(object, 0);
        return;
    }
    // Removing the pair first keeps it registered once however often this is called. It is added
    // before Show so that a callback raised during Show isn't missed.
    loading->GetCallbacks().Remove(covered, object);
    loading->GetCallbacks().Add(covered, object);
    loading->Show(0);
}

// Takes the same function and object that were given to ShowLoadingScreen. An object that goes
// away while still registered would leave a dangling pointer in the callback list.
void KyGameInitialInteractiveHost::ForgetLoadingScreenListener(Covered covered, void* object)
{
    const KyGameManager* game = KyGameManager::PeekInstance();
    if (KyGameLoadingScreen* loading = game != nullptr ? game->GetLoadingScreen() : nullptr)
        loading->GetCallbacks().Remove(covered, object);
}

void KyGameInitialInteractiveHost::HideLoadingScreen() { KyGameMainMenuHost::Get()->HideLoadingScreen(); }

KyGameUserJoinMonitor* KyGameInitialInteractiveHost::GetJoinMonitor() const
{
    const KyGameManager* game = KyGameManager::PeekInstance();
    return game != nullptr ? game->GetJoinMonitor() : nullptr;
}

int32_t KyGameInitialInteractiveHost::SeatJoinedPerson()
{
    // The manager is handed over unchecked, so null can reach the mission state's static function.
    return KyRunMissionGameState::SeatJoinedLocalPlayer(KyGameManager::PeekInstance());
}

bool KyGameInitialInteractiveHost::IsSeatedUserSettled(int32_t slot) const
{
    return KyRunMissionGameState::IsJoinedPlayerSettled(KyGameManager::PeekInstance(), slot);
}

IKyGameSessionManager* KyGameInitialInteractiveHost::GetOverridePackageSession() const
{
    const KyGameManager* game = KyGameManager::PeekInstance();
    return game != nullptr ? game->GetOverridePackageSession() : nullptr;
}

KyGameRemoteData* KyGameInitialInteractiveHost::GetRemoteData() const
{
    const KyGameManager* game = KyGameManager::PeekInstance();
    return game != nullptr ? game->GetRemoteData() : nullptr;
}

KyArmoryLibrary* KyGameInitialInteractiveHost::GetArmoryLibrary() const
{
    const KyGameManager* game = KyGameManager::PeekInstance();
    // The library hangs off the design data, so null can mean that either the manager or the
    // design data is absent.
    KyGameDesignData* design = game != nullptr ? game->GetDesignData() : nullptr;
    return design != nullptr ? design->GetArmoryLibrary() : nullptr;
}

KySoundTrackManager* KyGameInitialInteractiveHost::GetSoundTrackManager() const
{
    const KyGameManager* game = KyGameManager::PeekInstance();
    return game != nullptr ? game->GetSoundTrackManager() : nullptr;
}

bool KyGameInitialInteractiveHost::IsPlatformOverlayOpen() const { return KyGameManager::IsEngineOverlayActive(); }
