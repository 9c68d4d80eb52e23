// What a player sees in a window: the program on a virtual display, driven by
// the keyboard through a script, its frames kept by look steps and read here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/app/KyLookSupport.h"
#include "tests/app/KyPlayedProfileFile.h"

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
                                                         "wait ChooseSlotMenu 60\n" +
                                                             KyGameProcessSupport::NewProfileSteps("keyboard",
                                                                                                   "ChooseSlotMenu") +
                                                             "wait OnlinePopupMenu 120\n"
                                                             "idle 60\n"
                                                             "look online\n",
                                                         kRunSeconds, KyLookSupport::DrawingOnlyLooks());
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

namespace
{
// The pixels of a box that stand out from the colour `from` by more than 80
// in a channel, and their extent.
struct Marks
{
    int m_count = 0;
    KyLookSupport::Box m_extent{1 << 30, 1 << 30, -1, -1};
};

Marks MarksIn(const Image& image, const KyLookSupport::Box& box, const std::function<bool(uint32_t)>& marked)
{
    Marks marks;
    for (int y = std::max(box.m_top, 0); y < std::min(box.m_bottom, image.m_height); ++y)
        for (int x = std::max(box.m_left, 0); x < std::min(box.m_right, image.m_width); ++x)
            if (marked(image.At(x, y)))
            {
                ++marks.m_count;
                marks.m_extent.m_left = std::min(marks.m_extent.m_left, x);
                marks.m_extent.m_right = std::max(marks.m_extent.m_right, x + 1);
                marks.m_extent.m_top = std::min(marks.m_extent.m_top, y);
                marks.m_extent.m_bottom = std::max(marks.m_extent.m_bottom, y + 1);
            }
    return marks;
}

// An options page's rows: the bars of the list's column (the tooltip's box
// stands to its right), from the top.
std::vector<Bar> OptionsRows(const Image& image)
{
    std::vector<Bar> rows;
    for (const Bar& bar : KyLookSupport::FindBars(image, 400))
        if (bar.m_box.m_left < 400)
            rows.push_back(bar);
    return rows;
}

bool IsLightText(uint32_t colour)
{
    return ((colour >> 16) & 0xFF) > 200 && ((colour >> 8) & 0xFF) > 200 && (colour & 0xFF) > 200;
}
}  // namespace

// The options hub's nine rows each show their name past the row's icon and
// inside the row; on the gameplay page the gore toggle (on) lights its tick;
// the credits rise inside their band, between the title and the back
// button, without reaching either.
TEST(KyGameLookTest, TheOptionsRowsAndTheCreditsReadInsideTheirPlaces)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    // From the hub's first row, down six times is the credits (the players
    // row is greyed out while nobody plays online).
    std::string script = "wait InitialInteractiveMenu 240\n"
                         "expect The first screen takes the players' presses 120\n"
                         "press keyboard select 6\n"
                         "wait MainMenu 120\n"
                         "idle 60\n"
                         "press keyboard down 6\n"
                         "idle 10\n"
                         "press keyboard select 6\n"
                         "wait OptionsMenu 120\n"
                         "idle 60\n"
                         "look hub\n"
                         "press keyboard select 6\n"
                         "wait GameplaySettingsMenu 120\n"
                         "idle 60\n"
                         "look gameplay\n"
                         "press keyboard back 6\n"
                         "wait OptionsMenu 120\n"
                         "idle 30\n";
    for (int i = 0; i < 6; ++i)
        script += "press keyboard down 6\nidle 10\n";
    script += "press keyboard select 6\n"
              "wait CreditsMenu 120\n"
              "idle 240\n"
              "look credits\n"
              "idle 120\n"
              "look credits_later\n";
    const LookRun run = KyLookSupport::RunWindowedScript(folder.m_path, "options", script, kRunSeconds,
                                                         KyLookSupport::DrawingOnlyLooks(), KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;

    Image hub;
    ASSERT_TRUE(run.Look("hub", hub));
    const std::vector<Bar> rows = OptionsRows(hub);
    ASSERT_EQ(rows.size(), 9u) << "the hub shows nine rows";
    for (const Bar& row : rows)
    {
        const KyLookSupport::Box& box = row.m_box;
        SCOPED_TRACE("the row at " + std::to_string(box.m_top));
        // The name starts past the icon (the first 45 pixels) and ends inside
        // the row; the greyed-out row's name stands out less.
        const KyLookSupport::Box name{box.m_left + 45, box.m_top, box.m_right, box.m_bottom};
        const Marks marks =
            MarksIn(hub, name, [&](uint32_t c) { return KyLookSupport::ColourDistance(c, row.m_fill) > 40; });
        EXPECT_GE(marks.m_count, 150) << "no name is drawn in it";
        EXPECT_GE(marks.m_extent.m_right - marks.m_extent.m_left, 60) << "its name is a few pixels wide";
        EXPECT_LT(marks.m_extent.m_right, box.m_right - 2) << "its name runs past its right end";
        EXPECT_GT(marks.m_extent.m_top, box.m_top) << "its name is cut at its top";
        EXPECT_LT(marks.m_extent.m_bottom, box.m_bottom) << "its name is cut at its bottom";
    }

    // Gore is on by default: its row (the first) lights the green tick, not the red cross.
    Image gameplay;
    ASSERT_TRUE(run.Look("gameplay", gameplay));
    const std::vector<Bar> pageRows = OptionsRows(gameplay);
    ASSERT_FALSE(pageRows.empty());
    const KyLookSupport::Box gore = pageRows.front().m_box;
    const Marks green = MarksIn(gameplay, gore, [](uint32_t c) {
        return ((c >> 8) & 0xFF) > 120 && ((c >> 16) & 0xFF) < 80 && (c & 0xFF) < 90;
    });
    const Marks red = MarksIn(gameplay, gore, [](uint32_t c) {
        return ((c >> 16) & 0xFF) > 160 && ((c >> 8) & 0xFF) < 80 && (c & 0xFF) < 80;
    });
    EXPECT_GT(green.m_count, 200) << "the on toggle lights its tick";
    EXPECT_LT(red.m_count, 20) << "the on toggle leaves its cross dark";

    Image credits;
    Image later;
    ASSERT_TRUE(run.Look("credits", credits));
    ASSERT_TRUE(run.Look("credits_later", later));
    for (const Image* image : {&credits, &later})
    {
        const Marks band = MarksIn(*image, {0, 110, 1280, 650}, IsLightText);
        EXPECT_GE(band.m_count, 300) << "the credits are drawn";
        // Above the band only the title (orange) stands; below it only the back button.
        EXPECT_EQ(MarksIn(*image, {0, 0, 1280, 108}, IsLightText).m_count, 0) << "the credits reach the title";
        EXPECT_EQ(MarksIn(*image, {0, 652, 1040, 720}, IsLightText).m_count, 0)
            << "the credits reach the back button's strip";
    }
    EXPECT_LT(MarksIn(later, {0, 110, 1280, 650}, IsLightText).m_extent.m_top,
              MarksIn(credits, {0, 110, 1280, 650}, IsLightText).m_extent.m_top)
        << "the credits rise";
}

