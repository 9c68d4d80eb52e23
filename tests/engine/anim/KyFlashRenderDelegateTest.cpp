/*
 * Checks how a render delegate, a display-list character that calls a user callback, attaches to a
 * movie clip and draws. SetTarget() makes the delegate the clip's only child: the clip's list
 * holds a reference to it, and the delegate remembers the clip as its owner. The tests break that
 * two-way link from both ends, by moving, detaching, releasing the clip first or destroying the
 * delegate first. The last one draws a small clip tree through a null render context while
 * Record() notes the state in force.
 */
#include "engine/anim/KyFlashRenderDelegate.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/render/KyNullRenderContext.h"
#include "tests/engine/anim/KyAnimTestSupport.h"

namespace
{
using KyFlashRenderDelegateTest = KyAnimTest;

// What a render callback saw in force when it was called.
struct Seen
{
    KyFlashRenderDelegate* m_delegate;
    KyFlashMatrix m_matrix;
    KyColorTransform m_colour;
};

// The object pointer is the test's own vector, handed over in SetRenderCallback(). Matrix and
// colour are copied here because the context drops them again once the draw is over.
void Record(void* object, KyRenderer*, KyRenderContext* context, KyFlashRenderDelegate* delegate)
{
    static_cast<std::vector<Seen>*>(object)->push_back(
        {delegate, context->GetTransform(), context->GetColorTransform()});
}

class RenderDelegateClipTest : public KyAnimTest
{
protected:
    // A clip instance whose first frame places two graphics, playing.
    KyFlashMovieClip* ClipWithTwoGraphics()
    {
        // Both graphics have to be defined before the sprite that places them, since a placement
        // of an unknown character is ignored.
        DefineGraphic(3);
        DefineGraphic(4);
        KySwfTagWriter w;
        w.PlaceObject(PlaceAt(1, 3)).PlaceObject(PlaceAt(2, 4)).ShowFrame().End();
        KyFlashMovieClip* clip = Instance(DefineSprite(5, 1, w.m_bytes));
        clip->StepFrame();
        clip->SetPlaying(true);
        return clip;
    }
};

TEST_F(RenderDelegateClipTest, SetTargetReplacesTheClipsContentAndStopsIt)
{
    KyFlashMovieClip* clip = ClipWithTwoGraphics();
    ASSERT_EQ(Children(clip).size(), 2u);
    KyFlashCharacter* graphic = Children(clip)[0];
    ASSERT_EQ(graphic->GetRefCount(), 1);
    ASSERT_TRUE(clip->IsPlaying());
    // Cleared by hand so that the check after SetTarget() proves the call sets the flag again.
    clip->m_flags &= uint8_t(~KyFlashCharacter::kFlagDrawable);

    KyFlashRenderDelegate delegate;
    EXPECT_NE(delegate.m_flags & KyFlashCharacter::kFlagDrawable, 0);
    EXPECT_EQ(delegate.GetRenderFunction(), nullptr);
    EXPECT_EQ(delegate.GetOwnerClip(), nullptr);

    EXPECT_TRUE(delegate.SetTarget(clip));
    EXPECT_EQ(Children(clip), (std::vector<KyFlashCharacter*>{&delegate}));
    EXPECT_EQ(graphic->GetRefCount(), 0);  // back in its pool
    EXPECT_EQ(delegate.GetRefCount(), 1);  // the display list's reference
    EXPECT_EQ(delegate.GetOwnerClip(), clip);
    EXPECT_EQ(delegate.m_frameStamp, 1);
    EXPECT_NE(delegate.m_flags & KyFlashCharacter::kFlagDrawable, 0);
    EXPECT_FALSE(clip->IsPlaying());
    EXPECT_NE(clip->m_flags & KyFlashCharacter::kFlagDrawable, 0);

    // The clip it already belongs to: nothing happens.
    EXPECT_FALSE(delegate.SetTarget(clip));
    EXPECT_EQ(Children(clip).size(), 1u);
    EXPECT_EQ(delegate.GetRefCount(), 1);
    // A stopped clip no longer brings its own content back.
    clip->StepFrame();
    EXPECT_EQ(Children(clip), (std::vector<KyFlashCharacter*>{&delegate}));
}

TEST_F(RenderDelegateClipTest, MovingAndDetachingLeaveNoMemberBehind)
{
    KyFlashMovieClip* first = ClipWithTwoGraphics();
    // A second instance of definition 5, which ClipWithTwoGraphics() left in the parser.
    KyFlashMovieClip* second = Instance(static_cast<KyFlashMovieClip*>(m_parser->GetCharacter(5)));
    KyFlashRenderDelegate delegate;
    ASSERT_TRUE(delegate.SetTarget(first));
    EXPECT_TRUE(delegate.SetTarget(second));
    EXPECT_TRUE(Children(first).empty());
    EXPECT_EQ(Children(second), (std::vector<KyFlashCharacter*>{&delegate}));
    EXPECT_EQ(delegate.GetRefCount(), 1);
    EXPECT_EQ(delegate.m_frameStamp, 1);

    // Detaching returns false although it changes something: the result tells whether the delegate
    // was newly attached to a clip.
    EXPECT_FALSE(delegate.SetTarget(nullptr));
    EXPECT_TRUE(Children(second).empty());
    EXPECT_EQ(delegate.GetOwnerClip(), nullptr);
    EXPECT_EQ(delegate.GetRefCount(), 0);
    EXPECT_FALSE(delegate.SetTarget(nullptr));
}

TEST_F(KyFlashRenderDelegateTest, TheOwnerLettingGoClearsTheOwnerSoDestructionIsSafe)
{
    KyFlashObjectAllocator* pools = KyFlashObjectAllocator::GetInstance();
    // The clip goes back to its pool while the delegate is its member.
    {
        KyFlashRenderableMovieClip* clip = pools->AcquireMovieClip(nullptr, 0);
        KyFlashRenderDelegate delegate;
        ASSERT_TRUE(delegate.SetTarget(clip));
        // Drops the only reference while the delegate is still in scope, so the owner pointer has
        // to be cleared from the clip's side.
        clip->Release();
        EXPECT_EQ(delegate.GetOwnerClip(), nullptr);
        EXPECT_EQ(delegate.GetRefCount(), 0);
        // Reattaching to the recycled clip works as for any other clip.
        KyFlashRenderableMovieClip* again = pools->AcquireMovieClip(nullptr, 0);
        EXPECT_TRUE(delegate.SetTarget(again));
        delegate.SetTarget(nullptr);
        again->Release();
    }
    // A second delegate takes the clip: the first is dropped from it.
    {
        KyFlashRenderableMovieClip* clip = pools->AcquireMovieClip(nullptr, 0);
        KyFlashRenderDelegate first;
        KyFlashRenderDelegate second;
        ASSERT_TRUE(first.SetTarget(clip));
        ASSERT_TRUE(second.SetTarget(clip));
        EXPECT_EQ(first.GetOwnerClip(), nullptr);
        EXPECT_EQ(Children(clip), (std::vector<KyFlashCharacter*>{&second}));
        clip->Release();
    }
    // The delegate dies first: it leaves the clip's list.
    {
        KyFlashRenderableMovieClip* clip = pools->AcquireMovieClip(nullptr, 0);
        {
            // The inner scope makes the destructor run while the clip is still alive.
            KyFlashRenderDelegate delegate;
            ASSERT_TRUE(delegate.SetTarget(clip));
        }
        EXPECT_TRUE(Children(clip).empty());
        clip->Release();
    }
}

TEST_F(KyFlashRenderDelegateTest, DrawCallsTheCallbackUnderTheClipsMatrixAndColour)
{
    KyFlashObjectAllocator* pools = KyFlashObjectAllocator::GetInstance();
    KyFlashRenderableMovieClip* root = pools->AcquireMovieClip(nullptr, 0);
    KyFlashRenderableMovieClip* holder = pools->AcquireMovieClip(nullptr, 0);
    holder->m_depth = 1;
    holder->SetParent(root);
    holder->m_matrix = KyFlashMatrixOps::Identity();
    // Scales are percentages, so 200 means twice the size and the identity matrix holds 100.
    holder->m_matrix.m_scaleX = 200.0f;
    holder->m_matrix.m_translateX = 30.0f;
    holder->m_matrix.m_translateY = 40.0f;
    KyFlashCXformTerms terms;
    // The multiplier is taken over 255: 51 / 255 gives the 0.2 expected below.
    terms.m_alphaMul = 51;
    ASSERT_TRUE(holder->SetCXform(terms));
    root->GetDisplayList().Insert(holder, false);
    // The root's display list now holds its own reference, so the test gives up the one it
    // acquired and the holder lives on through the root.
    holder->Release();

    std::vector<Seen> seen;
    KyFlashRenderDelegate delegate;
    ASSERT_TRUE(delegate.SetTarget(holder));
    KyNullRenderContext context;

    // Without a callback nothing is drawn and nothing culled.
    EXPECT_FALSE(root->Draw(nullptr, &context));
    EXPECT_EQ(context.GetDrawCount(), 0u);

    delegate.SetRenderCallback(&seen, &Record);
    EXPECT_FALSE(root->Draw(nullptr, &context));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].m_delegate, &delegate);
    EXPECT_FLOAT_EQ(seen[0].m_matrix.m_scaleX, 200.0f);
    EXPECT_FLOAT_EQ(seen[0].m_matrix.m_translateX, 30.0f);
    EXPECT_FLOAT_EQ(seen[0].m_matrix.m_translateY, 40.0f);
    EXPECT_FLOAT_EQ(seen[0].m_colour.m_multiply[3], 0.2f);
    // Both stacks are back at their start, so drawing popped what it pushed.
    EXPECT_EQ(context.GetTransformTop(), 0);
    EXPECT_EQ(context.GetColorTransformDepth(), 0);

    // A delegate the list let go is not drawn.
    holder->GetDisplayList().Clear();
    seen.clear();
    root->Draw(nullptr, &context);
    EXPECT_TRUE(seen.empty());
    root->Release();
}
}  // namespace
