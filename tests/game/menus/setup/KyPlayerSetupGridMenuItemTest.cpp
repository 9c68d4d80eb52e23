// The loot grid on the shipped clip "ui.lootgrid" (anim/ui_playersetup): 12
// boxes in rows of four, 60 apart, under a clipping area 200 high that
// starts 30 above the first box.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/menus/setup/KyPlayerSetupGridMenuItem.h"
#include "game/pickups/KyPlayerSetupGridEntryMenuItem.h"
#include "game/profile/KyInventoryItem.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/engine/ui/KyMenuTestSupport.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/game/profile/KyLootTestWorld.h"
#include "tests/game/actors/KyClipTestSupport.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/resource/KyMovieClipHandle.h"

namespace
{
using Grid = KyPlayerSetupGridMenuItem;

class LootGridTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        KyMenuAnimData::AddFile("anim/ui_playersetup", "ui_playersetup");
        m_world = std::make_unique<KyLootTestWorld>();
        m_image = new KyMenuItemImage("ui.lootgrid");
        KyMovieClipObject* clip = m_image->GetClip();
        ASSERT_NE(clip, nullptr) << "ui.lootgrid ships in anim/ui_playersetup";
        m_grid = new Grid(nullptr);
        m_grid->Attach(KyMovieClipRef(clip->GetClip(), clip), true);
    }
    void TearDown() override
    {
        m_grid->Destroy();
        m_grid = nullptr;
        m_image->Destroy();
        m_image = nullptr;
        m_world.reset();
        KyGlyphDataFixture::TearDown();
    }
    // Guns of the tiers given ("r" a relic), their ids 1, 2, ...
    static std::vector<Grid::Entry> Entries(const std::string& tiers)
    {
        std::vector<Grid::Entry> out;
        for (char t : tiers)
        {
            Grid::Entry entry;
            if (t == 'r')
                entry.item.InitRelic(KyInventoryItem::kRelic, 7);
            else
            {
                entry.item.InitGun(KyInventoryItem::kGun, "popper");
                entry.item.AsGun()->lootTier = KyHash::Compute(std::string(1, 't').append(1, t).c_str());
            }
            entry.item.SetUniqueId(int32_t(out.size()) + 1);
            out.push_back(entry);
        }
        return out;
    }
    void Tick(int32_t frames, float dt = 1.0f / 60.0f)
    {
        for (int32_t i = 0; i < frames; ++i)
            m_grid->Tick(dt);
    }

    std::unique_ptr<KyLootTestWorld> m_world;
    KySmartPointer<KyMenuItemImage> m_image;
    KySmartPointer<Grid> m_grid;
};
}  // namespace

TEST_F(LootGridTest, TwelveBoxesInRowsOfFourGiveFourColumnsAndSixteenCells)
{
    EXPECT_EQ(m_grid->GetColumns(), 4);
    EXPECT_EQ(m_grid->GetRows(), 4);
    EXPECT_EQ(m_grid->GetPoolSize(), 16);
    EXPECT_FLOAT_EQ(m_grid->GetRowSpacing(), 60.0f);

    // A clip without a second row of boxes is no grid: no cells, nothing to
    // lay out or navigate, and no division by its zero columns.
    KySmartPointer<KyMenuItemImage> card = new KyMenuItemImage("ui.itemcard");
    KySmartPointer<Grid> flat = new Grid(nullptr);
    KyCapturingLogListener log;
    flat->Attach(KyMovieClipRef(card->GetClip()->GetClip(), card->GetClip()), true);
    EXPECT_EQ(flat->GetColumns(), 0);
    EXPECT_EQ(flat->GetPoolSize(), 0);
    flat->SetEntries(Entries("0000"));
    flat->SetSelectedIndex(0, true);
    EXPECT_FALSE(flat->Navigate(3, false));
    flat->Tick(0.016f);
    EXPECT_EQ(log.Count("Failed to extract final scissor rect from grid container. Scrolling will be incorrect"), 1);
    flat->Destroy();
    card->Destroy();
}

TEST_F(LootGridTest, ATierChangeBreaksTheLineUnderItsHeader)
{
    struct Case
    {
        const char* tiers;
        int32_t header;     // the tier index whose header is placed, -1 none
        float headerY;
        float breakY;       // y of the first entry after the break
        int32_t breakIndex;
    } cases[] = {
        {"00001", 1, 35.0f, 70.0f, 4},
        {"000001", 1, 60.0f + 35.0f, 60.0f + 70.0f, 5},
        // A relic has no tier: it neither breaks nor lets the next entry break.
        {"00r1", -1, 0.0f, 0.0f, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tiers);
        m_grid->SetEntries(Entries(c.tiers));
        float x = 0.0f, y = 0.0f;
        for (int32_t tier = 0; tier < Grid::kTierHeaders; ++tier)
            EXPECT_EQ(m_grid->GetTierHeaderPosition(tier, x, y), tier == c.header) << tier;
        if (c.header >= 0)
        {
            ASSERT_TRUE(m_grid->GetTierHeaderPosition(c.header, x, y));
            EXPECT_FLOAT_EQ(x, 60.0f * 4 / 2 - 30.0f);
            EXPECT_FLOAT_EQ(y, c.headerY);
            EXPECT_FLOAT_EQ(m_grid->GetEntry(c.breakIndex)->x, 0.0f);
        }
        EXPECT_FLOAT_EQ(m_grid->GetEntry(c.breakIndex)->y, c.breakY);
    }
    // The header shows in the grid, with the library's frame of its tier.
    m_grid->SetEntries(Entries("00001"));
    Tick(1);
    KyMenuItemImage* header = m_grid->GetTierHeader(1);
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->IsVisible());
    EXPECT_EQ(header->GetClip()->GetCurrentFrame(), 2);
    EXPECT_FALSE(m_grid->GetTierHeader(0)->IsVisible());
}

