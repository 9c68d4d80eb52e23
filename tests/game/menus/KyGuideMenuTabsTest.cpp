// The guide's tab base through a plain grid tab: paging, navigation and page
// turns, page completion and rewards, the popup, the stored item states and
// completed pages in the profile (a tab of more than 32 pages keeps each
// page's own bit), and the boosts tab's unlock rules.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KySmartPointer.h"
#include "game/data/KyGuideSettings.h"
#include "game/menus/guide/KyGuideMenuItemTabStandard.h"
#include "game/menus/guide/KyGuideMenu_local.h"
#include "engine/ui/KyMenuItemImage.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"

namespace
{
// A 3 x 5 tab of count items "i0", "i1", ... drawn with the plain cell routine.
class GridTab : public KyGuideMenuItemTabStandard
{
public:
    // Each item holds nothing but the hash of its name, which is also the id its state is stored
    // under in the profile ("i0" for item 0). The list is filled before SetupGrid gets the
    // matching count.
    explicit GridTab(int32_t count, int32_t rows = 3, int32_t columns = 5)
        : KyGuideMenuItemTabStandard(kKindHeads)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            Item item;
            item.hash = KyHash::Compute(("i" + std::to_string(i)).c_str());
            m_items.push_back(item);
        }
        SetupGrid(rows, columns, count);
        // A lambda without captures is passed here, so the tab itself travels as the self pointer.
        // Rewards are kept in the order they are given, which lets a test count them as well as
        // read them.
        SetPageCompleteCallback(this, [](void* self, const KyGuideReward& reward) {
            static_cast<GridTab*>(self)->m_rewards.push_back(reward);
        });
    }
    // A locked item refuses a claim, so a test that wants to complete a page calls this first.
    void UnlockAll()
    {
        for (int32_t i = 0; i < GetItemCount(); ++i)
            UnlockItem(i);
    }
    // Runs the page turn to its end without a clip (the page turns at once).
    void Settle()
    {
        // The turn needs no elapsed time because an empty clip has no frames to wait for. The
        // limit of 8 updates keeps a turn that never ends from hanging the test; the caller then
        // notices by checking the current page.
        for (int i = 0; i < 8 && IsTurning(); ++i)
            UpdateTab(0.0f, KyMovieClipRef());
    }
    int32_t LastRow() const { return m_lastRow; }
    int32_t LastColumn() const { return m_lastColumn; }
    std::vector<KyGuideReward> m_rewards;

protected:
    // The draw hooks are empty, so paging, page dots and the popup can run against the real guide
    // clip without a cell or a detail being drawn.
    void DrawItemGrid(int32_t, float, KyMovieClipRef) override {}
    void DrawItemDetail(int32_t, float, KyMovieClipRef) override {}
    void ReleaseDetailTexts() override {}
};

// Claims by absolute index: with 15 items a page, page 32 covers items 480 to 494. It neither
// turns to that page nor checks completion, so the caller runs CheckPageComplete afterwards. It
// counts a full page of cells and therefore suits full pages.
void ClaimPage(GridTab& tab, int32_t page)
{
    for (int32_t i = 0; i < tab.GetItemsPerPage(); ++i)
        tab.ClaimItem(page * tab.GetItemsPerPage() + i);
}

