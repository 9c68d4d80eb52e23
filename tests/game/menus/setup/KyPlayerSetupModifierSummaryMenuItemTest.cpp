// The modifier summary on the shipped clip "ui.modifiersummary"
// (anim/ui_playersetup), with the loot test world's stats.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/KyFlashMovieClip.h"
#include "engine/anim/KyFlashRenderDelegate.h"
#include "engine/core/KyHash.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyNullRenderContext.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "game/menus/setup/KyPlayerSetupModifierSummaryMenuItem.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/game/profile/KyLootTestWorld.h"

namespace
{
using Summary = KyPlayerSetupModifierSummaryMenuItem;

// Builds a modifier as the summary receives it, with the stat held only as the hash of its name.
// Any name will do: "nosuchstat" simply gives a hash that no definition matches.
KyStatModifier Entry(const char* stat, float value)
{
    KyStatModifier entry;
    entry.stat = KyHash::Compute(stat);
    entry.SetFloat(value);
    return entry;
}

// Fixture for the summary outside list mode, where the labels and the bar clips themselves show
// the rows. The summary works on the clip of m_image and on the loot data of m_world, so both have
// to outlive it.
class ModifierSummaryTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        KyMenuAnimData::AddFile("anim/ui_playersetup", "ui_playersetup");
        m_world = std::make_unique<KyLootTestWorld>();
        m_image = new KyMenuItemImage("ui.modifiersummary");
        KyMovieClipObject* clip = m_image->GetClip();
        ASSERT_NE(clip, nullptr) << "ui.modifiersummary ships in anim/ui_playersetup";
        Summary::Setup setup;
        // Setup takes plain pointers into m_world and owns nothing, which is why the world is
        // created before the summary and released after it.
        setup.loot = &m_world->Loot();
        setup.definitions = m_world->Design().GetStatModifierDataManager();
        setup.panel = KyMovieClipRef(clip->GetClip(), clip);
        setup.labelScale = 0.44f;
        m_summary = new Summary(setup);
    }
    void TearDown() override
    {
        // The summary goes first, while the clip and the loot data it was given still exist.
        m_summary->Destroy();
        m_summary = nullptr;
        m_image->Destroy();
        m_image = nullptr;
        m_world.reset();
        KyGlyphDataFixture::TearDown();
    }
    // Reads the frame from the shipped clip by name and not through the summary, so the tests see
    // what the panel would really show.
    uint16_t Bar(int32_t row) const
    {
        return m_image->GetClip()->GetChildByName(("bar" + std::to_string(row)).c_str()).GetCurrentFrame();
    }
    // The label's colour is its colour transform's multiply terms.
    bool HasColour(int32_t row, uint32_t rgba) const
    {
        const KyColorTransform want = KyColorTransform::FromRGBA32(rgba);
        const KyColorTransform& have = m_summary->GetNameLabel(row)->GetColorTransform();
        // Compared exactly, without a tolerance, so the label's terms must equal what FromRGBA32
        // gives for the same colour. All four channels count, alpha included.
        for (int32_t i = 0; i < 4; ++i)
            if (have.m_multiply[i] != want.m_multiply[i])
                return false;
        return true;
    }

    std::unique_ptr<KyLootTestWorld> m_world;
    KySmartPointer<KyMenuItemImage> m_image;
    KySmartPointer<Summary> m_summary;
};
}  // namespace

TEST(ModifierSummaryText, ADescriptionSplitsAtItsTrailingNumber)
{
    // The space before the number stays with the name, so name and number joined give the text
    // again. The degree sign is two bytes in UTF-8 and must stay whole. "50%" has nothing in front
    // of its number, so it is kept as a name rather than leaving the name empty.
    const struct
    {
        const char* text;
        const char* name;
        const char* number;
    } cases[] = {
        {"Damage +10%", "Damage ", "+10%"},
        {"Reload -1.5", "Reload ", "-1.5"},
        {"Arc 30\xC2\xB0", "Arc ", "30\xC2\xB0"},
        {"Shots x2", "Shots ", "x2"},
        {"Lucky", "Lucky", ""},
        {"50%", "50%", ""},
        {"", "", ""},
    };
    for (const auto& c : cases)
    {
        std::string name, number;
        Summary::SplitDescription(c.text, name, number);
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(number, c.number) << c.text;
    }
}