TEST_F(LootGridTest, TheSelectionScrollsIntoViewEasingAQuarterPerFrame)
{
    m_grid->SetEntries(Entries(std::string(40, '0')));  // rows at y 0 .. 540
    EXPECT_FLOAT_EQ(m_grid->GetTargetScroll(), Grid::kMinScroll);
    // The last row's bottom ends 8 above the view's bottom: 30 + 540 + 30 - 200 + 8.
    EXPECT_FLOAT_EQ(m_grid->GetMaxScroll(), 408.0f);
    m_grid->SetSelectedIndex(39, false);
    EXPECT_FLOAT_EQ(m_grid->GetTargetScroll(), 408.0f);
    Tick(1);
    EXPECT_FLOAT_EQ(m_grid->GetScroll(), 102.0f);
    Tick(1);
    EXPECT_FLOAT_EQ(m_grid->GetScroll(), 178.5f);
    Tick(60);
    EXPECT_FLOAT_EQ(m_grid->GetScroll(), 408.0f) << "snapped once within a pixel";
    // The cells show the rows from the first visible one on.
    EXPECT_EQ(m_grid->GetFirstVisibleIndex(), 24);
    EXPECT_EQ(m_grid->GetPoolItem(0)->GetItem().GetUniqueId(), 25);
    EXPECT_FLOAT_EQ(m_grid->GetPoolItem(0)->GetPosition().y, 360.0f - 408.0f);

    // An entry above the view brings its top 8 below the view's top.
    m_grid->SetSelectedIndex(20, false);
    EXPECT_FLOAT_EQ(m_grid->GetTargetScroll(), 300.0f - 8.0f);
    // An immediate selection jumps.
    m_grid->SetSelectedIndex(0, true);
    EXPECT_FLOAT_EQ(m_grid->GetScroll(), Grid::kMinScroll);
    EXPECT_FLOAT_EQ(m_grid->GetTargetScroll(), Grid::kMinScroll);

    // A page is max(rows - 3, 1) rows: one row with four rows of cells.
    EXPECT_TRUE(m_grid->PageDown());
    EXPECT_EQ(m_grid->GetSelectedIndex(), 4);
    EXPECT_TRUE(m_grid->PageUp());
    EXPECT_EQ(m_grid->GetSelectedIndex(), 0);
    EXPECT_FALSE(m_grid->PageUp()) << "already on the first row";
}

TEST_F(LootGridTest, ARevealShowsOneEntryPerEighthOfASecondAfterASecondAndAHalf)
{
    m_grid->SetRevealMode(true);
    m_grid->SetEntries(Entries("0000000"));
    m_grid->SetSelectedIndex(0, true);
    Tick(89);  // just under 1.5 s
    EXPECT_EQ(m_grid->GetRevealedIndex(), -1);
    EXPECT_FALSE(m_grid->GetPoolItem(0)->IsShown());
    Tick(1);
    Tick(8);   // 0.125 s later: the first entry
    EXPECT_EQ(m_grid->GetRevealedIndex(), 0);
    Tick(8);
    EXPECT_EQ(m_grid->GetRevealedIndex(), 1);
    Tick(1);
    EXPECT_TRUE(m_grid->GetPoolItem(1)->IsShown());
    EXPECT_FALSE(m_grid->GetPoolItem(2)->IsShown());
    // Moving never lands on an entry still under its box.
    EXPECT_TRUE(m_grid->Navigate(3, false));
    EXPECT_EQ(m_grid->GetSelectedIndex(), 1);
    EXPECT_TRUE(m_grid->Navigate(3, false));
    EXPECT_EQ(m_grid->GetSelectedIndex(), 1);
    EXPECT_TRUE(m_grid->Navigate(1, false));
    EXPECT_EQ(m_grid->GetSelectedIndex(), 1);
    EXPECT_FALSE(m_grid->IsRevealComplete());
    Tick(60);
    EXPECT_TRUE(m_grid->IsRevealComplete());
    EXPECT_TRUE(m_grid->Navigate(1, false));
    EXPECT_EQ(m_grid->GetSelectedIndex(), 5);
}

