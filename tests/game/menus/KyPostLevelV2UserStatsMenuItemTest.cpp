// A user's statistics panel on the results screen, on the shipped player card
// ("ui.playersetup" at "postgameb"): comparison rows, grades, personal-best
// badges, the nullified-damage list with its total, and scrolling.
#include "game/menus/KyPostLevelV2UserStatsMenuItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KySmartPointer.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include "engine/ui/KyMenuUtils.h"
#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "game/menus/setup/KyReadyButtonMenuItem.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/core/KyHash.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyVxaPaletteLibrary.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "game/components/KyPaletteComponent.h"
#include "game/data/KyArmoryLibrary.h"
#include "game/data/KyGameDesignData.h"
#include "game/profile/KyGameUserProfile.h"
#include "game/profile/KyInventoryItem.h"
#include "tests/engine/ui/KyMenuTestSupport.h"
#include "tests/engine/anim/KyRenderDelegateTestSupport.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/engine/ui/KyMenuFontTestSupport.h"

namespace
{
using LifeSteal = KyPostLevelV2UserStatsMenuItem::LifeStealValueRenderDelegate;

// The stolen life's value drawn on its own: the amount in white, then its
// potential in grey, both seen through the clip's colour transform, the pair
// centred on the clip's origin and shrunk as one to the column.
using LifeStealValueTest = KyRenderDelegateTest;

TEST_F(LifeStealValueTest, TheAmountIsWhiteItsPotentialGreyAndThePairFitsTheColumn)
{
    const struct
    {
        const char* name;
        const char* value;
        const char* suffix;
        int16_t alpha;
    } cases[] = {
        {"a narrow pair keeps its scale", "AB", "B", 255},
        {"a wide pair shrinks to the column", "WWW", "W", 255},
        {"a faded clip fades both parts", "A", "B", 128},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlaceHolder(100.0f, 50.0f, 1.0f, c.alpha);
        LifeSteal delegate;
        delegate.SetTexts(c.value, c.suffix);
        ASSERT_TRUE(delegate.SetTarget(m_holder));
        DrawScene();
        const float row = LifeSteal::kScale;
        const auto width = [&](const std::string& text) {
            KyScreenFontBounds bounds;
            Fonts()->GetTextWidth(kTestFont, text.c_str(), uint32_t(text.size()), row, row, false, bounds);
            return bounds.m_width;
        };
        const float whole = width(std::string(c.value) + c.suffix);
        const float scale = whole > LifeSteal::kColumnWidth ? LifeSteal::kColumnWidth / whole * row : row;
        EXPECT_LE(whole * scale / row, LifeSteal::kColumnWidth + 1e-3f);
        const float left = -whole * 0.5f * scale / row;
        Math::KyMatrix44 clip;
        clip.m[3][0] = 100.0f;
        clip.m[3][1] = 50.0f;
        std::vector<KyRecordingRenderContext::Quad> expected =
            Reference(c.value, clip, left, 0.0f, scale, scale, 1, 0xFFFFFFFFu);
        const size_t valueQuads = expected.size();
        for (const auto& quad : Reference(c.suffix, clip, left + width(c.value) * scale / row, 0.0f, scale, scale, 1,
                                          LifeSteal::kSuffixColour))
            expected.push_back(quad);
        ASSERT_EQ(m_context.m_quads.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE(i);
            for (int corner = 0; corner < 4; ++corner)
            {
                EXPECT_NEAR(m_context.m_quads[i].m_p[corner].x, expected[i].m_p[corner].x, 1e-3f);
                EXPECT_NEAR(m_context.m_quads[i].m_p[corner].y, expected[i].m_p[corner].y, 1e-3f);
            }
            const float grey = i < valueQuads ? 1.0f : 0x9E / 255.0f;
            EXPECT_NEAR(m_context.m_quads[i].m_colour.m_multiply[0], grey, 0.005f);
            EXPECT_NEAR(m_context.m_quads[i].m_colour.m_multiply[3], c.alpha / 255.0f, 0.005f);
        }
        delegate.SetTarget(nullptr);
        m_holder->SetCXform(KyFlashCXformTerms());
    }
}

class PostLevelStatsPanelTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        m_card = new KyMenuItemImage("ui.playersetup");
        ASSERT_NE(m_card->GetClip(), nullptr);
        m_panel = new KyPostLevelV2UserStatsMenuItem(nullptr, m_card.Get());
        m_panel->SetMultipliers(2.0f, 1.0f);
    }
    void TearDown() override
    {
        m_panel->Destroy();
        m_card->Destroy();
        m_panel = nullptr;
        m_card = nullptr;
        KyGlyphDataFixture::TearDown();
    }
    // A row of the content the panel fills: its copy of the card's content.
    KyMovieClipRef Row(const char* name) { return m_panel->GetContent().GetChild(name); }

    KySmartPointer<KyMenuItemImage> m_card;
    KySmartPointer<KyPostLevelV2UserStatsMenuItem> m_panel;
};