namespace
{
// The share of the box's pixels that stand out from the colour (one channel
// apart by more than 20: the list's dark rows are near the backdrop's blue).
double ShareApart(const Image& image, const KyLookSupport::Box& box, uint32_t colour)
{
    int apart = 0;
    for (int y = box.m_top; y < box.m_bottom; ++y)
        for (int x = box.m_left; x < box.m_right; ++x)
            apart += KyLookSupport::ColourDistance(image.At(x, y), colour) > 20 ? 1 : 0;
    return double(apart) / double(box.Width() * box.Height());
}

// The share of the box's pixels that differ between the two frames in the same way.
double ShareChanged(const Image& a, const Image& b, const KyLookSupport::Box& box)
{
    int changed = 0;
    for (int y = box.m_top; y < box.m_bottom; ++y)
        for (int x = box.m_left; x < box.m_right; ++x)
            changed += KyLookSupport::ColourDistance(a.At(x, y), b.At(x, y)) > 40 ? 1 : 0;
    return double(changed) / double(box.Width() * box.Height());
}
}  // namespace

// The first player, seated on the title without a profile, sees the save-slot
// list on the staging screen in the place of its own (the first) panel, not
// in the middle of the screen; once the new profile is made there, the
// player's card takes the list's place.
TEST(KyGameLookTest, TheFirstPlayersSaveSlotListShowsOnItsStagingPanelAndItsCardFollows)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const LookRun run = KyLookSupport::RunWindowedScript(
        folder.m_path, "slots",
        "wait InitialInteractiveMenu 240\n"
        "expect The first screen takes the players' presses 120\n"
        "press keyboard select 6\n"
        "wait MainMenu 120\n"
        "idle 30\n"
        "press keyboard select 6\n"
        "wait PlayerStagingMenu 60\n"
        "expect The save-slot list opens for user 0 120\n"
        "idle 60\n"
        "look list\n" +
            KyGameProcessSupport::NewProfileSteps("keyboard", "PlayerStagingMenu", false) +
            KyGameProcessSupport::StagedWithProfileSteps() +
            "idle 60\n"
            "look card\n",
        kRunSeconds, KyLookSupport::DrawingOnlyLooks(), KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    Image list, card;
    ASSERT_TRUE(run.Look("list", list));
    ASSERT_TRUE(run.Look("card", card));
    ASSERT_EQ(list.m_width, 1280);
    ASSERT_EQ(list.m_height, 720);
    // The staging screen's own backdrop, where no panel is used.
    const uint32_t backdrop = list.At(1100, 400);
    const KyLookSupport::Box firstPanel{16, 130, 304, 590};
    const KyLookSupport::Box middle{480, 150, 800, 550};
    EXPECT_GT(ShareApart(list, firstPanel, backdrop), 0.3) << "the list covers the first panel";
    EXPECT_LT(ShareApart(list, middle, backdrop), 0.1) << "nothing in the middle of the screen";
    EXPECT_GT(ShareApart(card, firstPanel, backdrop), 0.2) << "the player's card";
    EXPECT_GT(ShareChanged(list, card, firstPanel), 0.2) << "the card took the list's place";
}

// A second person at a machine whose only player is on the keyboard, with no
// pad connected: each empty staging panel says that a second player needs a
// controller of his own (white lettering in the panel's middle, where the
// backdrop alone shows none), and the join key (F3) asks its device question
// in the middle of the screen all the same.
TEST(KyGameLookTest, TheEmptyStagingPanelsTellASecondPersonThatHeNeedsAController)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const LookRun run = KyLookSupport::RunWindowedScript(
        folder.m_path, "join",
        "wait InitialInteractiveMenu 240\n"
        "expect The first screen takes the players' presses 120\n"
        "press keyboard select 6\n"
        "wait MainMenu 120\n"
        "idle 30\n"
        "press keyboard select 6\n"
        "wait PlayerStagingMenu 60\n" +
            KyGameProcessSupport::NewProfileSteps("keyboard", "PlayerStagingMenu") +
            KyGameProcessSupport::StagedWithProfileSteps() +
            "idle 90\n"
            "look alone\n"
            "press keyboard join 6\n"
            "wait PromptMenu 60\n"
            "idle 60\n"
            "look question\n",
        kRunSeconds, KyLookSupport::DrawingOnlyLooks(), KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    Image alone, question;
    ASSERT_TRUE(run.Look("alone", alone));
    ASSERT_TRUE(run.Look("question", question));
    // The lettering's band in the middle of each empty panel (the second,
    // third and fourth; 320 pixels apart).
    for (int panel = 1; panel < 4; ++panel)
    {
        const KyLookSupport::Box band{panel * 320 + 40, 330, panel * 320 + 280, 390};
        int lettering = 0;
        for (int y = band.m_top; y < band.m_bottom; ++y)
            for (int x = band.m_left; x < band.m_right; ++x)
                lettering += KyLookSupport::ColourDistance(alone.At(x, y), 0xFFFFFF) <= 60 ? 1 : 0;
        EXPECT_GE(lettering, 600) << "panel " << panel << ": no lettering where it says a controller is needed";
    }
    const KyLookSupport::Box middle{340, 230, 940, 360};
    // (The question's lettering and frame: its dark fill is close to the backdrop.)
    EXPECT_GT(ShareChanged(alone, question, middle), 0.08) << "the device question in the middle of the screen";
}

