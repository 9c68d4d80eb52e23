#pragma once

#include "game/menus/KyPlayerStagingMenu.h"

// The game flow's side of the staging screen: the run-mission game state
// under the loading screen, and the way back to the front end.
class KyGamePlayerStagingHost : public IKyPlayerStagingHost
{
public:
    static KyGamePlayerStagingHost* Get();
    void EnterRunMission(bool coverLevelLoad) override;
    void ReturnToFrontEnd(int32_t reason) override;
};
