// The player setup panel as a new player sees it in a window: the new
// profile's two choosers (its fate and its difficulty), the staging card the
// profile then shows, and the offer of the first city's shop counter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/KyGameProcessSupport.h"
#include "tests/app/KyLookSupport.h"
#include "tests/app/KyPlayedProfileFile.h"

namespace KySetupLook
{
using KyLookSupport::Box;
using KyLookSupport::Image;
using KyLookSupport::LookRun;

constexpr double kSetupRunSeconds = 900.0;

// The first panel's column of the staging screen (the choosers' panel is 300
// wide, centred at x 160).
constexpr Box kFirstPanel{10, 80, 310, 680};
// A chooser box's fill.
constexpr uint32_t kBoxFill = 0x202840;

std::string ToText(const Box& box)
{
    return std::to_string(box.m_left) + "," + std::to_string(box.m_top) + " (" + std::to_string(box.Width()) + " x " +
           std::to_string(box.Height()) + ")";
}

bool Inside(const Box& box, int x, int y, int margin)
{
    return x >= box.m_left - margin && x < box.m_right + margin && y >= box.m_top - margin &&
           y < box.m_bottom + margin;
}

// The chooser's boxes: regions of their fill at least 200 x 80, from the top.
std::vector<Box> ChooserBoxes(const Image& image)
{
    std::vector<Box> boxes;
    for (const KyLookSupport::Region& region : KyLookSupport::FindRegions(
             image, kFirstPanel, [](uint32_t rgb) { return KyLookSupport::ColourDistance(rgb, kBoxFill) <= 6; }))
        if (region.m_box.Width() >= 200 && region.m_box.Height() >= 80)
            boxes.push_back(region.m_box);
    std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.m_top < b.m_top; });
    return boxes;
}

// Lettering and marks: far (more than 80 in a channel) from both the box's
// fill and the panel's own fill.
bool IsMark(uint32_t rgb, uint32_t panelFill)
{
    return KyLookSupport::ColourDistance(rgb, kBoxFill) > 80 && KyLookSupport::ColourDistance(rgb, panelFill) > 80;
}

// The bands of rows of a box that hold lettering, split by rows that hold
// none: a title over two lines is three bands, two lines drawn over each
// other one.
int LetteringBands(const Image& image, const Box& box, uint32_t panelFill)
{
    int bands = 0;
    bool inBand = false;
    for (int y = box.m_top + 3; y < box.m_bottom - 3; ++y)
    {
        int marks = 0;
        for (int x = box.m_left + 3; x < box.m_right - 3; ++x)
            marks += IsMark(image.At(x, y), panelFill) ? 1 : 0;
        const bool lettered = marks >= 2;
        if (lettered && !inBand)
            ++bands;
        inBand = lettered;
    }
    return bands;
}

// Every chooser box holds its texts: no lettering between the first box's top
// and the last box's bottom lies outside a box (past its highlight's frame),
// and each box shows its title and lines apart from each other.
void ExpectTextsInsideTheirBoxes(const Image& image, const std::string& look, const std::vector<int>& textsPerBox)
{
    SCOPED_TRACE(look);
    const std::vector<Box> boxes = ChooserBoxes(image);
    ASSERT_EQ(boxes.size(), textsPerBox.size()) << "the chooser's boxes";
    const uint32_t panelFill = image.At(kFirstPanel.m_left + 12, boxes.front().CentreY());
    // Around the panel, the backdrop of the screen: its left edge lies in the
    // strip outside the panel's frame.
    const Box around{0, boxes.front().m_top, kFirstPanel.m_right + 30, boxes.back().m_bottom};
    int outside = 0;
    Box where{1 << 30, 1 << 30, -1, -1};
    for (int y = around.m_top; y < around.m_bottom; ++y)
        for (int x = around.m_left; x < around.m_right; ++x)
        {
            const uint32_t rgb = image.At(x, y);
            // The panel's frame and the screen's backdrop are greys and blues
            // close to one another; lettering is light or strongly coloured.
            const int r = int(rgb >> 16), g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
            const bool lettering = std::max({r, g, b}) > 200 && std::max({r, g, b}) - std::min({r, g, b}) > 40;
            const bool white = r > 215 && g > 215 && b > 215;
            if (!(lettering || white) || !IsMark(rgb, panelFill))
                continue;
            // (The highlight's gold frame ends 12 outside the box's fill.)
            const bool inABox = std::any_of(boxes.begin(), boxes.end(),
                                            [&](const Box& box) { return Inside(box, x, y, 13); });
            if (inABox)
                continue;
            ++outside;
            where.m_left = std::min(where.m_left, x);
            where.m_right = std::max(where.m_right, x + 1);
            where.m_top = std::min(where.m_top, y);
            where.m_bottom = std::max(where.m_bottom, y + 1);
        }
    EXPECT_LE(outside, 20) << outside << " pixels of lettering outside the boxes, over " << ToText(where);
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_EQ(LetteringBands(image, boxes[i], panelFill), textsPerBox[i])
            << "the box at " << ToText(boxes[i]) << ": its title and lines apart";
}

// The staging card's challenge box (its fill, a box at least 240 x 100 in the
// first panel's column) and in it, above its two choices' frames, the rows
// that hold lettering: the box's title, then the choices' titles. The title
// stands as far over the choices' titles as they stand over the frames: it
// touches nothing under it.
constexpr uint32_t kChallengeFill = 0x0C111C;