TEST(ModifierSummaryText, TheBarShowsTheShareOfTheBestValue)
{
    // The frames run backwards, 1 for full and 99 for empty: trunc((1 - value / best) x 98 + 1).
    // For 10 of 40 that is trunc(74.5) = 74. For 80 of 40 it would be -97, so the result is held
    // at 1, and a best of 0 must not be divided by.
    EXPECT_EQ(Summary::BarFrame(40.0f, 40.0f), 1);
    EXPECT_EQ(Summary::BarFrame(0.0f, 40.0f), 99);
    EXPECT_EQ(Summary::BarFrame(10.0f, 40.0f), 74) << "trunc(0.75 x 98 + 1)";
    EXPECT_EQ(Summary::BarFrame(80.0f, 40.0f), 1) << "beyond the best is full";
    EXPECT_EQ(Summary::BarFrame(5.0f, 0.0f), 1) << "nothing to reach is full";
}

TEST_F(ModifierSummaryTest, ImprovingEntriesComeFirstWithTheirBars)
{
    // The test takes its speed values from this total instead of fixed numbers, so the expected
    // frames 1 and 74 hold whatever the loot data gives as the best.
    const float best = m_world->Loot().GetMaxModifierTotal(KyHash::Compute("speed"), true, 3.4028235e38f);
    ASSERT_GT(best, 0.0f);
    // The rows come out as speed at best, speed at a quarter, armor, nosuchstat. The last two keep
    // the order they were given in.
    m_summary->ShowEntries({Entry("armor", -5.0f), Entry("nosuchstat", 3.0f), Entry("speed", best),
                            Entry("speed", best * 0.25f)});
    EXPECT_EQ(m_summary->GetRowsInUse(), 4);
    // Improving entries first, each group in the order gathered.
    EXPECT_EQ(Bar(0), 1) << "speed at its best";
    EXPECT_TRUE(HasColour(0, Summary::kBeneficialColour));
    EXPECT_EQ(Bar(1), 74) << "a quarter of the best: trunc(0.75 x 98 + 1)";
    EXPECT_TRUE(HasColour(2, Summary::kHarmfulColour)) << "armor -5";
    // The unknown stat is sorted behind the improving entries, next to the harmful one, yet is
    // coloured as beneficial: order and colour are decided separately.
    EXPECT_EQ(Bar(3), Summary::kBarNone) << "a stat without a definition has no bar";
    EXPECT_TRUE(HasColour(3, Summary::kBeneficialColour)) << "nor counts as harmful";
    for (int32_t row = 0; row < 4; ++row)
        EXPECT_TRUE(m_summary->GetNameLabel(row)->IsVisible()) << row;
    // Row 4 is the first one past the four entries, so it must show neither a label nor a bar.
    EXPECT_FALSE(m_summary->GetNameLabel(4)->IsVisible());
    EXPECT_EQ(Bar(4), Summary::kBarNone);
    // The labels sit on their anchors.
    float x = 0.0f, y = 0.0f;
    m_image->GetClip()->GetChildByName("summarynum1").GetPosition(x, y);
    EXPECT_FLOAT_EQ(m_summary->GetNumberLabel(1)->GetPosition().x, x);
    EXPECT_FLOAT_EQ(m_summary->GetNumberLabel(1)->GetPosition().y, y);
}

