#include "game/flow/KyGameManager.h"

#include <ctime>

#include "engine/core/KyEngine.h"
#include "engine/core/KyJobThreadManager.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntityGroups.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/gameplay/KyProjectileShotUtils.h"
#include "engine/physics/KyCollisionMaterialLibrary.h"
#include "game/KyGameComponentUtils.h"
#include "game/actors/KyGameServices.h"
#include "game/data/KyDesignDataLoader.h"
#include "game/flow/KyGameLayerManager.h"
#include "game/flow/KyGameParticles.h"
#include "game/mission/KyGameCameraManager.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyGamePreferencesManager.h"

KyGameManager::KyGameManager() : m_preferences(new KyGamePreferencesManager()) {}

KyGameManager::~KyGameManager()
{
    if (KyEngine* engine = KyEngine::GetInstance())
        engine->GetWindowCloseListeners().Remove(&KyGameManager::OnWindowClose, this);
    delete m_particles;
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
    m_preferences->SubscribeToUserEvents();
    InitializeEntitySystem();
    m_collisionMaterials = new KyCollisionMaterialLibrary();
    KyCollisionMaterialLibrary::SetInstance(m_collisionMaterials);
    m_collisionMaterials->LoadMaterialsFile(*KyResourceManager::GetInstance(), KyCollisionMaterialLibrary::kMaterialsFile);
    m_layers = new KyGameLayerManager(KyGameServices::Get().m_userManager);
    m_layers->Initialize();
    m_cameras = new KyGameCameraManager();
    m_particles = new KyGameParticles(m_layers, KyResourceManager::GetInstance());
    KyGameServices::Get().m_layerManager = m_layers;
    KyProjectileUtil::SetLayerManager(m_layers);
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
    KyDesignDataLoader::ShutDown();
    KyCollisionMaterialLibrary::SetInstance(nullptr);
    delete m_collisionMaterials;
    m_collisionMaterials = nullptr;
    delete m_particles;  // its clips sit on the layers
    m_particles = nullptr;
    if (KyGameServices::Get().m_layerManager == m_layers)
        KyGameServices::Get().m_layerManager = nullptr;
    KyProjectileUtil::SetLayerManager(nullptr);
    KyProjectileUtil::SetParticleManager(nullptr);
    delete m_layers;
    m_layers = nullptr;
    delete m_cameras;
    m_cameras = nullptr;
    KyGameComponentUtils::UnregisterComponentTypes();
    m_preferences->UnsubscribeFromUserEvents();
    // A system file that could not be read at start-up is kept as it is.
    if (!m_preferences->IsSystemFileUnreadable())
        m_preferences->SaveSystemPreferences(true);
    m_initialized = false;
}

void KyGameManager::Tick(float dt)
{
    m_preferences->ApplyMutedUsers();
    if (m_layers != nullptr)
        m_layers->TickLayers(m_cameras, dt);
    if (m_particles != nullptr)
        m_particles->Tick(m_cameras, dt, false);
    ++m_ticks;
}

void KyGameManager::Render(KyRenderer* renderer)
{
    if (m_layers != nullptr)
        m_layers->Render(renderer);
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