void ExpectTheChallengeRowsApart(const Image& staging)
{
    std::vector<Box> found;
    for (const KyLookSupport::Region& region : KyLookSupport::FindRegions(
             staging, kFirstPanel, [](uint32_t rgb) { return KyLookSupport::ColourDistance(rgb, kChallengeFill) <= 4; }))
        if (region.m_box.Width() >= 240 && region.m_box.Height() >= 100)
            found.push_back(region.m_box);
    ASSERT_EQ(found.size(), 1u) << "the challenge box";
    const Box box = found.front();
    // Marks on a row, apart from the glyph at the title's right end (the
    // box's last 44 columns).
    auto marks = [&](int y) {
        int count = 0;
        for (int x = box.m_left + 3; x < box.m_right - 44; ++x)
            count += IsMark(staging.At(x, y), kChallengeFill) ? 1 : 0;
        return count;
    };
    // The choices' frames: the first row marked almost across.
    int framesTop = -1;
    for (int y = box.m_top + 2; y < box.m_bottom && framesTop < 0; ++y)
        if (marks(y) >= 150)
            framesTop = y;
    ASSERT_GT(framesTop, box.m_top) << "no choices in the challenge box at " << ToText(box);
    // Bands of lettered rows; a gap of one or two rows (between a line's
    // letters and its descenders) stays inside a band.
    struct Band
    {
        int m_top;
        int m_bottom;
    };
    std::vector<Band> bands;
    for (int y = box.m_top + 2; y < framesTop; ++y)
    {
        if (marks(y) < 2)
            continue;
        if (!bands.empty() && y - bands.back().m_bottom <= 2)
            bands.back().m_bottom = y + 1;
        else
            bands.push_back({y, y + 1});
    }
    ASSERT_EQ(bands.size(), 2u) << "the box's title and its choices' titles, apart, in " << ToText(box);
    const int underTitle = bands[1].m_top - bands[0].m_bottom;
    const int underChoiceTitles = framesTop - bands[1].m_bottom;
    EXPECT_GE(underTitle, 6) << "the title's lettering ends at y " << bands[0].m_bottom
                             << ", the choices' titles start at y " << bands[1].m_top;
    EXPECT_LE(std::abs(underTitle - underChoiceTitles), 3)
        << underTitle << " rows under the title, " << underChoiceTitles << " under the choices' titles";
}

// The staging card's name tag: the plate framed in the difficulty's colour
// round the user's name on the card's top bar (the name scrolls in the
// plate's middle, x 98-222, between the marks at its left end and the level's
// badge at its right). The new profile's name, "Player", is white lettering
// with one tail under its line, the y's. That tail shows whole, as deep under
// the letters' feet as the font draws it (a fifth of an l's height; cut, it is
// a tenth), and it ends above the plate's lower edge, as every letter starts
// under its upper edge.
constexpr Box kNameOnTag{85, 80, 235, 140};

bool IsNameLettering(uint32_t rgb) { return ((rgb >> 16) & 0xFF) > 170 && ((rgb >> 8) & 0xFF) > 170 && (rgb & 0xFF) > 170; }

// The plate's edge: a strongly coloured row across most of the name's box.
bool IsTagEdgeRow(const Image& image, int y)
{
    int edge = 0;
    for (int x = kNameOnTag.m_left; x < kNameOnTag.m_right; ++x)
    {
        const uint32_t rgb = image.At(x, y);
        const int r = int(rgb >> 16), g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
        edge += std::max({r, g, b}) - std::min({r, g, b}) > 100 ? 1 : 0;
    }
    return edge * 5 >= kNameOnTag.Width() * 4;
}

void ExpectTheNameWholeOnItsTag(const Image& staging)
{
    // The plate's edges: the runs of edge rows from the top, the first its
    // upper edge, the second its lower one.
    std::vector<std::pair<int, int>> edges;
    for (int y = kNameOnTag.m_top; y < kNameOnTag.m_bottom; ++y)
        if (IsTagEdgeRow(staging, y))
        {
            if (!edges.empty() && edges.back().second == y - 1)
                edges.back().second = y;
            else
                edges.emplace_back(y, y);
        }
    ASSERT_GE(edges.size(), 2u) << "no name tag on the staging card";
    const int upperTop = edges[0].first, upperBottom = edges[0].second;
    const int lowerTop = edges[1].first, lowerBottom = edges[1].second;
    // Rows holding the name's lettering, on the plate and a few rows round
    // it, and the last row of the letters' feet (a row across several
    // letters: P, l, a, e, r stand on it).
    int top = -1, bottom = -1, feet = -1;
    for (int y = upperTop - 3; y <= lowerBottom + 3; ++y)
    {
        int lettered = 0;
        for (int x = kNameOnTag.m_left; x < kNameOnTag.m_right; ++x)
            lettered += IsNameLettering(staging.At(x, y)) ? 1 : 0;
        if (lettered == 0)
            continue;
        top = top < 0 ? y : top;
        bottom = y;
        feet = lettered >= 12 ? y : feet;
    }
    ASSERT_GE(top, 0) << "no name on the staging card's tag";
    ASSERT_GT(feet, top) << "no line of letters in the name";
    const int height = feet - top + 1;
    const int tail = bottom - feet;
    EXPECT_GE(tail * 100, height * 14) << "the y's tail ends " << tail << " rows under the letters' feet (y " << feet
                                       << "), letters " << height << " rows high: the tag cuts it";
    EXPECT_GT(top, upperBottom) << "the name's letters start at y " << top << ", on the plate's upper edge (y "
                                << upperTop << "-" << upperBottom << ")";
    EXPECT_LT(bottom, lowerTop) << "the name's lettering runs to y " << bottom << ", over the plate's lower edge (y "
                                << lowerTop << "-" << lowerBottom << ")";
}

// The script's way to the staging screen, a new profile made there, with a
// look at each of its choosers and one at the staging card after.
std::string ChoosersScript()
{
    return "wait InitialInteractiveMenu 240\n"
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
           "look fate\n"
           "press keyboard down 6\n"
           "idle 30\n"
           "press keyboard select 6\n"
           "idle 60\n"
           "look difficulty\n"
           "press keyboard select 6\n"
           "expect User 0 takes panel 0 with a profile 120\n"
           "idle 90\n"
           "look staging\n";
}

