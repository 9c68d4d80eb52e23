#include "game/flow/KyPlayerStagingHost.h"

#include "engine/ui/KyMenuManager.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/flow/KyRunMissionGameState.h"

KyGamePlayerStagingHost* KyGamePlayerStagingHost::Get()
{
    static KyGamePlayerStagingHost host;
    return &host;
}

void KyGamePlayerStagingHost::EnterRunMission(bool coverLevelLoad)
{
    KyGameManager* game = KyGameManager::PeekInstance();
    if (game == nullptr)
        return;
    if (coverLevelLoad)
        KyRunMissionGameState::CoverLevelLoad(game);
    game->ChangeGameState(KyGameStateNames::kRunMission);
    // Straight into a level (the tutorial, a level joined in progress), the
    // staging screen and what stands over it leave as the node map's do on
    // the way to a level: left on top, staging would keep the players' input
    // from their characters for the whole level.
    if (coverLevelLoad)
        if (KyMenuManager* menus = KyMenuManager::GetInstance())
        {
            menus->PopAllMenus(1);
            menus->PopAllMenus(0);
        }
}

void KyGamePlayerStagingHost::ReturnToFrontEnd(int32_t reason)
{
    if (KyGameManager* game = KyGameManager::PeekInstance())
        game->ReturnToFrontEnd(reason);
}
