// The remembered frame of a HUD clip, on the objective bar's shipped digit
// clips (ten frames): a repeated send is skipped only while it would change
// nothing, and every send that would change something still happens.
#include <gtest/gtest.h>

#include <functional>

#include "game/mission/hud/KyHudShownFrame.h"
#include "tests/game/mission/hud/KyLevelHudTestSupport.h"

using KyLevelHudTest::HudFixture;

namespace
{
class HudShownFrameTest : public HudFixture
{
public:
    KyMovieClipRef Digit() const { return BarChild("hourtens"); }
    KyMovieClipRef OtherDigit() const { return BarChild("minones"); }
};
}  // namespace

TEST_F(HudShownFrameTest, ARepeatedSendIsSkippedOnlyWhileItWouldChangeNothing)
{
    ASSERT_TRUE(Digit().IsValid());
    ASSERT_EQ(Digit().GetTotalFrames(), 10);
    const struct
    {
        const char* what;
        uint16_t first;
        std::function<void(HudShownFrameTest&, KyHudShownFrame&)> between;
        uint16_t second;
        bool sent;
        uint16_t shown;
    } cases[] = {
        {"the same frame again", 4, nullptr, 4, false, 4},
        {"another frame", 4, nullptr, 5, true, 5},
        {"0 after the last frame (0 means the last)", 10, nullptr, 0, false, 10},
        {"the last after 0", 0, nullptr, 10, false, 10},
        {"past the last after the last (clamped)", 10, nullptr, 40, false, 10},
        {"the same frame after the clip was jumped elsewhere", 4,
         [](HudShownFrameTest& t, KyHudShownFrame&) { t.Digit().GotoFrame(7, true); }, 4, true, 4},
        {"the same frame after the clip was set playing", 4,
         [](HudShownFrameTest& t, KyHudShownFrame&) { t.Digit().Play(); }, 4, true, 4},
        {"the same frame after the clip was jumped and set playing", 4,
         [](HudShownFrameTest& t, KyHudShownFrame&) { t.Digit().GotoAndPlay(4); }, 4, true, 4},
        {"the same frame after a send was forgotten", 4,
         [](HudShownFrameTest&, KyHudShownFrame& memo) { memo.Forget(); }, 4, true, 4},
        {"the same frame after another clip was sent", 4,
         [](HudShownFrameTest& t, KyHudShownFrame& memo) { memo.Goto(t.OtherDigit(), 4); }, 4, true, 4},
    };
    for (const auto& c : cases)
    {
        Digit().GotoFrame(1, true);
        KyHudShownFrame memo;
        EXPECT_TRUE(memo.Goto(Digit(), c.first)) << c.what << ": the first send always goes";
        if (c.between)
            c.between(*this, memo);
        EXPECT_EQ(memo.Goto(Digit(), c.second), c.sent) << c.what;
        EXPECT_EQ(Digit().GetCurrentFrame(), c.shown) << c.what;
        EXPECT_FALSE(Digit().IsPlaying()) << c.what << ": stopped after the send, made or skipped";
    }
    KyHudShownFrame memo;
    EXPECT_FALSE(memo.Goto(KyMovieClipRef(), 3)) << "no clip, nothing sent";
    EXPECT_TRUE(memo.Goto(Digit(), 3)) << "an empty clip is not remembered";
}

// A clip that another jump left on the frame asked for (its nested clips
// still playing) is sent all the same: only the memo's own send stopped them.
TEST_F(HudShownFrameTest, AFrameReachedByAnotherJumpIsSentAgain)
{
    KyMovieClipHandle panel;
    KyMovieClipHandle::NewMovieClip(panel, "hud.playerhud");
    ASSERT_NE(panel.Get(), nullptr);
    KyMovieClipRef bar = panel.Get()->GetChildByPath("phud.stasis.difficultybar");
    KyMovieClipRef icon = bar.GetChild("icon");
    ASSERT_TRUE(icon.IsValid());
    ASSERT_GE(bar.GetTotalFrames(), 2);
    KyHudShownFrame memo;
    memo.Goto(bar, 1);
    bar.GotoFrame(2, false);
    icon = bar.GetChild("icon");
    icon.Play();
    EXPECT_TRUE(memo.Goto(bar, 2));
    EXPECT_FALSE(icon.IsPlaying()) << "stopped with its parent's send";
    panel.Release();
}

// A send to a label: skipped for the same key while the clip stands on the
// frame the label sent it to.
TEST_F(HudShownFrameTest, ALabelSendIsSkippedForTheSameKeyOnTheSameFrame)
{
    KyMovieClipRef digit = Digit();
    KyHudShownFrame memo;
    EXPECT_FALSE(memo.ShowsLabel(digit, 1)) << "nothing sent yet";
    EXPECT_TRUE(memo.GotoLabel(digit, "no such label", 1));
    EXPECT_EQ(digit.GetCurrentFrame(), 10) << "a missing label means the last frame";
    EXPECT_TRUE(memo.ShowsLabel(digit, 1));
    EXPECT_FALSE(memo.GotoLabel(digit, "no such label", 1));
    EXPECT_FALSE(memo.ShowsLabel(digit, 2)) << "another key";
    EXPECT_FALSE(memo.ShowsLabel(OtherDigit(), 1)) << "another clip";
    digit.GotoFrame(3, true);
    EXPECT_FALSE(memo.ShowsLabel(digit, 1)) << "moved since";
    EXPECT_TRUE(memo.GotoLabel(digit, "no such label", 1));
    EXPECT_EQ(digit.GetCurrentFrame(), 10);
    memo.Goto(digit, 10);
    EXPECT_FALSE(memo.ShowsLabel(digit, 1)) << "a frame send is no label send";
}
