#include "game/flow/KyGameManager.h"

#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/KyEngineTestSupport.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyCollisionInterface.h"
#include "engine/physics/KyCollisionMaterialLibrary.h"
#include "engine/physics/KyGameCollisionContactListener.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/physics/KyPhysicsManager.h"
#include "engine/physics/KyPhysicsStepAccumulator.h"
#include "engine/physics/KyPhysicsUtils.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyNullRenderContext.h"
#include "engine/render/KyRenderer.h"
#include "game/actors/KyHealthComponent.h"
#include "game/camera/KyGameCameraManager.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/KyResourceManager.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyArmoryUtils.h"
#include "game/online/KyGameServices.h"
#include "game/data/KyGlobalSettings.h"
#include "game/menus/KyLevelSetupMenus.h"
#include "game/menus/KyNodeMapMenu.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/flow/KyGameStartTestSupport.h"

namespace
{
const uint32_t kTraveler = KyHash::Compute("InheritMotion.UpdateTravelerMovement");
const uint32_t kProjectile = KyHash::Compute("Projectile.UpdateInheritMotion");
const uint32_t kPostTick = KyHash::Compute("PostTick");
const uint32_t kPing = KyHash::Compute("WorldTestPing");

// An entity that records the ids (and, for "PostTick", the arguments) of the
// messages it receives.
struct Listener
{
    Listener()
    {
        entity = new KyEntity();
        auto* component = new KyEntityTest::RecordingComponent("listener", 0);
        component->m_onMessage = [this](KyEntityMessage& message) {
            ids.push_back(message.GetId());
            if (message.GetId() == kPostTick)
            {
                postTickDt.push_back(message.GetArgument<float>());
                postTickPaused.push_back(message.GetResult<bool>());
            }
            return kMsgResultHandled;
        };
        entity->AddComponent(component);
    }
    void Subscribe(uint32_t id) { KyEntityMgr::GetInstance()->SubscribeToMsg(entity->GetHandle(), id); }
    int Count(uint32_t id) const
    {
        int n = 0;
        for (uint32_t seen : ids)
            n += seen == id ? 1 : 0;
        return n;
    }

    KyEntity* entity;
    std::vector<uint32_t> ids;
    std::vector<float> postTickDt;
    std::vector<bool> postTickPaused;
};

// The game started headless, without design files or a renderer.
class GameManagerWorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KyEntityMgr::DestroyInstance();
        KyGameManager::OnInit();
        m_game = KyGameManager::GetInstance();
    }
    void TearDown() override
    {
        if (m_game->IsInitialized())
            KyGameManager::OnShutdown();
        KyGameManager::DestroyInstance();
        KyEntityMgr::DestroyInstance();
    }

    KyGameManager* m_game = nullptr;
};

TEST_F(GameManagerWorldTest, ThePhysicsWorldLivesFromInitialisationToShutdown)
{
    KyPhysicsManager* physics = m_game->GetPhysicsManager();
    ASSERT_NE(physics, nullptr);
    ASSERT_NE(physics->GetWorld(), nullptr);
    EXPECT_EQ(KyCollisionInterface::GetPhysicsManager(), physics) << "the collision interfaces build bodies in it";
    Math::KyVector2 gravity;
    physics->GetGravity(gravity);
    EXPECT_FLOAT_EQ(gravity.x, 0.0f);
    EXPECT_FLOAT_EQ(gravity.y, 28.0f);
    EXPECT_FLOAT_EQ(KyPhysicsUtils::GetWorldScale(), 1.0f);
    EXPECT_FALSE(physics->GetWorld()->GetAllowSleeping());
    EXPECT_NE(dynamic_cast<KyGameCollisionContactListener*>(physics->GetWorld()->GetContactManager().m_contactListener),
              nullptr);
    EXPECT_GT(KyComponentFactory::GetCreateFunctionCount(), 0u);
    EXPECT_EQ(KyGameManager::GetBuildMode(), 0);

    KyGameManager::OnShutdown();
    EXPECT_EQ(m_game->GetPhysicsManager(), nullptr);
    EXPECT_EQ(KyCollisionInterface::GetPhysicsManager(), nullptr);
    // The entity system goes last: no component types, no entity manager.
    EXPECT_EQ(KyComponentFactory::GetCreateFunctionCount(), 0u);
    EXPECT_EQ(KyEntityMgr::PeekInstance(), nullptr);

    // A second start builds a fresh world and entity system.
    KyGameManager::OnInit();
    ASSERT_NE(m_game->GetPhysicsManager(), nullptr);
    EXPECT_EQ(KyCollisionInterface::GetPhysicsManager(), m_game->GetPhysicsManager());
    EXPECT_NE(KyEntityMgr::PeekInstance(), nullptr);
}