struct CompareCase
{
    const char* name;
    KyPostLevelLevelFlags flags;
    bool boss;
    std::vector<int32_t> bestSet;
    const char* values[3];
    int grades[3];     // expected grade frames
    bool best[3];      // expected best badges
    const char* thirdRow;
};

// A comparison row's value ends at its place and its label keeps the room
// left of it: a long figure (a damage taken of six digits) narrows the
// label, so that the label's end stays clear of the value's start.
TEST_F(PostLevelStatsPanelTest, ALongFigureNarrowsItsLabelRatherThanCoveringIt)
{
    // The test font: every digit 18 wide at scale 1.
    ASSERT_TRUE(KyMenuTestFonts::Install(KyMenuTestFonts::Writer()));
    float rooms[2] = {};
    const float taken[2] = {1.0f, 360000.0f};
    for (int i = 0; i < 2; ++i)
    {
        KyPostLevelUserStats stats;
        stats.damageReceived = taken[i];
        m_panel->SetStats(0, {}, stats, {});
        m_panel->SetShown(1);
        const KyScreenFontRenderDelegate* label = m_panel->GetCompareLabel(2);
        ASSERT_NE(label, nullptr);
        const char* value = m_panel->GetCompareValue(2);
        float width = 0.0f, height = 0.0f;
        ASSERT_TRUE(KyMenuUtils::MeasureText(0, value, uint32_t(std::strlen(value)), label->GetScaleX(),
                                             label->GetScaleY(), width, height));
        const KyMovieClipRef row = Row("compare3");
        const float labelX = row.GetChild("label").GetX();
        const float valueX = row.GetChild("value").GetX();
        rooms[i] = label->GetMaxWidth();
        EXPECT_LE(labelX + rooms[i], valueX - width) << value << ": the label runs under its value";
        m_panel->SetShown(0);
    }
    EXPECT_LT(rooms[1], rooms[0]) << "six digits leave the label less room than one";
    KyMenuTestFonts::Release();
}

TEST_F(PostLevelStatsPanelTest, ComparisonRowsFollowTheLevelKind)
{
    const CompareCase cases[] = {
        {"normal", {}, false, {0, 2, 4}, {"12", "201", "11"}, {1, 50, 100}, {true, false, true}, "compare3"},
        {"headquarters", {{true}}, false, {0, 4}, {"12", "61", "11"}, {1, 50, 100}, {false, true, false}, "compare3"},
        {"bonus: waves follow the damage-dealt flag", {{false, true}}, false, {7}, {"12", "201", "11"}, {1, 50, 100},
         {false, true, true}, "wave"},
        {"checkpoint", {{false, false, true}}, false, {9, 11}, {"12", "201", "11"}, {1, 50, 100}, {true, false, true},
         "compare3"},
        {"a boss hides the received row's badge", {}, true, {2}, {"12", "201", "11"}, {1, 50, 1},
         {false, false, false}, "compare3"},
    };
    for (const CompareCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        KyPostLevelUserStats stats;
        stats.kills = 12;
        stats.damageDealt = 100.4f;
        stats.damageDealtHq = 30.3f;
        stats.damageReceived = 10.6f;
        stats.bossInLevel = c.boss;
        KyPostLevelUserGrades grades;
        grades.grades[0] = -4;  // clamped to 1
        grades.grades[1] = 50;
        grades.grades[2] = 250;  // clamped to 100
        for (int32_t i : c.bestSet)
            grades.best[i] = true;
        m_panel->SetStats(0, c.flags, stats, grades);
        m_panel->SetShown(1);
        const char* clips[3] = {"compare1", "compare2", c.thirdRow};
        for (int r = 0; r < 3; ++r)
        {
            SCOPED_TRACE(clips[r]);
            KyMovieClipRef row = Row(clips[r]);
            ASSERT_TRUE(row.IsValid());
            EXPECT_TRUE(row.IsVisible());
            if (r < 2 || !c.flags.flags[1])
            {
                EXPECT_STREQ(m_panel->GetCompareValue(r), c.values[r]);
            }
            EXPECT_EQ(row.GetChild("grade").GetCurrentFrame(), c.grades[r]);
            EXPECT_EQ(row.GetChild("best").IsVisible(), c.best[r]);
        }
        EXPECT_FALSE(Row(c.flags.flags[1] ? "compare3" : "wave").IsVisible());
        m_panel->SetShown(0);
    }
}

