// The game manager's world: the entity system's end, the physics world with
// its collision listeners, the fixed physics steps of the game tick, the
// physics debug drawing and the global settings that tune physics and
// collision.
#include "game/level/KyLevelUtils.h"
#include "game/flow/KyGameManager.h"

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyInheritMotionMessage.h"
#include "engine/physics/KyCollisionInterface.h"
#include "engine/physics/KyGameCollisionContactListener.h"
#include "engine/physics/KyGameCollisionStepWorldListener.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/physics/KyPhysicsManager.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyRenderer.h"
#include "game/actors/KyHealthComponent.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/data/KyArmoryUtils.h"
#include "game/online/KyGameServices.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGlobalSettings.h"
#include "game/menus/KyLevelSetupMenus.h"
#include "game/menus/KyNodeMapMenu.h"
#include "game/online/KyGameSessionReplicationManager.h"
#include "game/components/KyGameLayerManager.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/camera/KyGameCameraManager.h"

namespace
{
constexpr uint32_t kMsgPauseTick = KyHash::Compute("PauseTick");
constexpr uint32_t kMsgPostTick = KyHash::Compute("PostTick");

// Gravity in physics units per second squared (y points down) until the
// global settings arrive.
constexpr float kInitialGravityY = 28.0f;
constexpr float kWorldScale = 1.0f;
// Bodies never sleep.
constexpr int32_t kSleepMode = 1;
}  // namespace

namespace
{
// The difficulty entries the player characters' health scale reads: the
// friendly and the insane settings' health percent (the normal entry keeps
// its neutral 100 %).
KyDifficultySettingsEntry g_gameManagerDifficulty[KyGlobalSettings::kDifficultyCount];
}  // namespace

void KyGameManager::InitializePhysics()
{
    m_physics = new KyPhysicsManager();
    KyPhysicsInitParams params;
    params.m_gravity = Math::KyVector2(0.0f, kInitialGravityY);
    params.m_worldScale = kWorldScale;
    params.m_sleepMode = kSleepMode;
    if (!m_physics->Initialize(params))
        KyLog(kLogError, g_logChannelDefault, "KyGameManager::Initialize", "failed to initialize the physics world");
    m_physics->GetPreStepCallbacks().Add(&KyGameManager::OnPhysicsPreStep, this);
    m_physics->RegisterContactListener(new KyGameCollisionContactListener(), true);
    m_physics->SetStepWorldListener(new KyGameCollisionStepWorldListener());
    KyCollisionInterface::SetPhysicsManager(m_physics);
    m_physicsClock.Reset();
}

void KyGameManager::ShutdownPhysics()
{
    if (m_physics == nullptr)
        return;
    if (KyCollisionInterface::GetPhysicsManager() == m_physics)
        KyCollisionInterface::ClearPhysicsManager();
    m_physics->Shutdown();
    delete m_physics;
    m_physics = nullptr;
}

void KyGameManager::ShutdownEntitySystem()
{
    if (KyGameServices::Get().m_difficultySettings == g_gameManagerDifficulty)
        KyGameServices::Get().m_difficultySettings = nullptr;
    KyGameServices::Get().m_damageSettings = KyDamageSettings();
    KyGameServices::Get().m_lowHealthThreshold = KyGameServices().m_lowHealthThreshold;
    for (int32_t category = 0; category < KyGlobalSettings::kDifficultyCount; ++category)
        KyHealthComponent::SetDifficultyHealthPercent(category, 0.0f);
    KyGameComponentUtils::UnregisterComponentTypes();
    KyEntityMgr::DestroyInstance();
}

void KyGameManager::OnPhysicsPreStep(void*)
{
    KyInheritMotionMessage::UpdateTravelerMovement();
    KyProjectileMessage::UpdateInheritMotion();
}

