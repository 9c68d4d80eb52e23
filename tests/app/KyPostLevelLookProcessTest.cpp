// The screens after a level as a player sees them in a window: the team's
// results with the level's outcome and the loot panel, the player's card,
// the level's metrics, the mission's synopsis. Every
// text stands inside its own place: the loot panel's title over its labels,
// the labels inside the panel, the name clear of the level badge, the name
// on the metrics card inside the card, the meter's level badge on the card,
// a won level's best marker inside the score's panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/KyGameProcessSupport.h"
#include "tests/app/KyLookSupport.h"

namespace KyPostLevelLook
{
using KyLookSupport::Box;
using KyLookSupport::Image;
using KyLookSupport::LookRun;

constexpr double kRunSeconds = 900.0;
// The won city's run fights the whole level first.
constexpr double kWonRunSeconds = 1500.0;

// A name of the longest a profile takes (24 characters), with tails under
// its line (g, j, p, q, y) to show whether a box cuts them.
constexpr const char* kLongName = "Jiggly Puppy Quagmire Gg";

std::string ToText(const Box& box)
{
    return std::to_string(box.m_left) + "," + std::to_string(box.m_top) + " (" + std::to_string(box.Width()) + " x " +
           std::to_string(box.Height()) + ")";
}

int Red(uint32_t rgb) { return int(rgb >> 16); }
int Green(uint32_t rgb) { return int((rgb >> 8) & 0xFF); }
int Blue(uint32_t rgb) { return int(rgb & 0xFF); }
bool IsWhite(uint32_t rgb) { return Red(rgb) > 215 && Green(rgb) > 215 && Blue(rgb) > 215; }

// Grows `box` (empty: left past right) by the pixel.
void Take(Box& box, int x, int y)
{
    box.m_left = std::min(box.m_left, x);
    box.m_top = std::min(box.m_top, y);
    box.m_right = std::max(box.m_right, x + 1);
    box.m_bottom = std::max(box.m_bottom, y + 1);
}
constexpr Box kNone{1 << 30, 1 << 30, -1, -1};

// The shipped whole run of one player (a lost level, its results, metrics and
// the mission's synopsis) with looks at the results' two phases, at the
// metrics and at the synopsis once it takes accepts; empty when the shipped
// script no longer reaches them.
std::string ResultsScript()
{
    std::string script = KyGameProcessSupport::ReadFile(std::filesystem::path(KY_SOURCE_DIR) / "tests" / "app" /
                                                        "whole_run_one_player.script.txt");
    const struct
    {
        const char* after;
        const char* look;
    } kLooks[] = {{"wait PostLevelV2Menu 1500\n", "idle 300\nlook team\n"},
                  {"expect Results phase 2 60\n", "idle 120\nlook card\n"},
                  {"wait PostLevelMetricsMenu 120\n", "idle 100\nlook metrics\n"},
                  {"expect Mission synopsis in mode 1 10\n", "idle 300\nlook synopsis\n"}};
    for (const auto& look : kLooks)
    {
        const size_t at = script.find(look.after);
        if (at == std::string::npos)
            return "";
        script.insert(at + std::string(look.after).size(), look.look);
    }
    return script;
}

// --- the team's results: the loot panel ---

// The panels' frame colour (the score's and the loot's).
constexpr uint32_t kPanelFrame = 0xDD83FF;
// The loot panel's title (gold) and its labels (white).
constexpr uint32_t kTitleGold = 0xFFA231;

bool IsTitleGold(uint32_t rgb) { return KyLookSupport::ColourDistance(rgb, kTitleGold) <= 30; }

// The team's two panels: the frames in the panels' colour at least 300 wide
// and 60 high, the score's at the top (its top in the screen's upper third),
// the loot's under it.
enum class Panel
{
    kScore,
    kLoot
};

bool FindPanel(const Image& team, Panel which, Box& panel)
{
    const Box whole{0, 0, team.m_width, team.m_height};
    for (const KyLookSupport::Region& region : KyLookSupport::FindRegions(
             team, whole, [](uint32_t rgb) { return KyLookSupport::ColourDistance(rgb, kPanelFrame) <= 40; }))
        if (region.m_box.Width() >= 300 && region.m_box.Height() >= 60 &&
            (region.m_box.m_top < 200) == (which == Panel::kScore))
        {
            panel = region.m_box;
            return true;
        }
    return false;
}

// --- the level's outcome in the score's panel ---

// "Level failed" in red after a lost level, "Level complete" in green after
// a won one, inside the score's panel left of its digits (the row of the
// mission's checkpoints stands over the panel).
constexpr uint32_t kFailedRed = 0xFF4C4C;
constexpr uint32_t kWonGreen = 0x5CE65C;

int OutcomePixels(const Image& team, uint32_t colour)
{
    Box score;
    if (!FindPanel(team, Panel::kScore, score))
        return -1;
    int count = 0;
    for (int y = score.m_top + 4; y < score.m_bottom - 4; ++y)
        for (int x = score.m_left + 4; x < score.m_left + score.Width() / 2; ++x)
            count += KyLookSupport::ColourDistance(team.At(x, y), colour) <= 40 ? 1 : 0;
    return count;
}

// The results say how the level ended: its outcome's lettering in the
// score's panel in its own colour, and none of the other outcome's.
void ExpectTheOutcomeOverTheScore(const Image& team, bool failed)
{
    const int red = OutcomePixels(team, kFailedRed);
    const int green = OutcomePixels(team, kWonGreen);
    ASSERT_GE(red, 0) << "no score panel on the team's results";
    EXPECT_GE(failed ? red : green, 150) << "no \"" << (failed ? "Level failed" : "Level complete")
                                         << "\" in the score's panel";
    EXPECT_LE(failed ? green : red, 10) << "the other outcome's colour in the score's panel";
}

// The panel's title and labels lie inside its frame (nothing of them on or
// past the frame, over the panel's rows and the rows above it), and the
// title's lettering ends a few rows over the labels' first row.
void ExpectTheLootPanelHoldsItsTexts(const Image& team)
{
    Box panel;
    ASSERT_TRUE(FindPanel(team, Panel::kLoot, panel)) << "no loot panel on the team's results";
    SCOPED_TRACE("the loot panel at " + ToText(panel));
    // Inside: within the frame's 3 pixels and a pixel of its smoothing.
    const Box inside{panel.m_left + 4, panel.m_top + 4, panel.m_right - 4, panel.m_bottom - 4};
    int outside = 0;
    Box where = kNone;
    for (int y = std::max(0, panel.m_top - 40); y < panel.m_bottom; ++y)
        for (int x = std::max(0, panel.m_left - 150); x < std::min(team.m_width, panel.m_right + 150); ++x)
        {
            const uint32_t rgb = team.At(x, y);
            if (!IsWhite(rgb) && !IsTitleGold(rgb))
                continue;
            if (x >= inside.m_left && x < inside.m_right && y >= inside.m_top && y < inside.m_bottom)
                continue;
            ++outside;
            Take(where, x, y);
        }
    EXPECT_EQ(outside, 0) << outside << " pixels of the panel's lettering on or past its frame, over " << ToText(where);

    // The title's rows: the first band of rows holding its gold from the top
    // (a gap of two rows stays in the band); the labels' first row: the first
    // holding white lettering.
    int titleTop = -1, titleBottom = -1, labelsTop = -1;
    for (int y = inside.m_top; y < inside.m_bottom; ++y)
    {
        int gold = 0, white = 0;
        for (int x = inside.m_left; x < inside.m_right; ++x)
        {
            gold += IsTitleGold(team.At(x, y)) ? 1 : 0;
            white += IsWhite(team.At(x, y)) ? 1 : 0;
        }
        if (gold >= 2 && (titleTop < 0 || y - titleBottom <= 3) && labelsTop < 0)
        {
            titleTop = titleTop < 0 ? y : titleTop;
            titleBottom = y;
        }
        if (white >= 2 && labelsTop < 0)
            labelsTop = y;
    }
    ASSERT_GE(titleTop, 0) << "no title in the loot panel";
    ASSERT_GE(labelsTop, 0) << "no labels in the loot panel";
    EXPECT_GE(labelsTop - titleBottom, 4) << "the title's lettering runs from y " << titleTop << " to " << titleBottom
                                          << ", the labels start at y " << labelsTop;
}

// --- the player's card ---

// The card's top bar (the first panel's column, the plate's rows) with the
// name and the level badge at its right end: its gold-edged disc.
constexpr Box kCardTopBar{14, 88, 306, 134};
constexpr uint32_t kBadgeGold = 0xFFEF85;

// The name stands clear of the badge: no lettering in the columns just left
// of the badge's disc, and the name shows on the bar left of them. Answers
// the badge's box.
Box ExpectTheNameClearOfTheBadge(const Image& card)
{
    Box badge = kNone;
    for (int y = kCardTopBar.m_top; y < kCardTopBar.m_bottom; ++y)
        for (int x = kCardTopBar.m_left; x < kCardTopBar.m_right; ++x)
            if (KyLookSupport::ColourDistance(card.At(x, y), kBadgeGold) <= 40)
                Take(badge, x, y);
    EXPECT_GE(badge.Width(), 20) << "no level badge on the card's top bar";
    if (badge.Width() < 20)
        return badge;
    int nearBadge = 0, name = 0;
    for (int y = badge.m_top; y < badge.m_bottom; ++y)
        for (int x = kCardTopBar.m_left; x < badge.m_left; ++x)
            if (IsWhite(card.At(x, y)))
                (x >= badge.m_left - 8 ? nearBadge : name) += 1;
    EXPECT_GE(name, 40) << "no name on the card's top bar";
    EXPECT_EQ(nearBadge, 0) << nearBadge << " pixels of lettering within 8 of the level badge at " << ToText(badge)
                            << ": the name runs under it";
    return badge;
}

// Offline the card's top bar shows no connection mark: none of the pixels of
// its bars' red, amber or green (a mark left on its first frame is one red bar).
void ExpectNoConnectionMarkOnTheCardsBar(const Image& card)
{
    const uint32_t kMarkColours[] = {0xE04040, 0xF0A020, 0x40C060};
    Box mark = kNone;
    int pixels = 0;
    for (int y = kCardTopBar.m_top; y < kCardTopBar.m_bottom; ++y)
        for (int x = kCardTopBar.m_left; x < kCardTopBar.m_right; ++x)
            for (uint32_t colour : kMarkColours)
                if (KyLookSupport::ColourDistance(card.At(x, y), colour) <= 30)
                {
                    ++pixels;
                    Take(mark, x, y);
                    break;
                }
    EXPECT_EQ(pixels, 0) << pixels << " pixels of a connection mark at " << ToText(mark)
                         << " on the card's top bar of an offline game";
}

// The name's letters with their tails show whole on the bar: the rows of its
// lettering reach under the letters' feet (the last row holding half the
// fullest row's lettering or more over a row holding less than half its own:
// under it only the tails' thin strokes go on) by a fifth of the letters'
// height, as deep as the font draws the tails of g, j, p, q and y (cut by
// its box, a tenth or less).
void ExpectTheNamesTailsWhole(const Image& image, const Box& bar, const std::string& look)
{
    SCOPED_TRACE(look);
    std::vector<int> rows;
    for (int y = bar.m_top; y < bar.m_bottom; ++y)
    {
        int lettered = 0;
        for (int x = bar.m_left; x < bar.m_right; ++x)
            lettered += IsWhite(image.At(x, y)) ? 1 : 0;
        rows.push_back(lettered);
    }
    const int fullest = rows.empty() ? 0 : *std::max_element(rows.begin(), rows.end());
    int top = -1, bottom = -1, feet = -1;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        if (rows[i] == 0)
            continue;
        const int y = bar.m_top + int(i);
        top = top < 0 ? y : top;
        bottom = y;
        const int under = i + 1 < rows.size() ? rows[i + 1] : 0;
        feet = rows[i] * 2 >= fullest && under * 2 < rows[i] ? y : feet;
    }
    ASSERT_GE(top, 0) << "no name on the bar at " << ToText(bar);
    ASSERT_GT(feet, top) << "no line of letters in the name";
    const int height = feet - top + 1;
    const int tail = bottom - feet;
    EXPECT_GE(tail * 100, height * 14) << "the tails end " << tail << " rows under the letters' feet (y " << feet
                                       << "), letters " << height << " rows high: the name's box cuts them";
}