// A new profile's fate and difficulty choosers: each box's title and lines
// lie inside the box, apart from each other (the friendly box's two lines
// do not overlap), and the fate's warning under the title is light lettering
// on the dark panel. The staging card that follows stands alone: the
// backdrop right of it and under it is the screen's own; its name shows
// whole inside its tag; its level number stands on a badge beside the name;
// its challenge box's title stands clear over the choices' titles.
TEST(KyGameLookTest, TheNewProfilesChoosersShowTheirTextsInsideTheirBoxes)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const LookRun run = KyLookSupport::RunWindowedScript(folder.m_path, "choosers", ChoosersScript(), kSetupRunSeconds,
                                                         KyLookSupport::DrawingOnlyLooks());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    Image fate, difficulty, staging;
    ASSERT_TRUE(run.Look("fate", fate));
    ASSERT_TRUE(run.Look("difficulty", difficulty));
    ASSERT_TRUE(run.Look("staging", staging));
    // Permadeath and permakeep: a title and two lines each; insane and normal
    // a title and a line, friendly a title and two lines.
    ExpectTextsInsideTheirBoxes(fate, "fate", {3, 3});
    ExpectTextsInsideTheirBoxes(difficulty, "difficulty", {2, 2, 3});

    // The warning's row between the page's title and the first box.
    const std::vector<Box> boxes = ChooserBoxes(fate);
    ASSERT_FALSE(boxes.empty());
    const Box warning{kFirstPanel.m_left + 10, 132, kFirstPanel.m_right - 10, boxes.front().m_top - 12};
    int light = 0;
    for (int y = warning.m_top; y < warning.m_bottom; ++y)
        for (int x = warning.m_left; x < warning.m_right; ++x)
        {
            const uint32_t rgb = fate.At(x, y);
            light += ((rgb >> 16) & 0xFF) > 150 && ((rgb >> 8) & 0xFF) > 150 && (rgb & 0xFF) > 150 ? 1 : 0;
        }
    EXPECT_GE(light, 300) << "the warning under the title is not light lettering";

    // Right of the card and under it (x 320-440, y 420-700) the backdrop is
    // the same as the third panel's empty place 640 to the right: a vertical
    // gradient, no patch over it.
    int patched = 0;
    for (int y = 420; y < 700; y += 2)
        for (int x = 320; x < 440; x += 2)
            patched += KyLookSupport::ColourDistance(staging.At(x, y), staging.At(x + 640, y)) > 8 ? 1 : 0;
    EXPECT_LE(patched, 50) << patched << " pixels right of the card differ from the backdrop";

    // The level number at the name bar's right end stands on a gold-edged
    // badge of its own, not as one more letter of the name.
    int gold = 0;
    for (int y = 84; y < 136; ++y)
        for (int x = 225; x < 300; ++x)
            gold += KyLookSupport::ColourDistance(staging.At(x, y), 0xFFEF85) <= 40 ? 1 : 0;
    EXPECT_GE(gold, 60) << "no badge under the level number";

    ExpectTheNameWholeOnItsTag(staging);
    ExpectTheChallengeRowsApart(staging);
}

// The name tags on the shop panel's name row (y 309-339: the panel stands at
// y 352, its name 28 over it): runs of columns holding white lettering, split
// by gaps of 24 pixels or more, at least 40 wide (a name, not a stray light).
int NameTagsOnTheOfferRow(const Image& image)
{
    int tags = 0, runStart = -1, lastLettered = -1000;
    for (int x = 0; x <= image.m_width; ++x)
    {
        bool lettered = false;
        for (int y = 309; y < 339 && x < image.m_width; ++y)
        {
            const uint32_t rgb = image.At(x, y);
            lettered = lettered || (((rgb >> 16) & 0xFF) >= 235 && ((rgb >> 8) & 0xFF) >= 235 && (rgb & 0xFF) >= 235);
        }
        if (lettered)
        {
            if (x - lastLettered >= 24)
                runStart = x;
            lastLettered = x;
        }
        else if (x - lastLettered == 24 && runStart >= 0)
        {
            tags += lastLettered - runStart + 1 >= 40 ? 1 : 0;
            runStart = -1;
        }
    }
    return tags;
}

// The shipped script's way into the first city on a new profile, then a walk
// left past the street's shop counter in `steps` steps, with a look after
// each ("walk0", "walk1", ...); empty when the script no longer walks there.
std::string CityShopWalkScript(int steps)
{
    const std::string shipped = KyGameProcessSupport::ReadFile(std::filesystem::path(KY_SOURCE_DIR) / "tests" / "app" /
                                                               "city_shop_one_player.script.txt");
    const size_t walk = shipped.find("press keyboard left 240\n");
    if (walk == std::string::npos)
        return "";
    std::string script = shipped.substr(0, walk);
    for (int step = 0; step < steps; ++step)
        script += "press keyboard left 12\nlook walk" + std::to_string(step) + "\n";
    return script;
}

// The first city's shop counter, walked past step by step from where the
// player lands: while its offer shows, one name tag stands on the panel's
// name row, over the player's figures.
TEST(KyGameLookTest, TheCitysShopOfferShowsOneNameTag)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    constexpr int kSteps = 20;
    const std::string script = CityShopWalkScript(kSteps);
    ASSERT_FALSE(script.empty()) << "the shipped script walks to the counter";
    const LookRun run = KyLookSupport::RunWindowedScript(folder.m_path, "offer", script, kSetupRunSeconds, KyLookSupport::DrawingOnlyLooks(),
                                                         KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    int offers = 0;
    for (int step = 0; step < kSteps; ++step)
    {
        Image image;
        ASSERT_TRUE(run.Look("walk" + std::to_string(step), image)) << step;
        const int tags = NameTagsOnTheOfferRow(image);
        EXPECT_LE(tags, 1) << "walk" << step << ": " << tags << " name tags at the offer";
        offers += tags > 0 ? 1 : 0;
    }
    EXPECT_GE(offers, 2) << "the offer never showed on the way past the counter";
}
// The inside of an offer card's icon cell (the cell's dark fill, 44 to 60
// on a side, in the screen's top half) and the picture pixels in it: far
// from that fill. None found: the cell's box is -1 wide.
constexpr uint32_t kIconCellFill = 0x101820;

