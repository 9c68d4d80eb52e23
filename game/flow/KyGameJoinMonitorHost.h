#pragma once

#include "game/online/IKyJoinMonitorHost.h"

class KyGameManager;

// The game's side of the join monitor: localised texts, the loading screen
// (no join starts while it shows), the connected pads, the screen and the
// menu sounds. Prompts and text input go through the game's prompt and text
// input menus, and the player panels sit where the menus place them; the
// notification menu and the chooser items answer that nothing could be
// shown until they exist, so the flows that need them end in "Idle".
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
    static void OnPromptAnswer(void* self, int32_t answer);

    KyGameManager* m_game;
    void (*m_promptAnswer)(void* context, int32_t declined) = nullptr;
    void* m_promptContext = nullptr;
    void (*m_textEntered)(void* context, const char* text) = nullptr;
    void (*m_textCancelled)(void* context) = nullptr;
    bool m_panelsPlaced = false;
};
