/*
 * Checks a label area that slides content too wide for its clip and leaves content that fits in
 * place. The marquee runs through states: a pause at the start, a slide, a pause at the end, then
 * a new measurement that begins the cycle again. Pauses are timed in seconds while the slide moves
 * by ticks, so the tests count ticks in each state. Offsets are measured from the centred
 * position, which is why they run from positive to negative.
 */
#include "engine/ui/KyMenuItemMarquee.h"

#include <gtest/gtest.h>

#include "engine/render/KyNullRenderContext.h"
#include "engine/render/KyRenderer.h"
#include "tests/engine/ui/KyMenuFontTestSupport.h"
#include "engine/ui/KyMenuItemView.h"
#include "tests/engine/ui/KyMenuTestSupport.h"

namespace
{
class KyMenuItemMarqueeTest : public KyMenuTest::MenuFixture
{
protected:
    void TearDown() override
    {
        if (m_item)
            m_item->Destroy();
        m_item = nullptr;
        KyMenuTestFonts::Release();
        MenuFixture::TearDown();
    }
    KyMenuItemMarquee* Make(float contentWidth, int32_t clipMode = 0)
    {
        KyMenuItemMarquee* marquee = new KyMenuItemMarquee(200.0f, 40.0f, clipMode);
        // m_item takes the marquee before the content is added, so TearDown destroys it whichever
        // way the test ends.
        m_item = marquee;
        marquee->SetContent(new KyMenuTest::CountingItem("content", contentWidth, 20.0f, false));
        return marquee;
    }
    // Ticks of 0.5 s until the state changes; their count.
    static int32_t TicksInState(KyMenuItemMarquee* marquee, float dt)
    {
        // The tick that changes the state is counted too. The limit of 10000 keeps a marquee that
        // never leaves its state from hanging the test.
        const int32_t state = marquee->GetState();
        int32_t ticks = 0;
        while (marquee->GetState() == state && ticks < 10000)
        {
            marquee->Tick(dt);
            ++ticks;
        }
        return ticks;
    }
    KySmartPointer<KyMenuItem> m_item;
};

TEST_F(KyMenuItemMarqueeTest, WideContentPausesSlidesOneUnitATickAndPausesAgain)
{
    // 292 + two margins of 4: 100 units wider than the clip.
    KyMenuItemMarquee* marquee = Make(292.0f);
    EXPECT_EQ(marquee->GetState(), KyMenuItemMarquee::kStatePauseStart);
    EXPECT_FLOAT_EQ(marquee->GetCurrentOffset(), 50.0f);
    // The overflow of 300 - 200 = 100 is split evenly around the centre, so the slide goes from 50
    // to -50.
    EXPECT_FLOAT_EQ(marquee->GetTargetOffset(), -50.0f);
    // The tick that ends the 2 s pause takes the first step of the slide.
    EXPECT_EQ(TicksInState(marquee, 0.5f), 4);
    EXPECT_EQ(marquee->GetState(), KyMenuItemMarquee::kStateSlide);
    EXPECT_FLOAT_EQ(marquee->GetCurrentOffset(), 49.0f);
    // The pause's last tick already moved from 50 to 49, which leaves 99 units, one for each tick.
    EXPECT_EQ(TicksInState(marquee, 0.5f), 99);  // one unit a tick, not a second
    EXPECT_FLOAT_EQ(marquee->GetCurrentOffset(), -50.0f);
    EXPECT_FLOAT_EQ(marquee->GetContainer()->GetPosition().x, -50.0f);
    EXPECT_EQ(TicksInState(marquee, 0.5f), 8);  // 4 s
    EXPECT_EQ(marquee->GetState(), KyMenuItemMarquee::kStateMeasure);
    marquee->Tick(0.5f);  // measured again: back at the start
    EXPECT_FLOAT_EQ(marquee->GetCurrentOffset(), 50.0f);
}

TEST_F(KyMenuItemMarqueeTest, ContentThatFitsIsPlacedByAlignmentAndNeverMoves)
{
    KyMenuItemMarquee* marquee = Make(100.0f);
    EXPECT_FLOAT_EQ(marquee->GetCurrentOffset(), 0.0f);
    // 30 ticks of 0.5 s are 15 s, far more than the pauses, so a wrongly started slide would show.
    for (int32_t i = 0; i < 30; ++i)
    {
        marquee->Tick(0.5f);
        EXPECT_FLOAT_EQ(marquee->GetCurrentOffset(), 0.0f);
    }
    marquee->SetAlignment(1);
    // The new alignment is checked after a restart, which places the content again. Half of the
    // 108 units minus half of the 200-unit clip gives -46 for one side, and the other side is its
    // mirror.
    marquee->Restart();
    EXPECT_FLOAT_EQ(marquee->GetCurrentOffset(), -46.0f);  // 108 / 2 - 100
    marquee->SetAlignment(2);
    marquee->Restart();
    EXPECT_FLOAT_EQ(marquee->GetCurrentOffset(), 46.0f);
}

TEST_F(KyMenuItemMarqueeTest, StencilModeWithoutStatesSelectsNoneAndStaysBalanced)
{
    KyMenuItemMarquee* marquee = Make(292.0f, 1);
    KyRenderer renderer;
    KyNullRenderContext context;
    // The depth is noted before rendering and compared afterwards, so a stencil state pushed
    // without a matching pop would be noticed.
    const int32_t depth = context.GetStencilStateDepth();
    marquee->Render(&renderer, &context);
    for (int32_t pass = 0; pass < 3; ++pass)
        EXPECT_EQ(marquee->GetStencilState(pass), -1);
    EXPECT_EQ(context.GetStencilStateDepth(), depth);
    EXPECT_TRUE(marquee->GetContainer()->IsVisible());
    // Clip mode 0 uses the scissor instead, which must be off again after rendering or it would
    // cut what is drawn next. This marquee is not in m_item, so the test destroys it itself.
    KyMenuItemMarquee* scissor = new KyMenuItemMarquee(200.0f, 40.0f, 0);
    scissor->Render(&renderer, &context);
    EXPECT_EQ(context.GetScissorState().m_enable, 0);
    scissor->Destroy();
}

TEST_F(KyMenuItemMarqueeTest, TheSameTextAgainDoesNotRestartTheLabel)
{
    KyMenuItemMarqueeLabel* label = new KyMenuItemMarqueeLabel(200.0f, 40.0f, 0);
    m_item = label;
    label->SetText("first");
    KyMenuItemMarquee* marquee = label->GetMarquee();
    ASSERT_EQ(marquee->GetState(), KyMenuItemMarquee::kStatePauseStart);
    // Three ticks use up 1.5 s of the 2 s pause. The fourth ends it only if setting the same text
    // left the clock alone; a restart would still show the starting pause.
    for (int32_t i = 0; i < 3; ++i)
        marquee->Tick(0.5f);
    label->SetText("first");
    marquee->Tick(0.5f);
    EXPECT_EQ(marquee->GetState(), KyMenuItemMarquee::kStatePauseEnd) << "the pause went on";
    label->SetText("second");
    EXPECT_EQ(marquee->GetState(), KyMenuItemMarquee::kStatePauseStart);
}
}  // namespace