// The card's meter: its level badge (a disc edged in the panels' violet, the
// level's digits on it) lies on the card, right of the card's frame, not cut
// by the screen's edge.
void ExpectTheMetersBadgeOnTheCard(const Image& card)
{
    Box badge = kNone;
    // (The meter's rows: the reward strip's violet-edged boxes stand under
    // them.)
    for (int y = 380; y < 470; ++y)
        for (int x = 0; x < 160; ++x)
            if (KyLookSupport::ColourDistance(card.At(x, y), kPanelFrame) <= 40)
                Take(badge, x, y);
    ASSERT_GE(badge.Width(), 30) << "no level badge at the card's meter";
    EXPECT_GE(badge.m_left, kCardTopBar.m_left) << "the meter's badge at " << ToText(badge)
                                                << " stands past the card's left edge";
    EXPECT_GE(badge.Width(), badge.Height() - 2) << "the meter's badge at " << ToText(badge) << " is cut";
}

// The meter's caption ("Performance") stands on the card's plain fill: the
// box of its lettering (in the rows over the meter, right of the meter's
// badge) holds none of another drawing's fill or edge, such as the staging
// card's outline of a player (its slate body and light edge).
constexpr uint32_t kOutlineFill = 0x3A4468;
constexpr uint32_t kOutlineEdge = 0x9AA4B0;