// Two of the script's pads plugged in beside the keyboard's player: each
// empty staging panel shows the free pad's accept glyph with "Press to join",
// and the glyph's cap prints the button's name (the cap's light fill with
// dark lettering inside it), as a real pad of the kind shows it, not a blank
// square.
TEST(KyGameLookTest, TheStagingPanelsShowAFreePadsAcceptButtonOnItsGlyph)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const LookRun run = KyLookSupport::RunWindowedScript(
        folder.m_path, "pads",
        "wait InitialInteractiveMenu 240\n"
        "expect The first screen takes the players' presses 120\n"
        "press keyboard select 6\n"
        "wait MainMenu 120\n"
        "idle 30\n"
        "press keyboard select 6\n"
        "wait PlayerStagingMenu 60\n" +
            KyGameProcessSupport::NewProfileSteps("keyboard", "PlayerStagingMenu") +
            KyGameProcessSupport::StagedWithProfileSteps() +
            "idle 90\n"
            "look pads\n"
            // (named here so that both pads are plugged in from the start)
            "press pad1 up 1\n"
            "press pad2 up 1\n",
        kRunSeconds, KyLookSupport::DrawingOnlyLooks(), KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    Image pads;
    ASSERT_TRUE(run.Look("pads", pads));
    for (int panel = 1; panel < 4; ++panel)
    {
        SCOPED_TRACE("panel " + std::to_string(panel));
        // The cap: the largest region of its light grey left of the text.
        const KyLookSupport::Box search{panel * 320 + 20, 300, panel * 320 + 160, 420};
        const std::vector<KyLookSupport::Region> caps = KyLookSupport::FindRegions(
            pads, search, [](uint32_t rgb) { return KyLookSupport::ColourDistance(rgb, 0xDDDDDD) <= 24; });
        const auto cap = std::max_element(caps.begin(), caps.end(), [](const auto& a, const auto& b) {
            return a.m_pixels < b.m_pixels;
        });
        ASSERT_NE(cap, caps.end()) << "no glyph cap";
        ASSERT_GE(cap->m_box.Width(), 24) << "no glyph cap";
        // Its lettering: dark pixels well inside the cap.
        int lettering = 0;
        for (int y = cap->m_box.m_top + 4; y < cap->m_box.m_bottom - 4; ++y)
            for (int x = cap->m_box.m_left + 4; x < cap->m_box.m_right - 4; ++x)
                lettering += KyLookSupport::ColourDistance(pads.At(x, y), 0xDDDDDD) > 80 ? 1 : 0;
        EXPECT_GE(lettering, 20) << "the cap at " << cap->m_box.m_left << "," << cap->m_box.m_top
                                 << " prints no button";
    }
}

// "--play" in a window on a "user1.dat" that fails its checksum: the player
// is told on the screen, in the prompt's two lines, that his profile could
// not be loaded and that a new one will be used (the start-up's cover over
// the level's load gives way to the prompt); once he answers, he plays that
// new profile, and this game's play is on disk afterwards, saved beside the
// unreadable bytes, which are kept whole.
TEST(KyGameLookTest, AProfileThatCannotBeReadIsToldOnTheScreenAndTheNewOneIsSaved)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::filesystem::path user = folder.m_path / "damaged-user";
    KyGameProcessSupport::PresetAfterFirstStart(user);
    {
        KyGameProcessSupport::ChildProcess first;
        ASSERT_TRUE(first.Start({KyGameProcessSupport::PlayBinary(), "--headless", "--play", "--play-frames", "60",
                                 "--data", std::string(KY_SOURCE_DIR) + "/data", "--user-dir", user.string()},
                                {}, folder.m_path / "first.txt"));
        ASSERT_TRUE(first.WaitForExit(300.0));
        ASSERT_EQ(first.Status(), 0) << first.Output();
    }
    const PlayedProfileFile file = FindPlayedProfile(user.string());
    ASSERT_FALSE(file.path.empty()) << "no vykb_save/user1.dat after a played level";
    std::string damaged = KyGameProcessSupport::ReadFile(file.path);
    ASSERT_GT(damaged.size(), 16u);
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x5A);
    std::ofstream(file.path, std::ios::binary | std::ios::trunc) << damaged;

    const LookRun run = KyLookSupport::RunWindowedScript(folder.m_path, "damaged",
                                                         "wait ErrorPromptMenu 900\n"
                                                         "idle 120\n"
                                                         "look prompt\n"
                                                         "press keyboard select 6\n"
                                                         "wait RunMissionGameState.RunLevelState 900\n"
                                                         "idle 300\n",
                                                         kRunSeconds, KyLookSupport::DrawingOnlyLooks({"--play"}),
                                                         KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    EXPECT_NE(run.m_output.find("Profile user1.dat could not be read - kept as user1.dat.damaged"), std::string::npos)
        << run.m_output;
    Image prompt;
    ASSERT_TRUE(run.Look("prompt", prompt));
    // The prompt's two lines of light text in the middle of the screen.
    const Marks text = MarksIn(prompt, {300, 230, 980, 330}, [](uint32_t colour) {
        return ((colour >> 16) & 0xFF) > 150 && ((colour >> 8) & 0xFF) < 200 && (colour & 0xFF) > 200;
    });
    EXPECT_GT(text.m_count, 2000) << "no prompt text on the screen";
    EXPECT_GT(text.m_extent.m_bottom - text.m_extent.m_top, 40) << "not two lines";

    EXPECT_TRUE(KyGameProcessSupport::ReadFile(file.path + ".damaged") == damaged) << "the unreadable bytes are kept whole";
    KyGameUserProfile::CreateStaticData();
    KyGameUserProfile saved;
    EXPECT_TRUE(file.Read(saved)) << "the new profile is saved";
    EXPECT_GT(saved.GetTotalPlayTime(), 0) << "this game's play is in it";
    KyGameUserProfile::DestroyStaticData();
}

namespace
{
// A shipped whole run's way into the city up to the level's start, then
// `then`; empty when the shipped script no longer reaches the level.
std::string IntoTheCity(const std::string& then, const char* run = "whole_run_one_player.script.txt")
{
    const std::string shipped =
        KyGameProcessSupport::ReadFile(std::filesystem::path(KY_SOURCE_DIR) / "tests" / "app" / run);
    const size_t level = shipped.find("wait EmptyLowMenu 60\n");
    return level == std::string::npos ? std::string() : shipped.substr(0, level) + "wait EmptyLowMenu 60\n" + then;
}
}  // namespace

