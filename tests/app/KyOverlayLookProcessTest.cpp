// The overlays a player reads over the node map and the prompts' boxes, in a
// window: one run from the first screen through the tutorial question and
// the map's how-to to a vote on the map, with a look at each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/KyLookSupport.h"

// A namespace of its own: the test programs are built as unity sources.
namespace KyOverlayLook
{
using KyLookSupport::Box;
using KyLookSupport::Image;
using KyLookSupport::LookRun;

constexpr double kOverlayRunSeconds = 900.0;

// The pixels of a box within `tolerance` of any of the colours.
long CountColours(const Image& image, const Box& box, std::initializer_list<uint32_t> colours, int tolerance)
{
    long count = 0;
    for (int y = std::max(0, box.m_top); y < std::min(image.m_height, box.m_bottom); ++y)
        for (int x = std::max(0, box.m_left); x < std::min(image.m_width, box.m_right); ++x)
        {
            const uint32_t rgb = image.At(x, y);
            for (uint32_t colour : colours)
                if (KyLookSupport::ColourDistance(rgb, colour) <= tolerance)
                {
                    ++count;
                    break;
                }
        }
    return count;
}

// The largest region of pixels near the colour.
KyLookSupport::Region LargestRegion(const Image& image, const Box& within, uint32_t colour, int tolerance)
{
    KyLookSupport::Region best;
    for (const KyLookSupport::Region& region : KyLookSupport::FindRegions(image, within, [&](uint32_t rgb) {
             return KyLookSupport::ColourDistance(rgb, colour) <= tolerance;
         }))
        if (region.m_pixels > best.m_pixels)
            best = region;
    return best;
}

// The mean colour of the pixels of a box, as 0xRRGGBB.
uint32_t MeanColour(const Image& image, const Box& box)
{
    long sums[3] = {}, count = 0;
    for (int y = std::max(0, box.m_top); y < std::min(image.m_height, box.m_bottom); ++y)
        for (int x = std::max(0, box.m_left); x < std::min(image.m_width, box.m_right); ++x)
        {
            const uint32_t rgb = image.At(x, y);
            sums[0] += (rgb >> 16) & 0xFF;
            sums[1] += (rgb >> 8) & 0xFF;
            sums[2] += rgb & 0xFF;
            ++count;
        }
    if (count == 0)
        return 0;
    return uint32_t(sums[0] / count) << 16 | uint32_t(sums[1] / count) << 8 | uint32_t(sums[2] / count);
}

// The seconds the player stands in the city shooting ahead (five taps a
// second), a look each second.
constexpr int kCitySeconds = 40;

// From the first screen (a new profile, Permakeep on the friendly
// difficulty) to the tutorial question, then past it to the node map's
// how-to, the map taking input, and a vote for the start block; then into
// the city past its two opening pages, where the player stands and shoots
// ahead.
std::string ScriptToTheMapsVote()
{
    std::string script = "wait InitialInteractiveMenu 240\n"
           "expect The first screen takes the players' presses 120\n"
           "press keyboard select 6\n"
           "wait MainMenu 120\n"
           "idle 30\n"
           "press keyboard select 6\n"
           "wait PlayerStagingMenu 60\n"
           "expect The save-slot list opens for user 0 120\n"
           "idle 30\n"
           "press keyboard select 6\n"
           "wait TextInputMenu 60\n"
           "idle 30\n"
           "press keyboard select 6\n"
           "wait PlayerStagingMenu 60\n"
           "idle 60\n"
           "press keyboard down 6\n"
           "idle 30\n"
           "press keyboard select 6\n"
           "idle 60\n"
           "press keyboard select 6\n"
           "expect User 0 takes panel 0 with a profile 120\n"
           "idle 90\n"
           "press keyboard leftbumper 6\n"
           "idle 40\n"
           "press keyboard select 6\n"
           "idle 40\n"
           "press keyboard down 6\n"
           "idle 10\n"
           "press keyboard select 6\n"
           "expect plays permadeath mode 0, difficulty category 0 30\n"
           "idle 60\n"
           "press keyboard select 6\n"
           "wait PromptMenu 120\n"
           "idle 60\n"
           "look tutorial\n"
           "press keyboard option 6\n"
           "wait NodeMapMenu 120\n"
           "wait PromptMenu 240\n"
           "idle 60\n"
           "look howto\n"
           "press keyboard select 6\n"
           "expect The node map takes the players' input 120\n"
           "idle 60\n"
           "look map\n"
           "press keyboard select 6\n"
           "idle 20\n"
           "look vote\n"
           "expect Created objective 300\n"
           "wait PromptMenu 240\n"
           "idle 120\n"
           "press keyboard select 6\n"
           "idle 120\n"
           "press keyboard select 6\n"
           "wait EmptyLowMenu 60\n";
    for (int second = 1; second <= kCitySeconds; ++second)
    {
        for (int tap = 0; tap < 5; ++tap)
            script += "press keyboard shoot 4\nidle 7\n";
        script += "look city" + std::to_string(second) + "\n";
    }
    return script;
}

// The one run the tests below read (its folder kept while they run).
struct SharedRun
{
    KyGameProcessSupport::TempFolder m_folder;
    LookRun m_run;
};

const SharedRun& MapsVoteRun()
{
    static const std::unique_ptr<SharedRun> run = [] {
        auto made = std::make_unique<SharedRun>();
        if (!made->m_folder.m_path.empty())
            made->m_run = KyLookSupport::RunWindowedScript(made->m_folder.m_path, "overlays", ScriptToTheMapsVote(),
                                                           kOverlayRunSeconds, KyLookSupport::DrawingOnlyLooks(),
                                                           KyGameProcessSupport::PlayBinary());
        return made;
    }();
    return *run;
}

// The node map's overlays stand clear of each other and of the map: the
// alert meter's gauge shows whole with the player's card under it, no block
// of the map lies under the screen's left column (the card's and the
// legend's), the HQ's name shows over its fortress, the start banner's words
// are light on its green, and the vote's countdown stands whole on the screen.
TEST(KyOverlayLookTest, TheNodeMapsPanelsStandClearOfTheMapAndOfEachOther)
{
    const SharedRun& shared = MapsVoteRun();
    ASSERT_FALSE(shared.m_folder.m_path.empty());
    const LookRun& run = shared.m_run;
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    for (const char* look : {"map", "vote"})
    {
        SCOPED_TRACE(look);
        Image image;
        ASSERT_TRUE(run.Look(look, image));
        // The gauge's ten bars (18 x 24 each, lit or not) under "City alert".
        const long gauge = CountColours(image, {80, 48, 298, 72},
                                        {0x2B2F38, 0xFFE14D, 0xFFCC3D, 0xFFB52E, 0xFF9E24, 0xFF871C, 0xFF6F16,
                                         0xFB5612, 0xF23E10, 0xE8270E, 0xDC120C},
                                        12);
        EXPECT_GE(gauge, 10 * 18 * 24 * 85 / 100) << "the alert meter's gauge is covered";
        // The card's name ("Player", white) in the column under the meter.
        EXPECT_GE(CountColours(image, {25, 90, 300, 140}, {0xFFFFFF}, 40), 150) << "no player's card under the meter";
        // The towers' blue and their windows' light, outside the legend's own icons.
        const long towers = CountColours(image, {0, 90, 300, 720}, {0x3D6FB6, 0xFFE9A8}, 16) -
                            CountColours(image, {30, 556, 182, 684}, {0x3D6FB6, 0xFFE9A8}, 16);
        EXPECT_LE(towers, 40) << "blocks of the map lie under the card's and the legend's column";
        EXPECT_GE(CountColours(image, {320, 180, 1230, 600}, {0x3D6FB6, 0xFFE9A8}, 16), 20000) << "the map is drawn";
        EXPECT_GE(CountColours(image, {300, 0, 1280, 200}, {0xF362FF}, 30), 300) << "the HQ's name does not show";
        // The start banner: the largest patch of its green, with light words in it.
        const KyLookSupport::Region banner = LargestRegion(image, {0, 0, image.m_width, image.m_height}, 0x1B5632, 10);
        ASSERT_GE(banner.m_pixels, 3000) << "the start banner";
        EXPECT_GE(CountColours(image, banner.m_box, {0xFFFFFF}, 50), 400) << "the banner's words do not stand out";
    }
    // The countdown's ring (its outline's purple, 74 pixels across) after the vote.
    Image vote;
    ASSERT_TRUE(run.Look("vote", vote));
    const KyLookSupport::Region ring = LargestRegion(vote, {0, 0, vote.m_width, vote.m_height}, 0xDD83FF, 12);
    ASSERT_GE(ring.m_pixels, 200) << "no countdown after the vote";
    EXPECT_GT(ring.m_box.m_left, 0);
    EXPECT_GT(ring.m_box.m_top, 0);
    EXPECT_LT(ring.m_box.m_right, vote.m_width);
    EXPECT_LT(ring.m_box.m_bottom, vote.m_height);
    EXPECT_NEAR(ring.m_box.Width(), ring.m_box.Height(), 4) << "the ring is cut (" << ring.m_box.m_left << ","
                                                          << ring.m_box.m_top << " " << ring.m_box.Width() << " x "
                                                          << ring.m_box.Height() << ")";
}

// The next mission's node map, after the shipped whole run's deck, once its
// camera has framed the start row (the map larger than the view): the start
// banner stands above the screen's strip of prompts (their key caps' tops 658
// pixels down), not over "C Guide".
TEST(KyOverlayLookTest, TheNextMissionsStartBannerStandsAboveThePromptStrip)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string shipped = KyGameProcessSupport::ReadFile(std::filesystem::path(KY_SOURCE_DIR) / "tests" / "app" /
                                                               "whole_run_one_player.script.txt");
    ASSERT_NE(shipped.find("expect Built node map 8 x 5"), std::string::npos) << "the shipped run reaches the next map";
    const LookRun run = KyLookSupport::RunWindowedScript(folder.m_path, "nextmap", shipped + "idle 300\nlook map2\n",
                                                         kOverlayRunSeconds, KyLookSupport::DrawingOnlyLooks(),
                                                         KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    Image map;
    ASSERT_TRUE(run.Look("map2", map));
    const KyLookSupport::Region banner = LargestRegion(map, {0, 0, map.m_width, map.m_height}, 0x1B5632, 10);
    ASSERT_GE(banner.m_pixels, 3000) << "the start banner";
    EXPECT_LE(banner.m_box.m_bottom, 656) << "the banner reaches " << banner.m_box.m_bottom << ", into the prompts' strip";
}

// A prompt's halo frames its box: 12 pixels outside the outline on each side
// the halo's purple tints the screen (against the screen 40 pixels out), on
// the tutorial question's tall box over the staging screen's plain backdrop.
TEST(KyOverlayLookTest, APromptsHaloFramesItsBoxOnEverySide)
{
    const SharedRun& shared = MapsVoteRun();
    ASSERT_FALSE(shared.m_folder.m_path.empty());
    const LookRun& run = shared.m_run;
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    for (const char* look : {"tutorial"})
    {
        SCOPED_TRACE(look);
        Image image;
        ASSERT_TRUE(run.Look(look, image));
        // The outline: the largest patch of its purple about the screen's middle.
        const KyLookSupport::Region outline = LargestRegion(image, {100, 120, 1180, 700}, 0xDD83FF, 10);
        ASSERT_GE(outline.m_pixels, 4000) << "no prompt box";
        const Box& box = outline.m_box;
        ASSERT_GE(box.Width(), 900);
        const int midX0 = box.m_left + box.Width() / 4, midX1 = box.m_right - box.Width() / 4;
        const int midY0 = box.m_top + box.Height() / 4, midY1 = box.m_bottom - box.Height() / 4;
        const struct
        {
            const char* side;
            Box near;
            Box far;
        } kSides[] = {
            {"top", {midX0, box.m_top - 14, midX1, box.m_top - 10}, {midX0, box.m_top - 42, midX1, box.m_top - 38}},
            {"bottom",
             {midX0, box.m_bottom + 10, midX1, box.m_bottom + 14},
             {midX0, box.m_bottom + 38, midX1, box.m_bottom + 42}},
            {"left", {box.m_left - 14, midY0, box.m_left - 10, midY1}, {box.m_left - 42, midY0, box.m_left - 38, midY1}},
            {"right",
             {box.m_right + 10, midY0, box.m_right + 14, midY1},
             {box.m_right + 38, midY0, box.m_right + 42, midY1}},
        };
        for (const auto& side : kSides)
        {
            const uint32_t nearColour = MeanColour(image, side.near), farColour = MeanColour(image, side.far);
            // The halo lightens red and blue more than green.
            const int red = int((nearColour >> 16) & 0xFF) - int((farColour >> 16) & 0xFF);
            const int blue = int(nearColour & 0xFF) - int(farColour & 0xFF);
            EXPECT_GE(std::min(red, blue), 20) << side.side << ": no halo beside the box";
        }
    }
}
// The general's band over the city (its dark blue, 640 x 120 about the
// screen's centre, his face at its left) says who speaks and what he says:
// light lettering right of his face on every look that shows the band. The
// player shoots the first ambush's grunts down from where he stands, and the
// general calls his men back.
TEST(KyOverlayLookTest, TheGeneralsBandOverTheCitySaysWhoSpeaksAndWhat)
{
    const SharedRun& shared = MapsVoteRun();
    ASSERT_FALSE(shared.m_folder.m_path.empty());
    const LookRun& run = shared.m_run;
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    int shown = 0;
    for (int second = 1; second <= kCitySeconds; ++second)
    {
        const std::string look = "city" + std::to_string(second);
        Image image;
        if (!run.Look(look, image))
            break;
        if (CountColours(image, {330, 304, 950, 416}, {0x182030, 0xE03030}, 3) < 40000)
            continue;
        ++shown;
        EXPECT_GE(CountColours(image, {450, 310, 950, 410}, {0xFFFFFF}, 50), 500)
            << look << ": the general's band shows no words";
    }
    EXPECT_GT(shown, 0) << "the general did not show in " << kCitySeconds << " seconds in the city\n"
                        << run.m_output;
}
}  // namespace KyOverlayLook
