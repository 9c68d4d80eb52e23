#include "game/level/KyLevelUtils.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyFlowTrace.h"
#include "game/menus/KyNodeMapMenu.h"
#include "game/flow/KyGameManager_local.h"

#include <atomic>
#include <ctime>
#include <vector>

#include "engine/anim/KyFlashFilterFactory.h"
#include "engine/core/KyDictionary.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "engine/core/KyJobThreadManager.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTimer.h"
#include "engine/entity/KyEntityGroups.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyStateStack.h"
#include "engine/entity/gameplay/KyProjectileShotUtils.h"
#include "game/actors/KyProjectileUtil.h"
#include "engine/physics/KyCollisionMaterialLibrary.h"
#include "engine/render/KyGamePostProcessManager.h"
#include "engine/render/KyPostProcessManager.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyRenderer.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "game/flow/KyGameFlow_local.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/ui/KyMenuLayoutDump.h"
#include "engine/ui/KyMenuManager.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/menus/KyMissionStatsProfiles.h"
#include "game/menus/KyNodeMapMenuUtils.h"
#include "game/menus/KyNotificationMenu.h"
#include "game/actors/KyEntityCreation.h"
#include "game/online/KyGameServices.h"
#include "game/objective/KyGameObjectiveManager.h"
#include "game/components/KyPaletteComponent.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGlobalSettings.h"
#include "game/flow/KyDisplayNodeProxy.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/flow/KyGameParticles.h"
#include "game/flow/KyGameStateNames.h"
#include "game/flow/KyMissionProfileSteps.h"
#include "game/level/KyLevelCreationBackend.h"
#include "game/level/KyForegroundBlurComponent.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/camera/KyGameCameraManager.h"
#include "game/services/KyAchievementManager.h"
#include "game/online/KyGamePerformance.h"
#include "game/profile/KyGameUserProfileMonitor.h"
#include "game/profile/KyProfileQueries.h"
#include "game/mission/chat/KyTextChat.h"
#include "game/story/KyStoryActionManager.h"
#include "game/story/KyStoryFileReader.h"
#include "game/online/KyGameRemoteData.h"
#include "game/online/KyGameSessionManager.h"
#include "game/online/KyGameUserManager.h"
#include "game/services/KyMetricsGameLink.h"
#include "game/online/KyMetricsManager.h"

KyGameManager::KyGameManager() : m_preferences(nullptr)
{
    m_firstDelegates.Add(&KyGameManager::ClearInviteUsers, this);
    m_secondDelegates.Add(&KyGameManager::StopGameAudioDelegate, this);
    m_preferences = new KyGamePreferencesManager();
    // The code below the game flow reaches the one game manager through its interface.
    IKyGameFlow::SetSource([]() -> IKyGameFlow* { return PeekInstance(); });
    // The session layer reads the players' profiles through the profiles' queries.
    IKyProfileQueries::Install(&KyProfileQueries::Get());
    // The per-user mission statistics reach the profiles' fields through their link.
    KyMissionStatsProfiles::Install();
    // The levels' story files are read with the story's parser.
    KyLevelCreationBackend::SetStoryFileLoader(&KyStoryFileReader::Load);
    // The node map menu stores its draws and patrols through the profile steps in use.
    KyMissionProfileSteps::InstallNodeMapSource();
}

KyParticleManager* KyGameManager::GetParticleManager() const
{
    return m_particles != nullptr ? m_particles->GetManager() : nullptr;
}

void KyGameManager::ClearInviteUsers(void* self) { static_cast<KyGameManager*>(self)->SetInviteUsers(nullptr, nullptr); }

IKyLevelStory* KyGameManager::GetLevelStory() const { return m_story; }