namespace
{
// The alien body colour most pixels of the image show (-1 when none shows on
// 300 pixels: no alien on the screen).
int AlienBodyOf(const Image& image)
{
    return KyLookSupport::AlienBodyIn(image, {0, 0, image.m_width, image.m_height}, 300);
}

// Whether the image holds a fully white square of 30 x 30 pixels anywhere:
// the mark nothing of a fight draws (the full-screen compass's head was one).
bool HasWhiteSquare(const Image& image, int& atX, int& atY)
{
    constexpr int kSide = 30;
    std::vector<int> down(size_t(image.m_width), 0);
    for (int y = 0; y < image.m_height; ++y)
    {
        int across = 0;
        for (int x = 0; x < image.m_width; ++x)
        {
            down[size_t(x)] = image.At(x, y) == 0xFFFFFF ? down[size_t(x)] + 1 : 0;
            across = down[size_t(x)] >= kSide ? across + 1 : 0;
            if (across >= kSide)
            {
                atX = x - kSide + 1, atY = y - kSide + 1;
                return true;
            }
        }
    }
    return false;
}
}  // namespace

// One player from the first screen of a new user folder: in the tutorial, in
// the city's fight and on the results the player's alien wears one colour,
// the profile's (each alien made for him used to draw one at random when
// the profile's palette named none of the aliens' own), and the city's
// frames, from the objective's start (when the full-screen compass points
// the way) through the fight, hold no white square.
TEST(KyGameLookTest, ThePlayersAlienKeepsItsColourAndTheFightShowsNoWhiteSquare)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::filesystem::path scripts = std::filesystem::path(KY_SOURCE_DIR) / "tests" / "app";
    const std::string tutorial = KyGameProcessSupport::ReadFile(scripts / "to_the_tutorial.script.txt");
    ASSERT_NE(tutorial.find("expect Tutorial level loaded"), std::string::npos) << "the shipped script";
    // Under seed 5 the tutorial's alien and the city's under seed 2 were made
    // in two colours when each drew its own.
    const LookRun first = KyLookSupport::RunWindowedScript(folder.m_path, "tutorial", tutorial + "\nidle 300\nlook tutorial\n",
                                                           kRunSeconds, KyLookSupport::DrawingOnlyLooks({"--seed", "5"}),
                                                           KyGameProcessSupport::PlayBinary());
    if (!first.m_skip.empty())
        GTEST_SKIP() << first.m_skip;
    ASSERT_EQ(first.m_status, 0) << first.m_output;

    // The licence run's way into the city (the street's objective under seed
    // 2 is to destroy its targets, whose start shows the full-screen compass).
    const std::string shipped = KyGameProcessSupport::ReadFile(scripts / "lockbox_licence_one_player.script.txt");
    const size_t level = shipped.find("wait EmptyLowMenu 60\n");
    ASSERT_NE(level, std::string::npos) << "the shipped script reaches the level";
    const std::string city = shipped.substr(0, level) +
                             "wait EmptyLowMenu 60\n"
                             "idle 20\nlook city0\nidle 20\nlook city1\nidle 20\nlook city2\n"
                             "press keyboard right 120\nlook city3\npress keyboard left 80\n"
                             "press keyboard shoot 60\nlook city4\npress keyboard shoot 60\npress keyboard shoot 60\n"
                             "look city5\nwait PostLevelV2Menu 1500\nidle 120\nlook results\n";
    const LookRun second = KyLookSupport::RunWindowedScript(folder.m_path, "city", city, kRunSeconds,
                                                            KyLookSupport::DrawingOnlyLooks({"--seed", "2"}),
                                                            KyGameProcessSupport::PlayBinary());
    ASSERT_EQ(second.m_status, 0) << second.m_output;

    Image image;
    ASSERT_TRUE(first.Look("tutorial", image));
    const int worn = AlienBodyOf(image);
    ASSERT_GE(worn, 0) << "no alien in the tutorial";
    for (const char* look : {"city0", "city1", "city2", "city3", "city4", "city5", "results"})
    {
        SCOPED_TRACE(look);
        ASSERT_TRUE(second.Look(look, image));
        EXPECT_EQ(AlienBodyOf(image), worn) << "the alien's body is not the tutorial's colour";
        int x = 0, y = 0;
        if (std::string(look) != "results")
            EXPECT_FALSE(HasWhiteSquare(image, x, y)) << "a white square at " << x << "," << y;
    }
}