TEST(KyGuideTabPagingTest, PagesLastCellsAndPageRewardsFollowTheItemCount)
{
    struct Case
    {
        int32_t count;
        int32_t pages;
        int32_t lastRow;
        int32_t lastColumn;
        int32_t lastPageTotal;  // 0: a sparse last page without reward
    };
    // The last cell comes from the last item's index on its page. With 22 items the second page
    // holds 7, so index 6 gives row 6 / 5 = 1 and column 6 % 5 = 1; its 8 empty cells make it
    // sparse and the total reads 0. With 23 items there are 7 empty cells and all 8 items count. A
    // single item on the only page still counts as 1, and an empty tab still has one page.
    const Case cases[] = {
        {0, 1, 0, 0, 0}, {1, 1, 0, 0, 1}, {15, 1, 2, 4, 15}, {16, 2, 0, 0, 0}, {22, 2, 1, 1, 0}, {23, 2, 1, 2, 8},
        {30, 2, 2, 4, 15}, {31, 3, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        KySmartPointer<GridTab> tabRef = new GridTab(c.count);
    GridTab& tab = *tabRef;
        EXPECT_EQ(tab.GetPageCount(), c.pages);
        EXPECT_EQ(tab.LastRow(), c.lastRow);
        EXPECT_EQ(tab.LastColumn(), c.lastColumn);
        EXPECT_EQ(tab.GetPageCounts(c.pages - 1).second, c.lastPageTotal);
        EXPECT_EQ(tab.GetSelectedRow(), 0);
        EXPECT_EQ(tab.GetSelectedColumn(), 0);
    }
}

TEST(KyGuideTabPagingTest, ASparseLastPageIsRecordedCompleteWithoutPopupAndAFullerOneRewardsOnce)
{
    // 16 items leave one item on the second page, with 14 empty cells: far too sparse for a
    // reward, yet the page must still become complete.
    KySmartPointer<GridTab> sparseRef = new GridTab(16);
    GridTab& sparse = *sparseRef;
    sparse.SetPageReward(0, 100, 0);
    sparse.UnlockAll();
    // Accept works on the selected cell of the shown page, so the tab has to turn first. The
    // selection is still on the first cell, which on page index 1 is item 15.
    ASSERT_TRUE(sparse.RequestNextPage());
    sparse.Settle();
    ASSERT_EQ(sparse.GetCurrentPage(), 1);
    EXPECT_TRUE(sparse.Accept()) << "the one item of page 2 is claimed";
    EXPECT_TRUE(sparse.IsPageComplete(1));
    EXPECT_EQ(sparse.GetPopupState(), 0);
    EXPECT_TRUE(sparse.m_rewards.empty());

    KySmartPointer<GridTab> fullerRef = new GridTab(23);
    GridTab& fuller = *fullerRef;
    fuller.SetPageReward(0, 100, 0);
    fuller.UnlockAll();
    ASSERT_TRUE(fuller.RequestNextPage());
    fuller.Settle();
    // Cells are counted within the shown page, so 0 to 7 are items 15 to 22 here. The last click
    // completes the page and opens the popup, so an open popup is accepted in place of a true
    // result.
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_TRUE(fuller.ClickItemAt(i) || fuller.GetPopupState() != 0);
    EXPECT_TRUE(fuller.IsPageComplete(1));
    EXPECT_EQ(fuller.GetPopupState(), 1);
    ASSERT_EQ(fuller.m_rewards.size(), 1u);
    EXPECT_EQ(fuller.m_rewards[0].amount, 100);
    fuller.CheckPageComplete();
    EXPECT_EQ(fuller.m_rewards.size(), 1u) << "a completed page never rewards again";
}

TEST(KyGuideTabPagingTest, MovingPastACornerTurnsThePageAndBumpersKeepTheCellClamped)
{
    KySmartPointer<GridTab> tabRef = new GridTab(40);
    GridTab& tab = *tabRef;  // pages of 15, 15 and 10
    ASSERT_TRUE(tab.RequestNextPage());
    tab.Settle();
    ASSERT_EQ(tab.GetCurrentPage(), 1);
    // Direction 1 moves down and 3 moves right. Two steps down and four to the right go from the
    // first cell to row 2, column 4, which on page index 1 is item 15 + 2 * 5 + 4 = 29.
    for (int i = 0; i < 2; ++i)
        tab.Navigate(1);
    for (int i = 0; i < 4; ++i)
        tab.Navigate(3);
    ASSERT_EQ(tab.GetSelectedIndex(), 29) << "the last cell of the middle page";
    // A step that leaves the grid at its corner only requests the turn; the page changes during
    // later updates. Turning this way places the selection at the opposite corner, unlike a bumper
    // turn.
    EXPECT_TRUE(tab.Navigate(3));
    EXPECT_EQ(tab.GetPageTurn(), KyGuideMenuItemTabBase::kTurnNextRequested);
    EXPECT_FALSE(tab.Navigate(0)) << "input waits for the turn";
    tab.Settle();
    EXPECT_EQ(tab.GetCurrentPage(), 2);
    EXPECT_EQ(tab.GetSelectedRow(), 0);
    EXPECT_EQ(tab.GetSelectedColumn(), 0);
    EXPECT_TRUE(tab.Navigate(2)) << "left from the top-left turns back";
    tab.Settle();
    EXPECT_EQ(tab.GetCurrentPage(), 1);
    EXPECT_EQ(tab.GetSelectedIndex(), 29) << "to the bottom-right cell";

    // The selection stands at row 2, column 4. The last page has 10 items and so only rows 0 and
    // 1: the row drops to 1 while the column stays, which lands on the very last item, 39.
    ASSERT_TRUE(tab.RequestNextPage());
    tab.Settle();
    EXPECT_EQ(tab.GetCurrentPage(), 2);
    EXPECT_EQ(tab.GetSelectedRow(), 1) << "row clamped to the last page's last row";
    EXPECT_EQ(tab.GetSelectedColumn(), 4);
    EXPECT_FALSE(tab.Navigate(3)) << "nothing right of the last item";
    EXPECT_FALSE(tab.RequestNextPage());
    ASSERT_TRUE(tab.RequestPreviousPage());
    tab.Settle();
    // Back on the middle page the selection is 1 * 5 + 4 = 9, not 14: the row clamped on the
    // shorter page is kept, and the former row 2 is not restored.
    EXPECT_EQ(tab.GetSelectedIndex(), 15 + 9) << "a bumper turn keeps the cell";
}

TEST(KyGuideTabPagingTest, WithoutTheFlipLabelsThePageTurnsAtOnce)
{
    KySmartPointer<GridTab> tabRef = new GridTab(40);
    GridTab& tab = *tabRef;
    // An empty clip has no labels to read, so the turn frames fall back to 1 and the tab has no
    // frame to wait for.
    tab.ShowTab(KyMovieClipRef());
    const uint16_t* frames = tab.GetTurnFrames();
    EXPECT_EQ(frames[0], 1);
    EXPECT_EQ(frames[1], 1);
    ASSERT_TRUE(tab.RequestNextPage());
    tab.UpdateTab(0.0f, KyMovieClipRef());
    tab.UpdateTab(0.0f, KyMovieClipRef());
    EXPECT_EQ(tab.GetCurrentPage(), 1) << "the new page is in on the second step";
}

// The shipped guide clip (data/anim/ui/ui_guide).
class KyGuideTabClipTest : public KyGlyphDataFixture
{
protected:
    // The order matters: the base fixture first, then the guide's animation file, then the image
    // named "guide" that needs it. m_guide is made from the image's clip, so the image has to stay
    // alive while a test uses it.
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        KyMenuAnimData::AddFile("anim/ui", "ui_guide");
        m_image = new KyMenuItemImage("guide");
        // A fatal failure here leaves SetUp before the clip is dereferenced below, and the test
        // body is then skipped. TearDown still runs, and m_image is already set by then.
        ASSERT_NE(m_image->GetClip(), nullptr);
        m_guide = KyMovieClipRef(m_image->GetClip()->GetClip(), m_image->GetClip());
    }
    // Runs in reverse order of SetUp. The image is destroyed and released here, since as a member
    // it would otherwise live on until after the base fixture has been torn down.
    void TearDown() override
    {
        m_image->Destroy();
        m_image = nullptr;
        KyGlyphDataFixture::TearDown();
    }
    KySmartPointer<KyMenuItemImage> m_image;
    KyMovieClipRef m_guide;
};

