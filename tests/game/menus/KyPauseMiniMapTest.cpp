// The pause menu's minimap on the shipped clips: the blocks of the node map's
// summary drawn in the map's cells, the route's marks, the boss sign's
// mission frame, the players' alien icon and the level type without a map.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/render/KyNullRenderContext.h"
#include "engine/render/KyRenderer.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyLevelModifierDataManager.h"
#include "game/menus/KyEmptyMenu.h"
#include "game/menus/KyPauseMenu.h"
#include "game/menus/KyPauseMenuMiniMap.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyLootManager_local.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/game/menus/KyMiniMapTestSupport.h"

namespace
{
std::string FrameLabel(KyMovieClipObject* clip)
{
    // A null clip and a clip without a label both give an empty string, so a failed lookup shows
    // up as a label mismatch rather than a crash.
    KyStringFixed<64> label;
    return clip != nullptr && clip->GetFrameLabelText(label) ? label.CStr() : std::string();
}

std::string FrameLabel(const KyMovieClipRef& clip)
{
    KyStringFixed<64> label;
    return clip.IsValid() && clip.GetCurrentFrameLabel(label) ? label.CStr() : std::string();
}

// Shared setup for the tests that open the real menu. A test edits m_flow's summary first, then
// calls Open(), and reads the result from the minimap it returns. A change to the summary is
// followed by Close() and another Open() before its effect is checked.
class KyPauseMiniMapTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        // The instance is a global pointer to a fixture member, so TearDown sets it back to null
        // before the member dies.
        KyGameDesignData::SetInstance(&m_design);
        // The position in this list is the icon index that miniBossIcons entries refer to: 0 is
        // the objective, 1 the boss. The first string is the label expected on the icon clip, the
        // second the label of the sign nested in it, empty for the objective.
        m_design.GetLevelModifierDataManager()->SetMinimapIcons(
            {{"minimap_objective", ""}, {"minimap_boss", "minimap_star"}});
        m_users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        m_menus = KyMenuManager::GetInstance();
        m_menus->SetUserList(&m_users);
        ASSERT_TRUE(m_menus->RegisterMenu("EmptyLowMenu", new KyEmptyMenu(&m_users, nullptr), 0));
        m_menu = new KyPauseMenu(&m_users, nullptr, m_menus, nullptr, nullptr);
        ASSERT_TRUE(m_menus->RegisterMenu("PauseMenu", m_menu, 0));
        // A 5 x 4 grid, every cell a city block the players may reach, the
        // HQ reachable; cell 7 is where the players stand.
        KyNodeMapSummary& grid = m_flow.m_summary;
        grid.Resize(5, 4);
        // A cell packs two bytes. The low byte selects the level and the high byte the look's
        // number: 1 << 8 | 0 shows as "city1", 2 << 8 | 1 as "bonus2". A high byte of 3 marks the
        // players' cell.
        for (uint16_t& cell : grid.cells)
            cell = uint16_t(1u << 8 | 0u);
        // Cells run row by row, index = y * columns + x, so a 5 x 4 grid fills 0 to 19 and the HQ
        // takes the entry after them, 20. Its low byte is 254 instead of a playlist level.
        grid.cells[20] = uint16_t(1u << 8 | 254u);
    }
    void TearDown() override
    {
        // The menu manager was given a pointer to m_users, so it is destroyed while the users
        // still exist; they are released last.
        KyMenuManager::DestroyInstance();
        KyGameDesignData::SetInstance(nullptr);
        KyGlyphDataFixture::TearDown();
        m_users.ReleaseUsers();
    }
    // Pushes the menu for user 0 and runs one tick so that it becomes active. The reference
    // belongs to m_menu and stays usable after Close(), but its contents are then emptied.
    const KyPauseMenu::MiniMap& Open()
    {
        m_menus->SetControllingUserIndex(0);
        m_menus->PushMenu("PauseMenu");
        m_menus->Tick(1.0f / 60.0f);
        // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(m_menus->IsMenuActive("PauseMenu"));
        return *m_menu->GetMiniMap();
    }
    void Close()
    {
        m_menus->RemoveMenu("PauseMenu");
        // Removal may take several ticks, so the menu gets up to 60 of them, one second of menu
        // time, to go inactive.
        for (int i = 0; i < 60 && m_menus->IsMenuActive("PauseMenu"); ++i)
            m_menus->Tick(1.0f / 60.0f);
        // A failure here leaves Close() but not the calling test, which carries on with its next
        // statement.
        ASSERT_FALSE(m_menus->IsMenuActive("PauseMenu"));
    }
    static KyMovieClipRef MapChild(const KyPauseMenu::MiniMap& map, const char* name)
    {
        // Cells, the HQ and the boss sign are children of the panel's "map" clip. Without a panel
        // the result is an invalid reference, which callers can test with IsValid().
        KyMovieClipObject* panel = map.panel != nullptr ? map.panel->GetClip() : nullptr;
        return panel != nullptr ? panel->GetChildByName("map").GetChild(name) : KyMovieClipRef();
    }

    KyMiniMapTestGame m_flow;
    KyGameDesignData m_design;
    KyGameUserManager m_users;
    KyMenuManager* m_menus = nullptr;
    KyPauseMenu* m_menu = nullptr;
};

