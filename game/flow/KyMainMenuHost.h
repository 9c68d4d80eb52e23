#pragma once

#include "game/menus/KyMainMenu.h"

// The main menu's view of the game: the game manager of the moment (looked up
// on every call), its play mode, loading screen and preferences.
class KyGameMainMenuHost : public IKyMainMenuHost
{
public:
    static KyGameMainMenuHost* Get();

    int32_t GetPlayMode() const override;
    bool IsLoadingScreenShowing() const override;
    void HideLoadingScreen() override;
    void QuitGame() override;
    void ResetForDirectPlay() override;
};