TEST_F(ModifierSummaryTest, SixteenRowsAtMostAndNothingWithoutEntries)
{
    std::vector<KyStatModifier> entries;
    // The harmful entry is put in first on purpose. Sorted, it becomes the 17th and falls off the
    // end; if the list were cut to 16 before sorting, it would stand in row 15 in the harmful
    // colour.
    for (int32_t i = 0; i < 17; ++i)
        entries.push_back(Entry(i == 0 ? "armor" : "speed", i == 0 ? -1.0f : 1.0f));
    m_summary->ShowEntries(entries);
    EXPECT_EQ(m_summary->GetRowsInUse(), Summary::kRows);
    EXPECT_TRUE(HasColour(15, Summary::kBeneficialColour)) << "the harmful entry sorted last is the one left out";

    // The call before filled all sixteen rows, so this one has to clear each of them, not just
    // leave them alone.
    m_summary->ShowEntries({});
    EXPECT_EQ(m_summary->GetRowsInUse(), 0);
    for (int32_t row = 0; row < Summary::kRows; ++row)
    {
        EXPECT_FALSE(m_summary->GetNameLabel(row)->IsVisible()) << row;
        EXPECT_EQ(Bar(row), Summary::kBarNone) << row;
    }
}

// List mode scrolls only what does not fit: 2 s at the top, 16 pixels a
// second to the end, 2 s there, back to the top. 16 rows of 30 in a window
// 400 high overflow by 80.
TEST(ModifierSummaryList, TheListWaitsScrollsToItsEndWaitsAndJumpsBack)
{
    // Phase 0 waits at the top, 1 scrolls and 2 waits at the end. An overflow of 80 at 16 a second
    // takes 5 s, so the end comes at 2 + 5 = 7 s and the jump back at 9 s; at 11 s the next round
    // is scrolling again.
    const struct
    {
        float time;
        int32_t phase;
        float offset;
    } cases[] = {
        {1.75f, 0, 0.0f}, {2.0f, 1, 0.0f},   {2.25f, 1, -4.0f}, {6.75f, 1, -76.0f},
        {7.0f, 2, -80.0f}, {8.75f, 2, -80.0f}, {9.0f, 0, 0.0f},  {11.0f, 1, 0.0f},
    };
    Summary::AutoScroll scroll;
    float time = 0.0f;
    for (const auto& c : cases)
    {
        // The scroll and the time run on from case to case, so the cases must be in rising order.
        // Steps of 0.25 are exact in a float, so the loop stops right on each time.
        while (time < c.time)
        {
            scroll.Step(16 * 30.0f - 400.0f, 0.25f);
            time += 0.25f;
        }
        EXPECT_EQ(scroll.phase, c.phase) << c.time;
        EXPECT_FLOAT_EQ(scroll.offset, c.offset) << c.time;
    }
    Summary::AutoScroll fits;
    // 40 steps are 10 s, longer than the whole 9 s round above, so a list that wrongly started to
    // scroll would have had time to do so.
    for (int32_t i = 0; i < 40; ++i)
        fits.Step(0.0f, 0.25f);
    EXPECT_EQ(fits.phase, 0) << "rows that fit never scroll";
    // A scroll that passes the end stops on it.
    Summary::AutoScroll past;
    // 8 steps wait out the 2 s, then 18 steps of 4 pixels make 72. That is 2 past the overflow of
    // 70, so the offset must be held at -70.
    for (int32_t i = 0; i < 8 + 18; ++i)
        past.Step(70.0f, 0.25f);
    EXPECT_EQ(past.phase, 2);
    EXPECT_FLOAT_EQ(past.offset, -70.0f);
    EXPECT_EQ(fits.timer, 0.0f);
}

