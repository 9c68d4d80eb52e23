// The game manager's per-frame extras: the close request and its deferral
// behind the loading screen, the session clock, the preferences' screen box,
// the mouse cursor rule, the silhouette stencil states and the watermarks
// drawn over the frame (the tradeshow text and the beta watermark). The mouse
// cursor rule is with the input (KyGameManager_io.cpp).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyMatrix44.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyRenderer.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/render/KyStencilState.h"
#include "engine/ui/KyMenuManager.h"
#include "game/flow/KyGameFlow_local.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/menus/KyPauseMenu.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManagerBase.h"

namespace
{
// The beta watermark of this build: off.
int32_t g_gameManagerBetaWatermarkMode = 0;

// More than this between two ticks' calendar readings ends the session.
constexpr int64_t kGameManagerSessionClockJump = 60;

// The silhouette stencil states: fail and pass operation, compare function,
// and the reference with the read and write masks packed low byte first.
struct KyGameManagerStencilRow
{
    const char* m_name;
    uint32_t m_enable;
    uint32_t m_failOperation;
    uint32_t m_passOperation;
    uint32_t m_referenceAndMasks;
    uint32_t m_compareFunction;
};
constexpr KyGameManagerStencilRow kGameManagerStencilRows[] = {
    {"kStencilSilhouetteClear", 1, 3, 3, 0x10100, 8},
    {"kStencilSilhouetteObject", 1, 3, 3, 0x10101, 8},
    {"kStencilSilhouetteHighlight", 1, 3, 3, 0x10101, 6},
    {"kStencilSilhouetteExclude", 1, 1, 1, 0x100, 8},
    {"kStencilSilhouetteHighlightExclude", 1, 1, 1, 0x100, 1},
};

// The overlay texts: the screen font 0 with an outline (the render-state
// entry the watermarks push), at the given alignment.
void KyGameManagerDrawOverlayText(KyRenderer* renderer, KyRenderContext* context, float x, float y, float scale,
                                  uint32_t colour, const char* text, int32_t alignment)
{
    KyScreenFontMgr* fonts = KyScreenFontMgr::PeekInstance();
    if (fonts == nullptr)
        return;
    const bool pushed = context->PushTextEffect(KyTextEffect{255u, 0.2f});
    fonts->DrawFontTextUtf8(renderer, context, x, y, scale, scale, 0, colour, text, alignment);
    if (pushed)
        context->PopTextEffect();
}
}  // namespace

void KyGameManager::SetBetaWatermarkMode(int32_t mode) { g_gameManagerBetaWatermarkMode = mode; }

int32_t KyGameManager::GetBetaWatermarkMode() { return g_gameManagerBetaWatermarkMode; }

// --- Close requests ------------------------------------------------------------

void KyGameManager::OnWindowClose(void* self) { static_cast<KyGameManager*>(self)->HandleCloseRequest(); }

void KyGameManager::HandleCloseRequest()
{
    // In a mission, on the lockbox screen, the map and the player setup the
    // pause menu asks first (its exit-game question); elsewhere the game quits.
    KyMenuManager* menus = KyMenuManager::PeekInstance();
    auto* pause = menus != nullptr ? dynamic_cast<KyPauseMenu*>(menus->FindRegisteredMenu("PauseMenu")) : nullptr;
    if (pause != nullptr && pause->InterceptCloseApp())
        return;
    RequestQuit(false);
}

void KyGameManager::RequestQuit(bool skipInterception)
{
    if (!skipInterception)
    {
        KyMenuManager* menus = KyMenuManager::PeekInstance();
        const bool pauseMenu = menus != nullptr && menus->IsMenuActive("PauseMenu");
        // Quitting under the loading screen would tear down a level half made:
        // the tick asks again once the screen is gone.
        if (pauseMenu && m_loadingScreen != nullptr && m_loadingScreen->IsShowing())
        {
            m_quitPending = true;
            return;
        }
    }
    if (KyEngine* engine = KyEngine::GetInstance())
        engine->RequestQuit();
}

// --- Session clock and screen box ------------------------------------------------

void KyGameManager::UpdateSessionClock(int64_t now)
{
    if (m_lastTickClock != 0)
    {
        const int64_t moved = now - m_lastTickClock;
        if (moved > kGameManagerSessionClockJump || moved < -kGameManagerSessionClockJump)
            m_sessionFlag = 0;
    }
    m_lastTickClock = now;
}

void KyGameManager::UpdateScreenBox()
{
    KyEngine* engine = KyEngine::GetInstance();
    KyRenderer* renderer = engine != nullptr ? engine->GetRenderer() : nullptr;
    if (renderer == nullptr || m_preferences == nullptr)
        return;
    const KyGamePreferences& shared = m_preferences->GetSharedPreferences();
    const float box[4] = {shared.m_viewportAdjustPadLeft, shared.m_viewportAdjustPadTop,
                          shared.m_viewportAdjustPadRight, shared.m_viewportAdjustPadBottom};
    // The renderer recomputes its viewport on every change: only new values go.
    if (m_screenBoxApplied && std::memcmp(box, m_screenBox, sizeof(box)) == 0)
        return;
    std::memcpy(m_screenBox, box, sizeof(box));
    m_screenBoxApplied = true;
    KySafeAreaMargins margins;
    margins.m_left = box[0];
    margins.m_top = box[1];
    margins.m_right = box[2];
    margins.m_bottom = box[3];
    renderer->SetSafeAreaMargins(margins);
}

