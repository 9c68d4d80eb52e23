/*
 * Follows a video item from having no manager, through a manager that cannot play yet, to a
 * running and a stopped playback. RegisterCallback starts the playback and returns its id, which
 * the item then uses to pick its own events out of those it is sent.
 */
#include "engine/ui/KyMenuItemVideo.h"

#include <gtest/gtest.h>

#include "engine/media/KyVideoManager.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/media/PlatformVideo.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "platform/gfx/PlatformGfxNullSystem.h"
#include "tests/engine/ui/KyVideoTestSupport.h"

namespace
{
class KyMenuItemVideoTest : public KyMenuTest::VideoFixture
{
protected:
    void TearDown() override
    {
        // The item goes before the base fixture is torn down.
        if (m_item)
            m_item->Destroy();
        m_item = nullptr;
        VideoFixture::TearDown();
    }
    static void Heard(void* self) { ++static_cast<KyMenuItemVideoTest*>(self)->m_events; }

    KySmartPointer<KyMenuItemVideo> m_item;
    int m_events = 0;
};

TEST_F(KyMenuItemVideoTest, WithoutAManagerEverythingAnswersNone)
{
    m_item = new KyMenuItemVideo(64.0f, 32.0f, "clip", "");
    EXPECT_EQ(m_item->RegisterCallback(1.0f, 0), 0);
    EXPECT_EQ(m_item->GetPlaybackState(), -1);
    EXPECT_FLOAT_EQ(m_item->GetPosition(), 0.0f);
}

TEST_F(KyMenuItemVideoTest, PlaysHearsItsOwnEventsAndStops)
{
    KyVideoManager* videos = KyVideoManager::GetInstance();
    // A manager without a back end cannot play.
    m_item = new KyMenuItemVideo(64.0f, 32.0f, "clip", "");
    // The answer tells the cases apart: 0 without a manager, -1 when the manager cannot play.
    EXPECT_EQ(m_item->RegisterCallback(1.0f, 0), -1);

    ASSERT_TRUE(videos->Initialize(nullptr));
    ASSERT_TRUE(videos->AddVideoMetadata("clip", "video\\intro.bk2", false));
    m_item->GetVideoEventListeners().Add(&Heard, this);
    const int32_t id = m_item->RegisterCallback(1.0f, 0);
    ASSERT_GE(id, 0);
    EXPECT_EQ(m_item->RegisterCallback(1.0f, 0), 0) << "already playing";
    videos->Update(0.1f);
    EXPECT_EQ(m_item->GetPlaybackState(), 0);
    EXPECT_EQ(m_events, 1) << "the back end's first-frame event of the playback";
    // An event with another playback's id is ignored; the same call with the item's own id reaches
    // the listener.
    m_item->OnVideoEvent(id + 1);
    EXPECT_EQ(m_events, 1);
    m_item->OnVideoEvent(id);
    EXPECT_EQ(m_events, 2);
    m_item->Stop();
    EXPECT_EQ(m_item->GetPlaybackState(), -1);
    // Stopping gives the id up too, so the item no longer names a playback.
    EXPECT_EQ(m_item->GetPlaybackId(), -1);
}
}  // namespace
