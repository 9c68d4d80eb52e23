// The chat's window: its shipped frame clip and caption, the slide, the
// wheel, the frame spring, the stencil states and the drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyRenderTarget.h"
#include "engine/render/KyStencilState.h"
#include "engine/resource/KyLocalizationResourceReader.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemTextInput.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/render/PlatformDirectX.h"
#include "platform/gfx/PlatformGfxNullSystem.h"
#include "tests/engine/render/KyScreenFontTestSupport.h"
#include "tests/engine/ui/KyMenuFontTestSupport.h"
#include "tests/game/mission/chat/KyTextChatTestSupport.h"

namespace
{
// Also writes down the stencil state and colour each draw was made with.
class StencilRecordingContext : public KyRecordingRenderContext
{
public:
    struct Draw
    {
        bool mesh;
        int32_t stencil;
        float red;
        float alpha;
    };
    // The base class records the quad itself. The state is read from the context during the call,
    // because a later draw may have changed it by the time a test looks.
    void DrawQuad(const Math::KyVector3& p0, const Math::KyVector3& p1, const Math::KyVector3& p2,
                  const Math::KyVector3& p3, const Math::KyVector2& uv0, const Math::KyVector2& uv1,
                  const Math::KyVector2& uv2, const Math::KyVector2& uv3) override
    {
        KyRecordingRenderContext::DrawQuad(p0, p1, p2, p3, uv0, uv1, uv2, uv3);
        m_draws.push_back({false, GetStencilStateIndex(), GetColorTransform().m_multiply[0],
                           GetColorTransform().m_multiply[3]});
    }
    // The mesh flag is the one difference from a quad's record; the drawing test uses it to leave
    // meshes out of its count of text draws.
    void DrawMesh(PlatformVertexBuffer* vertices, PlatformIndexBuffer* indices) override
    {
        KyRecordingRenderContext::DrawMesh(vertices, indices);
        m_draws.push_back({true, GetStencilStateIndex(), GetColorTransform().m_multiply[0],
                           GetColorTransform().m_multiply[3]});
    }
    std::vector<Draw> m_draws;
};

class KyTextChatWindowTest : public KyTextChatTest::ChatFixture
{
protected:
    void SetUp() override
    {
        // The dispatcher is created before the chat and destroyed after it, so it exists for the
        // chat's whole life. TearDown undoes the steps in reverse, with the test fonts released
        // between the two.
        KyInputDispatcher::GetInstance();
        ChatFixture::SetUp();
    }
    void TearDown() override
    {
        ChatFixture::TearDown();
        KyMenuTestFonts::Release();
        KyInputDispatcher::DestroyInstance();
    }
    // A line from the remote player, shown at once.
    void Line(const char* text)
    {
        // A new line waits for its validation, so adding it is not enough: AnswerAll with the
        // default result 0 lets it through to the window.
        m_chat->AddLine(&m_remote, text);
        AnswerAll();
    }
    void Tick(float seconds, float step = 0.05f)
    {
        // Runs whole steps: 0.2 seconds at 0.05 gives four updates. The small tolerance keeps
        // rounding in t from adding a fifth when the sum lands just below the end.
        for (float t = 0.0f; t < seconds - 1e-4f; t += step)
            m_chat->Update(step);
    }
    // Compares the view with the end positions the chat itself works out, so the check holds for
    // whatever size the clip has.
    void ExpectAt(bool open)
    {
        float x = 0.0f;
        float y = 0.0f;
        if (open)
            m_chat->GetOpenPosition(x, y);
        else
            m_chat->GetHiddenPosition(x, y);
        EXPECT_FLOAT_EQ(m_chat->GetRootView()->GetPosition().x, x);
        EXPECT_FLOAT_EQ(m_chat->GetRootView()->GetPosition().y, y);
    }
};

TEST_F(KyTextChatWindowTest, StencilStatesWriteClearAndTestBitValueTwo)
{
    struct Expected
    {
        const char* name;
        uint32_t pass;
        uint8_t reference;
        uint8_t writeMask;
        uint32_t compare;
    };
    // The three states share bit 0x02 of the stencil. The first replaces it with 1, the second
    // with 0, and the write mask 0x02 leaves the other bits alone. The third writes nothing and
    // passes where the stored value masked with 0x02 equals 0x02.
    const Expected cases[] = {
        {"ChatStencilStateWriteStencil", kStencilOpReplace, 0x02, 0x02, kCompareAlways},
        {"ChatStencilStateClearStencil", kStencilOpReplace, 0x00, 0x02, kCompareAlways},
        {"ChatStencilStateTestStencil", kStencilOpKeep, 0x02, 0x00, kCompareEqual},
    };
    // The index serves both the table and the chat's own list of states, so the rows must stay in
    // the order write, clear, test.
    for (int32_t i = 0; i < 3; ++i)
    {
        const int32_t index = m_renderer.GetStencilStateIndexById(KyHash::Compute(cases[i].name));
        ASSERT_GE(index, 0) << cases[i].name;
        EXPECT_EQ(m_chat->GetStencilStateIndex(i), index);
        const KyStencilState* state = m_renderer.GetStencilState(index, KyStencilState::kMaskStateNone);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->m_enable, 1);
        EXPECT_EQ(state->m_failOperation, uint32_t(kStencilOpKeep));
        EXPECT_EQ(state->m_passOperation, cases[i].pass) << cases[i].name;
        EXPECT_EQ(state->m_reference, cases[i].reference) << cases[i].name;
        EXPECT_EQ(state->m_readMask, 0x02);
        EXPECT_EQ(state->m_writeMask, cases[i].writeMask) << cases[i].name;
        EXPECT_EQ(state->m_compareFunction, cases[i].compare) << cases[i].name;
    }
    // A second chat on the same renderer finds the same states.
    KyTextChat again(&m_session, &m_preferences, &m_users, &m_renderer);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(again.GetStencilStateIndex(i), m_chat->GetStencilStateIndex(i));
}