KyGameManager::~KyGameManager()
{
    m_firstDelegates.Remove(&KyGameManager::ClearInviteUsers, this);
    m_secondDelegates.Remove(&KyGameManager::StopGameAudioDelegate, this);
    if (KyEngine* engine = KyEngine::GetInstance())
    {
        engine->GetWindowCloseListeners().Remove(&KyGameManager::OnWindowClose, this);
        engine->GetAltEnterListeners().Remove(&KyGameManager::OnAltEnter, this);
    }
    // When the game was not shut down:
    ShutdownAchievements();  // before the users and the session it listens to
    DestroyGameStates();
    ShutdownMenus();
    DestroyMessageReceiver();
    ShutdownInputAndMedia();  // game users, input, audio and video
    ShutdownPhysics();        // world
    ShutdownUserServices();
    ShutdownGameUsers();
    if (KyFlashFilterFactory::Get() == m_filterFactory)
        KyFlashFilterFactory::Install(nullptr);
    delete m_filterFactory;
    delete m_particles;
    delete m_postProcess;
    delete m_loadingScreen;
    delete m_miniMap;
    delete m_story;  // before the layers it shows its countdown on
    delete m_layers;
    delete m_cameras;
    delete m_remoteData;
    delete m_metrics;
    delete m_metricsLink;
    delete KyGameServices::Get().m_objectiveManager;
    KyGameServices::Get().m_objectiveManager = nullptr;
    if (m_designData != nullptr && KyGameDesignData::PeekInstance() == m_designData)
        KyGameDesignData::SetInstance(nullptr);
    delete m_designData;
    delete m_preferences;
}

