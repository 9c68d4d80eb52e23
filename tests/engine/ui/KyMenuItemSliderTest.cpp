/*
 * Checks a slider that turns held navigation, pointer positions and direct values into a number
 * within its range. The clip's "min" and "max" markers give the track, and the knob is placed
 * along it. Commit and drag-end callbacks append to vectors in the fixture, so a test can tell how
 * often each fired and with what value. Holding a direction means navigating before each tick; the
 * first tick without navigation ends the drag.
 */
#include "engine/ui/KyMenuItemSlider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderer.h"
#include "tests/engine/ui/KyMenuFontTestSupport.h"
#include "tests/engine/ui/KyMenuTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"

namespace
{
// A slider clip: a knob and the "min" and "max" markers 100 units apart.
class KyMenuItemSliderTest : public KyMenuTest::MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        m_clips.Init();
        m_clips.Sprite(30, 2);
        m_clips.Sprite(31, 1);
        m_clips.Sprite(40, 1, {{30, "knob", 50.0f, 0.0f}, {31, "min", 0.0f, 0.0f}, {31, "max", 100.0f, 0.0f}});
        m_clips.Export("slider", 40);
        KyMovieClipHandle::NewMovieClip(m_handle, "slider");
        // A failed assertion here keeps the test body from running, so Make can use the node
        // without checking it. TearDown still runs.
        ASSERT_NE(m_handle.Get(), nullptr);
    }
    void TearDown() override
    {
        // The slider goes first because it refers to the clip held by m_handle. Then the handle is
        // released and the finished nodes are processed, before the clip data is shut down.
        if (m_slider)
            m_slider->Destroy();
        m_slider = nullptr;
        m_handle.Release();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyMovieClipObject::ProcessFinishedNodes();
        m_clips.Shutdown();
        KyMenuTestFonts::Release();
        MenuFixture::TearDown();
    }
    KyMenuItemSlider* Make(bool withClip = true)
    {
        KyMovieClipObject* node = m_handle.Get();
        // Without a clip there are no markers to read, which gives a slider with no track.
        m_slider = new KyMenuItemSlider(withClip ? KyMovieClipRef(node->GetClip(), node) : KyMovieClipRef(), 0);
        m_slider->GetCommitListeners().Add(&Committed, this);
        m_slider->GetDragEndListeners().Add(&DragEnded, this);
        return m_slider.Get();
    }
    static void Committed(void* self, float value) { static_cast<KyMenuItemSliderTest*>(self)->m_commits.push_back(value); }
    static void DragEnded(void* self, float value) { static_cast<KyMenuItemSliderTest*>(self)->m_dragEnds.push_back(value); }
    // Right held for the ticks, then released.
    void HoldRight(KyMenuItemSlider* slider, int32_t ticks, float dt)
    {
        for (int32_t i = 0; i < ticks; ++i)
        {
            EXPECT_TRUE(slider->OnNavigate(0, 3));
            slider->Tick(dt);
        }
        // One more tick with no navigation before it acts as the release.
        slider->Tick(dt);
    }

    KyClipTestBuilder m_clips;
    KyMovieClipHandle m_handle;
    KySmartPointer<KyMenuItemSlider> m_slider;
    std::vector<float> m_commits;
    std::vector<float> m_dragEnds;
};

TEST_F(KyMenuItemSliderTest, NavigationMovesFiveRangesASecondThenEndsTheDrag)
{
    KyMenuItemSlider* slider = Make();
    EXPECT_FLOAT_EQ(slider->GetTrackStart(), 0.0f);
    EXPECT_FLOAT_EQ(slider->GetTrackEnd(), 100.0f);
    // Continuous commits are on unless switched off, as the next test shows. Off, the three moves
    // give a single commit when the drag ends.
    slider->SetFlag(KyMenuItemSlider::kFlagContinuous, false);
    slider->SetRange(0.0, 2.0);
    slider->SetValue(0.5f);
    HoldRight(slider, 3, 0.02f);  // 2 x 5 x 0.02 = 0.2 a tick
    // Three ticks of 0.2 on top of 0.5 give 1.1.
    EXPECT_NEAR(slider->GetValue(), 1.1f, 1e-5f);
    EXPECT_EQ(m_dragEnds.size(), 1u);
    ASSERT_EQ(m_commits.size(), 1u);
    EXPECT_NEAR(m_commits[0], 1.1f, 1e-5f);
    EXPECT_FLOAT_EQ(slider->GetKnob().GetX(), 55.0f);  // floor(1.1 / 2 x 100)
    EXPECT_FALSE(slider->OnNavigate(0, 0)) << "a horizontal slider leaves up and down";
}

TEST_F(KyMenuItemSliderTest, ContinuousSlidersCommitEveryChange)
{
    KyMenuItemSlider* slider = Make();
    slider->SetValue(0.5f);
    HoldRight(slider, 2, 0.01f);
    // Two moves make two commits; the release adds a drag end but no third commit.
    EXPECT_EQ(m_commits.size(), 2u);
    EXPECT_EQ(m_dragEnds.size(), 1u);
}

TEST_F(KyMenuItemSliderTest, NoTrackOrNoRangeIgnoresInput)
{
    KyMenuItemSlider* flat = Make(false);
    flat->SetValue(0.5f);
    HoldRight(flat, 3, 0.1f);
    EXPECT_FLOAT_EQ(flat->GetValue(), 0.5f);
    EXPECT_TRUE(m_commits.empty());
    // Make replaces m_slider, so the first slider is destroyed here; TearDown would see only the
    // second.
    flat->Destroy();

    KyMenuItemSlider* slider = Make();
    slider->SetRange(1.0, 1.0);
    // Both ends of the range are 1, so 3 is clamped to 1. The range is also a divisor when the
    // knob is placed, hence the check below that its position is finite.
    slider->SetValue(3.0f);
    HoldRight(slider, 3, 0.1f);
    EXPECT_FLOAT_EQ(slider->GetValue(), 1.0f);
    EXPECT_TRUE(std::isfinite(slider->GetKnob().GetX()));
    slider->SetFromPointer({500.0f, 0.0f});
    EXPECT_FLOAT_EQ(slider->GetValue(), 1.0f);
    // Both sliders write to the same vector, so this covers the one without a track as well.
    EXPECT_TRUE(m_commits.empty());
}

TEST_F(KyMenuItemSliderTest, ValueZeroDrawsNoFill)
{
    KyMenuItemSlider* slider = Make();
    KyRenderer renderer;
    KyRecordingRenderContext context;
    slider->SetValue(0.0f);
    slider->Render(&renderer, &context);
    EXPECT_TRUE(context.m_quads.empty());
    slider->SetValue(0.5f);
    slider->Render(&renderer, &context);
    // The context keeps adding quads across renders, so a count of 1 also confirms that the first
    // render drew none.
    ASSERT_EQ(context.m_quads.size(), 1u);
    // The fill covers half of the 100-unit track.
    EXPECT_FLOAT_EQ(context.m_quads[0].m_p[1].x - context.m_quads[0].m_p[0].x, 50.0f);
}
}  // namespace
