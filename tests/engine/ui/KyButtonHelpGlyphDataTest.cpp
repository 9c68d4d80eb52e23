// The glyph animation of data/anim/ui has every frame label and child that the
// button-help glyph looks for.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyMenuItemInternalButton.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"


namespace
{
using KyButtonHelpGlyphDataTest = KyGlyphDataFixture;
}  // namespace

TEST_F(KyButtonHelpGlyphDataTest, TheGlyphClipHasEveryFamilyButtonAndChild)
{
    // Fatal, because every check below reads from this clip.
    ASSERT_TRUE(KyMovieClipHandle::IsExportedClip("ui.glyph"));
    KyButtonHelp* glyph = new KyButtonHelp();
    KyMovieClipObject* clip = glyph->GetGlyphClip();
    ASSERT_NE(clip, nullptr);
    // The range starts at -1, the pad type a binding without a pad carries, so that value needs a
    // frame of its own label too.
    for (int32_t padType = -1; padType <= 13; ++padType)
        EXPECT_TRUE(clip->HasFrameLabel(KyButtonHelp::GetPadTypeLabel(padType))) << padType;
    EXPECT_TRUE(clip->HasFrameLabel("keyboard"));
    EXPECT_TRUE(clip->HasFrameLabel("mouse"));

    const KyMovieClipRef device = clip->GetChildByName("device");
    ASSERT_TRUE(device.IsValid());
    // Each bit is one button mask, so bit 13 is the 0x2000 bound further down. Two pad types are
    // tried because the label is chosen by mask and type together.
    for (int32_t bit = 0; bit < 16; ++bit)
        for (int32_t padType : {1, 9})
            EXPECT_TRUE(device.HasFrameLabel(KyButtonHelp::GetPadButtonLabel(1u << bit, padType))) << bit;
    for (const char* label : {"ls_move", "rs_move", "left_button", "wheel_press", "right_button", "move", "wheel_up",
                              "wheel_down", "generic", "generic_red"})
        EXPECT_TRUE(device.HasFrameLabel(label)) << label;
    // Each key cap's wide frame follows it.
    EXPECT_EQ(device.GetFrameNumberFromLabel("generic_wide"), device.GetFrameNumberFromLabel("generic") + 1);
    EXPECT_EQ(device.GetFrameNumberFromLabel("generic_red_wide"), device.GetFrameNumberFromLabel("generic_red") + 1);
    EXPECT_TRUE(device.GetChild("textpos").IsValid());
    const KyMovieClipRef hold = clip->GetChildByName("hold");
    ASSERT_TRUE(hold.IsValid());
    // The internal button moves this ring between frames, so a single frame would not do.
    EXPECT_GT(hold.GetTotalFrames(), 1);
    EXPECT_FALSE(hold.IsVisible()) << "the hold ring starts hidden";

    // A pad binding shows its family's frame and its button's.
    KyButtonHelp::SetBindingLookup([](uint32_t, int32_t, int32_t, int32_t, KyButtonHelpBinding& out) {
        // The lambda captures nothing and can therefore be passed as a plain function. It gives
        // the same answer for every request.
        out.m_family = KyButtonHelpBinding::kPadButton;
        out.m_padType = 9;
        out.m_value = 0x2000;
        return true;
    });
    // The glyph was created before this lookup was set, so it first has to fetch the binding, and
    // only then can the frames be applied from it.
    ASSERT_TRUE(glyph->UpdateGlyph());
    ASSERT_TRUE(glyph->ApplyBindingFrames());
    // The two parts of the binding act on different clips: pad type 9 picks "switch" on the outer
    // clip, and 0x2000 picks "b" on its device child.
    EXPECT_TRUE(clip->IsCurrentFrameLabel("switch"));
    EXPECT_EQ(device.GetCurrentFrame(), device.GetFrameNumberFromLabel("b"));
    // The lookup is static, so it is cleared here and does not reach other tests.
    KyButtonHelp::SetBindingLookup(nullptr);
    glyph->Destroy();
}

namespace
{
using KyMenuItemInternalButtonTest = KyGlyphDataFixture;

// The first argument is the pointer given when the listener was added, here the test's own
// counter; each call adds one.
void KyInternalButtonStateShown(void* count, KyMenuItemInternalButton*) { ++*static_cast<int*>(count); }
}  // namespace

// An internal button drives a clip of another item's animation (here the glyph's hold ring).
TEST_F(KyMenuItemInternalButtonTest, DrivesTheReferencedClipsFrames)
{
    KyButtonHelp* glyph = new KyButtonHelp();
    KyMenuItemInternalButton* button = new KyMenuItemInternalButton();
    // The listener keeps this counter's address, so the counter has to outlive the button.
    int shown = 0;
    button->GetStateListeners().Add(&KyInternalButtonStateShown, &shown);
    // An empty reference is accepted: the label is hidden, and the state change that follows
    // reaches no listener because there is no clip to show it on.
    button->SetClipRef(KyMovieClipRef());
    EXPECT_FALSE(button->GetLabel()->IsVisible());
    button->SetVisualState(KyMenuItemButton::kStatePressed);
    EXPECT_EQ(shown, 0);

    const KyMovieClipRef hold = glyph->GetGlyphClip()->GetChildByName("hold");
    button->SetClipRef(hold);
    EXPECT_TRUE(button->GetLabel()->IsVisible());
    // These flags are worked out from the clip's frames when the reference is set, not given by
    // the caller.
    EXPECT_NE(button->GetButtonFlags() & KyMenuItemButton::kButtonHasFocusedFrame, 0);
    EXPECT_NE(button->GetButtonFlags() & KyMenuItemButton::kButtonHasDisabledFrame, 0);
    EXPECT_EQ(hold.GetCurrentFrame(), 1);
    button->SetVisualState(KyMenuItemButton::kStateFocused);
    // The clip starts on frame 1, and the focused state moves it to frame 3.
    EXPECT_EQ(hold.GetCurrentFrame(), 3);
    // Exactly one call: neither setting the clip nor the earlier change without a clip was
    // reported.
    EXPECT_EQ(shown, 1);
    button->ClearClipRef();
    // The flag goes with the clip, since it describes frames the button can no longer reach.
    EXPECT_EQ(button->GetButtonFlags() & KyMenuItemButton::kButtonHasFocusedFrame, 0);
    button->Destroy();
    glyph->Destroy();
}
