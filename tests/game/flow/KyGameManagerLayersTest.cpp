/*
 * Takes the game manager through OnInit, OnTick and OnShutdown and checks that one layer manager
 * is reachable from the manager itself, KyGameServices and KyProjectileUtil. A recording node in
 * the default layer counts the ticks that get through, which shows both normal ticking and the
 * halt under a pause reason. After shutdown the same routes must give null.
 */
#include <gtest/gtest.h>

#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/gameplay/KyProjectileShotUtils.h"
#include "game/online/KyGameServices.h"
#include "game/components/KyGameLayerManager.h"
#include "game/flow/KyGameParticles.h"
#include "game/flow/KyGameManager.h"
#include "tests/engine/render/KyLayerTestSupport.h"

namespace
{
using KyLayerTest::RecordingNode;

// The game manager owns the game's layers from initialisation to shutdown,
// ticks them with the game and offers them to the gameplay code.
TEST(GameManagerLayersTest, TheGameTicksItsLayersAndWithdrawsThemAtShutdown)
{
    KyEntityMgr::DestroyInstance();
    KyGameManager::OnInit();
    KyGameLayerManager* layers = KyGameManager::GetInstance()->GetLayerManager();
    ASSERT_NE(layers, nullptr);
    EXPECT_EQ(KyGameServices::Get().m_layerManager, layers);
    EXPECT_EQ(KyProjectileUtil::GetLayerManager(), layers);
    ASSERT_NE(KyGameManager::GetInstance()->GetParticles(), nullptr);
    EXPECT_EQ(KyProjectileUtil::GetParticleManager(), KyGameManager::GetInstance()->GetParticles()->GetManager());
    EXPECT_NE(KyProjectileUtil::GetParticleManager(), nullptr);
    EXPECT_EQ(layers->GetLayerCount(), KyGameLayerManager::kLayerCount);

    // The test's own reference keeps the node alive past OnShutdown, so its parent can still be
    // read at the end.
    KySmartPointer<RecordingNode> node(new RecordingNode());
    ASSERT_TRUE(layers->AddToLayer(KyGameLayerManager::kLayerDefault, node.Get(), 0));
    KyGameManager::OnTick(1.0f / 60.0f);
    KyGameManager::OnTick(1.0f / 60.0f);
    EXPECT_EQ(node->m_ticks.load(), 2);
    // While any pause reason holds, the layers stand still.
    KyGameManager::GetInstance()->SetPauseReason(0x4, true);
    // The count stays at 2 here and goes to 3 after the reason is cleared, so a tick missed during
    // a pause is not made up later.
    KyGameManager::OnTick(1.0f / 60.0f);
    EXPECT_EQ(node->m_ticks.load(), 2);
    KyGameManager::GetInstance()->SetPauseReason(0x4, false);
    KyGameManager::OnTick(1.0f / 60.0f);
    EXPECT_EQ(node->m_ticks.load(), 3);

    KyGameManager::OnShutdown();
    // The manager object must still answer after OnShutdown.
    EXPECT_EQ(KyGameManager::GetInstance()->GetLayerManager(), nullptr);
    EXPECT_EQ(KyGameServices::Get().m_layerManager, nullptr);
    EXPECT_EQ(KyProjectileUtil::GetLayerManager(), nullptr);
    EXPECT_EQ(KyProjectileUtil::GetParticleManager(), nullptr);
    EXPECT_EQ(node->GetParent(), nullptr);
    KyGameManager::DestroyInstance();
    KyEntityMgr::DestroyInstance();
}
}  // namespace
