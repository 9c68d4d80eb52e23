// What a player sees of the pause menu and the small panels around it, in a
// window at 1280 x 720: the program on a virtual display driven by the
// keyboard through a script, its frames kept by look steps and read here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/KyGameScriptRun.h"
#include "tests/app/KyLookSupport.h"

// In a namespace of their own: the app's test files build as one unit.
namespace KyPausePanelsLooks
{
using KyLookSupport::Bar;
using KyLookSupport::Box;
using KyLookSupport::FindRegions;
using KyLookSupport::Image;
using KyLookSupport::LookRun;
using KyLookSupport::Region;

// The longest a windowed run may take on a loaded machine under the
// sanitizers; its steps' own time-outs count game time.
constexpr double kPanelsRunSeconds = 900.0;
constexpr int kViewWidth = 1280;
constexpr int kViewHeight = 720;
// The first player's panel place: the player setup placement's "p0", left
// of the view's centre. The pause menu's button panel and its ways out stand
// there, under the player's card; the panel's button column ends with its
// lowest slot "b0" 110 below the panel's centre.
constexpr int kFirstPanelX = 160;
constexpr int kFirstPanelY = 360;
constexpr int kLowestSlotBelowCentre = 110;

// A script's steps for `times` presses of a keyboard input, each with a
// short idle after it.
std::string Presses(const char* action, int times)
{
    std::string steps;
    for (int i = 0; i < times; ++i)
        steps += std::string("press keyboard ") + action + " 6\nidle 10\n";
    return steps;
}

std::string Where(const Box& box)
{
    return std::to_string(box.m_left) + "," + std::to_string(box.m_top) + " (" + std::to_string(box.Width()) + " x " +
           std::to_string(box.Height()) + ")";
}

bool Overlap(const Box& a, const Box& b)
{
    return a.m_left < b.m_right && b.m_left < a.m_right && a.m_top < b.m_bottom && b.m_top < a.m_bottom;
}

int Luminance(uint32_t rgb)
{
    return int((rgb >> 16) & 0xFF) + int((rgb >> 8) & 0xFF) + int(rgb & 0xFF);
}

// The mean brightness of a patch (the sum of the three channels).
double MeanLuminance(const Image& image, const Box& patch)
{
    double sum = 0.0;
    for (int y = patch.m_top; y < patch.m_bottom; ++y)
        for (int x = patch.m_left; x < patch.m_right; ++x)
            sum += Luminance(image.At(x, y));
    return sum / double(patch.Width() * patch.Height());
}

// The fills of the pause menu's button slots: slate blue, green, dark red.
bool IsSlotFill(uint32_t fill)
{
    for (uint32_t slot : {0x2A3A5Au, 0x2A5A3Au, 0x6A2020u})
        if (KyLookSupport::ColourDistance(fill, slot) <= 8)
            return true;
    return false;
}

// A pixel of a slot's label: the warm cream the labels are printed in (the
// slot's sign is green, grey, amber, pale blue or red, none of them this).
bool IsSlotLabelPixel(uint32_t rgb)
{
    const int r = int((rgb >> 16) & 0xFF), g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
    return r >= 0xB0 && g >= 0x80 && r - b >= 0x30 && b >= 0x40;
}

struct Slot
{
    Box m_box;
    int m_labelPixels = 0;
    Box m_label;
};

// The button slots of a look: the bars of a slot's fill, with the pixels of
// their labels.
std::vector<Slot> FindSlots(const Image& image)
{
    std::vector<Slot> slots;
    for (const Bar& bar : KyLookSupport::FindBars(image))
    {
        if (!IsSlotFill(bar.m_fill))
            continue;
        Slot slot;
        slot.m_box = bar.m_box;
        slot.m_label = Box{bar.m_box.m_right, bar.m_box.m_bottom, bar.m_box.m_left, bar.m_box.m_top};
        for (int y = bar.m_box.m_top; y < bar.m_box.m_bottom; ++y)
            for (int x = bar.m_box.m_left; x < bar.m_box.m_right; ++x)
                if (IsSlotLabelPixel(image.At(x, y)))
                {
                    ++slot.m_labelPixels;
                    slot.m_label.m_left = std::min(slot.m_label.m_left, x);
                    slot.m_label.m_right = std::max(slot.m_label.m_right, x + 1);
                    slot.m_label.m_top = std::min(slot.m_label.m_top, y);
                    slot.m_label.m_bottom = std::max(slot.m_label.m_bottom, y + 1);
                }
        slots.push_back(slot);
    }
    return slots;
}

// The column of slots stands at the first player's panel place, each slot
// showing its label inside it; `count` slots, top to bottom.
void ExpectSlotColumn(const Image& image, const std::string& look, size_t count)
{
    const std::vector<Slot> slots = FindSlots(image);
    ASSERT_EQ(slots.size(), count) << look << ": the buttons a player sees";
    int lowest = 0;
    for (const Slot& slot : slots)
    {
        SCOPED_TRACE(look + ": the button at " + Where(slot.m_box));
        EXPECT_GE(slot.m_labelPixels, 40) << "no label is drawn in it";
        EXPECT_GT(slot.m_label.m_left, slot.m_box.m_left) << "its label runs past its left end";
        EXPECT_LT(slot.m_label.m_right, slot.m_box.m_right) << "its label runs past its right end";
        EXPECT_GE(slot.m_label.m_top, slot.m_box.m_top);
        EXPECT_LE(slot.m_label.m_bottom, slot.m_box.m_bottom);
        EXPECT_NEAR(slot.m_box.CentreX(), kFirstPanelX, 10) << "the panel's centre is not at its place";
        lowest = std::max(lowest, slot.m_box.CentreY());
    }
    EXPECT_NEAR(lowest - kLowestSlotBelowCentre, kFirstPanelY, 10)
        << look << ": the panel's centre is not at its place";
}

// A glyph's key cap: a light grey square (the key's name printed dark on it).
std::vector<Box> FindKeyCaps(const Image& image, const Box& within, int smallest, int largest)
{
    std::vector<Box> caps;
    const auto cap = [](uint32_t rgb) { return KyLookSupport::ColourDistance(rgb, 0xDDDDDDu) <= 6; };
    for (const Region& region : FindRegions(image, within, cap))
    {
        const Box& box = region.m_box;
        if (box.Width() >= smallest && box.Width() <= largest && std::abs(box.Width() - box.Height()) <= 4 &&
            region.m_pixels * 2 >= long(box.Width()) * long(box.Height()))
            caps.push_back(box);
    }
    std::sort(caps.begin(), caps.end(), [](const Box& a, const Box& b) { return a.m_left < b.m_left; });
    return caps;
}

bool IsWhiteText(uint32_t rgb)
{
    return ((rgb >> 16) & 0xFF) >= 0xE0 && ((rgb >> 8) & 0xFF) >= 0xE0 && (rgb & 0xFF) >= 0xE0;
}

// The runs of columns of a band that hold text pixels; runs closer than
// `joined` columns are one (the letters of one word).
std::vector<Box> TextRuns(const Image& image, const Box& band, const std::function<bool(uint32_t)>& text, int joined)
{
    std::vector<Box> runs;
    for (int x = band.m_left; x < band.m_right; ++x)
    {
        bool any = false;
        for (int y = band.m_top; y < band.m_bottom && !any; ++y)
            any = text(image.At(x, y));
        if (!any)
            continue;
        if (!runs.empty() && x - runs.back().m_right < joined)
            runs.back().m_right = x + 1;
        else
            runs.push_back(Box{x, band.m_top, x + 1, band.m_bottom});
    }
    return runs;
}

// The bands of rows of a region that hold text pixels.
std::vector<Box> TextRows(const Image& image, const Box& region, const std::function<bool(uint32_t)>& text)
{
    std::vector<Box> rows;
    for (int y = region.m_top; y < region.m_bottom; ++y)
    {
        int count = 0;
        for (int x = region.m_left; x < region.m_right; ++x)
            count += text(image.At(x, y)) ? 1 : 0;
        if (count < 2)
            continue;
        if (!rows.empty() && rows.back().m_bottom == y)
            rows.back().m_bottom = y + 1;
        else
            rows.push_back(Box{region.m_left, y, region.m_right, y + 1});
    }
    return rows;
}

// The prompts' lavender (their lines and the edges of their boxes).
bool IsLavender(uint32_t rgb)
{
    const int r = int((rgb >> 16) & 0xFF), g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
    return r >= 0xA0 && b >= 0xC0 && g <= 0xA8 && b - g >= 0x40;
}

// A question box: its Yes and No as key caps with a white label beside each,
// its lines apart.
void ExpectQuestion(const Image& image, const std::string& look)
{
    const int cx = kViewWidth / 2, cy = kViewHeight / 2;
    // The question box (960 x 300 about the view's centre): its lines above
    // the glyph row near its bottom.
    const Box glyphRow{cx - 440, cy + 40, cx + 440, cy + 140};
    const std::vector<Box> caps = FindKeyCaps(image, glyphRow, 50, 70);
    ASSERT_EQ(caps.size(), 2u) << look << ": the glyphs of Yes and No";
    for (const Box& cap : caps)
    {
        const Box beside{cap.m_right + 2, cap.m_top, std::min(cap.m_right + 120, glyphRow.m_right), cap.m_bottom};
        const std::vector<Box> labels = TextRuns(image, beside, IsWhiteText, 12);
        ASSERT_FALSE(labels.empty()) << look << ": no label beside the glyph at " << Where(cap);
        EXPECT_LT(labels.front().m_left - cap.m_right, 40) << look << ": the label stands off its glyph";
    }
    // No vote marks on a question only this player answers.
    long marks = 0;
    for (int y = cy - 150; y < cy + 150; ++y)
        for (int x = cx - 480; x < cx + 480; ++x)
            marks += KyLookSupport::ColourDistance(image.At(x, y), 0x56FF5Cu) <= 24 ? 1 : 0;
    EXPECT_EQ(marks, 0) << look << ": vote marks show on a question nobody votes on";
    const std::vector<Box> rows = TextRows(image, Box{cx - 440, cy - 140, cx + 440, cy + 40}, IsLavender);
    ASSERT_GE(rows.size(), 2u) << look << ": the question's lines";
    for (const Box& row : rows)
        EXPECT_LE(row.Height(), 32) << look << ": lines drawn over each other at " << Where(row);
}
} // namespace KyPausePanelsLooks

