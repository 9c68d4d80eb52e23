// The developer's test scene under "TestMenu" in the running game: its nodes
// stand on the game layer while it is open, the camera sways, and leaving it
// takes every node off the layer again, however often it is opened.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/core/KySmartPointer.h"
#include "engine/entity/KyEntity.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyLayer.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/ui/KyMenuManager.h"
#include "game/camera/KyGameCameraManager.h"
#include "game/components/KyGameLayerManager.h"
#include "game/flow/KyGameManager.h"
#include "game/menus/KyTestMenu.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
class KyTestMenuFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    void Ticks(int count)
    {
        RunPlayedTicksUntil([] { return false; }, count);
    }
};

TEST_F(KyTestMenuFlowTest, TheSceneStandsOnItsLayerWhileOpenAndLeavesItEachTime)
{
    ASSERT_TRUE(m_start.RunToFrontEnd());
    KyMenuManager* menus = KyMenuManager::GetInstance();
    auto* test = dynamic_cast<KyTestMenu*>(menus->FindRegisteredMenu("TestMenu"));
    ASSERT_NE(test, nullptr) << "registered under its name";
    ASSERT_TRUE(KyMovieClipHandle::IsExportedClip("test.duvev"));
    ASSERT_TRUE(KyMovieClipHandle::IsExportedClip("ui.readyup"));
    KyLayer* layer = m_game->GetLayerManager()->GetLayer(KyTestMenu::kSceneLayer);
    ASSERT_NE(layer, nullptr);
    KyCameraOrthographic* camera = m_game->GetCameraManager()->GetCamera(0);
    for (int round = 0; round < 2; ++round)
    {
        menus->PushMenu("TestMenu");
        Ticks(30);
        ASSERT_TRUE(menus->IsMenuActive("TestMenu"));
        // Two alien clips, two ready marks, a row of ten, the scissored
        // object and ten tinted objects.
        std::vector<KySmartPointer<KyEntity>> nodes(test->GetSceneNodes().begin(), test->GetSceneNodes().end());
        ASSERT_EQ(nodes.size(), 25u) << round;
        for (const auto& node : nodes)
            EXPECT_EQ(node->GetParent(), layer) << round;
        EXPECT_GT(test->GetElapsed(), 0.4f);
        if (camera != nullptr)
        {
            EXPECT_NEAR(camera->GetPositionX(), std::sin(test->GetElapsed()) * 100.0f, 0.5f) << "the camera sways";
        }
        menus->RemoveMenu("TestMenu");
        Ticks(2);
        EXPECT_TRUE(test->GetSceneNodes().empty()) << round;
        for (const auto& node : nodes)
            EXPECT_EQ(node->GetParent(), nullptr) << "left the layer, round " << round;
    }
}
}  // namespace