void KyGameManager::Initialize()
{
    const uint32_t now = s_fixedSeed != 0 ? s_fixedSeed : uint32_t(uint64_t(std::time(nullptr)) & 0xFFFFFFFFu);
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
    InitializeUserServices();
    m_preferences->SubscribeToUserEvents();
    InitializeEntitySystem();
    CreateMessageReceiver();
    // The mission statistics handler hears entity messages: its receiver is
    // made once the entity table has slots (one made earlier has no handle
    // and hears nothing).
    if (auto* seats = dynamic_cast<KyGameUserManager*>(m_gameUsers))
        seats->CreateMissionStatsHandler();
    // World: the physics world, before anything that builds bodies.
    InitializePhysics();
    m_designDataLoaded = false;
    InitializeInputAndMedia();  // game users, input, audio and video (the LED's receiver is an entity)
    m_layers = new KyGameLayerManager(KyGameServices::Get().m_userManager);
    m_layers->Initialize();
    m_cameras = new KyGameCameraManager();
    {
        float width = 0.0f;
        float height = 0.0f;
        KyCameraOrthographic::GetScreenSize(width, height);
        m_cameras->InitCameras(width * KyGameCameraManager::kPixelToWorld, height * KyGameCameraManager::kPixelToWorld);
        m_cameras->SetActiveCamera(KyGameCameraManager::kSlotGameplay);
    }
    m_particles = new KyGameParticles(m_layers, KyResourceManager::GetInstance());
    // The story outlives levels; its countdown goes on the HUD layer.
    m_story = new KyStoryActionManager(m_gameUsers, m_layers);
    // The stored gore choice holds from the first particle on.
    OnSharedPreferencesChanged(this, &m_preferences->GetSharedPreferences());
    KyGameServices::Get().m_layerManager = m_layers;
    KyProjectileUtil::SetLayerManager(m_layers);
    KyProjectileUtil::SetParticleManager(m_particles->GetManager());
    KyProjectileUtil::ReserveShots(KyProjectileUtil::kReservedShots);
    InitializePresentation();

    // The design libraries the start-up state fills, after the verification
    // registry their readers record into.
    KyEngineVerifyLoadData::Create();
    m_designData = new KyGameDesignData();
    KyGameDesignData::SetInstance(m_designData);
    // The objective manager for the whole run, over the design data's template store.
    KyGameServices::Get().m_objectiveManager =
        new KyGameObjectiveManager(KyGameServices::Get().m_userManager, m_designData->GetObjectiveDataManager());
    KyGameServices::Get().m_objectiveManager->SetRichPresenceManager(m_richPresence);
    // What the objective manager asks of the run: whether this level ends it
    // (the show's last level) and the boss drawn for it when the players
    // went into staging.
    KyGameObjectiveManager::RunQueries runQueries;
    runQueries.isLastLevelOfRun = [] {
        const KyGameManager* game = PeekInstance();
        return game != nullptr && game->IsTradeshowLastLevel();
    };
    // Before any draw (0) there is no boss.
    runQueries.runBossObjectiveId = [] {
        const KyGameManager* game = PeekInstance();
        const uint32_t boss = game != nullptr ? game->GetTradeshowBossObjective() : 0u;
        return boss != 0u ? boss : uint32_t(KyHash::kInvalid);
    };
    KyGameServices::Get().m_objectiveManager->SetRunQueries(runQueries);
    // The collision component finds the game's materials through the library's own instance.
    if (KyCollisionMaterialLibrary::GetInstance() == nullptr)
        KyCollisionMaterialLibrary::SetInstance(m_designData->GetCollisionMaterialLibrary());
    m_remoteData = new KyGameRemoteData();
    m_metricsLink = new KyMetricsGameLink(this);
    m_metrics = new KyMetricsManager(m_gameUsers, m_metricsLink);
    m_metrics->BeginLoadRemoteData();
    // A network session started from here on opens its metrics record.
    if (auto* session = dynamic_cast<KyGameSessionManager*>(m_sessionManager))
        session->SetMetricsManager(m_metrics);
    InitializeAchievements();

    InitializeMenus();
    CreateGameStates();
    m_loadingScreen = new KyGameLoadingScreen();
    m_loadingScreenNode = new KyDisplayNodeProxy<KyGameLoadingScreen>(m_loadingScreen);
    m_layers->AddToLayer(KyGameLayerManager::kLayerLoadingScreen, m_loadingScreenNode.Get(), 0);
    RegisterStencilStates();

    m_initialized = true;
    // The stack enters the start-up state on the first tick.
    ChangeGameState(KyGameStateNames::kStartup);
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
    // The loader jobs write into the libraries and managers that go below.
    if (KyAsyncResourceCreator* creator = KyAsyncResourceCreator::PeekInstance())
        creator->WaitUntilIdle();
    // A save that began just before the quit (a level's results) reads the
    // profile and the design data on the storage's worker: it ends first.
    if (m_profileMonitor != nullptr)
        m_profileMonitor->WaitForSavesInProgress();
    // The exit state first, so that the state in force leaves while everything exists.
    if (m_gameStates != nullptr)
        m_gameStates->ChangeState(KyGameStateNames::kExit, 0.0f, true);
    // What changed since the last save (a reward claimed on the node map, a
    // level left) is written while the users still stand: quitting never
    // loses it.
    if (m_profileMonitor != nullptr)
    {
        const std::vector<int32_t> changed = m_profileMonitor->ForceSaveChangedProfiles();
        for (const int32_t user : changed)
            KyLog(kLogStatus, g_logChannelDefault, "KyGameManager::Shutdown",
                  "Saving the changed profile of game user %d before quitting", user);
        if (!changed.empty())
            m_profileMonitor->WaitForSaves();
        else
            m_profileMonitor->WaitForSavesInProgress();  // one the exit state began
    }
    if (auto* session = dynamic_cast<KyGameSessionManager*>(m_sessionManager))
        session->SetMetricsManager(nullptr);
    ShutdownAchievements();
    if (m_metrics != nullptr)
    {
        // The session's records are stored (not uploaded); the jobs that
        // point at the manager finish before it goes.
        m_metrics->EndSession(false);
        m_metrics->Release();
        if (KyAsyncResourceCreator* creator = KyAsyncResourceCreator::PeekInstance())
            creator->WaitUntilIdle();
        delete m_metrics;
        m_metrics = nullptr;
        delete m_metricsLink;
        m_metricsLink = nullptr;
    }
    if (KyEngine* engine = KyEngine::GetInstance())
        engine->GetWindowCloseListeners().Remove(&KyGameManager::OnWindowClose, this);
    KyGameEntityUtils::SetMenuEntityLibrary(nullptr);
    // Released clips leave the tree while the layers still exist (presentation).
    KyMovieClipHandle::FlushDeferredReleases();
    m_designDataLoaded = false;  // world: the design data is gone
    delete KyGameServices::Get().m_objectiveManager;  // it reads the design data's store
    KyGameServices::Get().m_objectiveManager = nullptr;
    if (m_designData != nullptr)
    {
        if (KyGameDesignData::PeekInstance() == m_designData)
            KyGameDesignData::SetInstance(nullptr);
        if (KyCollisionMaterialLibrary::GetInstance() == m_designData->GetCollisionMaterialLibrary())
            KyCollisionMaterialLibrary::SetInstance(nullptr);
        KyLevelUtils::SetGlobalSettings(nullptr);
        KyLevelUtils::SetStoryLibrary(nullptr);
        KyLevelUtils::SetHostLevelPlaylistSource(nullptr);
        KyNodeMapMenu::SetNodeMapSettings(nullptr);
        delete m_designData;
        m_designData = nullptr;
    }
    KyEngineVerifyLoadData::Destroy();
    ShutdownPresentation();
    if (m_loadingScreenNode.Get() != nullptr && m_layers != nullptr)
        m_layers->RemoveFromLayer(KyGameLayerManager::kLayerLoadingScreen, m_loadingScreenNode.Get());
    m_loadingScreenNode = nullptr;
    delete m_loadingScreen;
    m_loadingScreen = nullptr;
    DestroyGameStates();
    delete m_remoteData;
    m_remoteData = nullptr;
    KyProjectileUtil::SetParticleManager(nullptr);
    delete m_particles;  // its clips sit on the layers
    m_particles = nullptr;
    ShutdownMenus();
    if (KyGameServices::Get().m_layerManager == m_layers)
        KyGameServices::Get().m_layerManager = nullptr;
    KyPaletteComponent::SetPaletteLibrary(nullptr);
    KyProjectileUtil::SetLayerManager(nullptr);
    delete m_story;  // before the layers (its countdown) and the entity system (its receiver)
    m_story = nullptr;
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
    ShutdownUserServices();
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
    const KyGlobalSettings* settings = m_designData != nullptr ? m_designData->GetGlobalSettings() : nullptr;
    if (m_postProcess == nullptr || settings == nullptr)
        return;
    m_postProcess->SetSaturation(settings->m_saturation);
    m_postProcess->SetBlurParams(settings->m_blurBlend, settings->m_blurSize);
    m_postProcess->SetPixelation(settings->m_pixelation);
}

