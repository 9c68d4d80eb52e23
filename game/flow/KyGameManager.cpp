#include "game/flow/KyGameManager.h"

#include <ctime>

#include "engine/anim/KyFlashFilterFactory.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyJobThreadManager.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntityGroups.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/gameplay/KyProjectileShotUtils.h"
#include "engine/render/KyGamePostProcessManager.h"
#include "engine/render/KyPostProcessManager.h"
#include "engine/render/KyRenderer.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/KyGameComponentUtils.h"
#include "game/actors/KyGameServices.h"
#include "game/data/KyDesignDataLoader.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGlobalSettings.h"
#include "game/flow/KyGameLayerManager.h"
#include "game/flow/KyGameParticles.h"
#include "game/flow/KyStartupGameStateDefs.h"
#include "game/level/KyForegroundBlurComponent.h"
#include "game/mission/KyGameCameraManager.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyGamePreferencesManager.h"

KyGameManager::KyGameManager() : m_preferences(new KyGamePreferencesManager()) {}

KyGameManager::~KyGameManager()
{
    if (KyEngine* engine = KyEngine::GetInstance())
    {
        engine->GetWindowCloseListeners().Remove(&KyGameManager::OnWindowClose, this);
        engine->GetAltEnterListeners().Remove(&KyGameManager::OnAltEnter, this);
    }
    // When the game was not shut down:
    ShutdownInputAndMedia();  // game users, input, audio and video
    ShutdownPhysics();        // world
    ShutdownGameUsers();
    if (KyFlashFilterFactory::Get() == m_filterFactory)
        KyFlashFilterFactory::Install(nullptr);
    delete m_filterFactory;
    delete m_particles;
    delete m_postProcess;
    delete m_layers;
    delete m_cameras;
    delete m_preferences;
}

void KyGameManager::Initialize()
{
    const uint32_t now = uint32_t(uint64_t(std::time(nullptr)) & 0xFFFFFFFFu);
    KyRandNumManager::GetInstance()->SetSeed(now);
    KyRandNonDetNumManager::GetInstance()->SetSeed(now);
    if (KyEngine* engine = KyEngine::GetInstance())
    {
        if (KyJobThreadManager* jobs = engine->GetJobSystem())
            jobs->PauseWorkers();
        engine->GetWindowCloseListeners().Add(&KyGameManager::OnWindowClose, this);
    }
    // Engine, animation and display services (presentation).
    InitializeEngineServices();
    InitializeGameUsers();  // game users, input, audio and video
    m_preferences->SubscribeToUserEvents();
    InitializeEntitySystem();
    // World: the physics world, before anything that builds bodies.
    InitializePhysics();
    m_designDataLoaded = false;
    InitializeInputAndMedia();  // game users, input, audio and video (the LED's receiver is an entity)
    m_layers = new KyGameLayerManager(KyGameServices::Get().m_userManager);
    m_layers->Initialize();
    m_cameras = new KyGameCameraManager();
    m_particles = new KyGameParticles(m_layers, KyResourceManager::GetInstance());
    // The stored gore choice holds from the first particle on.
    OnSharedPreferencesChanged(this, &m_preferences->GetSharedPreferences());
    KyGameServices::Get().m_layerManager = m_layers;
    KyProjectileUtil::SetLayerManager(m_layers);
    KyProjectileUtil::SetParticleManager(m_particles->GetManager());
    InitializePresentation();
    KyDesignDataLoader::StartUp(KyResourceManager::GetInstance());
    m_initialized = true;
    KyLog(kLogStatus, g_logChannelStartup, "KyGameManager::Initialize", "game manager initialized");
}

void KyGameManager::InitializeEntitySystem()
{
    KyEntityMgr* entities = KyEntityMgr::GetInstance();
    // Without slots every entity is born without a handle and refuses every message.
    entities->InitializeEntityTable(kEntityTableSlots);
    KyEntityGroups::DeclareNetworkIdRanges(entities);
    KyGameComponentUtils::RegisterComponentTypes();
}

void KyGameManager::Shutdown()
{
    if (KyEngine* engine = KyEngine::GetInstance())
        engine->GetWindowCloseListeners().Remove(&KyGameManager::OnWindowClose, this);
    // Released clips leave the tree while the layers still exist (presentation).
    KyMovieClipHandle::FlushDeferredReleases();
    KyDesignDataLoader::ShutDown();
    m_designDataLoaded = false;  // world: the design data is gone
    ShutdownPresentation();
    KyProjectileUtil::SetParticleManager(nullptr);
    delete m_particles;  // its clips sit on the layers
    m_particles = nullptr;
    if (KyGameServices::Get().m_layerManager == m_layers)
        KyGameServices::Get().m_layerManager = nullptr;
    KyProjectileUtil::SetLayerManager(nullptr);
    delete m_layers;
    m_layers = nullptr;
    delete m_cameras;
    m_cameras = nullptr;
    ShutdownInputAndMedia();  // game users, input, audio and video (the LED's receiver entity goes first)
    // World: physics, then the entity system, mirroring their creation.
    ShutdownPhysics();
    ShutdownEntitySystem();
    ShutdownEngineServices();  // presentation
    m_preferences->UnsubscribeFromUserEvents();
    // A system file that could not be read at start-up is kept as it is.
    if (!m_preferences->IsSystemFileUnreadable())
        m_preferences->SaveSystemPreferences(true);
    ShutdownGameUsers();  // game users, input, audio and video
    m_initialized = false;
}

