/*
 * Exercises focus movement in menu views: stepping with and without wrap, grids with a short last
 * row, entry from a given side, separate focus for each user, and lookup by name. Each test fills
 * a view with counting items, moves the focus by OnNavigate, SetFocusIndex or a utility, and
 * compares the view's index with what the items say about their own focus. Directions are numbers
 * throughout: 0 up, 1 down, 2 left, 3 right. Each test destroys its own view at the end.
 */
#include "engine/ui/KyMenuItemView.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/ui/KyMenuUtils.h"
#include "tests/engine/ui/KyMenuTestSupport.h"

namespace
{
using KyMenuTest::CountingItem;
using KyMenuTest::MenuFixture;

class KyMenuItemViewTest : public MenuFixture
{
protected:
    // Static because the listener list takes a plain function and a self pointer; each call is
    // kept as a pair of user and new index.
    static void Record(void* self, int32_t user, int32_t index)
    {
        static_cast<KyMenuItemViewTest*>(self)->m_moves.push_back({user, index});
    }
    std::vector<std::pair<int32_t, int32_t>> m_moves;
};

// Items 0..count-1 in the view, focus on the first for user 0.
std::vector<CountingItem*> KyMenuItemViewFill(KyMenuItemView* view, int32_t count)
{
    std::vector<CountingItem*> items;
    for (int32_t i = 0; i < count; ++i)
    {
        items.push_back(new CountingItem("", 20.0f, 20.0f));
        view->AddItem(items.back());
    }
    view->SetFocusIndex(0, 0);
    return items;
}
}  // namespace

TEST_F(KyMenuItemViewTest, ColumnWrapsAndSkipsDisabledEntries)
{
    KyMenuItemView* view = new KyMenuItemView(100.0f, 100.0f);
    view->SetViewFlag(KyMenuItemView::kViewWrap, true);
    view->GetFocusListeners().Add(&Record, this);
    std::vector<CountingItem*> items = KyMenuItemViewFill(view, 3);
    // Filling the view sets the focus with the listener already attached, so whatever was recorded
    // until here is dropped before the three steps are counted.
    m_moves.clear();
    EXPECT_TRUE(view->OnNavigate(0, 1));
    EXPECT_TRUE(view->OnNavigate(0, 1));
    EXPECT_TRUE(view->OnNavigate(0, 1));
    EXPECT_EQ(view->GetFocusIndex(0), 0);
    ASSERT_EQ(m_moves.size(), 3u);
    EXPECT_EQ(m_moves.back(), std::make_pair(0, 0));
    EXPECT_TRUE(items[0]->IsFocused());
    EXPECT_FALSE(items[2]->IsFocused());

    // From 0 down now lands on 2, and up from 2 lands on 0: the disabled entry is passed over in
    // both directions.
    items[1]->SetEnabled(false);
    EXPECT_TRUE(view->OnNavigate(0, 1));
    EXPECT_EQ(view->GetFocusIndex(0), 2);
    EXPECT_TRUE(view->OnNavigate(0, 0));
    EXPECT_EQ(view->GetFocusIndex(0), 0);

    // Without wrap and edge answer, down from the last stays and answers false.
    view->SetViewFlag(KyMenuItemView::kViewWrap, false);
    view->SetFocusIndex(0, 2);
    EXPECT_FALSE(view->OnNavigate(0, 1));
    EXPECT_EQ(view->GetFocusIndex(0), 2);
    view->Destroy();
}

TEST_F(KyMenuItemViewTest, GridOfFiveInThreeColumnsWraps)
{
    KyMenuItemViewGrid* grid = new KyMenuItemViewGrid(300.0f, 200.0f);
    grid->m_layout = KyMenuItemViewGrid::kLayoutGrid;
    grid->m_columns = 3;
    grid->m_rows = 2;
    // The gaps are measured from one cell's position to the next and not between edges. Item 4 is
    // in column 1 of row 1, so it stands at (50, 40) whatever its size.
    grid->m_gapX = 50.0f;
    grid->m_gapY = 40.0f;
    std::vector<CountingItem*> items = KyMenuItemViewFill(grid, 5);
    EXPECT_FLOAT_EQ(items[4]->GetPosition().x, 50.0f);
    EXPECT_FLOAT_EQ(items[4]->GetPosition().y, 40.0f);

    struct Step
    {
        int32_t m_from;
        int32_t m_direction;
        int32_t m_to;
    };
    // The rows are 0 1 2 and 3 4. Up from 1 wraps to 4 in the same column, right from 4 runs past
    // the last item to 0, and left from 0 goes back to 4. Below 2 there is no item, so down from 2
    // comes round to 2 itself.
    const Step steps[] = {{1, 0, 4}, {4, 1, 1}, {4, 3, 0}, {0, 2, 4}, {3, 0, 0}, {2, 1, 2}};
    for (const Step& step : steps)
    {
        grid->SetFocusIndex(0, step.m_from);
        grid->OnNavigate(0, step.m_direction);
        EXPECT_EQ(grid->GetFocusIndex(0), step.m_to) << step.m_from << " dir " << step.m_direction;
        EXPECT_TRUE(items[step.m_to]->IsFocused());
    }
    grid->Destroy();
}