TEST_F(KyTextChatWindowTest, TheShippedBoxClipMeasuresTheWindowAndTheCaptionShips)
{
    ASSERT_TRUE(KyMovieClipHandle::IsExportedClip("ui.chatbox"));
    KyMovieClipObject* box = m_chat->GetBoxClip().Get();
    ASSERT_NE(box, nullptr);
    for (const char* child : {"top", "bottom", "back", "log_pos", "input_pos"})
        EXPECT_TRUE(box->GetChildByName(child).IsValid()) << child;
    ASSERT_GT(box->GetFrameCount(), 2);
    // Frames count from 1, so the frame count is also the number of the last frame. The height is
    // taken there, where the clip is tallest, and the clip is put back on frame 1.
    box->GotoAndStop(box->GetFrameCount(), false);
    const float tall = box->GetHeight();
    box->GotoAndStop(1, false);
    EXPECT_LT(box->GetHeight(), tall) << "the frames grow";
    const KyBounds2D& rect = m_chat->GetBoxRect();
    EXPECT_FLOAT_EQ(rect.m_bottom - rect.m_top, tall + 50.0f);
    float x = 0.0f;
    float y = 0.0f;
    m_chat->GetOpenPosition(x, y);
    // With a clip 200 tall and a bottom edge at 700, the rectangle is 250 high and starts at 450.
    // The open position is 700 - 100 - 50 = 550, half a clip below the top, which leaves the extra
    // 50 underneath.
    EXPECT_FLOAT_EQ(y, rect.m_bottom - tall / 2 - 50.0f);

    KyLocalizationResourceReader::Install();
    // The language is global, so it is saved here and put back at the end for later tests. The
    // table has to be loaded before OpenInput, after which the label is read.
    const uint32_t saved = KyLocalizationUtils::GetLanguageId();
    KyLocalizationUtils::SetLanguageId(0);
    KyLocalizationManager::GetInstance()->LoadLanguageTable();
    m_chat->OpenInput();
    EXPECT_STREQ(m_chat->GetLabel()->GetText(), "Say:");
    KyLocalizationUtils::SetLanguageId(saved);
    KyLocalizationManager::DestroyInstance();
}

TEST_F(KyTextChatWindowTest, SlidesInOverPointFourSecondsStaysFiveAndSlidesOut)
{
    EXPECT_EQ(m_chat->GetWindowState(), KyTextChat::kHidden);
    Line("hello");
    EXPECT_EQ(m_chat->GetWindowState(), KyTextChat::kOpening);
    EXPECT_EQ(m_chat->GetShownLines(), 1);
    float openX = 0.0f, openY = 0.0f, hiddenX = 0.0f, hiddenY = 0.0f;
    m_chat->GetOpenPosition(openX, openY);
    m_chat->GetHiddenPosition(hiddenX, hiddenY);
    // Four steps make half of the 0.4 second slide. The expected share fits a cubic ease out: 1 -
    // (1 - 0.5)^3 = 0.875.
    Tick(0.2f);
    // Eased out: seven eighths of the way at half the time.
    EXPECT_NEAR(m_chat->GetRootView()->GetPosition().y, hiddenY + (openY - hiddenY) * 0.875f, 1e-3f);
    // Seven steps, 0.35 seconds, are still short of the end; the eighth completes the slide and
    // starts the five seconds in full.
    Tick(0.15f);
    EXPECT_EQ(m_chat->GetWindowState(), KyTextChat::kOpening);
    Tick(0.05f);
    ASSERT_EQ(m_chat->GetWindowState(), KyTextChat::kOpen);
    ExpectAt(true);
    EXPECT_FLOAT_EQ(m_chat->GetTimer(), 5.0f);
    Tick(4.9f);
    EXPECT_EQ(m_chat->GetWindowState(), KyTextChat::kOpen);
    Tick(0.1f);
    ASSERT_EQ(m_chat->GetWindowState(), KyTextChat::kClosing);
    // The way out fits the mirrored curve, 0.5^3 = 0.125, so the window leaves slowly and speeds
    // up.
    Tick(0.2f);
    // Eased in: one eighth of the way down at half the time.
    EXPECT_NEAR(m_chat->GetRootView()->GetPosition().y, openY + (hiddenY - openY) * 0.125f, 1e-3f);
    Tick(0.2f);
    EXPECT_EQ(m_chat->GetWindowState(), KyTextChat::kHidden);
    ExpectAt(false);
    // The window reaches its hidden position and state first. The view's visibility and the shown
    // line count are checked after one further update in that state.
    Tick(0.05f);
    EXPECT_FALSE(m_chat->GetRootView()->IsVisible());
    EXPECT_EQ(m_chat->GetShownLines(), 0);
}