// --- Stencil states and watermarks ------------------------------------------------

void KyGameManager::RegisterStencilStates()
{
    KyEngine* engine = KyEngine::GetInstance();
    KyRenderer* renderer = engine != nullptr ? engine->GetRenderer() : nullptr;
    if (renderer == nullptr)
        return;
    for (const KyGameManagerStencilRow& row : kGameManagerStencilRows)
    {
        KyStencilState state;
        state.m_enable = uint8_t(row.m_enable);
        state.m_failOperation = row.m_failOperation;
        state.m_passOperation = row.m_passOperation;
        state.m_reference = uint8_t(row.m_referenceAndMasks & 0xFF);
        state.m_readMask = uint8_t((row.m_referenceAndMasks >> 8) & 0xFF);
        state.m_writeMask = uint8_t((row.m_referenceAndMasks >> 16) & 0xFF);
        state.m_compareFunction = row.m_compareFunction;
        const uint32_t id = KyHash::Compute(row.m_name);
        // A second game manager on the same renderer finds its states there.
        int32_t index = renderer->GetStencilStateIndexById(id);
        if (index < 0)
            index = renderer->RegisterStencilState(id, state);
        if (&row == &kGameManagerStencilRows[0])
            m_silhouetteClearState = index;
    }
    renderer->RequestReset();
}

void KyGameManager::RenderBuildWatermarks(KyRenderer* renderer)
{
    KyRenderContext* context = renderer != nullptr ? renderer->GetRenderContext() : nullptr;
    if (context == nullptr)
        return;
    if (IsBuildModeChosen() && GetBuildMode() == 1)
    {
        context->PushCamera();
        constexpr int32_t kLeftAligned = 1;
        KyGameManagerDrawOverlayText(renderer, context, 20.0f, 20.0f, 0.65f, 0x99999980u, "Demo Build/In Development",
                                     kLeftAligned);
        context->PopCamera();
    }
    if (g_gameManagerBetaWatermarkMode != 0)
        RenderBetaWatermark(renderer);
}

void KyGameManager::RenderBetaWatermark(KyRenderer* renderer)
{
    KyRenderContext* context = renderer != nullptr ? renderer->GetRenderContext() : nullptr;
    auto* user = m_gameUsers != nullptr ? dynamic_cast<KyGameUser*>(m_gameUsers->GetLocalUser(0)) : nullptr;
    IKyNetPlayer* player = user != nullptr ? user->GetNetworkPlayer() : nullptr;
    KyEngine* engine = KyEngine::GetInstance();
    if (context == nullptr || player == nullptr || engine == nullptr || KyScreenFontMgr::PeekInstance() == nullptr)
        return;
    char text[160];
    std::snprintf(text, sizeof(text), "%llu   %s", static_cast<unsigned long long>(player->GetOnlineId()),
                  player->GetName() != nullptr ? player->GetName() : "");
    const float width = float(engine->GetGameViewWidth());
    const float height = float(engine->GetGameViewHeight());
    constexpr int32_t kCentred = 2;
    // Each copy is drawn at the origin of a matrix that moves it into place
    // and turns it by -45 degrees.
    auto drawAt = [&](float x, float y, float scale, uint32_t colour) {
        Math::KyMatrix44 rotation;
        rotation.MakeRotationZ(-0.785398163f);
        Math::KyMatrix44 translation;
        translation.MakeTranslation(x, y, 0.0f);
        Math::KyMatrix44 placed;
        translation.Multiply(placed, rotation);  // rotation first, then the move
        context->PushWorldMatrix(placed);
        KyGameManagerDrawOverlayText(renderer, context, 0.0f, 0.0f, scale, colour, text, kCentred);
        context->PopWorldMatrix();
    };
    context->PushCamera();
    if (g_gameManagerBetaWatermarkMode == 1)
    {
        for (int32_t column = 0; column < 4; ++column)
            for (int32_t row = 0; row < 4; ++row)
                drawAt(80.0f + float(column) * (width - 160.0f) / 3.0f, 80.0f + float(row) * (height - 160.0f) / 3.0f,
                       0.65f, 0xFFFFFF60u);
    }
    else if (g_gameManagerBetaWatermarkMode == 2)
    {
        m_watermarkCountdown -= 1.0f / 60.0f;
        if (m_watermarkCountdown < 0.0f)
        {
            KyRandNonDetNumManager* random = KyRandNonDetNumManager::GetInstance();
            const uint32_t spanX = width > 200.0f ? uint32_t(width - 200.0f) : 0u;
            const uint32_t spanY = height > 200.0f ? uint32_t(height - 200.0f) : 0u;
            m_watermarkX = 100.0f + float((random->Draw() & random->GetMask()) % (spanX + 1));
            m_watermarkY = 100.0f + float((random->Draw() & random->GetMask()) % (spanY + 1));
            m_watermarkCountdown = 2.0f;
        }
        drawAt(m_watermarkX, m_watermarkY, 0.85f, 0xFFFFFF80u);
    }
    context->PopCamera();
}