TEST(KyPauseMiniMapNames, CellsAreNamedByColumnAndRowAndTheRowPastTheLastIsTheHq)
{
    const struct
    {
        int32_t x, y, rows;
        bool named;
        // Columns and rows are padded to two digits. A row equal to the row count gives "hq"
        // whatever the column; a negative column or row gives no name.
        const char* name;
    } cases[] = {{0, 0, 4, true, "x00y00"}, {4, 3, 4, true, "x04y03"}, {12, 9, 14, true, "x12y09"},
                 {0, 4, 4, true, "hq"},     {3, 4, 4, true, "hq"},     {-1, 0, 4, false, ""},
                 {0, -1, 4, false, ""}};
    for (const auto& c : cases)
    {
        // Starting from a filled string proves that a refused cell clears the name instead of
        // leaving the old text behind.
        KyStringFixed<64> name("stale");
        EXPECT_EQ(KyPauseMenu::FormatCellName(c.x, c.y, c.rows, name), c.named) << c.x << "," << c.y;
        EXPECT_STREQ(name.CStr(), c.name) << c.x << "," << c.y;
    }
}

TEST_F(KyPauseMiniMapTest, EveryCellsBlockIsDrawnInItsOwnCellOfTheMapWithItsLevelsLookAndNoArrows)
{
    KyNodeMapSummary& grid = m_flow.m_summary;
    grid.cells[3] = uint16_t(2u << 8 | 1u);   // a bonus block on the travelled route
    grid.cells[9] = uint16_t(0x00FF);         // empty: no block
    grid.cells[12] = uint16_t(1u << 8 | 77u);  // a level the playlist does not have
    const KyPauseMenu::MiniMap& map = Open();
    ASSERT_NE(map.panel, nullptr);
    EXPECT_EQ(FrameLabel(map.panel->GetClip()), "minimap");
    // The grid has 21 entries with the HQ, and the empty cell 9 gets no block, which leaves 20.
    ASSERT_EQ(map.blocks.size(), 20u);  // 19 blocks and the HQ
    std::vector<std::string> names;
    for (const KyMiniMapUtils::MiniMapBlockPtr& block : map.blocks)
    {
        names.push_back(block->m_name.CStr());
        // Drawn by its delegate in the map's child of its own name.
        KyMovieClipRef cell = MapChild(map, block->m_name.CStr());
        ASSERT_TRUE(cell.IsValid()) << block->m_name.CStr();
        // The block's clip is not a child of the cell; the cell's clip draws it through the
        // delegate, so the delegate's owner must be exactly that clip.
        EXPECT_EQ(block->m_delegate.GetOwnerClip(), cell.GetClip()) << block->m_name.CStr();
        for (const char* arrow : {"arrowthrough", "arrowleft", "arrowup", "arrowup7"})
            EXPECT_FALSE(block->m_blockClip.Get()->GetChildByName(arrow).IsVisible()) << arrow;
    }
    EXPECT_EQ(names.front(), "x00y00");
    EXPECT_EQ(names[2], "x02y00");
    EXPECT_EQ(names[8], "x03y01");
    // Blocks are packed without gaps, so from here on a block's index is one less than its cell's.
    // Cell 10 is blocks[9], and the unknown level in cell 12 (2 * 5 + 2, "x02y02") is blocks[11].
    EXPECT_EQ(names[9], "x00y02");  // cell 9 (x04y01) is empty
    EXPECT_EQ(names.back(), "hq");
    EXPECT_EQ(std::count(names.begin(), names.end(), "x04y01"), 0);
    EXPECT_EQ(FrameLabel(map.blocks[0]->m_blockClip.Get()), "city1");
    EXPECT_EQ(FrameLabel(map.blocks[3]->m_blockClip.Get()), "bonus2");
    EXPECT_EQ(FrameLabel(map.blocks.back()->m_blockClip.Get()), "hq1");
    // The unknown level: frame 1.
    EXPECT_STREQ(map.blocks[11]->m_name.CStr(), "x02y02");
    EXPECT_EQ(map.blocks[11]->m_blockClip.Get()->GetCurrentFrame(), 1);
}