// What the scissor was while a clip of the content drew.
struct ScissorProbe
{
    static void Record(void* object, KyRenderer*, KyRenderContext* context, KyFlashRenderDelegate*)
    {
        auto* probe = static_cast<ScissorProbe*>(object);
        probe->seen = context->GetScissorState();
        ++probe->draws;
    }
    KyScissorState seen;
    int draws = 0;
};

// The list is a copy of the card's content drawn in the content's place and
// only inside the card's window "scissorrect"; the copy moves with the scroll.
TEST_F(PostLevelStatsPanelTest, TheListIsACopyOfTheCardsContentDrawnInsideTheCardsWindow)
{
    KyPostLevelUserStats stats;
    stats.lifesteal = 10.0f;
    stats.lifestealPotential = 30.0f;
    m_panel->SetStats(1, {}, stats, {});
    m_panel->SetShown(1);
    const KyMovieClipRef own = m_card->GetClip()->GetChildByPath("content");
    ASSERT_TRUE(m_panel->GetContent().IsValid());
    EXPECT_FALSE(own.GetChild("compare1").IsValid()) << "the card's own content is not drawn";
    EXPECT_TRUE(Row("compare1").IsValid());
    ScissorProbe probe;
    KyFlashRenderDelegate marker;
    marker.SetRenderCallback(&probe, &ScissorProbe::Record);
    ASSERT_TRUE(marker.SetTarget(Row("compare1").GetChild("label").GetClip()));
    KyRecordingRenderContext context;
    m_card->GetClip()->GetClip()->Draw(nullptr, &context);
    ASSERT_EQ(probe.draws, 1) << "the copy drew once, in the card";
    // The window's corners in the view (the test draws without a camera):
    // its box in the card (its own place and scale applied once), through
    // the card to the view.
    const KyMovieClipRef window = m_card->GetClip()->GetChildByPath("scissorrect");
    KyBounds2D box;
    window.GetClip()->GetBounds(KyFlashMatrixOps::Identity(), box);
    Math::KyVector3 topLeft(box.m_left, box.m_top, 0.0f);
    Math::KyVector3 bottomRight(box.m_right, box.m_bottom, 0.0f);
    window.GetParent().LocalToWorld(topLeft, false);
    window.GetParent().LocalToWorld(bottomRight, false);
    EXPECT_EQ(probe.seen.m_enable, 1);
    EXPECT_EQ(probe.seen.m_x, int32_t(std::floor(topLeft.x + 0.5f)));
    EXPECT_EQ(probe.seen.m_y, int32_t(std::floor(topLeft.y + 0.5f)));
    EXPECT_EQ(probe.seen.m_width, int32_t(std::floor(bottomRight.x - topLeft.x + 0.5f)));
    EXPECT_EQ(probe.seen.m_height, int32_t(std::floor(bottomRight.y - topLeft.y + 0.5f)));
    EXPECT_GT(probe.seen.m_height, 0);
    EXPECT_EQ(context.GetScissorState().m_enable, 0) << "the window ends with the copy";
    marker.SetTarget(nullptr);
    m_panel->SetShown(0);
    EXPECT_FALSE(m_panel->GetContent().IsValid());
}

// Which palette of the aliens' group was in force while a clip of the
// content drew.
struct PaletteProbe
{
    static void Record(void* object, KyRenderer*, KyRenderContext* context, KyFlashRenderDelegate*)
    {
        static_cast<PaletteProbe*>(object)->seen = context->FindPalette(KyHash::Compute("duvev")).m_paletteKey;
    }
    uint32_t seen = 0;
};