void ExpectTheMetersCaptionOnThePlainCard(const Image& card)
{
    Box caption = kNone;
    for (int y = 330; y < 376; ++y)
        for (int x = 80; x < kCardTopBar.m_right; ++x)
            if (IsWhite(card.At(x, y)))
                Take(caption, x, y);
    ASSERT_GE(caption.Width(), 60) << "no caption over the card's meter";
    int under = 0;
    Box where = kNone;
    for (int y = caption.m_top - 4; y < caption.m_bottom + 4; ++y)
        for (int x = caption.m_left - 4; x < caption.m_right + 4; ++x)
            if (KyLookSupport::ColourDistance(card.At(x, y), kOutlineFill) <= 12 ||
                KyLookSupport::ColourDistance(card.At(x, y), kOutlineEdge) <= 12)
            {
                ++under;
                Take(where, x, y);
            }
    EXPECT_EQ(under, 0) << under << " pixels of another drawing under the meter's caption at " << ToText(caption)
                        << ", over " << ToText(where);
}

// --- the level's metrics ---

// The metrics card's frame colour and its top bar (the name's).
constexpr uint32_t kMetricsFrame = 0x48A0B8;

void ExpectTheMetricsNameInsideTheCard(const Image& metrics)
{
    Box card{0, 0, -1, -1};
    for (const KyLookSupport::Region& region : KyLookSupport::FindRegions(
             metrics, Box{0, 0, metrics.m_width / 2, metrics.m_height},
             [](uint32_t rgb) { return KyLookSupport::ColourDistance(rgb, kMetricsFrame) <= 24; }))
        if (region.m_box.Width() >= 250 && region.m_box.Height() >= 400)
            card = region.m_box;
    ASSERT_GE(card.Width(), 250) << "no metrics card";
    // The top bar: the card's first 40 rows.
    const Box bar{card.m_left, card.m_top + 2, card.m_right, card.m_top + 40};
    // (From the screen's left edge, to a little past the card's right: the
    // level's timer stands further right.)
    Box name = kNone;
    for (int y = bar.m_top; y < bar.m_bottom; ++y)
        for (int x = 0; x < card.m_right + 20; ++x)
            if (IsWhite(metrics.At(x, y)))
                Take(name, x, y);
    ASSERT_GE(name.Width(), 20) << "no name on the metrics card's top bar";
    EXPECT_GE(name.m_left, card.m_left + 6) << "the name at " << ToText(name) << " starts on or past the card's left "
                                            << "edge (the card at " << ToText(card) << ")";
    EXPECT_LE(name.m_right, card.m_right - 6) << "the name at " << ToText(name) << " runs past the card's right edge";
    ExpectTheNamesTailsWhole(metrics, Box{name.m_left, bar.m_top, name.m_right, bar.m_bottom}, "the metrics card");
}

// --- the mission's synopsis ---

// The title on the synopsis's top bar (left of the completion time's panel)
// and the continue button at the foot of the first card, with the glyph of
// its key (a light key cap) right of it, inside the card.
constexpr Box kSynopsisTitleBar{20, 8, 500, 60};
constexpr Box kSynopsisCardFoot{160, 580, 306, 640};

