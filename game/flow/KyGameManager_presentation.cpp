// The game manager's side of the engine, the animation runtime and the
// display tree: the Alt+Enter switch between full screen and a window, the
// menu relays' services, the animation filter factory and mesh shader rows,
// the per-tick timers, clip releases and animation clock, the gore
// preference of the particles and the post-process effect values.
//
// The engine itself creates the animation object pools (with their shutdown
// hooks) and the deferred-release list of movie-clip handles, and the design
// data loader creates the loaded-data registry; the game only uses them.

#include "game/flow/KyGameManager.h"

#include "engine/anim/KyFlashFilterFactory.h"
#include "engine/anim/KyParticleManager.h"
#include "engine/anim/KyVxaMesh.h"
#include "engine/core/KyAssert.h"
#include "engine/core/KyDisplayChangeRequest.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyGameTimerManager.h"
#include "engine/core/PlatformKyEngine.h"
#include "engine/render/KyGamePostProcessManager.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderer.h"
#include "game/flow/KyGameFlow_local.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/online/KyGameServices.h"
#include "game/flow/KyGameParticles.h"
#include "engine/media/KyAudioManager.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/core/KyHash.h"

namespace
{
// Shader rows of the animation mesh render types 1 to 3: solid, gradient and
// bitmap shader, then their blend values.
struct MeshShaderRow
{
    uint8_t renderType;
    uint8_t solid, gradient, bitmap;
    uint8_t solidBlend, gradientBlend, bitmapBlend;
};
// Render type 3 once named shader 13, a palette fill with parameters of its
// own that the game's shader table (0-12) does not have: the push was refused
// and nothing drew. Its solid fills use the plain palette fill (8), which
// reads the same palette and nothing else.
constexpr MeshShaderRow kMeshShaderRows[] = {
    {1, 12, 9, 10, 1, 1, 0},
    {2, 8, 9, 10, 0, 0, 0},
    {3, 8, 9, 10, 1, 1, 0},
};
}  // namespace

void KyGameManager::InitializeEngineServices()
{
    m_preferences->GetSystemPreferencesLoadedEvents().Add(&KyGameManager::OnSystemPreferencesChanged, this);
    m_preferences->GetUserPreferencesSetEvents().Add(&KyGameManager::OnUserPreferencesSet, this);
    if (KyEngine* engine = KyEngine::GetInstance())
        engine->GetAltEnterListeners().Add(&KyGameManager::OnAltEnter, this);
    __atomic_store_n(&m_displayModeSwitchPending, uint8_t(0), __ATOMIC_SEQ_CST);

    m_filterFactory = new KyFlashEngineFilterFactory();
    KyFlashFilterFactory::Install(m_filterFactory);

    for (const MeshShaderRow& row : kMeshShaderRows)
        KyVxaMesh::SetRenderTypeShaders(row.renderType, row.solid, row.gradient, row.bitmap, row.solidBlend,
                                        row.gradientBlend, row.bitmapBlend);

    KyGameTimerManager::GetInstance();
}

void KyGameManager::ShutdownEngineServices()
{
    m_preferences->GetSystemPreferencesLoadedEvents().Remove(&KyGameManager::OnSystemPreferencesChanged, this);
    m_preferences->GetUserPreferencesSetEvents().Remove(&KyGameManager::OnUserPreferencesSet, this);
    KyGameTimerManager::DestroyInstance();
    KyVxaMesh::ReleaseRenderTypeShaders();
    if (KyFlashFilterFactory::Get() == m_filterFactory)
        KyFlashFilterFactory::Install(nullptr);
    delete m_filterFactory;
    m_filterFactory = nullptr;
    if (KyEngine* engine = KyEngine::GetInstance())
        engine->GetAltEnterListeners().Remove(&KyGameManager::OnAltEnter, this);
    __atomic_store_n(&m_displayModeSwitchPending, uint8_t(0), __ATOMIC_SEQ_CST);
}

void KyGameManager::BeginTickServices(float dt)
{
    if (__atomic_exchange_n(&m_displayModeSwitchPending, uint8_t(0), __ATOMIC_SEQ_CST) != 0)
        ToggleDisplayMode();
    if (KyGameTimerManager* timers = KyGameTimerManager::PeekInstance())
        timers->Tick(dt);
    // Outside every walk of the display tree: released clips may leave it now.
    KyMovieClipHandle::FlushDeferredReleases();
}

void KyGameManager::EndTickAnimation(float dt)
{
    KyMovieClipObject::AdvanceAnimationTick(dt);
    KyMovieClipObject::ProcessFinishedNodes();
}

