// A character statistics row on the shipped "ui.summary.stat.row" clip.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemListBox.h"
#include "game/menus/KyMissionSynopsisMenu.h"
#include "game/menus/KySynopsisUserMenuItem.h"
#include "game/menus/setup/KyStatDetailMenuItem.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/engine/ui/KyMenuFontTestSupport.h"

namespace
{
// Gives each test installed fonts, so that label texts have real widths to compare, and helpers
// that read positions from the row's own clip rather than from fixed numbers.
class KyStatDetailMenuItemTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        // A fatal failure here makes the test framework skip the test body, so no row is measured
        // without a font. TearDown still runs.
        ASSERT_TRUE(KyMenuTestFonts::Install(KyMenuTestFonts::Writer()));
    }
    void TearDown() override
    {
        // Entities waiting for release go first, while the fonts and the base fixture's data are
        // still there; the base is taken down last, in the reverse order of SetUp.
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyMenuTestFonts::Release();
        KyGlyphDataFixture::TearDown();
    }

    // Returns an empty reference when the row has no image or the image has no clip, so a caller
    // can tell with IsValid instead of meeting a null pointer.
    static KyMovieClipRef RowOf(const KyStatDetailMenuItem& row)
    {
        KyMovieClipObject* clip = row.GetRowImage() != nullptr ? row.GetRowImage()->GetClip() : nullptr;
        return clip != nullptr ? KyMovieClipRef(clip->GetClip(), clip) : KyMovieClipRef();
    }
    static float XOf(const KyMovieClipRef& clip)
    {
        float x = 0.0f, y = 0.0f;
        clip.GetPosition(x, y);
        return x;
    }
};
}  // namespace

// The row takes the clip's height, faces the icon place's eleventh frame with
// the loot markers hidden and starts on the default icon; its texts wait
// hidden until the stat is set.
TEST_F(KyStatDetailMenuItemTest, TheRowTakesItsClipsHeightAndHidesTheLootMarkers)
{
    KySmartPointer<KyStatDetailMenuItem> row(new KyStatDetailMenuItem());
    const KyMovieClipRef clip = RowOf(*row);
    ASSERT_TRUE(clip.IsValid());
    // The two bounds together show that the height came from the clip: it is more than a token
    // height, yet below the default.
    EXPECT_GT(row->GetHeight(), 10.0f);
    EXPECT_LT(row->GetHeight(), KyStatDetailMenuItem::kDefaultHeight);
    const KyMovieClipRef place = clip.GetChild("summ0");
    ASSERT_TRUE(place.IsValid());
    EXPECT_EQ(place.GetCurrentFrame(), 11);
    for (const char* marker : {"selected", "equipped", "fav", "newloot", "trash", "sell"})
    {
        // The marker must exist before its visibility counts, so a renamed child fails here
        // instead of being taken for a hidden one.
        ASSERT_TRUE(place.GetChild(marker).IsValid()) << marker;
        EXPECT_FALSE(place.GetChild(marker).IsVisible()) << marker;
    }
    KyStringFixed<64> label;
    ASSERT_TRUE(place.GetChild("icon").GetCurrentFrameLabel(label));
    EXPECT_STREQ(label.CStr(), "jumpheight");
    for (KyMenuItemLabel* text : {row->GetNameLabel(), row->GetValueLabel(), row->GetSecondLabel()})
        EXPECT_FALSE(text->IsVisible());
    row->Destroy();
}