TEST_F(KyGuideTabClipTest, TheItemPageTurnsOverItsLabelledFrames)
{
    KySmartPointer<GridTab> tabRef = new GridTab(40);
    GridTab& tab = *tabRef;
    tab.ShowTab(m_guide);
    const uint16_t* frames = tab.GetTurnFrames();
    // The first three numbers drive the forward turn followed below: it begins at frame 1, swaps
    // the page at 7 and ends at 12.
    EXPECT_EQ(frames[0], 1);
    EXPECT_EQ(frames[1], 7);
    EXPECT_EQ(frames[2], 12);
    EXPECT_EQ(frames[3], 13);
    EXPECT_EQ(frames[4], 19);
    EXPECT_EQ(frames[5], 24);
    ASSERT_TRUE(tab.RequestNextPage());
    // No time passes and the clip is not moved, so even two updates leave the old page in place.
    // With an empty clip the same two updates were enough to change it.
    tab.UpdateTab(0.0f, m_guide);
    tab.UpdateTab(0.0f, m_guide);
    EXPECT_EQ(tab.GetCurrentPage(), 0) << "the old page is still leaving";
    KyMovieClipRef itemPage = m_guide.GetChild("itempage");
    ASSERT_TRUE(itemPage.IsValid());
    // The frame is set by hand, so the test does not depend on playback speed. Reaching 7 swaps
    // the page while the turn goes on, and only reaching 12 lets input in again.
    itemPage.GotoFrame(7, true);
    tab.UpdateTab(0.0f, m_guide);
    EXPECT_EQ(tab.GetCurrentPage(), 1);
    EXPECT_TRUE(tab.IsTurning());
    itemPage.GotoFrame(12, true);
    tab.UpdateTab(0.0f, m_guide);
    EXPECT_FALSE(tab.IsTurning());
    // The page dots of the tab show one dot per page.
    KyMovieClipRef dots = m_guide.GetChild("pages_tab_5");
    ASSERT_TRUE(dots.IsValid());
    // 40 items make 3 pages, and the dots clip stands on the frame equal to the page count. Within
    // it, a dot on frame 1 marks the current page and frame 2 marks another page.
    EXPECT_EQ(dots.GetCurrentFrame(), 3);
    EXPECT_EQ(dots.GetChild("page1").GetCurrentFrame(), 1) << "the shown page";
    EXPECT_EQ(dots.GetChild("page0").GetCurrentFrame(), 2);
}