int PicturePixelsInTheIconCell(const Image& image, Box& cell)
{
    cell = Box{0, 0, -1, -1};
    for (const KyLookSupport::Region& region : KyLookSupport::FindRegions(
             image, {0, 40, image.m_width, 360},
             [](uint32_t rgb) { return KyLookSupport::ColourDistance(rgb, kIconCellFill) <= 4; }))
        if (region.m_box.Width() >= 44 && region.m_box.Width() <= 60 && region.m_box.Height() >= 44 &&
            region.m_box.Height() <= 60)
            cell = region.m_box;
    int picture = 0;
    for (int y = cell.m_top; y < cell.m_bottom; ++y)
        for (int x = cell.m_left; x < cell.m_right; ++x)
            picture += KyLookSupport::ColourDistance(image.At(x, y), kIconCellFill) > 60 ? 1 : 0;
    return picture;
}

// A new profile has no coins: the first city's counter offers it a boost it
// cannot pay for, on the card's disabled face. That face shows the boost's
// picture in its icon cell, as the face of an offer it can buy does, never
// an empty box.
TEST(KyGameLookTest, TheCitysShopShowsTheIconOfAnOfferThatCannotBeBought)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    constexpr int kSteps = 8;
    const std::string script = CityShopWalkScript(kSteps);
    ASSERT_FALSE(script.empty()) << "the shipped script walks to the counter";
    const LookRun run = KyLookSupport::RunWindowedScript(folder.m_path, "disabled", script, kSetupRunSeconds, KyLookSupport::DrawingOnlyLooks(),
                                                         KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    ASSERT_NE(run.m_output.find("offers user 0 an item of kind 3"), std::string::npos) << "the counter offers a boost";
    int cells = 0;
    for (int step = 0; step < kSteps; ++step)
    {
        Image image;
        ASSERT_TRUE(run.Look("walk" + std::to_string(step), image)) << step;
        Box cell;
        const int picture = PicturePixelsInTheIconCell(image, cell);
        if (cell.Width() < 0)
            continue;
        ++cells;
        EXPECT_GE(picture, 150) << "walk" << step << ": the icon cell at " << ToText(cell) << " is empty";
    }
    EXPECT_GE(cells, 2) << "the offer's card never showed on the way past the counter";
}

// The first panel's item cells on the player setup screen: the dark fills
// (kIconCellFill) 28 to 60 on a side in the panel's column, the gear slots'
// (35 across) and the item card's (50), from the top.
std::vector<Box> SetupItemCells(const Image& image)
{
    std::vector<Box> cells;
    for (const KyLookSupport::Region& region : KyLookSupport::FindRegions(
             image, {kFirstPanel.m_left, kFirstPanel.m_top, kFirstPanel.m_right, 560},
             [](uint32_t rgb) { return KyLookSupport::ColourDistance(rgb, kIconCellFill) <= 4; }))
        if (region.m_box.Width() >= 28 && region.m_box.Width() <= 60 && region.m_box.Height() >= 28 &&
            region.m_box.Height() <= 60)
            cells.push_back(region.m_box);
    std::sort(cells.begin(), cells.end(), [](const Box& a, const Box& b) { return a.m_top < b.m_top; });
    return cells;
}

