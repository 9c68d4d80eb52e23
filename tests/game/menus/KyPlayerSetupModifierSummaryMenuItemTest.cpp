// The modifier summary on the shipped clip "ui.modifiersummary"
// (anim/ui_playersetup), with the loot test world's stats.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "game/menus/setup/KyPlayerSetupModifierSummaryMenuItem.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/game/profile/KyLootTestWorld.h"

namespace
{
using Summary = KyPlayerSetupModifierSummaryMenuItem;

// The stat is stored as the hash of its name, so a name without a definition still makes an entry;
// "nosuchstat" below relies on that.
KyStatModifier Entry(const char* stat, float value)
{
    KyStatModifier entry;
    entry.stat = KyHash::Compute(stat);
    entry.SetFloat(value);
    return entry;
}

class ModifierSummaryTest : public KyGlyphDataFixture
{
protected:
    // The world is built before the summary because the setup takes a pointer to its loot data and
    // one to its stat definitions. The clip is checked before it is used for the panel.
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        KyMenuAnimData::AddFile("anim/ui_playersetup", "ui_playersetup");
        m_world = std::make_unique<KyLootTestWorld>();
        m_image = new KyMenuItemImage("ui.modifiersummary");
        KyMovieClipObject* clip = m_image->GetClip();
        ASSERT_NE(clip, nullptr) << "ui.modifiersummary ships in anim/ui_playersetup";
        Summary::Setup setup;
        setup.loot = &m_world->Loot();
        setup.definitions = m_world->Design().GetStatModifierDataManager();
        setup.panel = KyMovieClipRef(clip->GetClip(), clip);
        setup.labelScale = 0.44f;
        m_summary = new Summary(setup);
    }
    void TearDown() override
    {
        // Taken down in reverse: the summary first, then the image whose clip it was given as its
        // panel, and the world last, since the summary was handed pointers into it.
        m_summary->Destroy();
        m_summary = nullptr;
        m_image->Destroy();
        m_image = nullptr;
        m_world.reset();
        KyGlyphDataFixture::TearDown();
    }
    // A row's bar is a child clip named "bar0", "bar1" and so on, and its current frame is its
    // reading: 1 is full, 99 is empty, and kBarNone means no bar.
    uint16_t Bar(int32_t row) const
    {
        return m_image->GetClip()->GetChildByName(("bar" + std::to_string(row)).c_str()).GetCurrentFrame();
    }
    // The label's colour is its colour transform's multiply terms.
    bool HasColour(int32_t row, uint32_t rgba) const
    {
        const KyColorTransform want = KyColorTransform::FromRGBA32(rgba);
        const KyColorTransform& have = m_summary->GetNameLabel(row)->GetColorTransform();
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
    // The name keeps the space before the number, and a sign or an "x" belongs to the number. The
    // degree sign is two bytes in UTF-8 and must stay whole. "50%" would leave no name at all, so
    // the whole text stays in the name and the number is empty.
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
    // The frames run backwards, from 1 at the best value to 99 at zero: trunc((1 - value / best) x
    // 98 + 1). For 80 of 40 this would give -97, so the result is held at 1, and a best value of
    // zero must not be divided by.
    EXPECT_EQ(Summary::BarFrame(40.0f, 40.0f), 1);
    EXPECT_EQ(Summary::BarFrame(0.0f, 40.0f), 99);
    EXPECT_EQ(Summary::BarFrame(10.0f, 40.0f), 74) << "trunc(0.75 x 98 + 1)";
    EXPECT_EQ(Summary::BarFrame(80.0f, 40.0f), 1) << "beyond the best is full";
    EXPECT_EQ(Summary::BarFrame(5.0f, 0.0f), 1) << "nothing to reach is full";
}

TEST_F(ModifierSummaryTest, ImprovingEntriesComeFirstWithTheirBars)
{
    // The best total comes from the same loot data the summary was given, so the expected frames
    // don't depend on its figure. It must be above zero, or both speed rows would read as full.
    const float best = m_world->Loot().GetMaxModifierTotal(KyHash::Compute("speed"), true, 3.4028235e38f);
    ASSERT_GT(best, 0.0f);
    // Gathered as armor, nosuchstat, speed, speed; shown as speed, speed, armor, nosuchstat. The
    // unknown stat is placed among the entries that don't improve, yet it takes the beneficial
    // colour.
    m_summary->ShowEntries({Entry("armor", -5.0f), Entry("nosuchstat", 3.0f), Entry("speed", best),
                            Entry("speed", best * 0.25f)});
    EXPECT_EQ(m_summary->GetRowsInUse(), 4);
    // Improving entries first, each group in the order gathered.
    EXPECT_EQ(Bar(0), 1) << "speed at its best";
    EXPECT_TRUE(HasColour(0, Summary::kBeneficialColour));
    EXPECT_EQ(Bar(1), 74) << "a quarter of the best: trunc(0.75 x 98 + 1)";
    EXPECT_TRUE(HasColour(2, Summary::kHarmfulColour)) << "armor -5";
    EXPECT_EQ(Bar(3), Summary::kBarNone) << "a stat without a definition has no bar";
    EXPECT_TRUE(HasColour(3, Summary::kBeneficialColour)) << "nor counts as harmful";
    for (int32_t row = 0; row < 4; ++row)
        EXPECT_TRUE(m_summary->GetNameLabel(row)->IsVisible()) << row;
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
    // The harmful entry goes in first, so the order of sorting and cutting matters: cutting the 17
    // entries to 16 before sorting would keep it and leave its colour in row 15.
    std::vector<KyStatModifier> entries;
    for (int32_t i = 0; i < 17; ++i)
        entries.push_back(Entry(i == 0 ? "armor" : "speed", i == 0 ? -1.0f : 1.0f));
    m_summary->ShowEntries(entries);
    EXPECT_EQ(m_summary->GetRowsInUse(), Summary::kRows);
    EXPECT_TRUE(HasColour(15, Summary::kBeneficialColour)) << "the harmful entry sorted last is the one left out";

    // The same summary is reused, so the 16 rows filled above must be hidden and their bars reset.
    m_summary->ShowEntries({});
    EXPECT_EQ(m_summary->GetRowsInUse(), 0);
    for (int32_t row = 0; row < Summary::kRows; ++row)
    {
        EXPECT_FALSE(m_summary->GetNameLabel(row)->IsVisible()) << row;
        EXPECT_EQ(Bar(row), Summary::kBarNone) << row;
    }
}
