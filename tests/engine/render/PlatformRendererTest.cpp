/*
 * Tests the renderer, the device setup in PlatformDirectX, display mode listing and engine
 * start-up without a GPU, on a null system whose capabilities, failures and query answers can be
 * set. The renderer fixture's Build makes system, device and renderer in that order, and its
 * teardown takes them down in reverse because the renderer holds device surfaces. Frames are then
 * checked through back buffer pixels, render states, counters and log lines. The remaining tests
 * manage the static PlatformDirectX or the engine themselves, so they end by destroying it and
 * restoring global switches such as headless mode.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/KyVxaMesh.h"
#include "engine/core/KyCallbackList.h"
#include "engine/core/KyEngineParams.h"
#include "engine/core/PlatformKyEngine.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyShaderTable.h"
#include "engine/render/KyShaderTestSupport.h"
#include "engine/render/PlatformDeviceEnum.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformRenderer.h"
#include "engine/render/PlatformShader.h"
#include "platform/gfx/PlatformGfxNullDevice.h"
#include "platform/gfx/PlatformGfxNullSystem.h"

namespace
{
KyEngineParams GameParams(uint32_t width, uint32_t height)
{
    // Blue border and orange game area. As packed colours they are 0xFF0000FF and 0xFFFF7F00: 0.5
    // x 255 = 127.5 is cut down to 127, or 0x7F.
    const float border[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float game[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    return GameShaderParams(width, height, border, game);
}

// A renderer on a null device of the back buffer's size, as the engine builds it.
class PlatformRendererTest : public ::testing::Test
{
protected:
    // InitShaders needs the game's shader programs, so they are found before a test calls Build.
    void SetUp() override { ScanProgramData(); }
    void TearDown() override
    {
        // The renderer keeps references to device surfaces and must let go of them while the
        // device still exists.
        m_renderer.reset();
        PlatformDirectX::Destroy();
    }
    // May be called repeatedly in one test, each time replacing system, device and renderer.
    // PlatformDirectX takes over the system passed in, so callers do not delete it. Settings that
    // device creation depends on belong on the system before this call.
    void Build(const KyEngineParams& params, PlatformGfxNullSystem* system = nullptr)
    {
        // Goes first for the same reason as in TearDown: Create below replaces the system under
        // the old renderer.
        m_renderer.reset();
        PlatformDirectX::Create(system ? system : new PlatformGfxNullSystem());
        PlatformDirectX::SetPresentParameters(params.m_backBufferWidth, params.m_backBufferHeight, true, 0, false,
                                              PlatformAntialiasingMode{params.m_antialiasingMode,
                                                                       params.m_antialiasingLevel});
        ASSERT_TRUE(PlatformDirectX::CreateDevice(nullptr, 0, PlatformDirectX::GetPresentParameters()));
        // The device is made by the null system, so the cast gives access to its counters and
        // failure switches.
        m_device = dynamic_cast<PlatformGfxNullDevice*>(PlatformDirectX::GetDevice());
        m_renderer = std::make_unique<PlatformRenderer>();
        ASSERT_TRUE(m_renderer->InitShaders(params));
    }
    void Frame()
    {
        m_renderer->BeginFrame(1.0f / 60.0f, 1.0f, 1.0f);
        m_renderer->EndFrame(1.0f / 60.0f);
    }

    std::unique_ptr<PlatformRenderer> m_renderer;
    PlatformGfxNullDevice* m_device = nullptr;
};

// The listener argument must point to a std::string. Appending both words to one string records
// the order of the calls as well as their number.
void MarkLost(void* order) { *static_cast<std::string*>(order) += "lost "; }
void MarkRestored(void* order) { *static_cast<std::string*>(order) += "restored "; }
}  // namespace

TEST_F(PlatformRendererTest, TheLetterboxKeepsTheAspectCentredInTheBackBuffer)
{
    struct Case
    {
        uint32_t width, height;
        float aspect;
        PlatformRenderer::Rect box;
    };
    // Worked out: 1920 / (16/9) = 1080 rows leaves 120, so 60 above and below. 1280 gives 720 rows
    // and bars of 152. 1600 x 720 is too wide, so 720 x 16/9 = 1280 columns leave 160 at each
    // side. Aspect 0 turns the letterbox off. Right and bottom are one past the last pixel.
    const Case cases[] = {
        {1920, 1200, 16.0f / 9.0f, {0, 60, 1920, 1140}},
        {1280, 1024, 16.0f / 9.0f, {0, 152, 1280, 872}},
        {1600, 720, 16.0f / 9.0f, {160, 0, 1440, 720}},
        {1920, 1200, 0.0f, {0, 0, 1920, 1200}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        KyEngineParams params = GameParams(c.width, c.height);
        params.m_targetAspectRatio = c.aspect;
        Build(params);
        const PlatformRenderer::Rect& box = m_renderer->GetLetterbox();
        EXPECT_EQ(box.m_left, c.box.m_left);
        EXPECT_EQ(box.m_top, c.box.m_top);
        EXPECT_EQ(box.m_right, c.box.m_right);
        EXPECT_EQ(box.m_bottom, c.box.m_bottom);
        // Without safe area margins the game viewport starts where the letterbox does.
        EXPECT_EQ(m_renderer->GetGameViewport().m_y, uint32_t(c.box.m_top));
        EXPECT_EQ(m_renderer->GetLetterboxRect().m_maxY, float(c.box.m_bottom));
    }
}

TEST_F(PlatformRendererTest, SafeAreaMarginsShrinkTheGameViewportButKeepHalfOfIt)
{
    Build(GameParams(1280, 720));
    KySafeAreaMargins margins;
    // Margins are fractions of the size: 0.1 x 1280 = 128 and 0.1 x 720 = 72 on each side, leaving
    // 1024 x 576.
    margins.m_left = margins.m_top = margins.m_right = margins.m_bottom = 0.1f;
    m_renderer->SetSafeAreaMargins(margins);
    const PlatformGfxViewport& viewport = m_renderer->GetGameViewport();
    EXPECT_EQ(viewport.m_x, 128u);
    EXPECT_EQ(viewport.m_y, 72u);
    EXPECT_EQ(viewport.m_width, 1024u);
    EXPECT_EQ(viewport.m_height, 576u);
    EXPECT_FLOAT_EQ(m_renderer->GetSafeAreaRect().m_minX, 128.0f);

    // 0.4 on both sides keeps 0.2: raised to 0.5 around the same centre.
    margins = KySafeAreaMargins();
    margins.m_left = margins.m_right = 0.4f;
    // A clear valid flag in the argument does not matter; the stored margins come out marked
    // valid.
    margins.m_valid = 0;
    m_renderer->SetSafeAreaMargins(margins);
    // A kept width of 0.5 centred on 0.5 spans 0.25 to 0.75, so both margins become 0.25.
    EXPECT_FLOAT_EQ(m_renderer->GetSafeAreaMargins().m_left, 0.25f);
    EXPECT_FLOAT_EQ(m_renderer->GetSafeAreaMargins().m_right, 0.25f);
    EXPECT_EQ(m_renderer->GetSafeAreaMargins().m_valid, 1u);
    // A span pushed off the edge comes back inside.
    margins.m_left = -0.3f;
    margins.m_right = 0.5f;
    m_renderer->SetSafeAreaMargins(margins);
    EXPECT_NEAR(m_renderer->GetSafeAreaMargins().m_left, 0.0f, 1e-6f);
    EXPECT_NEAR(m_renderer->GetSafeAreaMargins().m_right, 0.2f, 1e-6f);

    // The engine's form stores the margins as given.
    m_renderer->SetSafeAreaMargins(0.5f, 0.0f, 0.5f, 0.0f);
    EXPECT_EQ(m_renderer->GetGameViewport().m_width, 0u);
}

TEST_F(PlatformRendererTest, AFrameClearsBorderAndGameAreasThenPresents)
{
    KyEngineParams params = GameParams(64, 48);
    params.m_targetAspectRatio = 2.0f;  // letterbox rows 8-39
    Build(params);
    // A quarter of 64 columns on each side leaves columns 16-47 for the game.
    m_renderer->SetSafeAreaMargins(0.25f, 0.0f, 0.25f, 0.0f);
    std::string calls;
    // Both listeners write to the same string, so the text below also proves that begin comes
    // before end and that each ran once.
    m_renderer->GetBeginFrameListeners().Add(
        [](void* text, float) { *static_cast<std::string*>(text) += "begin "; }, &calls);
    m_renderer->GetEndFrameListeners().Add([](void* text, float) { *static_cast<std::string*>(text) += "end "; },
                                           &calls);
    Frame();
    EXPECT_EQ(calls, "begin end ");
    EXPECT_EQ(m_device->GetPresentCount(), 1u);
    EXPECT_EQ(m_device->GetSceneCount(), 1u);
    EXPECT_FALSE(m_device->IsInScene());
    EXPECT_EQ(m_renderer->GetBorderClearColor(), 0xFF0000FFu);
    EXPECT_EQ(m_renderer->GetGameClearColor(), 0xFFFF7F00u);
    EXPECT_EQ(m_device->GetBackBufferPixel(32, 2), 0xFF0000FFu);   // above the letterbox
    EXPECT_EQ(m_device->GetBackBufferPixel(10, 20), 0xFF0000FFu);  // in the left margin
    // First and last pixel of the game area, (16, 8) and (47, 39); column 48 next to it is border
    // again, so the edges are exact.
    EXPECT_EQ(m_device->GetBackBufferPixel(16, 8), 0xFFFF7F00u);
    EXPECT_EQ(m_device->GetBackBufferPixel(47, 39), 0xFFFF7F00u);
    EXPECT_EQ(m_device->GetBackBufferPixel(48, 39), 0xFF0000FFu);
    EXPECT_EQ(m_device->GetStencilValue(0, 0), 0u);
    // The frame leaves depth off and the game viewport on the device.
    EXPECT_EQ(m_device->GetRenderState(kGfxRsZEnable), 0u);
    EXPECT_EQ(m_device->GetViewport(), m_renderer->GetGameViewport());
    EXPECT_EQ(m_renderer->GetRenderContext()->GetViewport().m_width, 0u);  // popped again
    EXPECT_EQ(m_renderer->GetFrameStatistics().GetGpuFrameTimeMs(), 0.0f);  // nothing measured
}

// A frame clears the border only where there is one: a game's area over the
// whole back buffer takes a single clear in its colour (a software renderer
// fills every pixel of each clear), a letterboxed one the border's clear and
// then its own.
TEST_F(PlatformRendererTest, AFrameClearsTheBorderOnlyWhereTheGameAreaLeavesOne)
{
    struct Case
    {
        const char* name;
        float aspect;
        uint32_t clears;
        uint32_t cornerColour;  // the back buffer's top-left pixel
    };
    const Case cases[] = {
        {"the game's area fills the back buffer", 64.0f / 48.0f, 1u, 0xFFFF7F00u},
        {"letterboxed", 2.0f, 2u, 0xFF0000FFu},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KyEngineParams params = GameParams(64, 48);
        params.m_targetAspectRatio = c.aspect;
        Build(params);
        // Building the renderer may already have cleared, so the difference over one frame is what
        // counts.
        const uint32_t before = m_device->GetClearCount();
        Frame();
        EXPECT_EQ(m_device->GetClearCount() - before, c.clears);
        EXPECT_EQ(m_device->GetBackBufferPixel(0, 0), c.cornerColour);
        EXPECT_EQ(m_device->GetBackBufferPixel(32, 24), 0xFFFF7F00u);  // the game's area
        EXPECT_EQ(m_device->GetStencilValue(0, 0), 0u);
    }
}

TEST_F(PlatformRendererTest, DefaultStateAndAlphaBlendModeReachTheDevice)
{
    KyEngineParams params = GameParams(64, 48);
    // Mode 1 blends alpha apart from colour and takes the larger alpha value; mode 0, further
    // down, switches the separate blend off.
    params.m_alphaBlendMode = 1;
    Build(params);
    EXPECT_EQ(m_device->GetRenderState(kGfxRsSeparateAlphaBlendEnable), 1u);
    EXPECT_EQ(m_device->GetRenderState(kGfxRsBlendOpAlpha), uint32_t(kGfxBlendOpMax));
    EXPECT_EQ(m_device->GetRenderState(kGfxRsDestBlend), uint32_t(kGfxBlendInvSrcAlpha));
    EXPECT_EQ(m_device->GetRenderState(kGfxRsAlphaTestEnable), 1u);
    EXPECT_EQ(m_device->GetRenderState(kGfxRsCullMode), uint32_t(kGfxCullNone));
    EXPECT_EQ(m_device->GetSamplerState(3, kGfxSampAddressV), uint32_t(kGfxAddressClamp));
    EXPECT_EQ(m_renderer->GetShaderCount(), KyShaderTable::kGameShaderCount);
    EXPECT_EQ(m_renderer->GetShader(12)->GetIndex(), 12);
    // Indices past the end give null instead of an error: 0-12 are valid for shaders, 0-7 for
    // section timers.
    EXPECT_EQ(m_renderer->GetShader(13), nullptr);
    EXPECT_EQ(m_renderer->GetSectionGpuTimer(8), nullptr);
    EXPECT_NE(m_renderer->GetSectionGpuTimer(7), nullptr);

    m_renderer->SetAlphaBlendMode(0);
    EXPECT_EQ(m_device->GetRenderState(kGfxRsSeparateAlphaBlendEnable), 0u);
    KyShaderLogCapture log;
    PlatformGfxCaps caps;
    caps.m_separateAlphaBlend = false;
    // The device now denies separate alpha blending. The request has to be refused with one logged
    // error.
    m_device->SetCaps(caps);
    m_renderer->SetAlphaBlendMode(1);
    EXPECT_EQ(log.Count("The device does not support separate alpha blend so requested AlphaBlendMode will not be set"),
              1);
    m_device->SetCapsAvailable(false);
    m_renderer->SetAlphaBlendMode(1);  // nothing to go by: nothing happens
    // Still the single error from before, which shows that unreadable capabilities add no message
    // of their own.
    EXPECT_EQ(log.Texts(kLogError).size(), 1u);
}

TEST_F(PlatformRendererTest, ALostDeviceStopsFramesUntilTheResetRestoresEverything)
{
    Build(GameParams(64, 48));
    std::string order;
    m_renderer->GetDeviceLostListeners().Add(&MarkLost, &order);
    m_renderer->GetDeviceRestoredListeners().Add(&MarkRestored, &order);
    const PlatformGfxId backBuffer = m_device->GetBackBufferSurface();
    // One reference is the device's own, the other the renderer's. A real device refuses to reset
    // while such references are held, so the renderer has to drop its own first and take it again
    // afterwards.
    EXPECT_EQ(m_device->GetResourceReferences(backBuffer), 2u);  // the renderer keeps it

    KyShaderLogCapture log;
    m_device->SetDeviceLost(true);
    // The loss is noticed at the end of this frame: its scene was drawn, but its present failed.
    // The next Frame call therefore starts no scene, and the scene count stays at 1.
    Frame();
    EXPECT_TRUE(m_renderer->IsDeviceLost());
    EXPECT_FALSE(m_renderer->IsActive());
    EXPECT_EQ(log.Count("d3d device was lost: calling SetActive( false )"), 1);
    Frame();
    EXPECT_EQ(m_device->GetSceneCount(), 1u);  // nothing drawn while lost

    ASSERT_TRUE(m_renderer->ResetDevice());
    // Listeners get the chance to release their resources before the reset and to make them again
    // after it; the reverse order would break both.
    EXPECT_EQ(order, "lost restored ");
    EXPECT_TRUE(m_renderer->IsActive());
    EXPECT_FALSE(m_renderer->IsDeviceLost());
    // The renderer's two saved surfaces (the post-process chain releases its own targets too).
    int released = 0;
    // Filtered by function name, because other owners log their releases with the same leading
    // text.
    for (const auto& line : log.m_lines)
        if (line.function == "PlatformRenderer::InvalidateDeviceObjects" && line.text.rfind("Releasing ", 0) == 0)
            ++released;
    EXPECT_EQ(released, 2);
    EXPECT_EQ(m_device->GetResourceReferences(backBuffer), 2u);
    Frame();
    // The present that failed is not counted, so the frame after the reset is the first.
    EXPECT_EQ(m_device->GetPresentCount(), 1u);
}

TEST_F(PlatformRendererTest, AFailedResetLeavesTheRendererInactiveAndLost)
{
    Build(GameParams(64, 48));
    // Only the first reset fails, so the second request below can show that the renderer recovers
    // from a failed one.
    m_device->FailNextResets(1);
    KyDisplayChangeRequest request;
    request.m_width = 800;
    request.m_height = 600;
    EXPECT_FALSE(m_renderer->ResetDevice(request));
    EXPECT_FALSE(m_renderer->IsActive());
    EXPECT_TRUE(m_renderer->IsDeviceLost());
    // Failed attempts are counted too.
    EXPECT_EQ(m_renderer->GetResetCount(), 1u);

    // The request is reused, so it still asks for 800 x 600.
    request.m_antialiasingMode = 1;
    request.m_antialiasingLevel = 3;
    request.SetFlag(KyDisplayChangeRequest::kVerticalSync, true);
    // Level 3 would be 8 samples; the limit of 2 brings it down to 4, and the renderer reports the
    // level it got, not the one requested.
    m_renderer->SetMaxMultisampleLevel(2);
    ASSERT_TRUE(m_renderer->ResetDevice(request));
    EXPECT_EQ(m_renderer->GetBackBufferHeight(), 600u);
    EXPECT_EQ(m_device->GetPresentParams().m_multisampleType, 4u);
    EXPECT_EQ(m_renderer->GetAntialiasingLevel(), 2u);
    EXPECT_TRUE(m_renderer->IsVerticalSyncEnabled());
    // The last pixel of the new size can be read, and it is opaque black until a frame is drawn.
    EXPECT_EQ(m_device->GetBackBufferPixel(799, 599), 0xFF000000u);
}

TEST_F(PlatformRendererTest, AFullScreenResetBelow60HzIsRetriedOnceAt60)
{
    Build(GameParams(64, 48));
    std::vector<uint32_t> rates;
    // Stands in for a display that rejects full-screen rates under 60 Hz, and notes the rate of
    // each reset that gets this far.
    m_device->SetResetCheck([&rates](const PlatformGfxPresentParams& params) {
        rates.push_back(params.m_fullscreenRefreshRate);
        return (!params.m_windowed && params.m_fullscreenRefreshRate < 60) ? kGfxErrInvalidCall : kGfxOk;
    });
    KyShaderLogCapture log;
    PlatformDirectX::SetPresentParameters(64, 48, false, 50, false, PlatformAntialiasingMode());
    EXPECT_TRUE(m_renderer->ResetDevice());
    // The first try uses the requested 50, the retry 60, and there is no third.
    EXPECT_EQ(rates, (std::vector<uint32_t>{50, 60}));
    EXPECT_EQ(log.Count("Retrying device reset with refresh rate 60Hz"), 1);
    EXPECT_EQ(log.Count("Retry device reset result: 0x0 (<unknown>)"), 1);

    // Windowed, or failing for another reason: no retry.
    rates.clear();
    PlatformDirectX::SetPresentParameters(64, 48, true, 50, false, PlatformAntialiasingMode());
    EXPECT_TRUE(m_renderer->ResetDevice());
    // A windowed device has no refresh rate of its own, so the requested 50 arrives as 0 and is
    // accepted at once.
    EXPECT_EQ(rates, (std::vector<uint32_t>{0}));
    // Just one reset is set to fail, so a retry at 60 would have succeeded. The false result
    // therefore proves that running out of memory does not cause one.
    m_device->FailNextResets(1, kGfxErrOutOfVideoMemory);
    PlatformDirectX::SetPresentParameters(64, 48, false, 50, false, PlatformAntialiasingMode());
    EXPECT_FALSE(m_renderer->ResetDevice());
    EXPECT_EQ(log.Count("Failed to reset d3d device. Renderer isactive flag=1"), 1);
}

TEST_F(PlatformRendererTest, TheFramesGpuTimeBecomesTheLastStatistic)
{
    Build(GameParams(64, 48));
    // Answers the timer's queries: not disjoint, 1,000,000 ticks a second, and timestamps
    // alternating between 0 and 2500. The frame's start is thus read as 0 and its end as 2500, and
    // 2500 / 1,000,000 s = 2.5 ms. This relies on the start being read before the end.
    m_device->SetQueryAnswer([](uint32_t type, uint32_t, void* data, uint32_t size) {
        static uint32_t s_reads = 0;
        uint64_t value = 0;
        if (type == kGfxQueryTimestampDisjoint)
            value = 0;
        else if (type == kGfxQueryTimestampFreq)
            value = 1000000;
        else
            value = (s_reads++ % 2 == 0) ? 0 : 2500;  // 2.5 ms
        std::memcpy(data, &value, size < 8 ? size : 8);
        return kGfxOk;
    });
    // Timer results are read five frames late, so the sixth frame is the first to yield one.
    for (int frame = 0; frame < 6; ++frame)
        Frame();
    EXPECT_FLOAT_EQ(m_renderer->GetFrameStatistics().GetGpuFrameTimeMs(), 2.5f);
}

TEST_F(PlatformRendererTest, WithoutShadersThereIsNoRenderer)
{
    PlatformDirectX::Create(new PlatformGfxNullSystem());
    ASSERT_TRUE(PlatformDirectX::CreateDevice(nullptr, 0, PlatformGfxPresentParams()));
    KyShaderLogCapture log;
    PlatformRenderer renderer;
    // Default parameters name no shaders. The renderer must report failure and stay inactive
    // instead of drawing without a default shader.
    EXPECT_FALSE(renderer.InitShaders(KyEngineParams()));
    EXPECT_EQ(log.Count("0 shaders, must at least instantiate default"), 1);
    EXPECT_FALSE(renderer.IsActive());
}

TEST(PlatformDirectXTest, DeviceCreationLogsItsParametersAndFindsTheMultisampleLevels)
{
    KyShaderLogCapture log;
    PlatformGfxNullSystem* system = new PlatformGfxNullSystem();
    // Settings go on the system before the device exists, since creation and multisample checks
    // consult it.
    system->SetMaxSamples(4);
    system->SetDisplayMode(PlatformGfxDisplayMode{2560, 1440, 144, kGfxFormatX8R8G8B8});
    PlatformDirectX::Create(system);
    // Width 0 is raised to 1, vertical sync becomes a present interval of one, and antialiasing
    // level 2 becomes multisample type 4.
    PlatformDirectX::SetPresentParameters(0, 720, false, 75, true, PlatformAntialiasingMode{1, 2});
    const PlatformGfxPresentParams& params = PlatformDirectX::GetPresentParameters();
    EXPECT_EQ(params.m_backBufferWidth, 1u);
    EXPECT_EQ(params.m_fullscreenRefreshRate, 75u);
    EXPECT_EQ(params.m_multisampleType, 4u);
    EXPECT_EQ(params.m_presentationInterval, uint32_t(kGfxPresentIntervalOne));
    ASSERT_TRUE(PlatformDirectX::CreateDevice(nullptr, 0x44, params));
    EXPECT_EQ(log.Count("behaviorFlags=0x44"), 1);
    EXPECT_EQ(log.Count("present params multisample type=4"), 1);
    EXPECT_EQ(log.Count("present params presentation interval=1"), 1);
    EXPECT_EQ(PlatformDirectX::GetDisplayMode().m_refreshRate, 144u);
    // Level n needs 2^n samples. With at most 4 available, levels 3 and 4 fall back to 2, while
    // level 5 is not a known level and gives 0.
    const uint32_t expected[] = {0, 1, 2, 2, 2, 0};
    for (uint32_t level = 0; level < 6; ++level)
        EXPECT_EQ(PlatformDirectX::GetSupportedMultisampleLevel(level), expected[level]) << level;

    // A failed creation also leaves no earlier device behind, and resetting without a device
    // returns false rather than crashing.
    system->SetUnavailable(true);
    EXPECT_FALSE(PlatformDirectX::CreateDevice(nullptr, 0, params));
    EXPECT_EQ(log.Count("CreateDevice returned 0x8876086a"), 1);
    EXPECT_EQ(PlatformDirectX::GetDevice(), nullptr);
    EXPECT_FALSE(PlatformDirectX::ResetDevice());
    PlatformDirectX::Destroy();
    EXPECT_EQ(PlatformDirectX::GetSystem(), nullptr);
}

TEST(PlatformDeviceEnumTest, ModesAreListedOnceLargestFirstAndTheClosestIsFound)
{
    PlatformGfxNullSystem* system = new PlatformGfxNullSystem();
    // Unsorted on purpose of the check, with 1280 x 720 at 50 Hz listed twice. The result has it
    // once, ordered by size and then by refresh rate, both descending.
    system->SetModes({{1280, 720, 50, kGfxFormatX8R8G8B8},
                      {1920, 1080, 60, kGfxFormatX8R8G8B8},
                      {1280, 720, 60, kGfxFormatX8R8G8B8},
                      {1280, 720, 50, kGfxFormatX8R8G8B8}});
    PlatformDirectX::Create(system);
    std::vector<PlatformDisplayMode> modes;
    ASSERT_TRUE(PlatformDeviceEnum::EnumerateAdapters(modes));
    EXPECT_EQ(modes, (std::vector<PlatformDisplayMode>{{1920, 1080, 60}, {1280, 720, 60}, {1280, 720, 50}}));
    // Rate 0 means no preference and picks the first mode of that size, the one at 60 Hz.
    EXPECT_EQ(PlatformDeviceEnum::FindClosestMode(modes, 1280, 720, 0), 1u);
    EXPECT_EQ(PlatformDeviceEnum::FindClosestMode(modes, 1280, 720, 50), 2u);
    EXPECT_EQ(PlatformDeviceEnum::FindClosestMode(modes, 1900, 1000, 60), 0u);
    EXPECT_EQ(PlatformDeviceEnum::FindClosestMode(modes, 500000, 720, 60), 0u);
    // An empty list gives 0 as well, so the result is a valid index only if the caller has checked
    // that there are modes.
    EXPECT_EQ(PlatformDeviceEnum::FindClosestMode({}, 1280, 720, 60), 0u);
    EXPECT_STREQ(PlatformDeviceEnum::GetFormatName(33), "D3DFORMAT Unknown");

    KyShaderLogCapture log;
    // Modes 0 and 1 can be read and mode 2 cannot. The function then returns false but leaves the
    // two modes it had, so callers must look at the result and not at the size of the list.
    system->FailModesFrom(2);
    // Emptied so that the size below counts this run alone.
    modes.clear();
    EXPECT_FALSE(PlatformDeviceEnum::EnumerateAdapters(modes));
    EXPECT_EQ(modes.size(), 2u);
    EXPECT_EQ(log.Count("failed on mode 2"), 1);
    EXPECT_EQ(log.Count("Format: D3DFMT_X8R8G8B8 Width: 1920 Height: 1080 Refresh Rate: 60 Aspect Ratio: 1.777778"),
              1);
    PlatformDirectX::Destroy();
}

TEST(PlatformRendererEngineTest, AHeadlessEngineDrawsItsFramesOnTheNullDevice)
{
    ScanProgramData();
    // A static setting that Create reads, so it comes first; it is put back at the end for the
    // tests that follow.
    PlatformKyEngine::SetHeadless(true);
    // The zero back buffer size is filled in from the window: 640 x 360.
    KyEngineParams params = GameParams(0, 0);
    params.m_windowWidth = 640;
    params.m_windowHeight = 360;
    params.m_flags = kEngineParamWindowMode | kEngineParamDoNotBlockWhenLost;
    params.m_dataFolders.push_back({(std::string(KY_SOURCE_DIR) + "/data/").c_str(),
                                    (std::string(KY_SOURCE_DIR) + "/data/").c_str()});
    // Registered before Create builds the shaders and removed after Destroy, as the registration
    // is static too.
    PlatformShader::SetConstantRegistrationCallback(&KyVxaMesh::DeclareShaderConstants);
    PlatformKyEngine* engine = PlatformKyEngine::Create(params);
    ASSERT_NE(engine, nullptr);
    PlatformRenderer* renderer = dynamic_cast<PlatformRenderer*>(engine->GetRenderer());
    ASSERT_NE(renderer, nullptr);
    auto* device = dynamic_cast<PlatformGfxNullDevice*>(PlatformDirectX::GetDevice());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetPresentParams().m_backBufferWidth, 640u);
    EXPECT_FALSE(renderer->IsVerticalSyncEnabled());
    for (uint32_t i = 0; i < renderer->GetShaderCount(); ++i)
        EXPECT_NE(renderer->GetShader(i)->GetVertexDeclaration(), 0u) << i;

    engine->Render(1.0f / 60.0f);
    EXPECT_EQ(device->GetPresentCount(), 1u);

    // The lost device reported by a present is reset through the engine.
    renderer->SetDeviceLost(true);
    engine->Render(1.0f / 60.0f);
    EXPECT_TRUE(engine->IsDeviceResetPending());
    engine->PumpWindowMessages();
    EXPECT_FALSE(engine->IsDeviceResetPending());
    EXPECT_TRUE(renderer->IsActive());
    engine->Render(1.0f / 60.0f);
    // The frame rendered while the device was lost presented nothing, so this is the second.
    EXPECT_EQ(device->GetPresentCount(), 2u);

    PlatformKyEngine::Destroy();
    EXPECT_EQ(PlatformDirectX::GetDevice(), nullptr);  // the renderer took it along
    PlatformShader::SetConstantRegistrationCallback(nullptr);
    PlatformKyEngine::SetHeadless(false);
}

TEST(PlatformDirectXTest, TheDeviceMustOfferA32BitBackBufferAnd24BitDepthWith8BitStencil)
{
    struct Case
    {
        const char* name;
        uint32_t channelBits, depthBits, stencilBits;
        const char* error;    // logged; null when the device passes
        const char* message;  // part of what the user is shown
    };
    // Colour is tested first, then the depth format, then stencil. The last two log the same error
    // and differ in the message for the user. Larger values than required pass.
    const Case cases[] = {
        {"everything", 8, 24, 8, nullptr, nullptr},
        {"more than needed", 10, 32, 8, nullptr, nullptr},
        {"16-bit colour", 5, 24, 8, "Failed to support 32-bit backbuffer",
         "CheckDeviceType failed with result 0x8876086a"},
        {"16-bit depth", 8, 16, 8, "Failed to support 24-bit z-buffer/8-bit stencil buffer.",
         "CheckDeviceFormat failed with result 0x8876086a"},
        {"no stencil", 8, 24, 0, "Failed to support 24-bit z-buffer/8-bit stencil buffer.",
         "does not support 24-bit depth and 8-bit stencil"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlatformGfxNullSystem* system = new PlatformGfxNullSystem();
        PlatformGfxCaps caps;
        caps.m_backBufferChannelBits = c.channelBits;
        caps.m_depthBits = c.depthBits;
        caps.m_stencilBits = c.stencilBits;
        caps.m_maxTextureWidth = 8192;
        system->SetCaps(caps);
        PlatformDirectX::Create(system);
        // Creation succeeds even with poor capabilities; it is the separate check below that turns
        // the device down.
        ASSERT_TRUE(PlatformDirectX::CreateDevice(nullptr, 0, PlatformGfxPresentParams()));
        // Starts after creation, so the log holds what the check itself wrote.
        KyShaderLogCapture log;
        PlatformGfxCaps read;
        std::string message;
        const bool passed = PlatformDirectX::CheckDeviceCapabilities(read, message);
        EXPECT_EQ(passed, c.error == nullptr);
        EXPECT_EQ(log.Count("calling CheckDeviceType"), 1);
        if (c.error)
        {
            // Compares the whole list of errors: a device that fails one test must not log a
            // second error.
            EXPECT_EQ(log.Texts(kLogError), std::vector<std::string>{c.error});
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
            EXPECT_NE(message.find("It might be possible to avoid this error by resetting your computer."),
                      std::string::npos);
        }
        else
        {
            EXPECT_TRUE(log.Texts(kLogError).empty());
            EXPECT_TRUE(message.empty());
            EXPECT_EQ(log.Count("calling GetDeviceCaps"), 1);
            EXPECT_EQ(read.m_maxTextureWidth, 8192u);
        }
        // Ends this round's system and device, so the next case starts with its own capabilities.
        PlatformDirectX::Destroy();
    }

    // Capabilities that cannot be read fail start-up without a message box.
    PlatformDirectX::Create(new PlatformGfxNullSystem());
    ASSERT_TRUE(PlatformDirectX::CreateDevice(nullptr, 0, PlatformGfxPresentParams()));
    dynamic_cast<PlatformGfxNullDevice*>(PlatformDirectX::GetDevice())->SetCapsAvailable(false);
    KyShaderLogCapture log;
    PlatformGfxCaps read;
    // Filled beforehand to show that the check empties the text. A caller can then tell this
    // failure from the others by the empty message.
    std::string message = "stale";
    EXPECT_FALSE(PlatformDirectX::CheckDeviceCapabilities(read, message));
    EXPECT_EQ(log.Texts(kLogError), std::vector<std::string>{"failed to get DX device caps"});
    EXPECT_TRUE(message.empty());
    PlatformDirectX::Destroy();
}

TEST(PlatformDirectXTest, VertexProcessingFollowsTheSystemsCapabilities)
{
    PlatformGfxNullSystem* system = new PlatformGfxNullSystem();
    PlatformDirectX::Create(system);
    // A system is enough for this choice, so no device is created. The argument adds the
    // multithreaded flag without affecting the kind of vertex processing.
    EXPECT_EQ(PlatformDirectX::ChooseBehaviourFlags(false), uint32_t(kGfxCreateHardwareVertexProcessing));
    EXPECT_EQ(PlatformDirectX::ChooseBehaviourFlags(true),
              uint32_t(kGfxCreateHardwareVertexProcessing | kGfxCreateMultithreaded));
    PlatformGfxCaps caps;
    caps.m_hardwareVertexProcessing = false;
    system->SetCaps(caps);
    EXPECT_EQ(PlatformDirectX::ChooseBehaviourFlags(false), uint32_t(kGfxCreateSoftwareVertexProcessing));
    PlatformDirectX::Destroy();
}

namespace
{
// A headless engine start-up on a null system with the capabilities.
PlatformKyEngine* CreateEngineOn(PlatformGfxNullSystem* system, uint8_t extraFlags = 0)
{
    // Leaves headless mode on, so callers switch it off when done. The result is null if start-up
    // fails; otherwise callers end the engine with PlatformKyEngine::Destroy.
    ScanProgramData();
    PlatformKyEngine::SetHeadless(true);
    KyEngineParams params = GameParams(0, 0);
    params.m_windowWidth = 640;
    params.m_windowHeight = 360;
    params.m_flags = uint8_t(kEngineParamWindowMode | extraFlags);
    // Must precede Create, which uses this system in place of one of its own.
    PlatformKyEngine::SetNextGfxSystem(system);
    return PlatformKyEngine::Create(params);
}
}  // namespace

TEST(PlatformRendererEngineTest, StartUpKeepsTheDevicesTextureLimitsAndChoosesItsVertexProcessing)
{
    PlatformGfxNullSystem* system = new PlatformGfxNullSystem();
    PlatformGfxCaps caps;
    caps.m_maxTextureWidth = 8192;
    caps.m_maxTextureHeight = 2048;
    caps.m_hardwareVertexProcessing = false;
    system->SetCaps(caps);
    // The engine flag has to arrive as the multithreaded device flag, next to the software
    // processing chosen from the capabilities.
    PlatformKyEngine* engine = CreateEngineOn(system, kEngineParamMultithreadedDevice);
    ASSERT_NE(engine, nullptr);
    // Still the same object, so the limits read below come from the capabilities set above.
    EXPECT_EQ(PlatformDirectX::GetSystem(), system);
    EXPECT_EQ(engine->GetMaxTextureWidth(), 8192u);
    EXPECT_EQ(engine->GetMaxTextureHeight(), 2048u);
    EXPECT_EQ(system->GetLastBehaviourFlags(),
              uint32_t(kGfxCreateSoftwareVertexProcessing | kGfxCreateMultithreaded));
    PlatformKyEngine::Destroy();
    PlatformKyEngine::SetHeadless(false);
}

TEST(PlatformRendererEngineTest, ADeviceWithoutA24BitDepthBufferEndsStartUpAndLeavesNothing)
{
    PlatformGfxNullSystem* system = new PlatformGfxNullSystem();
    PlatformGfxCaps caps;
    caps.m_depthBits = 16;
    system->SetCaps(caps);
    KyCapturingLogListener log;
    EXPECT_EQ(CreateEngineOn(system), nullptr);
    // Start-up stops at the capability check, before the engine logs that it is initializing.
    EXPECT_EQ(log.Count("Failed to support 24-bit z-buffer/8-bit stencil buffer."), 1);
    EXPECT_EQ(log.Count("initializing engine"), 0);
    // Create cleans up after itself on failure: engine, system and device are all gone, so the
    // test has no Destroy call.
    EXPECT_EQ(KyEngine::GetInstance(), nullptr);
    EXPECT_EQ(PlatformDirectX::GetSystem(), nullptr);
    EXPECT_EQ(PlatformDirectX::GetDevice(), nullptr);
    PlatformKyEngine::SetHeadless(false);
    // The log manager is shared by the tests, so all 64 channel bits are switched on again for
    // those that run later.
    KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~uint64_t(0));
}