TEST_F(KyMenuItemViewTest, ColumnLayoutPlacesItemsDownwards)
{
    KyMenuItemViewGrid* grid = new KyMenuItemViewGrid(200.0f, 300.0f);
    CountingItem* first = new CountingItem("", 40.0f, 20.0f);
    CountingItem* second = new CountingItem("", 40.0f, 30.0f);
    grid->AddItem(first);
    grid->AddItem(second);
    // Positions are item centres. The first item, 20 high at 15, ends at 25; the second, 30 high,
    // starts at 28, which puts its centre at 43 and leaves the gap of 3. Across, both the view's
    // width of 200 and the item are halved, so x is 100.
    EXPECT_FLOAT_EQ(first->GetPosition().y, 15.0f);
    EXPECT_FLOAT_EQ(first->GetPosition().x, 100.0f);
    const float firstBottom = first->GetPosition().y + 10.0f;
    const float secondTop = second->GetPosition().y - 15.0f;
    EXPECT_FLOAT_EQ(secondTop - firstBottom, 3.0f);
    grid->Destroy();
}

TEST_F(KyMenuItemViewTest, EntryDirectionChoosesTheEntryItem)
{
    KyMenuItemView* view = new KyMenuItemView(100.0f, 100.0f);
    std::vector<CountingItem*> items = KyMenuItemViewFill(view, 3);
    view->SetFocusIndex(0, 1);
    view->RemoveFocusUser(0);
    // Entering sideways keeps the remembered index 1. Entering upwards starts at the last entry,
    // and entering downwards at the first. The user is taken out before each entry so that it
    // counts as a new one.
    view->AddFocusUser(0, 2);
    EXPECT_EQ(view->GetFocusIndex(0), 1);
    view->RemoveFocusUser(0);
    view->AddFocusUser(0, 0);
    EXPECT_EQ(view->GetFocusIndex(0), 2);
    view->RemoveFocusUser(0);
    view->AddFocusUser(0, 1);
    EXPECT_EQ(view->GetFocusIndex(0), 0);
    // A view without enabled entries refuses navigation and counts as disabled.
    for (CountingItem* item : items)
        item->SetEnabled(false);
    EXPECT_FALSE(view->IsEnabled());
    EXPECT_FALSE(view->OnNavigate(0, 1));
    view->Destroy();
}

TEST_F(KyMenuItemViewTest, PerUserFocusMovesEachUserAlone)
{
    KyMenuItemView* view = new KyMenuItemView(100.0f, 100.0f);
    view->SetPerUserFocus(true);
    view->SetViewFlag(KyMenuItemView::kViewWrap, true);
    std::vector<CountingItem*> items = KyMenuItemViewFill(view, 3);
    // User 1 starts on the same item as user 0 and then steps away, so item 0 has to lose one
    // user's focus and keep the other's.
    view->SetFocusIndex(1, 0);
    view->OnNavigate(1, 1);
    EXPECT_EQ(view->GetFocusIndex(0), 0);
    EXPECT_EQ(view->GetFocusIndex(1), 1);
    EXPECT_TRUE(items[0]->IsFocusedBy(0));
    EXPECT_FALSE(items[0]->IsFocusedBy(1));
    EXPECT_TRUE(items[1]->IsFocusedBy(1));
    // Users outside 0-9 read and write the shared slot only and never another user's.
    view->StoreFocusIndex(-1, 2);
    view->StoreFocusIndex(10, 2);
    EXPECT_EQ(view->GetFocusIndex(0), 0);
    EXPECT_EQ(view->GetFocusIndex(1), 1);
    // User 9 is the last with a slot of its own; what is stored there must not show up for users
    // outside the range.
    view->StoreFocusIndex(9, 2);
    for (int32_t user : {-1, 10, -1000, 1000})
    {
        EXPECT_EQ(view->GetFocusIndex(user), 0) << user;
        EXPECT_EQ(view->GetFocusedItem(user), items[0]) << user;
    }
    view->Destroy();
}