TEST_F(KyPauseMiniMapTest, RouteEntriesMarkTheirCellsByDirectionAndOthersDrawNothing)
{
    KyNodeMapSummary& grid = m_flow.m_summary;
    // Valid: directions 0-3 and the HQ cell; left out: direction 4 and 200, a cell past the HQ.
    grid.paths = {{0, 0}, {6, 1}, {7, 2}, {8, 3}, {20, 1}, {2, 4}, {3, 200}, {21, 0}, {99, 1}};
    const KyPauseMenu::MiniMap& map = Open();
    const struct
    {
        const char* cell;
        const char* label;
    } expected[] = {{"x00y00", "center"}, {"x01y01", "up"}, {"x02y01", "right"}, {"x03y01", "left"}, {"hq", "up"}};
    // Must stop the test on a mismatch, since the loop below indexes expected by the size of
    // paths.
    ASSERT_EQ(map.paths.size(), std::size(expected));
    for (size_t i = 0; i < map.paths.size(); ++i)
    {
        EXPECT_STREQ(map.paths[i].cell.CStr(), expected[i].cell) << i;
        ASSERT_NE(map.paths[i].clip.Get(), nullptr);
        EXPECT_EQ(FrameLabel(map.paths[i].clip.Get()), expected[i].label) << i;
        EXPECT_FALSE(map.paths[i].clip.Get()->IsPlaying()) << i;
    }
}

TEST_F(KyPauseMiniMapTest, TheBossSignShowsTheBossAndTheMissionCountPlusOneWithinOneToAHundred)
{
    m_flow.m_summary.bossIndex = 2;
    const struct
    {
        uint32_t count;
        uint16_t frame;
    } cases[] = {{65535u, 1}, {0xFFFFFFFFu, 1}, {0u, 1}, {5u, 6}, {98u, 99}, {99u, 100}, {300u, 100}, {65536u + 4u, 5}};
    for (const auto& c : cases)
    {
        m_flow.m_summary.bossCounter = c.count;
        // The menu is reopened for each count, because the sign is checked as it stands after
        // opening.
        const KyPauseMenu::MiniMap& map = Open();
        KyMovieClipRef boss = MapChild(map, "boss");
        EXPECT_EQ(FrameLabel(boss), "boss3");
        EXPECT_EQ(boss.GetChild("mission").GetCurrentFrame(), c.frame) << c.count;
        Close();
    }
    // A boss the playlist has no sign for leaves the sign at frame 1.
    m_flow.m_summary.bossIndex = 1;
    EXPECT_EQ(MapChild(Open(), "boss").GetCurrentFrame(), 1);
}