TEST_F(KyTextChatWindowTest, NeverClosesWhileEditingAndANewLineReversesAClosingSlide)
{
    Line("one");
    Tick(0.4f);
    // About three of the five seconds are left after this, so a timer that restarted or ran on
    // during the 20 seconds of typing would show up in the comparison with left.
    Tick(2.0f);
    m_chat->OpenInput();
    ASSERT_TRUE(m_chat->IsInputActive());
    const float left = m_chat->GetTimer();
    Tick(20.0f);
    EXPECT_EQ(m_chat->GetWindowState(), KyTextChat::kOpen);
    EXPECT_FLOAT_EQ(m_chat->GetTimer(), left) << "the keep-open time stands while the user types";
    m_chat->GetTextInput()->EndEditing();
    // Stops one step short of the remaining time. The two steps that follow leave room for
    // rounding in the countdown, so closing is certain to have begun.
    Tick(left - 0.05f);
    EXPECT_EQ(m_chat->GetWindowState(), KyTextChat::kOpen);
    Tick(0.1f);
    ASSERT_EQ(m_chat->GetWindowState(), KyTextChat::kClosing);
    Tick(0.2f);
    const float midway = m_chat->GetRootView()->GetPosition().y;
    Line("two");
    EXPECT_EQ(m_chat->GetWindowState(), KyTextChat::kOpening);
    // An update of zero seconds places the view for the new slide without moving it on. A slide
    // that began at the hidden position would jump here.
    m_chat->Update(0.0f);
    EXPECT_FLOAT_EQ(m_chat->GetRootView()->GetPosition().y, midway) << "it slides up from where it stood";
    Tick(0.4f);
    EXPECT_EQ(m_chat->GetWindowState(), KyTextChat::kOpen);
    ExpectAt(true);
}

TEST_F(KyTextChatWindowTest, TheWheelScrollsTenPerUnitWithinTheRowsAndOnlyWhileOpen)
{
    KyScreenFontWriter writer = KyMenuTestFonts::Writer();
    ASSERT_TRUE(KyMenuTestFonts::Install(writer));
    Line("A");
    m_chat->ApplyWheel(1.0f);
    EXPECT_FLOAT_EQ(m_chat->GetScrollOffset(), 0.0f) << "nothing while opening";
    Tick(0.4f);
    ASSERT_EQ(m_chat->GetWindowState(), KyTextChat::kOpen);
    m_chat->ApplyWheel(1.0f);
    EXPECT_FLOAT_EQ(m_chat->GetScrollOffset(), 0.0f) << "one row does not fill the log";

    // With the first line this makes 41 rows, enough to overflow the log. The second that follows
    // is well inside the five the window stays open, which matters because the wheel does nothing
    // in other states.
    for (int i = 0; i < 40; ++i)
        Line("AB AB AB");
    Tick(1.0f);
    const float rows = m_chat->SumRowHeights(0);
    // The scroll limit is what the rows take beyond the visible part, which is the list height
    // less 40. Rows of 600 in a list of 200 give 600 - 160 = 440. The check above 30 ensures that
    // the next step of 20 is not cut off by the limit.
    const float range = rows - (m_chat->GetListHeight() - 40.0f);
    ASSERT_GT(range, 30.0f);
    m_chat->ApplyWheel(2.0f);
    EXPECT_FLOAT_EQ(m_chat->GetScrollOffset(), 20.0f);
    EXPECT_TRUE(m_chat->IsScrolled());
    EXPECT_FLOAT_EQ(m_chat->GetTimer(), 5.0f);
    EXPECT_EQ(m_chat->GetShownLines(), 5);
    // Five units down would give 20 - 50 = -30, so the offset stops at 0; the huge turn after it
    // stops at the upper limit in the same way.
    m_chat->ApplyWheel(-5.0f);
    EXPECT_FLOAT_EQ(m_chat->GetScrollOffset(), 0.0f);
    m_chat->ApplyWheel(10000.0f);
    EXPECT_FLOAT_EQ(m_chat->GetScrollOffset(), range);
}

