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

// The x the shipped city logs for the beacon it places; NAN without the line.
float CompassPlacedBeaconX(const std::string& output)
{
    const std::string marker = "The object to defend is placed at x ";
    const size_t at = output.find(marker);
    return at == std::string::npos ? NAN : std::stof(output.substr(at + marker.size()));
}
}  // namespace

// Into the city on friendly under seed 1: the grunts' objective runs out and
// the beacon to defend is placed some way left of the start. The arrow then
// stands at the screen's left edge, pointing left; the player walks left
// past the beacon, and the arrow stands at the right edge, pointing right.
// (Without the arrow drawn, or drawn on the wrong side, or not turning, the
// edge bands show no disc of its colour with its pointer on that side.)
TEST(KyGameLookTest, TheCompassArrowStandsAtTheEdgeOnTheBeaconsSideAndTurnsOncePassed)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string shipped = KyGameProcessSupport::ReadFile(std::filesystem::path(KY_SOURCE_DIR) / "tests" / "app" /
                                                               "city_shop_one_player.script.txt");
    const std::string start = "wait EmptyLowMenu 60\n";
    const size_t level = shipped.find(start);
    ASSERT_NE(level, std::string::npos) << "the shipped script reaches the level";
    const std::string script = shipped.substr(0, level) + start +
                               "expect The object to defend is placed 90\n"
                               "idle 150\n"
                               "look before\n"
                               "hold keyboard left\n"
                               "idle 600\n"
                               "release keyboard left\n"
                               "idle 30\n"
                               "look passed\n";
    const LookRun run = KyLookSupport::RunWindowedScript(folder.m_path, "compass", script, kCompassRunSeconds,
                                                         KyLookSupport::DrawingOnlyLooks({"--seed", "1"}),
                                                         KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    const float beacon = CompassPlacedBeaconX(run.m_output);
    ASSERT_LT(beacon, -10.0f) << "seed 1 places the beacon left of the start (x about 0)";

    // The bands along the sides, between the objective panel and the player panels.
    const Box left{0, 170, 140, 600};
    const Box right{1140, 170, 1280, 600};
    const struct
    {
        const char* look;
        bool atLeft;
    } kLooks[] = {{"before", true}, {"passed", false}};
    for (const auto& c : kLooks)
    {
        SCOPED_TRACE(c.look);
        Image image;
        ASSERT_TRUE(run.Look(c.look, image));
        const CompassLookArrow there = FindCompassArrow(image, c.atLeft ? left : right);
        const CompassLookArrow other = FindCompassArrow(image, c.atLeft ? right : left);
        ASSERT_TRUE(there.found) << "no compass arrow at the " << (c.atLeft ? "left" : "right") << " edge";
        EXPECT_FALSE(other.found) << "an arrow at the other edge";
        EXPECT_GE(there.disc.Width(), 18) << "the disc";
        // The pointer stands outside the disc on the beacon's side.
        if (c.atLeft)
            EXPECT_LT(there.pointer.CentreX(), there.disc.m_left + 4) << "the pointer points left";
        else
            EXPECT_GT(there.pointer.CentreX(), there.disc.m_right - 4) << "the pointer points right";
    }
}