void ExpectTheSynopsisTitledFailedWithItsContinueKey(const Image& synopsis)
{
    int red = 0;
    for (int y = kSynopsisTitleBar.m_top; y < kSynopsisTitleBar.m_bottom; ++y)
        for (int x = kSynopsisTitleBar.m_left; x < kSynopsisTitleBar.m_right; ++x)
            red += KyLookSupport::ColourDistance(synopsis.At(x, y), kFailedRed) <= 40 ? 1 : 0;
    EXPECT_GE(red, 100) << "no \"Mission failed\" in red on the synopsis's title bar";
    // The key cap: light grey, at least 20 pixels square.
    Box cap = kNone;
    for (int y = kSynopsisCardFoot.m_top; y < kSynopsisCardFoot.m_bottom; ++y)
        for (int x = kSynopsisCardFoot.m_left + 70; x < kSynopsisCardFoot.m_right; ++x)
            if (KyLookSupport::ColourDistance(synopsis.At(x, y), 0xDCDCDC) <= 30)
                Take(cap, x, y);
    EXPECT_GE(cap.Width(), 20) << "no glyph of the continue key right of the synopsis's continue button";
    EXPECT_GE(cap.Height(), 20) << "no glyph of the continue key right of the synopsis's continue button";
}

// The lost level's results, metrics and synopsis of a player whose profile
// name is 24 characters long: "Level failed" by the score; the loot panel
// holds its title and labels inside its frame, the title clear over the
// labels; the card's name stands clear of the level badge with its tails
// whole, the meter's badge on the card and its caption on the card's plain
// fill, no connection mark on its bar offline; the metrics card's name inside the card, the metrics' header opaque
// over the results' row of icons; the synopsis titled "Mission failed" with
// its continue key's glyph.
TEST(KyPostLevelLookTest, TheResultsScreensKeepEveryTextInsideItsPlace)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string script = ResultsScript();
    ASSERT_FALSE(script.empty()) << "the shipped script reaches the results";
    // The profile takes the platform user's name.
    const char* before = std::getenv("USER");
    const std::string kept = before != nullptr ? before : "";
    setenv("USER", kLongName, 1);
    const LookRun run = KyLookSupport::RunWindowedScript(folder.m_path, "results", script, kRunSeconds,
                                                         KyLookSupport::DrawingOnlyLooks(),
                                                         KyGameProcessSupport::PlayBinary());
    if (before != nullptr)
        setenv("USER", kept.c_str(), 1);
    else
        unsetenv("USER");
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    Image team, card, metrics, synopsis;
    ASSERT_TRUE(run.Look("team", team));
    ASSERT_TRUE(run.Look("card", card));
    ASSERT_TRUE(run.Look("metrics", metrics));
    ASSERT_TRUE(run.Look("synopsis", synopsis));
    {
        SCOPED_TRACE("the team's results");
        ExpectTheLootPanelHoldsItsTexts(team);
        ExpectTheOutcomeOverTheScore(team, true);
    }
    {
        SCOPED_TRACE("the player's card");
        const Box badge = ExpectTheNameClearOfTheBadge(card);
        // The name's bar left of the badge (its digit is lettering too).
        const int right = badge.Width() >= 20 ? badge.m_left - 2 : kCardTopBar.m_right;
        ExpectTheNamesTailsWhole(card, Box{kCardTopBar.m_left, kCardTopBar.m_top, right, kCardTopBar.m_bottom},
                                 "the card's name");
        ExpectTheMetersBadgeOnTheCard(card);
        ExpectTheMetersCaptionOnThePlainCard(card);
        ExpectNoConnectionMarkOnTheCardsBar(card);
    }
    {
        SCOPED_TRACE("the level's metrics");
        ExpectTheMetricsNameInsideTheCard(metrics);
        // The header over the mission time says "Level failed" in red.
        int red = 0;
        for (int y = 18; y < 60; ++y)
            for (int x = 440; x < 840; ++x)
                red += KyLookSupport::ColourDistance(metrics.At(x, y), kFailedRed) <= 40 ? 1 : 0;
        EXPECT_GE(red, 100) << "no \"Level failed\" on the metrics screen's header";
        // Between the title and the time the header is its plate alone: the
        // results' row of icons under it does not show through.
        const uint32_t plate = metrics.At(450, 50);
        int through = 0;
        for (int y = 47; y < 55; ++y)
            for (int x = 600; x < 680; ++x)
                through += KyLookSupport::ColourDistance(metrics.At(x, y), plate) > 8 ? 1 : 0;
        EXPECT_EQ(through, 0) << through << " pixels of the row of icons show through the metrics screen's header";
    }
    {
        SCOPED_TRACE("the failed mission's synopsis");
        ExpectTheSynopsisTitledFailedWithItsContinueKey(synopsis);
    }
}

// --- a won level's results: the rewards and the best score ---

// The shipped won city's run (under its seed, 3) with a look at the first
// phase of the won level's results once all of it is shown (the continue
// prompt up), in the same frames as the script's own wait there; empty when the shipped
// script no longer reaches them.
std::string WonResultsScript()
{
    std::string script = KyGameProcessSupport::ReadFile(std::filesystem::path(KY_SOURCE_DIR) / "tests" / "app" /
                                                        "won_city_one_player.script.txt");
    const std::string results = "wait PostLevelV2Menu 120\nidle 600\n";
    const size_t at = script.find(results);
    if (at == std::string::npos)
        return "";
    script.replace(at, results.size(), "wait PostLevelV2Menu 120\nidle 590\nlook rewards\nidle 10\n");
    // The player's statistics once his meters have run to their end: its
    // key shows them, a second press the card again.
    const std::string ended = "expect Advancing display to end for user 0 30\nidle 120\n";
    const size_t end = script.find(ended);
    if (end == std::string::npos)
        return "";
    script.insert(end + ended.size(),
                  "press keyboard interact 6\nidle 60\nlook stats\npress keyboard interact 6\nidle 30\n");
    return script;
}

