/*
 * Moves the game from the staging screen into the run-mission state or back to the front end,
 * looking up the current game manager on each call and doing nothing without one.
 */
#include "game/flow/KyPlayerStagingHost.h"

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
    // The cover comes before the state change, so that the load begins already hidden.
    if (coverLevelLoad)
        KyRunMissionGameState::CoverLevelLoad(game);
    game->ChangeGameState(KyGameStateNames::kRunMission);
}

void KyGamePlayerStagingHost::ReturnToFrontEnd(int32_t reason)
{
    if (KyGameManager* game = KyGameManager::PeekInstance())
        game->ReturnToFrontEnd(reason);
}
