/*
 * Carries out the pause menu's requests on the game manager and answers its questions about the
 * game's state. Each call looks the manager up again and does nothing, or answers false, when
 * there is none. The only state kept is the callback of a pending loading screen:
 * ShowLoadingScreen stores it, and OnCovered takes it out and runs it once.
 */
#include "game/flow/KyPauseMenuHost.h"

#include "game/flow/KyGameErrorHandler.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManagerBase.h"

KyGamePauseMenuHost* KyGamePauseMenuHost::Get()
{
    static KyGamePauseMenuHost host;
    return &host;
}

bool KyGamePauseMenuHost::IsLoadingScreenShowing() const
{
    const KyGameManager* game = KyGameManager::PeekInstance();
    const KyGameLoadingScreen* loading = game != nullptr ? game->GetLoadingScreen() : nullptr;
    return loading != nullptr && loading->IsShowing();
}

// Returns true only when the screen was started, in which case covered is called later through
// OnCovered. On false covered is dropped, and the caller has to go on by itself. There is room for
// one pending callback.
bool KyGamePauseMenuHost::ShowLoadingScreen(void (*covered)(void* context), void* context)
{
    KyGameManager* game = KyGameManager::PeekInstance();
    KyGameLoadingScreen* loading = game != nullptr ? game->GetLoadingScreen() : nullptr;
    if (loading == nullptr || covered == nullptr)
        return false;
    m_covered = covered;
    m_coveredContext = context;
    // Registered before Show, so that a callback raised while Show is still running is not missed.
    loading->GetCallbacks().Add(&KyGamePauseMenuHost::OnCovered, this);
    if (!loading->Show(0))
    {
        // Show did not start, so the registration and the stored callback are taken back.
        // Otherwise a later use of the loading screen would run a callback its owner no longer
        // expects.
        loading->GetCallbacks().Remove(&KyGamePauseMenuHost::OnCovered, this);
        m_covered = nullptr;
        m_coveredContext = nullptr;
        return false;
    }
    return true;
}

// Runs on the first callback of the loading screen, whatever its phase, and unregisters itself so
// that it fires once.
void KyGamePauseMenuHost::OnCovered(void* self, int32_t)
{
    auto* host = static_cast<KyGamePauseMenuHost*>(self);
    if (KyGameManager* game = KyGameManager::PeekInstance())
        if (KyGameLoadingScreen* loading = game->GetLoadingScreen())
            loading->GetCallbacks().Remove(&KyGamePauseMenuHost::OnCovered, self);
    // The callback is copied and the fields are cleared before the call, so covered may itself
    // call ShowLoadingScreen without its new request being wiped afterwards.
    void (*covered)(void*) = host->m_covered;
    void* context = host->m_coveredContext;
    host->m_covered = nullptr;
    host->m_coveredContext = nullptr;
    if (covered != nullptr)
        covered(context);
}

void KyGamePauseMenuHost::ReturnToFrontEnd(int32_t exitUser)
{
    KyGameManager* game = KyGameManager::PeekInstance();
    if (game == nullptr)
        return;
    // The user who left goes on playing at the front end with its platform user.
    KyGameUserManagerBase* users = game->GetGameUserManager();
    // A negative exitUser means that nobody in particular left, and a null user is handed over.
    auto* user = users != nullptr && exitUser >= 0 ? dynamic_cast<KyGameUser*>(users->GetActiveGameUser(exitUser))
                                                   : nullptr;
    game->HandOverUserToFrontEnd(user);
    game->ReturnToFrontEnd(1);
}

void KyGamePauseMenuHost::QuitGame()
{
    if (KyGameManager* game = KyGameManager::PeekInstance())
        game->RequestQuit(true);
}

bool KyGamePauseMenuHost::IsPauseStateActive() const
{
    const KyGameManager* game = KyGameManager::PeekInstance();
    return game != nullptr && game->IsGameStateInStack(KyGameStateNames::kPause);
}

bool KyGamePauseMenuHost::IsMissionRunning() const
{
    const KyGameManager* game = KyGameManager::PeekInstance();
    return game != nullptr && game->IsGameStateInStack(KyGameStateNames::kRunMission);
}

void KyGamePauseMenuHost::PauseWithExitPrompt()
{
    KyGameManager* game = KyGameManager::PeekInstance();
    if (game == nullptr)
        return;
    KyGameManager::PauseRequest request;
    request.m_user = -1;
    request.m_exitPromptAtOnce = true;
    game->SetPauseRequest(request);
    game->PushGameState(KyGameStateNames::kPause);
}

bool KyGamePauseMenuHost::HasPendingError() const
{
    const KyGameManager* game = KyGameManager::PeekInstance();
    const KyGameErrorHandler* errors = game != nullptr ? game->GetErrorHandler() : nullptr;
    return errors != nullptr && errors->IsErrorActive();
}