TEST_F(GameManagerWorldTest, TheTickStepsTheWorldInFixedSixtiethsUnlessHeld)
{
    Listener listener;
    listener.Subscribe(kTraveler);
    listener.Subscribe(kProjectile);

    // The same clock on a world-less manager counts the steps the game must take.
    KyPhysicsManager counter;
    KyPhysicsStepAccumulator reference;
    struct Case
    {
        float dt;
        bool held;
    };
    const Case cases[] = {
        {1.0f / 60.0f, false}, {1.0f / 120.0f, false}, {1.0f / 120.0f, false}, {0.1f, true},
        {0.05f, false},        {5.0f, false},          {0.0f, false},          {0.3f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("dt " + std::to_string(c.dt) + (c.held ? " held" : ""));
        if (c.held)
            m_game->HoldPhysics();
        listener.ids.clear();
        KyGameManager::OnTick(c.dt);
        const int expected = c.held ? 0 : reference.Advance(&counter, c.dt);
        if (c.held)
        {
            m_game->ReleasePhysicsHold();
            EXPECT_EQ(m_game->GetPhysicsHoldCount(), 0);
        }
        EXPECT_EQ(listener.Count(kTraveler), expected);
        ASSERT_EQ(listener.Count(kProjectile), expected);
        // Each step: travellers first, then projectiles.
        for (int i = 0; i < expected; ++i)
        {
            EXPECT_EQ(listener.ids[size_t(2 * i)], kTraveler);
            EXPECT_EQ(listener.ids[size_t(2 * i + 1)], kProjectile);
        }
    }
    // A long frame counts as one second at most.
    listener.ids.clear();
    KyGameManager::OnTick(5.0f);
    EXPECT_GE(listener.Count(kTraveler), 59);
    EXPECT_LE(listener.Count(kTraveler), 60);
}

TEST_F(GameManagerWorldTest, EveryTickEndsWithTheEntityFrameAndPostTick)
{
    Listener listener;
    listener.Subscribe(kPostTick);
    KyEntityMgr* entities = KyEntityMgr::GetInstance();

    // Posted messages reach a living entity before "PostTick".
    KyEntityMessage ping(kPing);
    entities->PostMsg(listener.entity->GetHandle(), ping);
    KyGameManager::OnTick(0.02f);
    ASSERT_EQ(listener.ids.size(), 2u);
    EXPECT_EQ(listener.ids[0], kPing);
    EXPECT_EQ(listener.ids[1], kPostTick);
    ASSERT_EQ(listener.postTickDt.size(), 1u);
    EXPECT_FLOAT_EQ(listener.postTickDt[0], 0.02f);
    EXPECT_FALSE(listener.postTickPaused[0]);

    // An entity destroyed in the frame loses the messages posted to it: its
    // slot is released first.
    Listener doomed;
    const KyEntityHandle handle = doomed.entity->GetHandle();
    entities->PostMsg(handle, ping);
    doomed.entity->Destroy();
    KyGameManager::OnTick(0.01f);
    EXPECT_TRUE(doomed.ids.empty());
    EXPECT_EQ(listener.postTickDt.size(), 2u);
    EXPECT_EQ(entities->SendMsg(handle, ping), kMsgResultUnresolved);
}

// Debug drawing happens after the layers, in the world layers' gameplay camera.
TEST_F(GameManagerWorldTest, PhysicsDebugDrawingUsesTheGameplayCamera)
{
    KyRenderer renderer;  // headless: counts what would reach a device
    auto* context = static_cast<KyNullRenderContext*>(renderer.GetRenderContext());
    ASSERT_NE(context, nullptr);
    ASSERT_NE(m_game->GetCameraManager()->GetCamera(0), nullptr);
    KyPhysicsManager* physics = m_game->GetPhysicsManager();

    auto camerasApplied = [&](bool debugDraw) {
        physics->SetDebugDrawEnabled(debugDraw);
        const uint32_t before = context->GetAppliedCameraCount();
        KyGameManager::OnRender(&renderer, 1.0f / 60.0f);
        EXPECT_EQ(context->GetCameraDepth(), 0) << "every push is popped";
        return context->GetAppliedCameraCount() - before;
    };
    const uint32_t plain = camerasApplied(false);
    EXPECT_GT(camerasApplied(true), plain);

    // Without a gameplay camera the world is drawn in the camera in force.
    m_game->GetCameraManager()->Shutdown();
    EXPECT_EQ(camerasApplied(true), camerasApplied(false));
}

// The game started on the shipped data: the design loads run on the resource
// creator's queue, and their results reach the game once they are done.
class GameManagerWorldDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_start.Install(KyGameStartResources::ShippedData());
        KyEntityMgr::DestroyInstance();
        KyGameManager::OnInit();
        m_game = KyGameManager::GetInstance();
    }
    void TearDown() override
    {
        if (m_game->IsInitialized())
        {
            KyScopedFakeClock clock;
            KyGameManager::OnShutdown();
        }
        KyGameManager::DestroyInstance();
        KyEntityMgr::DestroyInstance();
        m_start.Restore();
        // Back to neutral surface angles for whatever runs next.
        KyGameCollisionUtil::SetGroundAngle(90.0f);
        KyGameCollisionUtil::SetGroundEdgeAngle(90.0f);
        KyGameCollisionUtil::SetWallEdgeAngle(90.0f);
        KyGameCollisionUtil::SetWallEdgeNoGroundAngle(90.0f);
        KyGameCollisionUtil::SetCeilingAngle(90.0f);
        KyGameCollisionUtil::SetCeilingMinVertLoss(0.0f);
        KyGameCollisionUtil::SetCeilingMaxVertLoss(0.0f);
        KyGameCollisionUtil::SetCharacterZ(0);
    }

    KyGameStartResources m_start;
    KyGameManager* m_game = nullptr;
};

