// The compass as a player sees it in a window: the shipped city on friendly,
// its objectives as they come, and the arrow that shows where the beacon to
// defend stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/KyLookSupport.h"

namespace
{
using KyLookSupport::Box;
using KyLookSupport::Image;
using KyLookSupport::LookRun;
using KyLookSupport::Region;

constexpr double kCompassRunSeconds = 900.0;
// The arrow's disc and pointer are drawn in one flat colour.
constexpr uint32_t kCompassArrowColour = 0xFFB020;

// One compass arrow in a band of the screen: its disc (the largest region of
// the arrow's colour) and its pointer (the next, outside the disc's dark edge).
struct CompassLookArrow
{
    bool found = false;
    Box disc;
    Box pointer;
};

CompassLookArrow FindCompassArrow(const Image& image, const Box& band)
{
    std::vector<Region> regions = KyLookSupport::FindRegions(
        image, band, [](uint32_t rgb) { return KyLookSupport::ColourDistance(rgb, kCompassArrowColour) <= 12; });
    std::sort(regions.begin(), regions.end(), [](const Region& a, const Region& b) { return a.m_pixels > b.m_pixels; });
    CompassLookArrow arrow;
    if (regions.size() < 2 || regions[0].m_pixels < 200 || regions[1].m_pixels < 30)
        return arrow;
    arrow.found = true;
    arrow.disc = regions[0].m_box;
    arrow.pointer = regions[1].m_box;
    return arrow;
}

// The shipped city script's steps from the first screen into the city, up to
// the level's first frame of play; empty when the script no longer gets there.
std::string CompassCityStart()
{
    const std::string shipped = KyGameProcessSupport::ReadFile(std::filesystem::path(KY_SOURCE_DIR) / "tests" / "app" /
                                                               "city_shop_one_player.script.txt");
    const std::string start = "wait EmptyLowMenu 60\n";
    const size_t level = shipped.find(start);
    return level == std::string::npos ? std::string() : shipped.substr(0, level) + start;
}

}  // namespace