// The title takes the "Primary Color" of the palette the user wears (the
// shipped blue's is #4363D8), and the list is drawn in that palette;
// without a worn palette the title stays white and the list keeps the
// palette in force, and a group that names no primary colour leaves the
// title white.
TEST_F(PostLevelStatsPanelTest, TheTitleTakesTheWornPalettesPrimaryColourAndTheListThePalette)
{
    KyGameDesignData design;
    KyGameDesignData::SetInstance(&design);
    ASSERT_TRUE(KyVxaReferenceTable::GetInstance()->LoadPaletteLibrary(KyResourceManager::GetInstance(),
                                                                       "design\\global\\palettes.xml"));
    const KyVxaPaletteLibrary* shipped = KyVxaReferenceTable::GetInstance()->GetPaletteLibrary();
    KyPaletteData blue;
    blue.id = "duvev_blue";
    blue.palette = "duvev_blue";
    design.GetArmoryLibrary()->AddPaletteData(blue);
    // The shipped blue in a group that names no colour slot.
    KyVxaPaletteLibrary unnamed;
    {
        auto group = std::make_unique<KyVxaPaletteGroup>("duvev");
        auto palette = std::make_unique<KyVxaPalette>("duvev_blue");
        const float colour[4] = {0.25f, 0.7f, 0.3f, 1.0f};
        palette->AddColor(colour);
        group->AddPalette(std::move(palette));
        ASSERT_TRUE(unnamed.AddPaletteGroup(std::move(group)));
    }
    const struct
    {
        const char* name;
        bool profile, wears;
        const KyVxaPaletteLibrary* colours;
        uint32_t title;
        uint32_t listPalette;  // 0: the one in force without a push
    } cases[] = {
        {"a worn palette", true, true, shipped, 0x4363D8FFu, KyHash::Compute("duvev_blue")},
        {"nothing worn", true, false, shipped, 0xFFFFFFFFu, 0u},
        {"no profile", false, false, shipped, 0xFFFFFFFFu, 0u},
        {"the group names no primary colour", true, true, &unnamed, 0xFFFFFFFFu, KyHash::Compute("duvev_blue")},
    };
    KyMenuTest::TestUsers users(1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KyPaletteComponent::SetPaletteLibrary(c.colours);
        KyGameUserProfile profile;
        profile.SetValid(true);
        KyInventoryItem worn;
        worn.InitGun(KyInventoryItem::kPalette, "duvev_blue");
        worn.SetUniqueId(12);
        ASSERT_TRUE(profile.GetInventory().AddPalette(worn));
        if (c.wears)
            profile.GetEquippedItems().SetPaletteId(12);
        users.m_users[0]->m_profile = c.profile ? &profile : nullptr;
        KySmartPointer<KyPostLevelV2UserStatsMenuItem> panel =
            new KyPostLevelV2UserStatsMenuItem(&users, m_card.Get());
        panel->SetStats(0, {}, {}, {});
        panel->SetShown(1);
        EXPECT_EQ(panel->GetTitleColour(), c.title);
        PaletteProbe probe;
        KyFlashRenderDelegate marker;
        marker.SetRenderCallback(&probe, &PaletteProbe::Record);
        ASSERT_TRUE(marker.SetTarget(panel->GetContent().GetChild("compare1").GetChild("label").GetClip()));
        KyRecordingRenderContext context;
        m_card->GetClip()->GetClip()->Draw(nullptr, &context);
        const uint32_t inForce = KyRecordingRenderContext().FindPalette(KyHash::Compute("duvev")).m_paletteKey;
        EXPECT_EQ(probe.seen, c.listPalette != 0 ? c.listPalette : inForce);
        marker.SetTarget(nullptr);
        panel->Destroy();
        users.m_users[0]->m_profile = nullptr;
    }
    KyPaletteComponent::SetPaletteLibrary(nullptr);
    KyGameDesignData::SetInstance(nullptr);
}

struct ListCase
{
    const char* name;
    float lifesteal, defended, deflected, regenerated, absorbed;
    std::vector<std::string> rows;  // row 0 the total
};