TEST_F(GameManagerWorldDataTest, TheGlobalSettingsTunePhysicsAndCollisionOnceLoaded)
{
    EXPECT_EQ(m_game->GetDropRateDataManager(), nullptr) << "nothing before the design data is loaded";
    EXPECT_FALSE(m_game->IsDesignDataLoaded());
    ASSERT_TRUE(m_start.RunStartUpLoads());
    EXPECT_TRUE(m_game->IsDesignDataLoaded()) << "the settings job applied them";
    // One collision material library: the design data's, filled by its loader.
    EXPECT_EQ(KyCollisionMaterialLibrary::GetInstance(), KyGameDesignData::PeekInstance()->GetCollisionMaterialLibrary());
    EXPECT_GT(KyCollisionMaterialLibrary::GetInstance()->GetMaterialCount(), 0u);
    KyGlobalSettings* settings = KyGameDesignData::PeekInstance()->GetGlobalSettings();
    // The shipped tuning: gravity pulls down the screen (y grows downward) and
    // ground up to a slope stands; all-zero angles would leave nothing standing.
    EXPECT_GT(settings->m_gravity.y, 0.0f);
    EXPECT_GT(settings->m_groundAngle, 0.0f);
    EXPECT_GT(settings->m_groundEdgeAngle, 0.0f);
    EXPECT_GT(settings->m_wallEdgeAngle, 0.0f);
    EXPECT_GT(settings->m_ceilingAngle, 0.0f);
    settings->m_gravity = Math::KyVector2(1.5f, 31.0f);
    settings->m_edgeBoxThickness = 0.25f;
    settings->m_groundAngle = 50.0f;
    settings->m_groundEdgeAngle = 60.0f;
    settings->m_wallEdgeAngle = 70.0f;
    settings->m_wallEdgeNoGroundAngle = 80.0f;
    settings->m_ceilingAngle = 40.0f;
    settings->m_ceilingMinVertLoss = 0.25f;
    settings->m_ceilingMaxVertLoss = 0.75f;
    settings->m_characterZ = 120;
    settings->m_difficulty[KyGlobalSettings::kFriendly].m_modifierHealthPercent = 150.0f;
    settings->m_difficulty[KyGlobalSettings::kNormal].m_modifierHealthPercent = 90.0f;
    settings->m_difficulty[KyGlobalSettings::kInsane].m_modifierHealthPercent = 60.0f;
    settings->m_difficulty[KyGlobalSettings::kNormal].m_scoreBoostPercent = 10.0f;
    settings->m_difficulty[KyGlobalSettings::kInsane].m_scoreBoostPercent = 25.0f;
    settings->m_enemyVisibleMultiplier = 11.0f;
    settings->m_alienVisibleMultiplier = 111.0f;
    settings->m_lowHealthThreshold = 0.3f;
    settings->m_critMult = 3.0f;
    settings->m_deflectRangeMult = 0.7f;
    settings->m_doubleBulletSpeed = 12.0f;
    settings->m_tripleBulletSpeed = 13.0f;
    settings->m_deltaRangeLifetimeMultiplier = 0.2f;
    m_game->ApplyGlobalSettings();

    EXPECT_TRUE(m_game->IsDesignDataLoaded());
    EXPECT_EQ(m_game->GetDropRateDataManager(), KyGameDesignData::PeekInstance()->GetDropRateDataManager());
    EXPECT_NE(m_game->GetDropRateDataManager(), nullptr);
    KyPhysicsManager* physics = m_game->GetPhysicsManager();
    Math::KyVector2 gravity;
    physics->GetGravity(gravity);
    EXPECT_FLOAT_EQ(gravity.x, 1.5f);
    EXPECT_FLOAT_EQ(gravity.y, 31.0f);
    EXPECT_FLOAT_EQ(physics->GetEdgeBoxThickness(), 0.25f);
    const auto cosDeg = [](float degrees) { return float(std::cos(double(degrees) * 3.14159265358979 / 180.0)); };
    EXPECT_NEAR(KyGameCollisionUtil::GetGroundLimit(), -cosDeg(50.0f), 1e-5);
    EXPECT_NEAR(KyGameCollisionUtil::GetGroundEdgeLimit(), cosDeg(60.0f), 1e-5);
    EXPECT_NEAR(KyGameCollisionUtil::GetWallEdgeLimit(), cosDeg(70.0f), 1e-5);
    EXPECT_NEAR(KyGameCollisionUtil::GetWallEdgeNoGroundLimit(), cosDeg(80.0f), 1e-5);
    EXPECT_NEAR(KyGameCollisionUtil::GetCeilingLimit(), cosDeg(40.0f), 1e-5);
    EXPECT_FLOAT_EQ(KyGameCollisionUtil::GetCeilingMinRetainedSpeed(), 0.75f);
    EXPECT_FLOAT_EQ(KyGameCollisionUtil::GetCeilingMaxRetainedSpeed(), 0.25f);
    EXPECT_EQ(KyGameCollisionUtil::GetCharacterZ(), 120);
    // The health scale of the friendly and insane difficulties (the normal
    // one's is not handed over) and the damage display multipliers.
    const KyDifficultySettingsEntry* difficulty = KyGameServices::Get().m_difficultySettings;
    ASSERT_NE(difficulty, nullptr);
    EXPECT_FLOAT_EQ(difficulty[0].scalePercent, 150.0f);
    EXPECT_FLOAT_EQ(difficulty[1].scalePercent, 100.0f);
    EXPECT_FLOAT_EQ(difficulty[2].scalePercent, 60.0f);
    // The health components take the same two percents, which scale a
    // player's maximum health by its difficulty.
    EXPECT_FLOAT_EQ(KyHealthComponent::GetDifficultyHealthPercent(0), 150.0f);
    EXPECT_FLOAT_EQ(KyHealthComponent::GetDifficultyHealthPercent(1), 0.0f);
    EXPECT_FLOAT_EQ(KyHealthComponent::GetDifficultyHealthPercent(2), 60.0f);
    // Every category's score boost is handed over.
    EXPECT_FLOAT_EQ(difficulty[0].scoreBoostPercent, 0.0f);
    EXPECT_FLOAT_EQ(difficulty[1].scoreBoostPercent, 10.0f);
    EXPECT_FLOAT_EQ(difficulty[2].scoreBoostPercent, 25.0f);
    EXPECT_FLOAT_EQ(KyArmoryUtils::GetEnemyVisibleMultiplier(), 11.0f);
    EXPECT_FLOAT_EQ(KyArmoryUtils::GetDuvevVisibleMultiplier(), 111.0f);
    // The health threshold and the damage values for the weapons' code.
    const KyGameServices& services = KyGameServices::Get();
    EXPECT_FLOAT_EQ(services.m_lowHealthThreshold, 0.3f);
    EXPECT_FLOAT_EQ(services.m_damageSettings.critMult, 3.0f);
    EXPECT_FLOAT_EQ(services.m_damageSettings.deflectRangeMult, 0.7f);
    EXPECT_FLOAT_EQ(services.m_damageSettings.doubleBulletSpeed, 12.0f);
    EXPECT_FLOAT_EQ(services.m_damageSettings.tripleBulletSpeed, 13.0f);
    EXPECT_FLOAT_EQ(services.m_damageSettings.deltaRangeLifetimeMultiplier, 0.2f);
    // The node-map menu reads the settings' node-map block.
    EXPECT_EQ(KyNodeMapMenu::GetNodeMapSettings(), &settings->m_nodeMapCamera);

    // Applied when asked: later changes of the record are not followed by the ticks.
    settings->m_gravity = Math::KyVector2(0.0f, 5.0f);
    KyGameManager::OnTick(1.0f / 60.0f);
    physics->GetGravity(gravity);
    EXPECT_FLOAT_EQ(gravity.y, 31.0f);

    // At shutdown the design data goes, and with it the drop rates.
    {
        KyScopedFakeClock clock;
        KyGameManager::OnShutdown();
    }
    EXPECT_EQ(m_game->GetDropRateDataManager(), nullptr);
    EXPECT_EQ(KyNodeMapMenu::GetNodeMapSettings(), nullptr) << "the block went with the design data";
    EXPECT_EQ(KyCollisionMaterialLibrary::GetInstance(), nullptr);
    EXPECT_EQ(KyGameServices::Get().m_difficultySettings, nullptr);
    EXPECT_FLOAT_EQ(KyHealthComponent::GetDifficultyHealthPercent(0), 0.0f);
    EXPECT_FLOAT_EQ(KyHealthComponent::GetDifficultyHealthPercent(2), 0.0f);
    KyArmoryUtils::SetEnemyVisibleMultiplier(KyGlobalSettings().m_enemyVisibleMultiplier);
    KyArmoryUtils::SetDuvevVisibleMultiplier(KyGlobalSettings().m_alienVisibleMultiplier);
}
}  // namespace
