// The mothership deck as a player sees it in a window: the shipped script
// loses the city headless and stops on the deck; the program starts again on
// that user folder in a window, goes from staging to the deck and keeps its
// frames on arrival (the lockbox open), at the train shop and at the licence
// terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/app/KyGameScriptRun.h"
#include "tests/app/KyLookSupport.h"

namespace
{
namespace DeckRun = KyGameScriptRun;
using KyLookSupport::Box;
using KyLookSupport::Image;

constexpr double kRunSeconds = 900.0;

// The share of the image's pixels that its commonest colour covers, and the
// share that is black (no channel above 20).
void ColourShares(const Image& image, double& commonest, double& black)
{
    std::unordered_map<uint32_t, int> counts;
    int dark = 0;
    for (int y = 0; y < image.m_height; ++y)
        for (int x = 0; x < image.m_width; ++x)
        {
            const uint32_t colour = image.At(x, y);
            ++counts[colour];
            if (KyLookSupport::ColourDistance(colour, 0) <= 20)
                ++dark;
        }
    int most = 0;
    for (const auto& [colour, count] : counts)
        most = std::max(most, count);
    const double all = double(image.m_width) * double(image.m_height);
    commonest = double(most) / all;
    black = double(dark) / all;
}

// A frame drawn in one colour: the box that the image's long rows of that
// colour (within 4 a channel, 200 pixels or more in a row) span; false when
// there are not two such rows (its top and its bottom edge).
bool FindFramed(const Image& image, uint32_t colour, int searchBottom, Box& box)
{
    std::vector<int> rows;
    int left = image.m_width, right = 0;
    for (int y = 0; y < searchBottom && y < image.m_height; ++y)
    {
        int run = 0;
        for (int x = 0; x < image.m_width; ++x)
        {
            run = KyLookSupport::ColourDistance(image.At(x, y), colour) <= 4 ? run + 1 : 0;
            if (run == 200)
            {
                rows.push_back(y);
                left = std::min(left, x - 199);
            }
            if (run >= 200)
                right = std::max(right, x + 1);
        }
    }
    if (rows.size() < 2)
        return false;
    box = Box{left, rows.front(), right, rows.back() + 1};
    return box.Height() > 8;
}

// The pixels of drawn text (white, as the panels' texts are) inside the box.
std::vector<std::pair<int, int>> TextPixels(const Image& image, const Box& area)
{
    std::vector<std::pair<int, int>> pixels;
    for (int y = std::max(0, area.m_top); y < std::min(image.m_height, area.m_bottom); ++y)
        for (int x = std::max(0, area.m_left); x < std::min(image.m_width, area.m_right); ++x)
            if (KyLookSupport::ColourDistance(image.At(x, y), 0xFFFFFF) <= 12)
                pixels.emplace_back(x, y);
    return pixels;
}

bool Inside(const Box& box, int x, int y, int margin)
{
    return x >= box.m_left + margin && x < box.m_right - margin && y >= box.m_top + margin && y < box.m_bottom - margin;
}

// The shipped script's deck part from staging on, with a look on arrival, at
// the shop's offer and at the terminal; it ends there.
std::string DeckScriptWithLooks(const std::string& shipped)
{
    const size_t deck = shipped.find("wait LockboxLevelMenu");
    const size_t terminal = shipped.find("press keyboard left 62", deck);
    if (deck == std::string::npos || terminal == std::string::npos)
        return "";
    std::string script = shipped.substr(deck, terminal - deck);
    const auto after = [&](const std::string& step, const std::string& look) {
        const size_t at = script.find(step);
        if (at != std::string::npos)
            script.insert(at + step.size(), look);
        return at != std::string::npos;
    };
    if (!after("wait LockboxLevelMenu 300\nidle 60\n", "look arrival\n") ||
        !after("expect Lockbox shop slot 0 offers user 0 120\n", "look shop\n"))
        return "";
    // The first run saved the profile: the staging screen's list offers it.
    const std::string staging = std::string("wait InitialInteractiveMenu 240\n"
                                            "expect The first screen takes the players' presses 120\n"
                                            "press keyboard select 6\nwait MainMenu 120\nidle 30\n"
                                            "press keyboard select 6\nwait PlayerStagingMenu 60\n") +
                                KyGameProcessSupport::SavedProfileSteps() +
                                KyGameProcessSupport::StagedWithProfileSteps() + "idle 90\npress keyboard select 6\n";
    return staging + script +
           "press keyboard left 62\nidle 60\npress keyboard interact 6\n"
           "expect User 0 takes the group to the licence terminal 30\nidle 30\nlook terminal\n";
}
}  // namespace