namespace
{
// Under a fixed seed: the stamps taken in the current tick.
std::atomic<uint32_t> s_stampsThisTick{0};
// Under a fixed seed: the seconds between two stamps of one tick.
constexpr float kStampStep = 1.0e-6f;
}  // namespace

float KyGameManager::GetSecondsSinceTickStart() const
{
    // A run under a fixed seed repeats: the stamps of one tick follow each
    // other in the order they are taken, not by how long the machine took
    // between them, so that a profile's change and its save compare alike.
    if (s_fixedSeed != 0)
        return float(s_stampsThisTick.fetch_add(1) + 1) * kStampStep;
    return float(KyTimer::GetClock()->NowSeconds() - m_tickStartSeconds);
}

void KyGameManager::Tick(float dt)
{
    m_tickStartSeconds = KyTimer::GetClock()->NowSeconds();
    s_stampsThisTick.store(0);
    ++m_ticks;
    UpdateSessionClock(int64_t(std::time(nullptr)));
    if (dt > 0.0f)
        UpdateScreenBox();
    m_preferences->ApplyMutedUsers();
    BeginTickServices(dt);  // presentation: timers, clip releases
    // Frames drawn until the next tick blend from the views the cameras have now.
    if (m_cameras != nullptr)
        m_cameras->BeginCameraTick();
    if (m_textChat != nullptr)
        m_textChat->Update(dt);
    EndTickPart(kTickPartServices);
    const bool paused = IsGamePaused();
    if (paused)
    {
        // The layers do not tick (and with them neither the menus nor the
        // loading screen): those two tick on their own, the menus only while
        // the pause state does not tick them itself.
        if (m_loadingScreen != nullptr)
            m_loadingScreen->Tick(dt);
        if (m_layers != nullptr)
            m_layers->ResetInterpolation();
        if (KyMenuManager* menus = KyMenuManager::PeekInstance())
            if (m_gameStates != nullptr && !m_gameStates->IsStateInStack(KyGameStateNames::kPause))
                menus->Tick(dt);
    }
    else
    {
        // The foreground-blur components register again during this tick.
        if (m_postProcess != nullptr)
            m_postProcess->ClearForegroundBlurEntities();
        if (m_layers != nullptr)
            m_layers->TickLayers(m_cameras, dt);
    }
    EndTickPart(kTickPartLayers);
    TickWorldPhysics(dt, paused);  // world ("PauseTick" while paused)
    EndTickPart(kTickPartPhysics);
    if (m_story != nullptr && !paused)
        m_story->Tick(dt);
    if (m_metrics != nullptr && m_levelRunning)
        m_metrics->TickPlayers(dt, paused);
    if (m_gameStates != nullptr)
        m_gameStates->Update(dt);
    if (KyGameObjectiveManager* objectives = KyGameServices::Get().m_objectiveManager)
        objectives->Tick(dt);
    EndTickPart(kTickPartStates);
    if (m_particles != nullptr)
        m_particles->Tick(m_cameras, dt, paused);
    EndTickPart(kTickPartParticles);
    UpdatePostProcessEffects();
    UpdateAudioLevels();
    UpdatePendingInvite();
    UpdateMouseCursor();
    TickAchievements(dt);
    EndTickPart(kTickPartPresentation);
    // A pause that began during this tick (a state pushed by the stack) shows here.
    FinishEntityFrame(dt, IsGamePaused());  // world
    EndTickPart(kTickPartEntityFrame);
    EndTickAnimation(dt);   // presentation
    EndTickPart(kTickPartAnimation);
    TickInputAndMedia(dt);  // game users, input, audio and video
    EndTickPart(kTickPartInput);
    KyFlowTrace::EndFrame();
    // A close deferred behind the loading screen runs once the screen is gone.
    if (m_quitPending && (m_loadingScreen == nullptr || !m_loadingScreen->IsShowing()))
    {
        m_quitPending = false;
        HandleCloseRequest();
    }
}