void KyGameManager::InitializePresentation()
{
    KyLocalizationManager* localization = KyLocalizationManager::GetInstance();
    localization->LoadLanguageTable();
    const char* language = KyLocalizationManager::GetLanguageFileName(KyLocalizationUtils::GetLanguageId());
    const KyDictionary* dictionary = localization->GetDictionary();
    KyLog(kLogStatus, g_logChannelStartup, "KyGameManager::Initialize", "language table '%s' loaded (%u entries)",
          language, dictionary != nullptr ? dictionary->GetEntryCount() : 0u);
    if (!KyStartupGameStateDefs::QueueScreenFontLoads())
        KyLog(kLogError, g_logChannelStartup, "KyGameManager::Initialize", "failed to queue the screen font loads");
    if (!KyStartupGameStateDefs::QueuePaletteLibraryLoad())
        KyLog(kLogError, g_logChannelStartup, "KyGameManager::Initialize", "failed to queue the palette library load");

    KyEngine* engine = KyEngine::GetInstance();
    m_postProcess = new KyGamePostProcessManager(engine != nullptr ? engine->GetRenderer() : nullptr, m_layers);
    KyForegroundBlurComponent::InstallOn(*m_postProcess);
    m_layers->SetPostProcessManager(m_postProcess);
    // The chain holds the game's values from the first frame; later changes
    // write them again.
    m_postProcess->ApplyParams();
}

void KyGameManager::ShutdownPresentation()
{
    if (m_layers != nullptr)
        m_layers->SetPostProcessManager(nullptr);
    delete m_postProcess;
    m_postProcess = nullptr;
}

void KyGameManager::ApplyPostSettings()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyGlobalSettings* settings = design != nullptr ? design->GetGlobalSettings() : nullptr;
    if (m_postProcess == nullptr || settings == nullptr)
        return;
    m_postProcess->SetSaturation(settings->m_saturation);
    m_postProcess->SetBlurParams(settings->m_blurBlend, settings->m_blurSize);
    m_postProcess->SetPixelation(settings->m_pixelation);
}

void KyGameManager::Tick(float dt)
{
    m_preferences->ApplyMutedUsers();
    BeginTickServices(dt);  // presentation: timers, clip releases
    // Any pause reason pauses the world (the pause state of the game states adds its own later).
    const bool paused = IsPaused();
    TickDesignDataLoad();
    if (paused)
    {
        // The layers do not tick; nothing moves between the frames drawn.
        if (m_layers != nullptr)
            m_layers->ResetInterpolation();
    }
    else
    {
        // The foreground-blur components register again during this tick.
        if (m_postProcess != nullptr)
            m_postProcess->ClearForegroundBlurEntities();
        if (m_layers != nullptr)
            m_layers->TickLayers(m_cameras, dt);
    }
    TickWorldPhysics(dt, paused);  // world
    if (m_particles != nullptr)
        m_particles->Tick(m_cameras, dt, paused);
    FinishEntityFrame(dt, paused);  // world
    EndTickAnimation(dt);   // presentation
    UpdatePostProcessEffects();
    TickInputAndMedia(dt);  // game users, input, audio and video
    ++m_ticks;
}

void KyGameManager::Render(KyRenderer* renderer)
{
    KyPostProcessManager* chain = renderer != nullptr ? renderer->GetPostProcessManager() : nullptr;
    if (chain != nullptr)
        chain->BeginFrame(renderer);
    if (m_layers != nullptr)
        m_layers->Render(renderer);
    DrawPhysicsDebug(renderer);  // world
    if (chain != nullptr)
        chain->EndFrame(renderer);
    ++m_renders;
}

void KyGameManager::OnWindowClose(void*)
{
    if (KyEngine* engine = KyEngine::GetInstance())
        engine->RequestQuit();
}

void KyGameManager::OnInit() { GetInstance()->Initialize(); }
void KyGameManager::OnShutdown() { GetInstance()->Shutdown(); }
void KyGameManager::OnTick(float dt) { GetInstance()->Tick(dt); }
void KyGameManager::OnRender(KyRenderer* renderer, float) { GetInstance()->Render(renderer); }