TEST_F(KyPauseMiniMapTest, TheAlienStandsOnTheLastCellOfThePlayersAndWithoutOneThereIsNoIcon)
{
    {
        const KyPauseMenu::MiniMap& map = Open();
        EXPECT_EQ(map.icon.Get(), nullptr);
        EXPECT_TRUE(map.playerCell.IsEmpty());
        Close();
    }
    m_flow.m_summary.cells[2] = uint16_t(3u << 8 | 0u);
    // Two cells now carry the players' mark, 2 and 13, and the later one wins: 13 is 2 * 5 + 3,
    // "x03y02".
    m_flow.m_summary.cells[13] = uint16_t(3u << 8 | 1u);
    const KyPauseMenu::MiniMap& map = Open();
    ASSERT_NE(map.icon.Get(), nullptr);
    EXPECT_STREQ(map.playerCell.CStr(), "x03y02");
    // With no empty cell in the grid, block and cell indices agree, so 13 serves as both.
    EXPECT_EQ(map.currentBlock, 13);
    EXPECT_STREQ(map.blocks[13]->m_name.CStr(), "x03y02");
    EXPECT_EQ(FrameLabel(map.blocks[13]->m_blockClip.Get()), "bonus3");
    // These parts of the icon's clip must exist and be hidden; checking validity first keeps a
    // renamed part from passing as a hidden one.
    for (KyMovieClipRef hidden : {map.icon.Get()->GetChildByName("away"), map.icon.Get()->FindDescendantByName("backpack"),
                                  map.icon.Get()->GetChildByName("guy").GetChild("gunarm")})
    {
        ASSERT_TRUE(hidden.IsValid());
        EXPECT_FALSE(hidden.IsVisible());
    }
}

TEST_F(KyPauseMiniMapTest, ABlockCarriesAnIconForEachOfItsCellsKnownModifierIcons)
{
    // Five pairs on cell 4 (the reservation of four is no limit), one on
    // cell 0, and an icon index the modifier data does not know.
    m_flow.m_summary.miniBossIcons = {{4, 0}, {4, 1}, {0, 1}, {4, 0}, {4, 9}, {4, 1}, {4, 0}};
    const KyPauseMenu::MiniMap& map = Open();
    ASSERT_EQ(map.blocks[4]->m_iconClips.size(), 5u);
    ASSERT_EQ(map.blocks[0]->m_iconClips.size(), 1u);
    EXPECT_TRUE(map.blocks[1]->m_iconClips.empty());
    // Clips follow the order of the pairs, so the first is icon 0 and the second icon 1.
    KyMovieClipObject* objective = map.blocks[4]->m_iconClips[0].Get();
    KyMovieClipObject* boss = map.blocks[4]->m_iconClips[1].Get();
    ASSERT_NE(objective, nullptr);
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(FrameLabel(objective), "static");
    EXPECT_EQ(FrameLabel(objective->GetChildByName("icon")), "minimap_objective");
    EXPECT_TRUE(objective->GetChildByName("icon").GetChild("anim").IsPlaying());
    EXPECT_EQ(FrameLabel(boss->GetChildByName("icon")), "minimap_boss");
    // The second string of the icon's pair selects the frame of this sign, two levels below the
    // icon clip.
    KyMovieClipRef miniboss = boss->GetChildByName("icon").GetChild("anim").GetChild("miniboss");
    EXPECT_EQ(FrameLabel(miniboss), "minimap_star");
    EXPECT_TRUE(miniboss.GetChild("anim").IsPlaying());
}