// A new profile on the first mission's map, Start pressed there: the player
// setup screen's gear slots show the worn pistol, hat and palette, and the
// item card under them the pistol. Each of those cells holds its picture (pixels more
// than 30 off the fill in a channel) at a size that reads: an eighth of the
// cell or more, where an empty cell holds none and the hat's head at its own
// small scale a twenty-fifth. Each slot's name stands in its own row under
// the slot, none of its letters on the slot. Between the two columns of
// slots stands the player's alien in its profile's colour (the one its alien
// wears on the staging card), over the card's grey outline of a player.
TEST(KyGameLookTest, ThePlayerSetupSlotsShowTheWornItemsPictures)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    // The shipped run's way onto the first map, a look at the staging card
    // once the new profile sits on it, then Start on the map.
    const std::string seated = "expect User 0 takes panel 0 with a profile 120\n";
    const std::string toStaging = KyLookSupport::ShippedScriptThrough("whole_run_one_player.script.txt", seated);
    const std::string onTheMap =
        KyLookSupport::ShippedScriptThrough("whole_run_one_player.script.txt", "expect The node map takes the players' input 120\n");
    ASSERT_FALSE(toStaging.empty() || onTheMap.size() <= toStaging.size()) << "the shipped script reaches the map";
    const std::string script = toStaging + "idle 30\nlook staging\n" + onTheMap.substr(toStaging.size()) +
                               "idle 60\npress keyboard pause 6\nwait PlayerSetupMenu 60\nidle 60\nlook setup\n";
    // Under seed 4 an alien left to draw its own colour wears another than the
    // new profile's (the aliens' first palette, as its palette item names none).
    const LookRun run = KyLookSupport::RunWindowedScript(folder.m_path, "slots", script, kSetupRunSeconds,
                                                         KyLookSupport::DrawingOnlyLooks({"--seed", "4"}),
                                                         KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    Image image;
    ASSERT_TRUE(run.Look("setup", image));
    const std::vector<Box> cells = SetupItemCells(image);
    // The weapon's and the hat's slots and the card's cell (the colours'
    // and the relic's slots are hatched).
    ASSERT_GE(cells.size(), 3u) << "the worn items' cells on the setup screen";
    for (const Box& cell : cells)
    {
        int picture = 0;
        for (int y = cell.m_top; y < cell.m_bottom; ++y)
            for (int x = cell.m_left; x < cell.m_right; ++x)
                picture += KyLookSupport::ColourDistance(image.At(x, y), kIconCellFill) > 30 ? 1 : 0;
        EXPECT_GE(picture * 8, cell.Width() * cell.Height())
            << "the cell at " << ToText(cell) << " holds " << picture << " pixels of its picture";
    }
    // The colours' slot, as far under the hat's as the hat's under the
    // weapon's, shows the worn palette's paint box on its hatched back: its
    // greens and whites against the back's greys (a twelfth of the cell).
    const Box& weapon = cells[0];
    const Box& hat = cells[1];
    const Box colours{hat.m_left, 2 * hat.m_top - weapon.m_top, hat.m_right, 2 * hat.m_top - weapon.m_top + hat.Height()};
    int swatch = 0;
    for (int y = colours.m_top; y < colours.m_bottom; ++y)
        for (int x = colours.m_left; x < colours.m_right; ++x)
        {
            const uint32_t rgb = image.At(x, y);
            const int r = int(rgb >> 16), g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
            swatch += std::max({r, g, b}) - std::min({r, g, b}) > 80 ? 1 : 0;
        }
    EXPECT_GE(swatch * 12, colours.Width() * colours.Height())
        << "the colours' slot at " << ToText(colours) << " holds " << swatch << " pixels of the paint box";
    // Each slot's label (white letters) stands in its own row under the
    // slot: none of its letters on the slot's lower edge (from 4 inside the
    // fill to 6 under it; a row white across the fill is the lit cell's
    // frame), and letters in the 14 rows under that.
    const auto whites = [&image](const Box& box) {
        int count = 0;
        for (int y = std::max(box.m_top, 0); y < std::min(box.m_bottom, image.m_height); ++y)
        {
            int row = 0;
            for (int x = std::max(box.m_left, 0); x < std::min(box.m_right, image.m_width); ++x)
            {
                const uint32_t rgb = image.At(x, y);
                row += std::min({int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)}) >= 200 ? 1 : 0;
            }
            count += row * 5 >= box.Width() * 4 ? 0 : row;
        }
        return count;
    };
    for (const Box& slot : {weapon, hat, colours})
    {
        const Box edge{slot.m_left - 2, slot.m_bottom - 4, slot.m_right + 2, slot.m_bottom + 6};
        EXPECT_LE(whites(edge), 2) << "a label's letters on the lower edge of the slot at " << ToText(slot);
        const Box row{slot.m_left - 2, slot.m_bottom + 6, slot.m_right + 2, slot.m_bottom + 20};
        EXPECT_GE(whites(row), 10) << "the label's row under the slot at " << ToText(slot);
    }
    // The alien between the columns, from the weapon's row to the colours'
    // (the panel's middle is x 160): its body in one of the aliens' colours
    // on 1500 pixels or more, the colour of the staging card's alien, and
    // none of the outline's fill (0x3A4468) showing through or over it.
    const Box alien{weapon.m_right, weapon.m_top, 2 * kFirstPanel.CentreX() - weapon.m_right, colours.m_bottom};
    int body = 0;
    const int worn = KyLookSupport::AlienBodyIn(image, alien, 1500, &body);
    ASSERT_GE(worn, 0) << "no alien on the setup card between " << ToText(alien);
    Image staging;
    ASSERT_TRUE(run.Look("staging", staging));
    EXPECT_EQ(KyLookSupport::AlienBodyIn(staging, kFirstPanel, 1500), worn)
        << "the staging card's alien wears another colour than the setup card's";
    int outline = 0;
    for (int y = alien.m_top; y < alien.m_bottom; ++y)
        for (int x = alien.m_left; x < alien.m_right; ++x)
            outline += image.At(x, y) == 0x3A4468;
    EXPECT_LE(outline, 20) << "the placeholder's outline shows on " << outline << " pixels of the alien's place";
}

// A user folder whose profile has played the first city once (headless,
// "--play") and then holds `coins` to spend; false when that did not go.
bool PlayedProfileWithCoins(const std::filesystem::path& folder, const std::filesystem::path& user, uint64_t coins)
{
    KyGameProcessSupport::PresetAfterFirstStart(user);
    KyGameProcessSupport::ChildProcess first;
    if (!first.Start({KyGameProcessSupport::PlayBinary(), "--headless", "--play", "--play-frames", "60", "--data",
                      std::string(KY_SOURCE_DIR) + "/data", "--user-dir", user.string()},
                     {}, folder / "first.txt") ||
        !first.WaitForExit(300.0) || first.Status() != 0)
        return false;
    const PlayedProfileFile file = FindPlayedProfile(user.string());
    if (file.path.empty())
        return false;
    KyGameUserProfile::CreateStaticData();
    bool written = false;
    {
        KyGameUserProfile profile;
        if (file.Read(profile))
        {
            profile.m_currency = coins;
            written = file.Write(profile);
        }
    }
    KyGameUserProfile::DestroyStaticData();
    return written;
}

// A gun card's edge (blue) frames a box 244 x 184: the boxes of such frames,
// from the top.
constexpr uint32_t kGunCardEdge = 0x48A0E0;
constexpr uint32_t kVsSign = 0xF0A020;
constexpr uint32_t kStruckOut = 0xE04040;

std::vector<Box> GunCards(const Image& image)
{
    std::vector<Box> cards;
    for (const KyLookSupport::Region& region : KyLookSupport::FindRegions(
             image, {0, 0, image.m_width, image.m_height},
             [](uint32_t rgb) { return KyLookSupport::ColourDistance(rgb, kGunCardEdge) <= 8; }))
        if (region.m_box.Width() >= 230 && region.m_box.Width() <= 260 && region.m_box.Height() >= 170 &&
            region.m_box.Height() <= 200)
            cards.push_back(region.m_box);
    std::sort(cards.begin(), cards.end(), [](const Box& a, const Box& b) { return a.m_top < b.m_top; });
    return cards;
}

