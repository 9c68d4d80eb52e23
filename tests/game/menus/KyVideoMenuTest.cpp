#include "game/menus/KyVideoMenu.h"
#include "game/menus/KyEmptyMenu.h"

#include <gtest/gtest.h>

#include "engine/ui/KyMenuItemVideo.h"
#include "engine/ui/KyMenuManager.h"
#include "tests/engine/ui/KyVideoTestSupport.h"

namespace
{
class KyVideoMenuTest : public KyMenuTest::VideoFixture
{
protected:
    void SetUp() override
    {
        VideoFixture::SetUp();
        KyVideoManager* videos = KyVideoManager::GetInstance();
        ASSERT_TRUE(videos->Initialize(nullptr));
        ASSERT_TRUE(videos->AddVideoMetadata("intro", "video\\intro.bk2", false));
        m_menus = KyMenuManager::GetInstance();
        // The layer's root, as the game registers it first.
        ASSERT_TRUE(m_menus->RegisterMenu("EmptyLowMenu", new KyEmptyMenu(nullptr, nullptr), 0));
        m_menu = new KyVideoMenu(nullptr, nullptr, m_menus);
        ASSERT_TRUE(m_menus->RegisterMenu("VideoMenu", m_menu, 0));
    }
    void TearDown() override
    {
        KyMenuManager::DestroyInstance();
        VideoFixture::TearDown();
    }
    void Show(const char* video, bool skippable = true)
    {
        KyVideoMenuRequest request;
        request.m_videoName = video;
        request.m_skippable = skippable;
        request.m_stopAudio = false;
        request.m_onFinished = &Heard;
        request.m_onFinishedContext = this;
        m_menu->SetRequest(request);
        m_menus->PushMenu("VideoMenu");
    }
    void Tick(float dt)
    {
        KyVideoManager::GetInstance()->Update(dt);
        m_menus->Tick(dt);
    }
    static void Heard(void* self) { ++static_cast<KyVideoMenuTest*>(self)->m_heard; }

    KyMenuManager* m_menus = nullptr;
    KyVideoMenu* m_menu = nullptr;
    int m_heard = 0;
};

TEST_F(KyVideoMenuTest, AVideoThatCannotPlayClosesTheMenuOnItsFirstTick)
{
    Show("no_such_video");
    ASSERT_TRUE(m_menus->IsMenuActive("VideoMenu"));
    Tick(0.1f);
    Tick(0.1f);
    EXPECT_FALSE(m_menus->IsMenuActive("VideoMenu")) << "a level waiting for the menu would wait forever";
    EXPECT_EQ(m_heard, 0);
    EXPECT_TRUE(m_menu->GetRequest().m_videoName.IsEmpty()) << "the default request is back";
}

TEST_F(KyVideoMenuTest, TheVideoPlaysUntilEveryLocalUserHoldsSelectUnlessItCannotBeSkipped)
{
    Show("intro", false);
    Tick(0.1f);
    ASSERT_TRUE(m_menus->IsMenuActive("VideoMenu"));
    ASSERT_NE(m_menu->GetVideoItem(), nullptr);
    EXPECT_EQ(m_menu->GetVideoItem()->GetPlaybackState(), 0) << "playing";
    EXPECT_EQ(m_heard, 1) << "the request's callback hears the video's event";
    EXPECT_TRUE(m_menu->OnHoldSelectComplete(0));
    Tick(0.1f);
    EXPECT_TRUE(m_menus->IsMenuActive("VideoMenu")) << "this video cannot be skipped";
    m_menu->Stop();
    Tick(0.1f);
    EXPECT_FALSE(m_menus->IsMenuActive("VideoMenu"));

    Show("intro");
    Tick(0.1f);
    ASSERT_TRUE(m_menus->IsMenuActive("VideoMenu"));
    EXPECT_TRUE(m_menu->OnHoldLeftMouseButtonComplete(0));
    Tick(0.1f);
    EXPECT_FALSE(m_menus->IsMenuActive("VideoMenu"));
    EXPECT_EQ(m_menu->GetVideoItem(), nullptr) << "the video went with the menu";
}
}  // namespace
