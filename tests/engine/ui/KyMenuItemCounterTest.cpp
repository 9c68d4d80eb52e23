/*
 * Checks a two-digit countdown drawn by a clip whose "tens" and "ones" children each show a digit
 * by standing on a frame. One test feeds values straight to the digits, and the other runs a timer
 * and lets the counter's tick read it. The clip exists only while there is time to show, so the
 * tests look for it before reading frames.
 */
#include "engine/ui/KyMenuItemCounter.h"

#include <gtest/gtest.h>

#include "engine/core/KyGameTimerManager.h"
#include "engine/render/KyMovieClipObject.h"
#include "tests/engine/ui/KyMenuTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"

namespace
{
class KyMenuItemCounterTest : public KyMenuTest::MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        m_clips.Init();
        m_clips.Sprite(10, 10);  // a digit: 1-9 on frames 1-9, 0 on frame 10
        m_clips.Sprite(20, 1, {{10, "ones"}, {10, "tens"}});
        m_clips.Export("digits", 20);
        m_counter = new KyMenuItemCounter();
        m_counter->SetClip("digits", 1);
    }
    void TearDown() override
    {
        // The counter is destroyed and its reference dropped before pending entities and finished
        // nodes are processed; the clip data they may use is shut down only after that.
        m_counter->Destroy();
        m_counter = nullptr;
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyMovieClipObject::ProcessFinishedNodes();
        m_clips.Shutdown();
        KyGameTimerManager::DestroyInstance();
        MenuFixture::TearDown();
    }
    uint16_t Frame(const char* child) const
    {
        // Returns 0 when there is no clip, which cannot be mistaken for a digit because the frames
        // count from 1.
        KyMovieClipObject* clip = m_counter->GetDigits().GetClip();
        return clip != nullptr ? clip->GetChildByName(child).GetCurrentFrame() : 0;
    }

    KyClipTestBuilder m_clips;
    KySmartPointer<KyMenuItemCounter> m_counter;
};

TEST_F(KyMenuItemCounterTest, ShowsTheLastTwoDigitsOfTheRemainingTime)
{
    EXPECT_FALSE(m_counter->IsVisible());
    struct Case
    {
        float value;
        uint16_t tens;
        uint16_t ones;
    };
    // Frame 10 is the digit 0 (the last frame).
    const Case cases[] = {{12.7f, 1, 2}, {7.9f, 10, 7}, {123.0f, 2, 3}, {-5.0f, 10, 10}};
    for (const Case& c : cases)
    {
        m_counter->GetDigits().Update(c.value, 10.0f, nullptr, m_counter.Get());
        EXPECT_EQ(Frame("tens"), c.tens) << c.value;
        EXPECT_EQ(Frame("ones"), c.ones) << c.value;
    }
    EXPECT_EQ(m_counter->GetDigits().GetClip()->GetParent(), m_counter.Get());
}

TEST_F(KyMenuItemCounterTest, FollowsItsTimerAndDropsTheClipWhenItStops)
{
    KySmartPointer<KyGameTimer> timer = KyGameTimerManager::GetInstance()->AddTimer(30.0f, nullptr, nullptr);
    m_counter->SetTimer(timer.Get());
    // The timer has to advance before the counter ticks, since the counter takes the time from it:
    // 30 - 4.5 = 25.5 shows as 25. The counter's own step can therefore be 0.
    KyGameTimerManager::GetInstance()->Tick(4.5f);
    m_counter->Tick(0.0f);
    ASSERT_NE(m_counter->GetDigits().GetClip(), nullptr);
    EXPECT_EQ(Frame("tens"), 2);
    EXPECT_EQ(Frame("ones"), 5);
    timer->Stop();
    // Stopping the timer does not remove the clip by itself in this test; the next tick is what is
    // checked for noticing it.
    m_counter->Tick(0.0f);
    EXPECT_EQ(m_counter->GetDigits().GetClip(), nullptr);
    timer->Start(30.0f);
    m_counter->SetTimeOffset(30.0f);  // the period minus the offset is not positive
    m_counter->Tick(0.0f);
    EXPECT_EQ(m_counter->GetDigits().GetClip(), nullptr);
    m_counter->SetTimeOffset(0.0f);
    // With the offset back at 0 the full 30 s remain, so this tick makes a clip again.
    m_counter->Tick(0.0f);
    EXPECT_NE(m_counter->GetDigits().GetClip(), nullptr);
}
}  // namespace