void KyGameManager::OnAltEnter(void* self)
{
    // The listener runs on the window thread while the game thread may read
    // or save the preferences: the switch itself waits for the next tick.
    __atomic_store_n(&static_cast<KyGameManager*>(self)->m_displayModeSwitchPending, uint8_t(1), __ATOMIC_SEQ_CST);
}

void KyGameManager::ToggleDisplayMode()
{
    KY_ASSERT_GAME_THREAD();
    KyEngine* engine = KyEngine::GetInstance();
    if (engine == nullptr)
        return;
    KyDisplayChangeRequest request;
    request.m_flags = 0;
    if (KyRenderer* renderer = engine->GetRenderer())
    {
        request.SetFlag(KyDisplayChangeRequest::kVerticalSync, renderer->IsVerticalSyncEnabled());
        request.m_antialiasingMode = int32_t(renderer->GetAntialiasingKind());
        request.m_antialiasingLevel = int32_t(renderer->GetAntialiasingLevel());
    }
    auto* platform = dynamic_cast<PlatformKyEngine*>(engine);
    const bool fullscreen = platform != nullptr && (platform->GetWindowState() & kWindowFullscreen) != 0;
    KySystemPreferences& system = m_preferences->GetSystemPreferences();
    if (fullscreen)
    {
        request.SetFlag(KyDisplayChangeRequest::kWindowMode, true);
        request.m_width = int32_t(engine->GetGameViewWidth());
        request.m_height = int32_t(engine->GetGameViewHeight());
        system.m_windowIsFullscreen = 0;
        system.m_windowIsWindowMode = 1;
        system.m_windowWidth = request.m_width;
        system.m_windowHeight = request.m_height;
    }
    else
    {
        uint32_t width = 0, height = 0;
        if (platform != nullptr)
            platform->GetDesktopSize(width, height);
        // Without a known desktop the game's own view size stands in.
        if (width == 0 || height == 0)
        {
            width = engine->GetGameViewWidth();
            height = engine->GetGameViewHeight();
        }
        request.SetFlag(KyDisplayChangeRequest::kFullscreen, true);
        request.m_width = int32_t(width);
        request.m_height = int32_t(height);
        system.m_windowIsFullscreen = 1;
        system.m_windowIsWindowMode = 0;
        system.m_windowFullscreenWidth = request.m_width;
        system.m_windowFullscreenHeight = request.m_height;
    }
    // The preferences change in memory only; they are written with the next save.
    engine->RequestDisplayChange(request);
}

void KyGameManager::OnSystemPreferencesChanged(void* self)
{
    auto* game = static_cast<KyGameManager*>(self);
    const KySystemPreferences& system = game->m_preferences->GetSystemPreferences();
    if (KyEngine* engine = KyEngine::GetInstance())
    {
        KyDisplayChangeRequest request;
        request.m_flags = 0;
        request.SetFlag(KyDisplayChangeRequest::kWindowMode, system.m_windowIsWindowMode != 0);
        request.SetFlag(KyDisplayChangeRequest::kFullscreen, system.m_windowIsFullscreen != 0);
        const bool fullscreenOnly = request.m_flags == KyDisplayChangeRequest::kFullscreen;
        request.m_width = fullscreenOnly ? system.m_windowFullscreenWidth : system.m_windowWidth;
        request.m_height = fullscreenOnly ? system.m_windowFullscreenHeight : system.m_windowHeight;
        // A record that never stored a size (-1) asks for the game's own view.
        if (request.m_width <= 0 || request.m_height <= 0)
        {
            request.m_width = int32_t(engine->GetGameViewWidth());
            request.m_height = int32_t(engine->GetGameViewHeight());
        }
        engine->RequestDisplayChange(request);
        engine->SetFrameRateCap(system.m_maxFrameRate);
    }
    if (KyAudioManager* audio = KyAudioManager::PeekInstance())
        audio->SetMasterVolume(system.m_masterVolume);
}

bool KyGameManager::IsEngineFullScreen()
{
    auto* platform = dynamic_cast<PlatformKyEngine*>(KyEngine::GetInstance());
    return platform != nullptr && (platform->GetWindowState() & kWindowFullscreen) != 0;
}

bool KyGameManager::IsEngineOverlayActive()
{
    auto* platform = dynamic_cast<PlatformKyEngine*>(KyEngine::GetInstance());
    return platform != nullptr && (platform->GetWindowState() & kWindowOverlayActive) != 0;
}
