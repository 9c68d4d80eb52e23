#include "game/flow/KyMainMenuHost.h"

#include "engine/resource/KyGamePreferencesManager.h"
#include "engine/resource/storage/KyGamePreferences.h"
#include "game/flow/KyGameLoadingScreen.h"
#include "game/flow/KyGameManager.h"

KyGameMainMenuHost* KyGameMainMenuHost::Get()
{
    static KyGameMainMenuHost host;
    return &host;
}

int32_t KyGameMainMenuHost::GetPlayMode() const { return KyGameManager::GetBuildMode(); }

bool KyGameMainMenuHost::IsLoadingScreenShowing() const
{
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

void KyGameMainMenuHost::ResetForDirectPlay()
{
    KyGameManager* game = KyGameManager::PeekInstance();
    if (KyGamePreferencesManager* preferences = game != nullptr ? game->GetPreferencesManager() : nullptr)
        preferences->GetSharedPreferences() = KyGamePreferences();
}