// The mothership deck after a lost mission, walked from the licence terminal
// to the train shop and on towards the exit: the licence cards' names stand
// under their cards on the terminal's screen, so that nothing of their lilac
// lettering spreads over the deck (each name was drawn at the deck's origin
// at a hundred times its size, a blurred lilac ring over half the view).
// At the terminal Down chooses the second card: the lit card's cyan rim
// leaves the first card and rims the one under it; each card's name stands
// clear under its card. Before, with the lockbox
// closed at the terminal, the prompt to use it (the key's pale plate and its
// words) stands over the kiosk, clear of its screen.
TEST(KyGameLookTest, TheDecksLicenceNamesStayOnTheTerminalsScreen)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string deck =
        KyLookSupport::ShippedScriptThrough("lockbox_licence_one_player.script.txt", "wait LockboxLevelMenu 300\nidle 60\npress keyboard select 6\n");
    ASSERT_FALSE(deck.empty()) << "the shipped script reaches the deck";
    const std::string script = deck +
                               "idle 60\nlook prompt\npress keyboard interact 6\nidle 30\nlook deck0\n"
                               "press keyboard down 6\nidle 10\nlook chosen1\n"
                               "press keyboard right 60\nidle 30\nlook deck1\npress keyboard right 60\nidle 30\n"
                               "look deck2\npress keyboard right 60\nidle 30\nlook deck3\n";
    const LookRun run = KyLookSupport::RunWindowedScript(folder.m_path, "deck", script, kRunSeconds,
                                                         KyLookSupport::DrawingOnlyLooks(), KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    // The names' lilac (the hidden cards' colour), and the terminal's white
    // prompt words beside the Interact button.
    constexpr uint32_t kLilac = 0xD8B4FF;
    for (const char* look : {"deck0", "deck1", "deck2", "deck3"})
    {
        SCOPED_TRACE(look);
        Image image;
        ASSERT_TRUE(run.Look(look, image));
        long lilac = 0;
        for (int y = 0; y < image.m_height; ++y)
            for (int x = 0; x < image.m_width; ++x)
                lilac += image.At(x, y) == kLilac;
        EXPECT_LT(lilac, 5000) << "lilac covers " << lilac << " pixels of the deck";
        if (std::string(look) != "deck0")
            continue;
        EXPECT_GT(lilac, 100) << "no lilac lettering on the terminal's screen";
        // Each hidden card's name stands clear under its card: no letter
        // a few pixels under the card's back (its purple).
        constexpr uint32_t kCardBack = 0x5B4A8C;
        long touching = 0;
        for (int y = 3; y < image.m_height; ++y)
            for (int x = 0; x < image.m_width; ++x)
                if (image.At(x, y) == kLilac)
                    for (int up = 1; up <= 3; ++up)
                        if (image.At(x, y - up) == kCardBack)
                        {
                            ++touching;
                            break;
                        }
        EXPECT_EQ(touching, 0) << "the cards' names touch their cards";
    }
    // The kiosk's body (its purple), and the key's plate of the prompt to
    // use the terminal: shown, and not on the kiosk.
    {
        constexpr uint32_t kKiosk = 0x3B2A5C;
        constexpr uint32_t kKeyPlate = 0xDDDDDD;
        Image image;
        ASSERT_TRUE(run.Look("prompt", image));
        int left = image.m_width, top = image.m_height, right = -1, bottom = -1;
        for (int y = 0; y < image.m_height; ++y)
            for (int x = 0; x < image.m_width; ++x)
                if (image.At(x, y) == kKiosk)
                {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        ASSERT_GT(right - left, 100) << "no kiosk on the deck";
        long onKiosk = 0, plate = 0;
        for (int y = 0; y < image.m_height; ++y)
            for (int x = 0; x < image.m_width; ++x)
                if (image.At(x, y) == kKeyPlate)
                {
                    ++plate;
                    onKiosk += x >= left && x <= right && y >= top && y <= bottom;
                }
        EXPECT_GT(plate, 1000) << "no key's plate of the prompt";
        // (A few pale pixels of the scene's own are there too.)
        EXPECT_LT(onKiosk, 100) << "the prompt stands on the kiosk (" << left << "," << top << " - " << right << ","
                              << bottom << ")";
    }
    // The rim's pixels that came with Down lie a card (42 pixels) under
    // those that went.
    constexpr uint32_t kRim = 0x7FD4E8;
    Image before, after;
    ASSERT_TRUE(run.Look("deck0", before));
    ASSERT_TRUE(run.Look("chosen1", after));
    long lit = 0, litY = 0, gone = 0, goneY = 0;
    for (int y = 0; y < std::min(before.m_height, after.m_height); ++y)
        for (int x = 0; x < std::min(before.m_width, after.m_width); ++x)
        {
            const bool was = KyLookSupport::ColourDistance(before.At(x, y), kRim) <= 24;
            const bool is = KyLookSupport::ColourDistance(after.At(x, y), kRim) <= 24;
            lit += is && !was;
            litY += is && !was ? y : 0;
            gone += was && !is;
            goneY += was && !is ? y : 0;
        }
    ASSERT_GT(lit, 100) << "no card lit after Down";
    ASSERT_GT(gone, 100) << "the first card stayed lit";
    EXPECT_GT(litY / lit - goneY / gone, 25) << "the lit rim did not move down a card";
}

// The shipped whole run's way into the city, in a window, with a look once
// the level runs: each of the HUD's numbers and meters has its word beside it
// (white lettering under the score, the timer and the coins, and right of the
// player panel's meters), where without them the frame shows the scene or
// the panel's plain backing.
TEST(KyGameLookTest, TheHudsNumbersAndMetersCarryTheirLabels)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string script = IntoTheCity("idle 60\nlook hud\n");
    ASSERT_FALSE(script.empty()) << "the shipped script reaches the level";
    const LookRun run = KyLookSupport::RunWindowedScript(folder.m_path, "hud", script, kRunSeconds, KyLookSupport::DrawingOnlyLooks(),
                                                         KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    Image hud;
    ASSERT_TRUE(run.Look("hud", hud));
    const auto lettering = [&](const KyLookSupport::Box& box) {
        int count = 0;
        for (int y = std::max(0, box.m_top); y < std::min(hud.m_height, box.m_bottom); ++y)
            for (int x = std::max(0, box.m_left); x < std::min(hud.m_width, box.m_right); ++x)
                count += KyLookSupport::ColourDistance(hud.At(x, y), 0xFFFFFF) <= 40 ? 1 : 0;
        return count;
    };
    // The top bar's digits stand 20 pixels from the top, 20 high: the score's
    // ones digit ends at x 232, the coins' at 1212, the timer is centred.
    const struct
    {
        const char* name;
        KyLookSupport::Box box;
    } kUnderDigits[] = {{"score", {150, 42, 238, 56}}, {"timer", {590, 42, 700, 56}}, {"coins", {1120, 42, 1218, 56}}};
    for (const auto& label : kUnderDigits)
        EXPECT_GE(lettering(label.box), 30) << "no word under the " << label.name;
    // The player panel: its health bar (the largest region of its green in
    // the screen's lower half), and right of the meters under it the words.
    const std::vector<KyLookSupport::Region> greens = KyLookSupport::FindRegions(
        hud, KyLookSupport::Box{0, hud.m_height / 2, hud.m_width, hud.m_height},
        [](uint32_t rgb) { return KyLookSupport::ColourDistance(rgb, 0x40C060) <= 16; });
    // (The difficulty's marks cut the bar into pieces: its left end is the
    // leftmost piece's.)
    KyLookSupport::Box bar{hud.m_width, 0, 0, 0};
    for (const KyLookSupport::Region& piece : greens)
        if (piece.m_box.Width() >= 30 && piece.m_box.Height() >= 10 && piece.m_box.m_left < bar.m_left)
            bar = piece.m_box;
    ASSERT_LT(bar.m_left, hud.m_width) << "the player panel's health bar";
    const int left = bar.m_left + 124, top = bar.m_top;
    const struct
    {
        const char* name;
        int top;
        int bottom;
    } kBesideMeters[] = {{"health", -4, 12}, {"ammo", 12, 27}, {"grenades", 36, 52}, {"lives", 53, 69}};
    for (const auto& label : kBesideMeters)
        EXPECT_GE(lettering({left, top + label.top, left + 80, top + label.bottom}), 20)
            << "no word beside the panel's " << label.name << " (the bar at " << bar.m_left << "," << bar.m_top
            << ")";
}

// Two players land together: their panels, under the street, stack 14
// pixels apart and fade whole, the words beside their meters with them, so
// that no word is printed twice at full strength ("Health" over "Health").
// The panels are there (their health bars' green), and the strip under the
// street holds no white lettering.
TEST(KyGameLookTest, TwoPanelsStackedOverPlayersStandingTogetherFadeTheirWordsToo)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string script = IntoTheCity("idle 60\nlook stacked\n", "whole_run_two_players_lose.script.txt");
    ASSERT_FALSE(script.empty()) << "the shipped script reaches the level";
    const LookRun run = KyLookSupport::RunWindowedScript(folder.m_path, "stacked", script, kRunSeconds,
                                                         KyLookSupport::DrawingOnlyLooks(),
                                                         KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    Image image;
    ASSERT_TRUE(run.Look("stacked", image));
    long green = 0, white = 0;
    for (int y = 600; y < image.m_height; ++y)
        for (int x = 0; x < image.m_width; ++x)
        {
            const uint32_t rgb = image.At(x, y);
            const int r = int((rgb >> 16) & 0xFF), g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
            green += g > r + 20 && g > b + 10 ? 1 : 0;
            white += KyLookSupport::ColourDistance(rgb, 0xFFFFFF) <= 40 ? 1 : 0;
        }
    EXPECT_GE(green, 500) << "no player panel under the street";
    EXPECT_LT(white, 50) << "the stacked panels' words print at full strength";
}

// A run that draws only the frames its looks keep keeps the same images as
// one that draws every frame, pixel for pixel: the loading screen's look (its
// clip is placed by its drawing), the level's first frame after a wait, and
// a look after a stretch of shooting, where the player panel eases toward a
// place that only the drawn frames bring up to date (the frames before each
// look are drawn for it). Both runs play the same frames.
TEST(KyGameLookTest, ARunDrawingOnlyItsLooksKeepsTheImagesOfARunDrawingEveryFrame)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    std::string script = IntoTheCity("look start\n"
                                     "press keyboard shoot 60\n"
                                     "look shot\n"
                                     "press keyboard shoot 20\n"
                                     "idle 60\n"
                                     "look later\n");
    ASSERT_FALSE(script.empty()) << "the shipped script reaches the level";
    const std::string loading = "expect Created objective 300\n";
    ASSERT_NE(script.find(loading), std::string::npos) << "the shipped script waits for the level's objective";
    script.insert(script.find(loading) + loading.size(), "look loading\n");
    const LookRun every = KyLookSupport::RunWindowedScript(folder.m_path, "every", script, kRunSeconds, {},
                                                           KyGameProcessSupport::PlayBinary());
    if (!every.m_skip.empty())
        GTEST_SKIP() << every.m_skip;
    ASSERT_EQ(every.m_status, 0) << every.m_output;
    const LookRun looks = KyLookSupport::RunWindowedScript(folder.m_path, "looks", script, kRunSeconds,
                                                           KyLookSupport::DrawingOnlyLooks(),
                                                           KyGameProcessSupport::PlayBinary());
    ASSERT_EQ(looks.m_status, 0) << looks.m_output;
    for (const char* name : {"loading", "start", "shot", "later"})
    {
        Image drawnEvery, drawnForLooks;
        ASSERT_TRUE(every.Look(name, drawnEvery)) << name;
        ASSERT_TRUE(looks.Look(name, drawnForLooks)) << name << ": the look's frame is kept";
        EXPECT_EQ(KyLookSupport::DifferentPixels(drawnEvery, drawnForLooks), 0) << name;
    }
    // The same frames and ticks, and the second run drew far fewer of them
    // (all of the expect before the loading screen's look among them: it may
    // end at any frame).
    const auto lastLine = [](const std::string& output, const std::string& start) {
        const size_t at = output.rfind(start);
        return at == std::string::npos ? std::string() : output.substr(at, output.find('\n', at) - at);
    };
    const std::string played = lastLine(every.m_output, "script: ");
    EXPECT_FALSE(played.empty());
    EXPECT_EQ(lastLine(looks.m_output, "script: "), played);
    const std::string drawn = lastLine(looks.m_output, "frames drawn: ");
    unsigned long count = 0, of = 0;
    ASSERT_EQ(std::sscanf(drawn.c_str(), "frames drawn: %lu of %lu", &count, &of), 2) << drawn;
    EXPECT_LT(count * 2, of) << drawn;
}