// The pause card's band ("ui.playersetup" at "pause", its "modifiers"): the
// delegate takes "bar0"'s place, row 0's bar is its copy, the other bars and
// every label hide (the delegate draws them), and the rows scroll by the
// shipped row height through the shipped window.
TEST_F(ModifierSummaryTest, InListModeTheDelegateDrawsTheRowsOfThePauseCardAndScrollsThem)
{
    KySmartPointer<KyMenuItemImage> card = new KyMenuItemImage("ui.playersetup");
    ASSERT_NE(card->GetClip(), nullptr);
    // The card has to stand on "pause" before "modifiers" is looked up, as the child belongs to
    // that layout.
    card->GetClip()->GotoAndStopLabel("pause", true);
    const KyMovieClipRef panel(card->GetClip()->GetClip(), card->GetClip());
    const KyMovieClipRef rows = panel.GetChild("modifiers");
    ASSERT_TRUE(rows.IsValid()) << "the pause card ships its modifier list";
    Summary::Setup setup;
    setup.loot = &m_world->Loot();
    setup.definitions = m_world->Design().GetStatModifierDataManager();
    setup.panel = panel;
    setup.listMode = true;
    KySmartPointer<Summary> list = new Summary(setup);
    // The setup was given the whole card as its panel; this name leads the summary to the child
    // that holds the rows.
    list->SetContainerName("modifiers");
    ASSERT_TRUE(list->IsListMode());
    ASSERT_NE(list->GetListDelegate(), nullptr);
    const KyMovieClipRef first = rows.GetChild("bar0");
    EXPECT_EQ(list->GetListDelegate()->GetOwnerClip(), first.GetClip());
    ASSERT_NE(list->GetListBarCopy(), nullptr);
    // The copy must be a clip of its own: it changes frame with the row's value, while bar0 has to
    // stay as it is to hold the delegate.
    EXPECT_NE(list->GetListBarCopy()->GetClip(), first.GetClip());
    // Starts at 1 because bar0 is the delegate's place and is not one of the bars that hide.
    for (int32_t row = 1; row < Summary::kRows; ++row)
        EXPECT_FALSE(rows.GetChild(("bar" + std::to_string(row)).c_str()).IsVisible()) << row;
    EXPECT_FLOAT_EQ(list->GetRowHeight(), 16.0f);
    EXPECT_FLOAT_EQ(list->GetWindowHeight(), 32.0f);

    const float best = m_world->Loot().GetMaxModifierTotal(KyHash::Compute("speed"), true, 3.4028235e38f);
    // Both speed entries improve, so they keep the order given and the quarter value is row 0.
    // That puts the copy on 74; sorting by size would put it on 1.
    list->ShowEntries({Entry("speed", best * 0.25f), Entry("speed", best), Entry("armor", -5.0f)});
    EXPECT_EQ(list->GetRowsInUse(), 3);
    EXPECT_EQ(list->GetListBarCopy()->GetCurrentFrame(), 74) << "row 0's bar is the copy";
    EXPECT_EQ(first.GetCurrentFrame(), 1) << "bar0 itself holds only the delegate";
    EXPECT_EQ(rows.GetChild("bar1").GetCurrentFrame(), 1);
    EXPECT_EQ(first.GetClip()->GetDisplayList().GetFirst(), list->GetListDelegate());
    for (int32_t row = 0; row < 3; ++row)
    {
        EXPECT_FALSE(list->GetNameLabel(row)->IsVisible()) << row;
        EXPECT_FALSE(list->GetNumberLabel(row)->IsVisible()) << row;
    }
    // 3 rows of 16 in a window of 32: 16 over, scrolled after 2 s.
    for (int32_t i = 0; i < 12; ++i)
        list->UpdateAutoScroll(0.25f);
    // The 12 steps are 3 s: 8 of them wait, and the other 4 move 4 pixels each, which reaches the
    // end at 16 exactly.
    EXPECT_EQ(list->GetAutoScroll().phase, 2);
    EXPECT_FLOAT_EQ(list->GetAutoScroll().offset, -16.0f);
    // Drawn, row 1's labels stand 16 above their anchors and the window's cut is taken off again.
    KyNullRenderContext context;
    // Drawing is what puts the labels in their scrolled places, so it has to come before their
    // world positions are read below.
    list->GetListDelegate()->Draw(nullptr, &context);
    EXPECT_EQ(context.GetScissorState().m_enable, 0);
    Math::KyVector3 anchor;
    rows.GetChild("summarynum1").GetWorldPosition(anchor);
    const Math::KyVector3 drawn = list->GetNumberLabel(1)->GetWorldPosition();
    EXPECT_FLOAT_EQ(drawn.x, anchor.x);
    EXPECT_FLOAT_EQ(drawn.y, anchor.y - 16.0f);

    // Destroyed while the card still lives, because the delegate has to be taken out of bar0's
    // display list and the next line looks at that list.
    list->Destroy();
    EXPECT_EQ(first.GetClip()->GetDisplayList().GetFirst(), nullptr) << "the delegate leaves bar0";
    list = nullptr;
    card->Destroy();
}
