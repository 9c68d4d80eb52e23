/*
 * Checks the geometry of a list's scroll bar against a movie clip built in memory, with one frame
 * that gives the thumb and one that gives the track. The list binds the bar through SetScrollBar,
 * the bar's Tick turns list height and scroll offset into thumb length and centre, and the result
 * is read back both from the bar and from the clip's scale and position. A tap travels the other
 * way, from the list to the bar and back into the scroll offset.
 */
#include "engine/ui/KyMenuItemVerticalScrollBar.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/anim/KyFlashGraphic.h"
#include "engine/input/KyInputDispatcher.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyMenuItemListBoxItem.h"
#include "tests/engine/ui/KyMenuTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"

namespace
{
// A bar clip: frame 1 a thumb 10 x 20, the last frame a track 10 x 200, both
// from y = 0; placed at the origin of the root clip "barroot".
class KyMenuItemVerticalScrollBarTest : public KyMenuTest::MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        m_clips.Init();
        // Built from the inside out: the two boxes, then sprite 60 that places them on its frames,
        // then root 70 that holds it as "bar".
        DefineBox(50, 10.0f, 20.0f);
        DefineBox(51, 10.0f, 200.0f);
        m_clips.Sprite(60, 2, {{50, "thumb", 0.0f, 0.0f, 1, 2}, {51, "track", 0.0f, 0.0f, 2, 0}});
        m_clips.Sprite(70, 1, {{60, "bar"}});
        m_clips.Export("barroot", 70);
        KyMovieClipHandle::NewMovieClip(m_handle, "barroot");
        ASSERT_NE(m_handle.Get(), nullptr);
        m_bar = m_handle.Get()->GetChildByName("bar");
        ASSERT_TRUE(m_bar.IsValid());
    }
    void TearDown() override
    {
        // The users of the clip go before its definitions: first the list, then the handle, then
        // the entities and nodes still waiting for release, and the builder with its parser last.
        if (m_list)
            m_list->Destroy();
        m_list = nullptr;
        m_handle.Release();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyMovieClipObject::ProcessFinishedNodes();
        m_clips.Shutdown();
        MenuFixture::TearDown();
    }
    // A graphic whose bounds run from (0, 0) to (width, height).
    void DefineBox(uint16_t id, float width, float height)
    {
        KySwfTagWriter w;
        std::vector<uint8_t> body;
        KySwfTagWriter::U16(body, id);
        // The shape tag holds nothing but its id, so it brings no bounds of its own; they are
        // written into the graphic once the parser has registered it.
        w.Tag(2, body);
        w.End();
        KyFlashRenderableMovieClip* scratch = KyFlashObjectAllocator::GetInstance()->AcquireMovieClip(nullptr, 0);
        scratch->SetDefinition(m_clips.m_parser.get(), 999, 1);
        scratch->CopyTimeline(w.m_bytes.data(), uint32_t(w.m_bytes.size()));
        m_clips.m_parser->SetDefining(true);
        while (scratch->ReadNextTag(0) != 0)
        {
        }
        m_clips.m_parser->SetDefining(false);
        scratch->Release();
        KyFlashGraphic* graphic = static_cast<KyFlashGraphic*>(m_clips.m_parser->GetCharacter(id));
        ASSERT_NE(graphic, nullptr);
        graphic->m_xMax = width;
        graphic->m_yMax = height;
    }
    KyMenuItemListBox* MakeList(int32_t rows)
    {
        KyBounds2D view;
        view.m_right = 100.0f;
        view.m_bottom = 100.0f;
        view.m_valid = true;
        m_list = new KyMenuItemListBox(view);
        for (int32_t i = 0; i < rows; ++i)
        {
            KyMenuItemListBoxItem* row = new KyMenuItemListBoxItem();
            row->SetHeight(20.0f);
            m_list->AddItem(row);
        }
        m_list->SetScrollBar(m_bar);
        return m_list.Get();
    }

    KyClipTestBuilder m_clips;
    KyMovieClipHandle m_handle;
    KyMovieClipRef m_bar;
    KySmartPointer<KyMenuItemListBox> m_list;
};

TEST_F(KyMenuItemVerticalScrollBarTest, TheThumbShowsTheVisibleShareOfTheList)
{
    // Half the rows are visible, so the thumb takes half of the 200-unit track. Its artwork is 20
    // high, and 100 / 20 gives a scale of 500 percent.
    KyMenuItemListBox* list = MakeList(10);  // 200 units of rows, 100 visible
    KyMenuItemVerticalScrollBar* bar = list->GetScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsBound());
    EXPECT_FLOAT_EQ(bar->GetTrackTop(), 0.0f);
    EXPECT_FLOAT_EQ(bar->GetTrackBottom(), 200.0f);
    bar->Tick(0.0f);
    EXPECT_FLOAT_EQ(bar->GetThumbLength(), 100.0f);
    EXPECT_FLOAT_EQ(bar->GetThumbCentre(), 50.0f);
    EXPECT_NEAR(m_bar.GetScaleY(), 500.0f, 0.5f);
    EXPECT_FLOAT_EQ(m_bar.GetY(), 50.0f);
}

TEST_F(KyMenuItemVerticalScrollBarTest, AListThatFitsGetsAThumbAsLongAsTheTrack)
{
    // Three rows make 60 units in a view of 100. The visible share is capped at the whole, so the
    // thumb fills the track, and 200 / 20 gives 1000 percent.
    KyMenuItemVerticalScrollBar* bar = MakeList(3)->GetScrollBar();
    bar->Tick(0.0f);
    EXPECT_FLOAT_EQ(bar->GetThumbLength(), 200.0f);
    EXPECT_FLOAT_EQ(bar->GetThumbCentre(), 100.0f);
    EXPECT_NEAR(m_bar.GetScaleY(), 1000.0f, 0.5f);
}

TEST_F(KyMenuItemVerticalScrollBarTest, ATapAboveTheThumbStepsTheListUp)
{
    KyMenuItemListBox* list = MakeList(10);
    list->SetScrollStep(25.0f);
    // 100 is the furthest offset, 200 units of rows less 100 visible, so the thumb covers 100 to
    // 200 and a tap at y 20 lies above it.
    list->SetScrollOffset(100.0f);
    KyMenuItemVerticalScrollBar* bar = list->GetScrollBar();
    bar->Tick(0.0f);
    EXPECT_FLOAT_EQ(bar->GetThumbCentre(), 150.0f);
    KyInputEvent tap;
    tap.m_type = KyInputEvent::kTypeTap;
    tap.m_x = 5.0f;
    tap.m_y = 20.0f;
    EXPECT_TRUE(list->OnGestureTapLeft(0, tap));
    EXPECT_FLOAT_EQ(list->GetScrollOffset(), 75.0f);
    // The bar is asked directly here, because x 50 is beside the 10-wide track but still inside
    // the list's own view.
    tap.m_x = 50.0f;  // beside the track
    EXPECT_FALSE(bar->OnGestureTapLeft(0, tap));
}
}  // namespace