TEST_F(KyTextChatWindowTest, TheFrameGrowsWithTheRowsAndReturnsToFrameOne)
{
    KyScreenFontWriter writer = KyMenuTestFonts::Writer();
    ASSERT_TRUE(KyMenuTestFonts::Install(writer));
    for (int i = 0; i < 5; ++i)
        Line("AB");
    // The slide takes 0.4 seconds, so the window has been open for about a second and the frame
    // has had time to move. The test checks bounds and not an exact frame, since that depends on
    // the row heights.
    Tick(1.5f);
    KyMovieClipObject* box = m_chat->GetBoxClip().Get();
    ASSERT_NE(box, nullptr);
    EXPECT_GT(box->GetCurrentFrame(), 1) << "the frame opens for the rows";
    EXPECT_LE(box->GetCurrentFrame(), box->GetFrameCount());
    // Together with the 1.5 seconds before, this is more than the 5.8 that opening, staying and
    // closing take.
    Tick(6.0f);
    EXPECT_EQ(m_chat->GetWindowState(), KyTextChat::kHidden);
    EXPECT_EQ(box->GetCurrentFrame(), 1);
}

// The frame goes through the render target at 127/255; without a target
// (a lost device) nothing is drawn.
TEST_F(KyTextChatWindowTest, DrawsTheFrameThroughItsTargetAtHalfStrength)
{
    PlatformDirectX::Create(new PlatformGfxNullSystem());
    PlatformDirectX::SetPresentParameters(32, 32, true, 0, false, PlatformAntialiasingMode{0, 0});
    ASSERT_TRUE(PlatformDirectX::CreateDevice(nullptr, 0, PlatformDirectX::GetPresentParameters()));
    // The fixture built the chat before this device existed, so the target is created by hand
    // here.
    m_chat->CreateRenderTarget();
    ASSERT_TRUE(m_chat->HasRenderTarget());
    KyScreenFontWriter writer = KyMenuTestFonts::Writer();
    ASSERT_TRUE(KyMenuTestFonts::Install(writer));
    StencilRecordingContext context;
    Line("AB");
    Tick(0.4f);
    m_chat->Render(&m_renderer, &context);
    const KyBounds2D& rect = m_chat->GetBoxRect();
    bool composite = false;
    for (const KyRecordingRenderContext::Quad& quad : context.m_quads)
    {
        // The composite is picked out among the quads by its left and bottom edges, which must
        // equal the window rectangle exactly. The flag makes the test fail if no quad matches, as
        // the checks in the loop would then not run.
        if (quad.m_p[0].x != rect.m_left || quad.m_p[2].y != rect.m_bottom)
            continue;
        composite = true;
        EXPECT_NEAR(quad.m_colour.m_multiply[3], 127.0f / 255.0f, 1e-5f);
        EXPECT_FLOAT_EQ(quad.m_p[0].z, 100.0f);
    }
    EXPECT_TRUE(composite);
    // The mask passes leave no colour; the log's text is drawn at full
    // strength through the test state.
    int32_t writes = 0;
    int32_t clears = 0;
    int32_t text = 0;
    for (const StencilRecordingContext::Draw& draw : context.m_draws)
    {
        // Slot 0 sets the mask bit and slot 1 clears it. Both multiply colour and alpha by 0, so
        // these draws change the stencil and leave the picture as it was.
        if (draw.stencil == m_chat->GetStencilStateIndex(0) || draw.stencil == m_chat->GetStencilStateIndex(1))
        {
            (draw.stencil == m_chat->GetStencilStateIndex(0) ? writes : clears) += 1;
            EXPECT_FLOAT_EQ(draw.alpha, 0.0f);
            EXPECT_FLOAT_EQ(draw.red, 0.0f);
        }
        else if (draw.stencil == m_chat->GetStencilStateIndex(2) && !draw.mesh)
        {
            // An alpha of 1 here shows that the frame's 127/255 is not carried over to the text.
            ++text;
            EXPECT_FLOAT_EQ(draw.alpha, 1.0f);
        }
    }
    EXPECT_GT(writes, 0);
    EXPECT_GT(clears, 0);
    EXPECT_GT(text, 0);
    m_chat->ReleaseRenderTarget();
    KyRecordingRenderContext empty;
    m_chat->Render(&m_renderer, &empty);
    EXPECT_TRUE(empty.m_quads.empty());
    // The chat must go before the device it drew with. TearDown resets the pointer again, which
    // does nothing once it is empty.
    m_chat.reset();
    PlatformDirectX::Destroy();
}
}  // namespace