// The first city's objective is timed: the objective panel under the top
// bar shows the time left in white digits right of the green bar that
// shrinks with it. Looked at from the level's start, while the bar is at
// its longest, the digits stand clear of the bar's right end.
TEST(KyGameLookTest, TheObjectivesTimeReadsClearOfItsBar)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string script = IntoTheCity("idle 30\nlook time0\nidle 60\nlook time1\n");
    ASSERT_FALSE(script.empty()) << "the shipped script reaches the level";
    const LookRun run = KyLookSupport::RunWindowedScript(folder.m_path, "time", script, kRunSeconds, KyLookSupport::DrawingOnlyLooks(),
                                                         KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    for (const char* look : {"time0", "time1"})
    {
        SCOPED_TRACE(look);
        Image image;
        ASSERT_TRUE(run.Look(look, image));
        // The panel spans x 440 to 840 and y 110 to 170: its bar's row
        // (under the markers' and the bonus mark's squares), its digits' place.
        const auto extent = [&](const KyLookSupport::Box& within, uint32_t colour, int tolerance,
                                KyLookSupport::Box& out) {
            out = KyLookSupport::Box{image.m_width, image.m_height, -1, -1};
            int count = 0;
            for (int y = within.m_top; y < within.m_bottom; ++y)
                for (int x = within.m_left; x < within.m_right; ++x)
                    if (KyLookSupport::ColourDistance(image.At(x, y), colour) <= tolerance)
                    {
                        ++count;
                        out.m_left = std::min(out.m_left, x);
                        out.m_right = std::max(out.m_right, x + 1);
                    }
            return count;
        };
        KyLookSupport::Box bar, digits;
        ASSERT_GE(extent({484, 152, 800, 170}, 0x40C060, 16, bar), 200) << "no bar on the objective panel";
        ASSERT_GE(extent({600, 140, 800, 170}, 0xFFFFFF, 40, digits), 60) << "no time on the objective panel";
        EXPECT_GE(digits.m_left - bar.m_right, 4)
            << "the bar (to x " << bar.m_right << ") runs into the time's digits (from x " << digits.m_left << ")";
    }
}

