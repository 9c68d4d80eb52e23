#pragma once

#include "game/menus/KyInitialInteractiveMenu.h"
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
    void SetPastTitleScreen() override;
};

// The first screen's view of the game: the game manager of the moment
// (looked up on every call), its loading screen, join monitor and data.
class KyGameInitialInteractiveHost : public IKyInitialInteractiveHost
{
public:
    static KyGameInitialInteractiveHost* Get();

    int32_t GetPlayMode() const override;
    bool IsLoadingScreenShowing() const override;
    void ShowLoadingScreen(Covered covered, void* object) override;
    void ForgetLoadingScreenListener(Covered covered, void* object) override;
    void HideLoadingScreen() override;
    KyGameUserJoinMonitor* GetJoinMonitor() const override;
    int32_t SeatJoinedPerson() override;
    bool IsSeatedUserSettled(int32_t slot) const override;
    IKyGameSessionManager* GetOverridePackageSession() const override;
    KyGameRemoteData* GetRemoteData() const override;
    KyArmoryLibrary* GetArmoryLibrary() const override;
    KySoundTrackManager* GetSoundTrackManager() const override;
    bool IsPlatformOverlayOpen() const override;
};