// The extent of the pixels within `within` that `takes`, and their count.
template <class Takes>
int Extent(const Image& image, const Box& within, Takes takes, Box& extent)
{
    extent = Box{1 << 30, 1 << 30, -1, -1};
    int count = 0;
    for (int y = within.m_top; y < within.m_bottom; ++y)
        for (int x = within.m_left; x < within.m_right; ++x)
            if (takes(image.At(x, y)))
            {
                ++count;
                extent.m_left = std::min(extent.m_left, x);
                extent.m_right = std::max(extent.m_right, x + 1);
                extent.m_top = std::min(extent.m_top, y);
                extent.m_bottom = std::max(extent.m_bottom, y + 1);
            }
    return count;
}

// The HUD's player panels stand in a row along the bottom edge from y 610:
// a compare panel's worn item's card ends at least 4 above it.
constexpr int kHudPanelsTop = 610;

bool IsWhite(uint32_t rgb) { return ((rgb >> 16) & 0xFF) >= 235 && ((rgb >> 8) & 0xFF) >= 235 && (rgb & 0xFF) >= 235; }

// The offer's card over the worn item's card, apart, the "vs" sign between
// them clear of the offer's card; each card's line under the gun's name reads
// (the offer's modifier, its stat and value, or the worn one's "Base model":
// white lettering right of the icon cell and left of the gun's marks in the
// card's top right corner); and the worn item's card ends clear above the
// HUD's player panels. The sign's box comes back in `vs`.
void ExpectTheCardsLaidOut(const Image& image, const Box& offer, const Box& worn, Box& vs)
{
    const Box between{offer.m_left, offer.m_bottom, offer.m_right, worn.m_top};
    ASSERT_GT(between.Height(), 0) << "the cards overlap: " << ToText(offer) << " and " << ToText(worn);
    ASSERT_GE(Extent(image, between, [](uint32_t rgb) { return KyLookSupport::ColourDistance(rgb, kVsSign) <= 30; }, vs),
              30)
        << "no vs sign between the cards";
    EXPECT_GE(vs.m_top - offer.m_bottom, 3) << "the vs sign at " << ToText(vs) << " touches the offer's card " << ToText(offer);
    for (const Box* card : {&offer, &worn})
    {
        const Box line{card->m_left + 80, card->m_top + 30, card->m_left + 190, card->m_top + 50};
        Box letters;
        EXPECT_GE(Extent(image, line, IsWhite, letters), 60)
            << "the card at " << ToText(*card) << " shows no line under its name";
    }
    EXPECT_LE(worn.m_bottom, kHudPanelsTop - 4) << "the worn item's card " << ToText(worn) << " reaches down to the HUD's panels";
}

// The city counter's compare panel: the cards laid out as above, and under
// the sign the user's panel (name, coins and hearts), each clear of the
// others; the offer's price is not struck out.
void ExpectTheComparisonLaidOut(const Image& image, const std::vector<Box>& cards, const std::string& look)
{
    SCOPED_TRACE(look);
    const Box& offer = cards[0];
    const Box& worn = cards[1];
    Box vs;
    ExpectTheCardsLaidOut(image, offer, worn, vs);
    if (vs.Width() <= 0)
        return;
    const Box between{offer.m_left, offer.m_bottom, offer.m_right, worn.m_top};
    // The name and the figures: white lettering between the cards.
    Box lettering;
    ASSERT_GE(Extent(image, between, IsWhite, lettering), 100) << "no name between the cards";
    // The panel: the region of its fill left of the name, 10 in from the card's left edge.
    const uint32_t panelFill = image.At(offer.m_left + 10, lettering.m_top + 8);
    Box panel{0, 0, -1, -1};
    for (const KyLookSupport::Region& region : KyLookSupport::FindRegions(
             image, between, [panelFill](uint32_t rgb) { return KyLookSupport::ColourDistance(rgb, panelFill) <= 3; }))
        if (region.m_box.m_left <= offer.m_left + 10 && region.m_box.m_right > offer.m_left + 10 &&
            region.m_box.m_top <= lettering.m_top + 8 && region.m_box.m_bottom > lettering.m_top + 8)
            panel = region.m_box;
    ASSERT_GE(panel.Width(), 200) << "no panel under the name, fill " << std::hex << panelFill;
    EXPECT_GE(panel.m_top - vs.m_bottom, 3) << "the vs sign at " << ToText(vs) << " runs into the panel " << ToText(panel);
    EXPECT_GE(worn.m_top - panel.m_bottom, 3) << "the panel " << ToText(panel) << " runs into the worn item's card";
    EXPECT_TRUE(lettering.m_top >= panel.m_top && lettering.m_bottom <= panel.m_bottom)
        << "the name and figures at " << ToText(lettering) << " stand outside the panel " << ToText(panel);
    Box struck;
    EXPECT_LE(Extent(image, offer, [](uint32_t rgb) { return KyLookSupport::ColourDistance(rgb, kStruckOut) <= 16; },
                     struck),
              4)
        << "a struck-out bar over the offer's price at " << ToText(struck);
}