namespace
{
// The rain's streaks in the upper four fifths of a frame (above the HUD's
// panel): runs of 8 or more pixels down a column that are light and bluish
// while the pixels 3 to either side are much darker, as a falling drop's
// thin streak is over the sky and the buildings.
int RainStreaks(const Image& image)
{
    const auto sum = [](uint32_t rgb) { return int((rgb >> 16) & 0xFF) + int((rgb >> 8) & 0xFF) + int(rgb & 0xFF); };
    int streaks = 0;
    for (int x = 3; x + 3 < image.m_width; ++x)
    {
        int run = 0;
        for (int y = 0; y <= image.m_height * 4 / 5; ++y)
        {
            const uint32_t rgb = image.At(x, y);
            const int red = int((rgb >> 16) & 0xFF), blue = int(rgb & 0xFF);
            const bool drop = y < image.m_height * 4 / 5 && blue >= red + 20 && red >= 0x70 &&
                              sum(rgb) - sum(image.At(x - 3, y)) >= 150 && sum(rgb) - sum(image.At(x + 3, y)) >= 150;
            if (drop)
                ++run;
            else
            {
                if (run >= 8)
                    ++streaks;
                run = 0;
            }
        }
    }
    return streaks;
}
}  // namespace

// A minute of a fight in the city with the player holding Shoot: the street
// stays drawn behind the fighters on every second's frame, whatever comes on
// (the inchworm's body, the sky van): no frame is mostly one flat colour. The
// first city's rain falls through the fight: its streaks show on most of the
// frames (a burst of rain lasts a second and a half, and another comes within
// a fraction of a second, as a roll of the weather brings it).
TEST(KyGameLookTest, TheCityStaysDrawnThroughAMinuteOfShooting)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    // From the first screen into the city on the friendly difficulty (the
    // tutorial skipped, the map's how-to and the level's two opening pages
    // answered), then Shoot held.
    std::string script = "wait InitialInteractiveMenu 240\n"
                         "expect The first screen takes the players' presses 120\n"
                         "press keyboard select 6\n"
                         "wait MainMenu 120\n"
                         "idle 30\n"
                         "press keyboard select 6\n"
                         "wait PlayerStagingMenu 60\n"
                         // the save-slot list: the first slot, empty, takes a
                         // new profile (the label offered, Permakeep, Normal)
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
                         // friendly: the difficulty chooser, one step down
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
                         "press keyboard option 6\n"
                         "wait NodeMapMenu 120\n"
                         "wait PromptMenu 240\n"
                         "idle 60\n"
                         "press keyboard select 6\n"
                         "expect The node map takes the players' input 120\n"
                         "idle 60\n"
                         "press keyboard select 6\n"
                         "expect Created objective 300\n"
                         "wait PromptMenu 240\n"
                         "idle 120\n"
                         "press keyboard select 6\n"
                         "idle 120\n"
                         "press keyboard select 6\n"
                         "wait EmptyLowMenu 60\n"
                         "idle 60\n"
                         "hold keyboard shoot\n";
    constexpr int kSeconds = 60;
    for (int second = 1; second <= kSeconds; ++second)
        script += "idle 60\nlook fight" + std::to_string(second) + "\n";
    script += "release keyboard shoot\n";
    // Only the looks' frames are drawn (and the frames each needs before it):
    // their images are those of a run drawing every frame
    // (ARunDrawingOnlyItsLooksKeepsTheImagesOfARunDrawingEveryFrame).
    const LookRun run = KyLookSupport::RunWindowedScript(folder.m_path, "fight", script, kRunSeconds,
                                                         KyLookSupport::DrawingOnlyLooks(),
                                                         KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    // The player may fall and the level end before the minute is out: the
    // frames from the level's end on (its fade to the loading screen, the
    // screens after it) are no fight.
    const size_t levelEnd = run.m_output.find("Saving the profiles before RunMissionGameState.PostLevelState");
    int fought = 0, rainy = 0;
    for (int second = 1; second <= kSeconds; ++second)
    {
        const std::string look = "fight" + std::to_string(second);
        const size_t taken = run.m_output.find("look " + look + "\n");
        if (taken == std::string::npos || (levelEnd != std::string::npos && taken > levelEnd))
            break;
        Image image;
        ASSERT_TRUE(run.Look(look, image)) << look;
        uint32_t colour = 0;
        const double share = KyLookSupport::CommonestColourShare(image, colour);
        if (colour == 0 && share > 0.9)
            break;  // the fade to the loading screen at the level's end
        ++fought;
        char hex[16];
        std::snprintf(hex, sizeof(hex), "%06X", colour);
        EXPECT_LE(share, 0.60) << look << ": " << int(share * 100.0) << " % of the frame is the one colour " << hex;
        if (RainStreaks(image) >= 10)
            ++rainy;
    }
    EXPECT_GE(fought, 30) << "the fight ended early: " << fought << " seconds in the level";
    EXPECT_GE(rainy * 4, fought * 3) << "the rain shows on " << rainy << " of the " << fought << " frames of the fight";
}