TEST_F(KyGuideTabClipTest, AnAcceptShortensThePopupOnlyFromItsEarliestMoment)
{
    for (const int32_t amount : {1, 3})
    {
        SCOPED_TRACE(amount);
        KySmartPointer<GridTab> tabRef = new GridTab(15);
    GridTab& tab = *tabRef;
        tab.SetPageReward(0, amount, 0);
        tab.UnlockAll();
        tab.ShowTab(m_guide);
        // The fifteenth click completes the page. From there the popup state goes from 1
        // (requested) to 3 (animation running), then 4 (held at its last frame) and back to 0
        // (closed).
        for (int32_t i = 0; i < 15; ++i)
            tab.ClickItemAt(i);
        ASSERT_EQ(tab.GetPopupState(), 1);
        EXPECT_FALSE(tab.Navigate(3)) << "input waits for the popup";
        tab.UpdateTab(0.0f, m_guide);
        ASSERT_EQ(tab.GetPopupState(), 3);
        KyMovieClipRef popup = m_guide.GetChild("pagerewardanim");
        EXPECT_TRUE(popup.IsVisible());
        EXPECT_TRUE(popup.GetChild("rewardpopup").GetChild("cointxt").IsValid());
        EXPECT_EQ(tab.HasPopupAmountText(), amount > 1) << "an amount of 1 shows no amount";
        // Jumping to the last frame replaces playing the animation; the next update sees the end
        // and enters state 4, from which the waiting time counts.
        popup.GotoFrame(popup.GetTotalFrames(), true);
        tab.UpdateTab(0.0f, m_guide);
        ASSERT_EQ(tab.GetPopupState(), 4);
        // The earliest moment lies between the two steps: after 0.3 seconds in state 4 an accept
        // is refused, after 0.4 it is taken.
        tab.UpdateTab(0.3f, m_guide);
        EXPECT_FALSE(tab.Accept()) << "too early";
        tab.UpdateTab(0.1f, m_guide);
        // Accept only notes the wish and leaves the state at 4. The update that follows closes the
        // popup and hides its clip, although it adds no time at all.
        EXPECT_TRUE(tab.Accept());
        EXPECT_EQ(tab.GetPopupState(), 4);
        tab.UpdateTab(0.0f, m_guide);
        EXPECT_EQ(tab.GetPopupState(), 0) << "closed on the next update";
        EXPECT_FALSE(popup.IsVisible());
    }
}