TEST_F(KyPauseMiniMapTest, TheTutorialLevelTypeShowsNoMapAndClosingTheMenuLetsEveryBlockGo)
{
    m_flow.m_levelType = 3;
    EXPECT_EQ(Open().panel, nullptr);
    EXPECT_TRUE(m_menu->GetMiniMap()->blocks.empty());
    Close();

    m_flow.m_levelType = 0;
    // Copies the pointer so the block outlives the menu's own list, which lets the checks after
    // Close() see that it was cleared and not merely dropped.
    KyMiniMapUtils::MiniMapBlockPtr kept = Open().blocks.front();
    EXPECT_NE(kept->m_delegate.GetOwnerClip(), nullptr);
    Close();
    EXPECT_TRUE(m_menu->GetMiniMap()->blocks.empty());
    EXPECT_EQ(m_menu->GetMiniMap()->panel, nullptr);
    // A block still held elsewhere was cleared: detached, its clip released.
    EXPECT_EQ(kept->m_delegate.GetOwnerClip(), nullptr);
    EXPECT_EQ(kept->m_blockClip.Get(), nullptr);
    EXPECT_TRUE(kept->m_name.IsEmpty());
}

TEST_F(KyPauseMiniMapTest, TheAlienWearsTheControllingPlayersHatAndGunAndIsDrawnOnTheirCellAsThePathsOnTheirs)
{
    // The players' cell is set from the start, so an icon exists in both halves of the test and
    // the profile makes the difference.
    m_flow.m_summary.cells[13] = uint16_t(3u << 8 | 0u);
    m_flow.m_summary.paths = {{6, 1}};
    KyRenderer renderer;
    KyNullRenderContext context;
    {
        // Without a profile the look is not loaded and the icon not drawn.
        const KyPauseMenu::MiniMap& map = Open();
        ASSERT_NE(map.icon.Get(), nullptr);
        EXPECT_EQ(map.hatFrame, 0);
        // The hat and gun stay on their first look (no frame 0).
        EXPECT_EQ(map.icon.Get()->FindDescendantByName("duvev.hat0").GetCurrentFrame(), 1);
        EXPECT_EQ(map.icon.Get()->FindDescendantByName("duvev.gun1").GetCurrentFrame(), 1);
        // Rendering is what moves the icon to its cell. With no look loaded it must be left at the
        // origin.
        m_menu->Render(&renderer, &context);
        EXPECT_FLOAT_EQ(map.icon.Get()->GetPosition().x, 0.0f);
        EXPECT_FLOAT_EQ(map.icon.Get()->GetPosition().y, 0.0f);
        Close();
    }
    KyHatData hat;
    hat.id = 7;
    hat.name = "minimaphat";
    // Hat frame 2 and gun frame 3 differ from each other and from the default 1, so swapped or
    // unset looks would be noticed.
    hat.frame = 2;
    m_design.GetArmoryLibrary()->AddHatData(hat);
    KyGunData gun;
    gun.id = "minimapgun";
    gun.name = "minimapgun";
    gun.weapondisplay.frame = 3;
    m_design.GetArmoryLibrary()->AddGunData(gun);
    KyGameUserProfile profile;
    profile.SetValid(true);
    KyInventoryItem worn;
    worn.InitHat(KyInventoryItem::kHat, 7);
    worn.SetUniqueId(int32_t(profile.GetInventory().NextItemId()));
    ASSERT_TRUE(profile.GetInventory().AddHat(worn));
    // Equipment refers to an item by its unique id in the inventory, not by the hat's data id 7,
    // so the id is assigned before the item is added and equipped.
    profile.GetEquippedItems().SetHatId(worn.GetUniqueId());
    KyInventoryItem held;
    held.InitGun(KyInventoryItem::kGun, "minimapgun");
    held.SetUniqueId(int32_t(profile.GetInventory().NextItemId()));
    ASSERT_TRUE(profile.GetInventory().AddGun(held));
    profile.GetEquippedItems().SetGunId(held.GetUniqueId());
    // The user keeps a raw pointer to a local profile, and the services a pointer to a fixture
    // member. Both are set back to null at the end of the test, before their targets go away.
    m_users.GetLocalGameUserIncludingOnHold(0)->m_profile = &profile;
    KyGameServices::Get().m_userManager = &m_users;

    const KyPauseMenu::MiniMap& map = Open();
    KyMovieClipObject* icon = map.icon.Get();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(map.hatFrame, 2);
    EXPECT_EQ(map.gunFrame, 3);
    EXPECT_EQ(icon->FindDescendantByName("duvev.hat0").GetCurrentFrame(), 2);
    EXPECT_EQ(icon->FindDescendantByName("duvev.gun1").GetCurrentFrame(), 3);
    ASSERT_TRUE(icon->FindDescendantByName("clone_head").IsValid());
    EXPECT_FALSE(icon->FindDescendantByName("clone_head").IsVisible());
    // Positions are compared after this call, since the icon and the route marks are placed while
    // rendering.
    m_menu->Render(&renderer, &context);
    Math::KyVector3 cell;
    MapChild(map, "x03y02").GetWorldPosition(cell);
    Math::KyVector3 stand;
    map.blocks[13]->m_blockClip.Get()->GetChildByName("p0").GetWorldPosition(stand);
    // Guards the comparison below: with the cell at the origin, an icon that was not moved could
    // come close to passing.
    EXPECT_NE(cell.x, 0.0f);
    // The block's clip is drawn from the cell but is not its child, so the stand point "p0" is
    // relative to the block and has to be added to the cell's position. Route marks take the
    // cell's position without an offset.
    EXPECT_FLOAT_EQ(icon->GetPosition().x, cell.x + stand.x);
    EXPECT_FLOAT_EQ(icon->GetPosition().y, cell.y + stand.y);
    Math::KyVector3 pathCell;
    MapChild(map, "x01y01").GetWorldPosition(pathCell);
    ASSERT_EQ(map.paths.size(), 1u);
    EXPECT_FLOAT_EQ(map.paths[0].clip.Get()->GetPosition().x, pathCell.x);
    EXPECT_FLOAT_EQ(map.paths[0].clip.Get()->GetPosition().y, pathCell.y);
    Close();
    KyGameServices::Get().m_userManager = nullptr;
    m_users.GetLocalGameUserIncludingOnHold(0)->m_profile = nullptr;
}

