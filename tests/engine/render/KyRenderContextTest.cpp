/*
 * Checks KyRenderContext at the edges of its state stacks: which value is in force, what is logged
 * when a push or pop is refused, and when a change is marked dirty or applied again. AllStacks
 * lists the stacks that share one refusal rule as rows of lambdas and expected messages, and a
 * single test runs them all through the same cycle. Cameras, palettes, masks, colour transforms
 * and text state follow rules of their own and have separate tests. Counters in the null context
 * show whether a change was really applied.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/KyEngineTestSupport.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "engine/render/KyNullRenderContext.h"
#include "engine/render/KyRenderer.h"

namespace
{
// GoogleTest builds a new fixture object for each test, so a test may leave m_context's stacks
// full. Static state is not reset by this.
class KyRenderContextTest : public ::testing::Test
{
protected:
    // The log manager is a singleton shared by the whole test program, so all 64 channel bits are
    // switched on before each test. The tests count messages exactly, and a closed channel could
    // hide one.
    void SetUp() override { KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~uint64_t(0)); }

    KyNullRenderContext m_context;
};

// One bounded stack of the context, driven through its public operations.
struct StackCase
{
    const char* name;
    // Counts the base entry too, so capacity - 1 pushes fit: with 5, the values 1 to 4 are
    // accepted and a fifth push is refused.
    int32_t capacity;
    const char* pushFunction;
    const char* overflow;
    const char* popFunction;  // null: the stack has no pop
    const char* underflow;
    std::function<void(KyRenderContext&, int32_t)> push;
    // Empty when the row gives nullptr, so it must be tested before the call: calling an empty
    // std::function throws std::bad_function_call.
    std::function<void(KyRenderContext&)> pop;
    std::function<int32_t(const KyRenderContext&)> top;  // the value in force
};

// The index stacks name themselves in their messages, while blend mode, render type, scissor and
// viewport share the same two texts and differ only in the function name. A further stack needs
// just a row here, provided its base value reads as 0 and a refused push leaves it unchanged.
std::vector<StackCase> AllStacks()
{
    return {
        {"depth", 8, "KyRenderContext::PushDepthStateIndex", "Depth state index stack overflow",
         "KyRenderContext::PopDepthStateIndex", "Depth state index stack underflow",
         [](KyRenderContext& c, int32_t v) { c.PushDepthStateIndex(v); },
         [](KyRenderContext& c) { c.PopDepthStateIndex(); },
         [](const KyRenderContext& c) { return c.GetDepthStateIndex(); }},
        {"alpha test", 8, "KyRenderContext::PushAlphaTestStateIndex", "Alpha test state index stack overflow",
         "KyRenderContext::PopAlphaTestStateIndex", "Alpha test state index stack underflow",
         [](KyRenderContext& c, int32_t v) { c.PushAlphaTestStateIndex(v); },
         [](KyRenderContext& c) { c.PopAlphaTestStateIndex(); },
         [](const KyRenderContext& c) { return c.GetAlphaTestStateIndex(); }},
        {"stencil", 8, "KyRenderContext::PushStencilStateIndex", "Stencil state index stack overflow",
         "KyRenderContext::PopStencilStateIndex", "Stencil state index stack underflow",
         [](KyRenderContext& c, int32_t v) { c.PushStencilStateIndex(v); },
         [](KyRenderContext& c) { c.PopStencilStateIndex(); },
         [](const KyRenderContext& c) { return c.GetStencilStateIndex(); }},
        {"colour write", 5, "KyRenderContext::PushColorWriteStateIndex", "Color write state index stack overflow",
         nullptr, nullptr, [](KyRenderContext& c, int32_t v) { c.PushColorWriteStateIndex(v); }, nullptr,
         [](const KyRenderContext& c) { return c.GetColorWriteStateIndex(); }},
        {"blend mode", 32, "KyRenderContext::PushColorBlendMode", "Stack overflow",
         "KyRenderContext::PopColorBlendMode", "stack underflow",
         [](KyRenderContext& c, int32_t v) { c.PushColorBlendMode(v); },
         [](KyRenderContext& c) { c.PopColorBlendMode(); },
         [](const KyRenderContext& c) { return c.GetColorBlendMode(); }},
        {"render type", 5, "KyRenderContext::PushRenderType", "Stack overflow", "KyRenderContext::PopRenderType",
         "stack underflow", [](KyRenderContext& c, int32_t v) { c.PushRenderType(uint8_t(v)); },
         [](KyRenderContext& c) { c.PopRenderType(); },
         [](const KyRenderContext& c) { return int32_t(c.GetRenderType()); }},
        {"scissor", 5, "KyRenderContext::PushScissorState", "Stack overflow", "KyRenderContext::PopScissorState",
         "stack underflow",
         [](KyRenderContext& c, int32_t v) {
             KyScissorState s;
             s.m_enable = 1;
             s.m_x = v;
             c.PushScissorState(s);
         },
         [](KyRenderContext& c) { c.PopScissorState(); },
         [](const KyRenderContext& c) { return c.GetScissorState().m_x; }},
        {"viewport", 5, "KyRenderContext::PushViewport", "Stack overflow", "KyRenderContext::PopViewport",
         "stack underflow",
         [](KyRenderContext& c, int32_t v) {
             KyViewport vp;
             vp.m_width = uint32_t(v);
             c.PushViewport(vp);
         },
         [](KyRenderContext& c) { c.PopViewport(); },
         [](const KyRenderContext& c) { return int32_t(c.GetViewport().m_width); }},
    };
}

// A camera of another kind than orthographic.
class OtherCamera : public KyCameraBase
{
public:
    void Update(float) override {}
    void SavePreviousState() override {}
    // Computes no matrix and only clears the dirty bit; the cast turns the int that ~ produces
    // back into uint8_t.
    void UpdateMatrices() override { m_flags &= uint8_t(~kFlagMatrixDirty); }
    void GetBounds(float& left, float& right, float& top, float& bottom) const override
    {
        left = top = 0.0f;
        right = bottom = 10.0f;
    }
    void GetBoundsWithMargin(float& left, float& right, float& top, float& bottom, float) const override
    {
        GetBounds(left, right, top, bottom);
    }
    void SetSize(float, float) override {}
};
}  // namespace

// Takes each stack from its base to full and, where it can pop, back again. With capacity 8, 1 to
// 7 go in, 99 is refused with 7 still in force, the next pop gives 6 and six more give 0. A
// refused push must not move the position, or that first pop would show 7 again.
TEST_F(KyRenderContextTest, EveryBoundedStackRefusesOverflowAndUnderflowWithItsMessage)
{
    for (const StackCase& stack : AllStacks())
    {
        // Each row gets its own context, since the colour write stack has no pop and could not be
        // emptied for another round.
        KyNullRenderContext context;
        KyCapturingLogListener log;
        EXPECT_EQ(stack.top(context), 0) << stack.name;
        if (stack.pop)
        {
            stack.pop(context);
            // ASSERT rather than EXPECT, because the checks below read m_lines[0], which does not
            // exist if nothing was logged.
            ASSERT_EQ(log.m_lines.size(), 1u) << stack.name;
            EXPECT_EQ(log.m_lines[0].level, kLogError);
            EXPECT_EQ(log.m_lines[0].channel, "Default");
            EXPECT_EQ(log.m_lines[0].function, stack.popFunction);
            EXPECT_EQ(log.m_lines[0].text, stack.underflow);
            EXPECT_EQ(stack.top(context), 0) << stack.name;
            log.m_lines.clear();
        }
        // Values 1 .. capacity - 1 fit above the base entry.
        for (int32_t v = 1; v < stack.capacity; ++v)
            stack.push(context, v);
        EXPECT_TRUE(log.m_lines.empty()) << stack.name;
        EXPECT_EQ(stack.top(context), stack.capacity - 1) << stack.name;
        stack.push(context, 99);
        ASSERT_EQ(log.m_lines.size(), 1u) << stack.name;
        EXPECT_EQ(log.m_lines[0].function, stack.pushFunction);
        EXPECT_EQ(log.m_lines[0].text, stack.overflow);
        EXPECT_EQ(stack.top(context), stack.capacity - 1) << stack.name;
        if (stack.pop)
        {
            stack.pop(context);
            EXPECT_EQ(stack.top(context), stack.capacity - 2) << stack.name;
            // One of the capacity - 1 entries is already off, so capacity - 2 pops remain: three
            // for a capacity of 5.
            for (int32_t v = 1; v < stack.capacity - 1; ++v)
                stack.pop(context);
            EXPECT_EQ(stack.top(context), 0) << stack.name;
            EXPECT_EQ(log.m_lines.size(), 1u) << stack.name;
        }
    }
}

// Both flags start out set, so they are cleared first; only then does a set flag prove that an
// operation changed something. A refused pop leaves them alone, and a viewport push marks the
// viewport without touching the scissor flag.
TEST_F(KyRenderContextTest, ScissorAndViewportChangesMarkThemDirtyButFailuresDoNot)
{
    EXPECT_TRUE(m_context.IsViewportDirty());
    EXPECT_TRUE(m_context.IsScissorDirty());
    m_context.SetViewportDirty(false);
    m_context.SetScissorDirty(false);
    {
        KyCapturingLogListener log;
        m_context.PopViewport();
        m_context.PopScissorState();
        EXPECT_EQ(log.Count("stack underflow"), 2);
    }
    EXPECT_FALSE(m_context.IsViewportDirty());
    EXPECT_FALSE(m_context.IsScissorDirty());

    KyViewport viewport;
    viewport.m_width = 640;
    m_context.PushViewport(viewport);
    EXPECT_TRUE(m_context.IsViewportDirty());
    EXPECT_FALSE(m_context.IsScissorDirty());
    m_context.SetViewportDirty(false);
    m_context.PopViewport();
    EXPECT_TRUE(m_context.IsViewportDirty());
    EXPECT_EQ(m_context.GetViewport().m_width, 0u);
}

// What counts is the mode before and after an operation, not the stack position. From the base up
// the modes are 0, 0, 2, 2, and only two changes are applied: when 2 comes in and when 0 comes
// back. Without the second, mode 2 would stay in use after its pushes were undone.
TEST_F(KyRenderContextTest, ABlendModeIsAppliedOnlyWhenTheModeInForceChanges)
{
    m_context.PushColorBlendMode(0);  // the base's mode
    EXPECT_EQ(m_context.GetAppliedBlendModeCount(), 0u);
    m_context.PushColorBlendMode(2);
    EXPECT_EQ(m_context.GetAppliedBlendModeCount(), 1u);
    EXPECT_EQ(m_context.GetLastAppliedBlendMode(), 2);
    m_context.PushColorBlendMode(2);
    EXPECT_EQ(m_context.GetAppliedBlendModeCount(), 1u);
    m_context.PopColorBlendMode();  // 2 -> 2
    EXPECT_EQ(m_context.GetAppliedBlendModeCount(), 1u);
    m_context.PopColorBlendMode();  // 2 -> 0
    EXPECT_EQ(m_context.GetAppliedBlendModeCount(), 2u);
    EXPECT_EQ(m_context.GetLastAppliedBlendMode(), 0);
    {
        KyCapturingLogListener log;
        m_context.PopColorBlendMode();  // 0 -> the base's 0
        EXPECT_TRUE(log.m_lines.empty());
        m_context.PopColorBlendMode();  // the base is never popped
        EXPECT_EQ(log.Count("stack underflow"), 1);
    }
    EXPECT_EQ(m_context.GetAppliedBlendModeCount(), 2u);
}

// The depth counter moves on refused pushes and pops too, so a caller can pop after each push
// without asking whether it was accepted. The stack has entries 0 to 7: at counter 8 entry 7 stays
// current, and below 0 entry 0 does.
TEST_F(KyRenderContextTest, TheCameraCounterMovesPastTheStackSoThatPushesAndPopsBalance)
{
    m_context.SetActive(true);
    ASSERT_TRUE(m_context.InitScreenCamera(1280, 720));
    EXPECT_EQ(m_context.GetCurrentCamera(), m_context.GetScreenCamera());
    // The index equals the stack entry; entry 0 belongs to the screen camera, so cameras[0] is
    // never pushed.
    KyCameraOrthographic cameras[8];
    for (int32_t i = 1; i <= 7; ++i)
    {
        // Different positions, 100 to 700, let the applied matrix show which camera it came from.
        cameras[i].SetPosition(float(i) * 100.0f, 0.0f);
        m_context.PushCamera(&cameras[i]);
    }
    EXPECT_EQ(m_context.GetCameraDepth(), 7);
    const uint32_t applied = m_context.GetAppliedCameraCount();

    KyCameraOrthographic extra;
    {
        KyCapturingLogListener log;
        m_context.PushCamera(&extra);
        ASSERT_EQ(log.m_lines.size(), 1u);
        EXPECT_EQ(log.m_lines[0].function, "KyRenderContext::PushCamera");
        EXPECT_EQ(log.m_lines[0].text, "Stack overflow");
    }
    EXPECT_EQ(m_context.GetCameraDepth(), 8);
    EXPECT_EQ(m_context.GetAppliedCameraCount(), applied);
    EXPECT_EQ(m_context.GetCurrentCamera(), &cameras[7]);

    // The pop balances the failed push and applies entry 7 again.
    m_context.PopCamera();
    EXPECT_EQ(m_context.GetCameraDepth(), 7);
    EXPECT_EQ(m_context.GetAppliedCameraCount(), applied + 1);
    cameras[7].UpdateMatrices();
    EXPECT_EQ(m_context.GetLastAppliedCamera().m[3][0], cameras[7].GetMatrix().m[3][0]);

    for (int32_t i = 7; i > 0; --i)
        m_context.PopCamera();
    EXPECT_EQ(m_context.GetCurrentCamera(), m_context.GetScreenCamera());
    {
        KyCapturingLogListener log;
        m_context.PopCamera();
        EXPECT_EQ(log.Count("stack underflow"), 1);
        EXPECT_EQ(m_context.GetCameraDepth(), -1);
        // Entry 0 stays in use while the counter is negative.
        m_context.RefreshCurrentCamera();
        EXPECT_EQ(log.Count("no current camera"), 0);
        EXPECT_EQ(m_context.GetCurrentOrthographicCamera(), m_context.GetScreenCamera());
        // Pushes while the counter is below 0 only move it back.
        m_context.PopCamera();
        EXPECT_EQ(m_context.GetCameraDepth(), -2);
        const uint32_t before = m_context.GetAppliedCameraCount();
        // From -2 the push only reaches -1, still below the stack, so extra does not become the
        // current camera.
        m_context.PushCamera(&extra);
        EXPECT_EQ(m_context.GetCameraDepth(), -1);
        EXPECT_EQ(m_context.GetAppliedCameraCount(), before);
        EXPECT_EQ(m_context.GetCurrentCamera(), m_context.GetScreenCamera());
        EXPECT_EQ(log.Count("Stack overflow"), 0);
    }
}

// A push hands the camera the context's interpolation factor and leaves its matrices up to date,
// so no separate update is needed afterwards.
TEST_F(KyRenderContextTest, CamerasTakeTheTickFactorWhenTheyBecomeCurrent)
{
    {
        KyCapturingLogListener log;
        m_context.RefreshCurrentCamera();
        ASSERT_EQ(log.m_lines.size(), 1u);
        EXPECT_EQ(log.m_lines[0].level, kLogWarning);
        EXPECT_EQ(log.m_lines[0].text, "no current camera");
    }
    m_context.InitScreenCamera(1280, 720);
    KyCameraOrthographic* screen = m_context.GetScreenCamera();
    EXPECT_FLOAT_EQ(screen->GetViewWidth(), 1280.0f);
    // Half the screen size, (640, 360), is the centre, which puts the edges of the view at 0 and
    // 1280 across.
    EXPECT_FLOAT_EQ(screen->GetPositionX(), 640.0f);
    EXPECT_FLOAT_EQ(screen->GetPositionY(), 360.0f);
    EXPECT_NE(screen->GetFlags() & KyCameraBase::kFlagPreviousValid, 0);

    KyCameraOrthographic camera;
    // Must come before the move. Saved afterwards, the previous position would also be 10, and a
    // factor of 0.5 would give 10 instead of 5.
    camera.SavePreviousState();  // previous (0, 0)
    camera.SetPosition(10.0f, 0.0f);
    camera.UpdateMatrices();
    m_context.SetTickInterpolationFactor(0.5f);
    m_context.PushCamera(&camera);
    EXPECT_FLOAT_EQ(camera.GetInterpolationFactor(), 0.5f);
    EXPECT_FALSE(camera.IsDirty());
    // The applied matrix is centred halfway between the previous and current position.
    const Math::KyMatrix44& applied = m_context.GetLastAppliedCamera();
    // Halfway from 0 to 10 is 5, and a camera's centre maps to 0 in clip space, so transforming 5
    // has to give 0.
    EXPECT_NEAR(5.0f * applied.m[0][0] + applied.m[3][0], 0.0f, 1e-5f);

    OtherCamera other;
    m_context.PushCamera(&other);
    EXPECT_EQ(m_context.GetCurrentCamera(), &other);
    EXPECT_EQ(m_context.GetCurrentOrthographicCamera(), nullptr);

    m_context.SetScreenSize(640, 480);
    EXPECT_FLOAT_EQ(screen->GetViewHeight(), 480.0f);
    EXPECT_FLOAT_EQ(screen->GetPositionX(), 320.0f);
}

// A quad is rejected when all four corners lie strictly beyond the same edge. This errs towards
// drawing: a quad that misses the view near a corner may be kept, but a visible one is not
// dropped.
TEST_F(KyRenderContextTest, AQuadIsOutsideTheViewOnlyWhenAllCornersPassOneEdge)
{
    m_context.InitScreenCamera(100, 100);  // bounds 0 - 100 both ways
    using V = Math::KyVector3;
    struct Case
    {
        V p[4];
        bool outside;
    };
    // In the last two rows every corner is outside the view, but beyond different edges. The
    // diamond's corners lie left, above, right and below while its middle covers the centre.
    const Case cases[] = {
        {{V(101, 0, 0), V(150, 10, 0), V(120, 50, 0), V(101, 90, 0)}, true},    // right
        {{V(-1, 0, 0), V(-5, 10, 0), V(-20, 50, 0), V(-1, 90, 0)}, true},       // left
        {{V(10, 101, 0), V(20, 150, 0), V(30, 101, 0), V(40, 200, 0)}, true},   // below
        {{V(10, -1, 0), V(20, -50, 0), V(30, -1, 0), V(40, -2, 0)}, true},      // above
        {{V(100, 0, 0), V(150, 10, 0), V(120, 50, 0), V(101, 90, 0)}, false},   // one corner on the edge
        {{V(-10, -10, 0), V(110, -10, 0), V(110, 110, 0), V(-10, 110, 0)}, false},  // covers the view
        {{V(-10, 50, 0), V(50, -10, 0), V(110, 50, 0), V(50, 110, 0)}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_context.IsQuadOutsideView(c.p[0], c.p[1], c.p[2], c.p[3]), c.outside)
            << c.p[0].x << "," << c.p[0].y;
}

// Group 2 is pushed with 20 and then 21, so the lookup gives 21 until that pair is popped and 20
// afterwards. Unlike with cameras, a refused push is not counted: four pops empty the stack and a
// fifth is an underflow.
TEST_F(KyRenderContextTest, PalettesResolveToTheInnermostPairOfTheirGroup)
{
    m_context.PushPalette(1, 10);
    m_context.PushPalette(2, 20);
    m_context.PushPalette(3, 30);
    m_context.PushPalette(2, 21);
    {
        KyCapturingLogListener log;
        m_context.PushPalette(4, 40);
        ASSERT_EQ(log.m_lines.size(), 1u);
        EXPECT_EQ(log.m_lines[0].function, "KyRenderContext::PushPalette");
        EXPECT_EQ(log.m_lines[0].text, "Stack overflow");
    }
    EXPECT_EQ(m_context.GetPaletteCount(), 4u);
    EXPECT_EQ(m_context.FindPalette(2).m_paletteKey, 21u);
    EXPECT_EQ(m_context.FindPalette(1).m_paletteKey, 10u);
    m_context.PopPalette();
    EXPECT_EQ(m_context.FindPalette(2).m_paletteKey, 20u);

    // Unmatched groups fall back to the palette library's default, or nothing.
    KyPalettePair none = m_context.FindPalette(4);
    EXPECT_EQ(none.m_groupKey, 0u);
    EXPECT_EQ(none.m_paletteKey, 0u);
    KyRenderContext::SetDefaultPaletteResolver([](uint32_t group, KyPalettePair& pair) {
        if (group != 4)
            return false;
        pair.m_groupKey = 4;
        pair.m_paletteKey = 400;
        return true;
    });
    EXPECT_EQ(m_context.FindPalette(4).m_paletteKey, 400u);
    EXPECT_EQ(m_context.FindPalette(5).m_paletteKey, 0u);
    EXPECT_EQ(m_context.FindPalette(1).m_paletteKey, 10u);
    // The resolver is static and outlives the fixture; left in place, it would go on answering for
    // group 4 in later tests.
    KyRenderContext::SetDefaultPaletteResolver(nullptr);

    m_context.PopPalette();
    m_context.PopPalette();
    m_context.PopPalette();
    KyCapturingLogListener log;
    m_context.PopPalette();
    EXPECT_EQ(log.Count("stack underflow"), 1);
}

// Ids follow the number of pushes in the frame, not the depth, so a pop does not free an id.
// ids[i] comes from old counter i + 1: 1 and 63 are used as they are, 64 starts again at 1, 127 is
// held at 63 and 128 gives 1. Id 63 therefore comes twice in a row there.
TEST_F(KyRenderContextTest, MaskIdsComeFromTheRenderersCounterAndWrapPast63)
{
    KyRenderer renderer;
    KyRenderContext* context = renderer.GetRenderContext();
    renderer.BeginFrame(0.0f, 1.0f, 1.0f);
    std::vector<int> ids;
    for (int i = 0; i < 130; ++i)
    {
        context->PushMask(i);
        ids.push_back(context->GetActiveMaskId());
        // Popped in the same pass, since only three masks fit on the stack at once.
        context->PopMask();
    }
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[61], 62);
    EXPECT_EQ(ids[62], 63);
    EXPECT_EQ(ids[63], 1);
    EXPECT_EQ(ids[125], 63);  // 126th: old counter 126 -> 63
    EXPECT_EQ(ids[126], 63);  // 127th: old counter 127 -> min(64, 63)
    EXPECT_EQ(ids[127], 1);
    for (int id : ids)
        EXPECT_TRUE(id >= 1 && id <= 63) << id;

    // A new frame starts again at 1.
    renderer.EndFrame(0.0f);
    renderer.BeginFrame(0.0f, 1.0f, 1.0f);
    context->PushMask(0);
    EXPECT_EQ(context->GetActiveMaskId(), 1);
    context->PopMask();

    // Without a counter every mask gets id 0.
    m_context.PushMask(5);
    EXPECT_EQ(m_context.GetActiveMaskId(), 0);
    EXPECT_EQ(m_context.GetMask(1).m_clipDepth, 5);
}

// PushMask opens a mask whose shape is drawn next (Masker), EndMaskDefinition completes it for the
// content that follows (Maskee), and popping the last mask returns to None. The completed count
// stays behind the depth while a shape is open, and pops must not leave it above the depth.
TEST_F(KyRenderContextTest, TheMaskStateFollowsDefinitionsAndPops)
{
    EXPECT_EQ(m_context.GetMaskState(), KyStencilState::kMaskStateNone);
    m_context.PushMask(3);
    EXPECT_EQ(m_context.GetMaskState(), KyStencilState::kMaskStateMasker);
    EXPECT_TRUE(m_context.IsMaskChanged());
    m_context.SetMaskChanged(false);
    m_context.EndMaskDefinition();
    EXPECT_EQ(m_context.GetMaskState(), KyStencilState::kMaskStateMaskee);
    EXPECT_TRUE(m_context.IsMaskChanged());
    m_context.PushMask(7);
    EXPECT_EQ(m_context.GetCompletedMaskCount(), 1u);
    EXPECT_EQ(m_context.GetMaskState(), KyStencilState::kMaskStateMasker);
    m_context.EndMaskDefinition();
    EXPECT_EQ(m_context.GetMaskState(), KyStencilState::kMaskStateMaskee);
    m_context.SetMaskChanged(false);
    m_context.EndMaskDefinition();  // nothing left to complete
    EXPECT_FALSE(m_context.IsMaskChanged());
    m_context.PopMask();
    EXPECT_EQ(m_context.GetMaskDepth(), 1u);
    EXPECT_EQ(m_context.GetCompletedMaskCount(), 1u);
    EXPECT_EQ(m_context.GetMaskState(), KyStencilState::kMaskStateMaskee);

    // Popping a mask whose shape is still being drawn.
    m_context.PushMask(9);
    m_context.PopMask();
    EXPECT_EQ(m_context.GetCompletedMaskCount(), 1u);
    EXPECT_EQ(m_context.GetMaskState(), KyStencilState::kMaskStateMaskee);

    KyCapturingLogListener log;
    m_context.PushMask(10);
    m_context.PushMask(11);
    EXPECT_TRUE(log.m_lines.empty());
    m_context.PushMask(12);  // a fourth mask
    ASSERT_EQ(log.m_lines.size(), 1u);
    EXPECT_EQ(log.m_lines[0].function, "KyRenderContext::PushMask");
    EXPECT_EQ(log.m_lines[0].text, "Mask stack overflow");
    EXPECT_EQ(m_context.GetMaskDepth(), 3u);
    EXPECT_EQ(m_context.GetMask(3).m_clipDepth, 11);
    m_context.PopMask();
    m_context.PopMask();
    m_context.PopMask();
    EXPECT_EQ(m_context.GetMaskState(), KyStencilState::kMaskStateNone);
    EXPECT_EQ(m_context.GetCompletedMaskCount(), 0u);
    m_context.PopMask();
    EXPECT_EQ(log.Count("Mask stack underflow"), 1);
}

TEST_F(KyRenderContextTest, ColourTransformsCombineAndStopAtTheirLastEntry)
{
    KyColorTransform half;
    half.m_multiply[0] = 0.5f;
    ASSERT_TRUE(m_context.PushColorTransform(half, true));
    KyColorTransform tint;
    tint.m_multiply[0] = 0.5f;
    tint.m_add[1] = 0.25f;
    ASSERT_TRUE(m_context.PushColorTransform(tint, false));
    EXPECT_FLOAT_EQ(m_context.GetColorTransform().m_multiply[0], 0.25f);
    EXPECT_FLOAT_EQ(m_context.GetColorTransform().m_add[1], 0.25f);
    m_context.PopColorTransform();
    m_context.PopColorTransform();
    EXPECT_TRUE(m_context.GetColorTransform().IsIdentity());

    for (int32_t i = 1; i < KyRenderContext::kColorTransformStackSize; ++i)
        ASSERT_TRUE(m_context.PushColorTransform(half, true));
    KyCapturingLogListener log;
    EXPECT_FALSE(m_context.PushColorTransform(tint, true));
    EXPECT_TRUE(log.m_lines.empty());
    EXPECT_EQ(m_context.GetColorTransformDepth(), KyRenderContext::kColorTransformStackSize - 1);

    // The display tree reaches the stack through the hooks the context installs.
    const KyDisplayNodeRenderHooks* hooks = KyDisplayNodeObject::GetRenderHooks();
    ASSERT_NE(hooks, nullptr);
    // The stack is still full, so the hook passes the refusal on. The pop after it removes a real
    // entry, so code that gets false here must not pop for that push.
    EXPECT_FALSE(hooks->m_pushColor(&m_context, tint));
    hooks->m_popColor(&m_context);
    EXPECT_TRUE(hooks->m_pushColor(&m_context, tint));
    EXPECT_FLOAT_EQ(hooks->m_getColorTop(&m_context)->m_add[1], 0.25f);
    hooks->m_setTickFactor(&m_context, 0.3f);
    EXPECT_FLOAT_EQ(hooks->m_getTickFactor(&m_context), 0.3f);
}

// The base values are neutral: spacing and softness 1, outline colour 0 and an identity matrix.
// Each stack leaves its base and returns once; then the world matrix stack is used to check
// overflow and the softness stack to check underflow.
TEST_F(KyRenderContextTest, WorldMatrixAndTextStacksStartFromTheirBaseValues)
{
    EXPECT_FLOAT_EQ(m_context.GetTextLineSpacing(), 1.0f);
    EXPECT_FLOAT_EQ(m_context.GetTextSoftness(), 1.0f);
    EXPECT_EQ(m_context.GetTextEffect().m_outlineColor, 0u);
    EXPECT_FLOAT_EQ(m_context.GetWorldMatrix().m[0][0], 1.0f);

    Math::KyMatrix44 moved;
    moved.MakeTranslation(5.0f, 6.0f, 0.0f);
    m_context.PushWorldMatrix(moved);
    m_context.PushTextEffect(KyTextEffect{0xFF0000FFu, 0.5f});
    m_context.PushTextLineSpacing(4.0f);
    m_context.PushTextSoftness(2.0f);
    EXPECT_FLOAT_EQ(m_context.GetWorldMatrix().m[3][1], 6.0f);
    EXPECT_EQ(m_context.GetTextEffect().m_outlineColor, 0xFF0000FFu);
    EXPECT_FLOAT_EQ(m_context.GetTextLineSpacing(), 4.0f);
    EXPECT_FLOAT_EQ(m_context.GetTextSoftness(), 2.0f);
    m_context.PopWorldMatrix();
    m_context.PopTextEffect();
    m_context.PopTextLineSpacing();
    m_context.PopTextSoftness();
    EXPECT_FLOAT_EQ(m_context.GetWorldMatrix().m[3][1], 0.0f);

    KyCapturingLogListener log;
    for (int32_t i = 1; i < KyRenderContext::kWorldMatrixStackSize; ++i)
        m_context.PushWorldMatrix(moved);
    EXPECT_TRUE(log.m_lines.empty());
    m_context.PushWorldMatrix(moved);
    m_context.PopTextSoftness();
    EXPECT_EQ(log.Count("Stack overflow"), 1);
    EXPECT_EQ(log.Count("stack underflow"), 1);
}
