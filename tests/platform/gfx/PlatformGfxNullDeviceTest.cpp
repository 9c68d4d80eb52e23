/*
 * Drives the in-memory device and system through their public calls and checks what they store,
 * count and refuse. The clear tests set a viewport, clear, then compare pixels, depth and stencil
 * with values worked out in the test. Later ones walk a device through reset and loss, check
 * resources, draws and queries, and hold a scene open while other threads call in. Each test
 * builds its own device or system, so no state passes between them, but inside a test the order
 * matters, because counters, bindings and loss state build up from call to call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/gfx/PlatformGfxNullDevice.h"
#include "platform/gfx/PlatformGfxNullSystem.h"

namespace
{
// Sets the back-buffer size and leaves the other fields as default construction makes them, so
// tests state just what they depend on.
PlatformGfxPresentParams Params(uint32_t width, uint32_t height)
{
    PlatformGfxPresentParams params;
    params.m_backBufferWidth = width;
    params.m_backBufferHeight = height;
    return params;
}
}  // namespace

TEST(PlatformGfxNullDeviceTest, ClearsCoverTheViewportCutByTheScissorAndIgnoreWriteMasks)
{
    PlatformGfxNullDevice device(Params(8, 6));
    // With both masks at zero, a clear that obeyed them would leave colour and depth unchanged and
    // fail the checks below.
    device.SetRenderState(kGfxRsColorWriteEnable, 0);
    device.SetRenderState(kGfxRsZWriteEnable, 0);
    // Position then size: columns 2 to 5 and rows 1 to 3. Pixel (5,3) is therefore the last one
    // inside, while (6,3) and (5,4) are the first ones outside.
    device.SetViewport(PlatformGfxViewport{2, 1, 4, 3, 0.0f, 1.0f});
    ASSERT_EQ(device.Clear(kGfxClearTarget | kGfxClearZBuffer | kGfxClearStencil, 0xFFFF0000u, 0.25f, 7), kGfxOk);
    EXPECT_EQ(device.GetBackBufferPixel(1, 1), 0xFF000000u);
    EXPECT_EQ(device.GetBackBufferPixel(2, 1), 0xFFFF0000u);
    EXPECT_EQ(device.GetBackBufferPixel(5, 3), 0xFFFF0000u);
    EXPECT_EQ(device.GetBackBufferPixel(6, 3), 0xFF000000u);
    EXPECT_EQ(device.GetBackBufferPixel(5, 4), 0xFF000000u);
    EXPECT_EQ(device.GetStencilValue(3, 2), 7u);
    EXPECT_FLOAT_EQ(device.GetDepthValue(3, 2), 0.25f);

    // The scissor rectangle cuts the clear while its test is on; a viewport
    // reaching past the back buffer is cut at its edge.
    device.SetRenderState(kGfxRsScissorTestEnable, 1);
    // The scissor gives edges, not a size: columns 4 up to but not including 20, rows 0 and 1. Cut
    // at the 8-pixel width, the second clear reaches columns 4 to 7.
    device.SetScissorRect(PlatformGfxRect{4, 0, 20, 2});
    device.SetViewport(PlatformGfxViewport{0, 0, 100, 100, 0.0f, 1.0f});
    device.Clear(kGfxClearTarget, 0xFF00FF00u, 1.0f, 0);
    // One column left of the scissor, this pixel keeps the first clear's colour. So does (4,2),
    // which lies one row below it.
    EXPECT_EQ(device.GetBackBufferPixel(3, 1), 0xFFFF0000u);
    EXPECT_EQ(device.GetBackBufferPixel(4, 1), 0xFF00FF00u);
    EXPECT_EQ(device.GetBackBufferPixel(7, 0), 0xFF00FF00u);
    EXPECT_EQ(device.GetBackBufferPixel(4, 2), 0xFFFF0000u);

    // Holds one row of 8 pixels. The rectangle read into it spans rows 1 up to 2, so index x is
    // pixel (x,1): index 2 comes from the first clear and index 7 from the second.
    std::vector<uint32_t> row(8);
    ASSERT_EQ(device.ReadRenderTargetPixels(0, PlatformGfxRect{0, 1, 8, 2}, row.data()), kGfxOk);
    EXPECT_EQ(row[2], 0xFFFF0000u);
    EXPECT_EQ(row[7], 0xFF00FF00u);
    // A right edge of 9 passes the width of 8. Unlike a viewport, a read rectangle that leaves the
    // surface is refused and not cut to fit.
    EXPECT_EQ(device.ReadRenderTargetPixels(0, PlatformGfxRect{0, 5, 9, 6}, row.data()), kGfxErrInvalidCall);
}

// Every buffer a clear's flags name, and only those, takes the value over the
// clear's rows and columns exactly: the edges of whole-width bands and of
// narrower rectangles, and the device without a depth-stencil surface.
TEST(PlatformGfxNullDeviceTest, ClearsWriteExactlyTheFlaggedBuffersOverTheirRectangle)
{
    // Width and height differ, so swapping rows with columns or using the wrong row length shows
    // up as a wrong pixel.
    constexpr uint32_t kWidth = 7;
    constexpr uint32_t kHeight = 5;
    constexpr uint32_t kAll = kGfxClearTarget | kGfxClearZBuffer | kGfxClearStencil;
    const struct
    {
        const char* name;
        PlatformGfxViewport viewport;
        uint32_t flags;
        // False unbinds the depth-stencil surface before the clear. The clear must then still
        // succeed, write colour, and leave depth and stencil reading as their defaults.
        bool depthStencil;
    } cases[] = {
        {"whole buffer, all three", {0, 0, kWidth, kHeight, 0.0f, 1.0f}, kAll, true},
        {"band of whole rows", {0, 1, kWidth, 3, 0.0f, 1.0f}, kAll, true},
        {"inner rectangle", {1, 2, 5, 2, 0.0f, 1.0f}, kAll, true},
        {"last column only", {kWidth - 1, 0, 1, kHeight, 0.0f, 1.0f}, kGfxClearTarget | kGfxClearStencil, true},
        {"colour only", {0, 0, kWidth, kHeight, 0.0f, 1.0f}, kGfxClearTarget, true},
        {"depth only", {0, 2, kWidth, 3, 0.0f, 1.0f}, kGfxClearZBuffer, true},
        {"no depth-stencil surface", {0, 0, kWidth, kHeight, 0.0f, 1.0f}, kAll, false},
        {"empty viewport", {3, 3, 0, 0, 0.0f, 1.0f}, kAll, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new device for each case keeps the expected defaults and the clear count of 1
        // independent of the cases before it.
        PlatformGfxNullDevice device(Params(kWidth, kHeight));
        if (!c.depthStencil)
        {
            ASSERT_EQ(device.SetDepthStencilSurface(0), kGfxOk);
        }
        device.SetViewport(c.viewport);
        ASSERT_EQ(device.Clear(c.flags, 0xFF123456u, 0.5f, 9), kGfxOk);
        for (uint32_t y = 0; y < kHeight; ++y)
        {
            for (uint32_t x = 0; x < kWidth; ++x)
            {
                SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
                // Right and bottom edges are exclusive. The inner rectangle {1, 2, 5, 2} covers
                // columns 1 to 5 and rows 2 to 3, which is 10 of the 35 pixels. With zero width no
                // x satisfies both bounds, so the empty viewport expects every pixel at its
                // default.
                const bool inside = x >= c.viewport.m_x && x < c.viewport.m_x + c.viewport.m_width &&
                                    y >= c.viewport.m_y && y < c.viewport.m_y + c.viewport.m_height;
                const bool colour = inside && (c.flags & kGfxClearTarget) != 0;
                const bool depth = inside && c.depthStencil && (c.flags & kGfxClearZBuffer) != 0;
                const bool stencil = inside && c.depthStencil && (c.flags & kGfxClearStencil) != 0;
                // The fallback values here and in the next two checks, opaque black, depth 1 and
                // stencil 0, are what a new device holds before any clear.
                ASSERT_EQ(device.GetBackBufferPixel(x, y), colour ? 0xFF123456u : 0xFF000000u);
                ASSERT_EQ(device.GetDepthValue(x, y), depth ? 0.5f : 1.0f);
                ASSERT_EQ(device.GetStencilValue(x, y), stencil ? 9u : 0u);
            }
        }
        // The count goes up once per call, even for the empty viewport, where no pixel is written.
        EXPECT_EQ(device.GetClearCount(), 1u);
    }
}

// A clear of the whole buffer followed by narrower ones: each pixel holds the
// last clear that covered it, read one by one or as a block, whichever
// buffers each clear names.
TEST(PlatformGfxNullDeviceTest, ANarrowerClearAfterAWholeOneKeepsTheWholeOnesValueAroundIt)
{
    constexpr uint32_t kWidth = 6;
    constexpr uint32_t kHeight = 4;
    constexpr uint32_t kAll = kGfxClearTarget | kGfxClearZBuffer | kGfxClearStencil;
    // One step of a case: the viewport is set on the device first, then the rest is passed to its
    // clear call. Values for buffers the flags leave out are still given, so writing them by
    // mistake would be noticed.
    struct Clear
    {
        PlatformGfxViewport viewport;
        uint32_t flags;
        uint32_t colour;
        float depth;
        uint32_t stencil;
    };
    const PlatformGfxViewport whole{0, 0, kWidth, kHeight, 0.0f, 1.0f};
    const struct
    {
        const char* name;
        // Replayed in order on one device; the order decides which value a pixel ends with.
        std::vector<Clear> clears;
    } cases[] = {
        {"whole, then an inner rectangle", {{whole, kAll, 0xFF0000FFu, 0.5f, 3}, {{1, 1, 3, 2, 0.0f, 1.0f}, kAll, 0xFF00FF00u, 0.25f, 5}}},
        {"whole, then a band of rows", {{whole, kAll, 0xFF0000FFu, 0.5f, 3}, {{0, 2, kWidth, 1, 0.0f, 1.0f}, kAll, 0xFF00FF00u, 0.25f, 5}}},
        {"whole colour, then narrower depth", {{whole, kGfxClearTarget, 0xFF0000FFu, 0.5f, 3}, {{2, 0, 2, kHeight, 0.0f, 1.0f}, kGfxClearZBuffer, 0xFF00FF00u, 0.25f, 5}}},
        {"two whole clears, then a column", {{whole, kAll, 0xFF0000FFu, 0.5f, 3}, {whole, kGfxClearTarget | kGfxClearStencil, 0xFFFF0000u, 0.75f, 8}, {{5, 0, 1, kHeight, 0.0f, 1.0f}, kGfxClearTarget, 0xFF00FF00u, 0.25f, 5}}},
        {"a narrower clear, then a whole one", {{{1, 1, 2, 2, 0.0f, 1.0f}, kAll, 0xFF00FF00u, 0.25f, 5}, {whole, kGfxClearZBuffer, 0xFF0000FFu, 0.5f, 3}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlatformGfxNullDevice device(Params(kWidth, kHeight));
        // These three arrays model what the device should hold. They start from a new device's
        // defaults and receive the same clears, pixel by pixel.
        uint32_t colour[kHeight][kWidth];
        float depth[kHeight][kWidth];
        uint32_t stencil[kHeight][kWidth];
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
            {
                colour[y][x] = 0xFF000000u;
                depth[y][x] = 1.0f;
                stencil[y][x] = 0;
            }
        // Each clear goes to the device and to the model. In the case with two whole clears and a
        // column, pixel (5,0) ends with the third clear's colour, the second's stencil 8 and the
        // first's depth 0.5, because the later two do not name the depth buffer.
        for (const Clear& clear : c.clears)
        {
            device.SetViewport(clear.viewport);
            ASSERT_EQ(device.Clear(clear.flags, clear.colour, clear.depth, clear.stencil), kGfxOk);
            // The model does no clipping, so each viewport in the table must lie within the 6 by 4
            // buffer or these loops would write outside the arrays.
            for (uint32_t y = clear.viewport.m_y; y < clear.viewport.m_y + clear.viewport.m_height; ++y)
                for (uint32_t x = clear.viewport.m_x; x < clear.viewport.m_x + clear.viewport.m_width; ++x)
                {
                    if (clear.flags & kGfxClearTarget)
                        colour[y][x] = clear.colour;
                    if (clear.flags & kGfxClearZBuffer)
                        depth[y][x] = clear.depth;
                    if (clear.flags & kGfxClearStencil)
                        stencil[y][x] = clear.stencil;
                }
        }
        // The block read packs rows without gaps, so pixel (x,y) is at y * 6 + x; (2,1) is entry
        // 8.
        std::vector<uint32_t> block(size_t(kWidth) * kHeight);
        ASSERT_EQ(device.ReadRenderTargetPixels(0, PlatformGfxRect{0, 0, kWidth, kHeight}, block.data()), kGfxOk);
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
            {
                SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
                // The single-pixel and block reads are both compared with the model, so neither
                // can miss a clear that the other sees.
                ASSERT_EQ(device.GetBackBufferPixel(x, y), colour[y][x]);
                ASSERT_EQ(block[size_t(y) * kWidth + x], colour[y][x]);
                ASSERT_EQ(device.GetDepthValue(x, y), depth[y][x]);
                ASSERT_EQ(device.GetStencilValue(x, y), stencil[y][x]);
            }
    }
}

TEST(PlatformGfxNullDeviceTest, ResetNeedsTheSurfacesBackAndRestoresEveryDefault)
{
    PlatformGfxNullDevice device(Params(4, 4));
    PlatformGfxId target = 0, depth = 0;
    // Asking for a surface also takes a reference for the caller. The count of 2 is the device's
    // own reference plus this one, and the caller has to release it before a reset.
    ASSERT_EQ(device.GetRenderTarget(0, target), kGfxOk);
    ASSERT_EQ(device.GetDepthStencilSurface(depth), kGfxOk);
    EXPECT_EQ(device.GetResourceReferences(target), 2u);
    EXPECT_EQ(device.Reset(Params(8, 8)), kGfxErrInvalidCall);
    device.ReleaseResource(target);
    // The render target is back but the depth surface is still held, and one outstanding surface
    // is enough to refuse the reset.
    EXPECT_EQ(device.Reset(Params(8, 8)), kGfxErrInvalidCall);
    device.ReleaseResource(depth);
    device.ReleaseResource(depth);  // the device keeps its own reference
    EXPECT_TRUE(device.HasResource(depth));

    const float constants[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Two registers of four floats fill registers 6 and 7. The last value, 8, lands in the final
    // component of register 7, which is the one checked after the reset.
    device.SetVertexShaderConstantF(6, constants, 2);
    device.SetRenderState(kGfxRsAlphaBlendEnable, 1);
    device.SetSamplerState(2, kGfxSampMinFilter, kGfxFilterLinear);
    ASSERT_EQ(device.Reset(Params(8, 2)), kGfxOk);
    EXPECT_EQ(device.GetRenderState(kGfxRsAlphaBlendEnable), 0u);
    EXPECT_EQ(device.GetRenderState(kGfxRsZEnable), 1u);
    EXPECT_EQ(device.GetRenderState(kGfxRsCullMode), uint32_t(kGfxCullCCW));
    EXPECT_EQ(device.GetRenderState(kGfxRsStencilWriteMask), 0xFFFFFFFFu);
    EXPECT_EQ(device.GetSamplerState(2, kGfxSampMinFilter), uint32_t(kGfxFilterPoint));
    // The default viewport follows the new 8 by 2 back buffer, not the 4 by 4 one the device was
    // created with.
    EXPECT_EQ(device.GetViewport(), (PlatformGfxViewport{0, 0, 8, 2, 0.0f, 1.0f}));
    float read[8] = {};
    ASSERT_EQ(device.GetVertexShaderConstantF(6, read, 2), kGfxOk);
    EXPECT_EQ(read[7], 0.0f);
    EXPECT_EQ(device.GetPresentParams().m_backBufferWidth, 8u);
    EXPECT_EQ(device.GetBoundRenderTarget(), device.GetBackBufferSurface());
    // Refused resets count too: two were turned away while surfaces were held and the third went
    // through.
    EXPECT_EQ(device.GetResetCount(), 3u);
}

TEST(PlatformGfxNullDeviceTest, ALostDeviceFailsPresentsUntilAResetGetsThrough)
{
    PlatformGfxNullDevice device(Params(4, 4));
    EXPECT_EQ(device.Present(), kGfxOk);
    device.SetDeviceLost(true);
    EXPECT_EQ(device.Present(), kGfxErrDeviceLost);
    // Not-reset means the device is lost but a reset may be tried now. While resets are held, the
    // same call reports plain loss instead.
    EXPECT_EQ(device.TestCooperativeLevel(), kGfxErrDeviceNotReset);

    // Not yet resettable (minimised): the reset itself reports the loss.
    device.SetResetHeld(true);
    EXPECT_EQ(device.TestCooperativeLevel(), kGfxErrDeviceLost);
    EXPECT_EQ(device.Reset(Params(4, 4)), kGfxErrDeviceLost);
    device.SetResetHeld(false);

    // Told to fail: the result given, the device stays lost.
    device.FailNextResets(1, kGfxErrOutOfVideoMemory);
    EXPECT_EQ(device.Reset(Params(4, 4)), kGfxErrOutOfVideoMemory);
    EXPECT_TRUE(device.IsDeviceLost());
    // A check that refuses parameters (full screen below 60 Hz here).
    device.SetResetCheck([](const PlatformGfxPresentParams& params) {
        return (!params.m_windowed && params.m_fullscreenRefreshRate < 60) ? kGfxErrInvalidCall : kGfxOk;
    });
    PlatformGfxPresentParams fullscreen = Params(4, 4);
    fullscreen.m_windowed = false;
    // Below the limit of 60 the check refuses the reset and the device stays lost. Exactly 60
    // passes, and that successful reset ends the loss.
    fullscreen.m_fullscreenRefreshRate = 50;
    EXPECT_EQ(device.Reset(fullscreen), kGfxErrInvalidCall);
    fullscreen.m_fullscreenRefreshRate = 60;
    EXPECT_EQ(device.Reset(fullscreen), kGfxOk);
    EXPECT_EQ(device.TestCooperativeLevel(), kGfxOk);
    EXPECT_EQ(device.Present(), kGfxOk);
    // Two presents succeeded, one before the loss and one after the reset. The failed one in
    // between is not counted.
    EXPECT_EQ(device.GetPresentCount(), 2u);
}

TEST(PlatformGfxNullDeviceTest, KeepsResourcesAndRecordsDrawsWithWhatWasBound)
{
    PlatformGfxNullDevice device(Params(4, 4));
    const uint8_t code[] = {1, 2, 3};
    PlatformGfxId vs = 0, ps = 0, declaration = 0;
    // The two shaders take 3 and 2 bytes of the same array, so the size read back below also shows
    // whose code was kept.
    ASSERT_EQ(device.CreateVertexShader(code, 3, vs), kGfxOk);
    ASSERT_EQ(device.CreatePixelShader(code, 2, ps), kGfxOk);
    const PlatformGfxVertexElement elements[] = {{0, 0, kGfxDeclFloat2, 0, kGfxUsagePosition, 0}};
    ASSERT_EQ(device.CreateVertexDeclaration(elements, 1, declaration), kGfxOk);
    EXPECT_EQ(device.GetShaderCode(ps)->size(), 2u);
    EXPECT_EQ(device.GetDeclaration(declaration)->size(), 1u);
    EXPECT_EQ(device.GetResourceCount(PlatformGfxNullDevice::kVertexShader), 1u);
    // Ids name one kind only.
    EXPECT_EQ(device.SetPixelShader(vs), kGfxErrInvalidCall);

    // Four vertices of two floats, 8 bytes each. A strip of 2 triangles needs 2 + 2 = 4 vertices,
    // so the recorded draw must hold all 32 bytes.
    const float vertices[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    EXPECT_EQ(device.DrawPrimitiveUP(kGfxPrimTriangleStrip, 2, vertices, 8), kGfxErrInvalidCall);  // nothing bound
    device.SetVertexShader(vs);
    device.SetPixelShader(ps);
    device.SetVertexDeclaration(declaration);
    // Recording starts after the bindings, so the one state change listed later is the depth
    // function set on the next line.
    device.SetRecording(true);
    device.SetRenderState(kGfxRsZFunc, kGfxCmpAlways);
    ASSERT_EQ(device.DrawPrimitiveUP(kGfxPrimTriangleStrip, 2, vertices, 8), kGfxOk);
    ASSERT_EQ(device.GetDraws().size(), 1u);
    const PlatformGfxNullDevice::Draw& draw = device.GetDraws()[0];
    EXPECT_EQ(draw.m_vertexCount, 4u);
    EXPECT_EQ(draw.m_pixelShader, ps);
    EXPECT_EQ(std::memcmp(draw.m_vertices.data(), vertices, sizeof(vertices)), 0);
    ASSERT_EQ(device.GetStateChanges().size(), 1u);
    EXPECT_EQ(device.GetStateChanges()[0].m_value, uint32_t(kGfxCmpAlways));
    // An unknown primitive type is refused even with everything bound. Neither this call nor the
    // earlier unbound one adds to the draw count, which is still 1 at the end.
    EXPECT_EQ(device.DrawPrimitiveUP(99, 2, vertices, 8), kGfxErrInvalidCall);

    // Releasing a bound shader unbinds it.
    device.ReleaseResource(ps);
    EXPECT_FALSE(device.HasResource(ps));
    EXPECT_EQ(device.GetBoundPixelShader(), 0u);
    EXPECT_EQ(device.GetDrawCount(), 1u);
    // Constants outside the register file are refused.
    const float four[4] = {};
    // The first of the two registers is the last valid one and the second is past the end, so the
    // whole call is refused. The array holds just one register's values, so the range has to be
    // checked before anything is copied.
    EXPECT_EQ(device.SetPixelShaderConstantF(kGfxPixelConstantRegisters - 1, four, 2), kGfxErrInvalidCall);
}

TEST(PlatformGfxNullDeviceTest, QueriesStayUnansweredUnlessATestAnswersThem)
{
    PlatformGfxNullDevice device(Params(4, 4));
    PlatformGfxId query = 0;
    EXPECT_EQ(device.CreateQuery(3, query), kGfxErrNotAvailable);
    ASSERT_EQ(device.CreateQuery(kGfxQueryTimestamp, query), kGfxOk);
    uint64_t ticks = 42;
    // Without an answer function an issued query stays not ready, and the caller's value of 42 is
    // left alone.
    device.IssueQuery(query, kGfxIssueEnd);
    EXPECT_EQ(device.GetQueryData(query, &ticks, sizeof(ticks), 0), kGfxNotReady);
    EXPECT_EQ(ticks, 42u);
    device.SetQueryAnswer([](uint32_t type, uint32_t issues, void* data, uint32_t size) {
        // Packs both arguments into one number so a single comparison checks them. The query has
        // been issued twice by the time it is answered, so type 10 gives 10 * 1000 + 2 = 10002.
        const uint64_t value = type * 1000u + issues;
        std::memcpy(data, &value, size);
        return kGfxOk;
    });
    device.IssueQuery(query, kGfxIssueEnd);
    EXPECT_EQ(device.GetQueryData(query, &ticks, sizeof(ticks), 0), kGfxOk);
    EXPECT_EQ(ticks, 10002u);
}

TEST(PlatformGfxNullSystemTest, ListsItsModesAndMultisamplingAndCanBeUnavailable)
{
    PlatformGfxNullSystem system;
    // The same mode is listed twice on purpose of the count: duplicates are kept, giving 2.
    // Indexes start at 0, so 1 is the last valid one and 2 is refused.
    system.SetModes({{800, 600, 60, kGfxFormatX8R8G8B8}, {800, 600, 60, kGfxFormatX8R8G8B8}});
    EXPECT_EQ(system.GetAdapterModeCount(kGfxFormatX8R8G8B8), 2u);
    EXPECT_EQ(system.GetAdapterModeCount(kGfxFormatR5G6B5), 0u);
    PlatformGfxDisplayMode mode;
    EXPECT_EQ(system.EnumAdapterModes(kGfxFormatX8R8G8B8, 1, mode), kGfxOk);
    EXPECT_EQ(system.EnumAdapterModes(kGfxFormatX8R8G8B8, 2, mode), kGfxErrInvalidCall);

    // The limit is inclusive: 4 samples are accepted with one quality level. For 8 the call fails
    // and also sets the quality back to 0, so the 1 from the earlier call does not linger.
    system.SetMaxSamples(4);
    uint32_t quality = 0;
    EXPECT_EQ(system.CheckDeviceMultiSampleType(kGfxFormatX8R8G8B8, true, 4, &quality), kGfxOk);
    EXPECT_EQ(quality, 1u);
    EXPECT_EQ(system.CheckDeviceMultiSampleType(kGfxFormatX8R8G8B8, false, 8, &quality), kGfxErrNotAvailable);
    EXPECT_EQ(quality, 0u);

    PlatformGfxDevice* device = nullptr;
    system.SetUnavailable(true);
    EXPECT_EQ(system.CreateDevice(nullptr, kGfxCreateMultithreaded, PlatformGfxPresentParams(), &device),
              kGfxErrNotAvailable);
    EXPECT_EQ(device, nullptr);
    system.SetUnavailable(false);
    ASSERT_EQ(system.CreateDevice(nullptr, kGfxCreateMultithreaded, PlatformGfxPresentParams(), &device), kGfxOk);
    EXPECT_EQ(system.GetLastBehaviourFlags(), uint32_t(kGfxCreateMultithreaded));
    // A created device belongs to the caller, who has to delete it.
    delete device;
}

// The device is one thread's at a time: another thread's call waits for the
// scene's Present; its releases return at once and are done when the scene
// lets go. The holding thread may call in again.
TEST(PlatformGfxNullDeviceTest, AScenesThreadHoldsTheDeviceUntilPresent)
{
    PlatformGfxNullDevice device(Params(8, 6));
    PlatformGfxId doomed = 0;
    ASSERT_EQ(device.CreateVertexBuffer(16, kGfxPoolManaged, doomed), kGfxOk);
    ASSERT_EQ(device.BeginScene(), kGfxOk);
    // The second call comes from the thread already holding the device, so it returns an error at
    // once and does not wait for itself.
    EXPECT_EQ(device.BeginScene(), kGfxErrInvalidCall);  // still one scene
    std::thread releaser([&] { device.ReleaseResource(doomed); });
    // This join happens with the scene still open. A release that waited for the device would
    // never return, and the test would hang here.
    releaser.join();
    EXPECT_TRUE(device.HasResource(doomed));
    EXPECT_EQ(device.GetDeferredReleaseCount(), 1u);

    PlatformGfxId buffer = 0;
    PlatformGfxResult created = kGfxErrNotAvailable;
    // Starts at a value the worker cannot write, since it stores 0 or 1, so an unchanged 99 would
    // show that it never ran.
    uint32_t scenesSeen = 99;
    std::thread worker([&] {
        created = device.CreateVertexBuffer(16, kGfxPoolManaged, buffer);
        scenesSeen = device.IsInScene() ? 1u : 0u;
    });
    // Waits until the worker is counted as blocked inside the device. Without this, the check that
    // no buffer exists yet could pass merely because the thread had not started.
    while (device.GetWaitingThreadCount() == 0)
        std::this_thread::yield();
    EXPECT_EQ(buffer, 0u);
    EXPECT_EQ(device.Clear(kGfxClearTarget, 0xFF00FF00u, 1.0f, 0), kGfxOk);
    EXPECT_EQ(device.EndScene(), kGfxOk);
    EXPECT_EQ(device.Present(), kGfxOk);
    // Joining has to come after the present, because the worker cannot finish while the scene
    // holds the device. Its results are read after the join, when it can no longer be writing
    // them.
    worker.join();
    EXPECT_EQ(created, kGfxOk);
    EXPECT_NE(buffer, 0u);
    EXPECT_EQ(scenesSeen, 0u);  // it ran after the scene
    // The release queued by the other thread has now been carried out, and the queue is empty
    // again.
    EXPECT_FALSE(device.HasResource(doomed));
    EXPECT_EQ(device.GetDeferredReleaseCount(), 0u);
    EXPECT_EQ(device.GetWaitingThreadCount(), 0u);
}