TEST_F(KyMenuItemViewTest, FocusNeighbourReachesTheLastItem)
{
    KyMenuItemView* view = new KyMenuItemView(100.0f, 100.0f);
    std::vector<CountingItem*> items = KyMenuItemViewFill(view, 3);
    // From the first item the only other candidates lie after it.
    EXPECT_TRUE(KyMenuUtils::FocusNeighbourItem(items[0], 0));
    EXPECT_EQ(view->GetFocusIndex(0), 1);
    items[1]->SetEnabled(false);
    // The search starts from the item passed in and not from the focused one, which is item 1 by
    // now. With that one disabled it goes on to item 2.
    EXPECT_TRUE(KyMenuUtils::FocusNeighbourItem(items[0], 0));
    EXPECT_EQ(view->GetFocusIndex(0), 2);
    EXPECT_TRUE(items[2]->IsFocused());
    items[2]->SetEnabled(false);
    EXPECT_FALSE(KyMenuUtils::FocusNeighbourItem(items[0], 0));
    // Item 0 is the only enabled entry left, so it is found here although it was no neighbour of
    // itself above.
    EXPECT_TRUE(KyMenuUtils::FocusFirstEnabledItem(view, 0));
    EXPECT_EQ(view->GetFocusIndex(0), 0);
    view->Destroy();
}

TEST_F(KyMenuItemViewTest, FindByNameAndReplayOfAnInteraction)
{
    KyMenuItemView* view = new KyMenuItemView(100.0f, 100.0f);
    view->SetName("Menu");
    KyMenuItemView* inner = new KyMenuItemView(50.0f, 50.0f);
    CountingItem* deep = new CountingItem("deep");
    inner->AddItem(deep);
    view->AddItem(inner);
    EXPECT_EQ(view->FindItemByName("deep"), deep);
    EXPECT_EQ(view->FindItemByName("Menu"), view);
    EXPECT_EQ(view->FindItemByName("none"), nullptr);

    // The record starts with two name fields of 64 bytes, the menu's and then the item's. Byte 136
    // holds the kind of interaction and byte 137 the direction, while the user is passed beside
    // it.
    uint8_t body[140] = {};
    std::memcpy(body, "Menu", 4);
    std::memcpy(body + 64, "deep", 4);
    body[136] = KyMenuItem::kInteractNavigate;
    body[137] = 3;
    deep->m_navigateAnswer = true;
    EXPECT_TRUE(view->OnMenuItemInteraction(2, body));
    EXPECT_EQ(deep->m_lastUser, 2);
    EXPECT_EQ(deep->m_lastDirection, 3);
    // Kind 12 is not replayed, even though both names are still found.
    body[136] = 12;
    EXPECT_FALSE(view->OnMenuItemInteraction(2, body));

    // An unknown name is logged; a name filling its whole field is cut, not overrun.
    std::memset(body + 64, 'q', 64);
    EXPECT_FALSE(view->OnMenuItemInteraction(2, body));
    EXPECT_EQ(m_log.Count("Could not find menu item \"" + std::string(63, 'q') + "\" in menu \"Menu\""), 1);
    view->Destroy();
}

TEST_F(KyMenuItemViewTest, ClearingTheChildrenEmptiesTheFocusList)
{
    KyMenuItemView* view = new KyMenuItemView(100.0f, 100.0f);
    view->SetViewFlag(KyMenuItemView::kViewWrap, true);
    KyMenuItemViewFill(view, 3);
    view->ClearChildItems();
    // Releases the removed items for good, so the checks below run when a leftover entry in the
    // focus list would point at nothing.
    KyEntityMgr::GetInstance()->ReleasePendingEntities();
    EXPECT_EQ(view->GetFocusListCount(), 0);
    EXPECT_EQ(view->GetFocusedItem(0), nullptr);
    EXPECT_FALSE(view->OnNavigate(0, 1));
    EXPECT_FALSE(view->OnAcceptSelection(0));
    view->Destroy();
}