void KyGameManager::Render(KyRenderer* renderer)
{
    KyMenuLayoutDump::BeginFrame();
    KyPostProcessManager* chain = renderer != nullptr ? renderer->GetPostProcessManager() : nullptr;
    if (chain != nullptr)
        chain->BeginFrame(renderer);
    KyRenderContext* context = renderer != nullptr ? renderer->GetRenderContext() : nullptr;
    const bool silhouette = context != nullptr && m_silhouetteClearState >= 0;
    if (silhouette)
        context->PushStencilStateIndex(m_silhouetteClearState);
    if (m_layers != nullptr)
        m_layers->Render(renderer);
    DrawPhysicsDebug(renderer);  // world
    if (m_gameStates != nullptr)
        m_gameStates->Render(renderer, context);
    if (m_achievements != nullptr)
        m_achievements->Render(renderer, context);  // the popup, over the menus
    if (m_notifications != nullptr)
        m_notifications->Render(renderer, context);  // the banners, over the menus
    RenderBuildWatermarks(renderer);
    if (m_sessionManager != nullptr)
        m_sessionManager->RenderDebugOverlay(renderer, context);
    if (m_textChat != nullptr && context != nullptr)
        m_textChat->Render(renderer, context);
    if (silhouette)
        context->PopStencilStateIndex();
    if (chain != nullptr)
        chain->EndFrame(renderer);
    KyMenuLayoutDump::EndFrame(KyMenuManager::PeekInstance());
    ++m_renders;
}

void KyGameManager::OnInit() { GetInstance()->Initialize(); }
void KyGameManager::OnShutdown() { GetInstance()->Shutdown(); }
void KyGameManager::OnTick(float dt) { GetInstance()->Tick(dt); }
void KyGameManager::OnRender(KyRenderer* renderer, float) { GetInstance()->Render(renderer); }