// The pixels for which takes(rgb) holds in the rows of `panel` (and `above`
// rows over it) across the screen that lie outside the panel's inside.
template <class Takes>
int OutsideThePanel(const Image& image, const Box& panel, int above, Takes takes, Box& where)
{
    const Box inside{panel.m_left + 4, panel.m_top + 4, panel.m_right - 4, panel.m_bottom - 4};
    int outside = 0;
    where = kNone;
    for (int y = std::max(0, panel.m_top - above); y < panel.m_bottom; ++y)
        for (int x = 0; x < image.m_width; ++x)
        {
            if (!takes(image.At(x, y)))
                continue;
            if (x >= inside.m_left && x < inside.m_right && y >= inside.m_top && y < inside.m_bottom)
                continue;
            ++outside;
            Take(where, x, y);
        }
    return outside;
}

// The best marker's pale yellow (its star and its text).
constexpr uint32_t kBestYellow = 0xFFF77D;
// The grade bars' green fill on the player's statistics (the first card).
constexpr uint32_t kGradeGreen = 0x56FF5C;
constexpr Box kFirstCard{14, 78, 306, 562};

// A won level's results: "Level complete" by the score and no failure, the
// loot panel holds its title clear over its labels inside its frame, the
// player's statistics fill their grade bars, and the best marker that a
// first win earns (its star and its text) stands inside the score's panel.
TEST(KyPostLevelLookTest, TheWonLevelsResultsKeepTheBestMarkerInsideTheScorePanel)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string script = WonResultsScript();
    ASSERT_FALSE(script.empty()) << "the shipped script reaches the won level's results";
    const LookRun run = KyLookSupport::RunWindowedScript(folder.m_path, "won", script, kWonRunSeconds,
                                                         KyLookSupport::DrawingOnlyLooks({"--seed", "3"}),
                                                         KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    Image rewards;
    ASSERT_TRUE(run.Look("rewards", rewards));
    ExpectTheLootPanelHoldsItsTexts(rewards);
    ExpectTheOutcomeOverTheScore(rewards, false);

    const auto isBest = [](uint32_t rgb) { return KyLookSupport::ColourDistance(rgb, kBestYellow) <= 40; };
    Box score;
    ASSERT_TRUE(FindPanel(rewards, Panel::kScore, score)) << "no score panel on the won level's results";
    long best = 0;
    for (int y = score.m_top; y < score.m_bottom; ++y)
        for (int x = score.m_left; x < score.m_right; ++x)
            best += isBest(rewards.At(x, y)) ? 1 : 0;
    EXPECT_GE(best, 100) << "no best marker in the score panel at " << ToText(score);
    Box where;
    const int bestOut = OutsideThePanel(rewards, score, 0, isBest, where);
    EXPECT_EQ(bestOut, 0) << bestOut << " pixels of the best marker on or past the score panel's frame, over "
                          << ToText(where);

    // A won level's figures fill their grade bars: three bars 10 high, each
    // filled some way along its 120.
    Image stats;
    ASSERT_TRUE(run.Look("stats", stats));
    int filled = 0;
    for (int y = kFirstCard.m_top; y < kFirstCard.m_bottom; ++y)
        for (int x = kFirstCard.m_left; x < kFirstCard.m_right; ++x)
            filled += KyLookSupport::ColourDistance(stats.At(x, y), kGradeGreen) <= 30 ? 1 : 0;
    EXPECT_GE(filled, 400) << "the statistics' grade bars stay empty (" << filled << " pixels of their fill)";
}
// --- how the level ended, read off the drawn texts and the icons ---

// A text a menu drew, as the game's layout file ("--layout FILE") gives it.
struct DrawnText
{
    double m_left = 0.0, m_top = 0.0, m_right = 0.0, m_bottom = 0.0;
    std::string m_text;
};

// Every text each menu drew while on top, by the menu's name, over all the
// menu's snapshots.
std::map<std::string, std::vector<DrawnText>> DrawnTexts(const std::string& file)
{
    std::map<std::string, std::vector<DrawnText>> menus;
    std::istringstream lines(file);
    std::string line, menu;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb == "menu")
            words >> menu;
        else if (verb == "end")
            menu.clear();
        else if (verb == "text" && !menu.empty())
        {
            int item = 0;
            DrawnText text;
            words >> item >> text.m_left >> text.m_top >> text.m_right >> text.m_bottom;
            std::getline(words, text.m_text);
            text.m_text.erase(0, text.m_text.find_first_not_of(' '));
            menus[menu].push_back(text);
        }
    }
    return menus;
}

bool Drew(const std::map<std::string, std::vector<DrawnText>>& menus, const std::string& menu, const std::string& text)
{
    const auto at = menus.find(menu);
    return at != menus.end() && std::any_of(at->second.begin(), at->second.end(),
                                            [&](const DrawnText& drawn) { return drawn.m_text == text; });
}

// The text drawn on the label's line right of it (a figure line's value),
// empty when none.
std::string ValueRightOf(const std::map<std::string, std::vector<DrawnText>>& menus, const std::string& menu,
                         const std::string& label)
{
    const auto at = menus.find(menu);
    if (at == menus.end())
        return "";
    for (const DrawnText& name : at->second)
    {
        if (name.m_text != label)
            continue;
        const double middle = 0.5 * (name.m_top + name.m_bottom);
        const DrawnText* nearest = nullptr;
        for (const DrawnText& value : at->second)
            if (value.m_left >= name.m_right && value.m_top <= middle && value.m_bottom >= middle &&
                (nearest == nullptr || value.m_left < nearest->m_left))
                nearest = &value;
        if (nearest != nullptr)
            return nearest->m_text;
    }
    return "";
}