TEST(KyGuideTabStatesTest, StoredValuesReadAsStatesAndOnlyUnlockedOrClaimedItemsAreWritten)
{
    struct Case
    {
        int32_t stored;
        int32_t state;
        bool isNew;
        int32_t written;  // after a save; 0: not stored
    };
    // Stored numbers and states in memory are two different scales. Stored 3 is claimed (state 1),
    // stored 1 is unlocked and new, stored 2 is unlocked and already seen (both state 2), and
    // other values read as locked (state 3). Copying one scale into the other would turn a claimed
    // item into a locked one.
    const Case cases[] = {{3, 1, false, 3}, {1, 2, true, 1}, {2, 2, false, 2}, {0, 3, false, 0}, {4, 3, false, 4},
                          {-1, 3, false, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        // Starting values that most rows do not expect: 0 is no state in the table, and isNew
        // starts true, so both outputs must really be written to pass.
        int32_t state = 0;
        bool isNew = true;
        KyGuideMenuItemTabBase::FromStoredItemState(c.stored, state, isNew);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(isNew, c.isNew);
        KyGameUserProfile profile;
        KySmartPointer<GridTab> tabRef = new GridTab(1);
    GridTab& tab = *tabRef;
        const uint32_t key = tab.GetProgressKeyHash();
        const uint32_t item = KyHash::Compute("i0");
        // A missing entry reads as 0, so the row with 0 is tested by storing nothing.
        if (c.stored != 0)
            profile.GetGuideProgress().SetItemState(key, item, c.stored);
        tab.LoadPageProgress(0, &profile, nullptr);
        EXPECT_EQ(tab.GetItem(0)->state, c.state);
        EXPECT_EQ(tab.GetBadgeCount(), c.isNew ? 1 : 0);
        // Loading alone must not mark the tab as changed. The odd values 4 and -1 therefore
        // survive the save as they were, although both items show as locked.
        EXPECT_FALSE(tab.SavePageProgress(&profile)) << "nothing changed";
        EXPECT_EQ(profile.GetGuideProgress().GetItemState(key, item), c.written) << "locked is never written";
    }
}

TEST(KyGuideTabStatesTest, SavedValuesOutsideTheStatesReadBackAsLocked)
{
    tinyxml2::XMLDocument document;
    document.Parse("<guide><tab><id>1</id></tab></guide>");
    KySmartPointer<GridTab> tabRef = new GridTab(2);
    GridTab& tab = *tabRef;
    char text[256];
    // Ids are written as decimal hashes: the tab's progress key first, then the two item names.
    // The entry with state 4 comes before a valid one, which shows that a bad value does not stop
    // its neighbour from being read.
    std::snprintf(text, sizeof(text),
                  "<guide><tab><id>%u</id><item><id>%u</id><state>4</state></item>"
                  "<item><id>%u</id><state>3</state></item></tab></guide>",
                  tab.GetProgressKeyHash(), KyHash::Compute("i0"), KyHash::Compute("i1"));
    document.Parse(text);
    KyGameUserProfile profile;
    profile.GetGuideProgress().FromXML(document.RootElement());
    tab.LoadPageProgress(0, &profile, nullptr);
    EXPECT_EQ(tab.GetItem(0)->state, KyGuideMenuItemTabBase::kStateLocked);
    EXPECT_EQ(tab.GetItem(1)->state, KyGuideMenuItemTabBase::kStateClaimed);
}

TEST(KyGuideTabStatesTest, EveryPageOfALongTabKeepsItsOwnCompletedBit)
{
    // 35 pages: page 32 once shared bit 0 with page 0 (its reward was lost
    // or counted twice).
    KySmartPointer<GridTab> tabRef = new GridTab(35 * 15);
    GridTab& tab = *tabRef;
    tab.UnlockAll();
    for (int32_t page = 0; page < 32; ++page)
    {
        ASSERT_TRUE(tab.RequestNextPage());
        tab.Settle();
    }
    ASSERT_EQ(tab.GetCurrentPage(), 32);
    // Only this page is claimed, while the 32 pages before it were merely passed through. Exactly
    // one reward and an incomplete page 0 are therefore the expected result.
    ClaimPage(tab, 32);
    tab.CheckPageComplete();
    EXPECT_TRUE(tab.IsPageComplete(32));
    EXPECT_FALSE(tab.IsPageComplete(0));
    EXPECT_EQ(tab.m_rewards.size(), 1u);

    KyGameUserProfile profile;
    EXPECT_TRUE(tab.SavePageProgress(&profile));
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = document.NewElement("guide");
    document.InsertEndChild(root);
    // The completed pages go through XML and into a second profile, so a page bit that is kept in
    // memory but lost in the saved form would show here. The document owns root and has to outlive
    // the reading.
    ASSERT_TRUE(profile.GetGuideProgress().ToXML(root));
    KyGameUserProfile read;
    read.GetGuideProgress().FromXML(root);
    // A fresh tab of the same size has no completed pages of its own, so what it reports can only
    // come from the profile just read.
    KySmartPointer<GridTab> againRef = new GridTab(35 * 15);
    GridTab& again = *againRef;
    again.LoadPageProgress(0, &read, nullptr);
    EXPECT_TRUE(again.IsPageComplete(32));
    EXPECT_FALSE(again.IsPageComplete(0)) << "page 0 is still to be rewarded";
}

TEST(KyGuideTabStatesTest, ASpecialLootRewardThatWouldOverfillTheInventoryFallsBack)
{
    const int32_t capacity = KyInventory::GetMaxItemCapacity();
    // The reward is 3 items of loot. With capacity - 3 held it fits exactly and stays; with
    // capacity - 2 held it would go one over, so the fallback replaces it.
    for (const int32_t held : {capacity - 3, capacity - 2})
    {
        SCOPED_TRACE(held);
        KyGameUserProfile profile;
        for (int32_t i = 0; i < held; ++i)
        {
            KyInventoryItem hat;
            hat.InitKind(KyInventoryItem::kHat);
            hat.SetUniqueId(i);
            profile.GetInventory().AddHat(hat);
        }
        // Confirms that every hat was taken; otherwise the inventory would not be at the limit the
        // two cases are about.
        ASSERT_EQ(profile.GetInventory().GetItemCount(), held);
        KySmartPointer<GridTab> tabRef = new GridTab(1);
    GridTab& tab = *tabRef;
        tab.SetPageReward(1, 3, 0);
        tab.LoadPageProgress(0, &profile, nullptr);
        EXPECT_EQ(tab.GetPageReward().kind, held == capacity - 3 ? 1 : 0);
        EXPECT_EQ(tab.GetPageReward().amount, held == capacity - 3 ? 3 : 200) << "no provider: 200 of currency";
        // The provider counts at once, without loading the profile again. It replaces the built-in
        // 200 but is not used while the loot still fits.
        tab.SetFallbackRewardCallback(nullptr, [](void*) { return KyGuideReward{0, 10}; });
        EXPECT_EQ(tab.GetPageReward().amount, held == capacity - 3 ? 3 : 10);
    }
}

TEST(KyGuideBoostsTabTest, BoostsAndModifiersFillPagesOfFourAndUnlockFromTheProfile)
{
    KyGuideSettings settings;
    for (int32_t i = 0; i < 6; ++i)
        settings.m_boosts.push_back({("b" + std::to_string(i)).c_str(), "icon_haste", "boost_haste", "boost_haste_desc"});
    for (int32_t i = 0; i < 3; ++i)
        settings.m_nodeMapModifiers.push_back({("m" + std::to_string(i)).c_str(), "icon_fog", "", ""});
    settings.m_boosts.push_back({"", "icon_haste", "", ""});
    KySmartPointer<KyGuideMenuItemTabBoosts> tab = new KyGuideMenuItemTabBoosts(&settings);
    // Boosts come before modifiers in one list: b0 to b5 are items 0 to 5 and m0 to m2 are items 6
    // to 8. Pages of four thus hold 4, 4 and 1 items.
    EXPECT_EQ(tab->GetItemCount(), 9) << "an entry without id is not listed";
    EXPECT_EQ(tab->GetPageCount(), 3);
    EXPECT_EQ(tab->GetPageCounts(0).second, 4);
    EXPECT_EQ(tab->GetPageCounts(1).second, 4);
    EXPECT_EQ(tab->GetPageCounts(2).second, 0) << "3 empty cells of 4: no reward";

    KyGameUserProfile profile;
    // The two kinds unlock from different places: boosts from the lifetime statistics, modifiers
    // from the seen list. Stored states of both kinds share the key "boost". m0 is both seen and
    // stored as claimed (3), and being seen must not lower it.
    profile.m_lifetimeStats.guideBoosts.push_back(KyHash::Compute("b1"));
    profile.AddSeenNodeMapModifier(KyHash::Compute("m2"));
    profile.AddSeenNodeMapModifier(KyHash::Compute("m0"));
    profile.GetGuideProgress().SetItemState(KyHash::Compute("boost"), KyHash::Compute("m0"), 3);
    tab->LoadPageProgress(0, &profile, nullptr);
    EXPECT_EQ(tab->GetItem(1)->state, KyGuideMenuItemTabBase::kStateUnlocked);
    EXPECT_TRUE(tab->GetItem(1)->isNew);
    EXPECT_EQ(tab->GetItem(0)->state, KyGuideMenuItemTabBase::kStateLocked);
    EXPECT_EQ(tab->GetItem(6)->state, KyGuideMenuItemTabBase::kStateClaimed) << "a claimed modifier stays claimed";
    EXPECT_EQ(tab->GetItem(8)->state, KyGuideMenuItemTabBase::kStateUnlocked);
    // b1 and m2 are unlocked and new; m0 is claimed and has no badge. The progress below counts
    // all three of the 9 items.
    EXPECT_EQ(tab->GetBadgeCount(), 2);
    EXPECT_EQ(tab->GetProgressCounts(), (std::pair<int32_t, int32_t>{3, 9}));
    // The third argument is the weight of an item: 3 unlocked of 9 become 3 * 3 = 9 of 9 * 3 = 27.
    tab->SetPageReward(0, 5, 3);
    EXPECT_EQ(tab->GetProgressCounts(), (std::pair<int32_t, int32_t>{9, 27})) << "weighted";
    tab->Destroy();
}

TEST(KyGuideAchievementsTabTest, TheProgressFrameStaysWithinOneAndNinetyNine)
{
    EXPECT_EQ(KyGuideMenuItemTabAchievements::ProgressFrame(150), 99);
    EXPECT_EQ(KyGuideMenuItemTabAchievements::ProgressFrame(0), 1);
    EXPECT_EQ(KyGuideMenuItemTabAchievements::ProgressFrame(42), 42);
    // Without settings the list is empty, but the tab still reports one page, so there is a valid
    // current page.
    KySmartPointer<KyGuideMenuItemTabAchievements> tab = new KyGuideMenuItemTabAchievements(nullptr);
    EXPECT_EQ(tab->GetItemCount(), 0);
    EXPECT_EQ(tab->GetPageCount(), 1);
    tab->Destroy();
}
}  // namespace
