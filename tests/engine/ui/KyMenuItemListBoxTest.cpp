/*
 * Checks a list box that lays rows out in one or more columns, keeps one of them selected, and
 * scrolls so that the selection can be seen. MakeList builds a list and keeps plain pointers to
 * its rows, so a test can look at a row after acting on the list. Scrolling has two values: a
 * target offset that input changes at once, and a displayed offset that follows it tick by tick.
 * The direction codes passed to OnNavigate are 1 for down, 2 for left and 3 for right.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/ui/KyMenuFontTestSupport.h"
#include "engine/ui/KyMenuItemFactory.h"
#include "engine/ui/KyMenuItemListBox.h"
#include "engine/ui/KyMenuItemVideo.h"
#include "engine/ui/KyMenuItemListBoxItem.h"
#include "tests/engine/ui/KyMenuTestSupport.h"

namespace
{
KyBounds2D KyListBoxTestView(float width, float height)
{
    KyBounds2D view;
    view.m_right = width;
    view.m_bottom = height;
    view.m_valid = true;
    return view;
}

class KyMenuItemListBoxTest : public KyMenuTest::MenuFixture
{
protected:
    // A list box of view 200 x height with count rows of rowHeight each.
    KyMenuItemListBox* MakeList(int32_t count, float height = 100.0f, float rowHeight = 20.0f)
    {
        m_list = new KyMenuItemListBox(KyListBoxTestView(200.0f, height));
        for (int32_t i = 0; i < count; ++i)
        {
            KyMenuItemListBoxItem* row = new KyMenuItemListBoxItem();
            row->SetHeight(rowHeight);
            // Rows are appended, so a test that builds a second list must clear m_rows first or
            // its indices will point at the old rows.
            m_rows.push_back(row);
            EXPECT_TRUE(m_list->AddItem(row));
        }
        return m_list.Get();
    }
    void TearDown() override
    {
        // Some tests replace the list or build it through the factory, so whatever m_list holds at
        // the end is destroyed here, before the fonts are released.
        if (m_list)
            m_list->Destroy();
        m_list = nullptr;
        KyMenuTestFonts::Release();
        MenuFixture::TearDown();
    }
    // Static so that it can serve as a plain callback; self is the fixture pointer given to
    // SetScrollListener.
    static void CountScroll(void* self) { ++static_cast<KyMenuItemListBoxTest*>(self)->m_scrollNotes; }

    KySmartPointer<KyMenuItemListBox> m_list;
    std::vector<KyMenuItemListBoxItem*> m_rows;
    int32_t m_scrollNotes = 0;
};

TEST_F(KyMenuItemListBoxTest, FirstRowIsSelectedAndFittingContentIsCentred)
{
    KyMenuItemListBox* list = MakeList(3);
    // A null row is refused, and the selection stays on the first row that was added.
    EXPECT_FALSE(list->AddItem(nullptr));
    EXPECT_EQ(list->GetSelectedIndex(), 0);
    EXPECT_TRUE(m_rows[0]->IsSelected());
    EXPECT_FALSE(m_rows[1]->IsSelected());
    // 60 units of rows in a 100-unit view: the target centres them.
    EXPECT_FLOAT_EQ(list->GetScrollOffset(), -20.0f);
    float x = 1.0f;
    float y = 0.0f;
    ASSERT_TRUE(list->GetRowContentPosition(2, x, y));
    EXPECT_FLOAT_EQ(x, 0.0f);
    // The position is the middle of the row in content units: two rows of 20 above it plus half of
    // its own height. The scroll offset of -20 is not part of it.
    EXPECT_FLOAT_EQ(y, 50.0f);

    list->SetCenterWhenFits(false);
    // Without centring, 60 units in a view of 100 leave no range to scroll, so 30 is clamped to 0.
    list->SetScrollOffset(30.0f);
    EXPECT_FLOAT_EQ(list->GetScrollOffset(), 0.0f);
}

TEST_F(KyMenuItemListBoxTest, GridNavigationDownWithAndWithoutWrap)
{
    struct Case
    {
        bool wrap;
        int32_t from;
        int32_t to;
    };
    // 7 rows in 3 columns: 2 whole lines, so the wrap modulus is 6.
    const Case cases[] = {{false, 3, 6}, {false, 4, 4}, {true, 4, 1}, {true, 3, 0}, {false, 6, 6}};
    for (const Case& c : cases)
    {
        // The previous case's list is destroyed before MakeList replaces it, and m_rows is cleared
        // because its pointers belong to that list.
        if (m_list)
            m_list->Destroy();
        m_rows.clear();
        KyMenuItemListBox* list = MakeList(7, 400.0f);
        list->SetColumns(3, 50.0f);
        list->SetFlag(KyMenuItemListBox::kFlagWrap, c.wrap);
        list->SelectItem(m_rows[size_t(c.from)], false);
        ASSERT_EQ(list->GetSelectedIndex(), c.from);
        EXPECT_TRUE(list->OnNavigate(0, 1));
        EXPECT_EQ(list->GetSelectedIndex(), c.to) << "wrap " << c.wrap << " from " << c.from;
        EXPECT_TRUE(m_rows[size_t(c.to)]->IsSelected());
        if (c.to != c.from)
        {
            EXPECT_FALSE(m_rows[size_t(c.from)]->IsSelected());
        }
    }
}

TEST_F(KyMenuItemListBoxTest, LeftAndRightStopAtTheColumnEdges)
{
    KyMenuItemListBox* list = MakeList(5, 400.0f);
    list->SetColumns(3, 50.0f);
    list->OnNavigate(0, 2);
    EXPECT_EQ(list->GetSelectedIndex(), 0);
    list->OnNavigate(0, 3);
    list->OnNavigate(0, 3);
    EXPECT_EQ(list->GetSelectedIndex(), 2);
    list->OnNavigate(0, 3);
    EXPECT_EQ(list->GetSelectedIndex(), 2);
    // Row 4 is the middle column of the second line, which holds only rows 3 and 4.
    list->SelectItem(m_rows[4], false);
    list->OnNavigate(0, 3);  // the last row: nothing to its right
    EXPECT_EQ(list->GetSelectedIndex(), 4);
    list->OnNavigate(0, 2);
    EXPECT_EQ(list->GetSelectedIndex(), 3);
}

TEST_F(KyMenuItemListBoxTest, ColumnCountIsClampedToTheTables)
{
    KyMenuItemListBox* list = MakeList(0);
    // Zero columns becomes 1 and 1000 becomes 32, so later divisions by the column count never
    // meet 0.
    list->SetColumns(0, 10.0f);
    EXPECT_EQ(list->GetColumnCount(), 1u);
    list->SetColumns(1000, 10.0f);
    EXPECT_EQ(list->GetColumnCount(), 32u);
    for (int32_t i = 0; i < 40; ++i)
    {
        KyMenuItemListBoxItem* row = new KyMenuItemListBoxItem();
        row->SetHeight(10.0f);
        list->AddItem(row);
    }
    float x = 0.0f;
    float y = 0.0f;
    // With 32 columns, row 33 is in column 1 of the second line: one row of 10 above it plus half
    // of its own height gives 15.
    ASSERT_TRUE(list->GetRowContentPosition(33, x, y));
    EXPECT_FLOAT_EQ(y, 15.0f);  // second line of column 1
    // One line down from row 0 is row 32, which shows that navigation uses the clamped count and
    // not 1000.
    EXPECT_TRUE(list->OnNavigate(0, 1));
    EXPECT_EQ(list->GetSelectedIndex(), 32);
}

TEST_F(KyMenuItemListBoxTest, RemovingARowKeepsTheSelectedRow)
{
    KyMenuItemListBox* list = MakeList(4);
    list->SelectItem(m_rows[2], false);
    KyMenuItemListBoxItem* selected = list->GetSelectedItem();
    // The row before the selected one goes away, so the index must drop from 2 to 1 for the
    // selection to stay on the same row.
    list->RemoveItemAt(0);
    EXPECT_EQ(list->GetSelectedItem(), selected);
    EXPECT_EQ(list->GetSelectedIndex(), 1);
    list->RemoveItemAt(1);  // the selected row itself: the next row takes over
    EXPECT_EQ(list->GetSelectedItem(), m_rows[3]);
    EXPECT_TRUE(m_rows[3]->IsSelected());
    // An index past the end is ignored: two of the four rows were removed and two are left.
    list->RemoveItemAt(5);
    EXPECT_EQ(list->GetItemCount(), 2u);
}

TEST_F(KyMenuItemListBoxTest, ScrollingClampsEasesAndCullsRows)
{
    KyMenuItemListBox* list = MakeList(10);  // 200 units of rows in a 100-unit view
    list->SetScrollListener(this, &CountScroll);
    EXPECT_TRUE(list->OnScroll(0, -1.0f));  // one step of 100 down
    EXPECT_FLOAT_EQ(list->GetScrollOffset(), 100.0f);
    EXPECT_EQ(m_scrollNotes, 1);
    list->OnScroll(0, -1.0f);
    EXPECT_FLOAT_EQ(list->GetScrollOffset(), 100.0f);  // the range ends at 200 - 100
    // Each tick closes a quarter of the gap, so the first goes from 0 to 25. The step is given as
    // 0 s, which shows that the easing counts ticks and not time.
    list->Tick(0.0f);
    EXPECT_FLOAT_EQ(list->GetDisplayedOffset(), 25.0f);
    for (int32_t i = 0; i < 60; ++i)
        list->Tick(0.0f);
    EXPECT_FLOAT_EQ(list->GetDisplayedOffset(), 100.0f);
    // Visibility is decided here from the displayed offset, so the easing has to finish first. The
    // window then covers 100 to 200, and row 3 ends at 80, outside it.
    list->PlaceRowsForRender(1.0f);
    EXPECT_FALSE(m_rows[0]->IsVisible());
    EXPECT_FALSE(m_rows[3]->IsVisible());
    EXPECT_TRUE(m_rows[4]->IsVisible());  // ends exactly at the window's top edge
    EXPECT_TRUE(m_rows[9]->IsVisible());
    EXPECT_TRUE(m_rows[9]->IsVisible());

    // With scrolling switched off the input is still reported as handled, but the offset does not
    // move.
    list->SetFlag(KyMenuItemListBox::kFlagScrollEnabled, false);
    EXPECT_TRUE(list->OnScroll(0, 1.0f));
    EXPECT_FLOAT_EQ(list->GetScrollOffset(), 100.0f);
}

TEST_F(KyMenuItemListBoxTest, NavigatingDownScrollsTheSelectionIntoView)
{
    KyMenuItemListBox* list = MakeList(10);
    for (int32_t i = 0; i < 6; ++i)
        list->OnNavigate(0, 1);
    EXPECT_EQ(list->GetSelectedIndex(), 6);
    // Row 6 spans 120-140; the window of 100 must end at 140.
    EXPECT_FLOAT_EQ(list->GetScrollOffset(), 40.0f);
}

TEST_F(KyMenuItemListBoxTest, ScrollOnlyModeHasNoSelection)
{
    KyMenuItemListBox* list = MakeList(1);
    // Turning the mode on also takes the selection away from the row that got it when it was
    // added.
    list->SetScrollOnly(true);
    EXPECT_EQ(list->GetSelectedIndex(), -1);
    EXPECT_FALSE(m_rows[0]->IsSelected());
    EXPECT_FALSE(list->SelectItem(m_rows[0], true));
    EXPECT_TRUE(list->OnNavigate(0, 0));
}

TEST_F(KyMenuItemListBoxTest, ResetSelectionWithNoEnabledRowShowsTheLastRow)
{
    KyMenuItemListBox* list = MakeList(10);
    for (KyMenuItemListBoxItem* row : m_rows)
        row->SetEnabled(false);
    // With no row to select, the index becomes -1 and the list goes to the end of its range, 200 -
    // 100 = 100.
    list->ResetSelection();
    EXPECT_EQ(list->GetSelectedIndex(), -1);
    EXPECT_FLOAT_EQ(list->GetScrollOffset(), 100.0f);
}

TEST_F(KyMenuItemListBoxTest, TheScrollBarExtentFollowsTheList)
{
    KyMenuItemListBox* list = MakeList(10);
    KyMenuItemListBox::ScrollExtent extent = list->GetScrollBarExtent();
    EXPECT_FLOAT_EQ(extent.m_total, 200.0f);
    EXPECT_FLOAT_EQ(extent.m_visible, 100.0f);
    // The position is the middle of the visible part: offset 0 plus half of 100. At offset 100 it
    // is 150.
    EXPECT_FLOAT_EQ(extent.m_position, 50.0f);
    list->SetScrollOffset(100.0f);
    EXPECT_FLOAT_EQ(list->GetScrollBarExtent().m_position, 150.0f);
    // The bar gives a fraction of the scroll range, not of the content: 0.5 x (200 - 100) = 50.
    list->SetScrollFromBar(0.5f);
    EXPECT_FLOAT_EQ(list->GetScrollOffset(), 50.0f);
    // A step is 100 units, so going up from 50 would end at -50 and is clamped to 0.
    list->ScrollStepUp();
    EXPECT_FLOAT_EQ(list->GetScrollOffset(), 0.0f);
    // Without clipping the extent reports a total of 0.
    list->SetClipping(false);
    EXPECT_FLOAT_EQ(list->GetScrollBarExtent().m_total, 0.0f);
}

TEST_F(KyMenuItemListBoxTest, TheFactoryPlacesTheNewWidgets)
{
    m_list = KyMenuItemFactory::CreateListBox(KyListBoxTestView(50.0f, 60.0f), 30.0f, 40.0f, false);
    EXPECT_FLOAT_EQ(m_list->GetPosition().x, 30.0f);
    EXPECT_FLOAT_EQ(m_list->GetHeight(), 60.0f);
    KySmartPointer<KyMenuItemVideo> video(KyMenuItemFactory::CreateVideo(5.0f, 6.0f, 64.0f, 32.0f, "v", "s"));
    EXPECT_FLOAT_EQ(static_cast<KyDisplayNodeObject*>(video.Get())->GetPosition().y, 6.0f);
    EXPECT_FLOAT_EQ(video->GetWidth(), 64.0f);
    // The video is not held by m_list, so TearDown would not destroy it.
    video->Destroy();
}

TEST_F(KyMenuItemListBoxTest, TextRowsAreYellowWhenSelected)
{
    KyMenuItemListBox* list = MakeList(0);
    KyMenuItemTextListBoxItem* first = new KyMenuItemTextListBoxItem();
    KyMenuItemTextListBoxItem* second = new KyMenuItemTextListBoxItem();
    first->SetText("one");
    // The first row added becomes the selected one, so it alone turns yellow and the second stays
    // white.
    list->AddItem(first);
    list->AddItem(second);
    EXPECT_EQ(first->GetTextColour(), 0xFFFF00FFu);
    EXPECT_EQ(second->GetTextColour(), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(first->GetHeight(), 16.0f);  // no font loaded: margins only
    EXPECT_STREQ(first->GetText(), "one");
}
}  // namespace