// The icon shows the stat or gives its place to a wider name; a grey second
// figure stands at the value's place and pushes the value left by its width,
// and without one the value keeps the place.
TEST_F(KyStatDetailMenuItemTest, TheIconAndTheSecondFigurePlaceTheTexts)
{
    // Measured at the row's own text scale, because this width is the exact distance the value is
    // expected to move. At a width of 0 the shifted and unshifted places would be the same and the
    // cases below would prove nothing.
    const float secondWidth = KyMenuTestFonts::Measure("AB", KyStatDetailMenuItem::kTextScale).m_width;
    ASSERT_GT(secondWidth, 0.0f);
    // Null and the empty string both have to mean "none", for the icon as well as for the second
    // figure, so the cases use each form once for each.
    const struct
    {
        const char* icon;
        const char* second;
        bool iconShown;
        const char* nameAt;  // "summ0txt" or the icon's place
        float nameWidth;
        bool secondShown;
    } kCases[] = {
        {"lifesteal", "AB", true, "summ0txt", KyStatDetailMenuItem::kNameWidth, true},
        {"defense", nullptr, true, "summ0txt", KyStatDetailMenuItem::kNameWidth, false},
        {"", "", false, "summ0", KyStatDetailMenuItem::kNameWidthWithoutIcon, false},
        {nullptr, "AB", false, "summ0", KyStatDetailMenuItem::kNameWidthWithoutIcon, true},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.icon != nullptr ? c.icon : "(null)");
        // Every case starts with a new row, so neither visibility nor positions can carry over
        // from the case before.
        KySmartPointer<KyStatDetailMenuItem> row(new KyStatDetailMenuItem());
        row->SetStat(c.icon, "Life stolen", "12 / ", c.second);
        const KyMovieClipRef clip = RowOf(*row);
        const KyMovieClipRef place = clip.GetChild("summ0");
        EXPECT_EQ(place.IsVisible(), c.iconShown);
        if (c.iconShown)
        {
            KyStringFixed<64> label;
            ASSERT_TRUE(place.GetChild("icon").GetCurrentFrameLabel(label));
            EXPECT_STREQ(label.CStr(), c.icon);
        }
        KyMenuItemLabel* name = row->GetNameLabel();
        EXPECT_TRUE(name->IsVisible());
        EXPECT_STREQ(name->GetText(), "Life stolen");
        // Without an icon the name starts at the icon's place and gets the wider limit; with one
        // it keeps its own text place and the narrower limit.
        EXPECT_FLOAT_EQ(name->GetPosition().x, XOf(clip.GetChild(c.nameAt)));
        EXPECT_FLOAT_EQ(name->GetMaxWidth(), c.nameWidth);
        const float valueAt = XOf(clip.GetChild("summ0num"));
        EXPECT_EQ(row->GetSecondLabel()->IsVisible(), c.secondShown);
        // The second figure's label is at the value's place even in the cases where it is hidden.
        EXPECT_FLOAT_EQ(row->GetSecondLabel()->GetPosition().x, valueAt);
        EXPECT_TRUE(row->GetValueLabel()->IsVisible());
        EXPECT_STREQ(row->GetValueLabel()->GetText(), "12 / ");
        // With the value's place at 200 and a second figure 18 wide, the value would be expected
        // at 182; with no second figure it would stay at 200.
        EXPECT_FLOAT_EQ(row->GetValueLabel()->GetPosition().x, valueAt - (c.secondShown ? secondWidth : 0.0f));
        row->Destroy();
    }
}

// The synopsis card lists its per-level rows as character statistics rows in
// its rows' area: no icon on the averages, the modifiers' icons, the life
// stolen with its full potential in grey; new figures replace the rows.
TEST_F(KyStatDetailMenuItemTest, TheSynopsisCardListsItsRowsAsStatisticsRows)
{
    // The animation file is added before the panel is created, and the card's clip is asserted
    // straight after, since the rest of the test relies on that card.
    KyMenuAnimData::AddFile("anim/ui", KyMissionSynopsisMenu::kAnimFile);
    KySmartPointer<KySynopsisUserMenuItem> panel(new KySynopsisUserMenuItem(nullptr));
    ASSERT_NE(panel->GetCard()->GetClip(), nullptr);
    KyMissionStats stats;
    // The fraction shows that the figure is cut, not rounded: 12.9 is expected as "12 / ", with
    // the full potential of 40 in the second label.
    stats.modifierLifeSteal = 12.9f;
    stats.modifierLifeStealFullPotential = 40.0f;
    stats.modifierDamageDefended = 20.0f;
    panel->SetStats(stats, KySynopsisRecordFlags());
    panel->SetUser(0);
    KyMenuItemListBox* list = panel->GetStatList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsVisible());
    ASSERT_EQ(int32_t(list->GetItemCount()), panel->GetRowCount());
    // Seven rows are there without any modifier figures, and the two modifiers set above add rows
    // 7 and 8.
    ASSERT_EQ(list->GetItemCount(), 9u);
    const struct
    {
        uint32_t index;
        const char* icon;  // null: hidden
        const char* value;
        const char* second;  // null: hidden
    } kRows[] = {{0, nullptr, "0", nullptr}, {7, "lifesteal", "12 / ", "40"}, {8, "resistance", "20", nullptr}};
    for (const auto& r : kRows)
    {
        SCOPED_TRACE(r.index);
        // The list hands out its items by a general type, so the cast also proves that the row is
        // a statistics row; any other kind gives null and stops the test.
        auto* row = dynamic_cast<KyStatDetailMenuItem*>(list->GetItemAt(r.index));
        ASSERT_NE(row, nullptr);
        const KyMovieClipRef place = RowOf(*row).GetChild("summ0");
        EXPECT_EQ(place.IsVisible(), r.icon != nullptr);
        if (r.icon != nullptr)
        {
            KyStringFixed<64> label;
            ASSERT_TRUE(place.GetChild("icon").GetCurrentFrameLabel(label));
            EXPECT_STREQ(label.CStr(), r.icon);
        }
        EXPECT_STREQ(row->GetValueLabel()->GetText(), r.value);
        EXPECT_EQ(row->GetSecondLabel()->IsVisible(), r.second != nullptr);
        if (r.second != nullptr)
        {
            EXPECT_STREQ(row->GetSecondLabel()->GetText(), r.second);
        }
    }
    // The list pointer fetched earlier is read again, so SetStats has to refill the same list box.
    // Empty figures take the count from 9 back to 7.
    panel->SetStats(KyMissionStats(), KySynopsisRecordFlags());
    EXPECT_EQ(list->GetItemCount(), 7u) << "the modifier rows go with their figures";
    panel->Destroy();
}