// The deck stands behind its panels: its hull, viewports, terminal and train
// shop, neither one flat colour nor a black void, on arrival with the
// lockbox open, at the shop and at the terminal. At the terminal the
// player's licence status lines sit inside the card's band under the name
// tag, and no text runs over the name tag or above it.
TEST(KyGameDeckLookProcessTest, TheDeckStandsBehindItsPanelsAndTheLicenceStatusSitsInsideTheCard)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string shipped = DeckRun::ShippedScript("lockbox_shop_one_player.script.txt");
    const size_t deck = shipped.find("wait LockboxLevelMenu 300\n");
    ASSERT_NE(deck, std::string::npos) << "the shipped script reaches the deck";
    const DeckRun::ScriptRun lost =
        DeckRun::RunScript(folder.m_path, "lost", shipped.substr(0, deck) + "wait LockboxLevelMenu 300\nidle 30\n",
                           kRunSeconds, "deck");
    ASSERT_EQ(lost.status, 0) << lost.output;

    const std::string script = DeckScriptWithLooks(shipped);
    ASSERT_FALSE(script.empty()) << "the shipped script's deck steps";
    // Every frame drawn: under "--draw looks" the licence card's status lines
    // came out under the card's band, not in it; the card's layout follows
    // something drawn before the 30 frames that a look draws ahead of it.
    const KyLookSupport::LookRun run = KyLookSupport::RunWindowedScript(folder.m_path, "deck", script, kRunSeconds, {},
                                                                        KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;

    for (const char* name : {"arrival", "shop", "terminal"})
    {
        SCOPED_TRACE(name);
        Image image;
        ASSERT_TRUE(run.Look(name, image));
        double commonest = 0.0, black = 0.0;
        ColourShares(image, commonest, black);
        EXPECT_LT(commonest, 0.35) << "not one flat colour";
        EXPECT_LT(black, 0.2) << "not a black void";
    }

    // On arrival the loot's card stands clear of the panel's continue button
    // (its green bar shows), and the top bar, whose score, timer and coins the
    // deck hides, keeps no word of them over the deck.
    Image arrival;
    ASSERT_TRUE(run.Look("arrival", arrival));
    int continueGreen = 0;
    for (int y = 0; y < arrival.m_height; ++y)
        for (int x = 0; x < arrival.m_width; ++x)
            continueGreen += KyLookSupport::ColourDistance(arrival.At(x, y), 0x2E7E44) <= 3 ? 1 : 0;
    EXPECT_GT(continueGreen, 2000) << "the continue button under the loot's card";
    EXPECT_LT(TextPixels(arrival, Box{140, 30, 290, 64}).size(), 8u) << "the score's word over the deck";
    EXPECT_LT(TextPixels(arrival, Box{1120, 30, 1260, 64}).size(), 8u) << "the coins' word over the deck";

    Image terminal;
    ASSERT_TRUE(run.Look("terminal", terminal));
    // The card's name tag (its plate) and its band (edged in slate),
    // in the screen's upper half.
    Box plate, band;
    // The plate is edged in the profile's difficulty colour: the shipped
    // script loses its city on insane (red); amber is normal, green friendly.
    bool plateFound = false;
    for (const uint32_t edge : {0xE04040u, 0xF0A020u, 0x40C060u})
        plateFound = plateFound || FindFramed(terminal, edge, terminal.m_height / 2, plate);
    ASSERT_TRUE(plateFound) << "the card's name tag";
    ASSERT_TRUE(FindFramed(terminal, 0x4A5A88, terminal.m_height / 2, band)) << "the card's band";
    ASSERT_GT(band.m_top, plate.m_bottom) << "the band under the name tag";
    // Above the name tag: no text at all.
    const Box above{plate.m_left - 40, std::max(0, plate.m_top - 60), plate.m_right + 40, plate.m_top - 1};
    EXPECT_LT(TextPixels(terminal, above).size(), 8u) << "text above the name tag";
    // The name on the tag stays inside it.
    for (const auto& [x, y] : TextPixels(terminal, Box{plate.m_left - 4, plate.m_top - 4, plate.m_right + 4, plate.m_top + 3}))
        ADD_FAILURE() << "text on the name tag's top edge at " << x << "," << y;
    // The status lines: drawn, and every text pixel around the band inside it.
    const Box around{band.m_left - 60, band.m_top + 1, band.m_right + 60, band.m_bottom + 10};
    const std::vector<std::pair<int, int>> text = TextPixels(terminal, around);
    size_t inBand = 0;
    for (const auto& [x, y] : text)
    {
        if (Inside(band, x, y, 1))
            ++inBand;
        else
            ADD_FAILURE() << "text outside the card's band at " << x << "," << y;
    }
    EXPECT_GT(inBand, 150u) << "the licence status lines are drawn in the band";

    // The terminal's kiosk (its violet frame, the largest region of that
    // colour) holds its screen, its card list and the players' monitors: none
    // of the screen's dark pixels stands out past the kiosk's right edge, as
    // the monitors of absent players would if they drew larger than the others.
    const std::vector<KyLookSupport::Region> kiosks = KyLookSupport::FindRegions(
        terminal, Box{0, 0, terminal.m_width, terminal.m_height},
        [](uint32_t rgb) { return KyLookSupport::ColourDistance(rgb, 0x3B2A5C) <= 3; });
    const auto kiosk = std::max_element(kiosks.begin(), kiosks.end(),
                                        [](const auto& a, const auto& b) { return a.m_pixels < b.m_pixels; });
    ASSERT_NE(kiosk, kiosks.end()) << "the terminal's kiosk";
    ASSERT_GT(kiosk->m_box.Width(), 200) << "the terminal's kiosk";
    int outside = 0;
    for (int y = kiosk->m_box.m_top; y < kiosk->m_box.m_bottom; ++y)
        for (int x = kiosk->m_box.m_right; x < std::min(terminal.m_width, kiosk->m_box.m_right + 24); ++x)
            outside += KyLookSupport::ColourDistance(terminal.At(x, y), 0x141B2E) <= 3 ? 1 : 0;
    EXPECT_LT(outside, 20) << "the terminal's screen runs past its kiosk's right edge at x " << kiosk->m_box.m_right;
}
