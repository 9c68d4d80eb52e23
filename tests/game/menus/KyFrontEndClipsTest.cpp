// The shipped clips of the prompt box, the text input panel, the player
// panels' places and the title logo, as the menus use them.
#include <gtest/gtest.h>

#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/menus/KyGameMenuItemPrompt.h"
#include "game/menus/KyGameMenuUtils.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"

namespace
{
// The empty subclass only gives these tests a suite name of their own; set-up and tear-down stay
// those of KyGlyphDataFixture.
class FrontEndClipsTest : public KyGlyphDataFixture
{
};

// Catches the prompt's answer through a plain function pointer and a self pointer. Heard casts
// self back unchecked, so the pointer handed over beside it must be an Answers that outlives the
// item's use of it.
struct Answers
{
    static void Heard(void* self, int32_t answer) { static_cast<Answers*>(self)->last = answer; }
    // Starts at a value the test does not expect, so the later check for 0 can pass only if Heard
    // has run.
    int32_t last = -100;
};
}  // namespace

TEST_F(FrontEndClipsTest, ThePromptBoxHasEveryPlaceTheItemUsesAndItsIntroHoldsBackALocalAnswer)
{
    KySmartPointer<KyGameMenuItemPrompt> item = new KyGameMenuItemPrompt(nullptr, nullptr, nullptr, 0.0f, 0.0f);
    KyMovieClipObject* root = item->GetRootClipItem()->GetClip();
    ASSERT_NE(root, nullptr) << "ui.prompt.large ships";
    KyMovieClipRef box = root->FindDescendantBySecondName("ui.prompt.largebox.anim");
    ASSERT_TRUE(box.IsValid());
    EXPECT_EQ(box.GetTotalFrames(), 11) << "one frame per prompt kind";
    // (The halo is the box's own, as tall as each kind's box.)
    for (const char* child : {"glow", "line1", "line2", "line3", "line4", "yes", "no", "cancel", "yestext", "notext",
                              "canceltext", "yeshitbox", "nohitbox", "cancelhitbox", "voteside1", "voteside2",
                              "voteside3", "promptoutline", "pausebgscroll", "afktimer", "dismisstimer", "p1ready",
                              "p2ready", "p3ready", "p4ready"})
        EXPECT_TRUE(box.GetChild(child).IsValid()) << child;
    EXPECT_EQ(box.GetChild("voteside1").GetTotalFrames(), 4);
    // A seat's mark: said yes, waiting or said no, nobody in the seat; with
    // the place of its glyph.
    for (int32_t seat = 0; seat < 4; ++seat)
    {
        KyMovieClipObject* mark = item->GetReadyUpClip(seat)->GetClip();
        ASSERT_NE(mark, nullptr) << "ui.readyup ships";
        EXPECT_EQ(mark->GetFrameCount(), 3u);
        EXPECT_TRUE(mark->GetChildByName("button").IsValid());
    }

    Answers answers;
    const char* lines[] = {"Are you sure?"};
    item->Setup(1, lines, false, &Answers::Heard, &answers, KyGameMenuItemPrompt::kButtonsOk, false, false);
    item->ApplySettings(nullptr);
    item->OnShow();
    // The intro needs frames to play: on a very short clip, holding back a press would prove
    // nothing.
    ASSERT_GT(root->GetFrameCount(), 6u);
    EXPECT_FALSE(item->IsIntroComplete()) << "the box is still growing";
    EXPECT_FALSE(item->AreButtonsShown());
    EXPECT_FALSE(item->OnAcceptSelection(0)) << "a local press during the intro is ignored";
    // Jumps to the end instead of playing the intro. Frames count from 1, so the frame count is
    // itself the last frame. The zero-second tick after it lets the item run once without moving
    // time on.
    root->GotoAndStop(root->GetFrameCount(), false);
    item->Tick(0.0f);
    EXPECT_TRUE(item->IsIntroComplete());
    EXPECT_TRUE(item->AreButtonsShown());
    // The very call that returned false before the jump now returns true.
    EXPECT_TRUE(item->OnAcceptSelection(0));
    // Runs a hundredth of a second past the closing time, so the check does not hang on an exact
    // float comparison.
    item->Tick(KyGameMenuItemPrompt::kCloseSeconds + 0.01f);
    EXPECT_EQ(answers.last, 0);
    item->Destroy();
}

TEST_F(FrontEndClipsTest, PlayerPanelsSitInTheirOrderAcrossTheScreen)
{
    KyGameMenuUtils::InitializePlayerSetupClipPositions();
    float place[3];
    // Centres of four columns 320 wide, x = 160 + 320 * i: the last is 160 + 960 = 1120, and the
    // four together span 1280.
    const float expectedX[] = {160.0f, 480.0f, 800.0f, 1120.0f};
    for (int32_t i = 0; i < 4; ++i)
    {
        KyGameMenuUtils::GetPlayerSetupClipPosition(i, place);
        EXPECT_FLOAT_EQ(place[0], expectedX[i]) << i;
        EXPECT_FLOAT_EQ(place[1], 360.0f) << i;
    }
    // Indexed by player and holding the place: player 0 sits in place 2 at x 800, player 1 in
    // place 0 at x 160.
    const int32_t order[] = {2, 0, 1, 3};
    for (int32_t player = 0; player < 4; ++player)
    {
        EXPECT_EQ(KyGameMenuUtils::GetPanelOrder(player), order[player]);
        KyGameMenuUtils::GetPlayerSetupClipPositionInOrder(player, place);
        EXPECT_FLOAT_EQ(place[0], expectedX[order[player]]) << player;
    }
    // A player past the last gets place 0, which is also player 1's true place, so the result
    // alone does not tell a bad index from a good one.
    EXPECT_EQ(KyGameMenuUtils::GetPanelOrder(4), 0);
    // The last pass of the loop left x at 1120, so a 0 here shows that the call writes the output
    // even for a bad player, and does not fall back to the first panel's 160.
    KyGameMenuUtils::GetPlayerSetupClipPositionInOrder(-1, place);
    EXPECT_EQ(place[0], 0.0f);
}

TEST_F(FrontEndClipsTest, TheTextInputPanelAndTheTitleLogoShip)
{
    KyMovieClipHandle panel;
    KyMovieClipHandle::NewMovieClip(panel, "ui.savename");
    ASSERT_NE(panel.Get(), nullptr);
    for (const char* child : {"instructions", "inputname_ul", "inputname_lr", "okprompt", "cancelprompt"})
        EXPECT_TRUE(panel.Get()->GetChildByName(child).IsValid()) << child;

    KyMovieClipHandle logo;
    KyMovieClipHandle::NewMovieClip(logo, "ui_logo");
    ASSERT_NE(logo.Get(), nullptr);
    EXPECT_TRUE(logo.Get()->GetChildByName("pressbuttons").IsValid());
    KyMovieClipRef holiday =
        logo.Get()->GetChildByName("logo").FindByPath("logoanimation.logotexture.marrowfall.holiday");
    EXPECT_TRUE(holiday.IsValid());
    EXPECT_GT(logo.Get()->GetFrameCount(), 1u) << "the title grows in";
}