// The row of the mission's objective icons over the results: pixels of the
// failed icon's red disc around the view's top centre.
constexpr Box kIconRow{400, 4, 880, 96};
constexpr uint32_t kFailedIconRed = 0xEF3E3D;

int FailedIconPixels(const Image& image)
{
    int count = 0;
    for (int y = kIconRow.m_top; y < kIconRow.m_bottom; ++y)
        for (int x = kIconRow.m_left; x < kIconRow.m_right; ++x)
            count += KyLookSupport::ColourDistance(image.At(x, y), kFailedIconRed) <= 30 ? 1 : 0;
    return count;
}

// The titles a language gives how a level and a mission ended.
struct OutcomeCase
{
    const char* m_name;
    bool m_lost;
    const char* m_locale;  // "" English
    const char* m_levelFailed;
    const char* m_levelComplete;
    const char* m_missionFailed;
    const char* m_damageTaken;  // the synopsis's label of the damage taken
};

// The script up to its text `end` (kept), the rest cut off; empty without it.
std::string UpTo(const std::string& script, const std::string& end)
{
    const size_t at = script.find(end);
    return at == std::string::npos ? "" : script.substr(0, at + end.size());
}

// --- an award title on the player's card ---

// The items and texts of a menu's last snapshot in the game's layout file
// ("--layout FILE").
struct Snapshot
{
    struct Item
    {
        std::string m_type;
        Box m_box;
    };
    std::map<int, Item> m_items;
    std::vector<std::pair<int, DrawnText>> m_texts;
};

Snapshot LastSnapshot(const std::string& file, const std::string& menu)
{
    Snapshot last, current;
    bool open = false;
    std::istringstream lines(file);
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb == "menu")
        {
            std::string name;
            words >> name;
            open = name == menu;
            current = Snapshot();
        }
        else if (verb == "end" && open)
        {
            last = current;
            open = false;
        }
        else if (verb == "item" && open)
        {
            int id = -1, parent = -1;
            std::string kind;
            double left = 0, top = 0, right = 0, bottom = 0;
            Snapshot::Item item;
            words >> id >> parent >> item.m_type >> kind >> left >> top >> right >> bottom;
            item.m_box = Box{int(std::floor(left)), int(std::floor(top)), int(std::ceil(right)), int(std::ceil(bottom))};
            current.m_items[id] = item;
        }
        else if (verb == "text" && open)
        {
            int item = -1;
            DrawnText text;
            words >> item >> text.m_left >> text.m_top >> text.m_right >> text.m_bottom;
            std::getline(words, text.m_text);
            text.m_text.erase(0, text.m_text.find_first_not_of(' '));
            current.m_texts.push_back({item, text});
        }
    }
    return last;
}

// The shipped data in a folder of the test's own, with one award title's
// threshold lowered to none: "bloodyBuddy" (the share of the level spent at
// low health) goes to every player who spent any time in the level.
std::filesystem::path DataWithTheAwardForAnyone(const std::filesystem::path& folder)
{
    const std::filesystem::path data = folder / "data";
    std::error_code error;
    std::filesystem::copy(std::filesystem::path(KY_SOURCE_DIR) / "data", data,
                          std::filesystem::copy_options::recursive, error);
    if (error)
        return "";
    const std::filesystem::path quirks = data / "design" / "global" / "quirks.xml";
    std::string text = KyGameProcessSupport::ReadFile(quirks);
    const std::string shipped = "<id>bloodyBuddy</id><threshold>40</threshold>";
    const size_t at = text.find(shipped);
    if (at == std::string::npos)
        return "";
    text.replace(at, shipped.size(), "<id>bloodyBuddy</id><threshold>0</threshold>");
    std::ofstream(quirks, std::ios::trunc) << text;
    return data;
}

// The award's texts as a language gives them (the first line starts the
// statement of its figure).
struct AwardCase
{
    const char* m_locale;  // "" English
    const char* m_caption;
    const char* m_parts[4];
};