// Into the city on friendly under seed 1: the grunts' objective runs out and
// the beacon to defend is placed some way to one side of the player (the
// street wraps, so the arrow, not the beacon's x, tells which: a first run
// looks). The arrow then stands at the screen's edge on that side, pointing
// that way; the player walks that way past the beacon, and the arrow comes to
// stand at the other edge, pointing back.
// (Without the arrow drawn, or drawn on the wrong side, or not turning, the
// edge bands show no disc of its colour with its pointer on that side.)
TEST(KyGameLookTest, TheCompassArrowStandsAtTheEdgeOnTheBeaconsSideAndTurnsOncePassed)
{
    const std::string intoTheCity = CompassCityStart();
    ASSERT_FALSE(intoTheCity.empty()) << "the shipped script reaches the level";
    const std::string toTheBeacon = intoTheCity + "expect The object to defend is placed 150\nidle 150\nlook before\n";
    // The bands along the sides, between the objective panel and the player panels.
    const Box left{0, 170, 140, 600};
    const Box right{1140, 170, 1280, 600};
    // An arrow at one edge alone, its pointer outside its disc on that side.
    const auto expectArrowAt = [&](const Image& image, bool atLeft) {
        const CompassLookArrow there = FindCompassArrow(image, atLeft ? left : right);
        const CompassLookArrow other = FindCompassArrow(image, atLeft ? right : left);
        EXPECT_TRUE(there.found) << "no compass arrow at the " << (atLeft ? "left" : "right") << " edge";
        EXPECT_FALSE(other.found) << "an arrow at the other edge";
        if (!there.found)
            return;
        EXPECT_GE(there.disc.Width(), 18) << "the disc";
        if (atLeft)
            EXPECT_LT(there.pointer.CentreX(), there.disc.m_left + 4) << "the pointer points left";
        else
            EXPECT_GT(there.pointer.CentreX(), there.disc.m_right - 4) << "the pointer points right";
    };

    // The same seed places the beacon at the same place on every run.
    KyGameProcessSupport::TempFolder firstFolder;
    ASSERT_FALSE(firstFolder.m_path.empty());
    const LookRun first = KyLookSupport::RunWindowedScript(firstFolder.m_path, "compass-place", toTheBeacon,
                                                           kCompassRunSeconds,
                                                           KyLookSupport::DrawingOnlyLooks({"--seed", "1"}),
                                                           KyGameProcessSupport::PlayBinary());
    if (!first.m_skip.empty())
        GTEST_SKIP() << first.m_skip;
    ASSERT_EQ(first.m_status, 0) << first.m_output;
    Image before;
    ASSERT_TRUE(first.Look("before", before));
    const bool atLeft = FindCompassArrow(before, left).found;
    ASSERT_TRUE(atLeft || FindCompassArrow(before, right).found) << "no compass arrow at either edge";
    {
        SCOPED_TRACE("before");
        expectArrowAt(before, atLeft);
    }

    // Walking that way, a look every second until the arrow has turned.
    constexpr int kWalkLooks = 16;
    const std::string way = atLeft ? "left" : "right";
    std::string script = toTheBeacon + "hold keyboard " + way + "\n";
    for (int i = 0; i < kWalkLooks; ++i)
        script += "idle 60\nlook walk" + std::to_string(i) + "\n";
    script += "release keyboard " + way + "\n";
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const LookRun run = KyLookSupport::RunWindowedScript(folder.m_path, "compass", script, kCompassRunSeconds,
                                                         KyLookSupport::DrawingOnlyLooks({"--seed", "1"}),
                                                         KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    int turnedAt = -1;
    for (int i = 0; i < kWalkLooks && turnedAt < 0; ++i)
    {
        Image image;
        ASSERT_TRUE(run.Look("walk" + std::to_string(i), image));
        if (FindCompassArrow(image, atLeft ? right : left).found && !FindCompassArrow(image, atLeft ? left : right).found)
        {
            turnedAt = i;
            SCOPED_TRACE("passed");
            expectArrowAt(image, !atLeft);
        }
    }
    EXPECT_GE(turnedAt, 1) << "the arrow stood at the other edge before the player could pass the beacon";
    EXPECT_GE(turnedAt, 0) << "the arrow never turned in " << kWalkLooks << " s of walking " << way;
}

// The objective panel in Portuguese, the shipped language whose objective
// titles run longest: the city's first title ("Elimine 8 agentes") is drawn
// in the panel's own language, one line of white letters centred on the
// panel, inside its backing at 1280 x 720, with the counter row of its eight
// kills under it. (Without the title drawn, or drawn past the backing's
// edges, the band of the title shows no letters there, or letters outside.)
TEST(KyGameLookTest, TheObjectivePanelReadsInsideItsBackingInTheLongestLanguage)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string intoTheCity = CompassCityStart();
    ASSERT_FALSE(intoTheCity.empty()) << "the shipped script reaches the level";
    const std::string script = intoTheCity + "idle 120\nlook panel\n";
    const LookRun run = KyLookSupport::RunWindowedScript(
        folder.m_path, "panel", script, kCompassRunSeconds, KyLookSupport::DrawingOnlyLooks({"--seed", "1"}),
        KyGameProcessSupport::PlayBinary(), {"LC_ALL", "LC_MESSAGES", "LANG=pt_BR.UTF-8"});
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    Image image;
    ASSERT_TRUE(run.Look("panel", image));
    // The panel's backing spans x 440 to 840 and y 110 to 170; the title's
    // line lies on its upper half.
    const auto white = [](uint32_t rgb) { return KyLookSupport::ColourDistance(rgb, 0xFFFFFF) <= 40; };
    std::vector<Region> letters = KyLookSupport::FindRegions(image, Box{440, 112, 840, 146}, white);
    ASSERT_GE(letters.size(), 8u) << "the title's letters";
    Box line = letters.front().m_box;
    for (const Region& r : letters)
    {
        line.m_left = std::min(line.m_left, r.m_box.m_left);
        line.m_right = std::max(line.m_right, r.m_box.m_right);
        line.m_top = std::min(line.m_top, r.m_box.m_top);
        line.m_bottom = std::max(line.m_bottom, r.m_box.m_bottom);
    }
    // "Elimine 8 agentes" is some 150 pixels wide, "Kill 8 agents" some 105.
    EXPECT_GE(line.Width(), 135) << "the Portuguese title";
    EXPECT_LE(line.Width(), 175) << "the Portuguese title";
    EXPECT_LE(std::abs(line.CentreX() - 640), 4) << "centred on the panel";
    EXPECT_GE(line.m_left, 447);
    EXPECT_LE(line.m_right, 833);
    EXPECT_GE(line.Height(), 10) << "letters a line high, not squeezed";
    // Nothing of it past the backing's sides.
    EXPECT_TRUE(KyLookSupport::FindRegions(image, Box{380, 112, 440, 146}, white).empty());
    EXPECT_TRUE(KyLookSupport::FindRegions(image, Box{840, 112, 900, 146}, white).empty());
}

