#include "game/flow/KyGameJoinMonitorHost.h"

#include "engine/core/KyLocalizationManager.h"
#include "engine/input/KyInputUtils.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/flow/KyGameErrorHandler.h"
#include "game/flow/KyGameLoadingScreen.h"
#include "game/flow/KyGameManager.h"

const char* KyGameJoinMonitorHost::GetText(const char* key)
{
    const KyLocalizationManager* localization = KyLocalizationManager::PeekInstance();
    return localization != nullptr && key != nullptr ? localization->GetString(key) : nullptr;
}

bool KyGameJoinMonitorHost::ShowPrompt(const KyJoinPromptRequest&) { return false; }

void KyGameJoinMonitorHost::SetPromptGlyphInputType(const char*, int32_t) {}

bool KyGameJoinMonitorHost::ShowTextInput(const KyJoinTextInputRequest&) { return false; }

void KyGameJoinMonitorHost::RemoveTextInputListeners(void*) {}

IKyJoinItem* KyGameJoinMonitorHost::CreateItem(const KyJoinItemRequest&) { return nullptr; }

void KyGameJoinMonitorHost::SetSharedPadAnyDevice(bool) {}

bool KyGameJoinMonitorHost::HasError()
{
    const KyGameErrorHandler* errors = m_game != nullptr ? m_game->GetErrorHandler() : nullptr;
    return errors != nullptr && errors->IsErrorActive();
}

// The handler shows its own lines for the error type (kind); requestType is the prompt's input mode.
void KyGameJoinMonitorHost::RequestError(int32_t requestType, int32_t kind, const char* const*, int32_t)
{
    if (KyGameErrorHandler* errors = m_game != nullptr ? m_game->GetErrorHandler() : nullptr)
        errors->RequestError(KyGameErrorHandler::MakeRequest(kind, requestType));
}

bool KyGameJoinMonitorHost::ShowNotification(int32_t, const char*, const char*) { return false; }

bool KyGameJoinMonitorHost::HasLoadingScreen() { return m_game != nullptr && m_game->GetLoadingScreen() != nullptr; }

bool KyGameJoinMonitorHost::IsLoadingScreenShowing()
{
    const KyGameLoadingScreen* screen = m_game != nullptr ? m_game->GetLoadingScreen() : nullptr;
    return screen != nullptr && screen->IsShowing();
}

void KyGameJoinMonitorHost::GetPlayerSetupClipPosition(int32_t panel, float& x, float& y, float& z)
{
    // Four panels side by side across the lower screen until the player-setup
    // menu places them.
    float width = 0.0f;
    float height = 0.0f;
    GetScreenSize(width, height);
    x = width * (0.125f + 0.25f * float(panel < 0 ? 0 : panel > 3 ? 3 : panel));
    y = height * 0.75f;
    z = 0.0f;
}

void KyGameJoinMonitorHost::GetScreenSize(float& width, float& height)
{
    KyCameraOrthographic::GetScreenSize(width, height);
}

int32_t KyGameJoinMonitorHost::CountConnectedPads() { return KyInputUtils::CountConnectedGamePads(); }

void KyGameJoinMonitorHost::PlayMenuSound(int32_t sound) { KyMenuUtils::PlayMenuSound(sound); }