namespace
{
// The share (0 to 1) of the image's pixels, every third one sampled, that are
// black or all but black.
double BlackShare(const Image& image)
{
    long sampled = 0, black = 0;
    for (int y = 0; y < image.m_height; y += 3)
        for (int x = 0; x < image.m_width; x += 3)
        {
            const uint32_t rgb = image.At(x, y);
            ++sampled;
            if (KyLookSupport::ColourDistance(rgb, 0) <= 16)
                ++black;
        }
    return sampled == 0 ? 0.0 : double(black) / double(sampled);
}

// The loading screen: black but for its yellow square in the bottom right
// corner.
bool IsLoadingScreen(const Image& image)
{
    for (int y = 0; y < image.m_height; y += 3)
        for (int x = 0; x < image.m_width; x += 3)
        {
            const uint32_t rgb = image.At(x, y);
            const bool corner = x >= image.m_width * 85 / 100 && y >= image.m_height * 80 / 100;
            if (KyLookSupport::ColourDistance(rgb, 0) > 16 && !corner)
                return false;
        }
    return true;
}

// The share of the cells (40 pixels square) of a box in which the node map's
// block art (the buildings' fills, outlines and windows, lit or cleared, of
// the towers and of the other kinds of block: market, avenue, fortified,
// alley, downtown and the lockbox's gold) covers at least a third of the
// pixels.
double BlockCellShare(const Image& image, const KyLookSupport::Box& box)
{
    static const uint32_t kBlockColours[] = {0x3D6FB6, 0x1C2F4D, 0xFFE9A8, 0x4A4D55, 0x6B6E76, 0x2B2D33,
                                             0xB0683A, 0x3A9A9A, 0xFFF3C8, 0x5E6B4A, 0xFFD27A, 0x4E3D78,
                                             0xC8B8FF, 0x7E8CA8, 0xF2B418};
    int cells = 0, blocks = 0;
    for (int cy = box.m_top; cy + 40 <= box.m_bottom; cy += 40)
        for (int cx = box.m_left; cx + 40 <= box.m_right; cx += 40)
        {
            int sampled = 0, art = 0;
            for (int y = cy; y < cy + 40; y += 2)
                for (int x = cx; x < cx + 40; x += 2)
                {
                    const uint32_t rgb = image.At(x, y);
                    ++sampled;
                    if (std::any_of(std::begin(kBlockColours), std::end(kBlockColours),
                                    [rgb](uint32_t c) { return KyLookSupport::ColourDistance(rgb, c) <= 20; }))
                        ++art;
                }
            ++cells;
            if (art * 3 >= sampled)
                ++blocks;
        }
    return cells == 0 ? 0.0 : double(blocks) / double(cells);
}

// The share of the image's pixels, every third one sampled, that the node
// map's streets cover (their asphalt, kerbs and lane marks): a few per cent
// of a drawn map, all but none of any other screen.
double StreetShare(const Image& image)
{
    long sampled = 0, street = 0;
    for (int y = 0; y < image.m_height; y += 3)
        for (int x = 0; x < image.m_width; x += 3)
        {
            const uint32_t rgb = image.At(x, y);
            ++sampled;
            if (KyLookSupport::ColourDistance(rgb, 0x262A31) <= 4 || KyLookSupport::ColourDistance(rgb, 0x474E59) <= 4 ||
                KyLookSupport::ColourDistance(rgb, 0x5C6470) <= 4)
                ++street;
        }
    return sampled == 0 ? 0.0 : double(street) / double(sampled);
}

// The shipped script with a look before the first step that acts after each
// of its waits (a press, a hold, the next wait or the script's end), so a
// shot shows the screen as the player sees it when he acts on it, and one
// on the node map once it takes the players' input. Answers the looks'
// names in order, each the waited menu or state with its place.
std::string WithLooks(const std::string& script, std::vector<std::string>& looks)
{
    std::string out, pending;
    size_t at = 0;
    auto flush = [&]() {
        if (pending.empty())
            return;
        out += "look " + pending + "\n";
        looks.push_back(pending);
        pending.clear();
    };
    while (at < script.size())
    {
        size_t end = script.find('\n', at);
        if (end == std::string::npos)
            end = script.size();
        const std::string line = script.substr(at, end - at);
        at = end + 1;
        const bool acts = line.rfind("press ", 0) == 0 || line.rfind("hold ", 0) == 0 || line.rfind("wait ", 0) == 0;
        if (acts)
            flush();
        out += line + "\n";
        if (line.rfind("wait ", 0) == 0)
        {
            const std::string waited = line.substr(5, line.find(' ', 5) - 5);
            pending = std::to_string(looks.size() + 1) + "_" + waited;
        }
        else if (line.rfind("expect The node map takes the players' input", 0) == 0)
            pending = std::to_string(looks.size() + 1) + "_map";
    }
    flush();
    // The script ends as the next mission's node map opens, behind the
    // loading screen still: one more shot once that map takes the players'
    // input, as the first one.
    out += "expect The node map takes the players' input 300\nidle 60\n";
    pending = std::to_string(looks.size() + 1) + "_next_map";
    flush();
    return out;
}
}  // namespace

// The shipped whole run of one player, in a window with a shot at each of its
// menus and states: every screen shows something (none is more than half
// black but the loading screen), the node map shows its blocks over most of
// its area once it takes the players' input, the first mission's and, at the
// run's end, the next one's, and the mothership deck shows its scene behind
// its panel.
TEST(KyGameWholeRunLookTest, EveryScreenOfTheShippedWholeRunIsDrawn)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string shipped = KyGameProcessSupport::ReadFile(std::filesystem::path(KY_SOURCE_DIR) / "tests" / "app" /
                                                               "whole_run_one_player.script.txt");
    ASSERT_NE(shipped.find("wait LockboxLevelMenu"), std::string::npos) << "the shipped script";
    std::vector<std::string> looks;
    const std::string script = WithLooks(shipped, looks);
    // The whole run in a window takes about twice as long as a windowed
    // level's minute (its entry's limit allows for it).
    constexpr double kWholeRunSeconds = 1400.0;
    const LookRun run = KyLookSupport::RunWindowedScript(folder.m_path, "whole", script, kWholeRunSeconds,
                                                         KyLookSupport::DrawingOnlyLooks(),
                                                         KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    bool sawMap = false, sawDeck = false;
    for (const std::string& look : looks)
    {
        Image image;
        ASSERT_TRUE(run.Look(look, image)) << look;
        const bool map = look.size() > 4 && look.compare(look.size() - 4, 4, "_map") == 0;
        // A map that takes input has left the loading screen behind.
        EXPECT_FALSE(map && IsLoadingScreen(image)) << look << ": the loading screen where the map takes input";
        if (IsLoadingScreen(image))
            continue;
        const double black = BlackShare(image);
        EXPECT_LE(black, 0.5) << look << ": " << int(black * 100.0) << " % of the screen is black";
        if (map)
        {
            sawMap = true;
            // The map's grid stands in its frame right of the screen's left
            // column (the players' cards) and under the loot bar.
            const double blocks = BlockCellShare(image, {400, 190, 1200, 570});
            EXPECT_GE(blocks, 0.65) << look << ": the map's blocks cover " << int(blocks * 100.0)
                                    << " % of its area";
            const double streets = StreetShare(image);
            EXPECT_GE(streets, 0.03) << look << ": the map's streets cover " << int(streets * 100.0)
                                     << " % of the screen";
        }
        if (look.find("_LockboxLevelMenu") != std::string::npos)
        {
            sawDeck = true;
            uint32_t colour = 0;
            const double share = KyLookSupport::CommonestColourShare(image, colour);
            EXPECT_LE(share, 0.5) << look << ": the deck is mostly one colour";
        }
    }
    EXPECT_TRUE(sawMap) << "no shot of the node map";
    EXPECT_TRUE(sawDeck) << "no shot of the mothership deck";
    // The last shot is the next mission's map, drawn.
    ASSERT_FALSE(looks.empty());
    EXPECT_NE(looks.back().find("_next_map"), std::string::npos) << looks.back();
}