// The first city's counter offers a pistol to a profile that wears one and
// has the coins for it: walked past step by step, the offer's card stands
// over the card of the worn pistol, the "vs" sign and the user's panel
// between them, nothing over anything else, and the cards stand beside the
// player's alien, not over it.
TEST(KyGameLookTest, TheCitysShopComparesTheOfferWithTheWornItem)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    ASSERT_TRUE(PlayedProfileWithCoins(folder.m_path, folder.m_path / "compare-user", 5000));
    constexpr int kSteps = 16;
    std::string script = "wait RunMissionGameState.RunLevelState 900\nidle 120\n";
    for (int step = 0; step < kSteps; ++step)
        script += "press keyboard left 12\nlook walk" + std::to_string(step) + "\n";
    const LookRun run = KyLookSupport::RunWindowedScript(folder.m_path, "compare", script, kSetupRunSeconds,
                                                         KyLookSupport::DrawingOnlyLooks({"--play"}),
                                                         KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    ASSERT_NE(run.m_output.find("an item of kind 1 (Pistol) for 72 over the worn item's card"), std::string::npos)
        << "the offer never met the worn pistol";
    int compared = 0;
    for (int step = 0; step < kSteps; ++step)
    {
        Image image;
        ASSERT_TRUE(run.Look("walk" + std::to_string(step), image)) << step;
        const std::vector<Box> cards = GunCards(image);
        if (cards.size() < 2)
            continue;
        ++compared;
        ExpectTheComparisonLaidOut(image, cards, "walk" + std::to_string(step));
        // The alien: its body's flat green (the profile's palette names none
        // of the aliens', so they wear their first).
        Box alien;
        ASSERT_GE(Extent(image, {0, 0, image.m_width, image.m_height},
                         [](uint32_t rgb) { return rgb == 0x3CB44B; }, alien),
                  300)
            << "no alien to be seen in walk" << step << " (a card over it?)";
        for (const Box& card : cards)
            EXPECT_TRUE(card.m_right <= alien.m_left || card.m_left >= alien.m_right || card.m_bottom <= alien.m_top ||
                        card.m_top >= alien.m_bottom)
                << "walk" << step << ": the card " << ToText(card) << " covers the alien " << ToText(alien);
    }
    EXPECT_GE(compared, 2) << "the two cards never showed on the way past the counter";
}

// The mothership deck's shop after the first mission: its first slot offers
// a pistol with a modifier to the player who wears the plain one. The compare
// panel's cards stand as the city counters' do: the offer's card over the
// worn one's, the "vs" sign between them, each card's line under its name
// readable, and the worn one's card clear of the HUD's player panel along
// the bottom edge. (The deck's scene shows through the user's panel, so its
// fill is not looked for here.)
TEST(KyGameLookTest, TheDecksShopComparesTheOfferClearOfTheHud)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string offered =
        KyLookSupport::ShippedScriptThrough("lockbox_shop_one_player.script.txt", "expect Lockbox shop slot 0 offers user 0 120\n");
    ASSERT_FALSE(offered.empty()) << "the shipped script reaches the deck's shop";
    const std::string script = offered + "idle 30\nlook offer0\nidle 60\nlook offer1\n";
    const LookRun run = KyLookSupport::RunWindowedScript(folder.m_path, "deck", script, kSetupRunSeconds, KyLookSupport::DrawingOnlyLooks(),
                                                         KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    int compared = 0;
    for (const char* look : {"offer0", "offer1"})
    {
        Image image;
        ASSERT_TRUE(run.Look(look, image)) << look;
        const std::vector<Box> cards = GunCards(image);
        if (cards.size() < 2)
            continue;
        ++compared;
        SCOPED_TRACE(look);
        Box vs;
        ExpectTheCardsLaidOut(image, cards[0], cards[1], vs);
    }
    EXPECT_GE(compared, 1) << "the two cards never showed at the deck's shop";
}

// The street shop's offer card (its edge: a gun's blue or a boost's green)
// and the column its stack fills, from the card's top to y 602 (the HUD's
// player panels below): -1 wide when no card shows.
constexpr uint32_t kBoostCardEdge = 0x60D070;

Box ShopCardColumn(const Image& image)
{
    for (const uint32_t edge : {kGunCardEdge, kBoostCardEdge})
        for (const KyLookSupport::Region& region : KyLookSupport::FindRegions(
                 image, {0, 0, image.m_width, 400},
                 [edge](uint32_t rgb) { return KyLookSupport::ColourDistance(rgb, edge) <= 8; }))
            if (region.m_box.Width() >= 230 && region.m_box.Width() <= 260 && region.m_box.Height() >= 170 &&
                region.m_box.Height() <= 200)
                return Box{region.m_box.m_left, region.m_box.m_top, region.m_box.m_right, 602};
    return Box{0, 0, -1, -1};
}

bool Apart(const Box& a, const Box& b)
{
    return a.m_right <= b.m_left || b.m_right <= a.m_left || a.m_bottom <= b.m_top || b.m_bottom <= a.m_top;
}

// Where the card shows: its column stands clear (4 pixels) of the objective
// panel with its markers and counter (x 440 to 840, y 72 to 200) and of the
// players' aliens (the extent of their flat body colours); answers whether
// a card showed.
bool ExpectTheShopCardClear(const Image& image, const std::string& look)
{
    const Box card = ShopCardColumn(image);
    if (card.Width() < 0)
        return false;
    SCOPED_TRACE(look + ": the card's column " + ToText(card));
    EXPECT_TRUE(Apart(card, Box{440 - 4, 72, 840 + 4, 200})) << "the card covers the objective panel";
    Box aliens;
    const uint32_t bodies[] = {0x3CB44B, 0x4363D8, 0xF58231, 0x911EB4};
    EXPECT_GE(Extent(image, {0, 0, image.m_width, image.m_height},
                     [&](uint32_t rgb) { return std::find(std::begin(bodies), std::end(bodies), rgb) != std::end(bodies); },
                     aliens),
              300)
        << "no alien to be seen (a card over it?)";
    EXPECT_TRUE(Apart(card, aliens)) << "the card covers the alien at " << ToText(aliens);
    return true;
}