// In the city, the pause menu veils the whole view and shows its buttons in
// the first player's column under the player's card, each label inside its
// button; its Leave shows the ways out in the same place, clear of the card;
// the way out's question shows Yes and No with their glyphs and its lines
// apart.
TEST(KyPausePanelsProcessTest, ThePauseMenuItsWaysOutAndTheirQuestionStandInTheirPlaces)
{
    using namespace KyPausePanelsLooks;
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string script = std::string("wait RunMissionGameState.RunLevelState 600\n") +
                               KyGameScriptRun::kAnswerTheLevelsOpeningPages +
                               "idle 60\n"
                               "look city\n"
                               "press keyboard pause 6\n"
                               "wait PauseMenu 60\n"
                               "idle 60\n"
                               "look pause\n"
                               "# down to Leave\n" +
                               Presses("down", 3) +
                               "press keyboard select 6\n"
                               "idle 60\n"
                               "look leave\n"
                               "# up from Cancel to Quit to Main Menu\n" +
                               Presses("up", 1) +
                               "press keyboard select 6\n"
                               "wait PromptMenu 30\n"
                               "idle 60\n"
                               "look question\n";
    const LookRun run = KyLookSupport::RunWindowedScript(folder.m_path, "pause", script, kPanelsRunSeconds,
                                                         KyLookSupport::DrawingOnlyLooks({"--play"}),
                                                         KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    Image city, pause, leave, question;
    ASSERT_TRUE(run.Look("city", city));
    ASSERT_TRUE(run.Look("pause", pause));
    ASSERT_TRUE(run.Look("leave", leave));
    ASSERT_TRUE(run.Look("question", question));
    ASSERT_EQ(pause.m_width, kViewWidth);
    ASSERT_EQ(pause.m_height, kViewHeight);

    // The veil darkens every corner of the view, the middle of its top edge
    // and the centre of its right half (the view's own centre is under the
    // map panel).
    const int patch = 40;
    const Box patches[] = {{4, 4, 4 + patch, 4 + patch},
                           {kViewWidth - 4 - patch, 4, kViewWidth - 4, 4 + patch},
                           {4, kViewHeight - 4 - patch, 4 + patch, kViewHeight - 4},
                           {kViewWidth - 4 - patch, kViewHeight - 4 - patch, kViewWidth - 4, kViewHeight - 4},
                           {kViewWidth / 2 - patch / 2, 60, kViewWidth / 2 + patch / 2, 60 + patch},
                           {kViewWidth * 3 / 4 - patch / 2, kViewHeight / 2 - patch / 2, kViewWidth * 3 / 4 + patch / 2,
                            kViewHeight / 2 + patch / 2}};
    for (const Box& at : patches)
        EXPECT_LT(MeanLuminance(pause, at), 0.75 * MeanLuminance(city, at) + 1.0)
            << "the paused view is not veiled at " << Where(at);

    // Resume, Guide, Options and Leave (offline, nothing extra).
    ExpectSlotColumn(pause, "pause", 4);
    // Exit to Desktop, Quit to Main Menu and Cancel (one player: no drop-out).
    ExpectSlotColumn(leave, "leave", 3);
    // The ways out stand clear of the player's card above them: its name tag
    // and its bands, the bars of the column that are no buttons.
    std::vector<Box> card;
    for (const Bar& bar : KyLookSupport::FindBars(leave))
        if (!IsSlotFill(bar.m_fill) && bar.m_box.m_left < kFirstPanelX && bar.m_box.m_right > kFirstPanelX)
            card.push_back(bar.m_box);
    ASSERT_FALSE(card.empty()) << "the player's card";
    for (const Slot& slot : FindSlots(leave))
        for (const Box& part : card)
        {
            EXPECT_FALSE(Overlap(slot.m_box, part))
                << "the way out at " << Where(slot.m_box) << " covers the card at " << Where(part);
            EXPECT_GT(slot.m_box.m_top, part.m_bottom)
                << "the way out at " << Where(slot.m_box) << " stands above the card's part at " << Where(part);
        }

    ExpectQuestion(question, "question");
}

// In the front end: the join-code panel stands at the view's centre with its
// input box, the caret inside the box, and OK and Cancel apart near the
// panel's ends; the staging screen's drop-out question shows its OK and
// Cancel glyphs and labels inside its card.
TEST(KyPausePanelsProcessTest, TheJoinCodePanelAndTheDropOutQuestionShowTheirGlyphsInPlace)
{
    using namespace KyPausePanelsLooks;
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string script = std::string("wait InitialInteractiveMenu 240\n"
                                           "expect The first screen takes the players' presses 120\n"
                                           "press keyboard select 6\n"
                                           "wait MainMenu 120\n"
                                           "idle 60\n"
                                           "# the online choices, then joining by a code\n") +
                               Presses("up", 1) +
                               "press keyboard select 6\n"
                               "# a seated player without a profile chooses a save slot first\n"
                               "wait ChooseSlotMenu 60\n" +
                               KyGameProcessSupport::NewProfileSteps("keyboard", "ChooseSlotMenu") +
                               "wait OnlinePopupMenu 120\n"
                               "idle 60\n" +
                               Presses("down", 3) +
                               "press keyboard select 6\n"
                               "wait JoinCodePopupMenu 60\n"
                               "idle 60\n"
                               "look joincode\n"
                               "idle 30\n"
                               "look joincode_blink\n"
                               "press keyboard back 6\n"
                               "idle 30\n"
                               "press keyboard back 6\n"
                               "wait MainMenu 60\n"
                               "idle 30\n"
                               "# Local Play, then the seated player's back\n" +
                               Presses("down", 1) +
                               "press keyboard select 6\n"
                               "wait PlayerStagingMenu 60\n"
                               "idle 90\n"
                               "press keyboard back 6\n"
                               "idle 60\n"
                               "look dropout\n";
    const LookRun run = KyLookSupport::RunWindowedScript(folder.m_path, "panels", script, kPanelsRunSeconds,
                                                         KyLookSupport::DrawingOnlyLooks(), KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;
    Image joinCode, blink, dropOut;
    ASSERT_TRUE(run.Look("joincode", joinCode));
    ASSERT_TRUE(run.Look("joincode_blink", blink));
    ASSERT_TRUE(run.Look("dropout", dropOut));
    const Box view{0, 0, kViewWidth, kViewHeight};

    // The panel: the largest lavender-edged box, centred on the view; the
    // input box the one inside it.
    std::vector<Region> edges = FindRegions(joinCode, view, IsLavender);
    std::sort(edges.begin(), edges.end(),
              [](const Region& a, const Region& b)
              { return a.m_box.Width() * a.m_box.Height() > b.m_box.Width() * b.m_box.Height(); });
    ASSERT_GE(edges.size(), 2u) << "the panel and its input box";
    const Box panel = edges[0].m_box;
    const Box input = edges[1].m_box;
    EXPECT_NEAR(panel.CentreX(), kViewWidth / 2, 10) << "the panel at " << Where(panel);
    EXPECT_NEAR(panel.CentreY(), kViewHeight / 2, 10) << "the panel at " << Where(panel);
    EXPECT_TRUE(input.m_left > panel.m_left && input.m_right < panel.m_right && input.m_top > panel.m_top &&
                input.m_bottom < panel.m_bottom)
        << "the input box at " << Where(input) << " is not inside the panel at " << Where(panel);
    EXPECT_GE(input.Width(), 300) << "the input box at " << Where(input);

    // The caret: white in the input box's rows, never beside the box; it
    // shows in one of the two looks half a blink apart.
    long caret = 0, outside = 0;
    std::string firstOutside;
    for (const Image* look : {&joinCode, &blink})
        for (int y = input.m_top; y < input.m_bottom; ++y)
            for (int x = panel.m_left; x < panel.m_right; ++x)
                if (IsWhiteText(look->At(x, y)))
                {
                    const bool inside = x >= input.m_left && x < input.m_right;
                    if (!inside && outside++ == 0)
                        firstOutside = std::to_string(x) + "," + std::to_string(y);
                    caret += inside ? 1 : 0;
                }
    EXPECT_EQ(outside, 0) << "the caret stands outside the input box at " << firstOutside;
    EXPECT_GT(caret, 0) << "no caret in the input box";

    // OK and Cancel: two glyphs inside the panel, their labels two words apart.
    const std::vector<Box> caps = FindKeyCaps(joinCode, panel, 50, 70);
    ASSERT_EQ(caps.size(), 2u) << "the OK and Cancel glyphs";
    const Box between{caps[0].m_right + 1, caps[0].m_top, caps[1].m_left, caps[0].m_bottom};
    const std::vector<Box> labels = TextRuns(joinCode, between, IsWhiteText, 12);
    ASSERT_EQ(labels.size(), 2u) << "OK and Cancel run together";
    EXPECT_GE(labels[1].m_left - labels[0].m_right, 40) << "OK and Cancel stand too close";

    // The drop-out question's card at the first player's panel place, its two
    // glyphs and their labels inside it.
    std::vector<Region> cards = FindRegions(dropOut, Box{0, 120, kViewWidth / 2, kViewHeight - 140}, IsLavender);
    std::sort(cards.begin(), cards.end(),
              [](const Region& a, const Region& b)
              { return a.m_box.Width() * a.m_box.Height() > b.m_box.Width() * b.m_box.Height(); });
    ASSERT_FALSE(cards.empty()) << "the drop-out question";
    const Box card = cards[0].m_box;
    EXPECT_NEAR(card.CentreX(), kFirstPanelX, 10) << "the question's card at " << Where(card);
    const std::vector<Box> glyphs = FindKeyCaps(dropOut, card, 25, 70);
    ASSERT_EQ(glyphs.size(), 2u) << "the drop-out question's OK and Cancel glyphs in its card at " << Where(card);
    for (const Box& glyph : glyphs)
    {
        const Box beside{glyph.m_right + 1, glyph.m_top, std::min(glyph.m_right + 150, kViewWidth), glyph.m_bottom};
        const std::vector<Box> words = TextRuns(dropOut, beside, IsWhiteText, 10);
        ASSERT_FALSE(words.empty()) << "no label beside the glyph at " << Where(glyph);
        EXPECT_LT(words.front().m_right, card.m_right)
            << "the label beside the glyph at " << Where(glyph) << " runs out of the card at " << Where(card);
    }
}

namespace KyPauseOverScreens
{
struct Rect
{
    double m_left = 0.0, m_top = 0.0, m_right = 0.0, m_bottom = 0.0;
    double OverlapWith(const Rect& other) const
    {
        const double w = std::min(m_right, other.m_right) - std::max(m_left, other.m_left);
        const double h = std::min(m_bottom, other.m_bottom) - std::max(m_top, other.m_top);
        return w > 0.0 && h > 0.0 ? w * h : 0.0;
    }
    std::string Where() const
    {
        return "(" + std::to_string(int(m_left)) + "," + std::to_string(int(m_top)) + " - " +
               std::to_string(int(m_right)) + "," + std::to_string(int(m_bottom)) + ")";
    }
};

struct Placed
{
    Rect m_box;
    std::string m_text;
};

// One look's snapshot in the game's layout file: the menu on top, the boxes
// its items drew (what they cut to the scissors), its texts, and the texts
// drawn beneath it (the other menus').
struct LookLayout
{
    std::string m_menu;
    std::vector<Rect> m_drawn;
    std::vector<Placed> m_texts;
    std::vector<Placed> m_beneath;
};

Placed ReadPlaced(std::istringstream& in)
{
    Placed placed;
    in >> placed.m_box.m_left >> placed.m_box.m_top >> placed.m_box.m_right >> placed.m_box.m_bottom;
    std::getline(in, placed.m_text);
    if (!placed.m_text.empty() && placed.m_text[0] == ' ')
        placed.m_text.erase(0, 1);
    return placed;
}

std::map<std::string, LookLayout> ReadLooks(const std::string& file)
{
    std::map<std::string, LookLayout> looks;
    std::istringstream lines(file);
    std::string line;
    LookLayout* open = nullptr;
    while (std::getline(lines, line))
    {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        if (verb == "menu")
        {
            std::string name, when;
            in >> name >> when;
            open = when.rfind("look:", 0) == 0 ? &looks[when.substr(5)] : nullptr;
            if (open != nullptr)
                *open = LookLayout{name, {}, {}, {}};
        }
        else if (open == nullptr)
            continue;
        else if (verb == "end")
            open = nullptr;
        else if (verb == "text")
        {
            int item = 0;
            in >> item;
            open->m_texts.push_back(ReadPlaced(in));
        }
        else if (verb == "under")
            open->m_beneath.push_back(ReadPlaced(in));
        else if (verb == "drawn")
        {
            int item = 0;
            Rect drawing, shown;
            in >> item >> drawing.m_left >> drawing.m_top >> drawing.m_right >> drawing.m_bottom >> shown.m_left >>
                shown.m_top >> shown.m_right >> shown.m_bottom;
            open->m_drawn.push_back(shown);
        }
    }
    return looks;
}

bool HasText(const LookLayout& look, const std::string& text)
{
    return std::any_of(look.m_texts.begin(), look.m_texts.end(),
                       [&](const Placed& placed) { return placed.m_text == text; });
}
}  // namespace KyPauseOverScreens

// Two players on the node map, the second on pad0, in a window: the pad's
// Start opens the pause menu with the extra choice Change equipment, which
// takes both players to the setup cards; there the pad's Start opens the
// pause menu for that player and Start closes it again. Over either screen
// the pause menu's cards and panels are drawn whole: no text of the map or
// of the setup cards is drawn inside one of them (the veil that covers the
// whole view aside); the cards come back whole once it closes.
TEST(KyPausePanelsProcessTest, StartOnTheMapAndOnTheSetupCardsOpensThePauseMenuDrawnWholeOverThem)
{
    using namespace KyPauseOverScreens;
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    const std::string script = KyGameScriptRun::ShippedScript("pause_over_map_and_setup.script.txt");
    ASSERT_NE(script.find("look pause_over_map"), std::string::npos) << "the shipped script";
    const std::filesystem::path layout = folder.m_path / "layout.txt";
    const KyLookSupport::LookRun run =
        KyLookSupport::RunWindowedScript(folder.m_path, "over", script, KyPausePanelsLooks::kPanelsRunSeconds,
                                         KyLookSupport::DrawingLayoutFrames(layout), KyGameProcessSupport::PlayBinary());
    if (!run.m_skip.empty())
        GTEST_SKIP() << run.m_skip;
    ASSERT_EQ(run.m_status, 0) << run.m_output;

    const std::vector<std::string> wanted = {"menu: NodeMapMenu",       "menu: PauseMenu",
                                             "state: RunMissionGameState.PlayerSetupState",
                                             "menu: PlayerSetupMenu",   "menu: PauseMenu",
                                             "menu: PlayerSetupMenu"};
    const std::vector<std::string> path = KyGameScriptRun::PathOf(run.m_output);
    EXPECT_EQ(KyGameScriptRun::MissingInOrder(path, wanted), std::vector<std::string>{}) << run.m_output;
    EXPECT_EQ(KyGameScriptRun::LinesWith(run.m_output, "User 1 takes the local players to the setup").size(), 1u)
        << run.m_output;

    const std::map<std::string, LookLayout> looks = ReadLooks(KyGameProcessSupport::ReadFile(layout));
    for (const char* name : {"pause_over_map", "pause_over_setup"})
    {
        SCOPED_TRACE(name);
        ASSERT_EQ(looks.count(name), 1u) << "the look's layout";
        const LookLayout& look = looks.at(name);
        ASSERT_EQ(look.m_menu, "PauseMenu");
        EXPECT_TRUE(HasText(look, "Resume"));
        EXPECT_EQ(HasText(look, "Change equipment"), std::string(name) == "pause_over_map");
        int panels = 0;
        for (const Rect& drawn : look.m_drawn)
        {
            // The veil stands over the whole view; the cards and panels on it.
            if (drawn.m_right - drawn.m_left >= 1000.0 || drawn.OverlapWith(drawn) <= 0.0)
                continue;
            ++panels;
            for (const Placed& text : look.m_beneath)
                EXPECT_LE(drawn.OverlapWith(text.m_box), 4.0)
                    << "\"" << text.m_text << "\" at " << text.m_box.Where() << " shows through the pause panel at "
                    << drawn.Where();
        }
        EXPECT_GE(panels, 3) << "the two players' cards and the button panel";
    }
    ASSERT_EQ(looks.count("setup_after_pause"), 1u);
    const LookLayout& back = looks.at("setup_after_pause");
    EXPECT_EQ(back.m_menu, "PlayerSetupMenu");
    EXPECT_TRUE(HasText(back, "Player 1"));
    EXPECT_TRUE(HasText(back, "Player 2"));
    EXPECT_TRUE(HasText(back, "Ready up"));
}