// The grid stands about the panel's middle whatever its width: the widest
// map the cells allow (16 columns) keeps every block, and the HQ over them,
// inside the panel; the usual 5 columns stand as far left as right.
TEST_F(KyPauseMiniMapTest, TheGridStandsInsideThePanelAboutItsMiddleWhateverItsWidth)
{
    for (int32_t columns : {5, 13, 16})
    {
        KyNodeMapSummary& grid = m_flow.m_summary;
        grid.Resize(columns, 4);
        // This also overwrites the HQ's entry with a city level, which does not matter here
        // because positions alone are measured.
        for (uint16_t& cell : grid.cells)
            cell = uint16_t(1u << 8 | 0u);
        const KyPauseMenu::MiniMap& map = Open();
        ASSERT_NE(map.panel, nullptr);
        // The panel's frame is centred on the item's place.
        Math::KyVector3 centre(map.panel->GetPosition().x, 0.0f, 0.0f), left, right, hq;
        KyStringFixed<64> last;
        ASSERT_TRUE(KyPauseMenu::FormatCellName(columns - 1, 0, 4, last));
        MapChild(map, "x00y00").GetWorldPosition(left);
        MapChild(map, last.CStr()).GetWorldPosition(right);
        MapChild(map, "hq").GetWorldPosition(hq);
        // The panel is 300 wide, a block 14.
        EXPECT_GE(left.x - 7.0f, centre.x - 150.0f) << columns;
        EXPECT_LE(right.x + 7.0f, centre.x + 150.0f) << columns;
        // The first and last columns are equally far from the middle when their sum is twice the
        // centre; half a unit is allowed for rounding.
        EXPECT_NEAR(left.x + right.x, 2.0f * centre.x, 0.5f) << columns;
        EXPECT_NEAR(hq.x, centre.x, 0.5f) << columns;
        Close();
    }
}
}  // namespace
