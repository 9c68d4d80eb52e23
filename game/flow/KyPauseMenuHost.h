#pragma once

#include "game/menus/KyPauseMenu.h"

// The pause menu's view of the game: the game manager of the moment (looked
// up on every call, so that one host serves every game manager in turn), its
// loading screen, its states and its error handler.
class KyGamePauseMenuHost : public IKyPauseMenuHost
{
public:
    static KyGamePauseMenuHost* Get();

    bool IsLoadingScreenShowing() const override;
    bool ShowLoadingScreen(void (*covered)(void* context), void* context) override;
    void ReturnToFrontEnd(int32_t exitUser) override;
    void QuitGame() override;
    bool IsPauseStateActive() const override;
    bool IsMissionRunning() const override;
    void PauseWithExitPrompt() override;
    bool HasPendingError() const override;

private:
    static void OnCovered(void* self, int32_t phase);

    void (*m_covered)(void*) = nullptr;
    void* m_coveredContext = nullptr;
};
