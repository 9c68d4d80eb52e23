/*
 * Drives a renderer that has no graphics device and checks what it keeps and what it passes on to
 * its render context. Four state registries give out small indices for ids, with the default
 * states at index 0. BeginFrame and EndFrame bracket a frame: the first sets the context's factors
 * and restarts its counters, the second copies the statistics back and counts the presented frame.
 * Masks drawn in between take their ids from a counter that the renderer owns and the context
 * shares. The remaining tests cover screen geometry, device loss, vertical sync and a derived
 * renderer that receives its context late.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyEngineTestSupport.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyNullRenderContext.h"
#include "engine/render/KyRenderer.h"
#include "engine/render/KyTexture.h"
#include "engine/core/KyTypeRecord.h"

namespace
{
// GoogleTest builds a new fixture for each test, so registrations, frame counts and mask ids start
// afresh every time.
class KyRendererTest : public ::testing::Test
{
protected:
    // Sets all 64 channel bits, because tests below count captured log lines and a masked channel
    // could hide one.
    void SetUp() override { KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~uint64_t(0)); }

    KyRenderer m_renderer;
};

// Leaves m_invalidForMasking as KyStencilState's own initialisation sets it; a test that expects
// the flag sets it afterwards.
KyStencilState Stencil(uint8_t enable, uint32_t fail, uint32_t pass, uint8_t reference, uint8_t readMask,
                       uint8_t writeMask, uint32_t compare)
{
    KyStencilState state;
    state.m_enable = enable;
    state.m_failOperation = fail;
    state.m_passOperation = pass;
    state.m_reference = reference;
    state.m_readMask = readMask;
    state.m_writeMask = writeMask;
    state.m_compareFunction = compare;
    return state;
}

// The null check returns from this helper only, so the fields are not read through a null pointer
// but the calling test goes on. Fields are compared one by one so that a failure names the field
// that differs.
void ExpectStencil(const KyStencilState* actual, const KyStencilState& expected, const std::string& what)
{
    ASSERT_NE(actual, nullptr) << what;
    EXPECT_EQ(actual->m_enable, expected.m_enable) << what;
    EXPECT_EQ(actual->m_failOperation, expected.m_failOperation) << what;
    EXPECT_EQ(actual->m_passOperation, expected.m_passOperation) << what;
    EXPECT_EQ(actual->m_reference, expected.m_reference) << what;
    EXPECT_EQ(actual->m_readMask, expected.m_readMask) << what;
    EXPECT_EQ(actual->m_writeMask, expected.m_writeMask) << what;
    EXPECT_EQ(actual->m_invalidForMasking, expected.m_invalidForMasking) << what;
    EXPECT_EQ(actual->m_compareFunction, expected.m_compareFunction) << what;
}

// One registry seen through the renderer: register under an id, test a slot.
struct RegistryCase
{
    // Doubles as the function name expected in the captured log line and as the label of a
    // failure.
    const char* function;
    // Returns the index of the new state, or -1 when the registry refuses it.
    std::function<int32_t(KyRenderer&, uint32_t)> registerState;
    std::function<bool(const KyRenderer&, int32_t)> isRegistered;
};

// Gives all four registries the same two operations, so one test body can check them alike. A
// registry added here is covered by both the duplicate test and the capacity test.
std::vector<RegistryCase> AllRegistries()
{
    return {
        {"KyRenderer::RegisterDepthState",
         [](KyRenderer& r, uint32_t id) { return r.RegisterDepthState(id, KyDepthState{1, 1, kCompareLess}); },
         [](const KyRenderer& r, int32_t i) { return r.GetDepthState(i) != nullptr; }},
        {"KyRenderer::RegisterAlphaTestState",
         [](KyRenderer& r, uint32_t id) { return r.RegisterAlphaTestState(id, KyAlphaTestState{1, 128}); },
         [](const KyRenderer& r, int32_t i) { return r.GetAlphaTestState(i) != nullptr; }},
        {"KyRenderer::RegisterStencilState",
         [](KyRenderer& r, uint32_t id) {
             // Reference and masks stay within the lower two bits; the upper six (0xFC) carry the
             // mask id once masks are in use.
             return r.RegisterStencilState(id, Stencil(1, kStencilOpKeep, kStencilOpReplace, 1, 3, 3, kCompareAlways));
         },
         [](const KyRenderer& r, int32_t i) { return r.GetStencilState(i, 0) != nullptr; }},
        {"KyRenderer::RegisterColorWriteState",
         [](KyRenderer& r, uint32_t id) { return r.RegisterColorWriteState(id, KyColorWriteState{1, 0, 0, 1}); },
         [](const KyRenderer& r, int32_t i) { return r.GetColorWriteState(i) != nullptr; }},
    };
}
}  // namespace

TEST_F(KyRendererTest, ANewRendererHoldsTheDefaultStatesAtIndexZero)
{
    EXPECT_STREQ(m_renderer.GetType()->GetName(), "KyRenderer");
    EXPECT_TRUE(KyIsKindOf<KyRendererBase>(&m_renderer));

    EXPECT_EQ(m_renderer.GetDefaultDepthStateIndex(), 0);
    EXPECT_EQ(m_renderer.GetDefaultAlphaTestStateIndex(), 0);
    EXPECT_EQ(m_renderer.GetDefaultStencilStateIndex(), 0);
    EXPECT_EQ(m_renderer.GetDefaultColorWriteStateIndex(), 0);

    const KyDepthState* depth = m_renderer.GetDepthState(0);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->m_testEnable, 0);
    EXPECT_EQ(depth->m_writeEnable, 0);
    EXPECT_EQ(depth->m_compareFunction, uint32_t(kCompareAlways));
    const KyAlphaTestState* alpha = m_renderer.GetAlphaTestState(0);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->m_enable, 0);
    const KyColorWriteState* colorWrite = m_renderer.GetColorWriteState(0);
    ASSERT_NE(colorWrite, nullptr);
    // The bitwise AND is 1 only if each of the four channels has its lowest bit set, so one
    // disabled channel fails the check.
    EXPECT_EQ(colorWrite->m_red & colorWrite->m_green & colorWrite->m_blue & colorWrite->m_alpha, 1);
    ExpectStencil(m_renderer.GetStencilState(0, 0),
                  Stencil(0, kStencilOpKeep, kStencilOpKeep, 0, 0, 0, kCompareAlways), "default, no mask");
    // The default (disabled) state inside masks tests the mask id only.
    ExpectStencil(m_renderer.GetStencilState(0, 2), Stencil(1, kStencilOpKeep, kStencilOpKeep, 0, 0xFC, 0, kCompareEqual),
                  "default, maskee");
    // The default state can be found by id as well; an unknown id gives -1, since 0 is a valid
    // index.
    EXPECT_EQ(m_renderer.GetStencilStateIndexById(KyRenderer::kDefaultStateId), 0);

    // Indices that name no state.
    EXPECT_EQ(m_renderer.GetDepthState(-1), nullptr);
    // Index 1 lies within the capacity but nothing is registered there, whereas 32 is past the
    // last possible slot, 31.
    EXPECT_EQ(m_renderer.GetDepthState(1), nullptr);
    EXPECT_EQ(m_renderer.GetDepthState(32), nullptr);
    // The second argument selects the mask form, and 0 to 2 are the valid ones.
    EXPECT_EQ(m_renderer.GetStencilState(0, 3), nullptr);
    EXPECT_EQ(m_renderer.GetStencilState(-1, 0), nullptr);
    EXPECT_EQ(m_renderer.GetStencilStateIndexById(KyHash::Compute("kStencilSilhouetteClear")), -1);

    for (int32_t i = 0; i < KyRenderer::kSectionGpuTimerCount; ++i)
        EXPECT_NE(m_renderer.GetSectionGpuTimer(i), nullptr) << i;
    EXPECT_NE(m_renderer.GetSectionGpuTimer(0), m_renderer.GetSectionGpuTimer(1));
    EXPECT_EQ(m_renderer.GetSectionGpuTimer(8), nullptr);
    EXPECT_NE(m_renderer.GetFrameGpuTimer(), nullptr);
}

TEST_F(KyRendererTest, ADuplicateIdIsRefusedWithOneErrorAndTheFirstStateStays)
{
    for (const RegistryCase& registry : AllRegistries())
    {
        // A new renderer per registry makes 1 the first free index each time, as 0 holds the
        // default state.
        KyRenderer renderer;
        KyCapturingLogListener log;
        const uint32_t id = KyHash::Compute("ChatStencilStateWriteStencil");
        EXPECT_EQ(registry.registerState(renderer, id), 1) << registry.function;
        EXPECT_EQ(registry.registerState(renderer, id), -1) << registry.function;
        // Stops the test if the count is wrong, because the lines below read element 0.
        ASSERT_EQ(log.m_lines.size(), 1u) << registry.function;
        EXPECT_EQ(log.m_lines[0].level, kLogError);
        EXPECT_EQ(log.m_lines[0].channel, "Default");
        EXPECT_EQ(log.m_lines[0].function, registry.function);
        char expected[64];
        // "%x" prints lower-case digits without leading zeros. The longest text is 12 + 8 + 22 =
        // 42 characters, which fits the buffer.
        std::snprintf(expected, sizeof(expected), "Unique id 0x%x is already registered", id);
        EXPECT_EQ(log.m_lines[0].text, expected);
        // The refused call must not use up a slot: index 2 is where the duplicate would have gone.
        EXPECT_FALSE(registry.isRegistered(renderer, 2)) << registry.function;
        // The default states' id is taken as well.
        EXPECT_EQ(registry.registerState(renderer, KyRenderer::kDefaultStateId), -1) << registry.function;
    }
}

TEST_F(KyRendererTest, AFullRegistryRefusesSilently)
{
    for (const RegistryCase& registry : AllRegistries())
    {
        KyRenderer renderer;
        // The default state takes one of the 32 slots, leaving 31. Ids 101 to 131 must receive the
        // indices 1 to 31 in order of registration.
        for (uint32_t i = 1; i < 32; ++i)
            ASSERT_EQ(registry.registerState(renderer, 100 + i), int32_t(i)) << registry.function;
        // Created after the registry is filled, so it captures only what the refused call logs.
        KyCapturingLogListener log;
        // 500 is an unused id, so the refusal comes from the lack of space. Unlike a duplicate, it
        // returns -1 without an error.
        EXPECT_EQ(registry.registerState(renderer, 500), -1) << registry.function;
        EXPECT_TRUE(log.m_lines.empty()) << registry.function;
        EXPECT_TRUE(registry.isRegistered(renderer, 31));
        EXPECT_FALSE(registry.isRegistered(renderer, 32));
    }
}

// Each registration yields three forms: the state as described, a masker that marks an area with a
// mask id, and a maskee that draws only where that id matches. The id lives in the upper six
// stencil bits, so a maskee may write only the lower two.
TEST_F(KyRendererTest, StencilStatesStoreTheirMaskerAndMaskeeForms)
{
    struct Case
    {
        const char* name;
        KyStencilState description;
        KyStencilState maskee;
    };
    // A "less" comparison cannot be joined with the equality test on the mask id. The maskee form
    // therefore keeps the description unchanged and only raises the flag.
    KyStencilState invalidLess = Stencil(1, kStencilOpKeep, kStencilOpReplace, 1, 0xFF, 0xFF, kCompareLess);
    invalidLess.m_invalidForMasking = 1;
    // Maskee masks follow from the description. For "equal", read mask 0x01 gains the id bits,
    // 0x01 | 0xFC = 0xFD, and write mask 0xFE is cut to the lower bits, 0xFE & 0x03 = 0x02. For
    // "always" and "never" the state's own comparison needs no stencil bits, so the read mask is
    // 0xFC alone. Where nothing would be written, reference and write mask become 0.
    const Case cases[] = {
        {"always, pass replace", Stencil(1, kStencilOpKeep, kStencilOpReplace, 2, 0xFF, 0xFF, kCompareAlways),
         Stencil(1, kStencilOpKeep, kStencilOpReplace, 2, 0xFC, 0x03, kCompareEqual)},
        {"always, pass keep", Stencil(1, kStencilOpZero, kStencilOpKeep, 2, 0x03, 0x03, kCompareAlways),
         Stencil(1, kStencilOpKeep, kStencilOpKeep, 0, 0xFC, 0x00, kCompareEqual)},
        {"never, fail keep", Stencil(1, kStencilOpKeep, kStencilOpReplace, 1, 0x03, 0x03, kCompareNever),
         Stencil(1, kStencilOpKeep, kStencilOpKeep, 0, 0xFC, 0x00, kCompareEqual)},
        {"never, fail replace", Stencil(1, kStencilOpReplace, kStencilOpReplace, 1, 0x03, 0xFF, kCompareNever),
         Stencil(1, kStencilOpReplace, kStencilOpKeep, 1, 0xFC, 0x03, kCompareEqual)},
        {"equal", Stencil(1, kStencilOpKeep, kStencilOpIncrement, 1, 0x01, 0xFE, kCompareEqual),
         Stencil(1, kStencilOpKeep, kStencilOpIncrement, 1, 0xFD, 0x02, kCompareEqual)},
        {"disabled", Stencil(0, kStencilOpZero, kStencilOpReplace, 3, 0x03, 0x03, kCompareLess),
         Stencil(1, kStencilOpKeep, kStencilOpKeep, 0, 0xFC, 0x00, kCompareEqual)},
        {"less cannot be masked", Stencil(1, kStencilOpKeep, kStencilOpReplace, 1, 0xFF, 0xFF, kCompareLess),
         invalidLess},
    };
    uint32_t id = 1;
    for (const Case& c : cases)
    {
        // The id is incremented in the call, so the id just registered is id - 1 in the lookup at
        // the end of the loop.
        const int32_t index = m_renderer.RegisterStencilState(id++, c.description);
        ASSERT_GE(index, 1) << c.name;
        ExpectStencil(m_renderer.GetStencilState(index, KyStencilState::kMaskStateNone), c.description,
                      std::string(c.name) + ", no mask");
        // The masker always fails and writes the mask id into the upper bits.
        KyStencilState masker = c.description;
        // Enabled even for a disabled description, since a masker has to write. The pass operation
        // keeps the described value, which has no effect because a "never" comparison cannot pass.
        masker.m_enable = 1;
        masker.m_failOperation = kStencilOpReplace;
        masker.m_compareFunction = kCompareNever;
        masker.m_reference = 0;
        masker.m_readMask = 0xFC;
        masker.m_writeMask = 0xFC;
        ExpectStencil(m_renderer.GetStencilState(index, KyStencilState::kMaskStateMasker), masker,
                      std::string(c.name) + ", masker");
        ExpectStencil(m_renderer.GetStencilState(index, KyStencilState::kMaskStateMaskee), c.maskee,
                      std::string(c.name) + ", maskee");
        EXPECT_EQ(m_renderer.GetStencilStateIndexById(id - 1), index);
    }
}

TEST_F(KyRendererTest, FramesHandFactorsToTheContextAndCallTheListeners)
{
    // The listeners receive the address of this object, so it has to stay alive until the last
    // frame below has ended.
    struct Calls
    {
        std::vector<std::string> order;
        std::vector<float> dts;
    } calls;
    // The lambda captures nothing; its state arrives through the user pointer that was given to
    // Add.
    auto begin = [](void* user, float dt) {
        static_cast<Calls*>(user)->order.push_back("begin");
        static_cast<Calls*>(user)->dts.push_back(dt);
    };
    auto end = [](void* user, float dt) {
        static_cast<Calls*>(user)->order.push_back("end");
        static_cast<Calls*>(user)->dts.push_back(dt);
    };
    m_renderer.GetBeginFrameListeners().Add(begin, &calls);
    m_renderer.GetEndFrameListeners().Add(end, &calls);

    KyRenderContext* context = m_renderer.GetRenderContext();
    ASSERT_NE(context, nullptr);
    // This renderer has a single context, at index 0; any caller asking for index 1 must handle
    // null.
    EXPECT_EQ(m_renderer.GetRenderContext(1), nullptr);
    EXPECT_EQ(m_renderer.GetRenderContextCount(), 1u);
    EXPECT_FALSE(m_renderer.SupportsMultiContext());

    // The three values differ, so a swapped argument would show in the checks below.
    m_renderer.BeginFrame(0.02f, 0.25f, 0.75f);
    EXPECT_FLOAT_EQ(m_renderer.GetLastTickFactor(), 0.25f);
    EXPECT_FLOAT_EQ(context->GetTickInterpolationFactor(), 0.25f);
    EXPECT_FLOAT_EQ(context->GetAnimationInterpolationFactor(), 0.75f);
    // Numbering starts at 1 in each frame, which leaves 0 for pixels outside any mask.
    EXPECT_EQ(m_renderer.GetMaskIdCounter()->Load(), 1);

    // Counters are written on the context and become visible on the renderer only after EndFrame
    // has copied them.
    context->GetStatistics().m_values[0] = 7;
    context->GetStatistics().m_values[KyFrameStatistics::kMovieClipObjectsDrawn] = 3;
    m_renderer.EndFrame(0.02f);
    EXPECT_EQ(calls.order, (std::vector<std::string>{"begin", "end"}));
    // Exact float comparison works because the same literal passes through unchanged.
    EXPECT_EQ(calls.dts, (std::vector<float>{0.02f, 0.02f}));
    EXPECT_EQ(m_renderer.GetFrameStatistics().m_values[0], 7u);
    EXPECT_EQ(m_renderer.GetFrameStatistics().m_values[KyFrameStatistics::kMovieClipObjectsDrawn], 3u);
    EXPECT_EQ(m_renderer.GetFramesPresented(), 1u);

    // A new frame starts the context's counters again; the copy stays.
    m_renderer.BeginFrame(0.02f, 1.0f, 1.0f);
    EXPECT_EQ(context->GetStatistics().m_values[0], 0u);
    EXPECT_EQ(m_renderer.GetFrameStatistics().m_values[0], 7u);
}

TEST_F(KyRendererTest, AFrameWithMoreMasksThanIdsIsReportedAtItsEnd)
{
    KyRenderContext* context = m_renderer.GetRenderContext();
    // The counter starts at 1, so 62 masks leave it at 63, the largest value six bits can hold,
    // and 63 masks leave it at 64, which is reported.
    for (uint32_t masks : {62u, 63u})
    {
        KyCapturingLogListener log;
        m_renderer.BeginFrame(0.016f, 1.0f, 1.0f);
        for (uint32_t i = 0; i < masks; ++i)
        {
            // Every push takes a new id and a pop does not give it back, so the masks add up
            // although they are never nested.
            context->PushMask(int32_t(i));
            context->PopMask();
        }
        m_renderer.EndFrame(0.016f);
        if (masks == 62)
        {
            EXPECT_EQ(log.Count("mask id"), 0);
            continue;
        }
        EXPECT_EQ(m_renderer.GetMaskIdCounter()->Load(), 64);
        ASSERT_EQ(log.m_lines.size(), 1u);
        EXPECT_EQ(log.m_lines[0].level, kLogError);
        EXPECT_EQ(log.m_lines[0].function, "KyRenderer::EndFrame");
        EXPECT_EQ(log.m_lines[0].text, "Visual errors might appear because the mask id is too large (64, max is 63)");
    }
}

TEST_F(KyRendererTest, ActiveFlagAndScreenSizeReachTheContext)
{
    KyRenderContext* context = m_renderer.GetRenderContext();
    EXPECT_TRUE(m_renderer.IsActive());
    EXPECT_TRUE(context->IsActive());
    // The renderer passes the flag on, so its context stops being active with it.
    m_renderer.SetActive(false);
    EXPECT_FALSE(context->IsActive());

    m_renderer.SetGameViewSize(1920, 1080);
    EXPECT_EQ(m_renderer.GetScreenWidth(), 1920u);
    EXPECT_FLOAT_EQ(context->GetScreenCamera()->GetViewWidth(), 1920.0f);
    // The camera sits at the middle of the screen: 1080 / 2 = 540.
    EXPECT_FLOAT_EQ(context->GetScreenCamera()->GetPositionY(), 540.0f);

    EXPECT_FALSE(m_renderer.IsResetRequested());
    m_renderer.RequestReset();
    EXPECT_TRUE(m_renderer.IsResetRequested());

    KyTexture* texture = m_renderer.CreateTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 0u);
    // The caller owns the texture that CreateTexture returns.
    delete texture;
}

TEST_F(KyRendererTest, LetterboxAndSafeAreaFollowTheBackBuffer)
{
    struct Case
    {
        uint32_t width, height;
        float aspect;
        int32_t left, top, right, bottom;
    };
    // At 16:9 a width of 1920 allows a height of 1080; the spare 120 rows split into bars of 60,
    // giving 60 to 1140. For 1024 x 300 the width is 533.3, leaving 245.3 on either side, reported
    // as whole pixels 245 and 778. An aspect of 0 turns the bars off.
    const Case cases[] = {
        {1920, 1200, 16.0f / 9.0f, 0, 60, 1920, 1140},
        {1280, 1024, 16.0f / 9.0f, 0, 152, 1280, 872},
        {1920, 1200, 0.0f, 0, 0, 1920, 1200},
        {1024, 300, 16.0f / 9.0f, 245, 0, 778, 300},  // pillar-boxed
    };
    for (const Case& c : cases)
    {
        m_renderer.SetBackBufferSize(c.width, c.height);
        m_renderer.SetLetterboxAspect(c.aspect);
        int32_t left, top, right, bottom;
        m_renderer.GetLetterboxRect(left, top, right, bottom);
        EXPECT_EQ(left, c.left) << c.width << "x" << c.height;
        EXPECT_EQ(top, c.top) << c.width << "x" << c.height;
        EXPECT_EQ(right, c.right) << c.width << "x" << c.height;
        EXPECT_EQ(bottom, c.bottom) << c.width << "x" << c.height;
    }

    // The aspect is still 16:9 from the last case, but this size has just that shape, so no bars
    // come into play. Margins are fractions of the size: 0.1 * 1280 = 128 on the left and 1280 -
    // 128 = 1152 on the right.
    m_renderer.SetBackBufferSize(1280, 720);
    m_renderer.SetSafeAreaMargins(0.1f, 0.1f, 0.1f, 0.1f);
    const Math::KyAABB safe = m_renderer.GetSafeAreaRect();
    EXPECT_TRUE(safe.m_valid);
    EXPECT_FLOAT_EQ(safe.m_minX, 128.0f);
    EXPECT_FLOAT_EQ(safe.m_minY, 72.0f);
    EXPECT_FLOAT_EQ(safe.m_maxX, 1152.0f);
    EXPECT_FLOAT_EQ(safe.m_maxY, 648.0f);
    // Margins are stored as given.
    m_renderer.SetSafeAreaMargins(0.5f, 0.0f, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(m_renderer.GetSafeAreaMargins().m_left, 0.5f);
}

TEST_F(KyRendererTest, TheRendererWithoutADeviceLosesAndResetsOnRequest)
{
    KyDisplayChangeRequest request;
    request.m_width = 800;
    request.m_height = 600;
    request.m_antialiasingMode = 1;
    request.m_antialiasingLevel = 2;
    request.SetFlag(KyDisplayChangeRequest::kVerticalSync, true);

    // Losing the device also deactivates the renderer and its context; a successful reset
    // activates the context again.
    m_renderer.SetDeviceLost(true);
    EXPECT_TRUE(m_renderer.IsDeviceLost());
    EXPECT_FALSE(m_renderer.IsActive());
    EXPECT_FALSE(m_renderer.GetRenderContext()->IsActive());

    // Makes just the next reset fail. The device stays lost after it, and the reset count of 2
    // below includes that failed attempt.
    m_renderer.FailNextResets(1);
    EXPECT_FALSE(m_renderer.ResetDevice(request));
    EXPECT_TRUE(m_renderer.IsDeviceLost());
    EXPECT_TRUE(m_renderer.ResetDevice(request));
    EXPECT_FALSE(m_renderer.IsDeviceLost());
    EXPECT_TRUE(m_renderer.GetRenderContext()->IsActive());
    EXPECT_EQ(m_renderer.GetResetCount(), 2u);
    EXPECT_EQ(m_renderer.GetBackBufferWidth(), 800u);
    EXPECT_EQ(m_renderer.GetAntialiasingLevel(), 2u);
    EXPECT_TRUE(m_renderer.IsVerticalSyncEnabled());

    m_renderer.SetMaxMultisampleLevel(2);
    // A level above the maximum falls back to a supported one, 4 to 2 here, while 5 yields 0
    // instead of being lowered.
    EXPECT_EQ(m_renderer.GetSupportedMultisampleLevel(4), 2u);
    EXPECT_EQ(m_renderer.GetSupportedMultisampleLevel(1), 1u);
    EXPECT_EQ(m_renderer.GetSupportedMultisampleLevel(5), 0u);
}

TEST_F(KyRendererTest, PresentingWithVerticalSyncWaitsForTheNextRefresh)
{
    // Replaces the real clock, so sleeps are recorded and time moves on only under the test's
    // control.
    KyScopedFakeClock clock;
    m_renderer.SetVerticalSync(true);
    m_renderer.SetRefreshRate(50);  // 20 ms periods
    m_renderer.BeginFrame(0.0f, 1.0f, 1.0f);
    m_renderer.EndFrame(0.0f);
    // The first present has no earlier one to keep a distance from, so it does not wait.
    EXPECT_TRUE(clock.Get().m_sleeps.empty());
    clock.Get().Advance(0.005);
    m_renderer.BeginFrame(0.0f, 1.0f, 1.0f);
    m_renderer.EndFrame(0.0f);
    ASSERT_EQ(clock.Get().m_sleeps.size(), 1u);
    // 5 ms of the 20 ms period have passed, so 15 ms remain. The frame's dt is 0 and plays no part
    // in this.
    EXPECT_EQ(clock.Get().m_sleeps[0], 15u);
    EXPECT_EQ(m_renderer.GetFramesPresented(), 2u);
}

namespace
{
// A device renderer as PlatformRenderer builds on the base.
class TestDeviceRenderer : public KyRenderer
{
public:
    // The tagged base constructor registers the default states but creates no context and leaves
    // the renderer inactive.
    TestDeviceRenderer() : KyRenderer(DeviceTag()) {}
    // Separate from the constructor, so that frames can first be run while there is no context.
    void InitContext() { SetRenderContext(new KyNullRenderContext()); }
};
}  // namespace

TEST_F(KyRendererTest, ADeviceRendererStartsInactiveAndPresentsNothingItself)
{
    TestDeviceRenderer renderer;
    EXPECT_FALSE(renderer.IsActive());
    EXPECT_EQ(renderer.GetRenderContext(), nullptr);
    EXPECT_EQ(renderer.GetDefaultStencilStateIndex(), 0);
    renderer.BeginFrame(0.0f, 0.5f, 0.5f);  // no context yet
    renderer.EndFrame(0.0f);
    // The plain renderer counts a present in EndFrame; one built with the device tag leaves
    // presenting to its derived class.
    EXPECT_EQ(renderer.GetFramesPresented(), 0u);

    renderer.InitContext();
    // Called after the context is set, so that the flag reaches it.
    renderer.SetActive(true);
    KyRenderContext* context = renderer.GetRenderContext();
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(context->IsActive());
    // The context numbers its masks with the renderer's counter.
    renderer.BeginFrame(0.0f, 1.0f, 1.0f);
    context->PushMask(0);
    // The mask takes the counter's current value, 1, and the counter moves on to 2 for the next
    // one.
    EXPECT_EQ(context->GetActiveMaskId(), 1);
    EXPECT_EQ(renderer.GetMaskIdCounter()->Load(), 2);
}
