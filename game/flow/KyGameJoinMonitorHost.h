#pragma once

#include "game/online/IKyJoinMonitorHost.h"

class KyGameManager;

// The game's side of the join monitor: localised texts, the loading screen
// (no join starts while it shows), the connected pads, the screen and the
// menu sounds. The prompt, text-input and notification menus and the chooser
// items are the game's menus; until they exist these answer that nothing
// could be shown, so the flows that need them end in "Idle".
class KyGameJoinMonitorHost : public IKyJoinMonitorHost
{
public:
    explicit KyGameJoinMonitorHost(KyGameManager* game) : m_game(game) {}

    const char* GetText(const char* key) override;
    bool ShowPrompt(const KyJoinPromptRequest& request) override;
    void SetPromptGlyphInputType(const char* menuName, int32_t inputType) override;
    bool ShowTextInput(const KyJoinTextInputRequest& request) override;
    void RemoveTextInputListeners(void* context) override;
    IKyJoinItem* CreateItem(const KyJoinItemRequest& request) override;
    void SetSharedPadAnyDevice(bool on) override;

    bool HasError() override;
    void RequestError(int32_t requestType, int32_t kind, const char* const* lines, int32_t lineCount) override;
    bool ShowNotification(int32_t kind, const char* title, const char* body) override;
    bool HasLoadingScreen() override;
    bool IsLoadingScreenShowing() override;

    void GetPlayerSetupClipPosition(int32_t panel, float& x, float& y, float& z) override;
    void GetScreenSize(float& width, float& height) override;
    int32_t CountConnectedPads() override;
    void PlayMenuSound(int32_t sound) override;

private:
    KyGameManager* m_game;
};
