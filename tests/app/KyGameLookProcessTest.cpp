// What a player sees in a window: the program on a virtual display, driven by
// the keyboard through a script, its frames kept by look steps and read here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/KyLookSupport.h"

namespace
{
using KyLookSupport::Bar;
using KyLookSupport::Image;
using KyLookSupport::LookRun;

// The longest a windowed run may take on a loaded machine under the
// sanitizers; its steps' own time-outs count game time.
constexpr double kRunSeconds = 900.0;

// Every bar shows a label: pixels that stand out from its fill, lying inside
// it (clear of its left and right ends, so not cut by them), and the bar lies
// on the screen.
void ExpectLabelledBars(const Image& image, const std::string& look, size_t atLeast)
{
    const std::vector<Bar> bars = KyLookSupport::FindBars(image);
    EXPECT_GE(bars.size(), atLeast) << look << ": fewer buttons than it shows";
    for (const Bar& bar : bars)
    {
        const KyLookSupport::Box& box = bar.m_box;
        SCOPED_TRACE(look + ": the bar at " + std::to_string(box.m_left) + "," + std::to_string(box.m_top) + " (" +
                     std::to_string(box.Width()) + " x " + std::to_string(box.Height()) + ")");
        EXPECT_GE(bar.m_labelPixels, 40) << "no label is drawn in it";
        if (bar.m_labelPixels == 0)
            continue;
        EXPECT_GT(bar.m_label.m_left, box.m_left) << "its label runs past its left end";
        EXPECT_LT(bar.m_label.m_right, box.m_right) << "its label runs past its right end";
        EXPECT_GT(box.m_left, 0);
        EXPECT_GT(box.m_top, 0);
        EXPECT_LT(box.m_right, image.m_width);
        EXPECT_LT(box.m_bottom, image.m_height);
    }
}
}  // namespace

// The main menu's four choices and the online popup's choices each show their
// label inside the button, whichever has the focus.
TEST(KyGameLookTest, TheMenusButtonsShowTheirLabelsInsideThem)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const LookRun run = KyLookSupport::RunWindowedScript(folder.m_path, "menus",
                                                         "wait InitialInteractiveMenu 240\n"
                                                         "expect The first screen takes the players' presses 120\n"
                                                         "press keyboard select 6\n"
                                                         "wait MainMenu 120\n"
                                                         "idle 60\n"
                                                         "look main\n"
                                                         "press keyboard up 6\n"
                                                         "idle 10\n"
                                                         "look main_online\n"
                                                         "press keyboard select 6\n"
                                                         "wait OnlinePopupMenu 60\n"
                                                         "idle 60\n"
                                                         "look online\n",
                                                         kRunSeconds);
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    const struct
    {
        const char* look;
        size_t buttons;
    } kLooks[] = {{"main", 4}, {"main_online", 4}, {"online", 4}};
    for (const auto& look : kLooks)
    {
        Image image;
        ASSERT_TRUE(run.Look(look.look, image)) << look.look;
        ExpectLabelledBars(image, look.look, look.buttons);
    }
}