TEST_F(LootGridTest, ASoldSelectionMovesToTheNearestSelectableEntryBackFirst)
{
    m_grid->SetEntries(Entries("000000"));
    std::vector<uint32_t> heard;
    m_grid->AddSelectionListener([](void* out, uint32_t id) { static_cast<std::vector<uint32_t>*>(out)->push_back(id); },
                                 &heard);
    m_grid->SetSelectedIndex(3, true);
    m_grid->SetItemSold(4, true);  // index 3
    EXPECT_EQ(m_grid->GetSelectedIndex(), 2);
    EXPECT_FALSE(m_grid->Navigate(3, false) && m_grid->GetSelectedIndex() == 3) << "a sold entry is skipped";
    EXPECT_EQ(m_grid->GetSelectedIndex(), 4);
    EXPECT_EQ(heard, (std::vector<uint32_t>{4, 3, 5}));
    // The marks reach the cell that shows the entry.
    m_grid->SetItemFavorite(1, true);
    m_grid->SetItemForSale(2, true);
    Tick(1);
    EXPECT_TRUE(m_grid->GetEntry(0)->item.HasFlag(KyInventoryItem::kFlagFavorite));
    EXPECT_TRUE(m_grid->GetPoolItem(0)->GetFavoriteImage()->IsVisible());
    EXPECT_TRUE(m_grid->GetPoolItem(1)->GetSaleImage()->IsVisible());
    EXPECT_EQ(m_grid->GetPoolItem(3)->GetShownIconFrame(), KyPlayerSetupGridEntryMenuItem::kFrameSold);
}

TEST_F(LootGridTest, ThePointerSelectsTheEntryUnderItInsideTheView)
{
    m_grid->SetEntries(Entries("000000"));
    m_grid->SetItemSold(3, true);  // index 2
    Tick(1);
    ASSERT_TRUE(m_grid->HasViewRect());
    // Cells 60 apart from "b00" at (-90, 0); the view runs from y -30 to 170.
    EXPECT_EQ(m_grid->FindEntryAtPoint(-30.0f + 20.0f, 10.0f), 1);
    EXPECT_EQ(m_grid->FindEntryAtPoint(-90.0f, 60.0f), 4);
    EXPECT_EQ(m_grid->FindEntryAtPoint(200.0f, 0.0f), -1);
    EXPECT_TRUE(m_grid->HitTestPointer(Math::KyVector2(-30.0f, 0.0f)));
    EXPECT_FALSE(m_grid->HitTestPointer(Math::KyVector2(30.0f, 0.0f))) << "the sold entry";
    EXPECT_FALSE(m_grid->HitTestPointer(Math::KyVector2(-30.0f, -28.0f))) << "within 4 of the view's top";
    KyMenuPointerState pointer;
    pointer.m_x = -90.0f;
    pointer.m_y = 60.0f;
    EXPECT_TRUE(m_grid->OnPointer(0, pointer));
    EXPECT_EQ(m_grid->GetSelectedIndex(), 4);
    pointer.m_x = 30.0f;
    pointer.m_y = 0.0f;
    EXPECT_TRUE(m_grid->OnPointer(0, pointer)) << "over an entry, though not one to select";
    EXPECT_EQ(m_grid->GetSelectedIndex(), 4);
}

namespace
{
// A grid clip whose box container has its boxes but no "color" box: the grid
// cannot tell where to clip.
class LootGridWithoutColourTest : public KyMenuTest::MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        m_clips.Init();
        m_clips.Shape(50, 40.0f, 40.0f);
        m_clips.Sprite(55, 1, {{50, "box"}});
        m_clips.Sprite(60, 1, {{55, "b00", 0.0f, 0.0f}, {55, "b01", 60.0f, 0.0f}, {55, "b02", 0.0f, 60.0f}});
        m_clips.Sprite(70, 1, {{60, "boxshapes"}});
        m_clips.Export("gridnocolour", 70);
        KyMovieClipHandle::NewMovieClip(m_handle, "gridnocolour");
        ASSERT_NE(m_handle.Get(), nullptr);
    }
    void TearDown() override
    {
        if (m_grid)
            m_grid->Destroy();
        m_grid = nullptr;
        m_handle.Release();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyMovieClipObject::ProcessFinishedNodes();
        m_clips.Shutdown();
        MenuFixture::TearDown();
    }

    KyClipTestBuilder m_clips;
    KyMovieClipHandle m_handle;
    KySmartPointer<Grid> m_grid;
};
}  // namespace

// Without the "color" box the grid says so on every frame and clips to an
// empty rectangle.
TEST_F(LootGridWithoutColourTest, TheGridLogsEveryFrameAndClipsToNothing)
{
    ASSERT_TRUE(m_handle.Get()->GetChildByPath("boxshapes.b00").IsValid());
    m_grid = new Grid(nullptr);
    KyCapturingLogListener log;
    m_grid->Attach(KyMovieClipRef(m_handle.Get()->GetClip(), m_handle.Get()), true);
    for (int frame = 0; frame < 3; ++frame)
        m_grid->Tick(1.0f / 60.0f);
    EXPECT_EQ(log.Count("Cannot get scissor rect for grid"), 3);
    EXPECT_TRUE(m_grid->HasViewRect()) << "an empty rectangle, not none";
}