// The first city's shop counter, walked to from where the player lands: the
// card of the counter's offer stands clear of the objective panel and of the
// player, and the player panel's lives' row (its red hearts and cap mark)
// ends 8 pixels above the view's bottom edge.
TEST(KyGameLookTest, TheCitysShopCardClearsTheObjectivePanelAndThePlayerAndTheLivesKeepAMargin)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    constexpr int kSteps = 10;
    const std::string script = CityShopWalkScript(kSteps);
    ASSERT_FALSE(script.empty()) << "the shipped script walks to the counter";
    const LookRun run = KyLookSupport::RunWindowedScript(folder.m_path, "card", script, kSetupRunSeconds,
                                                         KyLookSupport::DrawingOnlyLooks(),
                                                         KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    int cards = 0;
    for (int step = 0; step < kSteps; ++step)
    {
        const std::string look = "walk" + std::to_string(step);
        Image image;
        ASSERT_TRUE(run.Look(look, image)) << look;
        cards += ExpectTheShopCardClear(image, look) ? 1 : 0;
        const auto red = [](uint32_t rgb) { return KyLookSupport::ColourDistance(rgb, 0xE03030) <= 24; };
        Box lives, below;
        EXPECT_GE(Extent(image, {0, 680, image.m_width, image.m_height - 8}, red, lives), 20) << look << ": no lives' row";
        EXPECT_EQ(Extent(image, {0, image.m_height - 8, image.m_width, image.m_height}, red, below), 0)
            << look << ": the lives' row reaches " << ToText(below) << ", within 8 of the bottom edge";
    }
    EXPECT_GE(cards, 2) << "the card never showed on the way to the counter";
}

// Two players on one machine land together and walk to the first city's
// counter side by side: their panels stack (the lower one's rows, 56 pixels
// under its health bar, end 8 above the view's bottom edge: its green bar
// ends by y 656) and the counter's card stands clear of the objective panel
// and of the aliens.
TEST(KyGameLookTest, TheCitysShopCardAndTheStackedPanelsKeepTheirPlacesWithTwoPlayers)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string landed =
        KyLookSupport::ShippedScriptThrough("whole_run_two_players_lose.script.txt", "wait EmptyLowMenu 60\n");
    ASSERT_FALSE(landed.empty()) << "the shipped script reaches the level";
    constexpr int kSteps = 12;
    std::string script = landed + "idle 60\nlook land\n";
    for (int step = 0; step < kSteps; ++step)
        script += "hold keyboard left\nhold pad0 left\nidle 12\nrelease keyboard left\nrelease pad0 left\nlook walk" +
                  std::to_string(step) + "\n";
    const LookRun run = KyLookSupport::RunWindowedScript(folder.m_path, "two", script, kSetupRunSeconds,
                                                         KyLookSupport::DrawingOnlyLooks(),
                                                         KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    int cards = 0;
    for (int step = -1; step < kSteps; ++step)
    {
        const std::string look = step < 0 ? "land" : "walk" + std::to_string(step);
        Image image;
        ASSERT_TRUE(run.Look(look, image)) << look;
        cards += ExpectTheShopCardClear(image, look) ? 1 : 0;
        // The panels' health bars: green over the street, faded or not.
        Box bars;
        const auto green = [](uint32_t rgb) {
            const int r = int((rgb >> 16) & 0xFF), g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
            return g > r + 20 && g > b + 10;
        };
        ASSERT_GE(Extent(image, {0, 600, image.m_width, image.m_height}, green, bars), 300) << look << ": no panels";
        EXPECT_LE(bars.m_bottom, 656) << look << ": the lowest panel's health bar ends at " << bars.m_bottom
                                      << ", its rows past 8 above the bottom edge";
    }
    EXPECT_GE(cards, 2) << "the card never showed on the way to the counter";
}

// The lockbox level on the mothership deck after a lost first mission: the
// player's lockbox panel opens with its grid of items, the worn blaster in
// its first cell and on the card above the grid. The blaster's picture, its
// barrel's cyan tip included, lies inside the cells' dark fills (50 on a
// side in the grid, some 38 on the card), none of it cut by the grid's clip
// or over a cell's rim.
TEST(KyGameLookTest, TheLockboxPanelsGridDrawsTheGunInsideItsCell)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string deck =
        KyLookSupport::ShippedScriptThrough("lockbox_shop_one_player.script.txt", "wait LockboxLevelMenu 300\n");
    ASSERT_FALSE(deck.empty()) << "the shipped script reaches the deck";
    const std::string script = deck + "idle 60\nlook grid\n";
    const LookRun run = KyLookSupport::RunWindowedScript(folder.m_path, "grid", script, kSetupRunSeconds,
                                                         KyLookSupport::DrawingOnlyLooks(),
                                                         KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    Image image;
    ASSERT_TRUE(run.Look("grid", image));
    // The panel stands mid-screen: its cells' dark fills.
    const Box panel{560, 150, 1040, 560};
    std::vector<Box> cells;
    for (const KyLookSupport::Region& region : KyLookSupport::FindRegions(
             image, panel, [](uint32_t rgb) { return KyLookSupport::ColourDistance(rgb, kIconCellFill) <= 4; }))
        if (region.m_box.Width() >= 30 && region.m_box.Width() <= 60 && region.m_box.Height() >= 30 &&
            region.m_box.Height() <= 60)
            cells.push_back(region.m_box);
    ASSERT_GE(cells.size(), 2u) << "no grid cell and card icon on the panel";
    int inside = 0, outside = 0;
    Box stray{0, 0, -1, -1};
    for (int y = panel.m_top; y < panel.m_bottom; ++y)
        for (int x = panel.m_left; x < panel.m_right; ++x)
        {
            if (KyLookSupport::ColourDistance(image.At(x, y), 0x22B8CF) > 20)
                continue;
            const bool in = std::any_of(cells.begin(), cells.end(), [&](const Box& c) { return Inside(c, x, y, 0); });
            (in ? inside : outside) += 1;
            if (!in)
                stray = Box{x, y, x + 1, y + 1};
        }
    EXPECT_GE(inside, 4) << "no blaster's tip in a cell";
    EXPECT_EQ(outside, 0) << "the blaster's tip drawn outside its cell, at " << ToText(stray);
}
}  // namespace KySetupLook