TEST_F(PostLevelStatsPanelTest, TheNullifiedListFillsItsRowsAndCountsEveryAmountInTheTotal)
{
    const ListCase cases[] = {
        // Four row clips: the total and three rows; regeneration and absorption
        // still count in the total.
        {"five amounts, three rows", 10, 20.4f, 5.7f, 7, 3, {"46/49", "10 / 30", "20", "5"}},
        {"one amount", 0, 0, 0, 8.6f, 0, {"9/20", "9"}},
        {"nothing nullified", 0, 0, 0, 0, 0, {}},
    };
    for (const ListCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        KyPostLevelUserStats stats;
        stats.damageReceived = 20.0f;
        stats.lifesteal = c.lifesteal;
        stats.lifestealPotential = c.lifesteal > 0 ? 30.0f : 0.0f;
        stats.damageDefended = c.defended;
        stats.damageDeflected = c.deflected;
        stats.healthRegenerated = c.regenerated;
        stats.damageAbsorbed = c.absorbed;
        m_panel->SetStats(1, {}, stats, {});
        m_panel->SetShown(1);
        ASSERT_EQ(m_panel->GetRowCount(), int(c.rows.size()));
        for (int r = 0; r < 4; ++r)
        {
            EXPECT_EQ(Row(("summrow" + std::to_string(r)).c_str()).IsVisible(), r < int(c.rows.size())) << r;
            if (r < int(c.rows.size()))
            {
                EXPECT_EQ(m_panel->GetRowValue(r), c.rows[r]) << r;
                // Only the stolen life draws in two colours, on its row's value clip.
                const auto* text = m_panel->GetRowValueText(r);
                ASSERT_NE(text, nullptr) << r;
                const auto* split = dynamic_cast<const LifeSteal*>(text);
                EXPECT_EQ(split != nullptr, r == 1 && c.lifesteal > 0) << r;
                EXPECT_EQ(text->GetOwnerClip(),
                          Row(("summrow" + std::to_string(r)).c_str()).GetChild("summ0num").GetClip())
                    << r;
                if (split != nullptr)
                {
                    EXPECT_STREQ(split->GetValue(), "10 / ");
                    EXPECT_STREQ(split->GetSuffix(), "30");
                }
            }
        }
        m_panel->SetShown(0);
    }
}

TEST_F(PostLevelStatsPanelTest, ScrollingMovesOnlyALongListAndEasesThere)
{
    KyPostLevelUserStats stats;
    stats.damageDefended = 1.0f;  // two rows: the list fits its window
    m_panel->SetStats(0, {}, stats, {});
    m_panel->SetShown(1);
    ASSERT_GT(m_panel->GetViewHeight(), 0.0f);
    ASSERT_LE(m_panel->GetContentHeight(), m_panel->GetViewHeight());
    EXPECT_TRUE(m_panel->OnNavigate(0, 1));
    EXPECT_EQ(m_panel->GetScrollTarget(), 0.0f);

    stats.lifesteal = stats.damageDeflected = stats.healthRegenerated = 1.0f;  // every row clip used
    m_panel->SetStats(0, {}, stats, {});
    m_panel->SetShown(1);
    const float range = m_panel->GetContentHeight() - m_panel->GetViewHeight();
    ASSERT_GT(range, 0.0f);
    m_panel->OnNavigate(0, 1);
    const float target = std::min(32.0f, range);
    EXPECT_EQ(m_panel->GetScrollTarget(), target);
    m_panel->Tick(0.016f);
    EXPECT_FLOAT_EQ(m_panel->GetScroll(), target * 0.2f);
    m_panel->OnNavigate(0, 1);
    m_panel->OnNavigate(0, 1);
    EXPECT_EQ(m_panel->GetScrollTarget(), range) << "held at the end of the list";
    m_panel->OnNavigate(0, 2);
    EXPECT_EQ(m_panel->GetScrollTarget(), range) << "sideways moves nothing";

    m_panel->SetShown(1);
    EXPECT_GT(m_panel->GetScroll(), 0.0f) << "shown by the user again: rebuilt, the position kept";
    m_panel->SetShown(2);
    EXPECT_GT(m_panel->GetScroll(), 0.0f) << "the screen's own display keeps what the user had";
    m_panel->SetShown(1);
    EXPECT_EQ(m_panel->GetScroll(), 0.0f) << "from the screen's display the user starts at the top";
    m_panel->SetShown(0);
    EXPECT_FALSE(m_panel->IsActive());
    m_panel->SetShown(2);
    EXPECT_EQ(m_panel->GetScroll(), 0.0f);
}
// The prompt back to the user's panel stands at the card's "statsprompt"
// while the user shows the statistics; the screen's own display hides it,
// and it goes with the panel.
TEST_F(PostLevelStatsPanelTest, ThePromptBackToThePanelShowsOnlyWhenTheUserOpenedTheStatistics)
{
    m_panel->SetStats(0, KyPostLevelLevelFlags(), KyPostLevelUserStats(), KyPostLevelUserGrades());
    EXPECT_EQ(m_panel->GetShowXpPrompt(), nullptr);
    m_panel->SetShown(1);
    m_panel->Tick(0.0f);
    KyMenuItemButtonHelp* prompt = m_panel->GetShowXpPrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(prompt->IsVisible());
    Math::KyVector3 anchor;
    m_card->GetClip()->GetChildByPath("statsprompt").GetWorldPosition(anchor);
    EXPECT_NEAR(prompt->GetWorldPosition().x, anchor.x, 0.01f);
    EXPECT_NEAR(prompt->GetWorldPosition().y, anchor.y, 0.01f);
    m_panel->SetShown(2);
    m_panel->Tick(0.0f);
    EXPECT_FALSE(m_panel->GetShowXpPrompt()->IsVisible()) << "the screen's own display";
    m_panel->SetShown(0);
    EXPECT_EQ(m_panel->GetShowXpPrompt(), nullptr);
}