// The lost level's results (the shipped whole run) with an award title: the
// results choose it for the player's card, and its title and its three
// lines are drawn on the card, each inside the card and the view, clear of
// every other text of the screen (the layout walk's checks: within 1 pixel,
// overlaps of 2 pixels or less aside), in English and in Spanish (the
// longest texts of the walked screens). The run ends on the card, drawing
// only its two looks' frames there: the results' texts are read as the
// card showed them (the frames the results were drawn in are all the card's).
TEST(KyPostLevelLookTest, AnAwardTitleAndItsLinesStandInsideThePlayersCard)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::filesystem::path data = DataWithTheAwardForAnyone(folder.m_path);
    ASSERT_FALSE(data.empty()) << "the shipped data holds the award's threshold";
    const std::string script = UpTo(KyGameProcessSupport::ReadFile(std::filesystem::path(KY_SOURCE_DIR) / "tests" /
                                                                    "app" / "whole_run_one_player.script.txt"),
                                     "expect Results phase 2 60\n");
    ASSERT_FALSE(script.empty()) << "the shipped script reaches the results";
    const AwardCase cases[] = {
        {"", "Performance", {"Bloody Buddy", "Spent ", "hanging on by", "a thread."}},
        {"es_ES.UTF-8", "Rendimiento", {"Colega sangriento", "El ", "pendiendo de", "un hilo."}},
    };
    for (const AwardCase& c : cases)
    {
        SCOPED_TRACE(*c.m_locale != '\0' ? c.m_locale : "English");
        const std::string name = *c.m_locale != '\0' ? std::string("award-") + c.m_locale : std::string("award");
        const std::filesystem::path layout = folder.m_path / (name + "-layout.txt");
        std::vector<std::string> environment;
        if (*c.m_locale != '\0')
            environment.push_back(std::string("LC_ALL=") + c.m_locale);
        const LookRun run = KyLookSupport::RunWindowedScript(
            folder.m_path, name, script + "idle 120\nlook card\nidle 30\nlook award\n", kRunSeconds,
            KyLookSupport::DrawingOnlyLooks({"--data", data.string(), "--layout", layout.string()}),
            KyGameProcessSupport::PlayBinary(), environment);
        if (!run.m_skip.empty())
            GTEST_SKIP() << run.m_skip;
        ASSERT_EQ(run.m_status, 0) << run.m_output.substr(run.m_output.size() > 4000 ? run.m_output.size() - 4000 : 0);
        EXPECT_EQ(run.m_output.find("Results panel 0 shows user 0 (lived, award title 4294967295)"), std::string::npos)
            << "the results chose no award title for the player";

        const Snapshot card = LastSnapshot(KyGameProcessSupport::ReadFile(layout), "PostLevelV2Menu");
        const auto drawn = [&](const std::string& start) {
            return std::find_if(card.m_texts.begin(), card.m_texts.end(),
                                [&](const auto& text) { return text.second.m_text.rfind(start, 0) == 0; });
        };
        ASSERT_NE(drawn(c.m_caption), card.m_texts.end()) << "the results were not read on the player's card";
        for (const char* part : c.m_parts)
        {
            SCOPED_TRACE(part);
            const auto text = drawn(part);
            ASSERT_NE(text, card.m_texts.end()) << "the card does not show the award's text";
            const DrawnText& box = text->second;
            const std::string where = "'" + box.m_text + "' at " + std::to_string(box.m_left) + "," +
                                      std::to_string(box.m_top) + " - " + std::to_string(box.m_right) + "," +
                                      std::to_string(box.m_bottom);
            EXPECT_TRUE(box.m_left >= -1.0 && box.m_top >= -1.0 && box.m_right <= 1281.0 && box.m_bottom <= 721.0)
                << where << " is not inside the view";
            const auto item = card.m_items.find(text->first);
            ASSERT_NE(item, card.m_items.end()) << where << " is drawn by no item of the results";
            const Box& panel = item->second.m_box;
            EXPECT_TRUE(box.m_left >= panel.m_left - 1 && box.m_top >= panel.m_top - 1 &&
                        box.m_right <= panel.m_right + 1 && box.m_bottom <= panel.m_bottom + 1)
                << where << " crosses the edge of its card " << ToText(panel);
            for (const auto& other : card.m_texts)
            {
                if (&other == &*text)
                    continue;
                const DrawnText& b = other.second;
                const double across = std::min(box.m_right, b.m_right) - std::max(box.m_left, b.m_left);
                const double down = std::min(box.m_bottom, b.m_bottom) - std::max(box.m_top, b.m_top);
                EXPECT_FALSE(across > 2.0 && down > 2.0) << where << " overlaps '" << b.m_text << "'";
            }
        }
    }
}

class KyPostLevelOutcomeLookTest : public ::testing::TestWithParam<OutcomeCase>
{
};