void KyGameManager::ApplyGlobalSettings()
{
    const KyGlobalSettings* settings = m_designData != nullptr ? m_designData->GetGlobalSettings() : nullptr;
    if (settings == nullptr)
        return;
    if (m_physics != nullptr)
    {
        m_physics->SetGravity(settings->m_gravity);
        m_physics->SetEdgeBoxThickness(settings->m_edgeBoxThickness);
    }
    KyGameCollisionUtil::SetGroundAngle(settings->m_groundAngle);
    KyGameCollisionUtil::SetGroundEdgeAngle(settings->m_groundEdgeAngle);
    KyGameCollisionUtil::SetWallEdgeAngle(settings->m_wallEdgeAngle);
    KyGameCollisionUtil::SetWallEdgeNoGroundAngle(settings->m_wallEdgeNoGroundAngle);
    KyGameCollisionUtil::SetCeilingAngle(settings->m_ceilingAngle);
    KyGameCollisionUtil::SetCeilingMinVertLoss(settings->m_ceilingMinVertLoss);
    KyGameCollisionUtil::SetCeilingMaxVertLoss(settings->m_ceilingMaxVertLoss);
    // The depth the collision component gives whatever stands on plain ground.
    KyGameCollisionUtil::SetCharacterZ(settings->m_characterZ);
    for (KyDifficultySettingsEntry& entry : g_gameManagerDifficulty)
        entry = KyDifficultySettingsEntry();
    g_gameManagerDifficulty[KyGlobalSettings::kInsane].scalePercent =
        settings->m_difficulty[KyGlobalSettings::kInsane].m_modifierHealthPercent;
    g_gameManagerDifficulty[KyGlobalSettings::kFriendly].scalePercent =
        settings->m_difficulty[KyGlobalSettings::kFriendly].m_modifierHealthPercent;
    for (int32_t category = 0; category < KyGlobalSettings::kDifficultyCount; ++category)
        g_gameManagerDifficulty[category].scoreBoostPercent = settings->m_difficulty[category].m_scoreBoostPercent;
    // The health components scale a player's maximum by the percent of its
    // difficulty: the insane one under index 2, the friendly one under index 0
    // (normal keeps 0).
    KyHealthComponent::SetDifficultyHealthPercent(
        KyGlobalSettings::kInsane, settings->m_difficulty[KyGlobalSettings::kInsane].m_modifierHealthPercent);
    KyHealthComponent::SetDifficultyHealthPercent(
        KyGlobalSettings::kFriendly, settings->m_difficulty[KyGlobalSettings::kFriendly].m_modifierHealthPercent);
    KyGameServices::Get().m_difficultySettings = g_gameManagerDifficulty;
    KyGameServices::Get().m_lowHealthThreshold = settings->m_lowHealthThreshold;
    KyDamageSettings& damage = KyGameServices::Get().m_damageSettings;
    damage.critMult = settings->m_critMult;
    damage.deflectRangeMult = settings->m_deflectRangeMult;
    damage.doubleBulletSpeed = settings->m_doubleBulletSpeed;
    damage.tripleBulletSpeed = settings->m_tripleBulletSpeed;
    damage.deltaRangeLifetimeMultiplier = settings->m_deltaRangeLifetimeMultiplier;
    KyArmoryUtils::SetEnemyVisibleMultiplier(settings->m_enemyVisibleMultiplier);
    KyArmoryUtils::SetDuvevVisibleMultiplier(settings->m_alienVisibleMultiplier);
    // The level's music intensity and spawn rules read the settings too.
    KyLevelUtils::SetGlobalSettings(settings);
    // The level manager reads the story playlist's HQ door levels and the host
    // user's boss cycle through the level utilities.
    KyLevelUtils::SetStoryLibrary(m_designData != nullptr ? m_designData->GetStoryLibrary() : nullptr);
    KyLevelUtils::SetHostLevelPlaylistSource(&KyGameManager::HostUserLevelPlaylistOfGame);
    KyNodeMapMenu::SetNodeMapSettings(&settings->m_nodeMapCamera);
    m_designDataLoaded = true;
    // The session's replication reads names, weapons and enemy categories of the design data.
    if (KyGameSessionReplicationManager* replication = KyGameServices::Get().m_replicationManager;
        replication != nullptr && m_designData != nullptr)
    {
        replication->SetIdRegistry(m_designData->GetIdRegistry());
        replication->SetArmoryLibrary(m_designData->GetArmoryLibrary());
        replication->SetAiSettingsLibrary(m_designData->GetAiDirectorSettings());
    }
    ApplyPostSettings();
}

KyDropRateDataManager* KyGameManager::GetDropRateDataManager() const
{
    if (!m_designDataLoaded || m_designData == nullptr)
        return nullptr;
    return m_designData->GetDropRateDataManager();
}

void KyGameManager::TickWorldPhysics(float dt, bool paused)
{
    if (paused)
    {
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage message(kMsgPauseTick);
            message.SetArgument(dt);
            entities->SendMsgToSubscribers(message);
        }
        return;
    }
    m_physicsClock.Advance(m_physics, dt, false, m_physicsHold);
}

void KyGameManager::FinishEntityFrame(float dt, bool paused)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    entities->ReleasePendingEntities();
    entities->PurgeSubscriptions();
    entities->ProcessPostedMsgs();
    KyEntityMessage message(kMsgPostTick);
    message.SetArgument(dt);
    message.SetResult(paused);
    entities->SendMsgToSubscribers(message);
}

void KyGameManager::DrawPhysicsDebug(KyRenderer* renderer)
{
    // Nothing to draw (and no camera to push) while debug drawing is off.
    if (m_physics == nullptr || !m_physics->IsDebugDrawEnabled())
        return;
    KyRenderContext* context = renderer != nullptr ? renderer->GetRenderContext() : nullptr;
    KyCameraBase* camera = nullptr;
    if (m_cameras != nullptr && m_layers != nullptr)
        camera = m_cameras->GetCamera(m_layers->GetLayerCameraSlot(KyGameLayerManager::kLayerDefault));
    if (context != nullptr && camera != nullptr)
        context->PushCamera(camera);
    m_physics->DrawDebug(context);
    if (context != nullptr && camera != nullptr)
        context->PopCamera();
}