// The card's continue button is the user's ready button: shown while the
// screen waits (for a local user only), frame 2 once the user is ready, and
// gone with the panel; the user's name label stands beside "username".
TEST_F(PostLevelStatsPanelTest, TheReadyButtonShowsWhileTheScreenWaitsAndMarksTheReadyUser)
{
    KyMenuTest::TestUsers users{1};
    KySmartPointer<KyPostLevelV2UserStatsMenuItem> panel = new KyPostLevelV2UserStatsMenuItem(&users, m_card.Get());
    bool waiting = true;
    panel->SetCallbacks(&waiting, [](void* owner) { return *static_cast<bool*>(owner); }, nullptr, nullptr);
    panel->SetStats(0, KyPostLevelLevelFlags(), KyPostLevelUserStats(), KyPostLevelUserGrades());
    panel->SetShown(1);
    panel->Tick(0.0f);
    KyReadyButtonMenuItem* ready = panel->GetReadyButton();
    ASSERT_NE(ready, nullptr);
    const KyMovieClipRef button = m_card->GetClip()->GetChildByPath("ready");
    ASSERT_TRUE(button.GetChild("button").IsValid()) << "the shipped continue button";
    EXPECT_TRUE(ready->IsShown());
    EXPECT_TRUE(button.IsVisible());
    EXPECT_EQ(button.GetCurrentFrame(), 1);
    EXPECT_EQ(button.GetChild("selected").GetCurrentFrame(), 1) << "lit while not ready";
    panel->SetReady(true);
    EXPECT_EQ(button.GetCurrentFrame(), 2);
    EXPECT_EQ(button.GetChild("selected").GetCurrentFrame(), 2);
    KyBounds2D bounds;
    ready->GetButtonBounds(bounds);
    EXPECT_TRUE(bounds.m_valid);
    ASSERT_NE(panel->GetNameLabel(), nullptr);
    EXPECT_TRUE(panel->GetNameLabel()->IsVisible());
    Math::KyVector3 name;
    m_card->GetClip()->GetChildByPath("username").GetWorldPosition(name);
    EXPECT_NEAR(panel->GetNameLabel()->GetWorldPosition().x, name.x + 62.0f, 0.01f);
    waiting = false;
    panel->Tick(0.0f);
    EXPECT_FALSE(ready->IsShown());
    EXPECT_FALSE(button.IsVisible());
    waiting = true;
    users.m_users[0]->m_local = false;
    panel->Tick(0.0f);
    EXPECT_FALSE(button.IsVisible()) << "a remote user's button";
    panel->SetShown(0);
    EXPECT_EQ(panel->GetReadyButton(), nullptr);
    EXPECT_EQ(panel->GetNameLabel(), nullptr);
    panel->Destroy();
}
}  // namespace