// A lost level (the shipped whole run: a player of one life and 50 health,
// an insane profile's half of the alien's 100, stands in the city until he
// falls) and a won one (the won city under seed 3), each in English and in
// French (and the lost one in German, Japanese and Russian, the longest
// outcome), drawn in a
// window: the lost level's results and metrics say the level failed, its
// synopsis that the mission failed, and its row of objective icons shows
// the failed icon; the won level's say it is complete, with no failed text
// and no failed icon; the outcome stands inside the score's panel. The lost level's synopsis shows
// the damage the player took in health points, under the language's own
// label: his whole health, as the level counted it.
TEST_P(KyPostLevelOutcomeLookTest, TheResultsTellALostLevelFromAWonOne)
{
    const OutcomeCase& c = GetParam();
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string script = c.m_lost ? UpTo(ResultsScript(), "expect Mission synopsis left (mode 1) 60\n")
                                        : UpTo(WonResultsScript(), "wait PostLevelMetricsMenu 120\nidle 120\n");
    ASSERT_FALSE(script.empty()) << "the shipped script reaches the results";
    const std::filesystem::path layout = folder.m_path / "layout.txt";
    std::vector<std::string> options;
    if (!c.m_lost)
        options = {"--seed", "3"};
    std::vector<std::string> environment;
    if (*c.m_locale != '\0')
        environment.push_back(std::string("LC_ALL=") + c.m_locale);
    const LookRun run =
        KyLookSupport::RunWindowedScript(folder.m_path, c.m_name, script, c.m_lost ? kRunSeconds : kWonRunSeconds,
                                         KyLookSupport::DrawingLayoutFrames(layout, options),
                                         KyGameProcessSupport::PlayBinary(), environment);
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output.substr(run.m_output.size() > 4000 ? run.m_output.size() - 4000 : 0);
    const auto menus = DrawnTexts(KyGameProcessSupport::ReadFile(layout));
    ASSERT_EQ(menus.count("PostLevelV2Menu"), 1u) << "the results were walked";
    ASSERT_EQ(menus.count("PostLevelMetricsMenu"), 1u) << "the metrics were walked";
    const char* shown = c.m_lost ? c.m_levelFailed : c.m_levelComplete;
    const char* other = c.m_lost ? c.m_levelComplete : c.m_levelFailed;
    for (const char* menu : {"PostLevelV2Menu", "PostLevelMetricsMenu"})
    {
        EXPECT_TRUE(Drew(menus, menu, shown)) << menu << " does not say \"" << shown << "\"";
        EXPECT_FALSE(Drew(menus, menu, other)) << menu << " says \"" << other << "\"";
    }
    Image results;
    ASSERT_TRUE(run.Look(c.m_lost ? "team" : "rewards", results));
    // The outcome, in the language's words, stands inside the score's panel:
    // none of its lettering on the panel's left frame or a few pixels in.
    Box score;
    ASSERT_TRUE(FindPanel(results, Panel::kScore, score)) << "no score panel on the results";
    int onTheFrame = 0;
    for (int y = score.m_top; y < score.m_bottom; ++y)
        for (int x = std::max(0, score.m_left - 20); x < score.m_left + 8; ++x)
            onTheFrame += KyLookSupport::ColourDistance(results.At(x, y), c.m_lost ? kFailedRed : kWonGreen) <= 40;
    EXPECT_EQ(onTheFrame, 0) << "\"" << shown << "\" runs onto the score panel's left edge at " << ToText(score);
    const int failedIcon = FailedIconPixels(results);
    if (c.m_lost)
        EXPECT_GE(failedIcon, 300) << "no failed icon in the row over the lost level's results";
    else
        EXPECT_LE(failedIcon, 10) << "a failed icon in the row over the won level's results";
    if (!c.m_lost)
        return;
    EXPECT_TRUE(Drew(menus, "SynopsisMenu", c.m_missionFailed)) << "the synopsis is not titled \""
                                                                  << c.m_missionFailed << "\"";
    if (*c.m_locale != '\0')
        EXPECT_FALSE(Drew(menus, "SynopsisMenu", "Continue")) << "the synopsis's button is in English";
    // The damage the level counted, in health points, is the synopsis's.
    double taken = -1.0;
    const size_t line = run.m_output.find("The level's statistics of user 0: ");
    ASSERT_NE(line, std::string::npos) << "the level logged its statistics";
    const size_t figure = run.m_output.find(" damage dealt, ", line);
    ASSERT_NE(figure, std::string::npos);
    ASSERT_EQ(std::sscanf(run.m_output.c_str() + figure, " damage dealt, %lf damage taken", &taken), 1);
    EXPECT_DOUBLE_EQ(taken, 50.0) << "the player's whole health";
    EXPECT_EQ(ValueRightOf(menus, "SynopsisMenu", c.m_damageTaken), std::to_string(std::lround(taken)))
        << "the synopsis's damage taken";
}

std::string OutcomeName(const ::testing::TestParamInfo<OutcomeCase>& info) { return info.param.m_name; }

INSTANTIATE_TEST_SUITE_P(
    LostAndWon, KyPostLevelOutcomeLookTest,
    ::testing::Values(OutcomeCase{"Lost", true, "", "Level failed", "Level complete", "Mission failed", "Damage taken"},
                      OutcomeCase{"LostFrench", true, "fr_FR.UTF-8", "Niveau \xC3\xA9" "chou\xC3\xA9",
                                  "Niveau termin\xC3\xA9", "Mission \xC3\xA9" "chou\xC3\xA9" "e",
                                  "D\xC3\xA9g\xC3\xA2ts subis"},
                      OutcomeCase{"LostGerman", true, "de_DE.UTF-8", "Level gescheitert", "Level geschafft",
                                  "Mission gescheitert", "Schaden erlitten"},
                      OutcomeCase{"LostJapanese", true, "ja_JP.UTF-8",
                                  "\xE3\x83\xAC\xE3\x83\x99\xE3\x83\xAB\xE5\xA4\xB1\xE6\x95\x97",
                                  "\xE3\x83\xAC\xE3\x83\x99\xE3\x83\xAB\xE3\x82\xAF\xE3\x83\xAA\xE3\x82\xA2",
                                  "\xE3\x83\x9F\xE3\x83\x83\xE3\x82\xB7\xE3\x83\xA7\xE3\x83\xB3\xE5\xA4\xB1\xE6\x95\x97",
                                  "\xE5\x8F\x97\xE3\x81\x91\xE3\x81\x9F\xE3\x83\x80\xE3\x83\xA1\xE3\x83\xBC\xE3\x82\xB8"},
                      OutcomeCase{"LostRussian", true, "ru_RU.UTF-8",
                                  "\xD0\xA3\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB5\xD0\xBD\xD1\x8C "
                                  "\xD0\xBF\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB0\xD0\xBB\xD0\xB5\xD0\xBD",
                                  "\xD0\xA3\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB5\xD0\xBD\xD1\x8C "
                                  "\xD0\xBF\xD1\x80\xD0\xBE\xD0\xB9\xD0\xB4\xD0\xB5\xD0\xBD",
                                  "\xD0\x9C\xD0\xB8\xD1\x81\xD1\x81\xD0\xB8\xD1\x8F "
                                  "\xD0\xBF\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB0\xD0\xBB\xD0\xB5\xD0\xBD\xD0\xB0",
                                  "\xD0\x9F\xD0\xBE\xD0\xBB\xD1\x83\xD1\x87\xD0\xB5\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB9 "
                                  "\xD1\x83\xD1\x80\xD0\xBE\xD0\xBD"},
                      OutcomeCase{"Won", false, "", "Level failed", "Level complete", "Mission failed", "Damage taken"},
                      OutcomeCase{"WonFrench", false, "fr_FR.UTF-8", "Niveau \xC3\xA9" "chou\xC3\xA9",
                                  "Niveau termin\xC3\xA9", "Mission \xC3\xA9" "chou\xC3\xA9" "e",
                                  "D\xC3\xA9g\xC3\xA2ts subis"}),
    OutcomeName);
}  // namespace KyPostLevelLook
